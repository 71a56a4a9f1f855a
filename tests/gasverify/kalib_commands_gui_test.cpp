// The verification window's commands to the meters and its hand-overs, as
// the operator uses them: the popups of the heard list and the place grid
// queue their writes on the radio block window's queue (a recording fake
// here), the corrections and expected errors through their dialog, the key
// fob's number, the valves opened before a run, the report programs (stubs
// that record their argument) and the exports.

#include "gasverify/ui/kalib_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/meter_table.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/kalib_form.h"
#include "gasverify/ui/test_export_form.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"
#include "support/event_pump.h"

namespace kalib_commands_gui {

using namespace gasverify_ui;
using gasverify::kMid;
using gasverify::kQmax;
using gasverify::kQmin;

// Puts the system's decimal separator in place of each point, so an expected text matches what the
// window formats: with a comma separator "1.20" becomes "1,20". The text must hold numbers only,
// as every point in it is replaced.
std::string Local(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

std::string CellText(QTableWidget* grid, int row, int column) {
  const auto* item = grid->item(row, column);
  // QTableWidget has no item for a cell that was never filled; such a cell reads as empty text
  // instead of a null dereference.
  return item ? item->text().toStdString() : std::string();
}

// A 'g' packet of a meter with its status byte.
void Publish(uint32_t serial, uint8_t status = 0x20) {
  BUFFER_PACKET packet;
  std::vector<uint8_t> p(27, 0);
  // The first byte repeats the packet's length.
  p[0] = 27;
  p[1] = 'g';
  // The serial goes low byte first into bytes 2..4: 0xA0001 gives 01 00 0A, the meter shown as
  // 10-1 (high part 0x0A, low 16 bits 1). Bits above 24 are dropped.
  p[2] = serial & 0xFF;
  p[3] = (serial >> 8) & 0xFF;
  p[4] = (serial >> 16) & 0xFF;
  p[10] = 100;
  p[20] = 21;
  // The valve tests read this byte's 0x20 as an open valve and 0x00 as a closed one; the default
  // therefore leaves the valve open.
  p[24] = status;
  packet.SetPacket(p);
  // Without an open window the packet is dropped. With one, the tests pump events until its effect
  // shows instead of reading the window right after the call.
  if (Kalib) Kalib->HandOver(packet);
}

// One command as the fake queue received it. The kind tells which other fields count: litres for
// "value", the codes in data for "corr", the address and bytes in data for "eprom", the parameter
// number in data and its value for "param", the new number in value for "serial". The route is
// filled for "value" and "eprom" only and stays 0 for the others.
struct Task {
  std::string kind;
  uint32_t serial = 0;
  std::vector<uint8_t> data;
  double litres = 0;
  uint32_t value = 0;
  uint8_t route = 0;
};

// Stands in for the radio block window: nothing is sent, each recorded call adds one task, and the
// tests compare the tasks by their order in the vector. It must outlive the window, which is
// opened with its address.
struct FakeWorkbench : gasverify::MeterRadio {
  std::vector<Task> tasks;
  void QueueIrbasValueWrite(const TTDVE& r, uint32_t serial, double litres, bool) override {
    tasks.push_back({"value", serial, {}, litres, 0, r.Address});
  }
  void QueueCounterCorrection(const TTDVE&, uint32_t serial, const gasverify::MeterCorrectionWrite& w) override {
    tasks.push_back({"corr", serial, {uint8_t(w.codes[0]), uint8_t(w.codes[1]), uint8_t(w.codes[2])}});
  }
  // Leaves no task, so a count of the tasks says nothing about this call.
  void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
  bool Present() const override { return true; }
  TTDVE DefaultSendInfo() const override {
    TTDVE r;
    // A recognisable address: a task with route 9 went by this default, one with another route by
    // the place's own reception info.
    r.Address = 9;
    return r;
  }
  void QueueEpromWrite(const TTDVE& r, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string&) override {
    // The cell address is put in front of the data, so one comparison covers both: {67, 0x0A,
    // 0xF5} is two bytes written from address 67.
    std::vector<uint8_t> bytes{address};
    bytes.insert(bytes.end(), data.begin(), data.end());
    tasks.push_back({"eprom", serial, bytes, 0, 0, r.Address});
  }
  void QueueParamWrite(const TTDVE&, uint32_t serial, uint8_t param, uint32_t value) override {
    tasks.push_back({"param", serial, {param}, 0, value});
  }
  void QueueIrbasSerialChange(const TTDVE&, uint32_t serial, uint32_t new_serial) override {
    tasks.push_back({"serial", serial, {}, 0, new_serial});
  }
  void QueueGasValve(const TTDVE&, uint32_t serial, bool close) override {
    tasks.push_back({close ? "close" : "open", serial, {}});
  }
};

// Gives each test its own settings file, data folder and program folder in a temporary directory,
// and restores the program's globals afterwards. The tests leave their window open; TearDown
// deletes it.
class KalibCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // The globals are remembered before they are redirected, as TearDown can only put back what
    // was saved here.
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    saved_data_ = DataFolder;
    saved_program_ = ProgramFolder;
    DataFolder = dir_.File("data/");
    ProgramFolder = dir_.File("bin/");
    std::filesystem::create_directories(DataFolder);
    std::filesystem::create_directories(ProgramFolder);
  }
  void TearDown() override {
    // The runners capture locals of the test body by reference, and those are gone by now, so the
    // runner is taken out before anything else happens.
    foundation::SetModalRunner(nullptr);
    // The window goes while the settings and folders are still the test's own and the fake queue
    // it points to still exists.
    if (Kalib) delete Kalib;
    // An individual window works without the bench's place errors.
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
    // Put back before the fixture's members are destroyed, so the global does not keep pointing at
    // the test's deleted settings object.
    ParamsIni = saved_;
    DataFolder = saved_data_;
    ProgramFolder = saved_program_;
  }
  // Opens the window with meters heard (and placed).
  TKalib* Open(bool individual, const std::vector<uint32_t>& serials, bool place) {
    TKalib* window = OpenKalib(nullptr, individual, &bench_);
    for (uint32_t s : serials) Publish(s);
    // The count equals the number of serials only when they are all different and inside the range
    // the window shows; otherwise this wait fails.
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == QString::number(serials.size()); }));
    // Moves the heard meters to the places in order: the first serial to place 1, the second to
    // place 2.
    if (place) window->SpeedButtonUpClick();
    return window;
  }
  // Declared before the settings object so that it is destroyed after it: the folder is still
  // there when the ini object goes.
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
  std::string saved_data_, saved_program_;
  FakeWorkbench bench_;
};

// Covers the same commands from both popups: the row chosen decides the meter, and the list it was
// chosen in decides the route. Every refusal is checked by the number of tasks staying the same.
TEST_F(KalibCommandsTest, PressureCorrectionAndReadingFromBothListsReachTheWorkbench) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {0xA0001, 0xA0002}, false);
  // Captured by reference, so changing it below changes what the one runner enters in the next
  // dialog.
  double percent = 0.676;
  int shown = 0;
  foundation::SetModalRunner([&](QDialog& d) {
    // A cast to a reference throws if any other dialog comes up, so a wrong dialog cannot pass
    // unnoticed.
    auto& dialog = dynamic_cast<TFormIrbasP&>(d);
    if (shown++ == 0) testsupport::Screenshot(dialog, "gasverify_kalib_pressure_correction");
    dialog.P = percent;
    return int(QDialog::Accepted);
  });
  // The heard list counts its meters from row 0, while the place grid has place 1 in row 1.
  window->StringGridCnt->setCurrentCell(0, 0);
  window->StringGridCnt->findChild<QAction*>("pmWritePCorrCnt")->trigger();
  ASSERT_EQ(bench_.tasks.size(), 1u);
  // After the address come the signed correction byte, here 10, and its bitwise complement: 0x0A
  // and 0xF5.
  EXPECT_EQ(bench_.tasks[0].data, (std::vector<uint8_t>{67, 0x0A, 0xF5}));
  EXPECT_EQ(bench_.tasks[0].serial, 0xA0001u);
  EXPECT_EQ(bench_.tasks[0].route, 9);  // the default sending receiver
  // The placed meter's write goes with its place's reception info.
  window->SpeedButtonUpClick();
  // Set by hand to an address other than the default 9, so the route below shows where it came
  // from.
  window->Bench().Row(2).route.Address = 4;
  percent = -0.5;
  window->StringGrid1->setCurrentCell(2, 1);
  window->StringGrid1->findChild<QAction*>("pmWritePCorr")->trigger();
  ASSERT_EQ(bench_.tasks.size(), 2u);
  // 0xF9 is -7 as a signed byte, and 0x06 is its complement.
  EXPECT_EQ(bench_.tasks[1].data, (std::vector<uint8_t>{67, 0xF9, 0x06}));
  EXPECT_EQ(bench_.tasks[1].serial, 0xA0002u);
  EXPECT_EQ(bench_.tasks[1].route, 4);
  // Beyond the byte: refused with the range.
  percent = 20;
  dialogs.Expect("не принято", IDOK);
  window->StringGrid1->findChild<QAction*>("pmWritePCorr")->trigger();
  EXPECT_EQ(bench_.tasks.size(), 2u);
  // A reading in m3 goes to the workbench in litres, as its queue takes it.
  dialogs.Expect("Введите значение в м.куб. ...", IDOK, "12,5");
  window->StringGridCnt->findChild<QAction*>("pmValueToCnt")->trigger();
  EXPECT_EQ(dialogs.Shown().back().caption, "Показания счетчика 10-1");
  ASSERT_EQ(bench_.tasks.size(), 3u);
  EXPECT_EQ(bench_.tasks[2].kind, "value");
  // 12.5 m3 x 1000 = 12500 litres; the comma is accepted as typed.
  EXPECT_DOUBLE_EQ(bench_.tasks[2].litres, 12500.0);
  dialogs.Expect("Введите значение (литров)...", IDOK, "300");
  window->StringGridCnt->findChild<QAction*>("pmCorrCnt")->trigger();
  ASSERT_EQ(bench_.tasks.size(), 4u);
  EXPECT_EQ(bench_.tasks[3].data, std::vector<uint8_t>{3});
  // This command asks for litres, so 300 goes out unscaled.
  EXPECT_EQ(bench_.tasks[3].value, 300u);
}

TEST_F(KalibCommandsTest, SerialChangeToTheSameTextQueuesNothing) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {0xA0001}, false);
  window->StringGridCnt->setCurrentCell(0, 0);
  // The box offers the present number in its five-digit form, and accepting it unchanged must not
  // cost a radio command.
  dialogs.Expect("Введите новый номер...", IDOK, "10-00001");
  window->StringGridCnt->findChild<QAction*>("mChangeSerNum")->trigger();
  EXPECT_EQ(dialogs.Shown().back().value, "10-00001");
  EXPECT_TRUE(bench_.tasks.empty());
  dialogs.Expect("Введите новый номер...", IDOK, "11-00007");
  window->StringGridCnt->findChild<QAction*>("mChangeSerNum")->trigger();
  ASSERT_EQ(bench_.tasks.size(), 1u);
  // 11-00007 is 11 x 65536 + 7, which is 0xB0007.
  EXPECT_EQ(bench_.tasks[0].value, 0xB0007u);
  // The record keeps the new number beside the old one; the meter is still listed under the number
  // it was heard with.
  EXPECT_EQ(window->Table().Records[0].ReplacementSerial, 0xB0007u);
  // Leaving "от" applies the range: the meter below it leaves the list.
  window->EditFrom->setText("10-02");
  // Setting the text from code does not emit editingFinished, so the signal is sent by hand here.
  emit window->EditFrom->editingFinished();
  // The range goes by the heard number 10-1, not by the replacement 11-00007, which lies above the
  // new lower bound.
  EXPECT_EQ(window->LabelQCnt->text().toStdString(), "0");
  // Either an empty grid or one blank row counts as an empty list.
  EXPECT_EQ(window->StringGridCnt->rowCount() == 0 || CellText(window->StringGridCnt, 0, 0).empty(), true);
}

TEST_F(KalibCommandsTest, ASlipInTheShownRangeRemovesAndHidesNothing) {
  testsupport::ScriptedDialogs dialogs;
  // The shift binds before the or, so these are the meters 10-00300 and 10-00500.
  const uint32_t m300 = 10u << 16 | 300, m500 = 10u << 16 | 500;
  TKalib* window = Open(false, {0xA0001, 0xA0002, m300}, false);
  // As its leading digits "10-2x" would be 10-00002: 10-00300 would leave
  // the list and a meter heard later would stay hidden.
  window->EditTo->setText("10-2x");
  dialogs.Expect("Показать до\nНеверный номер радиоблока: 10-2x\n", IDOK);
  emit window->EditTo->editingFinished();
  EXPECT_EQ(window->LabelQCnt->text().toStdString(), "3");
  // The lookup gives an index from 0, or -1 for a meter that is not in the table.
  EXPECT_GE(gasstand::FindMeterRecord(window->Table(), m300), 0);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  // The range before (10-01..14-00) is still in force.
  Publish(m500);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "4"; }));
  EXPECT_EQ(dialogs.Shown().size(), 1u) << "a packet reads the range without a box";
  // Mended, the range applies.
  window->EditTo->setText("10-00300");
  emit window->EditTo->editingFinished();
  // The upper bound is inclusive: of the four meters 10-00300 stays and only 10-00500 leaves.
  EXPECT_EQ(window->LabelQCnt->text().toStdString(), "3");
  EXPECT_EQ(gasstand::FindMeterRecord(window->Table(), m500), -1);
}

// One dialog class serves both the expected errors and the corrections, so each runner below is
// set for the step that follows it.
TEST_F(KalibCommandsTest, ComputedCorrectionAndTheCorrectionDialogs) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {0xA0001}, true);
  gasverify::BenchRow& row = window->Bench().Row(1);
  row.shown_corrections[kQmax] = Local("1.20");
  // Written with a comma whatever the system separator is; the computation has to read it all the
  // same.
  row.result[kQmax][4] = "-0,30";
  // The expected errors through their dialog: Qmax 0.5.
  foundation::SetModalRunner([](QDialog& d) {
    auto& dialog = dynamic_cast<TFGazCor&>(d);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Ожидаемые погрешности (для расчета коррекции)");
    EXPECT_EQ(dialog.GroupBoxQmax->title().toStdString(), "На максимальном расходе");
    testsupport::Screenshot(dialog, "gasverify_kalib_expected_errors");
    dialog.EditMax->setText("0.5");
    dialog.EditMid->setText("0,25");
    return int(QDialog::Accepted);
  });
  window->findChild<QAction*>("mWaitPog")->trigger();
  // Typed with a comma, stored with the system separator.
  EXPECT_EQ(ini_->ReadString("Kalib", "WaitQmid", ""), Local("0.25"));
  window->CorrectionClick();
  // The shown correction less the measured error plus the expected one: 1.20 - (-0.30) + 0.5 =
  // 2.00. Column 0 is Qmax, 1 is Qmid and 2 is Qmin.
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 0), Local("2.00"));
  // "Задать коррекцию": the three fields, all taken or none.
  foundation::SetModalRunner([](QDialog& d) {
    auto& dialog = dynamic_cast<TFGazCor&>(d);
    testsupport::Screenshot(dialog, "gasverify_kalib_set_correction");
    // The dialog opens with the grid's values, so the correction just computed is what the
    // operator starts from.
    EXPECT_EQ(dialog.EditMax->text().toStdString(), Local("2.00"));
    dialog.EditMin->setText("-1,5");
    dialog.EditMid->setText("0.75");
    dialog.EditMax->setText("1");
    return int(QDialog::Accepted);
  });
  window->StringGridCorr->setCurrentCell(1, 0);
  window->StringGridCorr->findChild<QAction*>("mSetCorr")->trigger();
  // Either separator is accepted, and the grid shows the value again with two decimals.
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 2), Local("-1.50"));
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 1), Local("0.75"));
  foundation::SetModalRunner([](QDialog& d) {
    // Only Qmin is out of range; the other two fields stay as the dialog showed them.
    dynamic_cast<TFGazCor&>(d).EditMin->setText("90");
    return int(QDialog::Accepted);
  });
  dialogs.Expect("90", IDOK);
  window->StringGridCorr->findChild<QAction*>("mSetCorr")->trigger();
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 1), Local("0.75"));  // none taken
  // Poles: 1..6 or refused (0 would reach the correction scale).
  window->StringGrid1->setCurrentCell(1, 1);
  dialogs.Expect("Введите количество полюсов 1-6...", IDOK, "4");
  window->StringGrid1->findChild<QAction*>("mPolus")->trigger();
  EXPECT_EQ(window->Bench().Poles(1), 4);
  dialogs.Expect("Введите количество полюсов 1-6...", IDOK, "0");
  // The second box is the refusal, which names the rejected entry; the four poles set before stay
  // in force.
  dialogs.Expect("0", IDOK);
  window->StringGrid1->findChild<QAction*>("mPolus")->trigger();
  EXPECT_EQ(window->Bench().Poles(1), 4);
}

TEST_F(KalibCommandsTest, ValvesAreOpenedBeforeTheStartAndHoldIt) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {0xA0001}, true);
  uint32_t now = 5000;
  KalibCommands* commands = window->Commands();
  // The test moves the clock itself, so the two-minute wait for a repeated command takes no real
  // time.
  commands->Tick = [&now] { return now; };
  commands->mOpenClapans->setChecked(true);
  EXPECT_TRUE(ini_->ReadBool("Kalib", "OpenClapans", false));
  Publish(0xA0001, 0x00);  // the valve closed
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !bench_.tasks.empty(); }));
  EXPECT_EQ(bench_.tasks[0].kind, "open");
  window->StartClick(kQmax);
  EXPECT_EQ(window->Bench().State(), 0);  // held while the command is pending
  // Exactly 120000 ticks after the command at 5000 is still too early for a repeat.
  now += 120000;
  Publish(0xA0001, 0x00);
  Publish(0xA0001, 0x00);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return commands->Valves().Times(1).command == 5000; }));
  EXPECT_EQ(bench_.tasks.size(), 1u);
  // At 125001 the wait has been exceeded, and the next packet with the valve closed queues the
  // second command.
  now += 1;
  Publish(0xA0001, 0x00);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return bench_.tasks.size() == 2u; }));
  Publish(0xA0001, 0x20);  // open
  // It is the meter's own report of an open valve that ends the wait, not the sending of the
  // command.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !commands->Valves().Pending(1); }));
  window->StartClick(kQmax);
  EXPECT_EQ(window->Bench().State(), 1);
  // The key fob's number: letters give 0 (any key fob) and turn the key fob on.
  window->mUseBrelok->setChecked(false);
  dialogs.Expect("Введите номер брелка (0-любой)...", IDOK, "abc");
  window->findChild<QAction*>("mBrelokNum")->trigger();
  EXPECT_TRUE(window->mUseBrelok->isChecked());
  EXPECT_EQ(ini_->ReadString("Kalib", "BrelokNum", ""), "0");
}

TEST_F(KalibCommandsTest, ReportHandsTheFileToTheReportProgram) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {0xA0001, 0xA0002}, true);
  for (int n : {1, 2}) {
    auto& row = window->Bench().Row(n);
    row.result[kQmax][4] = "0.5";
    row.result[kMid][4] = "0.2";
    // The second meter lacks its Qmin result, which is enough to reject it: only 10-00001 is
    // listed as good.
    row.result[kQmin][4] = n == 1 ? "1.0" : "";
  }
  window->ShowRows();
  const std::string ini = DataFolder + "NJournals.ini";
  const std::string program = ProgramFolder + "NTabler1.exe";
  dialogs.Expect("Не найдена программа отчёта:\n" + program, IDOK);
  window->findChild<QAction*>("mProtocol")->trigger();
  ASSERT_TRUE(std::filesystem::exists(ini));  // written all the same
  EXPECT_EQ(window->StatusText->text().toStdString(), "Имя файла отчёта: " + ini);
  TFastIniFile written(ini);
  EXPECT_EQ(written.ReadString("DATA", "Good", ""), "10-00001");
  EXPECT_EQ(written.ReadString("DATA", "RT2", ""), "Брак");
  const std::string record = dir_.File("args.txt");
  // A shell script under the report program's name; it writes down its arguments, which shows both
  // that it ran and what it was given.
  testsupport::WriteShellScript(program, testsupport::RecordArgumentsScript(record));
  window->findChild<QAction*>("mProtocol")->trigger();
  auto args = testsupport::ReadRecordedArguments(record);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{ini});
  // The tool button "Отчет" does the same.
  std::filesystem::remove(record);
  std::filesystem::remove(ini);
  auto* tool = window->findChild<QPushButton*>("ToolButtonProtocol");
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->text().toStdString(), "Отчет");
  tool->click();
  EXPECT_TRUE(std::filesystem::exists(ini));
  args = testsupport::ReadRecordedArguments(record);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{ini});
  // A hand-over file that cannot be written is told, the old one stays whole
  // and no report program starts on it.
  std::string before;
  ASSERT_TRUE(sys::ReadWholeFile(ini, sys::kArchiveFileLimit, before));
  std::filesystem::remove(record);
  // Changes the report's input, so a write that got through would differ from the text read
  // before.
  window->EditRampa->setText("Z");
  {
    // The fault lasts only for this block, so reading the file back afterwards is not affected by
    // it.
    testsupport::ScopedWriteFault fault(ini, 10);
    dialogs.Expect("Не удалось записать файл " + ini, IDOK);
    window->findChild<QAction*>("mProtocol")->trigger();
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(ini, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(KalibCommandsTest, IndividualReportJudgesTheChosenMeter) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(true, {0xA0001}, true);
  const std::string program = ProgramFolder + "NTabler4.exe";
  const std::string record = dir_.File("args4.txt");
  testsupport::WriteShellScript(program, testsupport::RecordArgumentsScript(record));
  int shown = 0;
  foundation::SetModalRunner([&](QDialog& d) {
    if (shown++ == 0) testsupport::Screenshot(d, "gasverify_kalib_individual_report");
    return int(QDialog::Accepted);
  });
  const std::string ini = DataFolder + "NTabler4.ini";
  // The two values lie on either side of the Qmax limit, which is inclusive: 1.5 passes and 1.51
  // fails.
  for (const char* qmax : {"1.5", "1.51"}) {
    auto& row = window->Bench().Row(1);
    row.result[kQmax][4] = qmax;
    row.result[kMid][4] = "0.2";
    row.result[kQmin][4] = "-1.0";
    window->ShowRows();
    // The current row of the results grid chooses the meter to be reported.
    window->ResultGrid[kQmax]->setCurrentCell(1, 4);
    std::filesystem::remove(record);
    window->findChild<QAction*>("mProtocol")->trigger();  // an individual window: the individual report
    TFastIniFile written(ini);
    const bool passed = std::string(qmax) == "1.5";
    EXPECT_EQ(written.ReadString("DATA", "RESULT", ""), passed ? "годен" : "негоден") << qmax;
    // The default text tells a missing key from an empty one: a passed meter has no REASON at all,
    // not even one left over from an earlier report.
    EXPECT_EQ(written.ReadString("DATA", "REASON", "<absent>"),
              passed ? "<absent>" : "Погрешность Qmax превышает допустимую");
    EXPECT_EQ(written.ReadString("DATA", "SN", ""), "10-00001");
    const auto args = testsupport::ReadRecordedArguments(record);
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{ini});
  }
  // The report for a whole bench is not written from an individual window.
  EXPECT_FALSE(std::filesystem::exists(DataFolder + "NJournals.ini"));
}

TEST_F(KalibCommandsTest, ExportsOfTheResultsAndThePacketTable) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {0xA0001}, true);
  window->Bench().Row(1).result[kQmax][4] = "-1.3";
  window->ShowRows();
  const std::string csv = dir_.File("results.csv");
  // The answers are queued in the order the boxes appear: the file name, the notice that it is
  // saved, the question whether to open it. The last is declined, so no other program is started.
  dialogs.Expect("", IDOK, csv);
  dialogs.Expect("Отчет сохранен в виде файла \nдля Microsoft Excel...", IDOK);
  dialogs.Expect("Открыть сохраненный файл ?", IDNO);
  window->findChild<QAction*>("mExport")->trigger();
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(csv, sys::kArchiveFileLimit, bytes));
  // The export is in windows-1251, while the texts compared here are UTF-8.
  const std::string text = cp::Cp1251ToUtf8(bytes);
  EXPECT_NE(text.find("\"10-00001\";;;-1,3;Ошибка %;Брак;\r\n"), std::string::npos) << text;
  // A missing chart template is told and nothing is started.
  dialogs.Expect("Не найден файл шаблона ...\nGazTemplate.xls", IDOK);
  window->findChild<QAction*>("mGrafExcel")->trigger();
  // The packet table of the page shown goes to the clipboard, a line a row
  // and the header.
  window->Bench().Row(1).packet_rows.push_back({"1", "10:00:00.5", "100", "", "", "", "До теста"});
  window->Bench().Row(1).packet_rows.push_back({"2", "10:00:10.5", "101", "10", "", "1", ""});
  // The rows were changed directly in the bench, so the grids have to be filled again before the
  // copy reads them.
  window->ShowRows();
  // The first page holds the Qmin packets, and the active table is that page's table for place 1.
  window->PageControl2->setCurrentIndex(0);
  EXPECT_EQ(window->Commands()->ActivePacketTable(), window->StringGridPacketMin[1]);
  window->StringGridPacketMin[1]->findChild<QAction*>("pmPackResults")->trigger();
  const std::string clip = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(clip.rfind("№;Время пакета;", 0), 0u) << clip;
  // The fraction of a second is copied with a comma, 10:00:00.5 as 10:00:00,5, and empty cells
  // keep their semicolons so the columns stay aligned.
  EXPECT_NE(clip.find("\r\n1;10:00:00,5;100;;;;До теста;\r\n2;"), std::string::npos) << clip;
  size_t lines = 0;
  // Steps past both characters of each line end. The header and the two rows each end with one,
  // hence three.
  for (size_t p = clip.find("\r\n"); p != std::string::npos; p = clip.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 3u);
  testsupport::Screenshot(*window, "gasverify_kalib_commands");
}

TEST_F(KalibCommandsTest, MultiTestExportFollowsTheWindowsMode) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = Open(false, {}, false);
  window->mKalibrovkaClick();
  std::vector<std::pair<bool, std::string>> seen;
  foundation::SetModalRunner([&](QDialog& d) {
    auto& dialog = dynamic_cast<TExportKlb&>(d);
    // Records what the window set up before the dialog ran: the mode and the folder it would start
    // in.
    seen.emplace_back(dialog.verification, dialog.start_folder);
    // The file is never created; only the folder part of its path matters to the next export.
    dialog.chosen_file = dir_.File("tests/3.klf");
    return int(QDialog::Accepted);
  });
  window->findChild<QAction*>("mExportKlb")->trigger();
  window->findChild<QAction*>("mExportKlb")->trigger();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].first);  // calibration: its pass limits
  EXPECT_EQ(seen[0].second, "");
  // The second export starts in the folder of the file chosen in the first.
  EXPECT_EQ(seen[1].second, dir_.File("tests"));
  window->mPoverkaClick();
  window->findChild<QAction*>("mExportKlb")->trigger();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[2].first);
}

}  // namespace kalib_commands_gui
