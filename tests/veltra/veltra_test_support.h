// Helpers of the decoder tests: a bit-string writer, the buffer that ends at an inaccessible
// page so that any read past its end faults, and the kernel sets' names.
#pragma once

#include "support/guarded_buffer.h"
#include "veltra_kernels.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace veltra_test {

// Builds a byte string from bits written most significant first ("100 101" style strings;
// spaces are ignored).
class BitString {
 public:
  BitString& bits(std::string_view text) {
    for (char ch : text) {
      if (ch == '0' || ch == '1') {
        push(ch == '1');
      }
    }
    return *this;
  }
  BitString& value(uint32_t v, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      push(((v >> i) & 1u) != 0);
    }
    return *this;
  }
  std::size_t bitCount() const { return count_; }
  // The bytes, with the last one filled with 0 bits, plus `padding` zero bytes.
  std::vector<uint8_t> bytes(std::size_t padding = 0) const {
    std::vector<uint8_t> out(bytes_);
    out.resize(out.size() + padding, 0);
    return out;
  }

 private:
  void push(bool bit) {
    if (count_ % 8 == 0) {
      bytes_.push_back(0);
    }
    if (bit) {
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (count_ % 8)));
    }
    ++count_;
  }
  std::vector<uint8_t> bytes_;
  std::size_t count_ = 0;
};

using ostrel_test::GuardedBuffer;

// The kernel set's name, for test names and messages.
inline const char* kernelSetName(veltra::KernelSet set) {
  switch (set) {
    case veltra::KernelSet::Scalar:
      return "scalar";
    case veltra::KernelSet::Sse2:
      return "sse2";
    case veltra::KernelSet::Avx2:
      return "avx2";
  }
  return "?";
}

}  // namespace veltra_test
