// More of the write guard's rows of the radio blocks (write_guard.h), on the
// rigs of radio_guard_rig.h. The TDV-E workbench with a battery meter in its
// TDV-E's air: "Считывание данных с одного радиоблока" (the periodic packet
// to the block typed, loaded into the TDV-E), "Послать" of "Определение
// зон" (the zone packet of the block, zone, level and master typed) and
// "Записать значение в канал ТДВ-К" (a parameter of the TDV-K typed, with
// its number, into the dialog). A retransmitter's tile: its "Считывание
// данных с одного радиоблока" (parameter 250 through it). The meter's tile
// in the counters window: the TDV-K's "Установить текущее время" (the PC's
// clock) and the LOBUS meter's time and indicator text. The radio-card
// charger on its serial line: "Изменить радиоидентификатор в ЗУ".

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/link_settings.h"
#include "radio/block_id.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/send_path.h"
#include "radio_guard_rig.h"
#include "radiobench/ui/charger_form.h"
#include "radiobench/ui/tdvk_counter_write.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/counter_dialogs.h"
#include "radiocounters/ui/frame_cnt.h"
#include "sim/charger_sim.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using namespace radio_guard;

// ---- the workbench's own items, with a battery meter in the air --------------

// The workbench on its TDV-E with the meter 21-300 in the air (silent from
// the start when it never answers, else silent after its report).
struct RadioGuard2Bench {
  explicit RadioGuard2Bench(Case c) : air(RadioGuardTilePlan{}) {
    if (!air.ready) return;
    form = std::make_unique<TGpnE>(nullptr, kRadioGuardTileTdve, 0, air.site.connection.get(), air.ini.get(),
                                   air.dir.path(), air.dir.path());
    form->PageControl1->setCurrentWidget(form->TabSheetPackets);
    // The readings are offered once the window's timer has seen the
    // start-up ticks pass.
    ready = form->HasReceivers() && testsupport::PumpEventsUntil([&] {
              return form->send_path().busy_countdown == 0 && form->pmReadOne->isEnabled();
            });
    if (c != Case::kNeverAnswered) air.device->Report();
    air.Silence(true);
  }
  // The packets the TDV-E has sent on the air of type `type`.
  std::vector<std::vector<uint8_t>> Sent(uint8_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& p : sim::TdveTransmitted(*air.model))
      if (p.size() > 1 && p[1] == type) out.push_back(p);
    return out;
  }
  // What the TDV-E holds for its periodic transmission, once it has been
  // given a period.
  std::vector<uint8_t> Periodic() {
    std::lock_guard<std::mutex> lock(air.model->mutex);
    return air.model->periodic != 0 ? air.model->transmitter : std::vector<uint8_t>{};
  }

  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTileAir air;
  std::unique_ptr<TGpnE> form;
  bool ready = false;
};

// "Считывание данных с одного радиоблока" of "Выполнить": the block typed
// into "Введите номер" is what the periodic packet carries (5, 0, number,
// year); a number out of range loads nothing. Never answered: the operator
// types it; changed then silent: he takes the box as it shows the block
// remembered from an earlier reading.
void RadioGuard2ReadOne(Case c) {
  RadioGuard2Bench bench(c);
  ASSERT_TRUE(bench.ready);
  TGpnE& form = *bench.form;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите номер", IDOK, "21-70000");
  dialogs.Expect("Неверный номер радиоблока: 21-70000", IDOK);
  form.pmReadOne->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_FALSE(form.BitBtnStopPeriodic->isEnabled()) << "nothing started over a number refused";
  std::vector<uint8_t> expected{5, 0, 0x2D, 0x01, 21};  // 21-301
  if (c == Case::kNeverAnswered) {
    dialogs.Expect("Введите номер", IDOK, "21-301");
  } else {
    // An earlier reading of this visit went to 21-302 and was stopped.
    dialogs.Expect("Введите номер", IDOK, "21-302");
    form.pmReadOne->trigger();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !bench.Periodic().empty(); }));
    ASSERT_TRUE(form.BitBtnStopPeriodic->isEnabled());
    form.BitBtnStopPeriodic->click();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return bench.Periodic().empty(); }));
    {
      std::lock_guard<std::mutex> lock(bench.air.model->mutex);
      bench.air.model->transmitter.clear();
    }
    dialogs.Expect("Введите номер", IDOK, "21-302");
    expected = {5, 0, 0x2E, 0x01, 21};
  }
  form.pmReadOne->trigger();
  ASSERT_GE(dialogs.Shown().size(), 3u);
  if (c == Case::kChangedThenSilent)
    EXPECT_EQ(dialogs.Shown().back().value, "21-302") << "the box shows the block remembered";
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !bench.Periodic().empty(); }));
  EXPECT_EQ(bench.Periodic(), expected) << "the block typed, and nothing else";
}

// "Послать" of a line of "Определение зон": the zone packet ('Z') to the
// block typed, with the zone, level and master set in the boxes. A block
// out of range sends nothing.
void RadioGuard2Zone(Case c) {
  RadioGuard2Bench bench(c);
  ASSERT_TRUE(bench.ready);
  TGpnE& form = *bench.form;
  const int g = c == Case::kNeverAnswered ? 0 : 2;
  auto* send = form.findChild<QPushButton*>(g == 0 ? "BitBtnSendZM" : "BitBtn7");
  ASSERT_NE(send, nullptr);
  testsupport::ScriptedDialogs dialogs;
  form.EditId[g]->setText("21-70000");
  form.UpDownZona[g]->setValue(7);
  form.UpDownLevel[g]->setValue(40);
  form.UpDownMasterNum->setValue(3);
  dialogs.Expect("Неверный номер радиоблока: 21-70000", IDOK);
  send->click();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  form.EditId[g]->setText("21-300");
  send->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !bench.Sent('Z').empty(); }));
  RadioGuardAllSent(form, *bench.air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto sent = bench.Sent('Z');
  ASSERT_EQ(sent.size(), 1u) << "one packet, for the block accepted";
  ASSERT_EQ(sent[0].size(), 14u);
  EXPECT_EQ(std::vector<uint8_t>(sent[0].begin() + 2, sent[0].begin() + 5), (std::vector<uint8_t>{0x2C, 0x01, 21}));
  EXPECT_EQ(std::vector<uint8_t>(sent[0].begin() + 10, sent[0].begin() + 13), (std::vector<uint8_t>{3, 7, 40}))
      << "master, zone and level as set";
}

// "Записать значение в канал ТДВ-К" of "Выполнить": the TDV-K 21-300, its
// second channel, a reading of 12345 at 10 a pulse (1234 pulses), typed
// into "Запись в счетчик": parameter 4.
RadioGuardTypedPlan RadioGuard2BenchCounterPlan() {
  RadioGuardTypedPlan p;
  p.bench_item = "mWrTdvkCnt";
  p.typed = {kRadioGuardAccess};
  p.dialog = [](QDialog& d) {
    auto& write = dynamic_cast<radio_bench_ui::TFWrCnt&>(d);
    write.EditYear->setText("21");
    write.EditNum->setText("300");
    write.ComboBoxCntNum->setCurrentIndex(1);
    write.EditVes->setText("10");
    write.EditUnits->setText("12345");
  };
  p.params_behind = {{3, RadioGuardLe32(500)}, {4, RadioGuardLe32(600)}, {5, RadioGuardLe32(700)}};
  p.params_written = {{4, RadioGuardLe32(1234)}};
  return p;
}

// The same with the year 256 typed: refused, nothing written.
RadioGuardTypedPlan RadioGuard2BenchCounterYearPlan() {
  RadioGuardTypedPlan p = RadioGuard2BenchCounterPlan();
  const auto dialog = p.dialog;
  p.dialog = [dialog](QDialog& d) {
    dialog(d);
    dynamic_cast<radio_bench_ui::TFWrCnt&>(d).EditYear->setText("256");
  };
  p.refusal = "Значение «256» не принято";
  p.params_written.clear();
  return p;
}

// ---- a retransmitter's tile: one block's reading through it -------------------

// "Считывание данных с одного радиоблока" of the retransmitter's tile:
// parameter 250 (251 on the first frequency) with 5 and the block typed (number, year) goes through it,
// and nothing for a block refused.
void RadioGuard2RetransReadOne(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardRetransPlan plan;
  RadioGuardRetransAir air(plan);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardRetransTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  TFrameRtr* tile = RadioGuardRetransTile(form, air, plan.firmware);
  ASSERT_NE(tile, nullptr);
  QAction* item = RadioGuardRetransItem(tile->PopupMenu1, "Считывание данных с одного радиоблока");
  ASSERT_NE(item, nullptr);
  air.Silence(true);
  const auto queued = [&] {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& t : form.tasks().Tasks())
      if (t->Type() == 'P') out.emplace_back(t->packet.begin() + 10, t->packet.begin() + 15);
    return out;
  };
  const auto taken = [&] {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& t : air.device->Snapshot().taken)
      if (t.type == 'P') out.emplace_back(t.inner.begin() + 10, t.inner.begin() + 15);
    return out;
  };
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите номер", IDOK, "21-70000");
  dialogs.Expect("Неверный номер радиоблока: 21-70000", IDOK);
  item->trigger();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_TRUE(queued().empty()) << "nothing for a block refused";
  dialogs.Expect("Введите номер", IDOK, "21-301");
  item->trigger();
  // 251 for the first frequency ("mFr1", checked in the menu), else 250.
  const std::vector<std::vector<uint8_t>> typed{
      {static_cast<uint8_t>(form.mFr1->isChecked() ? 251 : 250), 5, 0x2D, 0x01, 21}};
  EXPECT_EQ(queued(), typed) << "the block typed, and nothing else";
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto& tasks = form.tasks().Tasks();
        return std::any_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'P' && t->tries > 0; });
      }));
  RadioGuardAllSent(form, *air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_TRUE(taken().empty());
  if (c == Case::kNeverAnswered) return;
  air.Silence(false);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !taken().empty() && RadioGuardRetransQuiet(form); }));
  EXPECT_EQ(taken(), typed);
}

// ---- the meter's tile: the TDV-K's clock --------------------------------------

// Seconds since 2010-01-01 00:00 by the PC's clock, as the TDV-K counts.
uint32_t RadioGuard2PcClock() {
  return static_cast<uint32_t>(QDateTime(QDate(2010, 1, 1), QTime(0, 0)).secsTo(QDateTime::currentDateTime()));
}

// "Установить текущее время" of the TDV-K's tile: parameter 253, the PC's
// time when the packet goes; the write is told done only by the block's
// answer. Another bench set the block's clock behind the window's back.
void RadioGuard2TdvkClock(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTileAir air(RadioGuardTilePlan{});
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardTileTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  TFrameCnt* tile = RadioGuardMeterTile(form, air);
  ASSERT_NE(tile, nullptr);
  QAction* item = tile->CntMenu1->findChild<QAction*>("pmSetTime");
  ASSERT_NE(item, nullptr);
  air.device->SetParam(253, RadioGuardLe32(12345));
  air.Silence(true);
  const auto clock_task = [&]() -> radio::RF_TASK* {
    for (const auto& t : form.tasks().Tasks())
      if (t->Type() == 'P' && t->packet[10] == 253) return t.get();
    return nullptr;
  };
  const auto value = [](std::span<const uint8_t> b) {
    return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  };
  const uint32_t asked = RadioGuard2PcClock();
  item->trigger();
  radio::RF_TASK* task = clock_task();
  ASSERT_NE(task, nullptr);
  EXPECT_GE(value(std::span<const uint8_t>(task->packet).subspan(11, 4)), asked);
  EXPECT_LE(value(std::span<const uint8_t>(task->packet).subspan(11, 4)), RadioGuard2PcClock());
  // The block does not answer its tries.
  air.device->Report();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->tries > 0; }));
  RadioGuardAllSent(form, *air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(air.WritesTaken(), 0);
  EXPECT_TRUE(task->Pending()) << "not done without the block's answer";
  EXPECT_TRUE(tile->data().ImageOK) << "the tile still waits";
  EXPECT_EQ(air.device->Snapshot().params.at(253), RadioGuardLe32(12345));
  if (c == Case::kNeverAnswered) return;
  // The PC's clock goes on while the block is silent; it answers again.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return RadioGuard2PcClock() >= asked + 5; }));
  air.Silence(false);
  uint32_t sent_at = 0;
  ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] {
    if (air.WritesTaken() > 0 && sent_at == 0) sent_at = RadioGuard2PcClock();
    return RadioGuardRetransQuiet(form);
  }));
  ASSERT_EQ(air.WritesTaken(), 1);
  const uint32_t written = value(air.device->Snapshot().params.at(253));
  EXPECT_GE(written + 2, sent_at) << "the PC's time when it went, not when it was asked (" << asked << ")";
  EXPECT_LE(written, sent_at);
  EXPECT_EQ(task->state, radio::RF_TASK::kDone);
  EXPECT_FALSE(tile->data().ImageOK);
}

// ---- the LOBUS meter's time and indicator -------------------------------------

// "Установить время...": 14 March 2031 09:26 chosen in "Установить время",
// registers 15..20 (seconds 0, minute, hour, day, month, year).
RadioGuardTypedPlan RadioGuard2LobusTimePlan() {
  RadioGuardTypedPlan p = RadioGuardLobusPlan("pmSetLobusTime", "", "", "",
                                              {{15, 0}, {16, 26}, {17, 9}, {18, 14}, {19, 3}, {20, 2031}}, {},
                                              "Время записано в счётчик!");
  p.typed.clear();
  p.typed_again.clear();
  p.dialog = [](QDialog& d) {
    auto& time = dynamic_cast<TFormSelDateTime&>(d);
    time.UpDownYear->setValue(2031);
    time.ComboBoxMonth->setCurrentIndex(2);
    time.MonthCalendar1->setSelectedDate(QDate(2031, 3, 14));
    time.UpDownHour->setValue(9);
    time.UpDownMin->setValue(26);
  };
  return p;
}

// "Вывод на индикатор...": "12.5" (5, then a code a character, zeros),
// again "Err".
RadioGuardTypedPlan RadioGuard2LobusIndicatorPlan() {
  return RadioGuardLobusPlan(
      "pmToInd", "Введите текст", "12.5", "Err",
      {{110, 5}, {111, 0x06}, {112, 0x5B}, {113, 0x80}, {114, 0x6D}, {115, 0}, {116, 0}, {117, 0}, {118, 0}},
      {{110, 5}, {111, 0x79}, {112, 0x50}, {113, 0x50}, {114, 0}, {115, 0}, {116, 0}, {117, 0}, {118, 0}},
      "Текст успешно выдан на индикатор счётчика...");
}

// A character the indicator has no picture for ("Х"): nothing is written
// (it would go as a blank the operator did not type).
RadioGuardTypedPlan RadioGuard2LobusIndicatorUnknownPlan() {
  RadioGuardTypedPlan p = RadioGuard2LobusIndicatorPlan();
  p.typed = {{"Введите текст", "12Х5"}};
  p.refusal = "Символ «Х» не выводится на индикатор счётчика.\nНичего не записано.";
  p.registers_written.clear();
  return p;
}

// ---- the radio-card charger on its serial line ---------------------------------

constexpr int kRadioGuard2ChargerCom = 173;

// "Изменить радиоидентификатор в ЗУ" (serial): 01 FE with the identifier
// typed (number low, high, year, 0), nothing else; the window takes it as
// the charger's only after the charger's answer. A refused text sends
// nothing. The charger never answered / answered, had its identifier
// changed behind the window's back, and fell silent.
void RadioGuard2ChargerId(Case c) {
  testsupport::EnsureApp();
  testsupport::TempDir folder;
  testsupport::ScopedDataFolder data{folder.path()};
  TFastIniFile ini{folder.path() + "params.ini"};
  sim::ChargerSim charger;
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(kRadioGuard2ChargerCom);
  pty.StartResponder([&charger](const std::vector<uint8_t>& chunk) { return charger.Feed(chunk); });
  ini.WriteInteger("Gfa", "Com", kRadioGuard2ChargerCom);
  ini.WriteBool("Gfa", "UseRadio", false);
  ini.WriteString("Gfa", "Id", "10-125");
  const auto silence = [&](bool on) {
    std::lock_guard<std::mutex> lock(charger.mutex);
    charger.fault = on ? sim::ChargerSim::Fault::kSilent : sim::ChargerSim::Fault::kNone;
    charger.fault_count = on ? -1 : 0;
  };
  const auto id_requests = [&] {
    std::lock_guard<std::mutex> lock(charger.mutex);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : charger.requests)
      if (r.size() > 1 && r[1] == 0xFE) out.push_back(r);
    return out;
  };
  if (c == Case::kNeverAnswered) silence(true);
  TGfa window(nullptr, nullptr, &ini);
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "OK..."; }));
    {
      std::lock_guard<std::mutex> lock(charger.mutex);
      charger.number = 200;
      charger.year = 10;
    }
    silence(true);
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите новый идентификатор", IDOK, "10-70000");
  dialogs.Expect("не принят", IDOK);
  window.mChangeId->trigger();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].value, "10-125") << "the box shows the identifier the window has";
  dialogs.Expect("Введите новый идентификатор", IDOK, "10-126");
  window.mChangeId->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !id_requests().empty(); }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.PanelText(2) == "Нет ответа..."; }))
      << window.PanelText(2);
  const std::vector<std::vector<uint8_t>> typed{{0x01, 0xFE, 0x7E, 0x00, 0x0A, 0x00}};
  EXPECT_EQ(id_requests(), typed) << "the identifier typed, and nothing else";
  EXPECT_EQ(radio::BlockIdToText(window.CurrentId()), "10-125") << "not taken without the charger's answer";
  if (c == Case::kNeverAnswered) {
    window.close();
    return;
  }
  // It answers again; the operator changes it once more.
  silence(false);
  dialogs.Expect("Введите новый идентификатор", IDOK, "10-127");
  window.mChangeId->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return radio::BlockIdToText(window.CurrentId()) == "10-127"; }));
  EXPECT_EQ(id_requests().back(), (std::vector<uint8_t>{0x01, 0xFE, 0x7F, 0x00, 0x0A, 0x00}));
  std::lock_guard<std::mutex> lock(charger.mutex);
  EXPECT_EQ(charger.number, 127);
  window.close();
}

std::vector<writeguard::Row> RadioGuard2Rows() {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"bench_read_one", "ТДВ-Э", "Выполнить: Считывание данных с одного радиоблока",
          "periodic packet 5, 0, block (37, 48..49)", kBothCases, &RadioGuard2ReadOne},
      Row{"bench_zone", "ТДВ-Э", "Определение зон: Послать", "'Z' master, zone, level to the block", kBothCases,
          &RadioGuard2Zone},
      Row{"bench_tdvk_counter", "ТДВ-Э", "Выполнить: Записать значение в канал ТДВ-К",
          "'P' parameter 3 + channel of the TDV-K typed", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuard2BenchCounterPlan()); }},
      Row{"bench_tdvk_counter_year", "ТДВ-Э", "Выполнить: Записать значение в канал ТДВ-К (год 256)",
          "nothing: refused", kBothCases, [](Case c) { RadioGuardTypedRun(c, RadioGuard2BenchCounterYearPlan()); }},
      Row{"retrans_read_one", "Радиосеть", "Считывание данных с одного радиоблока (ретранслятор)",
          "'P' parameter 250 through the retransmitter", kBothCases, &RadioGuard2RetransReadOne},
      Row{"tile_tdvk_clock", "Доступные счетчики", "ТДВ-К: Установить текущее время",
          "'P' parameter 253 of the block (the PC's clock)", kBothCases, &RadioGuard2TdvkClock},
      Row{"tile_lobus_time", "Доступные счетчики", "Счётчик Лобус: Установить время...",
          "'b' MODBUS 16, registers 15..20", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuard2LobusTimePlan()); }},
      Row{"tile_lobus_indicator", "Доступные счетчики", "Счётчик Лобус: Вывод на индикатор...",
          "'b' MODBUS 16, registers 110..118", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuard2LobusIndicatorPlan()); }},
      Row{"tile_lobus_indicator_unknown", "Доступные счетчики",
          "Счётчик Лобус: Вывод на индикатор... (символ без изображения)", "nothing: refused", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuard2LobusIndicatorUnknownPlan()); }},
      Row{"charger_id", "Зарядное устройство", "Настройка: Изменить радиоидентификатор в ЗУ",
          "0x01 0xFE and the identifier (serial)", kBothCases, &RadioGuard2ChargerId},
  };
}

// These rows belong to the radio family (its rows of
// radio_rows_device_test.cpp are added under the same name).
[[maybe_unused]] const int kRadioGuard2Added = writeguard::AddFamily("radio", &RadioGuard2Rows);

}  // namespace
