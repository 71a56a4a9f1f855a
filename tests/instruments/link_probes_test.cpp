// Probe frames on byte fixtures and the verdicts of the link tests over a
// scripted transceiver.

#include "instruments/link_probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <span>
#include <string>
#include <memory>
#include <vector>

#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "instruments/device_types.h"
#include "instruments/heat_meter_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Answers each exchange from a script; an empty entry is a failed exchange.
class ScriptedTransceiver : public device_transceiver {
 public:
  // Every request is recorded first, so sent also shows those that failed. The error texts set
  // here are what a probe can pass on to its caller.
  int32_t transact(const uint8_t* request, int32_t n, uint8_t* answer, int32_t expected, answer_check check,
                   int32_t) override {
    sent.emplace_back(request, request + n);
    // With no answer expected, the call only sends: it succeeds and uses up no script entry.
    // Wake-up bytes therefore need no entry of their own.
    if (expected == 0) return 1;
    // A script that has run out fails in the same way as an empty entry, so a silent instrument
    // needs no script at all.
    if (script.empty() || script.front().empty()) {
      if (!script.empty()) script.pop_front();
      error_text = "не было ответа на посланную команду";
      return 0;
    }
    Bytes a = script.front();
    script.pop_front();
    // Copied whole, whatever length was asked for, so a scripted answer must fit the buffer of the
    // probe under test.
    std::copy(a.begin(), a.end(), answer);
    const auto count = static_cast<int32_t>(a.size());
    // A given check alone decides and may accept any length; without one the length must match
    // exactly.
    if (check ? !check(std::span<const uint8_t>(answer, a.size())) : count != expected) {
      error_text = "получен неверный ответ";
      return 0;
    }
    return count;
  }
  bool set_rts(bool) override { return rts_ok; }
  bool set_dtr(bool) override { return true; }

  std::deque<Bytes> script;
  std::vector<Bytes> sent;
  // Set to false to play a line on which RTS cannot be raised.
  bool rts_ok = true;
};

std::unique_ptr<rs_device> Make(uint32_t type, const std::string& addr, const std::string& conn = "com1") {
  std::unique_ptr<rs_device> d(CreateDevice(type));
  d->set_conn(conn);
  d->set_addr(addr);
  return d;
}

// Builds a start answer with a correct checksum, the complement of the sum of bytes 1 to 5. For
// 'T' that is 01 + 3F + 54 + 2B + 00 = BF, complement 40. A refusal therefore comes from the byte
// passed in and not from the sum.
Bytes SptAnswer(uint8_t third) {
  Bytes a{0x10, 0x01, 0x3F, third, 0x2B, 0x00, 0, 0x16};
  uint8_t sum = 0;
  for (int i = 1; i <= 5; ++i) sum = static_cast<uint8_t>(sum + a[static_cast<size_t>(i)]);
  a[6] = static_cast<uint8_t>(~sum);
  return a;
}

TEST(LinkProbes, FramesOnFixtures) {
  using namespace link_probes;
  const auto tem = Tem106IdentRequest(1);
  EXPECT_EQ(Bytes(tem.begin(), tem.end()), Bytes({0x55, 0x01, 0xFE, 0x00, 0x00, 0x00, 0xAB}));
  // The checksum does not depend on the address: an address and its complement add up to FF, so
  // the sum is always 55 + FF = 54 in one byte, and FF - 54 = AB.
  EXPECT_EQ(Tem106IdentRequest(77)[6], 0xAB);
  // The number is cut into groups of seven bits, with the marker C0 in the first byte. 123456 is 7
  // * 16384 + 68 * 128 + 64, which gives C7 44 40.
  const auto sa = Sa94Request(123456);
  EXPECT_EQ(Bytes(sa.begin(), sa.end()), Bytes({static_cast<uint8_t>(0xC0 | (123456 >> 14)),
                                                static_cast<uint8_t>((123456 >> 7) & 0x7F), 123456 & 0x7F}));
  const auto spt = SptStartRequest(1);
  EXPECT_EQ(Bytes(spt.begin(), spt.end()), Bytes({0x10, 0x01, 0x3F, 0, 0, 0, 0, static_cast<uint8_t>(~0x40), 0x16}));
  // CRC-16/MODBUS of 01 03 15 00 00 00, high byte first.
  const auto cc = Cc101Request(1);
  EXPECT_EQ(cc[0], 1);
  EXPECT_EQ(cc[1], 3);
  const auto find = MakeEthFindRequest('2');
  EXPECT_EQ(std::string(find.begin(), find.begin() + 13), "VORTAN_FIND_2");
  EXPECT_EQ(SptStartAnswerError(SptAnswer('T')), "");
  // The checksum is right here, so the refusal is due to 'X' (58) in byte 3. The message quotes
  // bytes 0, 2, 3, 4 and 7 of the answer.
  EXPECT_EQ(SptStartAnswerError(SptAnswer('X')),
            "Ошибочные данные в ответе теплосчетчика (10 3f 58 2b 16)");
  EXPECT_NE(SptStartAnswerError(std::span<const uint8_t>(SptAnswer('T')).first(7)), "");  // short answers are refused
  EXPECT_EQ(Tem106Serial({}), "");
  EXPECT_FALSE(IsValidLbneStateRecord({}));
  const auto vkt = Vkt7LinkRequest(3);
  EXPECT_EQ(vkt.size(), 15u);
  // The last two bytes are zeros and do not match the CRC of the six before them.
  Bytes vkt_answer{1, 2, 3, 4, 5, 6, 0, 0};
  EXPECT_FALSE(Vkt7AnswerCrcOk(vkt_answer));
}

// Each probe answer's check on a good answer and on every shorter part of
// it: the part is refused (or gives no serial), never read past its end.
TEST(LinkProbes, ShortAnswersAreRefusedNeverReadPast) {
  using namespace link_probes;
  // Whole frames: AA, address 1 and its complement, the data, the sum byte.
  const auto tem_frame = [](Bytes frame) {
    frame[0] = 0xAA;
    frame[1] = 0x01;
    frame[2] = 0xFE;
    uint8_t sum = 0;
    // Written as i + 1 < size so that the last byte, which holds the checksum, stays out of the
    // sum.
    for (size_t i = 0; i + 1 < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    // Makes all bytes of the frame add up to FF. For the identification frame, AA + 01 + FE +
    // "TEM-" leaves BC in one byte, so the checksum is 43.
    frame.back() = static_cast<uint8_t>(0xFF - sum);
    return frame;
  };
  Bytes tem_ident(14, 0);
  std::copy_n("TEM-", 4, tem_ident.begin() + 6);
  tem_ident = tem_frame(tem_ident);
  Bytes tem_serial(19, 0);
  // The only data byte set, from which the serial number "7" is expected.
  tem_serial[9] = 7;
  tem_serial = tem_frame(tem_serial);
  // The serial digits occupy bytes 55 to 62. The sum runs over bytes 1 to 66, its complement goes
  // into byte 67, and 16 closes the frame at byte 68.
  Bytes spt(69, 0);
  spt[0] = 0x10;
  spt[2] = 0x45;
  std::copy_n("00012345", 8, spt.begin() + 55);
  uint8_t sum = 0;
  for (size_t i = 1; i <= 66; ++i) sum = static_cast<uint8_t>(sum + spt[i]);
  spt[67] = static_cast<uint8_t>(~sum);
  spt[68] = 0x16;
  Bytes lbne(kLbneStateSize, 0);
  lbne[0] = 'I';
  lbne[2] = 0x84;
  // Brings the sum of the record to zero in one byte: 49 + 84 = CD, and 100 - CD = 33.
  lbne[3] = static_cast<uint8_t>(0x100 - 'I' - 0x84);
  std::string serial;
  const struct {
    const char* what;
    Bytes answer;
    // Lambdas without captures convert to this pointer type, so checks that return a flag, a text
    // or a serial number all fit one yes-or-no form.
    bool (*good)(std::span<const uint8_t>);
  } cases[] = {
      {"TEM-106 identification", tem_ident, [](std::span<const uint8_t> a) { return Tem106IdentAnswerOk(a); }},
      {"TEM-106 serial", tem_serial, [](std::span<const uint8_t> a) { return !Tem106Serial(a).empty(); }},
      {"SPT943 serial",
       spt,
       [](std::span<const uint8_t> a) {
         std::string s;
         return Spt943Serial(a, s) && s == "00012345";
       }},
      {"SPT start", SptAnswer('T'), [](std::span<const uint8_t> a) { return SptStartAnswerError(a).empty(); }},
      {"LBN-E state", lbne, [](std::span<const uint8_t> a) { return IsValidLbneStateRecord(a); }},
      {"prompt", Bytes{'o', 'k', '>'}, [](std::span<const uint8_t> a) { return EndsWithPrompt(a); }},
      {"line end", Bytes{'o', 'k', '\r', '\n'}, [](std::span<const uint8_t> a) { return EndsWithCrLf(a); }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.good(c.answer)) << c.what;
    for (size_t n = 0; n < c.answer.size(); ++n) {
      // A separate copy of exactly n bytes: a read past its end leaves the buffer, where a memory
      // checker can catch it, and does not quietly hit the rest of the full answer.
      const Bytes cut(c.answer.begin(), c.answer.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(c.good(cut)) << c.what << ", " << n << " bytes";
    }
  }
  EXPECT_EQ(Tem106Serial(tem_serial), "7");
  // A garbled frame (its sum byte, its start or the address's complement)
  // is refused whole.
  for (const size_t at : {size_t{18}, size_t{0}, size_t{2}}) {
    // Flipping one bit at any of these places must be enough to lose the serial number.
    Bytes garbled = tem_serial;
    garbled[at] ^= 0x01;
    EXPECT_EQ(Tem106Serial(garbled), "") << at;
    Bytes ident = tem_ident;
    // Index 18 is the checksum of the 19-byte serial frame; the identification frame has 14 bytes,
    // so its checksum is at 13.
    ident[at == 18 ? 13 : at] ^= 0x01;
    EXPECT_FALSE(Tem106IdentAnswerOk(ident)) << at;
  }
}

// The line settings of a type's table: entries before the end mark, an
// entry cut off by the table's end not counted.
TEST(LinkProbes, ComModeTablesAreReadWithinThemselves) {
  const Bytes table = {6, 0, 0, 7, 2, 0, 'A'};
  EXPECT_EQ(instruments::ComModeCount(table), 2);
  EXPECT_EQ(Bytes(instruments::ComModeAt(table, 1).begin(), instruments::ComModeAt(table, 1).end()), Bytes({7, 2, 0}));
  // Five bytes hold one whole triple and two bytes of the next, and only the whole one counts.
  EXPECT_EQ(instruments::ComModeCount(std::span<const uint8_t>(table).first(5)), 1);
  EXPECT_EQ(instruments::ComModeCount(Bytes{'A'}), 0);
  EXPECT_EQ(instruments::ComModeCount({}), 0);
  EXPECT_EQ(instruments::ComModeCount(Bytes{6, 0, 0}), 1) << "no end mark: the table's end ends it";
}

TEST(LinkProbes, SptRepeatsAt2400OnlyFromAnotherSpeed) {
  // At 2400 baud a silent instrument fails at once.
  auto at2400 = Make(10, "1", "com1,4:0:0");
  ScriptedTransceiver t1;
  t1.script = {{}};
  std::string text;
  EXPECT_EQ(at2400->test_link(&t1, &text), kStatusNoAnswer);
  // No third entry means that the request was not repeated, as the line already runs at 2400.
  EXPECT_EQ(t1.sent.size(), 2u);  // the wake-up bytes and one request
  EXPECT_EQ(t1.sent[0], Bytes(16, 0xFF));
  // At 9600 the line is to be switched to 2400; a transceiver without a
  // serial line cannot, and says so.
  auto at9600 = Make(11, "1", "com1,6:0:0");
  ScriptedTransceiver t2;
  t2.script = {{}};
  EXPECT_EQ(at9600->test_link(&t2, &text), kStatusNoAnswer);
  EXPECT_EQ(text, "Не удалось инициализировать последовательный порт");
  ScriptedTransceiver t3;
  // An answer to the first request settles the test, so the switch to 2400 that failed above is
  // not reached.
  t3.script = {SptAnswer('T')};
  EXPECT_EQ(at9600->test_link(&t3, &text), kStatusAnswered);
}

TEST(LinkProbes, VerdictsOfTheOtherTypes) {
  std::string text;
  auto vkt = Make(4, "1");
  ScriptedTransceiver no_rts;
  no_rts.rts_ok = false;
  EXPECT_EQ(vkt->test_link(&no_rts, &text), kStatusNoAnswer);
  EXPECT_EQ(text, "Не удалось установить активный RTS");
  // RTS has to be active before the first byte goes out, so a failure there must leave the line
  // untouched.
  EXPECT_TRUE(no_rts.sent.empty());

  auto vist = Make(2, "1:2");
  ScriptedTransceiver prompt;
  prompt.script = {Bytes{'o', 'k', '>'}};
  // A leftover value, to show that reading replaces it. The answer holds only the prompt, so the
  // read succeeds with an empty serial number.
  vist->serial = "old";
  EXPECT_TRUE(vist->read_serial(&prompt, &text));
  EXPECT_EQ(vist->serial, "");
  EXPECT_EQ(prompt.sent[0], Bytes({'/', 'S', 'Y', 'S', ' ', 'S', 'P', 'C', ' ', '0', '\r'}));

  auto ups = Make(9, "");
  ScriptedTransceiver lines;
  // Two exchanges: the first answer only has to arrive, and the second is stored as the serial
  // number together with its line end.
  lines.script = {Bytes{'S', 'M', '\r', '\n'}, Bytes{'Q', 'S', '1', '\r', '\n'}};
  EXPECT_TRUE(ups->read_serial(&lines, &text));
  EXPECT_EQ(ups->serial, "QS1\r\n");
  // Has no script, so the first exchange fails, and the "QS1" read just before must be cleared.
  ScriptedTransceiver silent;
  EXPECT_FALSE(ups->read_serial(&silent, &text));
  EXPECT_EQ(ups->serial, "");

  auto uvl = Make(12, "", "mzr,S,3");
  ScriptedTransceiver eleven;
  eleven.script = {Bytes(11, 0)};
  EXPECT_EQ(uvl->test_link(&eleven, &text), kStatusAnswered);
  EXPECT_EQ(eleven.sent[0], Bytes({0x82, 0, 0}));

  auto spt943 = Make(10, "1");
  ScriptedTransceiver bad;
  // The length is right but the contents are not, so the message comes from the check of the frame
  // and not from the transceiver.
  bad.script = {Bytes(69, 0)};
  EXPECT_FALSE(spt943->read_serial(&bad, &text));
  EXPECT_EQ(text, "Ошибочные данные в ответе теплосчетчика");
}

}  // namespace
