/*
 * Checks the 1-Wire ROM search, the sorting of found codes into the stand's places, and the
 * reading and writing of its data blocks. The search tests build ROM codes with their own CRC, put
 * them on a simulated bus and let TuronSearchRom drive it by numbered commands. The bus is passed
 * through std::ref so that the commands it records can be read after the search. The placement
 * tests need no bus: they fill a TuronPlaces by hand, and TuronCompare must run before TuronPlace
 * because placing relies on the matches it marks.
 */
#include "gasstand/turon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace gasstand {
namespace {

// CRC-8/MAXIM written from its catalogue entry (reflected polynomial 0x8C,
// start 0), checked below against the catalogue's check value.
uint8_t TuronOracleCrc(const uint8_t* bytes, size_t n) {
  // Works from the lowest bit up, as the reflected polynomial requires. Running it over data
  // followed by that data's own CRC gives 0, which is why the search tests expect " CRC=00" for an
  // intact code.
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
  }
  return crc;
}

// A DS1820 ROM code: family 0x10, six serial bytes, the CRC.
TuronCode Ds1820(std::array<uint8_t, 6> serial) {
  TuronCode code{0x10};
  std::copy(serial.begin(), serial.end(), code.begin() + 1);
  // The CRC covers the seven bytes before it, so the family and serial must already be in place.
  code[7] = TuronOracleCrc(code.data(), 7);
  return code;
}

// Bits count from the lowest bit of byte 0, the order in which a 1-Wire device sends its code: k =
// 12 reads byte 1, bit 4.
bool TuronBit(const TuronCode& code, int k) { return (code[k / 8] >> (k % 8)) & 1; }

// The stand's two 1-Wire inputs as the line commands drive them.
struct TuronBus {
  // A reset copies one of these lists into active and the writes then thin out the copy, so the
  // next pass starts with the full list again.
  std::array<std::vector<TuronCode>, 2> inputs;
  uint8_t reset_answer = 0;
  std::vector<TuronCode> active;
  int position = 0;
  // Its parity tells the bit from its complement. A write does not clear it, so reads must come in
  // pairs for each position.
  int reads = 0;
  std::vector<uint8_t> commands;

  bool operator()(uint8_t data, uint8_t command, std::array<uint8_t, 2>& answer) {
    commands.push_back(command);
    answer = {0, 0};
    switch (command) {
      case 120:
        // An input number above 1 makes at() throw instead of searching a list that does not
        // exist.
        active = inputs.at(data);
        position = 0;
        reads = 0;
        answer[0] = reset_answer;
        break;
      case 123: {
        // Sensors that differ at this position answer 0 and 0, which tells the search to branch.
        // An input without sensors answers 1 and 1, because the AND over nothing stays true.
        bool all = true;  // wired AND of the bit (first read) or its complement (second)
        for (const auto& c : active) all = all && (TuronBit(c, position) != (reads % 2 == 1));
        answer[0] = all ? 1 : 0;
        ++reads;
        break;
      }
      case 121:
        // Sensors whose bit differs from the written one stay out until the next reset, so later
        // reads come from the chosen branch alone.
        std::erase_if(active, [&](const TuronCode& c) { return TuronBit(c, position) != (data != 0); });
        ++position;
        break;
      default: break;
    }
    return true;
  }
};

// Ties both CRC routines to the same known value, so the codes built here and the bitwise routine
// under test cannot drift apart.
TEST(TuronSearch, CrcMatchesTheCatalogue) {
  const std::string check = "123456789";
  EXPECT_EQ(TuronOracleCrc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xA1);
  uint8_t crc = 0;
  for (char c : check)
    for (int b = 0; b < 8; ++b) crc = TuronCrcBit(crc, (c >> b) & 1);
  EXPECT_EQ(crc, 0xA1);
}

TEST(TuronSearch, OneSensorThenTheSecondInput) {
  TuronBus bus;
  const TuronCode sensor = Ds1820({0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x00});
  bus.inputs[0] = {sensor};
  bus.inputs[1] = {Ds1820({9, 8, 7, 6, 5, 4})};
  const auto result = TuronSearchRom(std::ref(bus));
  const std::vector<std::string> head(result.lines.begin(), result.lines.begin() + 5);
  EXPECT_EQ(head[0], "Вход T1");
  EXPECT_EQ(head[3], "num=-1");
  EXPECT_EQ(head[4], "Вход T2");
  // The second input's codes start at entry 4 even though the first input used one entry.
  EXPECT_EQ(result.found_entries, (std::vector<int>{0, 4}));
  EXPECT_EQ(result.found[0], sensor);
  EXPECT_NE(head[2].find(" CRC=00"), std::string::npos) << head[2];
  EXPECT_EQ(head[2].rfind("1-- 10 A1 B2 C3 D4 00 00 ", 0), 0u) << head[2];
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.lines.back(), "Поиск закончен");
  // A completed search closes with command 125; the reset error test checks that it is absent
  // there.
  EXPECT_EQ(bus.commands.back(), 125);
}

TEST(TuronSearch, TwoSensorsDifferingAtBit12AreBothFound) {
  TuronBus bus;
  TuronCode a = Ds1820({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});  // bit 12 is byte 1, bit 4
  TuronCode b = Ds1820({0x10, 0x11, 0x22, 0x33, 0x44, 0x55});
  ASSERT_FALSE(TuronBit(a, 12));
  ASSERT_TRUE(TuronBit(b, 12));
  // Equal bits below 12 make bit 12 the first conflict, so the mark expected further down can
  // stand nowhere earlier.
  for (int k = 0; k < 12; ++k) ASSERT_EQ(TuronBit(a, k), TuronBit(b, k));
  bus.inputs[0] = {a, b};
  bus.inputs[1] = {Ds1820({1, 2, 3, 4, 5, 6})};
  const auto result = TuronSearchRom(std::ref(bus));
  EXPECT_EQ(result.found_entries, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(result.found[0], a);
  EXPECT_EQ(result.found[1], b);
  const std::vector<std::string>& lines = result.lines;
  // A pass line has eight characters before its bit marks, so bit 12 sits at offset 20. The small
  // x marks the pass that takes the 0 branch and finds a; the capital X marks the next pass, which
  // takes 1 and finds b.
  EXPECT_EQ(lines[1].substr(8 + 12, 1), "x");
  EXPECT_EQ(lines[4].substr(8 + 12, 1), "X");
  int crc_lines = 0;
  for (const auto& line : lines)
    if (line.find(" CRC=") != std::string::npos) {
      ++crc_lines;
      EXPECT_NE(line.find(" CRC=00"), std::string::npos) << line;
    }
  EXPECT_EQ(crc_lines, 3);
  EXPECT_TRUE(result.finished);
}

// The gauge moves at each input's pass, 12 per code found so far: 0 on
// the first input, 48 on the second (whose codes count from entry 4),
// however many the first had; a search that ends at the first reset
// leaves it at 0.
TEST(TuronSearch, TheGaugeMovesAtEachInput) {
  for (const size_t first_input : {size_t{0}, size_t{1}, size_t{3}}) {
    SCOPED_TRACE(first_input);
    TuronBus bus;
    // The running serial byte keeps the codes distinct, so the search has to separate them.
    for (uint8_t i = 0; i < first_input; ++i) bus.inputs[0].push_back(Ds1820({i, 0x51, 0, 0, 0, 0}));
    bus.inputs[1] = {Ds1820({1, 2, 3, 4, 5, 6})};
    std::vector<int> gauge;
    std::vector<size_t> commands_at;
    TuronSearchRom(std::ref(bus), [&](int percent) {
      gauge.push_back(percent);
      // Noting how many commands had gone out at each gauge call ties the gauge to the search's
      // progress, not just to its values.
      commands_at.push_back(bus.commands.size());
    });
    EXPECT_EQ(gauge, (std::vector<int>{0, 48}));
    ASSERT_EQ(commands_at.size(), 2u);
    EXPECT_EQ(commands_at[0], 0u) << "before the first reset";
    EXPECT_GT(commands_at[1], commands_at[0]) << "after the first input's pass";
  }
  TuronBus silent;
  silent.reset_answer = 128;
  std::vector<int> gauge;
  TuronSearchRom(std::ref(silent), [&](int percent) { gauge.push_back(percent); });
  EXPECT_EQ(gauge, (std::vector<int>{0}));
}

// The search stops at the failed reset: no heading for the second input and no closing command
// follow.
TEST(TuronSearch, AResetErrorEndsTheSearchQuietly) {
  TuronBus bus;
  bus.reset_answer = 128;
  const auto result = TuronSearchRom(std::ref(bus));
  EXPECT_EQ(result.lines, (std::vector<std::string>{"Вход T1", "Ошибка-128"}));
  EXPECT_FALSE(result.finished);
  EXPECT_EQ(std::count(bus.commands.begin(), bus.commands.end(), 125), 0);
}

TEST(TuronSearch, MoreSensorsThanPlacesNeverWritePastTheTable) {
  TuronBus bus;
  bus.inputs[0] = {Ds1820({0x77, 0, 0, 0, 0, 0})};
  // Ten sensors would need entries 4 to 13, two more than the table holds.
  for (uint8_t i = 0; i < 10; ++i) bus.inputs[1].push_back(Ds1820({i, 0x42, 0, 0, 0, 0}));
  const auto result = TuronSearchRom(std::ref(bus));
  EXPECT_EQ(result.found_entries.size(), 9u) << "entry 0, then entries 4..11 only";
  EXPECT_EQ(result.found_entries.back(), 11);
  int listed = 0;
  for (const auto& line : result.lines) listed += line.find(" CRC=00") != std::string::npos;
  EXPECT_EQ(listed, 11) << "every sensor is still listed";
}


TEST(TuronPlaces, CompareMatchesAndPlacementKeepsToTheInputGroups) {
  TuronPlaces places;
  const TuronCode a = Ds1820({1, 0, 0, 0, 0, 0});
  const TuronCode b = Ds1820({2, 0, 0, 0, 0, 0});
  const TuronCode c = Ds1820({3, 0, 0, 0, 0, 0});
  places.codes[1] = a;
  places.found[0] = a;
  places.found[1] = b;
  places.found[4] = c;
  // Distinct non-zero codes everywhere but place 1 keep the all-zero found entries from matching,
  // so exactly one match is reported.
  for (int p = 0; p < kTuronPlaces; ++p) places.codes[p] = p == 1 ? a : Ds1820({0x50, uint8_t(p), 0, 0, 0, 0});
  const auto compared = TuronCompare(places);
  EXPECT_EQ(compared[0], "Начинаем сравнение ");
  ASSERT_EQ(compared.size(), 2u);
  EXPECT_EQ(compared[1].rfind("Есть совпадение R= 10 01", 0), 0u) << compared[1];
  EXPECT_NE(compared[1].find(" --> 1-0"), std::string::npos);
  EXPECT_EQ(places.states[1], 1);
  EXPECT_EQ(places.matched[0], 1);
  // Found codes 2, 3 and 5..11 are all-zero and unmatched: they fill the
  // free places of their own group only.
  places.found[2] = places.found[3] = Ds1820({9, 9, 9, 9, 9, 9});
  // In the first group, places 0, 2 and 3 are free for found codes 1, 2 and 3, so b lands in place
  // 0.
  const auto placed = TuronPlace(places);
  EXPECT_EQ(placed.front(), "Размещаем датчики");
  EXPECT_EQ(placed[3], "Размещение законченно");
  EXPECT_EQ(places.codes[0], b);
  EXPECT_EQ(places.codes[4], c);
  EXPECT_EQ(places.states[0], 2);
  EXPECT_EQ(places.codes[1], a) << "a matched place stays";
  // Lists the states of places 0 to 11: 1 for the matched place, 2 for those that were given a
  // code.
  EXPECT_EQ(placed[4], "SE= 2 1 2 2 2 2 2 2 2 2 2 2");
}

TEST(TuronPlaces, AllZeroCodesMatch) {
  TuronPlaces places;
  const auto lines = TuronCompare(places);
  // Empty codes are not skipped: 12 places against 12 found codes give 144 matches after the
  // heading line.
  EXPECT_EQ(lines.size(), 1u + 144u);
}

TEST(TuronPlaces, MovesNeverCrossTheInputs) {
  const struct {
    int selected;
    bool up;
    std::optional<int> to;
  } cases[] = {{4, true, std::nullopt}, {3, false, std::nullopt}, {0, true, std::nullopt},
               {11, false, std::nullopt}, {1, true, 0}, {5, true, 4}, {2, false, 3}, {10, false, 11}};
  for (const auto& c : cases) {
    TuronPlaces places;
    // Stamps each code with its place number, so after a move the destination shows where its code
    // came from: 5 moved up leaves a 5 in place 4.
    for (int p = 0; p < kTuronPlaces; ++p) places.codes[p][1] = static_cast<uint8_t>(p);
    places.unread[c.selected] = true;
    const auto to = c.up ? TuronMoveUp(places, c.selected) : TuronMoveDown(places, c.selected);
    EXPECT_EQ(to, c.to) << c.selected << c.up;
    if (to) {
      EXPECT_EQ(places.codes[*to][1], c.selected);
      EXPECT_TRUE(places.unread[*to]) << "the unread mark moves with its code";
    }
  }
}

TEST(TuronState, ShortBlocksAreRefusedAndRowsNamed) {
  // One byte short of the 38 that a state block needs.
  std::vector<uint8_t> block(37, 0);
  EXPECT_FALSE(ReadTuronState(block, ','));
  block.push_back(0);
  block[0] = 9;
  block[8] = 0x08;  // 0.5
  const auto view = ReadTuronState(block, ',');
  ASSERT_TRUE(view);
  EXPECT_EQ(view->state, "Неизвестное состояние!");
  EXPECT_EQ(view->rows[0], "TA1=0,5[°C]");
  EXPECT_EQ(view->rows[4], "T1=0[°C]");
  EXPECT_EQ(view->rows[11], "T8=0[°C]");
  EXPECT_EQ(TuronRowNumber(0), "1 (7-8)");
  EXPECT_EQ(TuronRowNumber(11), "12 (29-30)");
  const auto request = TuronWriteRequest(0x21);
  EXPECT_EQ(request[0], 0x21);
  EXPECT_EQ(request[3], 1);
  EXPECT_EQ(request[21], 10);
  EXPECT_EQ(request[26], 0x24);
  uint8_t sum = 0;
  for (size_t i = 0; i < 27; ++i) sum = static_cast<uint8_t>(sum + request[i]);
  // The last byte is the inverted low byte of the sum of the 27 before it, so adding it to that
  // sum gives 0xFF.
  EXPECT_EQ(request[27], static_cast<uint8_t>(~sum));
}

}  // namespace
}  // namespace gasstand
