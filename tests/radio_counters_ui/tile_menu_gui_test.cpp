// The meter tile's command menu and its windows: the items shown per kind,
// commands run from the menu into the workbench's queue, the answers'
// parameter-value and pressure-correction windows, the choosers, the
// Mercury reports read back with openpyxl and Merc230.txt.

#include "radiocounters/ui/tile_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "platform/safe_file.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/cnt_table.h"
#include "radiocounters/ui/cnt_windows.h"
#include "radiocounters/ui/counter_dialogs.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radiocounters/ui/merc_reports.h"
#include "radio/frames/ui/frame_retrans.h"
#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/task_queue.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Workbench double for the menu tests. Commands land in a real radio::RadioTaskQueue, and because
// the SendNext calls do nothing and no radio is attached, the tasks stay there to be counted and
// read byte by byte. Calls that would lead outside the tile are either recorded (radio_preset,
// single_readings) or answered with a fixed value.
class MenuBench final : public radio_counters::CounterWorkbench {
 public:
  radio::RadioTaskQueue queue;
  bool access = true;
  std::optional<radio_counters::RadioSetupValues> radio_preset;
  bool QueueRamRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                    const radio::RETRANS_ADDR& route) override {
    // The queue hands back a task pointer and the interface wants a bool, so a null pointer,
    // meaning nothing was queued, becomes false.
    return queue.QueueRamRead(info, id, address, count, route) != nullptr;
  }
  bool QueueFlashRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                      const radio::RETRANS_ADDR& route) override {
    return queue.QueueFlashRead(info, id, address, count, route) != nullptr;
  }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t id) override { queue.DeleteFlashReadTasks(id); }
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override {}
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return sites; }
  // Exact match against the clients list, which starts empty. A test has to add a name there
  // before a receiver of that packet server can count as reachable.
  bool HasRadioClient(const std::string& name) override {
    return std::find(clients.begin(), clients.end(), name) != clients.end();
  }
  std::vector<std::string> sites;
  std::vector<std::string> clients;
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return true; }
  radio::RadioTaskQueue* Tasks() override { return &queue; }
  bool CheckAccess() override { return access; }
  // Keeps the preset so the test can inspect what the menu offered, then returns nullopt, which
  // stands for a cancelled dialog. Callers therefore expect no write task afterwards.
  std::optional<radio_counters::RadioSetupValues> EditRadioSetup(
      const radio_counters::RadioSetupValues& preset) override {
    radio_preset = preset;
    return std::nullopt;
  }
  std::vector<uint32_t> single_readings;
  // Recorded apart from the queue, so a test can tell a single reading from a command that queues
  // a task.
  bool StartSingleReading(uint32_t id) override {
    single_readings.push_back(id);
    return true;
  }
  // Returns n bytes of task i starting at packet byte 10, widened to int so that a failed
  // comparison prints numbers. Payload(0, 2) gives packet[10] and packet[11] of the oldest task. A
  // missing task makes at() throw; 10 + n has to stay within the packet.
  std::vector<int> Payload(size_t i, size_t n) const {
    std::vector<int> out;
    for (size_t k = 0; k < n; ++k) out.push_back(queue.Tasks().at(i)->packet[10 + k]);
    return out;
  }
};

// A packet of meter 10-123 of `type` with the bytes from 5 on.
BUFFER_PACKET MenuPacket(uint8_t type, std::initializer_list<uint8_t> from5, uint8_t length = 40) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = type;
  p.Packet[2] = 123;
  p.Packet[3] = 0;
  p.Packet[4] = 10;
  size_t i = 5;
  for (uint8_t b : from5) p.Packet[i++] = b;
  p.Info.Source = 1;
  p.Info.Level = 80;
  return p;
}

// A window with one tile on a record of `kind`.
struct MenuStand {
  explicit MenuStand(uint8_t kind, uint8_t version = 30) {
    // Has to come before the first QWidget, since Qt widgets cannot be created without a
    // QApplication.
    testsupport::EnsureApp();
    record.SetBlockId(123 + 10 * 65536);
    record.SetKind(kind);
    record.Version = version;
    owner = std::make_unique<QWidget>();
    owner->resize(300, 200);
    // The parent owns the tile and deletes it, so `tile` is a plain pointer that must not be
    // deleted here.
    tile = new TFrameCnt(owner.get(), record);
    tile->SetBench(&bench, nullptr);
    owner->show();
  }
  // Searches all descendants of the menu by object name, so entries of submenus that belong to it
  // are found too. Returns null when no action has that name, and it does not refresh texts or
  // visibility.
  QAction* Item(const char* name) { return tile->CntMenu1->findChild<QAction*>(name); }
  // Runs the menu's popup handler first, because visibility and captions are worked out there from
  // the record's present state. isVisible() on a QAction is the item's own flag and does not need
  // the menu to be on screen. False means hidden or no action of that name.
  bool Shown(const char* name) {
    CntMenu1Popup(*tile);
    QAction* a = Item(name);
    return a && a->isVisible();
  }
  // Declaration order matters: members die in reverse, so `owner`, and the tile with it, goes
  // before the bench and the record that the tile refers to.
  radio_counters::MeterTile record;
  MenuBench bench;
  std::unique_ptr<QWidget> owner;
  TFrameCnt* tile = nullptr;
};

// Replaces the function that runs modal dialogs for the length of a block and puts the previous
// one back on the way out, also when an ASSERT returns early. The runner gets the dialog, acts on
// its controls and returns the result code, so no one has to click. Lambdas that capture locals by
// reference must not outlive them, hence the tight blocks around each use.
struct ModalScope {
  explicit ModalScope(ModalRunner runner) : previous(foundation::SetModalRunner(std::move(runner))) {}
  ~ModalScope() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

// Dumps the first sheet's cells A1 to G4 as text, one line per cell after a line with the sheet
// name. A line holds the reference, the value as Python's repr, the fill colour or "-", then the
// border styles in the order left, top, bottom, right. repr keeps types apart: text appears in
// quotes, a number without them, an empty cell as None.
std::string ReadWorkbook(const testsupport::TempDir& dir, const std::string& workbook) {
  const std::string script = dir.File("read.py");
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before python3 opens it. The script's strings use single quotes because a closing parenthesis
  // followed by a double quote would end the raw literal.
  std::ofstream(script) << R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print('sheet', ws.title)
for row in ws.iter_rows(min_row=1, max_row=4, max_col=7):
    for c in row:
        fill = c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else '-'
        b = c.border
        print(c.coordinate, repr(c.value), fill, b.left.style, b.top.style, b.bottom.style, b.right.style)
)";
  const std::string out = dir.File("out.txt");
  // A readable text instead of an empty string, so that the assertions that print the dump show
  // why they failed.
  if (!testsupport::RunProgram({"/usr/bin/python3", script, workbook}, out)) return "python3 failed";
  return testsupport::ReadFileBytes(out);
}

// The line of cell `ref` in the read-back.
std::string CellLine(const std::string& text, const std::string& ref) {
  const size_t at = text.find("\n" + ref + " ");
  if (at == std::string::npos) return {};
  const size_t end = text.find('\n', at + 1);
  return text.substr(at + 1, end - at - 1);
}

}  // namespace

// The top level of the tile's menu in its order ("-" a separator); the
// single reading starts the workbench's read packet to the tile's meter and
// is hidden where the radio interface is.
TEST(TileMenuGui, TopLevelItemsStandInTheirOrderAndSingleReadingGoesToTheMeter) {
  MenuStand s(radio_counters::kKindIrbas);
  std::vector<std::string> names;
  // actions() lists the top level only, so entries of submenus do not enter the comparison.
  for (QAction* a : s.tile->CntMenu1->actions()) {
    names.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
  }
  const std::vector<std::string> order = {
      "pmParams",       "pmChangeNum",  "pmDelete",        "pmOpenClap",      "pmCloseClap",     "-",
      "pmTdvk",         "pmRetrans",    "pmIrbas",         "pmMerc230",       "pmLobus",         "pmOvk",
      "pmKermo",        "pmRadioSetup", "mProgMicrochip",  "pmEPROM",         "pmSingleReading", "pmParMon",
      "pmAddToGraph",   "pmLast",       "pmViewPacketLog", "pmGraphRssi",     "pmFraphRssi1",    "pmUseRetrans",
      "pmReport"};
  EXPECT_EQ(names, order);
  // The LOBUS archive reads under their own names.
  ASSERT_NE(s.Item("pmLobusArchivB"), nullptr);
  EXPECT_EQ(s.Item("pmLobusArchivB")->text().toStdString(), "Прочитать все ...");
  ASSERT_NE(s.Item("mLobusReadArchiveAll"), nullptr);
  EXPECT_EQ(s.Item("mLobusReadArchiveAll")->text().toStdString(), "Прочитать все...");
  ASSERT_TRUE(s.Shown("pmSingleReading"));
  EXPECT_EQ(s.Item("pmSingleReading")->text().toStdString(), "Однократное считывание");
  s.Item("pmSingleReading")->trigger();
  // The id is 123 + 10 * 65536 = 655483, the year in the upper 16 bits and the number in the
  // lower.
  EXPECT_EQ(s.bench.single_readings, std::vector<uint32_t>{123 + 10 * 65536});
  EXPECT_EQ(s.bench.queue.Count(), 0) << "no task is queued";

  MenuStand merc203(radio_counters::kKindMerc203);
  EXPECT_FALSE(merc203.Shown("pmSingleReading"));
  MenuStand merc230(radio_counters::kKindMerc230);
  merc230.record.LastData.Packet[5] = 12;
  EXPECT_FALSE(merc230.Shown("pmSingleReading")) << "a Mercury 230 on a TDV-E-03";
}

// Each block makes a stand of one kind and then changes the record in place. Versions are tried on
// both sides of their limits, 21 and 22 for IRBAS, 69 and 70 for TDVK, so moving a limit by one
// breaks a check.
TEST(TileMenuGui, ItemsFollowTheMeterKind) {
  {
    MenuStand s(radio_counters::kKindIrbas, 21);
    EXPECT_TRUE(s.Shown("pmIrbas"));
    EXPECT_FALSE(s.Shown("pmLobus"));
    EXPECT_FALSE(s.Shown("pmReadDayArch")) << "version 21 keeps no archive";
    s.record.Version = 22;
    EXPECT_TRUE(s.Shown("pmReadDayArch"));
    EXPECT_TRUE(s.Shown("pmRadioSetup"));
    EXPECT_FALSE(s.Shown("pmReport"));
  }
  {
    MenuStand s(radio_counters::kKindTdvk, 69);
    EXPECT_TRUE(s.Shown("pmTdvk"));
    EXPECT_FALSE(s.Shown("pmTdvkReadDayArchive"));
    s.record.Version = 70;
    EXPECT_TRUE(s.Shown("pmTdvkReadDayArchive"));
    EXPECT_FALSE(s.Shown("pmRetrans"));
    s.record.Model = 3;
    s.record.ModelValid = 1;
    EXPECT_TRUE(s.Shown("pmRetrans")) << "an IRBAS-UV retransmitter";
    // Item() does not run the popup handler; the caption read here is the one left by the Shown()
    // call just above. The same order holds for the relay and retransmitter captions of the
    // Mercury 230 below.
    EXPECT_EQ(s.Item("pmOpenClap")->text().toStdString(), "Открыть клапан");
  }
  {
    MenuStand s(radio_counters::kKindMerc230);
    s.record.LastData.Packet[5] = 10;
    EXPECT_FALSE(s.Shown("pmTdvk")) << "a Mercury 230 on a TDV-E-03";
    EXPECT_EQ(s.Item("pmOpenClap")->text().toStdString(), "Включить реле ТДВ-Э-03 (замкнуть)");
    EXPECT_EQ(s.Item("pmChangeNum")->text().toStdString(), "Изменить номер ретранслятора...");
    EXPECT_TRUE(s.Shown("pmReport"));
    EXPECT_FALSE(s.Shown("pmRadioSetup"));
  }
  {
    MenuStand s(radio_counters::kKindLobus);
    EXPECT_TRUE(s.Shown("pmLobus"));
    EXPECT_FALSE(s.Shown("pmIrbas"));
  }
}

// Commands from the menu queue their tasks; the answers open their windows.
TEST(TileMenuGui, LobusMenuCommandsQueueAndAnswersOpenTheirWindows) {
  // One stand serves the whole test, so tasks pile up and the index given to Payload is the count
  // of commands accepted so far. A refused entry must leave the count unchanged. Every Expect has
  // to precede its trigger(), because the menu handler opens its boxes before trigger() returns.
  MenuStand s(radio_counters::kKindLobus);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "74659");
  dialogs.Expect(foundation::FieldRangeMessage("74659", 74660, 108790), IDOK);
  s.Item("pmLobusPressure")->trigger();
  EXPECT_EQ(s.bench.queue.Count(), 0) << "74659 is refused with the range";
  dialogs.Expect("", IDOK, "101325");
  s.Item("pmLobusPressure")->trigger();
  ASSERT_EQ(s.bench.queue.Count(), 1);
  // 101325 is 0x00018BCD and travels low byte first, which gives CD 8B 01 00 at the end. The
  // refused 74659 lies one below the lower limit of 74660.
  EXPECT_EQ(s.bench.Payload(0, 8), (std::vector<int>{16, 8, 0, 2, 0xCD, 0x8B, 0x01, 0x00}));
  dialogs.Expect("", IDOK, "12.5");
  s.Item("pmToInd")->trigger();
  ASSERT_EQ(s.bench.queue.Count(), 2);
  // The four characters of "12.5" become four words in order, 0x06, 0x5B, 0x80 and 0x6D, each
  // followed by a zero high byte. The point takes a word of its own.
  EXPECT_EQ(s.bench.Payload(1, 14), (std::vector<int>{16, 110, 0, 9, 5, 0, 0x06, 0, 0x5B, 0, 0x80, 0, 0x6D, 0}));
  // Six hex digits make only three bytes; four bytes need eight digits, so the entry is refused
  // and nothing is queued.
  dialogs.Expect("", IDOK, "abcdef");
  dialogs.Expect("Следует ввести 4 байта в HEX виде без пробелов", IDOK);
  s.Item("pmOpenLobusLock")->trigger();
  EXPECT_EQ(s.bench.queue.Count(), 2);
  dialogs.Expect("", IDOK, "13");
  s.Item("pmLobusArch1")->trigger();
  ASSERT_EQ(s.bench.queue.Count(), 3);
  EXPECT_EQ(s.bench.Payload(2, 4), (std::vector<int>{4, 0x18, 0x01, 11}));

  // The set-time dialog, answered by the engineer.
  {
    // The int casts are needed: a lambda without a declared return type must return the same type
    // on every path, and QDialog::Rejected alone is an enum.
    ModalScope modal([](QDialog& dialog) {
      auto* d = dynamic_cast<TFormSelDateTime*>(&dialog);
      if (!d) return int(QDialog::Rejected);
      d->UpDownYear->setValue(2025);
      // The list index counts from 0, so 1 is February and agrees with the date picked in the
      // calendar.
      d->ComboBoxMonth->setCurrentIndex(1);
      d->MonthCalendar1->setSelectedDate(QDate(2025, 2, 14));
      d->UpDownHour->setValue(9);
      d->UpDownMin->setValue(5);
      testsupport::Screenshot(*d, "tile_sel_date_time");
      return int(QDialog::Accepted);
    });
    s.Item("pmSetLobusTime")->trigger();
  }
  ASSERT_EQ(s.bench.queue.Count(), 4);
  // After the first four bytes come six words, low byte first: seconds 0, minutes 5, hours 9, day
  // 14, month 2 and year 0x07E9, which is 2025.
  EXPECT_EQ(s.bench.Payload(3, 16),
            (std::vector<int>{16, 15, 0, 6, 0, 0, 5, 0, 9, 0, 14, 0, 2, 0, 0xE9, 0x07}));

  // The HOLDING answer with an exception: a parameter-value window.
  s.record.WaitFlags[2] |= 0x04;
  // Packet byte 10 gets 0x83, function 3 with its top bit set, which is how MODBUS marks an
  // exception answer. The 2 in the message is the exception code.
  s.record.ProcessPacket(MenuPacket('B', {30, 0, 0, 0, 0, 0x83, 0, 0, 2, 2}), 1, &s.bench);
  TFormParVal* values = FindParValForm(s.record.IdValue());
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->StringGrid1->rowCount(), 2);
  EXPECT_EQ(values->StringGrid1->item(1, 1)->text().toStdString(), "Исключительная ошибка MODBUS: 2");
  EXPECT_EQ(values->StringGrid1->item(1, 1)->background().color(), QColor(255, 206, 206));
  testsupport::Screenshot(*values, "tile_par_val");
  values->close();
  testsupport::PumpEventsUntil([&] { return FindParValForm(s.record.IdValue()) == nullptr; });
}

TEST(TileMenuGui, PressureCorrectionAnswerAndRadioSetupFromTheMenu) {
  MenuStand s(radio_counters::kKindIrbas);
  testsupport::ScriptedDialogs dialogs;
  // FormPCorr is a global pointer to the one correction window. It is null until an answer opens
  // the window, hence the ASSERT before it is used.
  s.record.ProcessPacket(MenuPacket('O', {30, 67, 2, 0xF1, 0x0E}), 1, &s.bench);
  ASSERT_NE(FormPCorr, nullptr);
  EXPECT_EQ(FormPCorr->LabelSerNum->text().toStdString(), s.record.IdText());
  EXPECT_EQ(FormPCorr->windowTitle().toStdString(), "Коэффициент коррекции по давлению");
  testsupport::Screenshot(*FormPCorr, "tile_pcorr");
  FormPCorr->close();
  // The pointer is not expected to clear within close() itself, so events are pumped until it does
  // and the window does not linger into the next test.
  testsupport::PumpEventsUntil([] { return FormPCorr == nullptr; });

  // "Записать" of the radio interface offers the defaults of a meter never read.
  s.Item("pmSetupRadio")->trigger();
  // Stops the test if the menu never reached EditRadioSetup, as the checks below dereference the
  // optional.
  ASSERT_TRUE(s.bench.radio_preset);
  EXPECT_EQ(s.bench.radio_preset->PowerDeviation, 0x50);
  EXPECT_EQ(s.bench.radio_preset->BandwidthLna, 0x87);
  EXPECT_EQ(s.bench.radio_preset->FrequencyDivider, 1568);
  EXPECT_FALSE(s.bench.radio_preset->PowerFromMeter || s.bench.radio_preset->FrequencyFromMeter ||
               s.bench.radio_preset->BandwidthFromMeter);
  EXPECT_EQ(s.bench.queue.Count(), 0) << "cancelled";

  // "Прочитать" queues the read of 6..13 and counts.
  s.Item("mAskRadio")->trigger();
  ASSERT_EQ(s.bench.queue.Count(), 1);
  // The pair is first address and count: 6 and 8 cover 6 to 6 + 8 - 1 = 13.
  EXPECT_EQ(s.bench.Payload(0, 2), (std::vector<int>{6, 8}));
  EXPECT_TRUE(s.tile->ImageOK->isVisibleTo(s.tile));
}

TEST(TileMenuGui, DayArchiveIntervalAndRetransmitterChoosers) {
  MenuStand s(radio_counters::kKindIrbas, 30);
  // Counts the dialogs that really appeared. Without it the empty queue below would also be seen
  // if the menu item did nothing at all.
  int shown = 0;
  {
    ModalScope modal([&](QDialog& dialog) {
      auto* d = dynamic_cast<TSelDate*>(&dialog);
      if (!d) return int(QDialog::Rejected);
      ++shown;
      EXPECT_EQ(d->windowTitle().toStdString(), "Выбор интервала");
      EXPECT_EQ(d->MonthCalendarTo->selectedDate(), QDate::currentDate().addDays(-1));
      testsupport::Screenshot(*d, "tile_sel_date");
      return int(QDialog::Rejected);
    });
    s.Item("pmReadDayArch")->trigger();
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(s.bench.queue.Count(), 0) << "Cancel reads nothing";

  // With "Доступ через ретранслятор" the route is asked; a cancelled
  // dialog sends nothing, and OK with the box clear sends directly.
  s.tile->pmUseRetrans->setChecked(true);
  int routes = 0;
  // Two passes over the same command: the first cancels and must leave the queue empty, the second
  // accepts and must add exactly one task. Each pass installs its own runner, which answers with
  // that pass's button.
  for (const int button : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    ModalScope modal([&](QDialog& dialog) {
      auto* d = dynamic_cast<TSelRetrans*>(&dialog);
      if (!d) return int(QDialog::Rejected);
      ++routes;
      EXPECT_FALSE(d->FrameRetrans1->CheckBoxUseRetrans->isChecked());
      EXPECT_EQ(d->GetRetransAddr().Enabled, 0) << "the box clear gives an empty address";
      if (button == int(QDialog::Rejected)) testsupport::Screenshot(*d, "tile_sel_retrans");
      return button;
    });
    s.Item("pmReadIrbas")->trigger();
    if (button == int(QDialog::Rejected)) EXPECT_EQ(s.bench.queue.Count(), 0) << "Cancel sends nothing";
  }
  EXPECT_EQ(routes, 2);
  ASSERT_EQ(s.bench.queue.Count(), 1);
  EXPECT_EQ(s.bench.queue.Tasks()[0]->retrans.Enabled, 0);

  // A typed name with a slip is refused in a box and the dialog stays; the
  // command goes through the block named whole, never the slip's digits.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Неверный номер радиоблока: 22-7x", IDOK);
    ModalScope modal([](QDialog& dialog) {
      auto* d = dynamic_cast<TSelRetrans*>(&dialog);
      if (!d) return int(QDialog::Rejected);
      d->FrameRetrans1->CheckBoxUseRetrans->setChecked(true);
      d->FrameRetrans1->ComboBox1->setEditText("22-7x");
      auto* ok = d->findChild<QPushButton*>("ButtonOK");
      if (!ok) return int(QDialog::Rejected);
      // Clicks the real OK button, so the dialog's own check of the typed name runs. Returning
      // Accepted straight away would skip it.
      ok->click();
      EXPECT_NE(d->result(), int(QDialog::Accepted)) << "the slip keeps the dialog open";
      d->FrameRetrans1->ComboBox1->setEditText("22-7");
      ok->click();
      // Hands back the dialog's own result rather than a fixed Accepted. If the corrected name
      // were refused too, no second task would be queued and the count below would show it.
      return d->result();
    });
    s.Item("pmReadIrbas")->trigger();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  ASSERT_EQ(s.bench.queue.Count(), 2);
  const radio::RETRANS_ADDR routed = s.bench.queue.Tasks()[1]->retrans;
  EXPECT_EQ(routed.Enabled, 1);
  // The typed text is year-number, so "22-7" gives year 22 and number 7, the same order as in
  // "10-123".
  EXPECT_EQ(routed.Id.Year, 22);
  EXPECT_EQ(routed.Id.Number, 7);
}

TEST(TileMenuGui, Mercury203ReportReadBackWithOpenpyxl) {
  testsupport::TempDir dir;
  MenuStand s(radio_counters::kKindMerc203);
  s.record.ProcessPacket(MenuPacket('5', {12, 0, 0, 0, 0, 0xDC, 0, 0, 0x30, 0x39, 0, 0, 0x00, 0x01, 0x23, 0x45}, 34),
                         1, nullptr);
  // The report's layout depends on the meter kind, so the test goes on only if processing the
  // packet left the record a Mercury 203.
  ASSERT_EQ(s.record.Kind, radio_counters::kKindMerc203);
  const std::string book = dir.File("merc203.xlsx");
  ASSERT_TRUE(TileReport(*s.tile, book));
  const std::string text = ReadWorkbook(dir, book);
  // A sheet name keeps the 31 characters a workbook allows.
  EXPECT_NE(text.find("sheet Электроcчётчик Меркурий-203 (20\n"), std::string::npos) << text;
  // The four words at the end are the left, top, bottom and right borders. A1 is the frame's top
  // left corner, so left and top are thick and the other two absent.
  EXPECT_EQ(CellLine(text, "A1"), "A1 'Ретранслятор: 10-123' FFD0E8FF thick thick None None") << text;
  EXPECT_EQ(CellLine(text, "A2"), "A2 'Меркурий-203 (206)' - thick None None None");
  EXPECT_NE(CellLine(text, "D1").find("D1 'Дата' FFD0E8FF"), std::string::npos) << text;
  const char* const heads[] = {"Серийный номер", "Тарифов", "Реле", "Тариф 1", "Тариф 2", "Тариф 3", "Тариф 4"};
  for (int c = 0; c < 7; ++c) {
    const std::string ref = std::string(1, static_cast<char>('A' + c)) + "3";
    const std::string line = CellLine(text, ref);
    // The compared length is the reference plus 3, for one space and two quotes, plus the heading
    // in bytes. For C3 with "Реле" that is 2 + 3 + 8 = 13, as each Cyrillic letter takes two bytes
    // in UTF-8.
    EXPECT_EQ(line.substr(0, ref.size() + 3 + std::string(heads[c]).size()), ref + " '" + heads[c] + "'") << line;
    EXPECT_NE(line.find("FFD0E8FF"), std::string::npos) << line;
  }
  // Row 4: light yellow values; thin inner borders, the thick frame outside.
  EXPECT_EQ(s.record.Merc203AddressText(), "12345");
  EXPECT_EQ(CellLine(text, "A4"), "A4 12345 FFFFFFCA thick thin thick thin") << "a number-like text is a number";
  EXPECT_EQ(CellLine(text, "D3"), "D3 'Тариф 1' FFD0E8FF thin thin thin thin");
  EXPECT_NE(CellLine(text, "G4").find("FFFFFFCA thin thin thick thick"), std::string::npos) << text;
  EXPECT_EQ(CellLine(text, "G1"), "G1 None - None thick None thick");
}

TEST(TileMenuGui, Merc230ParametersFileListsTheElementsInTheOrderReceived) {
  testsupport::TempDir dir;
  testsupport::ScriptedDialogs dialogs;
  MenuStand s(radio_counters::kKindMerc230);
  // Builds an element answer in which only three bytes vary: the serial's low byte goes to packet
  // byte 11, the code to byte 15 and the value to byte 18.
  auto merc230 = [](uint8_t serial_low, uint8_t code, uint8_t value) {
    return MenuPacket('5', {12, 0, 0, 0, 0, 0xDD, serial_low, 0, 0, 0, code, 0, 0, value, 0}, 22);
  };
  // Serial 3 is sent before serial 1 on purpose: a file sorted by serial would list them the other
  // way round, so the check below can tell order of receipt from sorted order.
  s.record.ProcessPacket(merc230(3, 2, 30), 1, nullptr);
  s.record.ProcessPacket(merc230(1, 1, 10), 2, nullptr);
  ASSERT_EQ(s.record.MercElements.size(), 2u);
  ASSERT_TRUE(radio_counters::WriteMerc230Params(s.record, dir.File("Merc230.txt")));
  const std::string text = testsupport::ReadFileBytes(dir.File("Merc230.txt"));
  const std::string first = "№ " + radio::MercurySerialToText(3) + ": ";
  const std::string second = "№ " + radio::MercurySerialToText(1) + ": ";
  EXPECT_EQ(text.rfind("Получены следующие параметры электросчётчиков:\r\n", 0), 0u);
  ASSERT_NE(text.find(first), std::string::npos);
  EXPECT_LT(text.find(first), text.find(second));
  // One heading line and one line for each of the two elements, each ending in a line feed.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  // A disk that fills half way keeps the old file whole and says so.
  sys::SetWriteFaultHookForTests([](const std::string&) { return 10; });
  dialogs.Expect("Merc230.txt", IDOK);
  // The extra element makes the new text differ from the old file. Otherwise an unchanged file
  // would prove nothing about the failed write.
  s.record.MercElements.push_back({5, 1, 1});
  TileMerc230Params(*s.tile, dir.File(""));
  // The hook was set through a global setter, so it has to be removed here or it would also break
  // writes made later in the same program.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("Merc230.txt")), text);
}

namespace {

// snprintf bounds both names to their arrays and terminates them; sizeof gives the capacity
// because the fields are arrays, not pointers. The block name is filled only when a server name is
// given, as direct receivers are labelled by site and address.
TTDVE Receiver(uint8_t source, uint8_t address, uint8_t level, const char* server = "", uint8_t restricted = 0) {
  TTDVE r;
  r.Source = source;
  r.Address = address;
  r.Level = level;
  r.Restricted = restricted;
  std::snprintf(r.ServerName, sizeof r.ServerName, "%s", server);
  std::snprintf(r.TdveName, sizeof r.TdveName, "%s", *server ? "ТДВ-Э 7" : "");
  return r;
}

// The receiver items of the tile's receiver menu, after the two fixed ones.
std::vector<QAction*> ReceiverItems(TFrameCnt& tile) {
  std::vector<QAction*> out;
  for (QAction* a : tile.PopupMenu1->actions())
    if (a != tile.pmAnyTdve && a != tile.pmMax) out.push_back(a);
  return out;
}

}  // namespace

// The receiver menu of the receiver count lists the blocks hearing the
// meter; the one chosen there is the block the tile's commands go through.
TEST(TileMenuGui, ReceiverMenuChoosesTheBlockCommandsGoThrough) {
  MenuStand s(radio_counters::kKindTdvk, 70);
  // The receiver's Source indexes this list from 0, so source 1 is shown as "Котельная" and source
  // 2 as "Склад". Entry 0 is not used by the receivers below.
  s.bench.sites = {"Объект", "Котельная", "Склад"};
  s.bench.clients = {"live"};
  s.record.Receivers = {Receiver(1, 5, 60), Receiver(2, 7, 120), Receiver(254, 0, 90, "gone"),
                        Receiver(254, 0, 100, "live"), Receiver(254, 0, 110, "live", 1)};
  s.tile->Refresh();

  // The menu opens from the receiver count with the choice marked.
  emit s.tile->LabelBlockRssiCnt->customContextMenuRequested(QPoint(2, 2));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return s.tile->PopupMenu1->isVisible(); }));
  s.tile->PopupMenu1->hide();
  EXPECT_EQ(s.tile->pmAnyTdve->text().toStdString(), "Любой ТДВ-Э");
  EXPECT_EQ(s.tile->pmMax->text().toStdString(), "Выбирать с наибольшим уровнем сигнала");
  EXPECT_TRUE(s.tile->pmAnyTdve->isChecked());
  std::vector<QAction*> items = ReceiverItems(*s.tile);
  ASSERT_EQ(items.size(), 5u);
  const std::string level60 = "\tУровень=" + radio::RssiToText(60, false) + " дб";
  EXPECT_EQ(items[0]->text().toStdString(), "Котельная$5" + level60);
  EXPECT_EQ(items[1]->text().toStdString(), "Склад$7\tУровень=" + radio::RssiToText(120, false) + " дб");
  EXPECT_NE(items[2]->text().toStdString().find("gone:ТДВ-Э 7 (недоступен)\tУровень="), std::string::npos)
      << "no client of that packet server runs";
  EXPECT_EQ(items[3]->text().toStdString().find("(недоступен)"), std::string::npos);
  EXPECT_NE(items[4]->text().toStdString().find(" (недоступен)\t"), std::string::npos) << "read-only account";

  // One choice in the receiver menu with the state and route it must lead to. `choice` is the
  // value stored in the record: an index from 0, -1 for any block or -2 for the strongest.
  struct Case {
    const char* what;
    int item;  // receiver item; -1 "Любой ТДВ-Э", -2 the strongest
    int32_t choice;
    uint8_t source;
    uint8_t address;
    uint8_t level;
  };
  // The order counts, since the choice carries over from case to case. The read-only receiver is
  // tried right after "strongest", so its fall back to -1 is a real change from -2. The strongest
  // is the second receiver with level 120, above 60, 90, 100 and 110.
  const Case cases[] = {
      {"first receiver", 0, 0, 1, 5, 60},
      {"second receiver", 1, 1, 2, 7, 120},
      {"strongest", -2, -2, 2, 7, 120},
      {"read-only receiver falls back to any", 4, -1, 0, 0, 0},
      {"any", -1, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.tile->PopupMenu1Popup();
    items = ReceiverItems(*s.tile);
    QAction* item = c.item == -1 ? s.tile->pmAnyTdve : c.item == -2 ? s.tile->pmMax : items.at(c.item);
    item->trigger();
    EXPECT_EQ(s.record.ReceiverChoice, c.choice);
    // Tasks accumulate over the cases. Checking that exactly one was added makes back() the task
    // of this command and not one left by an earlier case.
    const size_t before = s.bench.queue.Tasks().size();
    s.Item("pmOpenClap")->trigger();
    ASSERT_EQ(s.bench.queue.Tasks().size(), before + 1);
    const TTDVE& route = s.bench.queue.Tasks().back()->route;
    EXPECT_EQ(route.Source, c.source);
    EXPECT_EQ(route.Address, c.address);
    EXPECT_EQ(route.Level, c.level);
    // The menu opened again marks the choice.
    s.tile->PopupMenu1Popup();
    items = ReceiverItems(*s.tile);
    EXPECT_EQ(s.tile->pmAnyTdve->isChecked(), c.choice == -1);
    EXPECT_EQ(s.tile->pmMax->isChecked(), c.choice == -2);
    // -1 and -2 equal no index, so for those two choices every receiver item must be unchecked.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->isChecked(), static_cast<int32_t>(i) == c.choice);
  }

  // With one receiver the commands go through it whatever the menu says.
  s.record.Receivers = {Receiver(1, 9, 70)};
  s.tile->PopupMenu1Popup();
  s.tile->pmAnyTdve->trigger();
  s.Item("pmCloseClap")->trigger();
  // "Any" gave address 0 while five receivers were listed; with a single one the same choice must
  // give that block's address, 9.
  EXPECT_EQ(s.bench.queue.Tasks().back()->route.Address, 9);
}

// While a tile's box or dialog is up, each counter window that stays on top
// (the counters window family: the information window and the counter
// table) steps down, and stays on top again afterwards; a window that was
// not on top is left as it was.
TEST(TileMenuGui, CounterWindowsOnTopStepDownWhileATileDialogIsUp) {
  testsupport::EnsureApp();
  struct Case {
    const char* what;
    bool table_on_top;
    bool info_on_top;
  };
  const Case cases[] = {
      {"table on top", true, false},
      {"information window on top", false, true},
      {"both on top", true, true},
      {"neither", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Creating the window also sets the global CntTable, and TCntInfo does the same with CntInfo.
    // Both are made anew for each case so that no flag carries over.
    auto* table = new TCntTable(nullptr);
    auto* info = new TCntInfo(nullptr);
    ASSERT_EQ(CntTable, table);
    ASSERT_EQ(CntInfo, info);
    if (c.table_on_top) table->pmOnTop->trigger();  // the table's own "Поверх остальных окон"
    // Set before show(), because changing window flags hides a widget that is already visible.
    info->setWindowFlag(Qt::WindowStaysOnTopHint, c.info_on_top);
    info->show();
    const auto on_top = [](QWidget* w) { return (w->windowFlags() & Qt::WindowStaysOnTopHint) != 0; };
    {
      // The constructor takes the stay-on-top flag away and the destructor gives it back, so the
      // inner braces mark the time a dialog would be up. The checks after the block need the scope
      // to have ended.
      MODAL_WIN_CNT scope;
      EXPECT_FALSE(on_top(table));
      EXPECT_FALSE(on_top(info));
    }
    EXPECT_EQ(on_top(table), c.table_on_top);
    EXPECT_EQ(on_top(info), c.info_on_top);
    // Deleted by hand as neither window has a parent. The destructors must also clear the globals,
    // or the next case and later tests would meet dangling pointers.
    delete table;
    delete info;
    EXPECT_EQ(CntTable, nullptr);
    EXPECT_EQ(CntInfo, nullptr);
  }
}
