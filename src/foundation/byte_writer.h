#pragma once
// ByteWriter: builds a frame in a caller's buffer of fixed size. A write
// that does not fit writes nothing and sets a sticky error; every later
// write is refused too. A builder writes the whole frame and looks at ok()
// once at the end.
//
//   uint8_t frame[9];
//   wire::ByteWriter w(frame);
//   w.PutU8(command);
//   w.PutU16Le(sequence);
//   w.PutU32Le(status);
//   w.PutU16Be(1);  // the tenth byte: refused, nothing written, !w.ok()

#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}
  ByteWriter(uint8_t* data, size_t size) : buffer_(data ? std::span<uint8_t>(data, size) : std::span<uint8_t>()) {}

  void PutU8(uint8_t value);
  void PutU16Le(uint16_t value);
  void PutU16Be(uint16_t value);
  void PutU32Le(uint32_t value);
  void PutU32Be(uint32_t value);
  void PutBytes(std::span<const uint8_t> bytes);
  // n bytes of one value.
  void Fill(size_t n, uint8_t value);
  // Leaves n bytes as they are and goes on after them.
  void Skip(size_t n);

  size_t position() const { return position_; }
  size_t remaining() const { return failed_ ? 0 : buffer_.size() - position_; }
  bool ok() const { return !failed_; }
  // The bytes written so far.
  std::span<uint8_t> written() const { return buffer_.first(position_); }

 private:
  // Room for the next n bytes, or null (and the error set) when there is none.
  uint8_t* Next(size_t n);

  std::span<uint8_t> buffer_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace wire
