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
 */
#ifndef VELTRA_H
#define VELTRA_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(VELTRA_BUILDING)
#define VELTRA_API __declspec(dllexport)
#else
#define VELTRA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VELTRA_API __attribute__((visibility("default")))
#else
#define VELTRA_API
#endif

/* The standard calling convention on 32-bit Windows, the platform's own elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define VELTRA_CALL __stdcall
#else
#define VELTRA_CALL
#endif

#define VELTRA_OK 0
#define VELTRA_BAD_SIZE 1
#define VELTRA_NO_MEMORY 2
#define VELTRA_BAD_ICON_KIND 3

/* Coefficients per macroblock (one CoefficientBlock). */
#define VELTRA_BLOCK_COEFFICIENTS 64

#ifdef __cplusplus
extern "C" {
#endif

VELTRA_API int VELTRA_CALL UnDoStream(const uint8_t* stream, int16_t* yBlocks, int16_t* uBlocks,
                                      int16_t* vBlocks, int colour, int storeChroma,
                                      unsigned width, unsigned height, int mode);
VELTRA_API int VELTRA_CALL UnDoWaveletFirstStage(int16_t* yBlocks, int16_t* uBlocks,
                                                 int16_t* vBlocks, int colour, unsigned width,
                                                 unsigned height);
VELTRA_API int VELTRA_CALL UnDoWaveletSecondStage(int16_t* yBlocks, int16_t* uBlocks,
                                                  int16_t* vBlocks, int colour, unsigned width,
                                                  unsigned height, unsigned shift);
VELTRA_API int VELTRA_CALL UnDoWaveletLastStageY(const int16_t* yBlocks, uint8_t* yPlane,
                                                 unsigned width, unsigned height, unsigned shift,
                                                 int inter);
VELTRA_API int VELTRA_CALL UnDoWaveletLastStageCbCr(const int16_t* uBlocks, const int16_t* vBlocks,
                                                    uint8_t* uPlane, uint8_t* vPlane,
                                                    unsigned width, unsigned height,
                                                    unsigned shift, int inter);
VELTRA_API int VELTRA_CALL YmCrCb2RGB(const uint8_t* yPlane, const uint8_t* uPlane,
                                      const uint8_t* vPlane, uint8_t* rgb, unsigned width,
                                      unsigned height);
VELTRA_API int VELTRA_CALL Aproximate_to_680_512(const uint8_t* grey, uint8_t* output);
VELTRA_API const char* VELTRA_CALL GetErrorMessage(int code);
VELTRA_API const char* VELTRA_CALL GetLibraryVersion(void);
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
