// The FrameCoder that codes pictures with the wavelet encoder (ostrel_codec).
#pragma once

#include <memory>
#include <string>

#include "mkrec/maker.h"

namespace ostrel::mkrec {

// Nothing, with `error` set, when the encoder refuses the size.
std::unique_ptr<FrameCoder> makeEncoderFrameCoder(unsigned width, unsigned height, bool colour,
                                                  int deadZone, std::string& error);

}  // namespace ostrel::mkrec
