/*
 * veltra: the wavelet decoder library of Ostrel Decoder.
 *
 * Ten plain C exports that turn one compressed frame of the recorder into pixels,
 * over buffers that the caller owns. Every picture operation checks the picture
 * size first: W and H must be non-zero multiples of 8, otherwise the call returns
 * VELTRA_BAD_SIZE (1) and reads and writes nothing.
 *
 * Geometry: W x H luma pixels in 8 x 8 macroblocks, raster order; chroma is 4:2:2
 * (planes W/2 x H). A coefficient block is 64 signed 16-bit values (128 bytes).
 * Buffers: coefficient block arrays of (W/8)*(H/8) blocks; Y plane W x H bytes (stride W);
 * U and V planes W/2 x H bytes (stride W/2); RGB output W x H pixels of 4 bytes (blue,
 * green, red, 0; stride 4W). All rows top-down.
 *
 * Re-entrancy: the library keeps no state between calls and none during a call (the bit
 * reader lives on the stack of each UnDoStream call, the code table is built when the
 * library loads and is read-only afterwards), so any number of threads may call it at
 * once, as long as they do not share buffers. Nothing is allocated by any call.
 *
 * Stream padding: the decoder is not told the stream's length. It reads the stream in
 * 32-bit words and always reads the whole word after the word that holds the last bit it
 * uses (even when that bit ends its word), never further. So a stream buffer must be
 * readable for VELTRA_STREAM_PADDING bytes past the last byte of the frame's data. A
 * buffer whose content is not known to be a well-formed frame (damaged or random data)
 * must be readable for VELTRA_MAX_STREAM_BYTES(W, H) bytes: no bit string makes a frame
 * consume more than VELTRA_MAX_MACROBLOCK_BITS bits per macroblock.
 */
#ifndef VELTRA_H
#define VELTRA_H

#include <stddef.h>
#include <stdint.h>

/* How exports, imports and the calling convention are spelt on this build's platform. */
#include "veltra_platform.h"

/* VELTRA_STATIC: the caller links the static veltra_core instead of the shared library. */
#if defined(VELTRA_BUILDING) || defined(VELTRA_STATIC)
#define VELTRA_API VELTRA_API_INSIDE
#else
#define VELTRA_API VELTRA_API_OUTSIDE
#endif

#define VELTRA_OK 0
#define VELTRA_BAD_SIZE 1
#define VELTRA_NO_MEMORY 2
#define VELTRA_BAD_ICON_KIND 3

/* Coefficients per macroblock (one CoefficientBlock). */
#define VELTRA_BLOCK_COEFFICIENTS 64

/*
 * Worst case of one macroblock record, in bits: the coded flag (1), the Y record
 * (low group 3 + 3 + 12 + 8 + 15 * 16 = 266, three detail groups of 1 + 4 + 16 + 16 * 16 =
 * 277) and the U and V records (266 + 277 each): 1 + 1097 + 1086 = 2184 bits, 273 bytes.
 */
#define VELTRA_MAX_MACROBLOCK_BITS 2184u
/* Readable bytes needed past the frame's last data byte (the word after the last one). */
#define VELTRA_STREAM_PADDING 8u
/* Readable bytes that any bit string of a W x H picture can make UnDoStream touch. */
#define VELTRA_MAX_STREAM_BYTES(width, height)                                            \
  ((size_t)((width) / 8u) * (size_t)((height) / 8u) * (VELTRA_MAX_MACROBLOCK_BITS / 8u) + \
   VELTRA_STREAM_PADDING)

/* The fixed sizes of Aproximate_to_680_512. */
#define VELTRA_RESAMPLE_WIDTH 680
#define VELTRA_RESAMPLE_SOURCE_ROWS 256
#define VELTRA_RESAMPLE_OUTPUT_ROWS 512

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Entropy-decodes one frame into coefficient blocks. colour non-zero: each macroblock
 * carries a U and a V record after its Y record; storeChroma 1 writes them, any other value
 * parses and discards them. mode 0: every macroblock coded; mode 1: each macroblock starts
 * with a coded flag, flag 0 sets its blocks (Y, and U and V when colour is non-zero) to the
 * flat block (mean 128, details 0); other modes decode nothing (only the first stream word
 * is read) and return 0. Damaged data is not detected. See the padding rule above.
 * Returns VELTRA_OK or VELTRA_BAD_SIZE.
 */
VELTRA_API int VELTRA_CALL UnDoStream(const uint8_t* stream, int16_t* yBlocks, int16_t* uBlocks,
                                      int16_t* vBlocks, int colour, int storeChroma, unsigned width,
                                      unsigned height, int mode);
/*
 * Level-3 merge in place: indices 0..3 of every Y block (and U, V blocks when colour is
 * exactly 1) become the block's 2 x 2 low band. 16-bit wrap-around arithmetic.
 */
VELTRA_API int VELTRA_CALL UnDoWaveletFirstStage(int16_t* yBlocks, int16_t* uBlocks,
                                                 int16_t* vBlocks, int colour, unsigned width,
                                                 unsigned height);
/*
 * Level-2 merge in place: indices 0..15 become the 4 x 4 low band; the level-2 details are
 * scaled by 2^shift (kept to 16 bits; shift >= 16 makes them 0). U, V when colour is 1.
 */
VELTRA_API int VELTRA_CALL UnDoWaveletSecondStage(int16_t* yBlocks, int16_t* uBlocks,
                                                  int16_t* vBlocks, int colour, unsigned width,
                                                  unsigned height, unsigned shift);
/*
 * Level-1 merge into the Y plane (blocks only read). inter 0: byte = sample saturated to
 * 0..255; inter non-zero: byte = (sample - 128 + old byte) in 16 bits, saturated.
 */
VELTRA_API int VELTRA_CALL UnDoWaveletLastStageY(const int16_t* yBlocks, uint8_t* yPlane,
                                                 unsigned width, unsigned height, unsigned shift,
                                                 int inter);
/*
 * Vertical-only level-1 merge of the U and V blocks into the chroma planes (4 x 8 samples
 * per macroblock), with the intra and difference rules of UnDoWaveletLastStageY.
 */
VELTRA_API int VELTRA_CALL UnDoWaveletLastStageCbCr(const int16_t* uBlocks, const int16_t* vBlocks,
                                                    uint8_t* uPlane, uint8_t* vPlane,
                                                    unsigned width, unsigned height, unsigned shift,
                                                    int inter);
/*
 * Planes to pixels: u = U - 128, v = V - 128 (shared by two neighbouring pixels);
 * red = Y + v, green = Y - v - (u >> 1), blue = Y + 2u, each saturated; fourth byte 0.
 */
VELTRA_API int VELTRA_CALL YmCrCb2RGB(const uint8_t* yPlane, const uint8_t* uPlane,
                                      const uint8_t* vPlane, uint8_t* rgb, unsigned width,
                                      unsigned height);
/*
 * Doubles the lines of a 680 x 256 grey picture (rows top-down, only rows 0..255 are read)
 * into exactly 512 rows of 680 pixels g, g, g, 0, stored bottom-up (row stride 2720 bytes).
 * Source row j lands on memory row 511 - 2j, the average (a >> 1) + (b >> 1) of rows j and
 * j + 1 on memory row 510 - 2j; the last source row is repeated on memory row 0, the bottom
 * line of the picture. No size check; always returns 0.
 */
VELTRA_API int VELTRA_CALL Aproximate_to_680_512(const uint8_t* grey, uint8_t* output);
/*
 * Text of a result code: 0 "WX operation Ok", 1 "Wx Error: Picture size values are not
 * correct", 2 "Wx Error: Not enough memory for operation", 3 "Wx Error: Unknown thumbnail
 * kind", any other code "Wx Error: Unknown error code". The texts are constant and stay
 * valid as long as the library is loaded.
 */
VELTRA_API const char* VELTRA_CALL GetErrorMessage(int code);
/* The version text "1.0.2.1". */
VELTRA_API const char* VELTRA_CALL GetLibraryVersion(void);
/*
 * Grey thumbnail from the low bytes of the coefficients (no clamping). kind 1: one byte per
 * macroblock (coefficient 0), W/8 x H/8 bytes; kind 2: a 2 x 2 tile per macroblock
 * (coefficients 0, 1 / 2, 3), W/4 x H/4 bytes. Other kinds: VELTRA_BAD_ICON_KIND, nothing
 * written (checked after the size).
 */
VELTRA_API int VELTRA_CALL GetIcon(const int16_t* blocks, uint8_t* output, unsigned width,
                                   unsigned height, int kind);

/* Pointer types of the entry points, for callers that bind the library by name. */
typedef int(VELTRA_CALL* VeltraUnDoStreamFn)(const uint8_t*, int16_t*, int16_t*, int16_t*, int, int,
                                             unsigned, unsigned, int);
typedef int(VELTRA_CALL* VeltraFirstStageFn)(int16_t*, int16_t*, int16_t*, int, unsigned, unsigned);
typedef int(VELTRA_CALL* VeltraSecondStageFn)(int16_t*, int16_t*, int16_t*, int, unsigned, unsigned,
                                              unsigned);
typedef int(VELTRA_CALL* VeltraLastStageYFn)(const int16_t*, uint8_t*, unsigned, unsigned, unsigned,
                                             int);
typedef int(VELTRA_CALL* VeltraLastStageCbCrFn)(const int16_t*, const int16_t*, uint8_t*, uint8_t*,
                                                unsigned, unsigned, unsigned, int);
typedef int(VELTRA_CALL* VeltraYmCrCb2RgbFn)(const uint8_t*, const uint8_t*, const uint8_t*,
                                             uint8_t*, unsigned, unsigned);

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_H */
