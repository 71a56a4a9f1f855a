// The ГОуФ-2 frames on byte fixtures: the CRC against python3-crcmod, the
// completion test of an answer arriving byte by byte, the ТП sums, the
// unit's code page, the identification texts, the clock and information
// bytes, the settings stages and the link quality.

#include "gas/gouf2_frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

// Takes int values so that computed bytes can stand in the list beside literals; the cast keeps
// the low eight bits of each.
std::vector<uint8_t> Gouf2TestBytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// crc-8-maxim of the bytes by Debian's python3-crcmod; -1 when missing.
int Gouf2CrcmodValue(const std::vector<uint8_t>& bytes) {
  std::string hex;
  for (uint8_t b : bytes) {
    // Two hex digits and the terminating zero fill the three characters exactly.
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    hex += h;
  }
  // The text put between the quotes holds only the digits 0-9 and a-f, so it can't break the shell
  // or Python quoting. Python's error text is dropped, which leaves stdout empty when the import
  // fails.
  const std::string command = "/usr/bin/python3 -c \"import crcmod.predefined as p; print(p.mkCrcFun('crc-8-maxim')"
                              "(bytes.fromhex('" + hex + "')))\" 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  // popen succeeds even where Python or the module is absent, because the shell itself starts. The
  // absence shows up later, as no number to scan or as a nonzero exit status, and both end in -1,
  // a value no CRC byte can have.
  int value = -1;
  if (std::fscanf(pipe, "%d", &value) != 1) value = -1;
  if (::pclose(pipe) != 0) return -1;
  return value;
}

TEST(Gouf2Frames, RequestFrameCarriesTheCrcThatCrcmodComputes) {
  const std::vector<uint8_t> data = {0x01, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB};
  const std::vector<uint8_t> frame = gas::BuildGouf2Frame(255, 0, 16, data);
  // Eleven bytes surround the data: nine of header, then the CRC and the end byte. Six data bytes
  // therefore make a frame of 17, and the 6 in the second header byte is the data length.
  ASSERT_EQ(frame.size(), 6u + 11u);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 9), Gouf2TestBytes({0x68, 6, 0, 0, 255, 0, 16, 0, 0}));
  EXPECT_EQ(frame.back(), 0x16);
  // The CRC covers everything between the start byte and itself, so 0x68, the CRC and the closing
  // 0x16 are left out.
  const std::vector<uint8_t> covered(frame.begin() + 1, frame.end() - 2);
  EXPECT_EQ(gas::gouf_crc8(covered), frame[frame.size() - 2]);
  // 0xA1 is the published check value of CRC-8/MAXIM for the digits 1 to 9, so the algorithm is
  // pinned down even where the crcmod comparison below is skipped.
  EXPECT_EQ(gas::gouf_crc8(std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xA1);
  const int crcmod = Gouf2CrcmodValue(covered);
  if (crcmod < 0) GTEST_SKIP() << "python3-crcmod is not installed";
  EXPECT_EQ(frame[frame.size() - 2], crcmod);
}

TEST(Gouf2Frames, AnswerFedByteByByteIsCompleteOnlyWithItsCrcByte) {
  const std::vector<uint8_t> answer = gas::BuildGouf2Frame(0, 7, 19, Gouf2TestBytes({1, 2, 3, 4, 5}));
  // Noise before the start byte is skipped by the completion test.
  std::vector<uint8_t> line = {0x00, 0x16};
  // Must be taken before the insert, while line holds just the two noise bytes: 2 + 16 - 2 = 16,
  // the index of the CRC byte. The answer counts as complete from n = 17 on, one byte before the
  // 18-byte line ends.
  const size_t crc_at = line.size() + answer.size() - 2;
  line.insert(line.end(), answer.begin(), answer.end());
  for (size_t n = 0; n <= line.size(); ++n) {
    EXPECT_EQ(gas::gouf2_reply_complete(std::span<const uint8_t>(line.data(), n)), n > crc_at) << n;
  }
  gas::Gouf2Answer parsed;
  EXPECT_EQ(gas::ParseGouf2Answer(answer, &parsed), gas::Gouf2AnswerFault::kNone);
  EXPECT_EQ(parsed.source, 7);
  EXPECT_EQ(parsed.data, Gouf2TestBytes({1, 2, 3, 4, 5}));
  // The end byte is not looked at.
  std::vector<uint8_t> no_end = answer;
  no_end.back() = 0x00;
  EXPECT_EQ(gas::ParseGouf2Answer(no_end, nullptr), gas::Gouf2AnswerFault::kNone);
  std::vector<uint8_t> bad_crc = answer;
  // Flipping one bit guarantees a wrong CRC whatever its value was, which a fixed replacement byte
  // would not.
  bad_crc[bad_crc.size() - 2] ^= 1;
  EXPECT_EQ(gas::ParseGouf2Answer(bad_crc, nullptr), gas::Gouf2AnswerFault::kCrc);
  // Ten of the 16 bytes are the whole header and one data byte; a cut answer is reported as short,
  // not as a CRC fault.
  EXPECT_EQ(gas::ParseGouf2Answer(std::span<const uint8_t>(answer.data(), 10), nullptr), gas::Gouf2AnswerFault::kShort);
  EXPECT_FALSE(devkit::IntegrityOk(gas::kGouf2Protocol, bad_crc));
}

TEST(Gouf2Frames, TpRequestsSumTwoDataBytesOrMore) {
  EXPECT_EQ(gas::BuildGouf2TpRequest(19, {}), Gouf2TestBytes({19}));
  EXPECT_EQ(gas::BuildGouf2TpRequest(37, Gouf2TestBytes({2})), Gouf2TestBytes({37, 2}));
  // The sum leaves out the command byte 17: 255 + 254 + 1 + 2 + 3 = 515, and the low byte of that
  // is 3. With no data byte or a single one, as above, no sum is appended.
  EXPECT_EQ(gas::BuildGouf2TpRequest(17, Gouf2TestBytes({0xFF, 0xFE, 1, 2, 3})),
            Gouf2TestBytes({17, 0xFF, 0xFE, 1, 2, 3, (0xFF + 0xFE + 6) & 0xFF}));
  EXPECT_TRUE(gas::gouf_reply_has_nul(Gouf2TestBytes({5, 2, 'A', 0})));
  EXPECT_FALSE(gas::gouf_reply_has_nul(Gouf2TestBytes({5, 2, 'A'})));
}

TEST(Gouf2Frames, UnitCodePageMovesTheCyrillicRows) {
  // The pairs are the edges of the two rows that move: 0x80..0xAF goes up by 0x40 and 0xE0..0xEF
  // by 0x10. The last three bytes lie outside the rows and stay as they are.
  struct Case {
    int unit, windows;
  } cases[] = {{0x80, 0xC0}, {0xAF, 0xEF}, {0xE0, 0xF0}, {0xEF, 0xFF}, {0x41, 0x41}, {0xB0, 0xB0}, {0xF1, 0xF1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> text = {static_cast<uint8_t>(c.unit), 0};
    gas::gouf_dos_to_win(text);
    EXPECT_EQ(text[0], c.windows) << c.unit;
    // The way back is tested only for bytes that return to themselves. 0xF1 can't: it is also
    // where 0xE1 of the moved row lands.
    if (c.unit != 0xB0 && c.unit != 0xF1) {
      gas::gouf_win_to_dos(text);
      EXPECT_EQ(text[0], c.unit);
    }
  }
  // Stops at the first zero byte.
  std::vector<uint8_t> text = {0x80, 0, 0x80};
  gas::gouf_dos_to_win(text);
  EXPECT_EQ(text, Gouf2TestBytes({0xC0, 0, 0x80}));
  const std::string unit = cp::Utf8ToCp866("Котельная");
  EXPECT_EQ(gas::Gouf2UnitText(std::vector<uint8_t>(unit.begin(), unit.end())), "Котельная");
}

TEST(Gouf2Frames, IdentificationTextSplitsAtTheSecondBlank) {
  // With fewer than two blanks the whole text is the version and the identifier is empty. Blanks
  // after the second belong to the identifier, as in the third case.
  struct Case {
    const char* text;
    const char* version;
    const char* identifier;
  } cases[] = {
      {"ГОуФ-2 1.07 Котельная", "ГОуФ-2 1.07", "Котельная"},
      {"ГОуФ-2 1.07", "ГОуФ-2 1.07", ""},
      {"v1 2 Дом 5 подъезд", "v1 2", "Дом 5 подъезд"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const gas::Gouf2Ident ident = gas::SplitGouf2Ident(c.text);
    EXPECT_EQ(ident.version, c.version) << c.text;
    EXPECT_EQ(ident.identifier, c.identifier) << c.text;
  }
  const std::string name = cp::Utf8ToCp866("Щит");
  // The version bytes come with the minor number first, so 7, 2 reads as "2.7"; the name follows
  // up to its zero byte. In the one-byte answer at the end of the test the missing byte counts as
  // 0.
  std::vector<uint8_t> tp = {7, 2};
  tp.insert(tp.end(), name.begin(), name.end());
  tp.push_back(0);
  const gas::Gouf2Ident ident = gas::ParseGouf2TpIdent(tp);
  EXPECT_EQ(ident.version, "2.7");
  EXPECT_EQ(ident.identifier, "Щит");
  EXPECT_EQ(gas::ParseGouf2TpIdent(Gouf2TestBytes({0})).version, "0.0");
}

TEST(Gouf2Frames, IdentifierBlockFillsWithFfAfterTheText) {
  // An empty name still has 0x20 in byte 0; the text's own place begins at byte 1.
  std::array<uint8_t, 31> empty{};
  empty.fill(0xFF);
  empty[0] = 0x20;
  EXPECT_EQ(gas::BuildGouf2IdentBlock(""), empty);
  const std::array<uint8_t, 31> named = gas::BuildGouf2IdentBlock("Щит 1");
  const std::string unit = cp::Utf8ToCp866("Щит 1");
  // Five characters take one byte each in the unit's code page, bytes 1 to 5, so the filling
  // starts at byte 6.
  EXPECT_EQ(std::string(named.begin() + 1, named.begin() + 6), unit);
  EXPECT_EQ(named[6], 0xFF);
  EXPECT_EQ(named[30], 0xFF);
  // Cut to 29 characters; the last byte stays the terminator's place.
  const std::array<uint8_t, 31> longest = gas::BuildGouf2IdentBlock(std::string(40, 'x'));
  EXPECT_EQ(longest[29], 'x');
  EXPECT_EQ(longest[30], 0xFF);
}

TEST(Gouf2Frames, ClockAndInformationBytes) {
  const QDateTime time(QDate(2026, 12, 31), QTime(23, 59, 45));
  const std::array<uint8_t, 6> bcd = gas::gouf2_clock_to_bcd(time);
  // Seconds come first and the year last, as two digits; each decimal pair becomes one hex-looking
  // byte, 59 turning into 0x59.
  EXPECT_EQ(std::vector<uint8_t>(bcd.begin(), bcd.end()), Gouf2TestBytes({0x45, 0x59, 0x23, 0x31, 0x12, 0x26}));

  const GOUF2_INFO info =
      gas::gouf2_parse_info(Gouf2TestBytes({0x2A, 0x01, 0x10, 0x27, 0x01, 0x45, 0x15, 0x12, 0x24, 0x11, 0x26}));
  // Counters are low byte first: two bytes of switch-ons, then three of minutes, here 16 + 9984 +
  // 65536 = 75536. The six clock bytes after them have the order used when the clock is written.
  EXPECT_EQ(info.switch_on_count, 0x12A);
  EXPECT_EQ(info.running_minutes, 0x10 + 256 * 0x27 + 65536);
  EXPECT_FALSE(info.clock_absent);
  ASSERT_TRUE(info.clock_valid);
  EXPECT_EQ(info.clock, QDateTime(QDate(2026, 11, 24), QTime(12, 15, 45)));

  // The nonzero first byte belongs to the counter, which shows that the clock bytes alone decide
  // whether a clock is absent.
  const GOUF2_INFO zero = gas::gouf2_parse_info(Gouf2TestBytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(zero.clock_absent);
  EXPECT_FALSE(zero.clock_valid);
  // Month 13 makes the clock present but invalid, so callers have to check both fields.
  const GOUF2_INFO month13 = gas::gouf2_parse_info(Gouf2TestBytes({0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x13, 0x26}));
  EXPECT_FALSE(month13.clock_absent);
  EXPECT_FALSE(month13.clock_valid);
  EXPECT_FALSE(month13.clock.isValid());
  // A short answer reads as zeros.
  EXPECT_TRUE(gas::gouf2_parse_info(Gouf2TestBytes({5})).clock_absent);
}

TEST(Gouf2Frames, StateAnswersOfBothKinds) {
  // Two status bytes, then the signal bytes. The first is read as signed: 0x85 is 133, and 133 -
  // 256 = -123.
  std::vector<uint8_t> answer = {0x85, 0x01};
  for (int i = 0; i < 32; ++i) answer.push_back(static_cast<uint8_t>(i));
  GOUF2_STATE state;
  gas::ParseGouf2StateAnswer(answer, &state);
  EXPECT_EQ(state.flags, -123);  // sign-extended
  EXPECT_EQ(state.gas, 1);
  EXPECT_EQ(state.signal_bytes, 32);
  EXPECT_EQ(state.signal_bits[31], 31);
  // The same state is reused on purpose: signal_bits[1] held 1 from the longer answer and has to
  // be cleared by the shorter one.
  gas::ParseGouf2StateAnswer(Gouf2TestBytes({4, 0, 0xAA}), &state);
  EXPECT_EQ(state.signal_bytes, 1);
  EXPECT_EQ(state.signal_bits[0], 0xAA);
  EXPECT_EQ(state.signal_bits[1], 0);

  gas::ParseGouf2TpStatus(Gouf2TestBytes({0, 3, 0xFF, 0, 0xFF, 0}), &state);
  EXPECT_EQ(state.gas, 3);
  EXPECT_EQ(state.flags, kGouf2FlagBlocking | kGouf2FlagJournal);
  EXPECT_EQ(gas::Gouf2StateRequest(4, {1, 2, 3, 4, 5}), (std::array<uint8_t, 6>{4, 1, 2, 3, 4, 5}));
}

// What a unit keeps of the writes is what it reads back: the write data of
// every stage, handed back as the read answer, gives the settings again.
TEST(Gouf2Frames, SettingsStagesWriteWhatTheyRead) {
  GOUF2_SETTINGS settings;
  settings.delay = 17;
  for (int s = 0; s < 4; ++s) {
    GOUF2_SITUATION& situation = settings.situations[static_cast<size_t>(s)];
    situation.first_signal = 10 * s;
    situation.block_count = 3 + s;
    // The low four bits are the kind, and only kind 2 has logical numbers. The bits 16 and 32
    // added to situations 1 and 2 must survive the round trip without hiding that kind.
    situation.type = s == 1 ? 2 | 16 : s;
    situation.on_mask = {static_cast<uint8_t>(s), 0x80, 0, 0, 0x03};
    situation.off_mask = {0, static_cast<uint8_t>(0x10 << s), 0, 0xF0, 0};
  }
  settings.situations[2].type = 2 | 32;
  // One number more than block_count is filled in for both situations, five against 4 and six
  // against 5, to show that the surplus is not kept. The 0xFF at index 3 of situation 2 checks
  // that a gap inside the list is.
  for (size_t n = 0; n < 5; ++n) settings.situations[1].logical[n] = static_cast<uint8_t>(100 + n);
  for (size_t n = 0; n < 6; ++n) settings.situations[2].logical[n] = static_cast<uint8_t>(n == 3 ? 0xFF : n);

  GOUF2_SETTINGS read;
  for (int stage = 0; stage <= 6; ++stage) {
    const std::optional<gas::Gouf2StageRequest> write = gas::Gouf2WriteStage(stage, settings);
    // The read of stages 3..6 depends on the types read at stage 2.
    const std::optional<gas::Gouf2StageRequest> request = gas::Gouf2ReadStage(stage, read);
    // Stages 3 and 6 belong to situations 0 and 3, which are not of kind 2, so both sides must
    // skip them. Stopping here on a mismatch also keeps request from being dereferenced while
    // empty.
    ASSERT_EQ(write.has_value(), request.has_value()) << stage;
    if (!write) continue;
    std::vector<uint8_t> answer = write->data;
    if (stage >= 3) {
      EXPECT_EQ(request->data, std::vector<uint8_t>{static_cast<uint8_t>(stage - 3)});
      // A write starts with the situation number, which the read answer lacks; the answer is
      // always 64 numbers long, with 0xFF in unused places.
      answer.erase(answer.begin());
      answer.resize(64, 0xFF);
    }
    EXPECT_EQ(answer.size(), request->answer_length) << stage;
    gas::ApplyGouf2ReadStage(stage, answer, &read);
  }
  for (size_t s = 0; s < 4; ++s) {
    GOUF2_SITUATION expected = settings.situations[s];
    // From block_count on, the numbers come back as 0xFF, so situation 1 loses its fifth, 104.
    if ((expected.type & 0x0F) == 2)
      for (size_t n = static_cast<size_t>(expected.block_count); n < 64; ++n) expected.logical[n] = 0xFF;
    EXPECT_EQ(read.situations[s], expected) << s;
  }
  EXPECT_EQ(read.delay, 17);
  const auto masks = gas::Gouf2WriteStage(1, settings);
  EXPECT_EQ(masks->command, 28);
  EXPECT_EQ(masks->data[0], static_cast<uint8_t>(~0));  // the ON mask travels inverted
  EXPECT_FALSE(gas::Gouf2ReadStage(3, read).has_value());  // situation 0 has no logical numbers
}

TEST(Gouf2Frames, LinkQualityCountsTheLast32Exchanges) {
  LINK_QUALITY quality;
  for (int i = 0; i < 40; ++i) quality.add(1);
  EXPECT_DOUBLE_EQ(quality.average, 1.0);
  // Eight zeros push out eight of the 32 ones kept: 24 / 32 = 0.75.
  for (int i = 0; i < 8; ++i) quality.add(0);
  EXPECT_EQ(quality.count, 32);
  EXPECT_DOUBLE_EQ(quality.average, 0.75);
  quality.reset();
  EXPECT_EQ(quality.count, 0);
  // After the reset the average divides by the exchanges added since, two here, and not by 32.
  quality.add(0);
  quality.add(1);
  EXPECT_DOUBLE_EQ(quality.average, 0.5);
}

}  // namespace
