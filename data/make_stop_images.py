#!/usr/bin/env python3
"""Writes the default stop images SecStopCirc.bin and SecStopLin.bin into this folder.

Each is one 512-byte block: byte 0 = 0xAE (section mark), bytes 1..510 a repeated
readable label, byte 511 = CRC-8 (1-Wire: reflected polynomial 0x8C, initial 0) of
bytes 0..510. Run: python3 data/make_stop_images.py
"""
import pathlib


def crc8(data: bytes) -> int:
    crc = 0
    for byte in data:
        for _ in range(8):
            low = (crc ^ byte) & 1
            crc >>= 1
            if low:
                crc ^= 0x8C
            byte >>= 1
    return crc


def stop_image(label: str) -> bytes:
    text = (label * 64).encode("ascii")[:510]
    block = bytes([0xAE]) + text
    return block + bytes([crc8(block)])


assert crc8(b"123456789") == 0xA1
here = pathlib.Path(__file__).resolve().parent
for name, label in (("SecStopCirc.bin", "STOP CIRCULAR "), ("SecStopLin.bin", "STOP LINEAR ")):
    (here / name).write_bytes(stop_image(label))
    print(name, hex(stop_image(label)[511]))
