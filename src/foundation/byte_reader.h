#pragma once
// ByteReader: reads numbers and byte runs from outside bytes (a device
// answer, a datagram, a record of a file) without ever stepping past their
// end. A read that does not fit sets a sticky error and gives 0 (a byte run
// is filled with zeros); so does every read after it, and the position stays
// where the failed read began. A parser reads a whole frame first and looks
// at ok() once at the end.
//
//   wire::ByteReader r(datagram);
//   r.Skip(5);
//   const uint32_t status = r.U32Le();
//   if (!r.ok()) return false;  // shorter than 9 bytes

#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // A null pointer reads as no bytes.
  ByteReader(const uint8_t* data, size_t size)
      : bytes_(data ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>()) {}

  uint8_t U8();
  uint16_t U16Le();
  uint16_t U16Be();
  uint32_t U32Le();
  uint32_t U32Be();
  // Copies out.size() bytes; false (and zeros in `out`) when they are not there.
  bool Read(std::span<uint8_t> out);
  // The next n bytes in place; empty when they are not there.
  std::span<const uint8_t> Take(size_t n);
  // Steps over n bytes; past the end it fails like a read.
  void Skip(size_t n);

  // Bytes left after the position (0 once failed).
  size_t remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
  size_t position() const { return position_; }
  size_t size() const { return bytes_.size(); }
  bool ok() const { return !failed_; }
  // The bytes not read yet (empty once failed).
  std::span<const uint8_t> rest() const { return failed_ ? std::span<const uint8_t>() : bytes_.subspan(position_); }

 private:
  // The next n bytes, or null (and the error set) when they are not there.
  const uint8_t* Next(size_t n);

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace wire
