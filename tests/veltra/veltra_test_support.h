// Helpers of the decoder tests: a bit-string writer and a buffer that ends at an
// inaccessible page, so that any read past its end faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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

// A buffer of `size` bytes whose last byte is followed directly by a page that cannot be
// read or written.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size) : size_(size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (size + page - 1) / page;
    mappedBytes_ = (dataPages + 1) * page;
    void* base =
        mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      throw std::runtime_error("mmap failed");
    }
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_ + dataPages * page, page, PROT_NONE);
    data_ = base_ + dataPages * page - size;
  }
  GuardedBuffer(const std::vector<uint8_t>& content) : GuardedBuffer(content.size()) {
    if (!content.empty()) {
      std::memcpy(data_, content.data(), content.size());
    }
  }
  ~GuardedBuffer() { munmap(base_, mappedBytes_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::size_t mappedBytes_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace veltra_test
