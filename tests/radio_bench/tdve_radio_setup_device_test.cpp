// The TDV-E's radio settings in its EPROM on a simulated controller line:
// the image and the controls it shows, the texts, the profiles, the read of
// the page with its defaults for unset pairs, the write of "Записать" with
// its order and its skipped bytes, and the line given back on every path.

#include "radio/bench/tdve_radio_setup.h"

#include <gtest/gtest.h>

#include "foundation/number_text.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "radio/bench/tdve_workbench.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/ask_flag.h"

namespace {

// The simulator and TdveWorkbench must both be given this address, or the commands would go to an
// address where no block is set.
constexpr uint8_t kSetupTdve = 5;

// Puts one simulated TDV-E on a controller line. Site is the kind of line, so the same set-up
// serves both a pseudo terminal and an in-memory line. A gtest ASSERT cannot stand in a
// constructor, so the outcome of Ready() is kept in ready and each test asserts it first.
template <typename Site>
struct SetupOnLine {
  SetupOnLine() {
    model = std::make_shared<sim::TdveModel>();
    block = sim::TdveBlock(kSetupTdve, model);
    // The block is on the line before Ready() is called, so the connection comes up with the
    // device already there to answer.
    site.line.SetDevice(kSetupTdve, sim::BlockDevice(block));
    ready = site.Ready();
  }
  // Settings as a block keeps them: serial 10-1, 433.92 MHz, all pairs set.
  void StoreSettings() {
    std::lock_guard<std::mutex> lock(block->mutex);
    // Element i lands at address 32 + i. The serial bytes and their check add up to 0x100 (0x0A +
    // 0x01 + 0x00 + 0xF5). From 37 to 44 each value is followed by its complement: 0x23 with 0xDC,
    // the divider's low byte 0x20 with 0xDF, its high byte 0x06 with 0xF9, then 0x6A with 0x95.
    // The divider is 0x0620 = 1568, and 430 + 1568 * 0.0025 = 433.92 MHz.
    const uint8_t eprom[18] = {0x0A, 0x01, 0x00, 0xF5, 90,   0x23, 0xDC, 0x20, 0xDF,
                               0x06, 0xF9, 0x6A, 0x95, 90,   0,    0,    0,    90};
    std::copy(eprom, eprom + 18, block->memory.begin() + 32);
  }
  // Returns a copy made under the block's mutex, so a test can search it without holding the lock
  // while the line goes on working.
  std::vector<std::pair<uint8_t, uint8_t>> Taken() {
    std::lock_guard<std::mutex> lock(block->mutex);
    return block->taken;
  }
  // Starts a new recording. Tests call it after ReadAll so that the commands of the read do not
  // mix with those of the write being checked.
  void ClearTaken() {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->taken.clear();
  }
  // Declared first, so it exists before the constructor body hands it the block and is destroyed
  // after the two shared pointers below.
  Site site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::BlockState> block;
  bool ready = false;
};

// Counts the receiver's pauses and resumptions; may refuse.
struct SetupLineLog {
  // A refused pause is not counted. Equal pauses and resumes therefore mean that each granted
  // pause was given back and that a refused one was not followed by a resume.
  int pauses = 0;
  int resumes = 0;
  bool refuse = false;
  // Both callbacks capture this, so the log has to outlive the TdveRadioSetup that receives them;
  // the tests declare it before the setup.
  radio::TdveRadioSetup::Line Line() {
    return {[this] {
              if (refuse) return false;
              ++pauses;
              return true;
            },
            [this] { ++resumes; }};
  }
};

// The addresses written by command 101 (the address selected by the 100
// before it), in order.
std::vector<std::pair<uint8_t, uint8_t>> SetupWrites(const std::vector<std::pair<uint8_t, uint8_t>>& taken) {
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  // A 101 carries just the data, so the address has to be remembered from the last 100. For
  // example {100,41} {101,7} {100,39} {101,16} gives {41,7} {39,16}. A 101 with no 100 before it
  // would be listed under address 0, and a repeated write appears once for each time it was taken.
  uint8_t selected = 0;
  for (const auto& [command, data] : taken) {
    if (command == 100) selected = data;
    if (command == 101) writes.emplace_back(selected, data);
  }
  return writes;
}

}  // namespace

// Address 39 holds the low byte of the divider and 41 the high byte, while 43 packs bandwidth and
// gain together. The cases change single bytes of one image step by step, so each part starts from
// what the part before it left there.
TEST(TdveRadioSetup, ImageShowsItsControlsAndClampsWhatIsOutOfRange) {
  radio::TdveRadioImage image;
  radio::LoadTdveRadioDefaults(image);
  auto c = radio::TdveControlsFromImage(image);
  EXPECT_EQ(c.divider, 1568);
  EXPECT_EQ(c.power, 7);
  EXPECT_EQ(c.deviation, 5);
  EXPECT_EQ(c.bandwidth, 3);
  EXPECT_EQ(c.gain, 3);
  EXPECT_FALSE(c.rate38400);
  EXPECT_FALSE(c.afa);
  struct Case {
    uint8_t lo, hi;
    int divider;
  };
  // The divider is held within 97 to 3902: 0x0032 = 50 is raised to 97, 0x0FA0 = 4000 is lowered
  // to 3902, and 0x0E10 = 3600 passes unchanged.
  for (const Case& k : {Case{50, 0, 97}, Case{0xA0, 0x0F, 3902}, Case{0x10, 0x0E, 3600}}) {
    image.at(39) = k.lo;
    image.at(41) = k.hi;
    EXPECT_EQ(radio::TdveControlsFromImage(image).divider, k.divider) << int(k.lo) << " " << int(k.hi);
  }
  // Both fields are stored inverted. The top three bits 000 give bandwidth 7 - 0 = 7, which is
  // limited to 6, and the next two bits 11 give gain 3 - 3 = 0.
  image.at(43) = 0x1F;
  c = radio::TdveControlsFromImage(image);
  EXPECT_EQ(c.bandwidth, 6);
  EXPECT_EQ(c.gain, 0);
  EXPECT_EQ(radio::TdveBandwidthText(c.bandwidth), "400 кГц");
  EXPECT_EQ(radio::TdveGainText(c.gain), "-20 дБ");
  // The other end of the bandwidth: the top three bits 111 give 7 - 7 = 0, which is raised to 1.
  image.at(43) = 0xE0;
  EXPECT_EQ(radio::TdveControlsFromImage(image).bandwidth, 1);
  // 0x12 and 0x00 are not complements, and the 1 put at 39 no longer matches the 0xDF that the
  // defaults left at 40. Both pairs are broken, so both must come back as their defaults.
  image.at(37) = 0x12;
  image.at(38) = 0x00;
  image.at(39) = 1;
  radio::FixTdveRadioPairs(image);
  EXPECT_EQ(image.at(37), 0x50);
  EXPECT_EQ(image.at(38), 0xAF);
  EXPECT_EQ(image.at(39), 0x20);
  EXPECT_EQ(image.at(42), 0xF9);
  // The fourth byte brings the sum of all four to 0x100: 0x0A + 0x01 + 0x00 = 0x0B, and 0x100 -
  // 0x0B = 0xF5.
  EXPECT_EQ(radio::TdveSerialBytes(10, 1), (std::array<uint8_t, 4>{0x0A, 0x01, 0x00, 0xF5}));
}

TEST(TdveRadioSetup, TextsFrequenciesAndProfiles) {
  EXPECT_EQ(radio::TdvePowerText(0), "-21 дБ");
  EXPECT_EQ(radio::TdvePowerText(7), "0 дБ");
  EXPECT_EQ(radio::TdveDeviationText(15), "240 кГц");
  // The texts use the system's decimal separator, so the expected strings are built with it and
  // hold under any locale.
  const std::string sep(1, foundation::SystemDecimalSeparator());
  // One divider step is 2.5 kHz above 430 MHz: 1568 * 0.0025 = 3.92, and 97 * 0.0025 = 0.2425,
  // shown as 243.
  EXPECT_EQ(radio::TdveFrequencyText(1568), "433" + sep + "920 МГц");
  EXPECT_EQ(radio::TdveFrequencyText(97), "430" + sep + "243 МГц");
  // A divider on a half of the last decimal rounds away from zero.
  EXPECT_EQ(radio::TdveFrequencyText(1), "430" + sep + "003 МГц");
  EXPECT_EQ(radio::TdveFrequencyText(9), "430" + sep + "023 МГц");
  EXPECT_EQ(radio::TdveFrequencyText(3), "430" + sep + "008 МГц");
  EXPECT_EQ(radio::TdveFrequencyText(99), "430" + sep + "248 МГц");
  EXPECT_EQ(radio::TdveFrequencyText(1569), "433" + sep + "923 МГц");
  // The inverse of the text: (433.92 - 430) / 0.0025 = 1568. Zero is the answer for a frequency
  // out of range; 430.0 would need divider 0, below 97, and 450.0 would need 8000, above 3902.
  EXPECT_EQ(radio::TdveDividerOfMhz(433.92), 1568);
  EXPECT_EQ(radio::TdveDividerOfMhz(439.0), 3600);
  EXPECT_EQ(radio::TdveDividerOfMhz(430.0), 0);
  EXPECT_EQ(radio::TdveDividerOfMhz(450.0), 0);
  EXPECT_EQ(radio::NormaAlarmText(128), "Норма");
  EXPECT_EQ(radio::NormaAlarmText(129), "Авария");

  radio::TdveRadioImage image;
  radio::TdveRadioControls c;
  c.serial1 = 10;
  c.serial2 = 1;
  // A profile fills the controls and also the image byte at 45, which is 90 at 38400. It leaves
  // the serial number alone, so the numbers set above must survive it.
  radio::ApplyTdveProfile(3, image, c);
  EXPECT_EQ(c.divider, 1808);
  EXPECT_TRUE(c.rate38400);
  EXPECT_EQ(image.at(45), 90);
  EXPECT_EQ(c.serial1, 10);
  // The list pairs an address with its value. Divider 1808 is 0x0710, hence 0x07 at 41 and 0x10 at
  // 39.
  const auto writes = radio::TdveRadioWrites(c, image);
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::make_pair<uint8_t, uint8_t>(45, 90)), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::make_pair<uint8_t, uint8_t>(41, 0x07)), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), std::make_pair<uint8_t, uint8_t>(39, 0x10)), writes.end());
  // Applied over the result of profile 3, so a 38400 left behind by the earlier profile would show
  // here.
  radio::ApplyTdveProfile(1, image, c);
  EXPECT_EQ(c.deviation, 1);
  EXPECT_EQ(c.bandwidth, 1);
  EXPECT_EQ(c.power, 7);
  EXPECT_EQ(c.gain, 3);
  EXPECT_FALSE(c.rate38400);
  radio::ApplyTdveProfile(2, image, c);
  EXPECT_EQ(c.divider, 1328);
}

TEST(TdveRadioSetup, ReadsThePageOnAPseudoTerminalWithDefaultsForUnsetPairs) {
  SetupOnLine<linebus::PtySite> line;
  ASSERT_TRUE(line.ready);
  line.StoreSettings();
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    line.block->memory[38] = 0x00;  // not the complement of [37]
  }
  // The reception mode is kept by the model and not in the EPROM bytes stored above; ReadAll hands
  // it back in result.mode.
  line.model->reception_mode = 1;
  radio::TdveWorkbench bench(line.site.connection.get(), kSetupTdve);
  SetupLineLog log;
  radio::TdveRadioSetup setup(bench, log.Line());
  const auto result = setup.ReadAll();
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(result.status, "Настройки прочитаны из EPROM...");
  EXPECT_EQ(result.mode, 1);
  // Just the broken pair 37 and 38 takes its default. The divider, the bandwidth and the serial
  // number below still come from the EPROM.
  EXPECT_EQ(setup.image().at(37), 0x50);
  EXPECT_EQ(setup.image().at(38), 0xAF);
  const auto c = radio::TdveControlsFromImage(setup.image());
  EXPECT_EQ(c.serial1, 10);
  EXPECT_EQ(c.serial2, 1);
  EXPECT_EQ(c.divider, 1568);
  // 0x6A at 43 is 011 01 010 in bits: bandwidth 7 - 3 = 4 and gain 3 - 1 = 2.
  EXPECT_EQ(c.bandwidth, 4);
  EXPECT_EQ(c.gain, 2);
  EXPECT_TRUE(c.rate38400);
  EXPECT_TRUE(c.afa);
  EXPECT_GE(log.pauses, 1);
  EXPECT_EQ(log.pauses, log.resumes);
  // The default put in for the broken pair stays in the image; reading must not write it back to
  // the block.
  EXPECT_TRUE(SetupWrites(line.Taken()).empty());
}

TEST(TdveRadioSetup, WritesOnlyChangedBytesTheDividerInItsOrderThenTheModeAndTheRadio) {
  SetupOnLine<linebus::MemorySite> line;
  ASSERT_TRUE(line.ready);
  line.StoreSettings();
  radio::TdveWorkbench bench(line.site.connection.get(), kSetupTdve);
  SetupLineLog log;
  radio::TdveRadioSetup setup(bench, log.Line());
  ASSERT_TRUE(setup.ReadAll().shown);
  line.ClearTaken();
  auto c = radio::TdveControlsFromImage(setup.image());
  c.divider = 1808;  // 0x0710: every divider byte changes
  // Power is stored as 7 minus the step in the low half of 37, with the deviation in the high
  // half. Step 2 turns 0x23 into 0x25 and its complement 0xDC into 0xDA.
  c.power = 2;
  EXPECT_EQ(setup.WriteAll(c, true), "Успешно записано в EPROM...");
  const auto taken = line.Taken();
  const auto writes = SetupWrites(taken);
  // The divider goes high byte first (41), then low (39), then the two complements in the same
  // order (42, 40). The serial bytes, 43 and 44 and the flags keep their values and so must not
  // appear.
  const std::vector<std::pair<uint8_t, uint8_t>> expected{{37, 0x25}, {38, 0xDA}, {41, 0x07},
                                                          {39, 0x10}, {42, 0xF8}, {40, 0xEF}};
  EXPECT_EQ(writes, expected);
  ASSERT_GE(taken.size(), 2u);
  // These are line commands and not EPROM addresses: 47 with data 1 sets the reception mode asked
  // for by WriteAll's second argument, and command 39 closes the sequence. Both must come after
  // the last EPROM write.
  EXPECT_EQ(taken[taken.size() - 2], (std::pair<uint8_t, uint8_t>{47, 1}));
  EXPECT_EQ(taken.back().first, 39);
  EXPECT_EQ(line.model->reception_mode, 1);
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    EXPECT_EQ(line.block->memory[39], 0x10);
    EXPECT_EQ(line.block->memory[41], 0x07);
  }
  EXPECT_EQ(log.pauses, log.resumes);

  // The divider alone, as the frequency scanner writes it.
  line.ClearTaken();
  std::string status;
  // Back to 0x0620, so again all four divider bytes differ and go out in the same order, with no
  // other address touched.
  EXPECT_TRUE(setup.SetFrequencyDivider(1568, status));
  EXPECT_EQ(status, "Успешно записано в EPROM...");
  const std::vector<std::pair<uint8_t, uint8_t>> divider{{41, 0x06}, {39, 0x20}, {42, 0xF9}, {40, 0xDF}};
  EXPECT_EQ(SetupWrites(line.Taken()), divider);
}

TEST(TdveRadioSetup, FailuresAreReportedAndTheLineIsAlwaysGivenBack) {
  // Lowers the retry setting of the link, so commands left unanswered on purpose do not cost many
  // tries each.
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  SetupOnLine<linebus::MemorySite> line;
  ASSERT_TRUE(line.ready);
  line.StoreSettings();
  radio::TdveWorkbench bench(line.site.connection.get(), kSetupTdve);
  SetupLineLog log;
  radio::TdveRadioSetup setup(bench, log.Line());

  // A refused pause: nothing is sent.
  log.refuse = true;
  EXPECT_EQ(setup.WriteAll(radio::TdveControlsFromImage(setup.image()), false), "ВНИМАНИЕ! Нет доступа к ТДВ-Э...");
  EXPECT_TRUE(line.Taken().empty());
  log.refuse = false;

  // One address that does not answer stops the read there.
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    // Just the selection of address 43 is left unanswered, so the read gets through the earlier
    // addresses before it fails.
    line.block->unanswered_by_data.insert({100, 43});
  }
  auto result = setup.ReadAll();
  EXPECT_FALSE(result.shown);
  EXPECT_EQ(result.status, "Не удается прочитать из EPROM...");
  EXPECT_EQ(log.pauses, log.resumes);
  const auto taken = line.Taken();
  const std::pair<uint8_t, uint8_t> read43{100, 43}, read45{100, 45};
  // The block records a command even when it does not answer. The 20 entries are the attempts made
  // at address 43 before the read gives up, and the absence of 45 shows that it went no further.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), read43), 20);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), read45), 0);

  // Writes that are not answered are counted; the others still go.
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    line.block->unanswered_by_data.clear();
  }
  // The failed read above was not shown. A complete one is needed here so that the controls taken
  // below differ from the block just where the test changes them.
  ASSERT_TRUE(setup.ReadAll().shown);
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    // Every data write now goes unanswered, while selecting an address with command 100 still
    // works.
    line.block->unanswered.insert(101);
  }
  auto c = radio::TdveControlsFromImage(setup.image());
  c.serial1 = 11;
  c.deviation = 9;
  line.ClearTaken();
  EXPECT_EQ(setup.WriteAll(c, false), "Ошибка при записи в EPROM...");
  // Serial 11 changes 32 and its check at 35, and deviation 9 turns 0x23 at 37 into 0x93 and so
  // changes 38. Address 33 keeps its 1 and is skipped.
  EXPECT_EQ(setup.error_count(), 4);  // 32, 35, 37 and 38
  EXPECT_EQ(log.pauses, log.resumes);

  // A silent block: the defaults with their warning.
  line.block->SetFault(sim::BlockState::Fault::kSilent);
  result = setup.ReadAll();
  // A block that answers nothing is shown with defaults, unlike the read above that broke off
  // halfway and was not shown.
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(result.status, "ВНИМАНИЕ! Нет настроек в EPROM...");
  EXPECT_EQ(setup.image().at(39), 0x20);
  EXPECT_EQ(log.pauses, log.resumes);
}
