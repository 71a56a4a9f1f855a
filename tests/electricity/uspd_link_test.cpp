// The USPD concentrator's frames over a scripted byte channel: the CRC-8,
// the frame of a meter request with its escapes, replies of the wrong
// form, with a bad CRC, missing or too long, a reply ending on an escaped
// escape, and the error texts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "electricity/uspd_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A channel that keeps what was written and hands out the scripted reply
// in one piece.
class UspdScriptedLink final : public electricity::TUspdConnection {
 public:
  UspdScriptedLink() : TUspdConnection(4, 6, 0, 0, 5, 0x37) { TimeOut = 60; }
  Bytes written;
  Bytes reply;
  bool fail_write = false;
  bool fail_count = false;

 protected:
  bool WriteBytes(const uint8_t* bytes, size_t n) override {
    if (fail_write) return false;
    written.assign(bytes, bytes + n);
    return true;
  }
  bool ReadBytes(uint8_t* buffer, size_t n) override {
    if (n > reply.size()) return false;
    std::memcpy(buffer, reply.data(), n);
    reply.erase(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
  }
  bool GetInCount(size_t* n) override {
    *n = reply.size();
    return !fail_count;
  }
  std::string GetLinkErrorText() override { return "порт закрыт"; }
};

// The wire form of a record (the CRC appended), as the concentrator sends
// it: 02 02, the escaped bytes, 03.
Bytes UspdWire(Bytes record, bool break_crc = false) {
  record.push_back(static_cast<uint8_t>(electricity::UspdCrc8(record.data(), record.size()) ^ (break_crc ? 1 : 0)));
  Bytes wire{0x02, 0x02};
  for (const uint8_t b : record) {
    if (b == 0x02 || b == 0x03 || b == 0x16) wire.push_back(0x16);
    wire.push_back(b);
  }
  wire.push_back(0x03);
  return wire;
}

TEST(UspdLink, Crc8OfTheCheckText) {
  const char* text = "123456789";
  EXPECT_EQ(electricity::UspdCrc8(reinterpret_cast<const uint8_t*>(text), 9), 0x57);
}

TEST(UspdLink, RequestFrameCarriesTheHeaderAndEscapes) {
  UspdScriptedLink link;
  const uint8_t payload[3] = {0x80, 0x20, 0x03};
  EXPECT_EQ(link.Write(payload, 3), 3u);
  Bytes record{0x03, 6 * 8 + 2, 4, 0, 0, 0, 5, 0x37, 0x80, 0x20, 0x03};
  record.push_back(electricity::UspdCrc8(record.data(), record.size()));
  Bytes expected(7, 0x00);
  expected.push_back(0x02);
  expected.push_back(0x02);
  for (const uint8_t b : record) {
    if (b == 0x02 || b == 0x03 || b == 0x16) expected.push_back(0x16);
    expected.push_back(b);
  }
  expected.push_back(0x03);
  EXPECT_EQ(link.written, expected);
  // The length byte 03 and the payload's 03 both go out escaped.
  EXPECT_EQ(link.written[9], 0x16);
  EXPECT_EQ(link.written[10], 0x03);
}

TEST(UspdLink, ReplyDataAreReadInPieces) {
  UspdScriptedLink link;
  link.reply = UspdWire({0x04, 6 * 8 + 2, 9, 0, 0, 0, 5, 0x37, 0x11, 0x22, 0x33, 0x44});
  uint8_t buffer[4] = {};
  EXPECT_EQ(link.Read(buffer, 3), 1u);
  EXPECT_EQ(buffer[2], 0x33);
  EXPECT_EQ(link.Read(buffer, 3), 0u);
  EXPECT_EQ(buffer[0], 0x44);
  EXPECT_EQ(link.ReplyFrameType, 6);
  EXPECT_EQ(link.ReplyHeader[2], 9);
  EXPECT_EQ(link.LastError, 0);

  // An empty reply yields nothing; the next read waits for a new frame.
  link.reply = UspdWire({0x00, 6 * 8 + 2, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(link.Read(buffer, 3), 0u);
  EXPECT_THROW(link.Read(buffer, 3), electricity::UspdException);
  EXPECT_EQ(link.LastError, 5);
}

TEST(UspdLink, ReplyEndingOnAnEscapedEscapeIsComplete) {
  // Find a record whose CRC is 0x16, so that it ends 16 16 03.
  UspdScriptedLink link;
  for (int b = 0; b < 256; ++b) {
    Bytes record{0x01, 6 * 8 + 2, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(b)};
    if (electricity::UspdCrc8(record.data(), record.size()) != 0x16) continue;
    link.reply = UspdWire(record);
    ASSERT_EQ(link.reply[link.reply.size() - 3], 0x16);
    ASSERT_EQ(link.reply[link.reply.size() - 2], 0x16);
    uint8_t got = 0;
    EXPECT_EQ(link.Read(&got, 1), 0u);
    EXPECT_EQ(got, b);
    return;
  }
  FAIL() << "no record with the CRC 0x16";
}

TEST(UspdLink, FailuresHaveTheirCodesAndTexts) {
  const Bytes good = UspdWire({0x01, 6 * 8 + 2, 0, 0, 0, 0, 0, 0, 0x42});
  struct Case {
    const char* what;
    Bytes reply;
    uint8_t code;
    std::string text;
  } cases[] = {
      {"leading 00", [&] {
         Bytes r = good;
         r.insert(r.begin(), 0x00);
         return r;
       }(),
       1, "Неправильный формат пакета"},
      {"bad CRC", UspdWire({0x01, 6 * 8 + 2, 0, 0, 0, 0, 0, 0, 0x42}, true), 6, "Ошибка CRC"},
      {"silence", {}, 5, "Нет ответа"},
      {"no end", {0x02, 0x02, 0x01}, 5, "Нет ответа"},
      {"bad escape", {0x02, 0x02, 0x16, 0x41, 0x03}, 1, "Неправильный формат пакета"},
      {"too long", Bytes(101, 0x03), 1, "Неправильный формат пакета"},
      {"length past the record", UspdWire({0x09, 6 * 8 + 2, 0, 0, 0, 0, 0, 0, 0x42}), 1,
       "Неправильный формат пакета"},
  };
  for (const Case& c : cases) {
    UspdScriptedLink link;
    link.reply = c.reply;
    uint8_t buffer[8];
    try {
      link.Read(buffer, sizeof buffer);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const electricity::UspdException& e) {
      EXPECT_EQ(e.code(), c.code) << c.what;
    }
    EXPECT_EQ(link.LastError, c.code) << c.what;
    EXPECT_EQ(link.ErrorText(), c.text) << c.what;
  }
  UspdScriptedLink link;
  link.fail_write = true;
  const uint8_t payload[1] = {0x80};
  EXPECT_THROW(link.Write(payload, 1), electricity::UspdException);
  EXPECT_EQ(link.ErrorText(), "Ошибка записи; порт закрыт");
  link.fail_count = true;
  uint8_t buffer[1];
  EXPECT_THROW(link.Read(buffer, 1), electricity::UspdException);
  EXPECT_EQ(link.ErrorText(), "Ошибка чтения длины буфера приема; порт закрыт");
}

// A reply that fills the link's buffer without its end can never become a
// frame: it is refused as one of the wrong form at once, without waiting
// out the time-out.
TEST(UspdLink, AFullBufferWithoutItsEndIsNoFrame) {
  UspdScriptedLink link;
  link.TimeOut = 60000;
  link.reply = Bytes(electricity::kUspdBufferSize, 0x41);
  uint8_t buffer[8];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(link.Read(buffer, sizeof buffer), electricity::UspdException);
  EXPECT_EQ(link.LastError, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
