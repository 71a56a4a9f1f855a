// The CE6827M1 and CE6828 meters' memory as the meter window decodes it,
// from answers of any content: each request through the USPD concentrator
// gets the next answer of the input, framed as the concentrator frames it
// (a byte n, then n bytes of the meter's answer: operation, status, data),
// or, for a byte n with its top bit set, n & 63 bytes as they come off the
// line. Every read that succeeds gives a valid clock, date and event time or
// is refused, a serial number of eight hexadecimal digits, an energy that
// is finite and not negative, a log index of 0..15; every failure leaves an
// error code with its text.

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "electricity/ce6827_meter.h"
#include "electricity/ce6827_rate_program.h"
#include "electricity/uspd_link.h"

namespace {

namespace ce = electricity::ce6827;

class FramedAnswers final : public electricity::TUspdConnection {
 public:
  FramedAnswers(const uint8_t* data, size_t size) : TUspdConnection(4, 6, 0, 0, 1, 0), data_(data), size_(size) {
    TimeOut = 0;
  }
  bool used_up() const { return at_ >= size_; }

 protected:
  bool WriteBytes(const uint8_t*, size_t) override {
    queue_.clear();
    if (at_ >= size_) return true;
    const uint8_t c = data_[at_++];
    const size_t n = std::min<size_t>(c & 0x3F, size_ - at_);
    const uint8_t* bytes = data_ + at_;
    at_ += n;
    if (c & 0x80) {
      queue_.assign(bytes, bytes + n);
      return true;
    }
    std::vector<uint8_t> record = {static_cast<uint8_t>(n), 6 * 8 + 2, 0, 0, 0, 0, 0, 0};
    record.insert(record.end(), bytes, bytes + n);
    record.push_back(electricity::UspdCrc8(record.data(), record.size()));
    queue_ = {0x02, 0x02};
    for (const uint8_t b : record) {
      if (b == 0x02 || b == 0x03 || b == 0x16) queue_.push_back(0x16);
      queue_.push_back(b);
    }
    queue_.push_back(0x03);
    return true;
  }
  bool ReadBytes(uint8_t* buffer, size_t n) override {
    if (n > queue_.size()) return false;
    std::memcpy(buffer, queue_.data(), n);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
  }
  bool GetInCount(size_t* n) override {
    *n = queue_.size();
    return true;
  }
  std::string GetLinkErrorText() override { return "fuzz"; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  std::vector<uint8_t> queue_;
};

void CheckError(const ce::EnergyMeter& meter) {
  const uint8_t e = meter.LastError;
  if (e != 0 && e != 1 && e != 3 && e != 4 && e != 10) std::abort();
  if (meter.ErrorText().empty()) std::abort();
}

void CheckFinite(double value) {
  if (!std::isfinite(value) || value < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  FramedAnswers link(data + 1, size - 1);
  ce::EnergyMeter meter(&link);
  meter.AnswerDelay = 0;
  meter.RetryPause = 0;
  meter.Retries = 1 + pick % 3;
  meter.ChunkSize = static_cast<uint16_t>(pick & 4 ? 5 : 16);

  QTime time;
  if (meter.ReadTime(&time) && !time.isValid()) std::abort();
  QDate date;
  if (meter.ReadDate(&date) && !date.isValid()) std::abort();
  CheckError(meter);
  std::string text;
  if (meter.ReadModel(&text) && text.empty()) std::abort();
  if (meter.ReadSerial(&text) && (text.size() != 8 || text.find_first_not_of("0123456789ABCDEF") != std::string::npos))
    std::abort();
  int tariff = 0;
  bool external = false, daylight = false, program = false, half_hour = false;
  if (meter.GetConfig(&tariff, &external, &daylight, &program, &half_hour) && (tariff < 0 || tariff > 3)) std::abort();
  double value = 0;
  for (int t = 1; t <= 3; ++t)
    if (meter.ReadEnergy(t, &value)) CheckFinite(value);
  if (meter.ReadPower(&value)) CheckFinite(value);
  if (meter.ReadMaxPowerDay(&value)) CheckFinite(value);
  double sums[3] = {};
  if (meter.ReadMonthSums(1 + pick % 12, sums))
    for (const double s : sums) CheckFinite(s);
  int start = -1;
  if (meter.ReadLogStart(&start) && (start < 0 || start > 15)) std::abort();
  for (int i = 0; i < 16 && !link.used_up(); ++i) {
    ce::LogRecord record;
    if (!meter.ReadLogRecord(i, &record)) continue;
    if ((ce::LogTimeText(record) == "???") == record.valid) std::abort();
    (void)ce::EventText(record.kind);
  }
  uint8_t byte = 0;
  (void)meter.ReadDivisor(&byte);
  (void)meter.ReadTelemetryFactor(&byte);
  electricity::RateProgramCe6827::RateProgram rates;
  (void)meter.ReadProgram(1 + (pick >> 4) % 12, &rates);
  CheckError(meter);
  (void)link.ErrorText();
  return 0;
}
