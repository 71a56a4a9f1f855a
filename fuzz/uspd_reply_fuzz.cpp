// The USPD concentrator's reply frames and the CE6827 tariff program bytes
// on any input: the frame check and unescaping of a reply handed over in
// one piece, then the schedule and special-date decoding of its bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "electricity/ce6827_rate_program.h"
#include "electricity/uspd_link.h"

namespace {

class UspdFuzzLink final : public electricity::TUspdConnection {
 public:
  UspdFuzzLink(const uint8_t* data, size_t size) : TUspdConnection(4, 6, 0, 0, 1, 0), data_(data), size_(size) {
    TimeOut = 0;
  }

 protected:
  bool WriteBytes(const uint8_t*, size_t) override { return true; }
  bool ReadBytes(uint8_t* buffer, size_t n) override {
    if (n > size_) return false;
    std::memcpy(buffer, data_, n);
    data_ += n;
    size_ -= n;
    return true;
  }
  bool GetInCount(size_t* n) override {
    *n = size_;
    return true;
  }
  std::string GetLinkErrorText() override { return {}; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UspdFuzzLink link(data, size);
  uint8_t reply[128];
  try {
    link.Read(reply, sizeof reply);
  } catch (const electricity::UspdException&) {
  }
  link.ErrorText();
  if (size >= 16) {
    electricity::RateProgramCe6827::RateProgram program;
    program.Workday.Decode(data);
    program.Dates.Decode(data + 12);
    uint8_t out[12];
    program.Workday.Encode(out);
    program.Dates.Encode(out);
  }
  return 0;
}
