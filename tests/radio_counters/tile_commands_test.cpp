// The meter tile's commands and their answers, against a workbench whose
// task queue records what the commands queue: the request bytes are
// compared with tables. The operator is a script of answers.

#include "radio/counters/tile_commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "radio/counters/counter_json.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/tile_answers.h"
#include "radio/send_path.h"
#include "radio/task_answers.h"
#include "radio/task_queue.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/idle_tdve_sender.h"
#include "support/qt_app.h"
#include "support/scoped_locale.h"
#include "support/scripted_dialogs.h"

namespace {

using radio_counters::MeterTile;
using radio_counters::ParValRow;
using radio_counters::TileCommands;

// The workbench: a real task queue that sends nothing.
class RecordingBench final : public radio_counters::CounterWorkbench {
 public:
  radio::RadioTaskQueue queue;
  std::vector<std::string> calls;

  bool QueueRamRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                    const radio::RETRANS_ADDR& route) override {
    return queue.QueueRamRead(info, id, address, count, route) != nullptr;
  }
  bool QueueFlashRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                      const radio::RETRANS_ADDR& route) override {
    return queue.QueueFlashRead(info, id, address, count, route) != nullptr;
  }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t id) override {
    calls.push_back("delete m");
    queue.DeleteFlashReadTasks(id);
  }
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const MeterTile&) override {}
  void ShowDailySelection(const MeterTile&) override {}
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return true; }
  radio::RadioTaskQueue* Tasks() override { return &queue; }
  std::optional<radio_counters::TdvkParamsEdit> given;  // what the parameter dialog showed
  std::optional<std::string> new_password;
  std::function<void(radio_counters::TdvkParamsEdit&)> params_edit;  // the operator's change in the dialog
  std::optional<radio_counters::TdvkParamsEdit> EditTdvkParams(const radio_counters::TdvkParamsEdit& record,
                                                               bool) override {
    given = record;
    radio_counters::TdvkParamsEdit out = record;
    if (new_password) out.password = *new_password;
    if (params_edit) params_edit(out);
    return out;
  }
  std::optional<std::pair<int, int32_t>> counter_write;
  std::optional<std::pair<int, int32_t>> AskCounterWrite() override { return counter_write; }
  // The routes the firmware updates were started through.
  std::vector<radio::RETRANS_ADDR> programmed;
  bool QueueProgramming(const TTDVE&, const radio::RETRANS_ADDR& route, uint32_t) override {
    programmed.push_back(route);
    return true;
  }
  std::optional<uint32_t> asked_id;
  uint32_t typed_id = 0;
  std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>> AskBlockId(uint32_t proposed) override {
    asked_id = proposed;
    return std::make_pair(typed_id, radio::RETRANS_ADDR{});
  }

  // The archive window: what it answers, and the packets it was given.
  std::optional<int> archive_open;
  std::deque<std::optional<int>> daily_next;
  std::deque<std::optional<std::pair<uint16_t, uint8_t>>> monthly_next;
  std::vector<std::string> archive_calls;
  void ShowGasRashodWindow(uint32_t id) override { archive_calls.push_back("flow " + std::to_string(id)); }
  std::optional<int> OpenLobusArchive(uint32_t id, bool daily, const std::string& number) override {
    archive_calls.push_back(std::string(daily ? "daily " : "monthly ") + std::to_string(id) + " " + number);
    return archive_open;
  }
  std::optional<int> LobusDailyAnswer(uint32_t, std::span<const uint8_t> packet) override {
    archive_calls.push_back("record " + std::to_string(packet[6]));
    if (daily_next.empty()) return std::nullopt;
    auto next = daily_next.front();
    daily_next.pop_front();
    return next;
  }
  std::optional<std::pair<uint16_t, uint8_t>> LobusMonthlyReply(uint32_t, std::span<const uint8_t> packet) override {
    archive_calls.push_back("registers " + std::to_string(packet[11] + packet[12] * 256) + "/" +
                            std::to_string(packet[13]));
    if (monthly_next.empty()) return std::nullopt;
    auto next = monthly_next.front();
    monthly_next.pop_front();
    return next;
  }
  // The request bytes 10.. of task i, `n` of them.
  std::vector<int> Payload(size_t i, size_t n) const {
    std::vector<int> out;
    const auto& p = queue.Tasks().at(i)->packet;
    for (size_t k = 0; k < n; ++k) out.push_back(p[10 + k]);
    return out;
  }
  uint8_t Type(size_t i) const { return queue.Tasks().at(i)->Type(); }
  size_t Count() const { return queue.Tasks().size(); }
};

// The operator: answers prompts from a script and records what it shows.
class ScriptedOperator final : public radio_counters::TileOperator {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> prompts;
  std::vector<std::pair<std::string, std::string>> messages;
  std::optional<double> correction;
  std::optional<std::pair<double, double>> interval;
  std::optional<std::array<uint16_t, 6>> date_time;
  std::optional<radio_counters::RadioSetupValues> radio_preset;  // what the dialog was given
  bool radio_ok = false;
  bool access = true;
  struct Window {
    std::string title;
    std::vector<ParValRow> rows;
  };
  std::vector<Window> windows;
  std::vector<std::pair<std::string, std::string>> corrections;

  std::optional<std::string> AskValue(const std::string& caption, const std::string&, int, bool, bool) override {
    prompts.push_back(caption);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected prompt " << caption;
      return std::nullopt;
    }
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  // The route the operator chooses each time he is asked (an empty route:
  // direct; none: he cancels the choice).
  std::optional<radio::RETRANS_ADDR> route = radio::RETRANS_ADDR{};
  int routes_asked = 0;
  std::optional<radio::RETRANS_ADDR> AskRoute() override {
    ++routes_asked;
    return route;
  }
  using TileOperator::Message;
  void Message(const std::string& title, const std::string& text, radio_counters::TileBoxIcon icon) override {
    messages.emplace_back(title, text);
    icons.push_back(icon);
  }
  std::vector<radio_counters::TileBoxIcon> icons;
  std::vector<std::string> questions;
  bool yes = true;
  int three_way = 0;
  bool Question(const std::string&, const std::string& text) override {
    questions.push_back(text);
    return yes;
  }
  int AskYesNoCancel(const std::string&, const std::string& text) override {
    questions.push_back(text);
    return three_way;
  }
  bool CheckAccess() override { return access; }
  std::optional<double> AskPressureCorrection() override { return correction; }
  std::optional<std::pair<double, double>> AskDateInterval(double, double) override { return interval; }
  std::optional<std::array<uint16_t, 6>> AskDateTime() override { return date_time; }
  int radio_dialogs = 0;
  std::function<void(radio_counters::RadioSetupValues&)> radio_edit;
  std::optional<radio_counters::RadioSetupValues> EditRadioSetup(const radio_counters::RadioSetupValues& preset) override {
    radio_preset = preset;
    ++radio_dialogs;
    if (!radio_ok) return std::nullopt;
    radio_counters::RadioSetupValues out = preset;
    if (radio_edit) radio_edit(out);
    return out;
  }
  void ShowParamValues(const MeterTile&, const std::string& title, const std::vector<ParValRow>& rows) override {
    windows.push_back({title, rows});
  }
  bool AddParamValues(const MeterTile&, const std::vector<ParValRow>& rows) override {
    if (windows.empty()) return false;
    windows.back().rows.insert(windows.back().rows.end(), rows.begin(), rows.end());
    return true;
  }
  void ShowPressureCorrection(const std::string& serial, const std::string& factor) override {
    corrections.emplace_back(serial, factor);
  }
};

// A tile of meter 21-300 of `kind`.
MeterTile KindTile(uint8_t kind, uint8_t version = 30) {
  MeterTile tile;
  tile.SetBlockId(300 + 21 * 65536);
  tile.SetKind(kind);
  tile.Version = version;
  return tile;
}

// An answer packet of `type` from meter 21-300 with the bytes from 6 on.
BUFFER_PACKET Answer(uint8_t type, std::initializer_list<uint8_t> from6, uint8_t length = 40) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = type;
  p.Packet[2] = 0x2C;
  p.Packet[3] = 0x01;
  p.Packet[4] = 21;
  p.Packet[5] = 30;
  size_t i = 6;
  for (uint8_t b : from6) p.Packet[i++] = b;
  p.Info.Source = 1;
  p.Info.Level = 90;
  return p;
}

// A 'B' answer: function, first register, count, then the bytes from 14.
BUFFER_PACKET ModbusAnswer(uint8_t function, uint16_t first, uint8_t count, std::vector<uint8_t> data = {}) {
  BUFFER_PACKET p = Answer('B', {0, 0, 0, 0, function, static_cast<uint8_t>(first & 0xFF),
                                 static_cast<uint8_t>(first >> 8), count});
  for (size_t i = 0; i < data.size() && 14 + i < BUFFER_PACKET::kAreaSize; ++i) p.Packet[14 + i] = data[i];
  return p;
}

}  // namespace

// Pressure correction: Kp 1.00676 and 0.99 written at EPROM 67 as the code
// and its complement; the answer shown with the user's decimal separator.
// The tiles' numbers round exact halves away from zero, negative ones too.
TEST(TileCommandsTest, TileNumbersRoundExactHalvesAwayFromZero) {
  const char sep = foundation::SystemDecimalSeparator();
  const struct {
    double value;
    int decimals;
    std::string text;
  } kCases[] = {{0.0625, 3, std::string("0") + sep + "063"}, {-0.0625, 3, std::string("-0") + sep + "063"},
                {2.5, 0, "3"},                               {-2.5, 0, "-3"},
                {0.125, 2, std::string("0") + sep + "13"},   {-0.0004, 3, std::string("0") + sep + "000"}};
  for (const auto& c : kCases) EXPECT_EQ(radio_counters::TileFixedText(c.value, c.decimals), c.text) << c.value;
}

TEST(TileCommandsTest, PressureCorrectionWritesCodeAndComplementAndShowsFactor) {
  struct Case {
    double kp;
    std::vector<int> bytes;
  };
  const Case cases[] = {{1.00676, {0x0A, 0xF5}}, {0.99, {0xF1, 0x0E}}, {1.0, {0x00, 0xFF}}};
  for (const Case& c : cases) {
    RecordingBench bench;
    ScriptedOperator op;
    MeterTile tile = KindTile(radio_counters::kKindIrbas);
    op.correction = (c.kp - 1) * 100;
    TileCommands(tile, &bench, op).WritePressureCorrection();
    ASSERT_EQ(bench.Count(), 1u) << c.kp;
    EXPECT_EQ(bench.Type(0), 'E');
    // Address 67, two bytes, then the code and its complement.
    EXPECT_EQ(bench.Payload(0, 4), (std::vector<int>{67, 2, c.bytes[0], c.bytes[1]})) << c.kp;
    EXPECT_EQ(bench.queue.Tasks()[0]->text, "Запись коррекции по давлению");
    EXPECT_EQ(tile.PendingCount, 1);
    EXPECT_TRUE(tile.ImageOK);
  }
  // Refused access, a cancelled dialog and no workbench queue nothing.
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindIrbas);
  op.correction = 0.676;
  op.access = false;
  TileCommands(tile, &bench, op).WritePressureCorrection();
  op.access = true;
  op.correction.reset();
  TileCommands(tile, &bench, op).WritePressureCorrection();
  op.correction = 0.676;
  TileCommands(tile, nullptr, op).WritePressureCorrection();
  // A correction beyond the signed code byte (Kp 1.2) is refused with its
  // range, not wrapped.
  op.correction = 20.0;
  TileCommands(tile, &bench, op).WritePressureCorrection();
  EXPECT_EQ(bench.Count(), 0u);
  EXPECT_EQ(op.messages.size(), 1u);

  testsupport::ScopedLocale russian(LC_ALL, testsupport::kRussianLocale);
  if (!russian.active()) GTEST_SKIP() << "no ru_RU.UTF-8";
  ScriptedOperator shown;
  tile.Operator = &shown;
  tile.ProcessPacket(Answer('O', {67, 2, 0xF1, 0x0E}), 1, &bench);
  ASSERT_FALSE(tile.InfoLines.empty());
  EXPECT_EQ(tile.InfoLines[0], "Коррекция по давлению\n K=0,99023 (-0,977 %)");
  EXPECT_EQ(tile.InfoLines[1], "[0x43]=F1");
  EXPECT_NEAR(tile.Value[3], 0.990234375, 1e-12);
  ASSERT_EQ(shown.corrections.size(), 1u);
  EXPECT_EQ(shown.corrections[0].first, tile.IdText());
  EXPECT_EQ(shown.corrections[0].second, "0,9902");
  tile.ProcessPacket(Answer('O', {67, 2, 0xF1, 0x0F}), 2, &bench);
  EXPECT_EQ(tile.InfoLines[0], "Коррекция по давлению\nНе задана... K=1,0 (0 %)");
  EXPECT_EQ(tile.Value[3], 1.0);
}

// An indicator text with a character the indicator has no picture for
// would go with a blank the operator did not type: it is refused whole.
TEST(TileCommandsTest, AnIndicatorTextItCannotShowIsRefusedWhole) {
  for (const char* text : {"12Х", "x", "1?"}) {
    RecordingBench bench;
    ScriptedOperator op;
    op.answers = {std::string(text)};
    MeterTile tile = KindTile(radio_counters::kKindLobus);
    TileCommands(tile, &bench, op).LobusIndicator();
    EXPECT_EQ(bench.Count(), 0u) << text;
    EXPECT_EQ(tile.WaitFlags[2] & 0x40, 0) << text;
    ASSERT_EQ(op.messages.size(), 1u) << text;
    EXPECT_NE(op.messages[0].second.find("не выводится на индикатор счётчика.\nНичего не записано."), std::string::npos)
        << op.messages[0].second;
  }
  EXPECT_EQ(radio_counters::LobusIndicatorUnshown("12Х5").value_or(""), "Х");
  EXPECT_FALSE(radio_counters::LobusIndicatorUnshown("Г-12 °").has_value());
}

// LOBUS register commands: the Modbus requests and the marks they set.
TEST(TileCommandsTest, LobusCommandsQueueTheRegisterOperationsOfTheTable) {
  struct Case {
    const char* name;
    void (TileCommands::*command)();
    std::vector<std::optional<std::string>> answers;
    std::vector<int> payload;  // function, first (2 bytes), count, data bytes; empty: nothing queued
    int mark_byte;
    uint8_t mark_bit;
  };
  const std::vector<Case> cases = {
      {"pressure below", &TileCommands::LobusPressure, {"74659"}, {}, 1, 0x40},
      {"pressure above", &TileCommands::LobusPressure, {"108791"}, {}, 1, 0x40},
      {"pressure 74660", &TileCommands::LobusPressure, {"74660"}, {16, 8, 0, 2, 0xA4, 0x23, 0x01, 0x00}, 1, 0x40},
      {"pressure default", &TileCommands::LobusPressure, {"101325"}, {16, 8, 0, 2, 0xCD, 0x8B, 0x01, 0x00}, 1, 0x40},
      {"pressure cancelled", &TileCommands::LobusPressure, {std::nullopt}, {}, 1, 0x40},
      {"indicator 12.5", &TileCommands::LobusIndicator, {"12.5"},
       {16, 110, 0, 9, 5, 0, 0x06, 0, 0x5B, 0, 0x80, 0, 0x6D, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 0x40},
      {"indicator Err", &TileCommands::LobusIndicator, {"Err"},
       {16, 110, 0, 9, 5, 0, 0x79, 0, 0x50, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 0x40},
      {"indicator 1 2", &TileCommands::LobusIndicator, {"1 2"},
       {16, 110, 0, 9, 5, 0, 0x06, 0, 0, 0, 0x5B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 0x40},
      {"archive record 13", &TileCommands::LobusOneArchiveRecord, {"13"}, {4, 0x18, 0x01, 11}, 2, 0x20},
      {"archive record 14", &TileCommands::LobusOneArchiveRecord, {"14"}, {}, 2, 0x20},
      {"compressibility 1.5", &TileCommands::LobusCompressibility, {"1.5"}, {16, 10, 0, 1, 0x98, 0x3A}, 1, 0x80},
      {"compressibility 1,2", &TileCommands::LobusCompressibility, {"1,2"}, {16, 10, 0, 1, 0xE0, 0x2E}, 1, 0x80},
      {"compressibility 0.49", &TileCommands::LobusCompressibility, {"0.49"}, {}, 1, 0x80},
      {"gas day 6:30", &TileCommands::LobusGasDay, {"6:30"}, {16, 21, 0, 2, 6, 0, 30, 0}, 2, 0x02},
      {"gas day 24:00", &TileCommands::LobusGasDay, {"24:00"}, {}, 2, 0x02},
      {"gas day 12:60", &TileCommands::LobusGasDay, {"12:60"}, {}, 2, 0x02},
      {"gas day 1230", &TileCommands::LobusGasDay, {"1230"}, {}, 2, 0x02},
      {"input count 14", &TileCommands::LobusReadInput, {"1877", "14"}, {}, 3, 0x02},
      {"input count empty", &TileCommands::LobusReadInput, {"1877", ""}, {}, 3, 0x02},
      {"input 1877x13", &TileCommands::LobusReadInput, {"1877", "13"}, {4, 0x55, 0x07, 13}, 3, 0x02},
      {"holding 0x2", &TileCommands::LobusReadHolding, {"0", "2"}, {3, 0, 0, 2}, 3, 0x04},
      {"substitute empty", &TileCommands::LobusSubstituteFlow, {""}, {16, 23, 0, 2, 0, 0, 0, 0}, 2, 0x10},
      {"read time", &TileCommands::LobusReadTime, {}, {4, 10, 0, 7}, 1, 0x10},
      {"read settings", &TileCommands::LobusReadSettings, {}, {3, 2, 0, 9}, 1, 0x01},
      {"read gas day", &TileCommands::LobusReadGasDay, {}, {3, 21, 0, 2}, 2, 0x01},
      {"read lock", &TileCommands::LobusReadLock, {}, {3, 11, 0, 2}, 1, 0x04},
      {"enable indicator", &TileCommands::LobusEnableIndicator, {}, {16, 29, 0, 1, 1, 0}, 3, 0x20},
  };
  // A typed number outside its range is refused in a box that names the
  // range; an empty answer or Cancel ends the command without a word.
  using foundation::FieldRangeMessage;
  const std::map<std::string, std::string> refusals = {
      {"pressure below", FieldRangeMessage("74659", 74660, 108790)},
      {"pressure above", FieldRangeMessage("108791", 74660, 108790)},
      {"archive record 14", FieldRangeMessage("14", 1, 13)},
      {"compressibility 0.49", FieldRangeMessage("0.49", 0.5, 1.5, 1)},
      {"gas day 24:00", "Часы: " + FieldRangeMessage("24", 0, 23)},
      {"gas day 12:60", "Минуты: " + FieldRangeMessage("60", 0, 59)},
      {"gas day 1230", "Часы: " + FieldRangeMessage("1230", 0, 23)},
      {"input count 14", FieldRangeMessage("14", 1, 13)},
  };
  for (const Case& c : cases) {
    RecordingBench bench;
    ScriptedOperator op;
    op.answers.assign(c.answers.begin(), c.answers.end());
    MeterTile tile = KindTile(radio_counters::kKindLobus);
    (TileCommands(tile, &bench, op).*c.command)();
    EXPECT_TRUE(op.answers.empty()) << c.name;
    const auto refusal = refusals.find(c.name);
    if (refusal == refusals.end()) {
      EXPECT_TRUE(op.messages.empty()) << c.name;
    } else {
      ASSERT_EQ(op.messages.size(), 1u) << c.name;
      EXPECT_EQ(op.messages[0].second, refusal->second) << c.name;
      EXPECT_TRUE(foundation::HoldsFieldRangeMessage(op.messages[0].second)) << c.name;
    }
    const uint8_t mark = tile.WaitFlags[static_cast<size_t>(c.mark_byte - 1)] & c.mark_bit;
    if (c.payload.empty()) {
      EXPECT_EQ(bench.Count(), 0u) << c.name;
      EXPECT_EQ(mark, 0) << c.name;
      continue;
    }
    ASSERT_EQ(bench.Count(), 1u) << c.name;
    EXPECT_EQ(bench.Type(0), 'b') << c.name;
    EXPECT_EQ(bench.Payload(0, c.payload.size()), c.payload) << c.name;
    EXPECT_EQ(mark, c.mark_bit) << c.name;
    EXPECT_EQ(tile.PendingCount, 0) << c.name << ": LOBUS commands do not count";
  }
}

// Every other number prompt of the tile: a typed value outside its range
// (or no number at all) queues nothing and is refused in one box that
// names the range.
TEST(TileCommandsTest, NumberPromptsRefuseValuesOutsideTheirRangeWithTheRange) {
  using foundation::FieldRangeMessage;
  constexpr double kWord32 = 4294967295.0;
  const struct {
    const char* name;
    uint8_t kind;
    std::function<void(TileCommands&)> command;
    std::vector<std::optional<std::string>> answers;
    std::string refusal;
  } cases[] = {
      {"work hours 2^32", radio_counters::kKindIrbas, [](TileCommands& t) { t.WriteWorkHours(); }, {"4294967296"},
       FieldRangeMessage("4294967296", 0, kWord32)},
      {"work hours 12a", radio_counters::kKindIrbas, [](TileCommands& t) { t.WriteWorkHours(); }, {"12a"},
       FieldRangeMessage("12a", 0, kWord32)},
      {"sabotage hours -1", radio_counters::kKindIrbas, [](TileCommands& t) { t.WriteSabotageHours(); }, {"-1"},
       FieldRangeMessage("-1", 0, kWord32)},
      {"correction volume", radio_counters::kKindIrbas, [](TileCommands& t) { t.WriteCorrectionVolume(); },
       {"5000000000"}, FieldRangeMessage("5000000000", 0, kWord32)},
      {"gas value -0,5", radio_counters::kKindIrbas, [](TileCommands& t) { t.WriteGasValue(); }, {"-0,5"},
       FieldRangeMessage("-0,5", 0, kWord32)},
      {"retrans pause 2000", radio_counters::kKindIrbas, [](TileCommands& t) { t.WriteRetransPause(); }, {"2000"},
       FieldRangeMessage("2000", 0, 1023)},
      {"years abc", radio_counters::kKindIrbas, [](TileCommands& t) { t.ReadMonthArchive(2024, 3, 15); }, {"abc"},
       FieldRangeMessage("abc", 1, 6)},
      {"input address 65536", radio_counters::kKindLobus, [](TileCommands& t) { t.LobusReadInput(); }, {"65536"},
       FieldRangeMessage("65536", 0, 65535)},
      {"holding count 0", radio_counters::kKindLobus, [](TileCommands& t) { t.LobusReadHolding(); }, {"0", "0"},
       FieldRangeMessage("0", 1, 13)},
      {"daily report 93", radio_counters::kKindLobus, [](TileCommands& t) { t.LobusOneDailyReport(); }, {"93"},
       FieldRangeMessage("93", 0, 92)},
      {"archive count 261", radio_counters::kKindLobus, [](TileCommands& t) { t.LobusArchiveCount(); }, {"261"},
       FieldRangeMessage("261", 5, 30)},
      {"substitute flow", radio_counters::kKindLobus, [](TileCommands& t) { t.LobusSubstituteFlow(); },
       {"4294967296"}, FieldRangeMessage("4294967296", 0, kWord32)},
  };
  for (const auto& c : cases) {
    RecordingBench bench;
    ScriptedOperator op;
    op.answers.assign(c.answers.begin(), c.answers.end());
    MeterTile tile = KindTile(c.kind);
    TileCommands commands(tile, &bench, op);
    c.command(commands);
    EXPECT_TRUE(op.answers.empty()) << c.name;
    EXPECT_EQ(bench.Count(), 0u) << c.name << ": nothing is queued";
    ASSERT_EQ(op.messages.size(), 1u) << c.name;
    EXPECT_EQ(op.messages[0].second, c.refusal) << c.name;
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(op.messages[0].second)) << c.name;
  }
}

TEST(TileCommandsTest, LobusPasswordNeedsFourHexBytesAndIsKeptForTheNextPrompt) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindLobus);
  radio_counters::LobusPassword() = {0x11, 0x22, 0x33, 0x44};
  op.answers = {"fedcba"};
  TileCommands(tile, &bench, op).LobusOpenLock();
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].second, "Следует ввести 4 байта в HEX виде без пробелов\nНапример: FEDCBA98");
  EXPECT_EQ(bench.Count(), 0u);
  EXPECT_EQ(radio_counters::LobusPasswordText(), "11223344") << "the stored password stays";

  op.answers = {"fedcba98"};
  TileCommands(tile, &bench, op).LobusOpenLock();
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 8), (std::vector<int>{16, 11, 0, 2, 0xFE, 0xDC, 0xBA, 0x98}));
  EXPECT_EQ(tile.WaitFlags[0] & 0x08, 0x08);
  EXPECT_EQ(radio_counters::LobusPasswordText(), "FEDCBA98");

  op.answers = {"01020304"};
  TileCommands(tile, &bench, op).LobusNewPassword();
  ASSERT_EQ(bench.Count(), 2u);
  EXPECT_EQ(bench.Payload(1, 8), (std::vector<int>{16, 13, 0, 2, 1, 2, 3, 4}));
  EXPECT_EQ(tile.WaitFlags[2] & 0x08, 0x08);
}

TEST(TileCommandsTest, LobusArchiveCountIsWrittenWithItsComplementAndRefusedOutOfRange) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindLobus);
  op.answers = {"261", "4", "5"};
  TileCommands(tile, &bench, op).LobusArchiveCount();
  TileCommands(tile, &bench, op).LobusArchiveCount();
  EXPECT_EQ(bench.Count(), 0u) << "261 and 4 are refused, not wrapped";
  TileCommands(tile, &bench, op).LobusArchiveCount();
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 4), (std::vector<int>{67, 2, 0x05, 0xFA}));
  EXPECT_EQ(bench.queue.Tasks()[0]->text, "Установка количества арх. записей...");
}

// The free EPROM read: the address and the byte count each fill one byte
// of the request; a number too large for its byte is refused with the
// field's range rather than sent cut down (300 would go as 44), and a count
// of 0 ends the command.
TEST(TileCommandsTest, FreeEpromReadRefusesNumbersOutsideTheirByteWithTheRange) {
  const struct {
    std::vector<std::optional<std::string>> answers;
    std::optional<std::vector<int>> sent;  // address and count
    std::string refusal;                   // the box's text, or empty
  } cases[] = {
      {{"5", "36"}, std::vector<int>{5, 36}, ""},
      {{"", " 1"}, std::vector<int>{0, 1}, ""},
      {{"0", "300"}, std::nullopt, foundation::FieldRangeMessage("300", 0, 36)},
      {{"0", "37"}, std::nullopt, foundation::FieldRangeMessage("37", 0, 36)},
      {{"0", "-1"}, std::nullopt, foundation::FieldRangeMessage("-1", 0, 36)},
      {{"256"}, std::nullopt, foundation::FieldRangeMessage("256", 0, 255)},
      {{"0", "0"}, std::nullopt, ""},
      {{"0", " "}, std::nullopt, ""},
      {{"0", "3x"}, std::nullopt, foundation::FieldRangeMessage("3x", 0, 36)},
      {{"0", std::nullopt}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    RecordingBench bench;
    ScriptedOperator op;
    op.answers.assign(c.answers.begin(), c.answers.end());
    MeterTile tile = KindTile(radio_counters::kKindTdvk);
    TileCommands(tile, &bench, op).ReadEprom();
    const std::string label = c.answers.back().value_or("Cancel");
    EXPECT_TRUE(op.answers.empty()) << label;
    if (c.sent) {
      ASSERT_EQ(bench.Count(), 1u) << label;
      EXPECT_EQ(bench.Payload(0, 2), *c.sent) << label;
    } else {
      EXPECT_EQ(bench.Count(), 0u) << label << ": nothing is sent";
    }
    if (c.refusal.empty()) {
      EXPECT_TRUE(op.messages.empty()) << label;
    } else {
      ASSERT_EQ(op.messages.size(), 1u) << label;
      EXPECT_EQ(op.messages[0].second, c.refusal) << label;
      EXPECT_TRUE(foundation::HoldsFieldRangeMessage(op.messages[0].second));
    }
  }
}

// A read of the radio interface that never came back: the operator's own
// "Настройка" opens the dialog, and the answer of the read made just before
// its write opens no second one unasked.
TEST(TileCommandsTest, AFailedRadioReadOpensNoDialogOnTheReadBeforeALaterWrite) {
  testsupport::ScopedLocale c_numbers(LC_ALL, "C.UTF-8");
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindIrbas);
  tile.Operator = &op;
  op.radio_ok = true;
  op.radio_edit = [](radio_counters::RadioSetupValues& v) { v.PowerDeviation = 0x31; };
  TileCommands(tile, &bench, op).ReadRadio();
  ASSERT_EQ(bench.Count(), 1u);
  TileCommands(tile, &bench, op).SetupRadio();
  EXPECT_EQ(op.radio_dialogs, 1);
  tile.ProcessPacket(Answer('O', {6, 8, 0x30, 0xCF, 0x3E, 0xC1, 0x0F, 0xF0, 0x4A, 0xB5}), 1, &bench);
  EXPECT_EQ(op.radio_dialogs, 1) << "no unasked second dialog";
}

// The radio interface answer: lines, and the transceiver dialog preset with
// the values read. The write goes over the interface as the meter holds it
// when read again just before (after its next report): only what the
// operator changed in the dialog is taken from it.
TEST(TileCommandsTest, RadioInterfaceAnswerShowsSettingsAndOpensTheSetupPrefilled) {
  testsupport::ScopedLocale c_numbers(LC_ALL, "C.UTF-8");
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindIrbas);
  tile.Operator = &op;
  op.radio_ok = true;
  // The operator turns the power down one step (bits 0..2).
  op.radio_edit = [](radio_counters::RadioSetupValues& v) { v.PowerDeviation = 0x31; };
  TileCommands(tile, &bench, op).ReadRadio();
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 2), (std::vector<int>{6, 8}));
  // Transmitter 0x30, divider 0x0F3E (3902), receiver 0x4A.
  tile.ProcessPacket(Answer('O', {6, 8, 0x30, 0xCF, 0x3E, 0xC1, 0x0F, 0xF0, 0x4A, 0xB5}), 1, &bench);
  const std::vector<std::string> head(tile.InfoLines.begin(), tile.InfoLines.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"Конф.передатчика:", " Девиация: 60 кГц", " Мощ.: МАКС", "Конф.приемника:",
                                             " Полоса: 340 кГц", " Усил: -6 дБ", " Порог инд.: -91 дБ",
                                             "Радиочастота:", "439.755 МГц"}));
  EXPECT_EQ(tile.InfoTitle, "EPROM");
  EXPECT_TRUE(tile.TxConfValid && tile.RxConfValid && tile.FreqValid);
  ASSERT_TRUE(op.radio_preset);
  EXPECT_EQ(op.radio_dialogs, 1);
  EXPECT_EQ(op.radio_preset->PowerDeviation, 0x30);
  EXPECT_EQ(op.radio_preset->BandwidthLna, 0x4A);
  EXPECT_EQ(op.radio_preset->FrequencyDivider, 3902);
  EXPECT_TRUE(op.radio_preset->PowerFromMeter && op.radio_preset->FrequencyFromMeter);
  // The dialog's OK reads the 8 bytes at 6 again; nothing is written yet.
  ASSERT_EQ(bench.Count(), 2u);
  EXPECT_EQ(bench.Type(1), 'e');
  EXPECT_EQ(bench.Payload(1, 2), (std::vector<int>{6, 8}));
  EXPECT_EQ(tile.PendingCount, 2) << "the read and the write to come";
  // Meanwhile another bench set the deviation to 15 kHz (0x0_), the
  // divider to 0x0F3F and the receiver to 0x6A: the write carries them,
  // with the operator's power over them.
  const BUFFER_PACKET now = Answer('O', {6, 8, 0x00, 0xFF, 0x3F, 0xC0, 0x0F, 0xF0, 0x6A, 0x95});
  bench.queue.CompleteTask(*bench.queue.Tasks()[1], now, "", 0);
  ASSERT_EQ(bench.Count(), 3u);
  EXPECT_EQ(bench.Type(2), 'E');
  EXPECT_EQ(bench.Payload(2, 10), (std::vector<int>{6, 8, 0x01, 0xFE, 0x3F, 0xC0, 0x0F, 0xF0, 0x6A, 0x95}));
  // That answer reaches the tile too: it shows it, and opens no dialog.
  tile.ProcessPacket(now, 1, &bench);
  EXPECT_EQ(op.radio_dialogs, 1);
  EXPECT_EQ(tile.Eprom[12], 0x6A);

  // The meter confirms the write.
  bench.queue.CompleteTask(*bench.queue.Tasks()[2], Answer('+', {'E'}), "", 0);

  // A read before the write that is never answered writes nothing and
  // says so.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удалось прочитать настройки счетчика 21-300 перед записью.\nНичего не записано.", IDOK);
    TileCommands(tile, &bench, op).SetupRadio();
    ASSERT_EQ(bench.Count(), 4u);
    radio::RF_TASK& read = *bench.queue.Tasks()[3];
    EXPECT_EQ(read.Type(), 'e');
    while (read.Pending()) bench.queue.MarkTaskAttempt(read, "");
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
    EXPECT_EQ(bench.Count(), 4u) << "no write";
  }

  // A wrong frequency complement: not set, and FreqValid cleared.
  ASSERT_TRUE(tile.FreqValid);
  tile.ProcessPacket(Answer('O', {6, 8, 0x30, 0xCF, 0x3E, 0xC2, 0x0F, 0xF0, 0x4A, 0xB5}), 1, &bench);
  EXPECT_EQ(tile.InfoLines[8], " НЕ ЗАДАНА");
  EXPECT_FALSE(tile.FreqValid) << "an answer that says it is not set";
  EXPECT_TRUE(tile.TxConfValid && tile.RxConfValid);
  // A tile that never read it presets the default divider.
  MeterTile fresh = KindTile(radio_counters::kKindIrbas);
  ScriptedOperator op2;
  fresh.Operator = &op2;
  TileCommands(fresh, &bench, op2).ReadRadio();
  fresh.ProcessPacket(Answer('O', {6, 8, 0x30, 0xCF, 0x3E, 0xC2, 0x0F, 0xF0, 0x4A, 0xB5}), 1, &bench);
  EXPECT_FALSE(fresh.FreqValid);
  ASSERT_TRUE(op2.radio_preset);
  EXPECT_EQ(op2.radio_preset->FrequencyDivider, 0x620) << "the default divider";
  EXPECT_FALSE(op2.radio_preset->FrequencyFromMeter);

  // Limits of the frequency value.
  EXPECT_EQ(radio_counters::EpromFrequencyText(5000), "439.755 МГц");
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(radio_counters::EpromFrequencyText(0), "430" + sep + "243 МГц");
  // A divider on a half of the last decimal rounds away from zero.
  EXPECT_EQ(radio_counters::EpromFrequencyText(99), "430" + sep + "248 МГц");
  EXPECT_EQ(radio_counters::EpromFrequencyText(1569), "433" + sep + "923 МГц");
}

TEST(TileCommandsTest, EpromAnswerSettingsLinesAndDump) {
  testsupport::ScopedLocale c_numbers(LC_ALL, "C.UTF-8");
  MeterTile tile = KindTile(radio_counters::kKindIrbas);
  tile.WaitFlags[2] = 0x10;
  // Time-out 21, attempts 3, period 1800 (3600 s), profile 0x21, service 6.
  tile.ProcessPacket(Answer('O', {59, 8, 21, 3, 0x08, 0xF7, 0x07, 0xF8, 0x21, 6}), 1, nullptr);
  EXPECT_EQ(tile.InfoLines, (std::vector<std::string>{"Таймаут: Не задан", "Попыток: 3", "Период: 1 ч 0 мин 0 c",
                                                       "Период сервиса: 6", "Профиль: 21", "[0x3B]=15", "[0x3C]=03",
                                                       "[0x3D]=08", "[0x3E]=F7", "[0x3F]=07", "[0x40]=F8",
                                                       "[0x41]=21", "[0x42]=06"}));
  EXPECT_FALSE(tile.TimeoutValid);
  EXPECT_EQ(tile.WaitFlags[2] & 0x10, 0) << "the settings mark is taken";
  // A later answer that says a value is not set makes the tile forget the
  // one it knew: attempts 0 and service period 25.
  EXPECT_TRUE(tile.AttemptsValid && tile.ServicePeriodValid);
  tile.ProcessPacket(Answer('O', {59, 8, 5, 0, 0x08, 0xF7, 0x07, 0xF8, 0x21, 25}), 1, nullptr);
  EXPECT_TRUE(tile.TimeoutValid);
  EXPECT_FALSE(tile.AttemptsValid);
  EXPECT_FALSE(tile.ServicePeriodValid);

  // Ten bytes at 250: 250..255 stored, all ten listed.
  MeterTile block = KindTile(radio_counters::kKindTdvk);
  block.ProcessPacket(Answer('O', {250, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 1, nullptr);
  EXPECT_EQ(block.Eprom[255], 6);
  ASSERT_EQ(block.InfoLines.size(), 10u) << "a counter block gets no settings lines";
  EXPECT_EQ(block.InfoLines[6], "[0x100]=07");
  EXPECT_EQ(block.InfoLines[9], "[0x103]=0A");
}

// 'B' answers: errors, the archive record's second part, and no mark.
TEST(TileCommandsTest, ModbusAnswersShowErrorsAndContinueTheArchiveRecord) {
  struct ErrorCase {
    uint8_t exception;
    const char* text;
  };
  for (const ErrorCase& c : {ErrorCase{2, "Исключительная ошибка MODBUS: 2"}, ErrorCase{0, "Нет MODBUS ответа"}}) {
    ScriptedOperator op;
    MeterTile tile = KindTile(radio_counters::kKindLobus);
    tile.Operator = &op;
    tile.WaitFlags[2] = 0x04;
    tile.ProcessPacket(ModbusAnswer(0x83, 40, 3, {c.exception}), 1, nullptr);
    ASSERT_EQ(op.windows.size(), 1u);
    EXPECT_EQ(op.windows[0].title, "Чтение HOLDING регистров счетчика ЛОБУС №01376556");
    ASSERT_EQ(op.windows[0].rows.size(), 2u);
    EXPECT_EQ(op.windows[0].rows[1].name, "Ошибка");
    EXPECT_EQ(op.windows[0].rows[1].value, c.text);
    EXPECT_EQ(op.windows[0].rows[1].colour, radio_counters::kParValRed);
  }

  // Archive record 1: first part at 100, the second part queued at 111.
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindLobus);
  tile.Operator = &op;
  tile.WaitFlags[1] = 0x20;
  std::vector<uint8_t> words = {0xE8, 0x07, 6, 0, 15, 0, 10, 0, 30, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x3D, 0, 0, 0};
  tile.ProcessPacket(ModbusAnswer(4, 100, 11, words), 1, &bench);
  ASSERT_EQ(op.windows.size(), 1u);
  EXPECT_EQ(op.windows[0].title, "Архивная запись ЛОБУС №01376556");
  EXPECT_EQ(op.windows[0].rows[1].name, "Номер записи");
  EXPECT_EQ(op.windows[0].rows[1].value, "1");
  EXPECT_EQ(op.windows[0].rows[2].value, "10:30");
  EXPECT_EQ(op.windows[0].rows[3].value, "15/06/2024");
  EXPECT_EQ(op.windows[0].rows[5].value, "0 дней 00:01:01");
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 4), (std::vector<int>{4, 111, 0, 4}));
  EXPECT_TRUE(bench.queue.Tasks()[0]->retryOnTimeout);
  EXPECT_EQ(bench.queue.Tasks()[0]->answerTimeout, 1000u);
  EXPECT_EQ(tile.WaitFlags[1], 0x40) << "mark 2:0x20 taken, 2:0x40 set";
  tile.ProcessPacket(ModbusAnswer(4, 111, 4, {0x10, 0x0E, 0, 0, 0x80, 0x51, 1, 0}), 2, &bench);
  ASSERT_EQ(op.windows[0].rows.size(), 8u);
  EXPECT_EQ(op.windows[0].rows[6].value, "0 дней 01:00:00");
  EXPECT_EQ(op.windows[0].rows[7].value, "1 дней 00:00:00");
  EXPECT_EQ(tile.WaitFlags[1], 0);

  // Without a mark only the common fields change.
  MeterTile idle = KindTile(radio_counters::kKindLobus);
  ScriptedOperator quiet;
  idle.Operator = &quiet;
  idle.PendingCount = 1;
  const auto eprom = idle.Eprom;
  for (const BUFFER_PACKET& p : {ModbusAnswer(3, 11, 2, {1, 2, 3, 4}), ModbusAnswer(4, 100, 11, words),
                                 ModbusAnswer(16, 8, 2), ModbusAnswer(0x84, 10, 7, {2})}) {
    idle.ProcessPacket(p, 5, &bench);
  }
  EXPECT_TRUE(quiet.windows.empty());
  EXPECT_TRUE(quiet.messages.empty());
  EXPECT_EQ(bench.Count(), 1u) << "nothing more queued";
  EXPECT_EQ(idle.WaitFlags, (std::array<uint8_t, 3>{}));
  EXPECT_EQ(idle.PendingCount, 1);
  EXPECT_EQ(idle.Eprom, eprom);
  EXPECT_EQ(idle.LastHeard, 5);
  EXPECT_EQ(idle.Led, radio_counters::TileLed::kGreen);
}

TEST(TileCommandsTest, ModbusWriteAnswersReportSuccessOrFailure) {
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindLobus);
  tile.Operator = &op;
  tile.WaitFlags = {0x08 | 0x40, 0, 0};
  tile.ProcessPacket(ModbusAnswer(0x90, 11, 2, {2}), 1, nullptr);
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].first, "ЛОБУС  №01376556");
  EXPECT_EQ(op.messages[0].second, "Запись замка\nНЕ ВЫПОЛНЕНА!\nИсключительная ошибка MODBUS: 2");
  EXPECT_EQ(tile.WaitFlags[1] & 0x04, 0) << "a failed lock write starts no three-minute mark";
  tile.ProcessPacket(ModbusAnswer(16, 8, 2), 2, nullptr);
  ASSERT_EQ(op.messages.size(), 2u);
  EXPECT_EQ(op.messages[1].second, "Запись давления\nВыполнена успешно...\nДавление записано в счётчик!");

  // An opened lock: three minutes of the picture, blinking in the last half.
  tile.WaitFlags[0] |= 0x08;
  tile.ProcessPacket(ModbusAnswer(16, 11, 2), 3, nullptr);
  EXPECT_EQ(tile.WaitFlags[1] & 0x04, 0x04);
  EXPECT_TRUE(tile.ImageInfo);
  tile.Tick(5000);
  tile.Tick(5000 + 151000);
  EXPECT_TRUE(tile.ImageInfo) << "odd second";
  tile.Tick(5000 + 152000);
  EXPECT_FALSE(tile.ImageInfo) << "even second";
  tile.Tick(5000 + 180000);
  EXPECT_EQ(tile.WaitFlags[1] & 0x04, 0);
  EXPECT_FALSE(tile.ImageInfo);
  // The password answer ends the open lock at once.
  tile.WaitFlags = {0x08, 0, 0x08};
  tile.ProcessPacket(ModbusAnswer(16, 11, 2), 4, nullptr);
  tile.ProcessPacket(ModbusAnswer(16, 13, 2), 5, nullptr);
  EXPECT_EQ(tile.WaitFlags[1] & 0x04, 0);
}

TEST(TileCommandsTest, DailyRecordWithoutDayShowsNotFound) {
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindLobus);
  tile.Operator = &op;
  tile.ProcessPacket(Answer('H', {3, 0, 0, 0, 7, 24, 6, 0}), 1, nullptr);
  EXPECT_TRUE(op.windows.empty()) << "no report asked for";
  tile.WaitFlags[0] = 0x02;
  tile.ProcessPacket(Answer('H', {3, 0, 0, 0, 7, 24, 6, 0}), 1, nullptr);
  ASSERT_EQ(op.windows.size(), 1u);
  EXPECT_EQ(op.windows[0].rows.back().value, "Архивная запись не найдена");
  EXPECT_EQ(op.windows[0].rows[2].value, "3");
}

// Archives: the daily interval reads days 3, 4, 5; the years of the
// monthly archive are clamped to 1..6.
TEST(TileCommandsTest, DayAndMonthArchivesQueueFlashReadsInOrder) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindIrbas, 30);
  const double now = 45000.5;
  op.interval = std::make_pair(now - 5, now - 3);
  TileCommands(tile, &bench, op).ReadDayArchive(now);
  EXPECT_EQ(tile.DaySelDays, (std::vector<uint16_t>{3, 4, 5}));
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Type(0), 'm');
  EXPECT_EQ(bench.Payload(0, 3), (std::vector<int>{0x03, 0x80, 8}));
  // The answers lead to 0x8004 and 0x8005 (the tile's own archive steps).
  std::vector<int> addresses = {bench.Payload(0, 2)[0] | bench.Payload(0, 2)[1] << 8};
  for (int step = 0; step < 2; ++step) {
    const auto& last = bench.queue.Tasks().back()->packet;
    const uint16_t address = static_cast<uint16_t>(last[10] | last[11] << 8);
    BUFFER_PACKET answer = Answer('M', {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), 8,
                                       1, 2, 3, 4, 5, 6, 7, 8});
    tile.ProcessPacket(answer, now, &bench);
    const auto& next = bench.queue.Tasks().back()->packet;
    addresses.push_back(next[10] | next[11] << 8);
  }
  EXPECT_EQ(addresses, (std::vector<int>{0x8003, 0x8004, 0x8005}));

  op.interval = std::make_pair(now + 1, now - 1);
  TileCommands(tile, &bench, op).ReadDayArchive(now);
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].second, "В архивах ещё нет таких данных...");
  op.interval.reset();
  const size_t before = bench.Count();
  TileCommands(tile, &bench, op).ReadDayArchive(now);
  EXPECT_EQ(bench.Count(), before) << "Cancel reads nothing";

  // The hourly archive: RAM from 1022 (0x3FE), 36 bytes, the read marked.
  RecordingBench hours;
  TileCommands(tile, &hours, op).ReadHourArchive();
  ASSERT_EQ(hours.Count(), 1u);
  EXPECT_EQ(hours.Type(0), 'a');
  EXPECT_EQ(hours.Payload(0, 3), (std::vector<int>{0xFE, 0x03, 36}));
  EXPECT_EQ(tile.HourArchStep, 1);

  EXPECT_EQ(radio_counters::MonthArchiveDays(0, 2024, 3, 15).size(), 12u);
  // Nine years read as six; 2048 days back reach 67 months of them.
  EXPECT_EQ(radio_counters::MonthArchiveDays(9, 2024, 3, 15), radio_counters::MonthArchiveDays(6, 2024, 3, 15));
  EXPECT_EQ(radio_counters::MonthArchiveDays(6, 2024, 3, 15).size(), 67u);
  EXPECT_EQ(radio_counters::MonthArchiveDays(5, 2024, 3, 15).size(), 60u);
  EXPECT_EQ(radio_counters::MonthArchiveDays(1, 2024, 3, 15).front(), 14);
  EXPECT_EQ(radio_counters::MonthArchiveDays(1, 2024, 3, 15)[1], 14 + 29) << "February 2024 has 29 days";
  struct Years {
    const char* text;
    size_t months;
  };
  for (const Years& y : {Years{"0", 12}, Years{"9", 67}, Years{"", 12}, Years{"2", 24}}) {
    RecordingBench b;
    ScriptedOperator o;
    o.answers = {y.text};
    MeterTile t = KindTile(radio_counters::kKindIrbas, 30);
    TileCommands(t, &b, o).ReadMonthArchive(2024, 3, 15);
    EXPECT_EQ(t.DaySelDays.size(), y.months) << y.text;
    ASSERT_EQ(b.Count(), 1u) << y.text;
    EXPECT_EQ(b.Payload(0, 3), (std::vector<int>{14, 0x80, 8})) << y.text;
  }
}

TEST(TileCommandsTest, CounterBlockAndIrbasParameterCommands) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindTdvk, 70);
  // 2010-01-02 00:00:30.
  TileCommands(tile, &bench, op).SetClock([] { return 40180.0 + 30.0 / 86400.0; });
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 5), (std::vector<int>{253, 0x9E, 0x51, 0x01, 0x00}));  // 86430
  TileCommands(tile, &bench, op).ReadClock();
  EXPECT_EQ(bench.Payload(1, 3), (std::vector<int>{0, 0, 4}));
  EXPECT_EQ(bench.Type(1), 'a');
  EXPECT_EQ(tile.PendingCount, 2);

  MeterTile gas = KindTile(radio_counters::kKindIrbas, 30);
  op.answers = {"1200", "12a", ""};
  TileCommands(gas, &bench, op).WriteWorkHours();
  TileCommands(gas, &bench, op).WriteWorkHours();
  TileCommands(gas, &bench, op).WriteWorkHours();
  ASSERT_EQ(bench.Count(), 3u) << "a leftover and an empty answer are refused";
  EXPECT_EQ(bench.Payload(2, 5), (std::vector<int>{0, 0xB0, 0x04, 0, 0}));
  TileCommands(gas, &bench, op).SetDisplayMode(5);
  EXPECT_EQ(bench.Payload(3, 5), (std::vector<int>{2, 5, 0, 0, 0}));
  op.answers = {"0", "0"};
  TileCommands(gas, &bench, op).ReadEprom();
  EXPECT_EQ(bench.Count(), 4u) << "a count of 0 reads nothing";
  op.answers = {"40", "300"};
  TileCommands(gas, &bench, op).ReadEprom();
  EXPECT_EQ(bench.Count(), 4u) << "a count of 300 is refused, not cut to a byte";
  op.answers = {"40", "8"};
  TileCommands(gas, &bench, op).ReadEprom();
  ASSERT_EQ(bench.Count(), 5u);
  EXPECT_EQ(bench.Payload(4, 2), (std::vector<int>{40, 8}));

  // The Mercury 230 on a TDV-E-03 reads its password through its own block.
  MeterTile merc = KindTile(radio_counters::kKindMerc230);
  merc.LastData.Packet[5] = 15;
  TileCommands(merc, &bench, op).ReadMercPassword();
  ASSERT_EQ(bench.Count(), 6u);
  EXPECT_EQ(bench.queue.Tasks()[5]->retrans.Enabled, 1);
  EXPECT_EQ(bench.queue.Tasks()[5]->retrans.Id.Value(), merc.IdValue());
  TileCommands(merc, &bench, op).MercCommand(7);
  EXPECT_EQ(bench.Payload(6, 3), (std::vector<int>{0, 1, 7}));
}

TEST(TileCommandsTest, PendingCountNeverNegativeAndReceiverChoice) {
  MeterTile tile = KindTile(radio_counters::kKindIrbas);
  tile.AddPending();
  EXPECT_TRUE(tile.ImageOK);
  tile.ProcessPacket(Answer('O', {33, 1, 25}), 1, nullptr);
  EXPECT_EQ(tile.PendingCount, 0);
  EXPECT_FALSE(tile.ImageOK);
  EXPECT_EQ(tile.InfoLines[0], "Задержка:100 мс");
  tile.ProcessPacket(Answer('O', {33, 1, 25}), 1, nullptr);
  EXPECT_EQ(tile.PendingCount, 0);
  // One receiver: commands go through it whatever the choice.
  tile.ReceiverChoice = 5;
  EXPECT_EQ(tile.Receivers.size(), 1u);
  EXPECT_EQ(tile.ChooseRadioInfo().Source, 1);
}

TEST(CounterJsonTest, FragmentParsesWithJqInBothForms) {
  MeterTile tile = KindTile(radio_counters::kKindIrbas, 23);
  EXPECT_EQ(radio_counters::CounterToJson(tile, false, true), "") << "no volume yet";
  tile.Value[0] = 12.3456;
  tile.ValueValid[0] = 1;
  tile.Temp1 = static_cast<uint8_t>(-5);
  tile.Model = 4;
  tile.WorkHours = 100;
  tile.SabotageHours = 2;
  struct Level {
    uint8_t level;
    const char* sq;
  };
  for (const Level& l : {Level{200, "\"sq\":32,"}, Level{127, "\"sq\":31,"}, Level{0, "\"sq\":0,"}}) {
    tile.Level = l.level;
    EXPECT_NE(radio_counters::CounterToJson(tile, false, true).find(l.sq), std::string::npos) << int(l.level);
  }
  testsupport::ScopedLocale russian(LC_ALL, testsupport::kRussianLocale);
  const std::string one_line = radio_counters::CounterToJson(tile, false, true);
  EXPECT_EQ(one_line,
            "{\"id\":\"01376556\",\"mf\":9,\"vl\":12.346,\"tm\":-5.0,\"wt\":100,\"st\":2,\"sb\":0,\"vv\":3,\"vb\":3.6,"
            "\"vr\":23,\"sq\":0,\"er\":0,\"fl\":0}");
  const std::string lines = radio_counters::CounterToJson(tile, true, false);
  EXPECT_EQ(lines.substr(0, 20), "{\r\n\"id\":\"2100300\",\r\n");
  EXPECT_EQ(lines.substr(lines.size() - 11), "\"fl\":0\r\n}\r\n");
  for (const std::string& text : {one_line, lines}) {
    const std::string path = ::testing::TempDir() + "/counter.json";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const std::string command = "jq -e '.vl == 12.346 and .tm == -5 and .vb == 3.6 and .fl == 0' " + path +
                                " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << text;
  }
  EXPECT_EQ(radio_counters::SecondsToDaysText(61), "0 дней 00:01:01");
}

TEST(TileCommandsTest, IrbasValuesMessagesPauseAndServerAddress) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindIrbas, 21);
  op.answers = {"123,5", "Привет", "ABCDEFGHIJ", "1000", "3", "1024"};
  TileCommands c(tile, &bench, op);
  c.WriteGasValue();
  c.ScreenMessage();  // "Привет" is 12 bytes: the first 8 go
  c.ScreenMessage();
  c.WriteRetransPause();
  c.WriteRetransPause();
  c.WriteRetransPause();
  ASSERT_EQ(bench.Count(), 5u) << "1024 ms does not fit the byte";
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].second, foundation::FieldRangeMessage("1024", 0, 1023));
  op.messages.clear();
  EXPECT_EQ(bench.Type(0), 'C');
  EXPECT_EQ(bench.Payload(1, 1)[0], 255);
  EXPECT_EQ(bench.Payload(2, 9), (std::vector<int>{255, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
  EXPECT_EQ(bench.Payload(3, 3), (std::vector<int>{33, 1, 250}));
  EXPECT_EQ(bench.Payload(4, 3), (std::vector<int>{33, 1, 0}));

  // Server address: version 21 at 128 without a word; 51 characters refused.
  op.answers = {"  host.example:1338  ", std::string(51, 'a')};
  c.WriteServerAddress();
  ASSERT_EQ(bench.Count(), 7u);
  EXPECT_EQ(bench.Payload(5, 2), (std::vector<int>{154, 26}));
  EXPECT_EQ(bench.Payload(6, 5), (std::vector<int>{128, 26, 'h', 'o', 's'}));
  const auto block = radio_counters::ServerAddressBlock("host.example:1338");
  EXPECT_EQ(radio_counters::ServerAddressText(block), "host.example:1338");
  EXPECT_EQ(bench.Payload(5, 28)[27], block[51]);
  c.WriteServerAddress();
  EXPECT_EQ(bench.Count(), 7u);
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].second, "Слишком длинная строка...");
  EXPECT_EQ(op.messages[0].first, "Ошибка");
  EXPECT_EQ(op.icons.back(), radio_counters::TileBoxIcon::kWarning);
  // Version 20: the message, then 67.
  tile.Version = 20;
  op.answers = {std::string(50, 'b')};
  c.WriteServerAddress();
  ASSERT_EQ(op.messages.size(), 2u);
  EXPECT_EQ(op.messages[1].second, "Версия ПО: 20\nБудет использован адрес 67 для записи в EPROM ...");
  ASSERT_EQ(bench.Count(), 9u);
  EXPECT_EQ(bench.Payload(7, 1)[0], 93);
  EXPECT_EQ(bench.Payload(8, 1)[0], 67);

  // Reading it marks the answer; the answer opens the editor prefilled.
  c.ReadServerAddress();
  EXPECT_EQ(tile.WaitFlags[2] & 0x80, 0x80);
  tile.Operator = &op;
  op.answers = {std::nullopt};
  BUFFER_PACKET answer = Answer('O', {67, 26});
  for (int i = 0; i < 26; ++i) answer.Packet[8 + i] = block[static_cast<size_t>(i)];
  std::copy(block.begin() + 26, block.end(), tile.Eprom.begin() + 93);
  tile.ProcessPacket(answer, 1, &bench);
  EXPECT_EQ(tile.WaitFlags[2] & 0x80, 0);
  EXPECT_EQ(op.prompts.back(), "Введите IP адрес сервера");
}

// The parameter dialogs show what the tile knows (or the presets); the
// write goes over the record as the meter holds it when read again just
// before, with only what the operator changed in the dialog.
TEST(TileCommandsTest, SettingsAndParameterDialogsWriteWhatWasEdited) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile gas = KindTile(radio_counters::kKindIrbas);
  TileCommands(gas, &bench, op).WriteIrbasSettings();
  ASSERT_TRUE(bench.given);
  const auto& r = bench.given->record;
  EXPECT_EQ((std::vector<int>{r[10], r[11], r[12] | r[13] << 8, r[14], r[15], r[17]}),
            (std::vector<int>{1, 1, 1800, 0xFF, 6, 4}));
  EXPECT_TRUE(op.questions.empty()) << "unknown settings are written without the unchanged question";
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Type(0), 'e');
  EXPECT_EQ(bench.Payload(0, 2), (std::vector<int>{59, 8}));
  // The meter holds time-out 5, attempts 3, period 900 units, inputs 0x21,
  // service period 12: nothing the operator left is written over them.
  const BUFFER_PACKET held = Answer('O', {59, 8, 5, 3, 0x84, 0x7B, 0x03, 0xFC, 0x21, 12});
  bench.queue.CompleteTask(*bench.queue.Tasks()[0], held, "", 0);
  ASSERT_EQ(bench.Count(), 2u);
  EXPECT_EQ(bench.Type(1), 'E');
  EXPECT_EQ(bench.Payload(1, 10), (std::vector<int>{59, 8, 5, 3, 0x84, 0x7B, 0x03, 0xFC, 0x21, 12}));
  // The attempts typed in the dialog go over them; while that first write
  // is under way, the second waits for it and then reads the record again.
  bench.params_edit = [](radio_counters::TdvkParamsEdit& e) { e.record[11] = 7; };
  TileCommands(gas, &bench, op).WriteIrbasSettings();
  EXPECT_EQ(bench.Count(), 2u);
  bench.queue.CompleteTask(*bench.queue.Tasks()[1], Answer('+', {'E'}), "", 0);
  ASSERT_EQ(bench.Count(), 3u);
  EXPECT_EQ(bench.Payload(2, 2), (std::vector<int>{59, 8}));
  bench.queue.CompleteTask(*bench.queue.Tasks()[2], held, "", 0);
  ASSERT_EQ(bench.Count(), 4u);
  EXPECT_EQ(bench.Payload(3, 10), (std::vector<int>{59, 8, 5, 7, 0x84, 0x7B, 0x03, 0xFC, 0x21, 12}));
  bench.params_edit = nullptr;

  // Stored values out of range are replaced: time-out 21, attempts 21, service 25.
  MeterTile known = KindTile(radio_counters::kKindLobus);
  known.Eprom[59] = 21;
  known.Eprom[60] = 21;
  known.Eprom[66] = 25;
  known.TimeoutValid = known.AttemptsValid = known.ServicePeriodValid = 1;
  op.yes = false;
  TileCommands(known, &bench, op).WriteIrbasSettings();
  EXPECT_EQ((std::vector<int>{bench.given->record[10], bench.given->record[11], bench.given->record[15]}),
            (std::vector<int>{1, 1, 6}));
  ASSERT_EQ(op.questions.size(), 1u);
  EXPECT_EQ(op.questions[0], "Параметры не изменены! Действительно записать ?...");
  EXPECT_EQ(bench.Count(), 4u) << "No writes nothing";

  // A TDV-K that never reported: the question, the presets, the read of its
  // record at 25 and the password; the write follows the read's answer and
  // carries the block's own record.
  MeterTile block = KindTile(radio_counters::kKindTdvk, 70);
  op.yes = true;
  op.questions.clear();
  bench.new_password = "11112222";
  TileCommands(block, &bench, op).TdvkParams();
  ASSERT_GE(op.questions.size(), 2u);
  EXPECT_EQ(op.questions[0], "Параметры блока неизвестны!...Продолжить?");
  EXPECT_EQ(op.questions[1], "Изменен пароль! Действительно записать в радиоблок?...");
  const auto& t = bench.given->record;
  EXPECT_EQ((std::vector<int>{t[10], t[11], t[12] | t[13] << 8, t[14], t[15]}), (std::vector<int>{4, 1, 1800, 0, 24}));
  ASSERT_EQ(bench.Count(), 6u);
  EXPECT_EQ(bench.Type(4), 'e');
  EXPECT_EQ(bench.Payload(4, 2), (std::vector<int>{25, 8})) << "the TDV-K settings at 25";
  EXPECT_EQ(bench.Payload(5, 1)[0], 16) << "the TDV-K password at 16";
  EXPECT_EQ(block.PendingCount, 3);
  bench.queue.CompleteTask(*bench.queue.Tasks()[4],
                           Answer('O', {25, 8, 2, 3, 0x08, 0xF7, 0x07, 0xF8, 0x13, 20}), "", 0);
  ASSERT_EQ(bench.Count(), 7u);
  EXPECT_EQ(bench.Payload(6, 10), (std::vector<int>{25, 8, 2, 3, 0x08, 0xF7, 0x07, 0xF8, 0x13, 20}));
  bench.new_password.reset();

  // Channel 4 writes parameter 6.
  bench.counter_write = std::make_pair(3, 1234);
  TileCommands(block, &bench, op).WriteCounter();
  ASSERT_EQ(bench.Count(), 8u);
  EXPECT_EQ(bench.Payload(7, 3), (std::vector<int>{6, 0xD2, 0x04}));
}

TEST(TileCommandsTest, NumberValveAndMercuryPassword) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile fresh = KindTile(radio_counters::kKindTdvk);
  fresh.SetBlockId(0);
  op.three_way = 0;
  bench.typed_id = 0;
  TileCommands(fresh, &bench, op).ChangeNumber();
  ASSERT_EQ(op.questions.size(), 1u);
  EXPECT_EQ(op.questions[0], "Получить очередной номер с FTP ?");
  EXPECT_EQ(bench.asked_id, 10u << 16) << "No proposes year 10, number 0";
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].second, "Задан недопустимый номер...");
  EXPECT_EQ(op.messages[0].first, "Сообщение");
  EXPECT_EQ(op.icons[0], radio_counters::TileBoxIcon::kWarning) << "the exclamation icon";
  EXPECT_EQ(bench.Count(), 0u);
  op.three_way = -1;
  bench.asked_id.reset();
  TileCommands(fresh, &bench, op).ChangeNumber();
  EXPECT_FALSE(bench.asked_id) << "Cancel ends it";
  MeterTile numbered = KindTile(radio_counters::kKindIrbas);
  bench.typed_id = 21 * 65536 + 301;
  TileCommands(numbered, &bench, op).ChangeNumber();
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 1)[0], 36) << "the IRBAS-UV serial at 36";
  EXPECT_EQ(numbered.NumberBlink, 1);

  // A Mercury 203 whose last packet was not its own: address 0.
  MeterTile m203 = KindTile(radio_counters::kKindMerc203);
  TileCommands(m203, &bench, op).Valve(true);
  EXPECT_EQ(op.messages.back().second, "Не удалось...");
  EXPECT_EQ(op.messages.back().first, "ВНИМАНИЕ");
  EXPECT_EQ(op.icons.back(), radio_counters::TileBoxIcon::kNone) << "no icon";
  EXPECT_EQ(bench.Count(), 1u);
  TileCommands(numbered, &bench, op).Valve(true);
  ASSERT_EQ(bench.Count(), 2u);
  EXPECT_EQ(bench.Payload(1, 3), (std::vector<int>{15, 1, 90}));

  MeterTile m230 = KindTile(radio_counters::kKindMerc230);
  op.answers = {"x01 x02 x03 x04 x05 x06"};
  TileCommands(m230, &bench, op).WriteMercPassword();
  ASSERT_EQ(bench.Count(), 3u);
  EXPECT_EQ(bench.Payload(2, 8), (std::vector<int>{186, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(bench.queue.Tasks()[2]->text, "Пароль первого уровня...");
  // A password that is not six bytes is refused whole: nothing is queued,
  // the tile keeps its password (never the first six bytes of a longer one,
  // never a shorter one filled up with the old bytes).
  for (const char* typed : {"x07 x08 x09", "x07 x08 x09 x0A x0B x0C x0D", "1234567", "x107 x08 x09 x0A x0B x0C"}) {
    SCOPED_TRACE(typed);
    op.messages.clear();
    op.answers = {typed};
    TileCommands(m230, &bench, op).WriteMercPassword();
    EXPECT_EQ(bench.Count(), 3u);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].second, "Ошибочные данные в заданном пароле...");
    EXPECT_EQ(m230.Merc230Password, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  }
}

// "Прочитать все ...": the archive window is made (or an open one only
// brought forward) and each record it takes asks for the one it names next.
TEST(TileCommandsTest, LobusArchiveWindowDrivesTheDailyAndMonthlyReads) {
  RecordingBench bench;
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindLobus);
  tile.Operator = &op;
  TileCommands commands(tile, &bench, op);

  // "Расход..." asks the workbench for the meter's flow window.
  commands.FlowWindow();
  ASSERT_EQ(bench.archive_calls, (std::vector<std::string>{"flow 1376556"}));
  bench.archive_calls.clear();
  // An open window is only brought forward: nothing is asked.
  commands.LobusReadAllDaily();
  EXPECT_EQ(bench.Count(), 0u);
  bench.archive_open = 0;
  commands.LobusReadAllDaily();
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Type(0), 'h');
  EXPECT_EQ(bench.Payload(0, 1), (std::vector<int>{0}));
  EXPECT_EQ(bench.queue.Tasks()[0]->answerTimeout, 1500u);
  EXPECT_TRUE(bench.queue.Tasks()[0]->retryOnTimeout);
  // The window takes record 0 and names record 1: the old request goes.
  bench.daily_next = {1, -1};
  tile.ProcessPacket(Answer('H', {0, 0, 0, 0, 1, 24, 3, 5, 10}), 1, &bench);
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 1), (std::vector<int>{1}));
  // The last record ends the read; the window's records show no report box.
  tile.ProcessPacket(Answer('H', {1, 0, 0, 0, 1, 24, 3, 4, 10}), 2, &bench);
  EXPECT_EQ(bench.Count(), 0u);
  EXPECT_TRUE(op.windows.empty());
  EXPECT_EQ(bench.archive_calls,
            (std::vector<std::string>{"daily 1376556 01376556", "daily 1376556 01376556", "record 0", "record 1"}));

  // Monthly: 100/9, then the window's 109/6, then its 115/9; the end deletes.
  bench.archive_calls.clear();
  commands.LobusReadAllMonthly();
  ASSERT_EQ(bench.Count(), 1u);
  EXPECT_EQ(bench.Payload(0, 4), (std::vector<int>{4, 100, 0, 9}));
  bench.monthly_next = {std::make_pair<uint16_t, uint8_t>(109, 6), std::make_pair<uint16_t, uint8_t>(115, 9)};
  // (The answered requests leave the queue by the radio block's own path.)
  tile.ProcessPacket(ModbusAnswer(4, 100, 9, std::vector<uint8_t>(18, 1)), 3, &bench);
  ASSERT_EQ(bench.Count(), 2u);
  EXPECT_EQ(bench.Payload(1, 4), (std::vector<int>{4, 109, 0, 6}));
  tile.ProcessPacket(ModbusAnswer(4, 109, 6, std::vector<uint8_t>(12, 1)), 4, &bench);
  ASSERT_EQ(bench.Count(), 3u);
  EXPECT_EQ(bench.Payload(2, 4), (std::vector<int>{4, 115, 0, 9}));
  tile.ProcessPacket(ModbusAnswer(4, 115, 9, std::vector<uint8_t>(18, 1)), 5, &bench);
  EXPECT_EQ(bench.Count(), 0u) << "the window named nothing more: the read's requests go";
  EXPECT_EQ(bench.archive_calls, (std::vector<std::string>{"monthly 1376556 01376556", "registers 100/9",
                                                           "registers 109/6", "registers 115/9"}));
  EXPECT_EQ(tile.WaitFlags, (std::array<uint8_t, 3>{}));
}

// ---- a tile's write whose read or write leaves the queue before it ended ----

namespace {

// Meter 21-300, a battery gas meter, holds its parameter record at 59:
// time-out 5, attempts 3, period 900 units, inputs 0x21, service period 12.
constexpr uint8_t kTileDropRecordAt = 59;
constexpr std::array<uint8_t, 8> kTileDropHeld = {5, 3, 0x84, 0x7B, 0x03, 0xFC, 0x21, 12};

// The workbench's TDV-E: what the send path hands it goes into the air of a
// simulated block, where the meter hears it.
class TileDropTdve final : public testsupport::IdleTdveSender {
 public:
  explicit TileDropTdve(std::shared_ptr<sim::TdveModel> model) : model_(std::move(model)) {}
  bool Send(std::span<const uint8_t> packet, uint8_t) override {
    const std::vector<uint8_t> sent(packet.begin(), packet.end());
    std::vector<std::function<void(const std::vector<uint8_t>&)>> air;
    {
      std::lock_guard<std::mutex> lock(model_->mutex);
      model_->transmitted.push_back(sent);
      air = model_->air;
    }
    for (const auto& hears : air) hears(sent);
    return true;
  }

 private:
  std::shared_ptr<sim::TdveModel> model_;
};

// The air around a workbench queue: its tasks go out through the send path
// to the TDV-E, and what the meter answers comes back to the workbench's
// answer handlers, which send a listening meter its next task.
struct TileDropAir {
  explicit TileDropAir(radio::RadioTaskQueue& q) : queue(q) {
    meter->SetModel(4, 30);
    meter->SetEprom(kTileDropRecordAt, kTileDropHeld);
    meter->Attach(model);
    path.busy_countdown = 0;
    path.FindReceiver = [this](uint8_t) -> radio::TdveSender* { return &tdve; };
    queue.SendPacket = [this](const TTDVE& route, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR& r) {
      return path.SendPacket(route, p, n, r);
    };
  }
  TileDropAir(const TileDropAir&) = delete;
  TileDropAir& operator=(const TileDropAir&) = delete;

  // The meter reports and so listens; it and the workbench go on while
  // either has something to say.
  void Report() {
    meter->Report();
    while (DeliverOne()) {
    }
  }
  // The next packet the TDV-E heard, handed to the workbench; false when
  // it heard nothing more.
  bool DeliverOne() {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard<std::mutex> lock(model->mutex);
      if (model->heard.empty()) return false;
      bytes = std::move(model->heard.front().first);
      model->heard.pop_front();
    }
    BUFFER_PACKET packet;
    EXPECT_TRUE(packet.SetPacket(bytes));
    packet.Info.Address = 1;
    packet.Info.Level = 105;
    answers.OnPacket(packet, radio::ClearRetransAddr());
    return true;
  }
  size_t TransmittedCount() {
    std::lock_guard<std::mutex> lock(model->mutex);
    return model->transmitted.size();
  }
  // The types of the packets the TDV-E sent from the `from`th on.
  std::string TypesSentSince(size_t from) {
    std::lock_guard<std::mutex> lock(model->mutex);
    std::string types;
    for (size_t i = from; i < model->transmitted.size(); ++i) types += static_cast<char>(model->transmitted[i][1]);
    return types;
  }
  std::array<uint8_t, 8> Record() {
    const auto eprom = meter->Snapshot().eprom;
    std::array<uint8_t, 8> record{};
    std::copy_n(eprom.begin() + kTileDropRecordAt, record.size(), record.begin());
    return record;
  }
  int WritesTaken() {
    const auto taken = meter->Snapshot().taken;
    return static_cast<int>(std::count_if(taken.begin(), taken.end(), [](const auto& t) { return t[1] == 'E'; }));
  }

  radio::RadioTaskQueue& queue;
  std::shared_ptr<sim::TdveModel> model = std::make_shared<sim::TdveModel>();
  std::shared_ptr<sim::BatteryRadioDevice> meter = std::make_shared<sim::BatteryRadioDevice>(300, 21);
  TileDropTdve tdve{model};
  radio::RadioSendPath path;
  radio::RadioTaskAnswers answers{queue, path};
};

// Runs the event loop until all that was posted to it so far has run: the
// boxes posted before have been shown then.
void TileDropRunPosted() {
  bool reached = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&reached] { return reached; }));
}

// Each way a task leaves the queue.
enum class TileDropPath {
  kItsTile,         // the delete button of the task's tile
  kClear,           // "Очистить список заданий", and the workbench's close
  kBlockOfType,     // a block's tasks of one type
  kEpromWrite,      // a block's first pending EPROM write (the scanner's)
  kEpromWrites,     // all of a block's pending EPROM writes
  kFinished,        // "Удалить выполненные задания"
  kAutoDeleteDone,  // the 3000 ms timer's deletion of done tasks
  kRamReads,        // a block's RAM reads (before an hour archive read)
};

void TileDropDelete(radio::RadioTaskQueue& q, TileDropPath path, radio::RF_TASK* task, uint32_t id) {
  switch (path) {
    case TileDropPath::kItsTile: q.DeleteTask(task); break;
    case TileDropPath::kClear: q.ClearTasks(); break;
    case TileDropPath::kBlockOfType: q.DeleteBlockTasks(id, task->Type()); break;
    case TileDropPath::kEpromWrite: q.DeleteEpromWriteTask(id); break;
    case TileDropPath::kEpromWrites: q.DeleteEpromWriteTasks(id); break;
    case TileDropPath::kFinished: q.DeleteFinishedTasks(); break;
    case TileDropPath::kAutoDeleteDone:
      q.auto_delete_done = true;
      q.Timer2Tick();
      break;
    case TileDropPath::kRamReads: q.DeleteRamReadTasks(id); break;
  }
}

}  // namespace

// The operator writes the parameter record of a gas meter from its tile
// (the attempts), and then again while that write is under way (the
// time-out, then the service period): those wait behind it. The read the
// first write is built on goes out and is lost, or it is answered and the
// write goes out and is lost; then one way or another that read or write
// leaves the queue. What was deleted before it ended writes nothing, a
// deleted read says so, and the writes waiting behind are not sent, each
// saying so: they were made with that write still to come. Nothing more
// goes to the meter until the operator writes again, which goes through.
// What leaves the queue only after it ended (done tasks) or is not the
// chain's (other tasks) cuts nothing: all the writes go.
TEST(TileCommandsTest, DeletingTheReadOrWriteOfATileWriteDropsTheWritesOnItWithABox) {
  testsupport::EnsureApp();
  enum Target { kRead, kWrite };
  struct Row {
    const char* name;
    TileDropPath path;
    Target target;
    int waiting;  // writes made behind the first
    bool drops;
  };
  using P = TileDropPath;
  const Row rows[] = {
      {"read, its tile", P::kItsTile, kRead, 0, true},
      {"read, its tile, one waiting", P::kItsTile, kRead, 1, true},
      {"read, its tile, two waiting", P::kItsTile, kRead, 2, true},
      {"read, queue cleared", P::kClear, kRead, 0, true},
      {"read, queue cleared, one waiting", P::kClear, kRead, 1, true},
      {"read, the block's reads", P::kBlockOfType, kRead, 0, true},
      {"read, the block's reads, one waiting", P::kBlockOfType, kRead, 1, true},
      {"write, its tile", P::kItsTile, kWrite, 0, true},
      {"write, its tile, one waiting", P::kItsTile, kWrite, 1, true},
      {"write, queue cleared", P::kClear, kWrite, 0, true},
      {"write, queue cleared, one waiting", P::kClear, kWrite, 1, true},
      {"write, the block's writes by type", P::kBlockOfType, kWrite, 0, true},
      {"write, the block's writes by type, one waiting", P::kBlockOfType, kWrite, 1, true},
      {"write, the block's first EPROM write", P::kEpromWrite, kWrite, 0, true},
      {"write, the block's first EPROM write, one waiting", P::kEpromWrite, kWrite, 1, true},
      {"write, the block's EPROM writes", P::kEpromWrites, kWrite, 0, true},
      {"write, the block's EPROM writes, two waiting", P::kEpromWrites, kWrite, 2, true},
      {"write pending, the done read deleted", P::kFinished, kWrite, 1, false},
      {"write pending, the done read deleted on the timer", P::kAutoDeleteDone, kWrite, 1, false},
      {"read pending, the block's RAM reads", P::kRamReads, kRead, 1, false},
      {"read pending, the block's EPROM writes", P::kEpromWrites, kRead, 1, false},
  };
  const std::string caption = "Запись параметров в ИРБАС-УВ...";
  // The operator's changes of the record, and the byte each one is.
  const std::function<void(radio_counters::TdvkParamsEdit&)> edits[] = {
      [](radio_counters::TdvkParamsEdit& e) { e.record[11] = 7; },
      [](radio_counters::TdvkParamsEdit& e) { e.record[10] = 9; },
      [](radio_counters::TdvkParamsEdit& e) { e.record[15] = 20; },
  };
  const std::pair<size_t, uint8_t> changed[] = {{1, 7}, {0, 9}, {7, 20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingBench bench;
    TileDropAir air(bench.queue);
    ScriptedOperator op;
    MeterTile tile = KindTile(radio_counters::kKindIrbas);
    tile.Operator = &op;
    testsupport::ScriptedDialogs dialogs;
    std::vector<std::string> expected;
    if (row.drops && row.target == kRead) {
      expected.push_back(caption + "|Задание чтения настроек счетчика 21-300 удалено.\nНичего не записано.");
    }
    for (int i = 0; row.drops && i < row.waiting; ++i)
      expected.push_back(caption + "|Предыдущая запись настроек счетчика 21-300 удалена.\nНичего не записано.");
    for (const std::string& box : expected) dialogs.Expect(box.substr(box.find('|') + 1), IDOK);

    for (int i = 0; i <= row.waiting; ++i) {
      bench.params_edit = edits[i];
      TileCommands(tile, &bench, op).WriteIrbasSettings();
    }
    ASSERT_EQ(bench.Count(), 1u) << "the first write's read; the others wait";
    if (row.target == kRead) {
      air.meter->SetFault(sim::BatteryRadioDevice::Fault::kSilent, 1);
      air.Report();
    } else {
      air.meter->Report();
      ASSERT_TRUE(air.DeliverOne());  // the report: the read goes, the meter answers
      air.meter->SetFault(sim::BatteryRadioDevice::Fault::kSilent, 1);
      while (air.DeliverOne()) {
      }
    }
    ASSERT_EQ(air.TypesSentSince(0), row.target == kRead ? "e" : "eE");
    radio::RF_TASK* task = bench.queue.Tasks().back().get();
    ASSERT_EQ(task->Type(), row.target == kRead ? 'e' : 'E');
    ASSERT_TRUE(task->Pending());
    ASSERT_EQ(air.WritesTaken(), 0);

    const size_t deleted_at = air.TransmittedCount();
    TileDropDelete(bench.queue, row.path, task, tile.IdValue());
    EXPECT_TRUE(dialogs.Shown().empty()) << "boxes come from the event loop, not from inside the queue";
    TileDropRunPosted();
    std::vector<std::string> shown;
    for (const DialogRequest& box : dialogs.Shown()) {
      shown.push_back(box.caption + "|" + box.text);
      EXPECT_EQ(box.flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    }
    EXPECT_EQ(shown, expected);

    // The meter reports again and again.
    for (int i = 0; i < 3; ++i) air.Report();
    std::array<uint8_t, 8> record = kTileDropHeld;
    if (row.drops) {
      EXPECT_EQ(air.TypesSentSince(deleted_at), "") << "nothing goes to the meter after the deletion";
      EXPECT_EQ(air.WritesTaken(), 0);
      EXPECT_EQ(air.Record(), kTileDropHeld);
      EXPECT_TRUE(std::none_of(bench.queue.Tasks().begin(), bench.queue.Tasks().end(),
                               [](const auto& t) { return t->Pending(); }));
      // The operator writes once more: it goes, nothing held back.
      bench.params_edit = edits[0];
      TileCommands(tile, &bench, op).WriteIrbasSettings();
      air.Report();
      EXPECT_EQ(air.WritesTaken(), 1);
      record[changed[0].first] = changed[0].second;
    } else {
      EXPECT_EQ(air.WritesTaken(), 1 + row.waiting) << "each write, one after the other";
      for (int i = 0; i <= row.waiting; ++i) record[changed[i].first] = changed[i].second;
    }
    EXPECT_EQ(air.Record(), record);
    const size_t boxes = dialogs.Shown().size();
    TileDropRunPosted();
    EXPECT_EQ(dialogs.Shown().size(), boxes) << "no later box";
  }
}

// A write to the meter goes after a packet of its own (its report, or the
// message of a gas meter in calibration) and the meter takes it, but its
// OK reaches the workbench late; meanwhile the write's task ended without
// it (deleted from its tile, or out of tries). The OK names the meter and
// not the write, so it must not confirm the next write, which goes out at
// once (a meter value with its at-once flag, or the send of the task's
// tile) and which the meter never hears. No write goes to the meter until
// its next packet has closed the old try; then the next write goes, and
// only its own OK confirms it.
TEST(TileCommandsTest, ALateOkOfAnEndedWriteConfirmsNoLaterWrite) {
  testsupport::EnsureApp();
  enum class End { kDeleted, kOutOfTries };
  enum class Next { kValueAtOnce, kEpromFromItsTile };
  struct Row {
    const char* name;
    End end;
    Next next;
  };
  const Row rows[] = {
      {"deleted from its tile, a meter value at once", End::kDeleted, Next::kValueAtOnce},
      {"deleted from its tile, an EPROM write sent from its tile", End::kDeleted, Next::kEpromFromItsTile},
      {"out of tries, a meter value at once", End::kOutOfTries, Next::kValueAtOnce},
      {"out of tries, an EPROM write sent from its tile", End::kOutOfTries, Next::kEpromFromItsTile},
  };
  using Fault = sim::BatteryRadioDevice::Fault;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingBench bench;
    TileDropAir air(bench.queue);
    // A meter value goes to a gas meter in calibration, after its message.
    const bool calibrating = row.next == Next::kValueAtOnce;
    const auto speak = [&] {
      if (calibrating) {
        air.meter->CalibrationMessage();
      } else {
        air.meter->Report();
      }
      while (air.DeliverOne()) {
      }
    };
    const uint32_t id = KindTile(radio_counters::kKindIrbas).IdValue();
    const uint8_t pause[1] = {25};
    radio::RF_TASK* first = bench.queue.QueueEpromWrite(TTDVE{}, id, 33, pause, {}, "", 0);
    ASSERT_NE(first, nullptr);
    if (row.end == End::kOutOfTries) {
      air.meter->SetFault(Fault::kSilent, static_cast<int>(radio::RadioTaskQueue::kMaxTries));
      for (uint32_t i = 0; i < radio::RadioTaskQueue::kMaxTries; ++i) speak();
      ASSERT_EQ(first->tries, radio::RadioTaskQueue::kMaxTries);
    }
    air.meter->HoldAnswers(true);
    speak();  // the write goes, the meter takes it, its OK is late
    ASSERT_EQ(air.WritesTaken(), 1);
    if (row.end == End::kDeleted) {
      ASSERT_TRUE(first->Pending());
      bench.queue.DeleteTask(first);
    } else {
      ASSERT_EQ(first->state, radio::RF_TASK::kFailed) << "its last try went and the task ended";
    }

    // The next write, lost in the air if it goes now.
    air.meter->SetFault(Fault::kSilent, 1);
    const uint8_t seven[1] = {7};
    radio::RF_TASK* next = calibrating ? bench.queue.QueueIrbasValueWrite(TTDVE{}, id, 123.5, true, {})
                                       : bench.queue.QueueEpromWrite(TTDVE{}, id, 34, seven, {}, "", 0);
    ASSERT_NE(next, nullptr);
    if (!calibrating) bench.queue.SendTaskPacket(*next, TTDVE{}, "");
    const auto landed = [&] {
      const auto state = air.meter->Snapshot();
      return calibrating ? !state.reading.empty() : state.eprom[34] == 7;
    };
    air.meter->HoldAnswers(false);
    air.meter->ReleaseAnswers();
    while (air.DeliverOne()) {
    }
    EXPECT_FALSE(landed());
    EXPECT_TRUE(next->Pending()) << "the late OK of the ended write confirms nothing";
    EXPECT_EQ(next->tries, 0u) << "nothing goes before the meter's next packet";

    air.meter->SetFault(Fault::kNone, 0);
    speak();
    EXPECT_TRUE(landed());
    EXPECT_EQ(next->state, radio::RF_TASK::kDone) << "its own OK after the meter's packet";
    ASSERT_TRUE(next->tile);
    const std::string done = calibrating ? "\nЗначение записано с 1-й попытки..." : "\nПараметры записаны с 1-й попытки...";
    EXPECT_TRUE(next->tile->hint.ends_with(done)) << next->tile->hint;
  }
}

// The server address goes as two writes of 26 bytes (26..51 with the check
// byte, then 0..25). Both land: the block is read back, and the address is
// told written only as the meter holds it. One half lost in the air on
// every try while the other lands: the meter holds half an address, and
// the box says so with what the meter holds as read back. Two addresses
// typed in a row: the first is read back before the second goes, and each
// is told.
TEST(TileCommandsTest, AServerAddressIsToldWrittenOnlyWhenBothHalvesAreReadBack) {
  testsupport::EnsureApp();
  enum class Lost { kNone, kFirst, kSecond };
  struct Row {
    const char* name;
    Lost lost;
    bool again;
  };
  const Row rows[] = {
      {"both halves land", Lost::kNone, false},
      {"the first half (26..51) lost on every try", Lost::kFirst, false},
      {"the second half (0..25) lost on every try", Lost::kSecond, false},
      {"two in a row, all halves land", Lost::kNone, true},
  };
  const std::string again_text = "m.example.ru:4001";
  const std::string old_text = "10.0.0.1:1338";
  const std::string new_text = "gorkev-server.example.org:1338";
  const auto old_block = radio_counters::ServerAddressBlock(old_text);
  const auto new_block = radio_counters::ServerAddressBlock(new_text);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingBench bench;
    TileDropAir air(bench.queue);
    air.meter->SetEprom(128, old_block);
    ScriptedOperator op;
    MeterTile tile = KindTile(radio_counters::kKindIrbas);
    tile.Operator = &op;
    testsupport::ScriptedDialogs dialogs;
    std::array<uint8_t, 52> held = new_block;
    std::string expected;
    if (row.lost == Lost::kNone) {
      expected = "Адрес сервера записан: " + new_text;
    } else {
      const size_t from = row.lost == Lost::kFirst ? 26 : 0;
      std::copy_n(old_block.begin() + static_cast<std::ptrdiff_t>(from), 26, held.begin() + static_cast<std::ptrdiff_t>(from));
      std::string characters;
      for (size_t i = 0; i < 50 && held[i] != 0; ++i) characters += static_cast<char>(held[i]);
      expected = "Адрес сервера записан не полностью: счётчик подтвердил не обе части адреса.\n"
                 "Счётчик хранит адрес с неверным контрольным байтом: «" + characters + "».";
      const uint8_t lost_at = static_cast<uint8_t>(128 + from);
      air.meter->LoseWhen([lost_at](const std::vector<uint8_t>& p) { return p[1] == 'E' && p[10] == lost_at; });
    }
    dialogs.Expect(expected, IDOK);
    if (row.again) {
      dialogs.Expect("Адрес сервера записан: " + again_text, IDOK);
      held = radio_counters::ServerAddressBlock(again_text);
    }

    op.answers = {new_text};
    TileCommands(tile, &bench, op).WriteServerAddress();
    ASSERT_EQ(bench.Count(), 2u);
    if (row.again) {
      op.answers = {again_text};
      TileCommands(tile, &bench, op).WriteServerAddress();
      ASSERT_EQ(bench.Count(), 2u) << "the second waits for the first";
    }
    const size_t boxes = row.again ? 2 : 1;
    for (int report = 0; report < 40 && dialogs.Shown().size() < boxes; ++report) {
      air.Report();
      TileDropRunPosted();
    }
    const auto eprom = air.meter->Snapshot().eprom;
    EXPECT_TRUE(std::equal(held.begin(), held.end(), eprom.begin() + 128));
    ASSERT_EQ(dialogs.Shown().size(), boxes);
    if (row.again) EXPECT_EQ(dialogs.Shown()[1].text, "Адрес сервера записан: " + again_text);
    EXPECT_EQ(dialogs.Shown()[0].caption, "IP адрес сервера...");
    EXPECT_EQ(dialogs.Shown()[0].text, expected);
    EXPECT_EQ(dialogs.Shown()[0].flags,
              static_cast<unsigned>(MB_OK | (row.lost == Lost::kNone ? MB_ICONINFORMATION : MB_ICONERROR)));
    EXPECT_TRUE(std::none_of(bench.queue.Tasks().begin(), bench.queue.Tasks().end(),
                             [](const auto& t) { return t->Pending(); }));
  }
}

// The queue is cleared (or the workbench closed) while the server address
// is being written: nothing more goes to the meter. Before any half was
// confirmed nothing is told; after the first half was confirmed the meter
// holds a mixed block, and a box says so.
TEST(TileCommandsTest, AServerAddressWriteClearedAwayIsToldOnlyWhenAHalfLanded) {
  testsupport::EnsureApp();
  struct Row {
    const char* name;
    bool first_lands;
  };
  const Row rows[] = {{"cleared before any half was confirmed", false},
                      {"cleared after the first half was confirmed", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingBench bench;
    TileDropAir air(bench.queue);
    ScriptedOperator op;
    MeterTile tile = KindTile(radio_counters::kKindIrbas);
    testsupport::ScriptedDialogs dialogs;
    if (row.first_lands) {
      dialogs.Expect("Адрес сервера записан не полностью: задание записи удалено после того, как счётчик "
                     "подтвердил одну часть адреса.\nЧто хранит счётчик, не прочитано.",
                     IDOK);
      air.meter->LoseWhen([](const std::vector<uint8_t>& p) { return p[1] == 'E' && p[10] == 128; });
    } else {
      air.meter->SetFault(sim::BatteryRadioDevice::Fault::kSilent, 1);
    }
    op.answers = {"10.1.2.3:5000"};
    TileCommands(tile, &bench, op).WriteServerAddress();
    air.Report();
    ASSERT_EQ(air.WritesTaken(), row.first_lands ? 1 : 0);
    ASSERT_EQ(air.TypesSentSince(0), row.first_lands ? "EE" : "E");
    bench.queue.ClearTasks();
    TileDropRunPosted();
    EXPECT_EQ(dialogs.Shown().size(), row.first_lands ? 1u : 0u);
    const size_t cleared_at = air.TransmittedCount();
    for (int i = 0; i < 3; ++i) air.Report();
    EXPECT_EQ(air.TypesSentSince(cleared_at), "") << "nothing goes after the clear";
  }
}

namespace {

// A workbench window that owns a task queue, its hooks reaching into it.
// What they record is gone before the queue is; `calls` counts them from
// outside.
struct TileDropOwner {
  explicit TileDropOwner(int& calls) {
    heard.reserve(8);
    bench.queue.CounterCommandGone = [this, &calls](uint32_t id) {
      ++calls;
      heard.push_back("gone " + std::to_string(id));
    };
    bench.queue.TilesChanged = [this, &calls] {
      ++calls;
      heard.push_back("tiles");
    };
  }
  RecordingBench bench;
  std::vector<std::string> heard;
};

}  // namespace

// The window that owns the queue closes with a meter's writes under way:
// the radio interface's write pending after its read, the parameter
// record's read pending and a second write of it waiting behind. The queue
// goes with the window: nothing is told, no box comes (what the queue would
// tell is gone), and the queue of a window opened later finds nothing of
// those writes to wait for.
TEST(TileCommandsTest, AQueueGoneWithItsOwnerReachesNoOne) {
  testsupport::EnsureApp();
  ScriptedOperator op;
  MeterTile tile = KindTile(radio_counters::kKindIrbas);
  tile.Operator = &op;
  op.radio_ok = true;
  op.radio_edit = [](radio_counters::RadioSetupValues& v) { v.PowerDeviation = 0x31; };
  int calls = 0;
  std::optional<TileDropOwner> owner(std::in_place, calls);
  RecordingBench& bench = owner->bench;
  const radio::RadioTaskQueue* first_queue = &bench.queue;
  TileCommands(tile, &bench, op).SetupRadio();
  ASSERT_EQ(bench.Count(), 1u);
  bench.queue.CompleteTask(*bench.queue.Tasks()[0],
                           Answer('O', {6, 8, 0x30, 0xCF, 0x3E, 0xC1, 0x0F, 0xF0, 0x4A, 0xB5}), "", 0);
  ASSERT_EQ(bench.Count(), 2u);
  ASSERT_EQ(bench.Type(1), 'E');
  TileCommands(tile, &bench, op).WriteIrbasSettings();
  bench.params_edit = [](radio_counters::TdvkParamsEdit& e) { e.record[11] = 7; };
  TileCommands(tile, &bench, op).WriteIrbasSettings();
  ASSERT_EQ(bench.Count(), 3u) << "the second parameter write waits behind the first";
  ASSERT_TRUE(bench.queue.Tasks()[1]->Pending() && bench.queue.Tasks()[2]->Pending());
  ASSERT_GT(calls, 0) << "the hooks reach the window while it is open";

  const int open_calls = calls;
  owner.reset();
  EXPECT_EQ(calls, open_calls) << "nothing told as the queue goes";
  TileDropRunPosted();  // and no box: the test's handler fails on any

  // A window opened later, its queue where the old one was: the write goes
  // at once.
  owner.emplace(calls);
  EXPECT_EQ(&owner->bench.queue, first_queue);
  TileCommands(tile, &owner->bench, op).WriteIrbasSettings();
  ASSERT_EQ(owner->bench.Count(), 1u) << "no write of the gone queue to wait for";
  EXPECT_EQ(owner->bench.Type(0), 'e');
  EXPECT_EQ(owner->bench.Payload(0, 2), (std::vector<int>{59, 8}));
  const int reopened_calls = calls;
  owner.reset();
  EXPECT_EQ(calls, reopened_calls);
  TileDropRunPosted();
}

namespace {

constexpr uint16_t kRouteRetransNumber = 500;
constexpr uint8_t kRouteRetransYear = 21;

// One command of a tile's menu: the meter kind it is offered for, what the
// operator types or edits before the route is asked, and the request the
// meter is sent first.
struct RouteRow {
  const char* name;
  uint8_t kind;
  std::function<void(ScriptedOperator&, RecordingBench&, MeterTile&)> typed;
  std::function<void(TileCommands&)> run;
  char request;  // 0: the workbench's firmware update
};

enum class RouteChoice { kCancelled, kDirect, kThroughRetransmitter };

}  // namespace

// Every command of a meter tile that asks the operator for the route. The
// choice cancelled: nothing goes into the air, nothing waits in the queue,
// nothing is told; chosen direct: the meter hears the request itself when
// it next listens; a retransmitter chosen: the request goes at once inside
// that retransmitter's envelope, addressed to the meter.
TEST(TileCommandsTest, ACancelledRouteSendsNothingAndAChosenOneCarriesTheCommand) {
  testsupport::EnsureApp();
  using radio_counters::TdvkParamsEdit;
  const auto none = [](ScriptedOperator&, RecordingBench&, MeterTile&) {};
  const auto answers = [](std::initializer_list<const char*> typed) {
    return [typed = std::vector<std::string>(typed.begin(), typed.end())](ScriptedOperator& op, RecordingBench&,
                                                                          MeterTile&) {
      for (const std::string& t : typed) op.answers.push_back(t);
    };
  };
  const auto edited_record = [](ScriptedOperator&, RecordingBench& bench, MeterTile& tile) {
    tile.ServiceCount = 1;
    bench.params_edit = [](TdvkParamsEdit& e) { e.record[11] = 7; };
  };
  using K = uint8_t;
  const K irbas = radio_counters::kKindIrbas, tdvk = radio_counters::kKindTdvk, lobus = radio_counters::kKindLobus,
          merc = radio_counters::kKindMerc230;
  const RouteRow rows[] = {
      {"radio interface read", irbas, none, [](TileCommands& c) { c.ReadRadio(); }, 'e'},
      {"radio interface write", irbas,
       [](ScriptedOperator& op, RecordingBench&, MeterTile&) {
         op.radio_ok = true;
         op.radio_edit = [](radio_counters::RadioSetupValues& v) { v.PowerDeviation = 0x40; };
       },
       [](TileCommands& c) { c.SetupRadio(); }, 'e'},
      {"firmware update", irbas, none, [](TileCommands& c) { c.UpdateFirmware(); }, 0},
      {"free EPROM read", irbas, answers({"0", "32"}), [](TileCommands& c) { c.ReadEprom(); }, 'e'},
      {"IRBAS settings read", irbas, none, [](TileCommands& c) { c.ReadSettings(); }, 'e'},
      {"pressure correction read", irbas, none, [](TileCommands& c) { c.ReadPressureCorrection(); }, 'e'},
      {"pressure correction write", irbas,
       [](ScriptedOperator& op, RecordingBench&, MeterTile&) { op.correction = 0.5; },
       [](TileCommands& c) { c.WritePressureCorrection(); }, 'E'},
      {"work hours write", irbas, answers({"5"}), [](TileCommands& c) { c.WriteWorkHours(); }, 'P'},
      {"sabotage hours write", irbas, answers({"5"}), [](TileCommands& c) { c.WriteSabotageHours(); }, 'P'},
      {"correction volume write", irbas, answers({"5"}), [](TileCommands& c) { c.WriteCorrectionVolume(); }, 'P'},
      {"display mode", irbas, none, [](TileCommands& c) { c.SetDisplayMode(1); }, 'P'},
      {"hour archive", irbas, none, [](TileCommands& c) { c.ReadHourArchive(); }, 'a'},
      {"day archive", irbas,
       [](ScriptedOperator& op, RecordingBench&, MeterTile&) { op.interval = std::make_pair(44998.0, 44999.0); },
       [](TileCommands& c) { c.ReadDayArchive(45000.0); }, 'm'},
      {"month archive", irbas, answers({"1"}), [](TileCommands& c) { c.ReadMonthArchive(2026, 12, 17); }, 'm'},
      {"gas value write", irbas, answers({"100"}), [](TileCommands& c) { c.WriteGasValue(); }, 'C'},
      {"screen message", irbas, answers({"123"}), [](TileCommands& c) { c.ScreenMessage(); }, 'P'},
      {"retransmission pause read", irbas, none, [](TileCommands& c) { c.ReadRetransPause(); }, 'e'},
      {"retransmission pause write", irbas, answers({"100"}), [](TileCommands& c) { c.WriteRetransPause(); }, 'E'},
      {"server address read", irbas, none, [](TileCommands& c) { c.ReadServerAddress(); }, 'e'},
      {"server address write", irbas, answers({"10.0.0.1:5"}), [](TileCommands& c) { c.WriteServerAddress(); },
       'E'},
      {"IRBAS settings write", irbas, edited_record, [](TileCommands& c) { c.WriteIrbasSettings(); }, 'e'},
      {"valve", irbas, none, [](TileCommands& c) { c.Valve(true); }, 'E'},
      {"TDV-K settings write", tdvk, edited_record, [](TileCommands& c) { c.TdvkParams(); }, 'e'},
      {"TDV-K counter write", tdvk,
       [](ScriptedOperator&, RecordingBench& bench, MeterTile&) { bench.counter_write = std::make_pair(0, 5); },
       [](TileCommands& c) { c.WriteCounter(); }, 'P'},
      {"TDV-K clock read", tdvk, none, [](TileCommands& c) { c.ReadClock(); }, 'a'},
      {"TDV-K clock set", tdvk, none, [](TileCommands& c) { c.SetClock([] { return 45000.0; }); }, 'P'},
      {"Mercury password read", merc, none, [](TileCommands& c) { c.ReadMercPassword(); }, 'e'},
      {"Mercury password write", merc, answers({"x01 x02 x03 x04 x05 x06"}),
       [](TileCommands& c) { c.WriteMercPassword(); }, 'E'},
      {"Mercury command", merc, none, [](TileCommands& c) { c.MercCommand(0); }, 'E'},
      {"LOBUS time read", lobus, none, [](TileCommands& c) { c.LobusReadTime(); }, 'b'},
      {"LOBUS settings read", lobus, none, [](TileCommands& c) { c.LobusReadSettings(); }, 'b'},
      {"LOBUS gas day read", lobus, none, [](TileCommands& c) { c.LobusReadGasDay(); }, 'b'},
      {"LOBUS lock read", lobus, none, [](TileCommands& c) { c.LobusReadLock(); }, 'b'},
      {"LOBUS input registers", lobus, answers({"1877", "13"}), [](TileCommands& c) { c.LobusReadInput(); }, 'b'},
      {"LOBUS holding registers", lobus, answers({"0", "13"}), [](TileCommands& c) { c.LobusReadHolding(); }, 'b'},
      {"LOBUS daily report", lobus, answers({"30"}), [](TileCommands& c) { c.LobusOneDailyReport(); }, 'h'},
      {"LOBUS archive record", lobus, answers({"1"}), [](TileCommands& c) { c.LobusOneArchiveRecord(); }, 'b'},
      {"LOBUS daily archive window", lobus,
       [](ScriptedOperator&, RecordingBench& bench, MeterTile&) { bench.archive_open = 0; },
       [](TileCommands& c) { c.LobusReadAllDaily(); }, 'h'},
      {"LOBUS monthly archive window", lobus,
       [](ScriptedOperator&, RecordingBench& bench, MeterTile&) { bench.archive_open = 0; },
       [](TileCommands& c) { c.LobusReadAllMonthly(); }, 'b'},
      {"LOBUS pressure", lobus, answers({"101325"}), [](TileCommands& c) { c.LobusPressure(); }, 'b'},
      {"LOBUS compressibility", lobus, answers({"1.0"}), [](TileCommands& c) { c.LobusCompressibility(); }, 'b'},
      {"LOBUS substitute flow", lobus, answers({"10"}), [](TileCommands& c) { c.LobusSubstituteFlow(); }, 'b'},
      {"LOBUS indicator enable", lobus, none, [](TileCommands& c) { c.LobusEnableIndicator(); }, 'b'},
      {"LOBUS gas day write", lobus, answers({"12:00"}), [](TileCommands& c) { c.LobusGasDay(); }, 'b'},
      {"LOBUS clock set", lobus,
       [](ScriptedOperator& op, RecordingBench&, MeterTile&) {
         op.date_time = std::array<uint16_t, 6>{0, 0, 12, 17, 12, 2026};
       },
       [](TileCommands& c) { c.LobusSetTime(); }, 'b'},
      {"LOBUS lock open", lobus, answers({"01020304"}), [](TileCommands& c) { c.LobusOpenLock(); }, 'b'},
      {"LOBUS new password", lobus, answers({"01020304"}), [](TileCommands& c) { c.LobusNewPassword(); }, 'b'},
      {"LOBUS archive count", lobus, answers({"12"}), [](TileCommands& c) { c.LobusArchiveCount(); }, 'E'},
      {"LOBUS indicator text", lobus, answers({"123"}), [](TileCommands& c) { c.LobusIndicator(); }, 'b'},
  };
  radio::RETRANS_ADDR through = radio::MakeRetransAddr(kRouteRetransYear * 65536u + kRouteRetransNumber, 1);
  through.Enabled = 1;
  for (const RouteRow& row : rows) {
    for (const RouteChoice choice :
         {RouteChoice::kCancelled, RouteChoice::kDirect, RouteChoice::kThroughRetransmitter}) {
      SCOPED_TRACE(std::string(row.name) + (choice == RouteChoice::kCancelled ? ", cancelled"
                                            : choice == RouteChoice::kDirect  ? ", direct"
                                                                              : ", through the retransmitter"));
      RecordingBench bench;
      TileDropAir air(bench.queue);
      auto retrans = std::make_shared<sim::RetransRadioDevice>(kRouteRetransNumber, kRouteRetransYear);
      retrans->Attach(air.model);
      ScriptedOperator op;
      MeterTile tile = KindTile(row.kind);
      tile.Operator = &op;
      op.route = choice == RouteChoice::kCancelled ? std::nullopt
                 : choice == RouteChoice::kDirect  ? std::optional<radio::RETRANS_ADDR>(radio::RETRANS_ADDR{})
                                                   : std::optional<radio::RETRANS_ADDR>(through);
      row.typed(op, bench, tile);
      TileCommands commands(tile, &bench, op);
      row.run(commands);
      ASSERT_GT(op.routes_asked, 0) << "the command asks the route";
      air.Report();
      const auto relayed = retrans->Snapshot().relayed;
      const std::string sent = air.TypesSentSince(0);

      if (choice == RouteChoice::kCancelled) {
        EXPECT_EQ(sent, "") << "nothing goes into the air";
        EXPECT_TRUE(relayed.empty());
        EXPECT_TRUE(air.meter->Snapshot().taken.empty());
        EXPECT_EQ(bench.Count(), 0u) << "nothing waits to go";
        EXPECT_TRUE(bench.programmed.empty());
        EXPECT_TRUE(op.messages.empty()) << "nothing is told";
        EXPECT_EQ(tile.PendingCount, 0);
        continue;
      }
      if (row.request == 0) {
        ASSERT_EQ(bench.programmed.size(), 1u);
        EXPECT_EQ(bench.programmed[0].Enabled, choice == RouteChoice::kThroughRetransmitter ? 1 : 0);
        if (choice == RouteChoice::kThroughRetransmitter) {
          EXPECT_EQ(bench.programmed[0].Id.Value(), through.Id.Value());
        }
        continue;
      }
      if (choice == RouteChoice::kDirect) {
        ASSERT_GT(bench.Count(), 0u);
        EXPECT_EQ(bench.Type(0), row.request);
        EXPECT_EQ(bench.queue.Tasks()[0]->retrans.Enabled, 0);
        EXPECT_EQ(sent.find('r'), std::string::npos);
        EXPECT_TRUE(relayed.empty());
        // A counter reading waits for the meter's calibration message, not
        // its report.
        if (row.request == 'C') continue;
        ASSERT_FALSE(sent.empty()) << "the request goes";
        EXPECT_EQ(sent[0], row.request) << "the meter hears the request itself";
        continue;
      }
      ASSERT_FALSE(sent.empty()) << "the request goes";
      EXPECT_EQ(sent, std::string(sent.size(), 'r')) << "only through the retransmitter";
      ASSERT_FALSE(relayed.empty()) << "the retransmitter is handed the request";
      EXPECT_EQ(relayed[0][1], row.request);
      EXPECT_EQ(relayed[0][2] | relayed[0][3] << 8, 300) << "addressed to the meter";
      EXPECT_EQ(relayed[0][4], 21);
    }
  }
}
