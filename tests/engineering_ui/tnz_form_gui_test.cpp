// The TNZ controller window and its line editor against the simulated
// 16-line controller on a pseudo-terminal at 38400 baud: the refresh into
// the coloured grid with the lamp (screenshot), the failed refresh, the
// controller search, address and serial entries, firmware files refused by
// length and an update that runs through, the line editor's table load,
// save and close question, a sensor search that brings a new tile, the
// window closed in the middle of long tasks, and the main-window entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChar>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "engineering/tnz_device.h"
#include "engineering/tnz_model.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/tnz_editor_form.h"
#include "engineering/ui/tnz_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/touch_memory.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_factory.h"
#include "instruments/device_windows.h"
#include "services/current_connection.h"
#include "sim/tnz_sim.h"
#include "support/event_pump.h"
#include "support/hex_records.h"
#include "support/meter_window_test.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormDtEditor;
using engineering_ui::TFormTnz;
using engineering_ui::TFrameDt;
using sim::TnzController;
using testsupport::PumpEventsUntil;

constexpr int kTnzWindowCom = 73;
constexpr int kTnzWait = 30000;

// Builds an eight-byte sensor code: a fixed first byte, the given serial, fixed filler, and in
// byte 7 the CRC-8 of the first seven bytes. Codes from different serials differ in byte 1 and in
// the CRC, so a test can name a sensor by one small number.
TnzController::Code TnzWindowCode(uint8_t serial) {
  TnzController::Code code{0x28, serial, 0x5E, 0x01, 0x02, 0x03, 0x00, 0};
  uint8_t crc = 0;
  for (int i = 0; i < 7; ++i) {
    uint8_t byte = code[i];
    for (int b = 0; b < 8; ++b) {
      // The CRC takes the bits lowest first, with the reflected polynomial 0x8C and a start value
      // of 0, as 1-Wire device codes do. The test of the two low bits has to come before both
      // shifts, which would drop them.
      const bool mix = ((crc ^ byte) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  code[7] = crc;
  return code;
}

// Fixture for the controller window. The simulator meter_ is answered from another thread, so
// tests change or read it through Sim once a window is open; what the window shows is waited for
// by pumping events, because the worker's results arrive through the event loop.
class TnzWindow : public testsupport::MeterWindowTest<TnzController, kTnzWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    // Both values go into the settings before a test opens its window. The time-out is in
    // milliseconds, the unit the window's own prompt gives.
    ParamsIni->WriteInteger("FormTnz", "TimeOut", 300);
    ParamsIni->WriteInteger("FormTnz", "Attempts", 2);
  }
  std::unique_ptr<TFormTnz> Open(const std::string& address = "1") {
    { std::lock_guard<std::mutex> publish(mutex_); }  // the simulator's set-up, to the responder's thread
    std::unique_ptr<QDialog> window = engineering_ui::MakeTnzWindow(nullptr, address, kTnzWindowCom);
    // Ownership passes from the QDialog pointer to a typed one, so that tests can reach the form's
    // own widgets and methods; the returned pointer destroys the window.
    auto form = std::unique_ptr<TFormTnz>(dynamic_cast<TFormTnz*>(window.release()));
    form->resize(1100, 600);
    form->show();
    return form;
  }
  // Colours are written 0xBBGGRR: 0x00FF00 is bright green, 0x008000 dark green and 0x0000FF red.
  // The result is false if the lamp does not reach the colour while events are pumped.
  bool WaitLamp(TFormTnz& form, uint32_t colour) {
    return PumpEventsUntil([&] { return form.LampColour() == colour; });
  }
  bool HasMessage(TFormTnz& form, const std::string& text) {
    for (const std::string& line : form.Messages())
      if (line == text) return true;
    return false;
  }
  template <class F>
  auto Sim(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // Answers for the modal dialogs, queued in the order they will appear. Expect has to come before
  // the click that opens the dialog, since the click does not return until the dialog is answered;
  // Shown keeps those that appeared.
  testsupport::ScriptedDialogs dialogs_;
};

// Checks the corner points of the colour scale: blue at -55, cyan at 1, green at 15, yellow at 30,
// red at 125. Temperatures beyond either end get the colour of that end. Between -55 and 1 green
// grows as 255 * (t + 55) / 56, which for t = 0 gives 14025 / 56 = 250.
TEST(TnzColours, TemperatureScale) {
  const struct {
    int t;
    uint32_t bgr;
  } cases[] = {
      {-55, 0xFF0000},  // blue 255, green 0
      {0, 0xFFFA00},    // blue 255, green (14025) / 56 = 250
      {1, 0x00FF00 | (255u << 16)},
      {15, 0x00FF00},
      {30, 0x00FFFF},   // (255, 255, 0)
      {125, 0x0000FF},  // (255, 0, 0)
      {-100, 0xFF0000},
      {200, 0x0000FF},
  };
  for (const auto& c : cases) EXPECT_EQ(engineering::TemperatureColor(c.t), c.bgr) << c.t;
  // Raw readings are sixteenths of a degree: 345 / 16 = 21.5625, shown as 21.6, and -880 / 16 =
  // -55.0. The flag asks for a plus sign, which zero does not get. The raw value -2032, which
  // would be -127 degrees, is shown as an error.
  EXPECT_EQ(engineering::TnzTemperatureText(345, false), "21.6");
  EXPECT_EQ(engineering::TnzTemperatureText(345, true), "+21.6");
  EXPECT_EQ(engineering::TnzTemperatureText(-880, true), "-55.0");
  EXPECT_EQ(engineering::TnzTemperatureText(0, true), "0.0");
  EXPECT_EQ(engineering::TnzTemperatureText(-2032, true), "ERR");
}

TEST(TnzColours, SerialEntries) {
  uint16_t high = 0, low = 0;
  EXPECT_TRUE(engineering::TnzParseSerial("12-345", &high, &low));
  EXPECT_EQ(high, 12);
  EXPECT_EQ(low, 345);
  // Refused in turn for having no dash, being empty, having a letter in the first half, lacking
  // the second half, and having a first half above 65535, the most a uint16_t holds.
  for (const char* bad : {"12345", "", "a-1", "12-", "70000-1"}) EXPECT_FALSE(engineering::TnzParseSerial(bad, &high, &low)) << bad;
}

TEST_F(TnzWindow, RefreshFillsTheGridAndTheLampFollowsTheReads) {
  meter_.SetTemperatures(0, {345, -2032, 0, -880});
  meter_.SetTemperatures(2, {480});
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00)) << form->LampColour();
  EXPECT_EQ(form->LabelPO->text().toStdString(), "ПО: 1.5");
  EXPECT_EQ(form->LabelCS->text().toStdString(), "КС ПО: BEEF");
  EXPECT_EQ(form->LabelHWID->text().toStdString(), "HWID: 0A31");
  EXPECT_EQ(form->LabelSN->text().toStdString(), "S/N: 12-345");
  EXPECT_EQ(form->LabelAddr->text().toStdString(), "Адрес: 1");
  // Cell takes the column first, then the row. Column n + 1 is line n and row k + 1 is its sensor
  // k; row 0 holds the line captions and column 0 the sensor numbers.
  EXPECT_EQ(form->Cell(1, 0), "Лин.1");
  EXPECT_EQ(form->Cell(0, 0), "№");
  EXPECT_EQ(form->Cell(1, 1), "21.6");
  // The cell's colour is that of the whole degrees: 345 / 16 is 21.5625, coloured as 21, although
  // the text is rounded to 21.6.
  EXPECT_EQ(form->CellColour(1, 1), static_cast<long>(engineering::TemperatureColor(21)));
  EXPECT_EQ(form->Cell(1, 2), "ERR");
  // A failed sensor gets a pale red of its own instead of a colour from the temperature scale.
  EXPECT_EQ(form->CellColour(1, 2), 0xDDDDFF);
  EXPECT_EQ(form->Cell(1, 4), "-55.0");
  EXPECT_EQ(form->Cell(3, 1), "30.0");
  EXPECT_EQ(form->Cell(3, 2), "");  // -2048 ended line 3's column
  EXPECT_EQ(form->Cell(2, 1), "");  // no sensors on line 2
  EXPECT_EQ(form->StringGrid1->rowCount(), 5);
  EXPECT_EQ(form->Cell(0, 4), "4");
  EXPECT_FALSE(testsupport::Screenshot(*form, "engineering_tnz_window").empty());

  // The grid in a workbook: its sheet is named after the window's caption
  // (the characters a sheet name cannot hold made '_', cut to 31).
  {
    const QString caption = form->windowTitle();
    ASSERT_TRUE(caption.startsWith(QString::fromUtf8("ТНЗ   [")));
    QString sheet = caption;
    // Each forbidden character is replaced by exactly one '_', so the caption keeps its length
    // until the cut to 31.
    for (const QChar c : QString("[]:*?/\\")) sheet.replace(c, '_');
    sheet = sheet.left(31);
    const std::string opener = dir_.File("opener.sh");
    testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
    // The export hands its workbook to the program named in this variable. Here that is a script
    // that writes down its arguments, which gives the test the path of the workbook; the variable
    // holds for this block.
    testsupport::ScopedEnv env("ORMIX_OPENER", opener);
    form->findChild<QAction*>("pmMicrosoftEcxel")->trigger();
    const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
    ASSERT_TRUE(args.has_value());
    const std::string script = dir_.File("read.py");
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "print(ws.title)\n"
                             "print(ws['B2'].value)\n";
    // An independent reader opens the workbook. B2 is the second column and second row, the same
    // cell as Cell(1, 1), and it must hold the rounded 21.6, not 21.5625.
    ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, args->at(0)}, dir_.File("out.txt")));
    EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("out.txt")), sheet.toStdString() + "\n21.6\n");
    std::remove(args->at(0).c_str());
  }

  // Each successful refresh switches the lamp between bright and dark green. That lets the test
  // tell a new refresh from the result of the one before, which waiting for the same green could
  // not do.
  form->Renew();
  ASSERT_TRUE(WaitLamp(*form, 0x008000));
  form->Renew();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));

  Sim([](TnzController& m) {
    m.fault = TnzController::Fault::kSilent;
    return 0;
  });
  form->Renew();
  ASSERT_TRUE(WaitLamp(*form, 0x0000FF));
  // A failed refresh also empties the grid down to the caption row and one blank row, so old
  // temperatures are not taken for current ones. This is waited for separately from the lamp, as
  // the two need not change in the same event.
  ASSERT_TRUE(PumpEventsUntil([&] { return form->StringGrid1->rowCount() == 2 && form->Cell(1, 1).empty(); }));
  EXPECT_EQ(form->PanelText(2), "Не удалось прочитать INP регистры:0... (Нет ответа)");
}

TEST_F(TnzWindow, ControllerSearchFindsTheOneThatAnswers) {
  // The simulated controller answers at 246, one below the end of the address range, so the search
  // has a silent address on each side of it. The window has to be opened at 246 too, or its first
  // refresh would get no answer.
  meter_.slave = 246;
  meter_.SetHolding(8192, 246);
  auto form = Open("246");
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  Sim([](TnzController& m) {
    // Forgets the requests of the opening refresh, so that the list checked at the end holds the
    // search's probes alone.
    m.ClearRequests();
    return 0;
  });
  dialogs_.Expect("Введите начальный адрес поиска от 1 до 247", IDOK, "245");
  dialogs_.Expect("Обнаружены ТНЗ: 246", IDOK);
  form->mStartAdrClick();
  EXPECT_FALSE(form->ControlsEnabled());
  // The search runs in the worker after the click has returned. Its result is the second dialog,
  // after the prompt for the start address, so the second entry in Shown marks the end.
  ASSERT_TRUE(PumpEventsUntil([&] { return dialogs_.Shown().size() == 2; }));
  EXPECT_TRUE(form->ControlsEnabled());
  const auto requests = Sim([](TnzController& m) { return m.Requests(); });
  std::vector<int> probed;
  for (const auto& r : requests) probed.push_back(r.slave);
  // The search goes on past the controller it found, up to 247, and asks each address once, the
  // silent ones included, although the settings allow two attempts.
  EXPECT_EQ(probed, (std::vector<int>{245, 246, 247}));
}

TEST_F(TnzWindow, AddressAndSerialEntries) {
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  dialogs_.Expect("Введите S/N", IDOK, "12345");
  dialogs_.Expect("Неправильный формат S/N", IDOK);
  form->mWriteSNClick();
  dialogs_.Expect("Введите S/N", IDOK, "77-4321");
  form->mWriteSNClick();
  // The number before the dash goes to register 8197 and the one after it to 8196. The second
  // register is checked without another wait, so it must already be written when 77 is seen.
  ASSERT_TRUE(PumpEventsUntil([&] { return Sim([](TnzController& m) { return m.Holding(8197) == 77; }); }));
  EXPECT_EQ(Sim([](TnzController& m) { return m.Holding(8196); }), 4321);

  // The address the controller already has is refused, and so are 0 and 248, the values just
  // outside 1 to 247. Each refusal is a second dialog opened by the same click.
  dialogs_.Expect("Введите новый адрес от 1 до 247", IDOK, "1");
  dialogs_.Expect("Новый адрес 1 должен отличаться от старого 1 !", IDOK);
  form->mChangeAddrClick();
  for (const char* bad : {"0", "248"}) {
    dialogs_.Expect("Введите новый адрес от 1 до 247", IDOK, bad);
    dialogs_.Expect(std::string("Задан неверный адрес ") + bad, IDOK);
    form->mChangeAddrClick();
  }
  // Entries 0 to 2 are the dialogs of the two serial number clicks, so entry 3 is the first
  // address prompt, opened while the address was still 1.
  EXPECT_EQ(dialogs_.Shown()[3].value, "2");  // the proposal: address + 1
  dialogs_.Expect("Введите новый адрес от 1 до 247", IDOK, "9");
  form->mChangeAddrClick();
  // The worker changes its address first and the label follows through the event loop, hence two
  // waits. The simulator's own address is then checked to show that the controller was really
  // told.
  ASSERT_TRUE(PumpEventsUntil([&] { return form->worker().Address() == 9; }));
  ASSERT_TRUE(PumpEventsUntil([&] { return form->LabelAddr->text().toStdString() == "Адрес: 9"; }));
  EXPECT_EQ(Sim([](TnzController& m) { return m.slave; }), 9);
}

// The typed time-out, attempt count and update period: a whole number of
// the field, or refused with the range and the value kept (never held to
// the nearest end of the range or replaced by 50).
TEST_F(TnzWindow, TypedTimeOutAttemptsAndPeriodAreTakenWholeOrRefusedWithTheRange) {
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  // The values before any typing are the ones all refused entries must leave in place. They are
  // taken from the running window, so the test does not depend on the defaults.
  const int attempts = form->worker().attempts.load();
  const int timeout = form->worker().Timeout();
  const int period = form->AutoPeriod();
  // The table below holds references to these three functions, so they are named objects that live
  // as long as it does.
  const std::function<void()> attempts_click = [&] { form->mAttClick(); };
  const std::function<void()> timeout_click = [&] { form->mTimeoutClick(); };
  const std::function<void()> period_click = [&] { form->mAutoPeriodClick(); };
  // Two kinds of refusal are covered: a number outside the field's range brings up the range,
  // while text that is not a number, such as 7x, is quoted back.
  const struct {
    const char* prompt;
    const std::function<void()>& click;
    const char* typed;
    const char* refusal;
  } cases[] = {
      {"Введите значение 1...50", attempts_click, "51", "введите число от 1 до 50"},
      {"Введите значение 1...50", attempts_click, "0", "введите число от 1 до 50"},
      {"Введите значение 1...50", attempts_click, "7x", "Неверное число: 7x"},
      {"Введите значение 1...5000 [мс]", timeout_click, "0", "введите число от 1 до 5000"},
      {"Введите значение 1...5000 [мс]", timeout_click, "6000", "введите число от 1 до 5000"},
      {"Введите период 10... [с]", period_click, "5", "введите число от 10 до 999999"},
      {"Введите период 10... [с]", period_click, "abc", "Неверное число: abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prompt) + " " + c.typed);
    // Both dialogs open inside the one click, first the prompt and then the refusal, so both
    // answers are queued before it.
    dialogs_.Expect(c.prompt, IDOK, c.typed);
    dialogs_.Expect(c.refusal, IDOK);
    c.click();
  }
  EXPECT_EQ(form->worker().attempts.load(), attempts);
  EXPECT_EQ(form->worker().Timeout(), timeout);
  EXPECT_EQ(form->AutoPeriod(), period);
  // Accepted values take effect in the running window at once. The 10 for the period is the lowest
  // value its range allows.
  dialogs_.Expect("Введите значение 1...50", IDOK, "7");
  form->mAttClick();
  EXPECT_EQ(form->worker().attempts.load(), 7);
  dialogs_.Expect("Введите период 10... [с]", IDOK, "10");
  form->mAutoPeriodClick();
  EXPECT_EQ(form->AutoPeriod(), 10);
}

TEST_F(TnzWindow, FirmwareFilesOfWrongLengthAreRefusedAndAGoodOneIsWritten) {
  // The tests that look for lines with HasMessage switch this setting on before they open the
  // window.
  ParamsIni->WriteBool("FormTnz", "Msg", true);
  meter_.restart_silence = 1;
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  // One length below the minimum and one a single byte above the maximum of 32768. Both bring the
  // same message, which ends with the length found.
  for (const size_t size : {size_t{1023}, size_t{32769}}) {
    const std::string path = dir_.File("short" + std::to_string(size) + ".hex");
    std::ofstream(path) << testsupport::HexFileOf(testsupport::PatternBytes(size, 3));
    // A refused file starts no task: the call returns false and the controls stay enabled, so the
    // next file can be tried at once.
    EXPECT_FALSE(form->StartUpdate(path));
    EXPECT_TRUE(HasMessage(*form, "Ошибочная длина (макс=32768): " + std::to_string(size))) << size;
    EXPECT_TRUE(form->ControlsEnabled());
  }
  std::vector<uint8_t> image = testsupport::PatternBytes(2048, 5);
  // Replaces the 0xFF bytes, so the count of written blocks below is that of an image without any.
  for (uint8_t& b : image)
    if (b == 0xFF) b = 0;
  const std::string path = dir_.File("tnz.hex");
  std::ofstream(path) << testsupport::HexFileOf(image);
  // True means that the file was accepted, not that it was written. The update itself runs in the
  // worker with the controls disabled, and its end is seen from the message and from the controls
  // coming back.
  ASSERT_TRUE(form->StartUpdate(path));
  EXPECT_FALSE(form->ControlsEnabled());
  ASSERT_TRUE(PumpEventsUntil([&] { return HasMessage(*form, "Обновление ПО выполнено"); }));
  ASSERT_TRUE(PumpEventsUntil([&] { return form->ControlsEnabled(); }));
  // (2047 - 511) / 64 = 1536 / 64 = 24 blocks: the 2048 bytes of the image less 512, in pieces of
  // 64.
  EXPECT_EQ(Sim([](TnzController& m) { return m.blocks.size(); }), (2047u - 511u) / 64u);
  // The label showed 1.5 before the update, so 2.3 proves that the window read the controller
  // again afterwards.
  ASSERT_TRUE(PumpEventsUntil([&] { return form->LabelPO->text().toStdString() == "ПО: 2.3"; }));
}

class TnzEditor : public TnzWindow {
 protected:
  // Opens the editor as an operator does, from the selected grid cell, and waits until the line's
  // table has been read. The result is null if no editor opened. The editor belongs to the program
  // and is reached through the global FormDtEditor, so tests close it and do not delete it.
  TFormDtEditor* OpenEditor(TFormTnz& form, int line) {
    form.StringGrid1->setCurrentCell(1, line + 1);
    form.pmEditLineClick();
    TFormDtEditor* editor = engineering_ui::FormDtEditor;
    if (!editor) return nullptr;
    PumpEventsUntil([&] { return !editor->ReadingPanelShown(); });
    return editor;
  }
};

TEST_F(TnzEditor, TableLoadsToTheFirstBadCodeAndSavesClosedUp) {
  TnzController::Code bad = TnzWindowCode(9);
  // One flipped bit in the CRC byte makes the code invalid while its other seven bytes stay well
  // formed.
  bad[7] ^= 1;
  meter_.SetTable(0, {TnzWindowCode(1), TnzWindowCode(2), TnzWindowCode(1), TnzWindowCode(3), bad, TnzWindowCode(4)});
  meter_.SetTemperatures(0, {400, 500, 600, -2032});
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  form->StringGrid1->setCurrentCell(1, 0);
  form->pmEditLineClick();  // column 0: nothing
  EXPECT_EQ(engineering_ui::FormDtEditor, nullptr);
  TFormDtEditor* editor = OpenEditor(*form, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle().toStdString(), "Редактор линии 1");
  ASSERT_EQ(editor->Tiles().size(), 3u);  // code 1 twice: one tile; nothing after the bad code
  // The panel counts the four table entries before the bad code, the repeated one included, while
  // the tiles count different sensors.
  EXPECT_EQ(editor->PanelText(0).toStdString(), "Датчиков в ТНЗ: 4");
  const engineering::TnzCode c1 = TnzWindowCode(1), c2 = TnzWindowCode(2), c3 = TnzWindowCode(3);
  // Code 1 stands in slots 0 and 2. Its single tile keeps the later one, and slot 0 is left free.
  EXPECT_EQ(editor->TileOfCode(c1)->saved_slot, 2);
  EXPECT_EQ(editor->TileAtSlot(0), nullptr);
  ASSERT_TRUE(PumpEventsUntil([&] { return editor->TileOfCode(c3)->temperature == -2032 &&
                                           editor->TileOfCode(c2)->temperature == 500; }));
  // Temperatures belong to table slots: code 1 is shown from slot 2, so its value is 600 / 16 =
  // 37.5, not the 400 of slot 0.
  EXPECT_EQ(editor->TileOfCode(c1)->LabelT->text().toStdString(), "+37.5");
  EXPECT_EQ(editor->PanelText(1).toStdString(), "Расположено: 3");
  EXPECT_FALSE(editor->SpeedButtonPrev->isEnabled());
  // ShowPage takes the first slot of the page. A table of 512 registers with four to a code has
  // 128 slots, so the page from 112 is the last one and there is nothing to go forward to.
  editor->ShowPage(112);
  EXPECT_FALSE(editor->SpeedButtonNext->isEnabled());
  editor->ShowPage(0);

  // Code 3 dragged from slot 3 onto slot 6 (free): gaps at 0, 4, 5.
  editor->BeginDrag(editor->TileOfCode(c3), QPoint(60, 24 * 3 + 5));
  // Slots are rows 24 pixels high: y = 24 * 6 + 5 = 149 is five pixels into slot 6. The tile takes
  // the slot at the drop, not during the move.
  editor->DragTo(QPoint(60, 24 * 6 + 5));
  editor->Drop();
  EXPECT_EQ(editor->TileOfCode(c3)->current_slot, 6);
  // Code 2 dropped onto code 1's slot: back beside it, unplaced.
  editor->BeginDrag(editor->TileOfCode(c2), QPoint(60, 24 * 1 + 5));
  editor->DragTo(QPoint(60, 24 * 2 + 5));
  editor->Drop();
  // A current_slot of -1 means that the tile is not placed. The drop on a taken slot does not push
  // out the tile there; the dragged one loses its own slot instead.
  EXPECT_EQ(editor->TileOfCode(c2)->current_slot, -1);
  EXPECT_EQ(editor->TileOfCode(c2)->target_left, 248);
  EXPECT_EQ(editor->PanelText(2).toStdString(), "Осталось: 1");
  // Distribute puts a tile on the first free slot, here 0. A second call for the same tile changes
  // nothing and says that it is already placed.
  editor->Distribute(editor->TileOfCode(c2));
  EXPECT_EQ(editor->TileOfCode(c2)->current_slot, 0);
  dialogs_.Expect("Этот датчик уже распределён...!", IDOK);
  editor->Distribute(editor->TileOfCode(c2));

  // The save closes the gaps and keeps the order: slots 0, 2 and 6 become 0, 1 and 2. Code 1,
  // which the table held twice, is written once, and the rest of the table is filled with 0xFFFF.
  editor->ButtonSaveClick();
  std::vector<uint16_t> expected(512, 0xFFFF);
  const auto put = [&](int n, const engineering::TnzCode& c) {
    // Two code bytes go into each register, the first in the low half: code 2 begins with 0x28,
    // 0x02, so its first register is 0x0228.
    for (int k = 0; k < 4; ++k) expected[4 * n + k] = static_cast<uint16_t>(c[2 * k] | (c[2 * k + 1] << 8));
  };
  put(0, c2);
  put(1, c1);
  put(2, c3);
  ASSERT_TRUE(PumpEventsUntil([&] { return Sim([](TnzController& m) { return m.TableRegisters(0); }) == expected; }));
  // The editor learns of the finished write later than the controller gets it, so the end of the
  // changed state is waited for before the new slots are checked.
  ASSERT_TRUE(PumpEventsUntil([&] { return !editor->LayoutChanged(); }));
  EXPECT_EQ(editor->TileOfCode(c3)->current_slot, 2);

  // Moving a tile makes closing ask; No keeps the editor.
  editor->BeginDrag(editor->TileOfCode(c3), QPoint(60, 24 * 2 + 5));
  editor->DragTo(QPoint(60, 24 * 9 + 5));
  editor->Drop();
  dialogs_.Expect("Есть нераспределённые датчики...", IDNO);
  editor->close();
  EXPECT_EQ(engineering_ui::FormDtEditor, editor);
  dialogs_.Expect("Есть нераспределённые датчики...", IDYES);
  editor->close();
  EXPECT_EQ(engineering_ui::FormDtEditor, nullptr);
  // Its end of the search mode reaches the controller.
  ASSERT_TRUE(PumpEventsUntil([&] { return Sim([](TnzController& m) { return m.Holding(16384) == 255; }); }));
}

TEST_F(TnzEditor, SearchMarksMissingSensorsAndBringsNewOnes) {
  meter_.SetTable(4, {TnzWindowCode(1), TnzWindowCode(2)});
  // The search finds one sensor that the table knows and one that it does not, and misses code 1.
  // One line thus shows all three outcomes.
  meter_.SetFound(4, {TnzWindowCode(2), TnzWindowCode(7)}, {320, 1000});
  meter_.search_reads = 1;
  auto form = Open();
  form->worker().search_quiet_ms = 200;
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  TFormDtEditor* editor = OpenEditor(*form, 4);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->Tiles().size(), 2u);
  editor->StartSearch();
  // Two tiles from the table plus the new one. The sensor that was not found keeps its tile and is
  // marked as missing.
  ASSERT_TRUE(PumpEventsUntil([&] { return editor->Tiles().size() == 3; }));
  const engineering::TnzCode c1 = TnzWindowCode(1), c2 = TnzWindowCode(2), c7 = TnzWindowCode(7);
  EXPECT_TRUE(editor->TileOfCode(c1)->missing);
  EXPECT_FALSE(editor->TileOfCode(c2)->missing);
  // search_index is the place in the search result, where code 7 comes second. With no place in
  // the controller's table, its saved_slot is -1.
  EXPECT_EQ(editor->TileOfCode(c7)->search_index, 1);
  EXPECT_EQ(editor->TileOfCode(c7)->saved_slot, -1);
  editor->ReadTemperatures();
  // After a search the temperatures are matched by place in the search result: code 2 gets 320 and
  // code 7 gets 1000, whatever their slots.
  ASSERT_TRUE(PumpEventsUntil([&] { return editor->TileOfCode(c7)->temperature == 1000; }));
  EXPECT_EQ(editor->TileOfCode(c2)->temperature, 320);
  // The hottest unplaced sensor glides beside the first free slot.
  editor->ShowHottest();
  // Codes 1 and 2 hold slots 0 and 1, so slot 2 is the first free one and its row gives the top,
  // 24 * 2 + 1 = 49. The target is set at once, while the tile itself gets there as events are
  // pumped.
  EXPECT_EQ(editor->TileOfCode(c7)->target_left, 140);
  EXPECT_EQ(editor->TileOfCode(c7)->target_top, 24 * 2 + 1);
  ASSERT_TRUE(PumpEventsUntil([&] { return !editor->TileOfCode(c7)->moving; }));
  EXPECT_EQ(editor->TileOfCode(c7)->pos(), QPoint(140, 49));
  EXPECT_FALSE(testsupport::Screenshot(*editor, "engineering_tnz_line_editor").empty());
  // Tiles that came only from the search do not make closing ask.
  editor->close();
  EXPECT_EQ(engineering_ui::FormDtEditor, nullptr);
}

// The save replaces the line's whole table, so it waits for the table read
// of this visit: with the controller silent at opening, "Сохранить
// изменения" writes nothing, even after a search put a sensor on a slot.
// The table that then arrives late keeps that placement: the table's own
// sensor for the taken slot waits unplaced, the others take their slots,
// and the save that follows writes exactly what is shown.
TEST_F(TnzEditor, NoSaveBeforeTheTableIsReadAndALateTableKeepsPlacedTiles) {
  const engineering::TnzCode c1 = TnzWindowCode(1), c2 = TnzWindowCode(2), c7 = TnzWindowCode(7);
  meter_.SetTable(1, {c1, c2});
  meter_.SetFound(1, {c2, c7}, {320, 1000});
  meter_.search_reads = 1;
  ParamsIni->WriteBool("FormTnz", "Msg", true);
  auto form = Open();
  form->worker().search_quiet_ms = 200;
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  // The table as it was, to compare with after both early saves.
  const std::vector<uint16_t> before = Sim([](TnzController& m) { return m.TableRegisters(1); });
  // The controller falls silent after the window's own refresh is done, so the first read to fail
  // is that of the line table.
  Sim([](TnzController& m) {
    m.fault = TnzController::Fault::kSilent;
    m.fault_count = 0;
    return 0;
  });
  form->StringGrid1->setCurrentCell(1, 2);
  form->pmEditLineClick();
  TFormDtEditor* editor = engineering_ui::FormDtEditor;
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(PumpEventsUntil([&] { return HasMessage(*form, "Не удалось прочитать HLD регистры:512... (Нет ответа)"); }));
  Sim([](TnzController& m) {
    m.fault = TnzController::Fault::kNone;
    // From here on the list of requests covers just the time in which no save may reach the
    // controller.
    m.ClearRequests();
    return 0;
  });
  EXPECT_TRUE(editor->ReadingPanelShown());
  EXPECT_FALSE(editor->SpeedButtonSave->isEnabled());
  // No page drawn yet, so no counts; a click on the status bar shows them.
  EXPECT_TRUE(editor->PanelText(1).isEmpty());
  {
    const QList<QLabel*> panels = editor->StatusBar1->findChildren<QLabel*>();
    ASSERT_FALSE(panels.isEmpty());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), panels.first()->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panels.first(), &press);
  }
  EXPECT_EQ(editor->PanelText(1).toStdString(), "Расположено: 0");
  EXPECT_EQ(editor->PanelText(2).toStdString(), "Осталось: 0");
  // Calls the handler directly, past the disabled button, so the handler itself has to refuse the
  // save.
  editor->ButtonSaveClick();

  editor->StartSearch();
  // Both tiles come from the search alone, codes 2 and 7, as the table is still unread. With no
  // tile placed yet, Distribute gives code 7 slot 0, which the table will later claim for code 1.
  ASSERT_TRUE(PumpEventsUntil([&] { return editor->Tiles().size() == 2; }));
  ASSERT_NE(editor->TileOfCode(c7), nullptr);
  editor->Distribute(editor->TileOfCode(c7));
  ASSERT_EQ(editor->TileOfCode(c7)->current_slot, 0);
  editor->ButtonSaveClick();

  // The table read arrives now, after the placement.
  form->ReadLineTable(1);
  ASSERT_TRUE(PumpEventsUntil([&] { return editor->SpeedButtonSave->isEnabled(); }));
  // Every task queued before it has run: no save reached the controller.
  const std::vector<TnzController::Request> requests = Sim([](TnzController& m) { return m.Requests(); });
  // Function 16 is the Modbus write of several registers. The tables of 16 lines with 512
  // registers each fill the addresses below 8192, so this catches a write to the table of any line
  // and lets the search's own writes pass.
  for (const TnzController::Request& r : requests)
    EXPECT_FALSE(r.function == 16 && r.address < 8192) << "write at " << r.address;
  EXPECT_EQ(Sim([](TnzController& m) { return m.TableRegisters(1); }), before);

  ASSERT_EQ(editor->Tiles().size(), 3u);
  ASSERT_NE(editor->TileOfCode(c7), nullptr);
  EXPECT_EQ(editor->TileOfCode(c7)->current_slot, 0);
  EXPECT_EQ(editor->TileOfCode(c7)->saved_slot, -1);
  // Code 1 finds its slot taken and waits unplaced, but keeps saved_slot 0 as the mark of where
  // the controller has it. Code 2 takes slot 1 as usual.
  EXPECT_EQ(editor->TileOfCode(c1)->current_slot, -1);
  EXPECT_EQ(editor->TileOfCode(c1)->saved_slot, 0);
  EXPECT_EQ(editor->TileOfCode(c2)->current_slot, 1);
  EXPECT_EQ(editor->TileOfCode(c2)->saved_slot, 1);
  EXPECT_EQ(editor->PanelText(0).toStdString(), "Датчиков в ТНЗ: 2");

  editor->ButtonSaveClick();
  std::vector<uint16_t> expected(512, 0xFFFF);
  const auto put = [&](int n, const engineering::TnzCode& c) {
    for (int k = 0; k < 4; ++k) expected[4 * n + k] = static_cast<uint16_t>(c[2 * k] | (c[2 * k + 1] << 8));
  };
  // Code 7 replaces code 1 in slot 0. An unplaced sensor is not written, so code 1 leaves the
  // controller's table with this save.
  put(0, c7);
  put(1, c2);
  ASSERT_TRUE(PumpEventsUntil([&] { return Sim([](TnzController& m) { return m.TableRegisters(1); }) == expected; }));
  // The table's own sensor left unplaced still makes closing ask.
  dialogs_.Expect("Есть нераспределённые датчики...", IDYES);
  editor->close();
  EXPECT_EQ(engineering_ui::FormDtEditor, nullptr);
}

// The typed update period: a whole number of seconds (0 taken as 1), or
// refused with the range and the period kept ("24,7" is not 24).
TEST_F(TnzEditor, TypedUpdatePeriodIsOneWholeNumberOrRefused) {
  meter_.SetTable(7, {});
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  TFormDtEditor* editor = OpenEditor(*form, 7);
  ASSERT_NE(editor, nullptr);
  // Types one period, closes the editor so that the value reaches the settings, reads it back and
  // opens a new editor for the next call. It captures editor by reference, so the outer pointer
  // follows to the new window.
  const auto stored_period = [&](const char* typed, bool refused = false) {
    dialogs_.Expect("Введите значение 1... [с]", IDOK, typed);
    if (refused)
      dialogs_.Expect(std::string("Значение «") + typed + "» не принято: введите число от 1 до 999999", IDOK);
    editor->mAutoPeriod->trigger();
    editor->close();  // writes the period
    EXPECT_EQ(engineering_ui::FormDtEditor, nullptr);
    // The default of -1 is not a period the editor accepts, so a missing setting cannot pass for a
    // stored one.
    const int period = ParamsIni->ReadInteger("FormDtEditor", "AutoPeriod", -1);
    editor = OpenEditor(*form, 7);
    return period;
  };
  EXPECT_EQ(stored_period("45"), 45);
  EXPECT_EQ(stored_period("0"), 1);
  EXPECT_EQ(stored_period(" 45 "), 45);
  // Each refused entry must leave the 45 stored by the call before the loop. The check goes
  // through a close and a new opening, so the kept value is both written and read again.
  for (const char* typed : {"24,7", "24.7", "24,7x", "-5", ""}) EXPECT_EQ(stored_period(typed, true), 45) << typed;
  ASSERT_NE(editor, nullptr);
  editor->close();
}

TEST_F(TnzEditor, EmptyTableDeleteAndArrangement) {
  meter_.SetTable(7, {});
  auto form = Open();
  ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
  TFormDtEditor* editor = OpenEditor(*form, 7);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->Tiles().empty());
  EXPECT_EQ(editor->PanelText(0).toStdString(), "Датчиков в ТНЗ: 0");

  // Three sensors found by a search, unplaced, then arranged hottest first
  // with the faulty one last.
  std::vector<uint16_t> result(512, 0xFFFF);
  const engineering::TnzCode codes[3] = {TnzWindowCode(11), TnzWindowCode(12), TnzWindowCode(13)};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) result[4 * i + k] = static_cast<uint16_t>(codes[i][2 * k] | (codes[i][2 * k + 1] << 8));
  editor->LoadSearchResult(result);
  ASSERT_EQ(editor->Tiles().size(), 3u);
  // The values are raw registers in the order of the codes, so negative readings are cast to
  // uint16_t. -2032 is the faulty sensor and -2048 ends the list.
  editor->SetFoundTemperatures({100, static_cast<uint16_t>(-2032), 300, static_cast<uint16_t>(-2048)});
  editor->Arrange();
  // The readings 300, 100 and -2032 give the order of codes 2, 0, 1. Arrange reorders the list of
  // tiles itself, not just their places on the screen.
  EXPECT_EQ(editor->Tiles()[0]->code, codes[2]);
  EXPECT_EQ(editor->Tiles()[1]->code, codes[0]);
  EXPECT_EQ(editor->Tiles()[2]->code, codes[1]);
  // Arranged tiles stand in a column at x = 264 with tops 24 pixels apart: 4, 28 and 52.
  EXPECT_EQ(editor->Tiles()[0]->target_left, 264);
  EXPECT_EQ(editor->Tiles()[0]->target_top, 4);
  EXPECT_EQ(editor->Tiles()[1]->target_top, 28);
  ASSERT_TRUE(PumpEventsUntil([&] { return !editor->Tiles()[2]->moving; }));
  EXPECT_EQ(editor->Tiles()[2]->pos(), QPoint(264, 52));

  // Deleting asks first; No keeps the tile.
  TFrameDt* faulty = editor->TileOfCode(codes[1]);
  // The text is copied before the deletion. After the confirmed one the test does not touch the
  // tile again.
  const std::string text = faulty->LabelCode->text().toStdString();
  EXPECT_EQ(text, KeyCodeToHexReversed(codes[1].data()));
  dialogs_.Expect("Действительно удалить\nдатчик температуры\n" + text + "?...", IDNO);
  faulty->pmDelClick();
  EXPECT_EQ(editor->Tiles().size(), 3u);
  // Part of the question is enough to match it; the full text was checked the first time.
  dialogs_.Expect("датчик температуры", IDYES);
  faulty->pmDelClick();
  EXPECT_EQ(editor->Tiles().size(), 2u);
  EXPECT_EQ(editor->PanelText(2).toStdString(), "Осталось: 2");
  editor->close();
}

TEST_F(TnzWindow, ClosingDuringLongTasksReturnsPromptly) {
  meter_.search_reads = -1;
  const struct {
    const char* what;
    bool update;
  } cases[] = {{"sensor search", false}, {"firmware update", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = Open();
    ASSERT_TRUE(WaitLamp(*form, 0x00FF00));
    if (c.update) {
      // 30000 bytes is below the limit of 32768, so the file is accepted, and long enough that the
      // update is still running when the window closes.
      std::vector<uint8_t> image(30000, 0x11);
      const std::string path = dir_.File("long.hex");
      std::ofstream(path) << testsupport::HexFileOf(image);
      ASSERT_TRUE(form->StartUpdate(path));
    } else {
      form->FindLineSensors(0);
    }
    // Waits until the task has made progress, so that the close interrupts work under way and not
    // a task still in the queue.
    ASSERT_TRUE(PumpEventsUntil([&] { return form->ButtonStop->isVisible() && form->ProgressBar1->value() > 2; }));
    // The time covers both the close and the destruction of the form, so a wait for the worker in
    // either one counts.
    const auto t0 = std::chrono::steady_clock::now();
    form->close();
    form.reset();
    // About 200 ms; the limit leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_EQ(engineering_ui::FormTnz, nullptr);
  }
}

TEST_F(TnzWindow, MainWindowEntryOpensTheWindow) {
  // Clears the family first, so that the entries looked through below come from this one
  // registration.
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::MenuEntry* tnz = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.family == "engineering" && entry.name == "aModbusTNZ") tnz = &entry;
  ASSERT_NE(tnz, nullptr);
  EXPECT_EQ(tnz->caption.toStdString(), "Контроллер термоплетей ТНЗ ...");
  ASSERT_TRUE(tnz->direct_tool);
  // The menu entry makes the window without a registered instrument, from just the address and the
  // port number.
  std::unique_ptr<QDialog> window = tnz->direct_tool->make_window(nullptr, "1", kTnzWindowCom);
  auto* form = dynamic_cast<TFormTnz*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->objectName().toStdString(), "FormTnz");
  EXPECT_EQ(engineering_ui::FormTnz, form);
  window->show();
  // The caption is filled in after the window is shown, so it is waited for.
  ASSERT_TRUE(PumpEventsUntil([&] { return form->windowTitle().toStdString().rfind("ТНЗ   [", 0) == 0; }));
  EXPECT_NE(form->windowTitle().toStdString().find("] Адрес 1"), std::string::npos);
  window->close();
  devkit::ForgetFamily("engineering");
}

// The registry's TNZ instrument opens the controller window on its own
// connection, made the program's current one while the window is open and
// taken down after it; a connection that cannot be made is reported and
// opens no window.
TEST_F(TnzWindow, RegistryInstrumentOpensTheWindowOnItsConnection) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::WindowOpener* opener = nullptr;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    if (entry.family == "engineering" && entry.instrument_type == device_TNZ::kTnzType) opener = &entry.open;
  ASSERT_NE(opener, nullptr);
  // Joins the two registries: open_window of a device of this type now ends in the opener found
  // above, with no parent window.
  instruments::SetDeviceWindowOpener(device_TNZ::kTnzType,
                                     [opener](rs_device& device, int32_t line) { (*opener)(nullptr, device, line); });
  // The fixture's connection is set aside, so that a current connection seen later can come from
  // the instrument alone. It is put back at the end for the fixture's own use.
  TZVDConnection* const fixture_connection = CurrentConnection;
  CurrentConnection = nullptr;

  std::unique_ptr<rs_device> tnz(CreateDevice(device_TNZ::kTnzType));
  ASSERT_NE(dynamic_cast<device_TNZ*>(tnz.get()), nullptr);
  tnz->set_name("Теплый пол");
  tnz->set_dir(dir_.path());
  tnz->set_conn("com" + std::to_string(kTnzWindowCom) + ",7:0:0");
  tnz->set_addr("1");
  std::vector<std::string> shown;
  // The runner stands in for the modal loop. open_window calls it with the dialog and returns
  // after it, so all checks of the open window have to be made inside.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TFormTnz*>(&dialog);
    if (!form) {
      // Any other dialog is recorded as a failure and rejected at once, so the test goes on
      // instead of waiting for an operator.
      ADD_FAILURE() << dialog.metaObject()->className();
      return int(QDialog::Rejected);
    }
    EXPECT_EQ(engineering_ui::FormTnz, form);
    EXPECT_NE(CurrentConnection, nullptr) << "the instrument's connection is the current one";
    form->show();
    // The window reads the controller at its address on that connection.
    EXPECT_TRUE(PumpEventsUntil([&] { return form->LabelSN->text().toStdString() == "S/N: 12-345"; }))
        << form->LabelSN->text().toStdString();
    shown.push_back(std::to_string(form->address()));
    form->close();
    return int(QDialog::Rejected);
  });
  std::string errors;
  EXPECT_TRUE(tnz->open_window(&errors)) << errors;
  // Exactly one window was opened, and at the address set on the instrument.
  EXPECT_EQ(shown, std::vector<std::string>{"1"});
  EXPECT_EQ(engineering_ui::FormTnz, nullptr);
  EXPECT_EQ(CurrentConnection, nullptr) << "the connection goes with the window";

  // A port that is not there: the connection's error, no window.
  tnz->set_conn("com98,7:0:0");
  dialogs_.Expect("", IDOK);
  // The call returns true although no port could be opened: the failure is reported in a dialog
  // with the error icon, not through the result.
  EXPECT_TRUE(tnz->open_window(&errors));
  EXPECT_EQ(shown.size(), 1u);
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_NE(dialogs_.Shown()[0].flags & MB_ICONERROR, 0u);
  EXPECT_EQ(CurrentConnection, nullptr);

  // The runner refers to local variables of this test, so the previous one has to be back before
  // they go.
  foundation::SetModalRunner(previous);
  // The opener holds a pointer into the registry, so it is removed before the family is forgotten.
  instruments::SetDeviceWindowOpener(device_TNZ::kTnzType, {});
  CurrentConnection = fixture_connection;
  devkit::ForgetFamily("engineering");
}

}  // namespace
