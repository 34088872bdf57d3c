// A decoder library that exports five of the six decoding entry points (no YmCrCb2RGB), so
// the binding test can show that a library missing one of them is refused.
#include "veltra.h"

extern "C" {

VELTRA_API int VELTRA_CALL UnDoStream(const uint8_t*, int16_t*, int16_t*, int16_t*, int, int,
                                      unsigned, unsigned, int) {
  return VELTRA_OK;
}
VELTRA_API int VELTRA_CALL UnDoWaveletFirstStage(int16_t*, int16_t*, int16_t*, int, unsigned,
                                                 unsigned) {
  return VELTRA_OK;
}
VELTRA_API int VELTRA_CALL UnDoWaveletSecondStage(int16_t*, int16_t*, int16_t*, int, unsigned,
                                                  unsigned, unsigned) {
  return VELTRA_OK;
}
VELTRA_API int VELTRA_CALL UnDoWaveletLastStageY(const int16_t*, uint8_t*, unsigned, unsigned,
                                                 unsigned, int) {
  return VELTRA_OK;
}
VELTRA_API int VELTRA_CALL UnDoWaveletLastStageCbCr(const int16_t*, const int16_t*, uint8_t*,
                                                    uint8_t*, unsigned, unsigned, unsigned, int) {
  return VELTRA_OK;
}

}  // extern "C"
