// The CE6827M1 memory-access protocol against a concentrator and meter
// memory kept by the test: the time and date bytes, energies and powers,
// the serial number with its check, the address change reaching the next
// frame's header, retries, refusals and a silent meter, the event log's
// erased record, and a month's tariff program written and read back.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "electricity/ce6827_meter.h"
#include "electricity/uspd_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace ce = electricity::ce6827;
namespace rp = electricity::RateProgramCe6827;

// A concentrator with one meter behind it: requests are unpacked from
// their frames, served from RAM and EPROM, and answered in frames.
class CeMemoryLink final : public electricity::TUspdConnection {
 public:
  CeMemoryLink() : TUspdConnection(4, 6, 0, 0, 5, 0x21) { TimeOut = 40; }
  std::array<uint8_t, 8192> ram{};
  std::array<uint8_t, 8192> eprom{};
  int silent_answers = 0;  // the next answers left out
  int status = 0;          // the status of every answer
  int reply_change = 0;    // > 0: bytes left off each reply's end; < 0: zeros added
  std::vector<Bytes> requests;
  std::vector<uint8_t> header6;  // header byte 6 of each request

 protected:
  bool WriteBytes(const uint8_t* bytes, size_t n) override {
    Bytes record;
    for (size_t i = 9; i + 1 < n; ++i) record.push_back(bytes[i] == 0x16 ? bytes[++i] : bytes[i]);
    const Bytes payload(record.begin() + 8, record.end() - 1);
    requests.push_back(payload);
    header6.push_back(record[6]);
    if (silent_answers > 0) {
      --silent_answers;
      return true;
    }
    const int op = (payload[0] >> 5) & 3;
    const size_t address = static_cast<size_t>((payload[0] & 0x1F) << 8 | payload[1]);
    const size_t count = payload[2];
    Bytes data{static_cast<uint8_t>(op * 32), static_cast<uint8_t>(status)};
    auto& memory = op < 2 ? ram : eprom;
    if (status == 0) {
      if (op % 2 == 0) {
        data.insert(data.end(), memory.begin() + address, memory.begin() + address + count);
      } else {
        std::copy(payload.begin() + 3, payload.end(), memory.begin() + address);
      }
    }
    if (reply_change > 0) data.resize(data.size() - std::min<size_t>(data.size(), static_cast<size_t>(reply_change)));
    if (reply_change < 0) data.resize(data.size() + static_cast<size_t>(-reply_change), 0);
    Bytes reply{static_cast<uint8_t>(data.size()), 6 * 8 + 2, 0, 0, 0, 0, record[6], record[7]};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(electricity::UspdCrc8(reply.data(), reply.size()));
    pending_ = {0x02, 0x02};
    for (const uint8_t b : reply) {
      if (b == 0x02 || b == 0x03 || b == 0x16) pending_.push_back(0x16);
      pending_.push_back(b);
    }
    pending_.push_back(0x03);
    return true;
  }
  bool ReadBytes(uint8_t* buffer, size_t n) override {
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
  }
  bool GetInCount(size_t* n) override {
    *n = pending_.size();
    return true;
  }
  std::string GetLinkErrorText() override { return {}; }

 private:
  Bytes pending_;
};

class Ce6827Meter : public ::testing::Test {
 protected:
  void SetUp() override {
    meter_.AnswerDelay = 0;
    meter_.RetryPause = 0;
  }
  CeMemoryLink link_;
  ce::EnergyMeter meter_{&link_};
};

TEST_F(Ce6827Meter, ClockBytes) {
  ASSERT_TRUE(meter_.WriteTime(QTime(13, 45, 7, 600)));
  EXPECT_EQ(link_.ram[32], 0x87);
  EXPECT_EQ(link_.ram[33], 15);
  EXPECT_EQ(link_.ram[34], 27);
  QTime time;
  ASSERT_TRUE(meter_.ReadTime(&time));
  EXPECT_EQ(time, QTime(13, 45, 7, 500));
  ASSERT_TRUE(meter_.WriteDate(QDate(2024, 3, 15)));
  EXPECT_EQ(link_.ram[35], 15);
  EXPECT_EQ(link_.ram[36], 163);
  EXPECT_EQ(link_.ram[37], 24);
  QDate date;
  ASSERT_TRUE(meter_.ReadDate(&date));
  EXPECT_EQ(date, QDate(2024, 3, 15));
  // Bytes that form no time are refused, not thrown.
  link_.ram[34] = 60;  // hour 30
  EXPECT_FALSE(meter_.ReadTime(&time));
  EXPECT_EQ(meter_.ErrorText(), "Неизвестная ошибка");
}

TEST_F(Ce6827Meter, ValuesAndIdentification) {
  link_.ram[11] = 2 << 1;  // resolution code 2
  const uint8_t energy[4] = {12, 34, 5, 0};
  std::copy(energy, energy + 4, link_.ram.begin() + 64);
  double value = 0;
  ASSERT_TRUE(meter_.ReadEnergy(1, &value));
  EXPECT_NEAR(value, 534.12, 1e-9);
  link_.ram[52] = 80;
  link_.ram[53] = 2;
  ASSERT_TRUE(meter_.ReadPower(&value));
  EXPECT_NEAR(value, 168.0, 1e-9);
  link_.requests.clear();
  EXPECT_FALSE(meter_.ReadEnergy(4, &value));
  double sums[3];
  EXPECT_FALSE(meter_.ReadMonthSums(0, sums));
  EXPECT_TRUE(link_.requests.empty());

  ASSERT_TRUE(meter_.WriteSerial("12345678"));
  EXPECT_EQ(link_.eprom[44], 0x78);
  EXPECT_EQ(link_.eprom[47], 0x12);
  std::string text;
  ASSERT_TRUE(meter_.ReadSerial(&text));
  EXPECT_EQ(text, "12345678");
  link_.requests.clear();
  // Eight digits whole: a shorter, longer or spoilt number is refused, never
  // written as its first eight digits.
  for (const char* text : {"1234567", "1234a678", "123456789", "12345678x", "1234 5678", ""}) {
    SCOPED_TRACE(text);
    meter_.LastError = 0;
    EXPECT_FALSE(meter_.WriteSerial(text));
    EXPECT_EQ(meter_.LastError, 20);
    meter_.LastError = 0;
    EXPECT_FALSE(meter_.WriteSubscriber(text));
    EXPECT_EQ(meter_.LastError, 20);
  }
  EXPECT_TRUE(link_.requests.empty());
  ASSERT_TRUE(meter_.WriteSubscriber(" 87654321 "));
  EXPECT_EQ(link_.eprom[92], 0x21);
  link_.requests.clear();

  // A 16-byte read takes four requests of 5, 5, 5 and 1 bytes.
  rp::RateProgram program;
  ASSERT_TRUE(meter_.ReadProgram(1, &program));
  ASSERT_EQ(link_.requests.size(), 4u + 3u + 3u);
  EXPECT_EQ(link_.requests[3][2], 1);
}

TEST_F(Ce6827Meter, AddressChangeReachesTheNextHeader) {
  ASSERT_TRUE(meter_.SetAddress(9));
  EXPECT_EQ(link_.eprom[605], 9);
  EXPECT_EQ(link_.ram[40], 9);
  uint8_t variant = 0;
  ASSERT_TRUE(meter_.ReadVariant(&variant));
  EXPECT_EQ(link_.header6.front(), 5);
  EXPECT_EQ(link_.header6.back(), 9);
}

TEST_F(Ce6827Meter, RetriesRefusalsAndSilence) {
  // No answer to the first attempt, then one: success.
  link_.silent_answers = 1;
  const uint8_t b = 7;
  ASSERT_TRUE(meter_.WriteRam(100, 1, &b));
  EXPECT_EQ(meter_.LastError, 0);
  EXPECT_EQ(link_.requests.size(), 2u);

  link_.requests.clear();
  link_.status = 2;
  EXPECT_FALSE(meter_.WriteRam(100, 1, &b));
  EXPECT_EQ(link_.requests.size(), 3u);
  EXPECT_EQ(meter_.ErrorText(), "Неизвестная ошибка");
  link_.status = 1;
  EXPECT_FALSE(meter_.WriteRam(100, 1, &b));
  EXPECT_EQ(meter_.ErrorText(), "Неправильный адрес, либо нет доступа");

  link_.status = 0;
  link_.silent_answers = 3;
  std::string model;
  EXPECT_FALSE(meter_.ReadModel(&model));
  EXPECT_EQ(meter_.ErrorText(), "Соединение; Нет ответа");
}

TEST_F(Ce6827Meter, AReplyOfTheWrongSizeIsAnUnknownAnswer) {
  // A read reply one byte short or long, one without its status and an
  // empty one: each attempt fails as an unknown answer and nothing is taken.
  link_.ram[57] = 0x10;
  for (const int change : {1, -1, 2, 3, 40}) {
    SCOPED_TRACE(change);
    link_.reply_change = change;
    link_.requests.clear();
    uint8_t value = 0x55;
    EXPECT_FALSE(meter_.ReadRam(57, 1, &value));
    EXPECT_EQ(meter_.LastError, 10);
    EXPECT_EQ(value, 0x55);
    EXPECT_EQ(link_.requests.size(), 3u);
  }
  link_.reply_change = 0;
  uint8_t divisor = 0;
  ASSERT_TRUE(meter_.ReadDivisor(&divisor));
  EXPECT_EQ(divisor, 0xF0);
}

TEST_F(Ce6827Meter, EventLogAndTariffProgram) {
  const uint8_t record[5] = {16, 15, 27, 4, 3};
  std::copy(record, record + 5, link_.eprom.begin() + 640 + 8 * 2);
  ce::LogRecord log;
  ASSERT_TRUE(meter_.ReadLogRecord(2, &log));
  EXPECT_EQ(ce::LogTimeText(log), "04.03 13:45");
  EXPECT_EQ(ce::EventText(log.kind), "пропадание внешнего питания (выключение)");
  // An erased record (month 0) shows "???".
  ASSERT_TRUE(meter_.ReadLogRecord(3, &log));
  EXPECT_EQ(ce::LogTimeText(log), "???");
  EXPECT_FALSE(meter_.ReadLogRecord(16, &log));

  rp::RateProgram program;
  ASSERT_NE(program.Workday.Add(rp::RatePoint(14, 1)), nullptr);
  ASSERT_NE(program.Sunday.Add(rp::RatePoint(46, 2)), nullptr);
  ASSERT_NE(program.Dates.Add(rp::SpecialDate(25, 2)), nullptr);
  ASSERT_TRUE(meter_.WriteProgram(3, program));
  EXPECT_EQ(link_.eprom[96 + 1], 0x4E);
  EXPECT_EQ(link_.eprom[96 + 12], 0x99);
  rp::RateProgram back;
  ASSERT_TRUE(meter_.ReadProgram(3, &back));
  EXPECT_EQ(back.Workday.Count(), 2u);
  EXPECT_EQ(back.Saturday.Count(), 1u);
  EXPECT_EQ(back.Sunday.Count(), 2u);
  ASSERT_EQ(back.Dates.Count(), 1u);
  EXPECT_EQ(back.Dates.First()->day(), 25);
}

}  // namespace

namespace {

// The configuration byte holds more than the window sets (the resolution,
// the half-hour values): a change of the tariffing is written over the
// byte as the meter holds it now, read just before, never over an older
// read; a failed read writes nothing.
TEST_F(Ce6827Meter, ConfigWriteKeepsThePresentByte) {
  link_.ram[11] = 1 << 1;
  int tariff = 0;
  bool external = false, daylight = false, program = false, half = false;
  ASSERT_TRUE(meter_.GetConfig(&tariff, &external, &daylight, &program, &half));
  // Another operator changes the resolution and the half-hour values.
  link_.ram[11] = static_cast<uint8_t>(3 << 1 | 0x08);
  ASSERT_TRUE(meter_.SetConfig(2, true, false, true));
  EXPECT_EQ(link_.ram[11], static_cast<uint8_t>(3 << 1 | 0x08 | 0x10 | 2 << 6));
  EXPECT_EQ(link_.eprom[604], link_.ram[11]);
  // The meter falls silent: nothing is written.
  link_.ram[11] = 0;
  link_.requests.clear();
  link_.silent_answers = 1000;
  EXPECT_FALSE(meter_.SetConfig(1, false, false, true));
  for (const Bytes& r : link_.requests) EXPECT_EQ((r[0] >> 5) & 1, 0) << "a write after a failed read";
}

}  // namespace
