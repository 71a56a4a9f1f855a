// The verification window: meters heard by radio (as the radio block window
// hands them over) placed into the rows, a Qmax run from "Запуск" to "Стоп"
// with its errors, the place files through the window's menu, the corrections refused out of
// range, and the test export window's list and workbook.

#include "gasverify/ui/kalib_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QDate>
#include <QDir>
#include <QTime>
#include <QImage>
#include <QMimeData>
#include <QGuiApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "gasverify/ui/frame_gr.h"
#include "gasverify/ui/test_export_form.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/modal_runner.h"
#include "gasverify/report_handover.h"
#include "gasverify/ui/kalib_commands.h"
#include "gasstand/ui/stand_dialogs.h"
#include "platform/safe_file.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/layout_check.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace gasverify_ui;

std::string Local(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

std::string CellText(QTableWidget* grid, int row, int column) {
  const auto* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// A 'g' packet with the volume in whole litres.
void Publish(uint32_t serial, uint32_t litres, uint16_t counter = 0, uint16_t ticks = 0) {
  BUFFER_PACKET packet;
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = serial & 0xFF;
  p[3] = (serial >> 8) & 0xFF;
  p[4] = (serial >> 16) & 0xFF;
  p[5] = 20;
  p[10] = litres & 0xFF;
  p[11] = (litres >> 8) & 0xFF;
  p[20] = 21;
  p[16] = ticks & 0xFF;
  p[17] = ticks >> 8;
  p[18] = counter & 0xFF;
  p[19] = counter >> 8;
  packet.SetPacket(p);
  if (Kalib) Kalib->HandOver(packet);
}

class KalibWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // An individual window of an earlier test leaves no place errors.
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override {
    if (Kalib) delete Kalib;
    ParamsIni = saved_;
  }
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
};

TEST_F(KalibWindow, MetersHeardArePlacedAndAQmaxRunGivesTheirErrors) {
  TKalib* window = OpenKalib(nullptr, false);
  ASSERT_EQ(Kalib, window);
  EXPECT_EQ(OpenKalib(nullptr, false), window);  // one window
  EXPECT_EQ(window->windowTitle().toStdString(), "Поверка счетчиков");
  window->EditTemp->setText("20,0");
  window->EditQ[gasverify::kQmax]->setText("10");
  const uint32_t serials[3] = {0xA0001, 0xA0002, 0xA0003};
  for (uint32_t s : serials) Publish(s, 99);
  Publish(0x50001, 5);  // outside the range shown ("10-01".."14-00")
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "3"; }));
  window->SpeedButtonUpClick();
  EXPECT_EQ(CellText(window->StringGrid1, 1, 1), "10-00001");
  EXPECT_EQ(CellText(window->StringGrid1, 3, 1), "10-00003");
  EXPECT_EQ(CellText(window->ResultGrid[0], 1, 0), Local("-0.10"));

  window->StartClick(gasverify::kQmax);
  EXPECT_EQ(window->Bench().State(), 1);
  for (uint32_t s : serials) Publish(s, 100);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 2; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->PanelTime->isVisible(); }));
  EXPECT_TRUE(window->LabelTime->text() == "01:00" || window->LabelTime->text().startsWith("00:"));  // 60 s counting down
  window->StopClick(gasverify::kQmax);
  EXPECT_EQ(window->Bench().State(), 3);
  Publish(serials[0], 110);
  Publish(serials[1], 109);
  Publish(serials[2], 111);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 0; }));
  EXPECT_EQ(CellText(window->ResultGrid[0], 1, 4), Local("-0.10"));
  EXPECT_EQ(CellText(window->ResultGrid[0], 2, 4), Local("-10.20"));
  EXPECT_EQ(CellText(window->ResultGrid[0], 1, 3), Local("10.00"));
  EXPECT_EQ(CellText(window->StringGridAdd[0], 1, 8), Local("10.00"));
  EXPECT_EQ(CellText(window->StringGridAdd[0], 2, 10), Local("-10.20"));
  EXPECT_EQ(window->ResultGrid[0]->item(1, 4)->background().color(), QColor(174, 255, 174));
  EXPECT_EQ(window->ResultGrid[0]->item(2, 4)->background().color(), QColor(255, 213, 213));  // -10.20 %
  // The run's start and end labels hold the date and the time, and the
  // report's "RepDate" is the start label's date.
  const std::string today = QDate::currentDate().toString("dd.MM.yyyy").toStdString();
  const std::string yesterday = QDate::currentDate().addDays(-1).toString("dd.MM.yyyy").toStdString();
  for (QLabel* label : {window->LabelRunStart[gasverify::kQmax], window->LabelRunEnd[gasverify::kQmax]}) {
    const std::string text = label->text().toStdString();
    ASSERT_NE(text.find(' '), std::string::npos) << text;
    const std::string time = text.substr(text.find(' ') + 1);
    EXPECT_TRUE(QTime::fromString(QString::fromStdString(time), "HH:mm:ss").isValid()) << text;
    // A run that crossed midnight is dated the day before.
    EXPECT_TRUE(text.rfind(today + " ", 0) == 0 || text.rfind(yesterday + " ", 0) == 0) << text;
  }
  const std::string start_date =
      window->LabelRunStart[gasverify::kQmax]->text().toStdString().substr(
          0, window->LabelRunStart[gasverify::kQmax]->text().toStdString().find(' '));
  std::string rep_date = "<absent>";
  for (const auto& [key, value] : gasverify::ProtocolKeys(window->Commands()->ProtocolSheet()))
    if (key == "RepDate") rep_date = value;
  EXPECT_EQ(rep_date, start_date);
  testsupport::Screenshot(*window, "gasverify_kalib_window");
  window->AddGraphClick();
  ASSERT_NE(window->GraphWindow(), nullptr);
  auto* frame = window->GraphWindow()->findChild<gasverify_ui::TFrameGr*>("FrameGr1");
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Chart()->Points(0).size(), 1);
  EXPECT_NEAR(frame->Chart()->Points(0)[0].y(), -0.10, 1e-9);
  EXPECT_TRUE(frame->SeriesShown(0));
  EXPECT_TRUE(frame->SeriesShown(7));
  EXPECT_NEAR(frame->Chart()->Points(7)[0].y(), (-0.10 - 10.20 + 9.70) / 3, 1e-9);

  // "Очистить" asks first while there are results; cancel keeps them.
  {
    testsupport::ScriptedDialogs dialogs;
    int answer = gasstand_ui::kModalCancel;
    std::string asked;
    const auto previous = foundation::SetModalRunner([&](QDialog& dialog) {
      asked = dialog.findChild<QLabel*>()->text().toStdString();
      return answer;
    });
    window->SpeedButtonClearClick();
    EXPECT_EQ(asked, "Результаты не были сохранены в файл...");
    EXPECT_EQ(CellText(window->ResultGrid[0], 1, 4), Local("-0.10"));
    // "Очистить строку" empties one row.
    window->StringGrid1->setCurrentCell(2, 1);
    window->ClearRowClick();
    EXPECT_EQ(CellText(window->StringGrid1, 2, 1), "");
    EXPECT_EQ(CellText(window->StringGrid1, 3, 1), "10-00003");
    // The place error of place 1 at Qmax typed with a comma.
    window->ResultGrid[0]->setCurrentCell(1, 0);
    dialogs.Expect("Введите значение в процентах...", IDOK, "-0,25");
    window->PlaceErrorClick(gasverify::kQmax);
    EXPECT_EQ(dialogs.Shown().back().caption, "% места 1 Qmax");
    EXPECT_EQ(CellText(window->ResultGrid[0], 1, 0), Local("-0.25"));
    dialogs.Expect("Введите значение в процентах...", IDOK, "abc");
    dialogs.Expect("abc", IDOK);
    window->PlaceErrorClick(gasverify::kQmax);
    EXPECT_EQ(CellText(window->ResultGrid[0], 1, 0), Local("-0.25"));
    answer = gasstand_ui::kModalNoSave;  // "Продолжить без сохранения"
    window->SpeedButtonClearClick();
    foundation::SetModalRunner(previous);
    EXPECT_FALSE(window->ResultsModified());
    EXPECT_EQ(CellText(window->ResultGrid[0], 1, 4), "");
    EXPECT_EQ(CellText(window->StringGrid1, 1, 1), "");
    // Run durations as typed; 0 is refused with its range.
    dialogs.Expect("Введите время в секундах", IDOK, "120");
    window->DurationClick(gasverify::kMid);
    EXPECT_EQ(window->Durations()[gasverify::kMid], 120);
    dialogs.Expect("Введите время в секундах", IDOK, "0");
    dialogs.Expect("0", IDOK);
    window->DurationClick(gasverify::kMid);
    EXPECT_EQ(window->Durations()[gasverify::kMid], 120);
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
  }
  // A reference volume that is no number computes no error.
  window->EditQ[gasverify::kQmax]->setText("abc");
  EXPECT_EQ(window->LabelQ[0]->text().toStdString(), "-");
}

TEST_F(KalibWindow, PlaceFilesAreSavedAndLoadedThroughTheMenu) {
  testsupport::ScriptedDialogs dialogs;
  TKalib* window = OpenKalib(nullptr, false);
  const std::string path = dir_.File("bench.rmp");
  dialogs.Expect("*.rmp", IDOK, path);
  window->RampaSaveAsClick();
  ASSERT_TRUE(std::filesystem::exists(path));
  testsupport::WriteFileBytes(path, "[SETUP]\r\nQMax3=-0,45\r\nRampa=B\r\n");
  dialogs.Expect("*.rmp", IDOK, path);
  window->RampaOpenClick();
  EXPECT_EQ(window->EditRampa->text().toStdString(), "B");
  EXPECT_EQ(CellText(window->ResultGrid[0], 3, 0), Local("-0.45"));
  EXPECT_EQ(CellText(window->ResultGrid[0], 2, 0), Local("-0.20"));
  // A missing file is said so and changes nothing.
  dialogs.Expect("*.rmp", IDOK, dir_.File("missing.rmp"));
  dialogs.Expect("missing.rmp", IDOK);
  window->RampaOpenClick();
  EXPECT_EQ(window->EditRampa->text().toStdString(), "B");
  // Stored at close in the window's settings.
  window->close();
  EXPECT_EQ(ini_->ReadString("Kalib", "Rampa", ""), "B");
  EXPECT_EQ(ini_->ReadString("Kalib", "QMax3", ""), Local("-0.45"));
  gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
}

struct CorrectionRecorder : gasverify::VerifyCommands {
  std::vector<std::array<int8_t, 3>> codes;
  void QueueIrbasValueWrite(const TTDVE&, uint32_t, double, bool) override {}
  std::vector<gasverify::MeterCorrectionWrite> writes;
  void QueueCounterCorrection(const TTDVE&, uint32_t, const gasverify::MeterCorrectionWrite& w) override {
    codes.push_back(w.codes);
    writes.push_back(w);
  }
  void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
};

TEST_F(KalibWindow, QminRunFillsThePacketListOfEachMeter) {
  TKalib* window = OpenKalib(nullptr, false);
  Publish(0xA0001, 99);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
  window->SpeedButtonUpClick();
  window->StartClick(gasverify::kQmin);
  Publish(0xA0001, 100);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 8; }));
  Publish(0xA0001, 100);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->StringGridPacketMin[1]->rowCount() == 2; }));
  EXPECT_EQ(CellText(window->StringGridPacketMin[1], 0, 6), "До теста");
  EXPECT_EQ(CellText(window->StringGridPacketMin[1], 1, 0), "2");
  window->PageControl1->setCurrentIndex(1);
  testsupport::Screenshot(*window, "gasverify_kalib_qmin_page");
}

struct ReadingRecorder : gasverify::VerifyCommands {
  struct Write {
    uint32_t serial;
    double litres;
    bool at_once;
  };
  std::vector<Write> writes;
  void QueueIrbasValueWrite(const TTDVE&, uint32_t serial, double litres, bool at_once) override {
    writes.push_back({serial, litres, at_once});
  }
  void QueueCounterCorrection(const TTDVE&, uint32_t, const gasverify::MeterCorrectionWrite&) override {}
  void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
};

// A Qmin run stopped from its detail page shows its start, end and length
// there; the detail grid's menu types a refined reading, writes the shown
// one into the meter and recomputes the error without the refinement.
TEST_F(KalibWindow, QminDetailPageStopsTheRunAndItsMenuHandlesTheRefinedReading) {
  testsupport::ScriptedDialogs dialogs;
  ReadingRecorder commands;
  TKalib* window = OpenKalib(nullptr, false, &commands);
  window->EditTemp->setText("20,0");
  window->EditQ[gasverify::kQmin]->setText("10");
  for (const char* name : {"LabelMaxStart", "LabelMaxEnd", "LabelTestLenMax", "LabelMidStart", "LabelTestLenMid",
                           "LabelMinStart", "LabelMinEnd", "LabelTestLenMin"})
    EXPECT_NE(window->findChild<QLabel*>(name), nullptr) << name;
  ASSERT_NE(window->pmNewVal, nullptr);
  EXPECT_EQ(window->pmNewVal->text().toStdString(), "Задать уточненное значение");
  EXPECT_EQ(window->pmValToCnt->text().toStdString(), "Записать уточненное значение в счетчик");
  EXPECT_EQ(window->pmRaschetPlain->text().toStdString(), "Расчет без старт-стопной коррекции");
  EXPECT_FALSE(window->pmRaschetPlain->isVisible());
  EXPECT_TRUE(window->StringGridAddQmin->actions().contains(window->pmNewVal));

  Publish(0xA0001, 99, 5, 64);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
  window->SpeedButtonUpClick();
  window->StartClick(gasverify::kQmin);
  Publish(0xA0001, 100, 5, 64);  // before the test
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 8; }));
  EXPECT_FALSE(window->LabelRunStart[gasverify::kQmin]->text().isEmpty());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelTestLen[gasverify::kQmin]->text().endsWith(" c"); }));
  EXPECT_FALSE(window->LabelRunEnd[gasverify::kQmin]->text().isEmpty()) << "the end shows the time now";
  QLabel* flow = window->TabSheetQmin->findChild<QLabel*>("Label1RashodQmin");
  ASSERT_NE(flow, nullptr);
  bool flow_caption = false;
  for (QLabel* label : window->TabSheetQmin->findChildren<QLabel*>()) flow_caption |= label->text() == "Расход: ";
  EXPECT_TRUE(flow_caption);
  EXPECT_TRUE(flow->text().isEmpty()) << "no impulse yet";
  Publish(0xA0001, 101, 6, 640);     // first impulse
  Publish(0xA0001, 110, 15, 6400);   // latest
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !CellText(window->StringGridAddQmin, 1, 6).empty(); }));
  // 9 litres in the 90 s since the first impulse.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !flow->text().isEmpty(); }));
  EXPECT_EQ(flow->text().toStdString(), Local("360.0") + " л/ч");
  window->ButtonDetailStop[gasverify::kQmin]->click();
  EXPECT_EQ(window->Bench().State(), 9);
  const QString end = window->LabelRunEnd[gasverify::kQmin]->text();
  EXPECT_FALSE(end.isEmpty());
  Publish(0xA0001, 110, 15, 6400);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 0; }));
  ASSERT_EQ(commands.writes.size(), 1u) << "the refined reading of the run";
  const std::string refined = CellText(window->StringGridAddQmin, 1, 16);
  ASSERT_FALSE(refined.empty());
  EXPECT_NE(CellText(window->ResultGrid[gasverify::kQmin], 1, 3), Local("10.00"));

  // Without the refinement the counted volume is latest - before.
  window->pmRaschetPlain->trigger();
  EXPECT_EQ(CellText(window->ResultGrid[gasverify::kQmin], 1, 3), Local("10.00"));
  EXPECT_EQ(CellText(window->ResultGrid[gasverify::kQmin], 1, 4),
            Local(FormatFloat2(0.0f - gasverify::ProgramPlaceErrors().values[gasverify::kQmin][1])));

  // A typed refined reading, then one out of range refused with its range.
  window->StringGridAddQmin->setCurrentCell(1, 0);
  dialogs.Expect("Введите значение счетчика", IDOK, "123,45");
  window->pmNewVal->trigger();
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown().back().caption, "Счетчик газа");
  EXPECT_EQ(Local(dialogs.Shown().back().value), refined) << "the dialog starts from the shown reading";
  EXPECT_EQ(CellText(window->StringGridAddQmin, 1, 16), Local("123.45"));
  dialogs.Expect("Введите значение счетчика", IDOK, "-5");
  dialogs.Expect("-5", IDOK);
  window->pmNewVal->trigger();
  EXPECT_EQ(CellText(window->StringGridAddQmin, 1, 16), Local("123.45"));

  window->pmValToCnt->trigger();
  ASSERT_EQ(commands.writes.size(), 2u);
  EXPECT_EQ(commands.writes[1].serial, 0xA0001u);
  EXPECT_DOUBLE_EQ(commands.writes[1].litres, 123.45);
  EXPECT_FALSE(commands.writes[1].at_once);
  // A place without a meter sends nothing.
  window->StringGridAddQmin->setCurrentCell(2, 0);
  window->pmValToCnt->trigger();
  window->pmNewVal->trigger();
  EXPECT_EQ(commands.writes.size(), 2u);
  EXPECT_EQ(dialogs.Shown().size(), 3u);
  window->PageControl1->setCurrentWidget(window->TabSheetQmin);
  testsupport::Screenshot(*window, "gasverify_kalib_qmin_detail_times");
}

TEST_F(KalibWindow, CorrectionsTypedComputedAndWrittenOnlyWhenComplete) {
  testsupport::ScriptedDialogs dialogs;
  CorrectionRecorder commands;
  TKalib* window = OpenKalib(nullptr, false, &commands);
  Publish(0xA0001, 99);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
  window->SpeedButtonUpClick();
  window->StringGridCorr->setCurrentCell(1, 0);
  dialogs.Expect("Введите значение в процентах...", IDOK, "1,234");
  window->CorrChangeClick(gasverify::kQmin);
  EXPECT_EQ(dialogs.Shown().back().value, "1.0");  // an empty cell offers 1.0
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 2), Local("1.23"));
  window->CorrToCntsClick();
  EXPECT_TRUE(commands.codes.empty());  // one correction only: nothing is sent
  dialogs.Expect("Введите значение в процентах...", IDOK, "50");
  dialogs.Expect("50", IDOK);  // refused with its range
  window->CorrChangeClick(gasverify::kQmax);
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 0), "");
  window->CorrectionClick();  // no results yet: the meter's own corrections
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 0), Local("0.00"));
  window->CorrToCntsClick();
  ASSERT_EQ(commands.codes.size(), 1u);
  EXPECT_EQ(commands.codes[0], (std::array<int8_t, 3>{0, 0, 0}));
  // Kept in "Tmp.cor" of the current folder and read back.
  const QString saved_folder = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir_.path()));
  window->StringGridCorr->findChild<QAction*>("pmToFile")->trigger();
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Tmp.cor")));
  window->CorrClearClick();
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 2), "");
  window->StringGridCorr->findChild<QAction*>("pmFromFile")->trigger();
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 2), Local("0.00"));  // as computed above
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 0), Local("0.00"));
  QDir::setCurrent(saved_folder);
  window->CorrClearClick();
  EXPECT_EQ(CellText(window->StringGridCorr, 1, 2), "");
}

void PublishKeyFob(uint32_t number, char type) {
  BUFFER_PACKET packet;
  std::vector<uint8_t> p(8, 0);
  p[0] = 8;
  p[1] = static_cast<uint8_t>(type);
  p[2] = number & 0xFF;
  p[3] = (number >> 8) & 0xFF;
  p[4] = (number >> 16) & 0xFF;
  packet.SetPacket(p);
  if (Kalib) Kalib->HandOver(packet);
}

TEST_F(KalibWindow, KeyFobPressesTheArmedButtonOnce) {
  ini_->WriteBool("Kalib", "UseBrelok", true);
  ini_->WriteInteger("Kalib", "BrelokNum", 7);
  TKalib* window = OpenKalib(nullptr, false);
  Publish(0xA0001, 99);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
  window->SpeedButtonUpClick();
  // "Первый тест 0.2 Qmax": the middle-flow start is armed at first.
  EXPECT_EQ(window->KeyFobTarget(), window->ButtonStart[gasverify::kMid]);
  PublishKeyFob(0xA0005, '9');  // another fob: only the status text
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->StatusText->text().startsWith("Пакет от брелка"); }));
  EXPECT_EQ(window->StatusText->text().toStdString(), "Пакет от брелка № 655365 ...Кнопка 1");
  EXPECT_EQ(window->Bench().State(), 0);
  window->close();
  delete Kalib;
  ini_->WriteInteger("Kalib", "BrelokNum", 0);
  window = OpenKalib(nullptr, false);
  Publish(0xA0001, 99);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
  window->SpeedButtonUpClick();
  PublishKeyFob(0xA0005, ':');
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 4; }));
  EXPECT_EQ(window->KeyFobTarget(), nullptr);
  // The frame stays on the pressed button until the next aiming.
  const auto* frame = window->findChild<QWidget*>("KeyFobFrame");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->geometry(), window->ButtonStart[gasverify::kMid]->geometry().adjusted(-8, -4, 8, 4));
  EXPECT_EQ(window->StatusText->text().toStdString(), "Пакет от брелка № 655365 ...Кнопка 2");
  // Once running, the middle-flow "Стоп" is armed.
  Publish(0xA0001, 100);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 5; }));
  EXPECT_EQ(window->KeyFobTarget(), window->ButtonStop[gasverify::kMid]);
  PublishKeyFob(0xA0005, '9');
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 6; }));
  PublishKeyFob(0xA0005, '9');  // nothing armed: nothing more
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->KeyFobTarget() == nullptr; }));
  EXPECT_EQ(window->Bench().State(), 6);
  testsupport::Screenshot(*window, "gasverify_kalib_key_fob");
}

TEST_F(KalibWindow, IndividualWindowShowsReferenceColumnAndRampMenu) {
  TKalib* window = OpenKalib(nullptr, true);
  EXPECT_EQ(window->windowTitle().toStdString(), "Индивидуальная поверка счетчиков");
  EXPECT_EQ(window->ResultGrid[0]->horizontalHeaderItem(0)->text().toStdString(), "Vэт,л");
  EXPECT_FLOAT_EQ(gasverify::ProgramPlaceErrors().values[gasverify::kQmax][1], 0.0f);
  // No durations and no warning before the end in an individual run.
  EXPECT_FALSE(window->mSoundBeforeEnd->isEnabled());
  ASSERT_NE(window->findChild<QAction*>("mTime"), nullptr);
  EXPECT_FALSE(window->findChild<QAction*>("mTime")->isEnabled());
  // Each meter's reference volume typed into column 0; no place error.
  Publish(0xA0001, 99);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
  window->SpeedButtonUpClick();
  window->ResultGrid[0]->setItem(1, 0, new QTableWidgetItem("10,0"));
  window->StartClick(gasverify::kQmax);
  Publish(0xA0001, 100);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 2; }));
  window->StopClick(gasverify::kQmax);
  Publish(0xA0001, 110);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->Bench().State() == 0; }));
  EXPECT_EQ(CellText(window->ResultGrid[0], 1, 4), Local("0.00"));
  EXPECT_EQ(window->LabelTime->parentWidget()->findChild<QLabel*>("LabelRest")->text().toStdString(), "Время подачи");
  // The run left unsaved results: closing asks, "Продолжить без сохранения" closes.
  int asked = 0;
  const auto previous = foundation::SetModalRunner([&asked](QDialog&) {
    ++asked;
    return int(gasstand_ui::kModalNoSave);
  });
  window->close();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(asked, 1);
  gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
}

// The window's own settings: its placement and the report folder.
TEST_F(KalibWindow, SettingsKeepThePlacementAndTheReportFolder) {
  ini_->StoreBounds("Kalib", 10, 20, 1500, 800);
  ini_->WriteString("Kalib", "ReportDir", dir_.File("reports"));
  {
    QPointer<TKalib> window = OpenKalib(nullptr, false);
    EXPECT_EQ(window->width(), 1500);
    EXPECT_EQ(window->height(), 800);
    EXPECT_EQ(window->ReportDir(), dir_.File("reports"));
    window->resize(1600, 820);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
  }
  EXPECT_EQ(ini_->ReadString("Kalib", "ReportDir", ""), dir_.File("reports"));
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(ini_->LoadBounds("Kalib", left, top, width, height));
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 820);
  // Without a stored folder the report folder is the current one.
  ini_->EraseSection("Kalib");
  QPointer<TKalib> window = OpenKalib(nullptr, false);
  EXPECT_EQ(window->ReportDir(), QDir::currentPath().toStdString());
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The panels follow the window's width: a meters panel left collapsed at the
// last close opens with the arrow that restores it (it used to offer only
// the collapse arrow, and stayed collapsed for good); a window wide enough
// for every panel at its full width gives the collapsed ones their widths
// back; each panel offers the arrow that changes it.
TEST_F(KalibWindow, PanelsFollowTheWindowsWidthAndACollapsedOneCanBeRestored) {
  ini_->WriteInteger("Kalib", "PanelCnt", 16);
  // Closed at its least width: too narrow to give the panel its width back.
  ini_->StoreBounds("Kalib", 0, 0, 1, 700);
  QPointer<TKalib> window = OpenKalib(nullptr, false);
  window->show();
  window->resize(window->minimumSizeHint().width(), 700);
  QApplication::processEvents();
  EXPECT_EQ(window->PanelCnt->maximumWidth(), 16);
  EXPECT_TRUE(window->ImageCntRestore->isVisibleTo(window));
  EXPECT_FALSE(window->ImageCntCollapse->isVisibleTo(window));
  static_cast<QToolButton*>(window->ImageCntRestore)->click();
  EXPECT_GE(window->PanelCnt->maximumWidth(), 280);
  EXPECT_TRUE(window->ImageCntCollapse->isVisibleTo(window));
  EXPECT_FALSE(window->ImageCntRestore->isVisibleTo(window));

  // A collapsed run panel comes back when the window is made wide enough.
  static_cast<QToolButton*>(window->RunPanelCollapse[gasverify::kQmin])->click();
  EXPECT_EQ(window->RunPanel[gasverify::kQmin]->maximumWidth(), 16);
  EXPECT_TRUE(window->RunPanelRestore[gasverify::kQmin]->isVisibleTo(window));
  window->resize(window->minimumSizeHint().width(), 700);
  QApplication::processEvents();
  EXPECT_EQ(window->RunPanel[gasverify::kQmin]->maximumWidth(), 16);
  window->resize(window->minimumSizeHint().width() + 400, 700);
  QApplication::processEvents();
  EXPECT_EQ(window->RunPanel[gasverify::kQmin]->maximumWidth(), 272);
  for (int f = 0; f < 3; ++f) {
    EXPECT_TRUE(window->RunPanelCollapse[f]->isVisibleTo(window)) << f;
    EXPECT_FALSE(window->RunPanelRestore[f]->isVisibleTo(window)) << f;
  }
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// At its least width the window still shows every caption and edit text
// of its top panel whole (the type, the batch and the temperature were cut
// while the panel stood in one row), in either window.
TEST_F(KalibWindow, AtItsLeastWidthNothingIsCut) {
  for (const bool individual : {false, true}) {
    SCOPED_TRACE(individual ? "individual" : "bench");
    QPointer<TKalib> window = OpenKalib(nullptr, individual);
    const std::vector<std::string> faults = testsupport::LeastWidthFaults(window);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    EXPECT_LE(window->width(), window->minimumSizeHint().width());
    for (QLineEdit* edit : {window->EditCntType, window->EditNumber, window->EditTemp})
      EXPECT_TRUE(edit->isVisibleTo(window)) << edit->objectName().toStdString();
    if (!individual) EXPECT_FALSE(testsupport::Screenshot(*window, "gasverify_kalib_least_width").empty());
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (window) delete window;
  }
}

// A stored column width of 0 (a settings file that never held the widths)
// keeps the Qmin detail column as it is instead of hiding it.
TEST_F(KalibWindow, AZeroStoredDetailWidthKeepsTheColumn) {
  int first_width = 0;
  {
    QPointer<TKalib> window = OpenKalib(nullptr, false);
    first_width = window->StringGridAddQmin->columnWidth(3);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_GT(first_width, 0);
  for (int c = 0; c < 18; ++c) ini_->WriteInteger("Kalib", "AddColWidth" + std::to_string(c), c == 5 ? 120 : 0);
  QPointer<TKalib> window = OpenKalib(nullptr, false);
  EXPECT_EQ(window->StringGridAddQmin->columnWidth(3), first_width);
  EXPECT_EQ(window->StringGridAddQmin->columnWidth(5), 120);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string Klf(const char* serial, const char* qmin, const char* mid, const char* qmax) {
  std::string qmin_row = "1=";
  for (int c = 0; c < 17; ++c) qmin_row += ";";
  return std::string("[StringGrid1]\r\n1=1;") + serial + ";20.5;1.00000;0.50;0.25;-0.10;\r\n[StringGridMax]\r\n1=;;;10.00;" +
         qmax + ";\r\n[StringGridMid]\r\n1=;;;10.00;" + mid + ";\r\n[StringGridAddQmin]\r\n" + qmin_row + qmin +
         ";\r\n[INFO]\r\nMaxStart=14.12.2026 10:00:00\r\n";
}

TEST_F(KalibWindow, TestExportListsOrdersAndWritesTheWorkbook) {
  testsupport::ScriptedDialogs dialogs;
  TExportKlb dialog(nullptr);
  std::vector<std::string> files;
  for (int i = 3; i >= 1; --i) {
    files.push_back(dir_.File(std::to_string(i) + ".klf"));
    testsupport::WriteFileBytes(files.back(), Klf(("10-0000" + std::to_string(i)).c_str(), "0.5", "0.5", "0.5"));
  }
  dialogs.Expect("*.kl*", IDOK, files[0] + "\n" + files[1] + "\n" + files[2]);
  dialog.SpeedButtonAddClick();
  // Several files are chosen in one dialog.
  EXPECT_EQ(dialogs.Shown().back().kind, "openfiles");
  ASSERT_EQ(dialog.TestCount(), 3);
  EXPECT_EQ(CellText(dialog.StringGrid1, 1, 0), "Испытание 1");
  EXPECT_EQ(CellText(dialog.StringGrid1, 1, 1), dir_.File("1.klf"));  // sorted by name
  EXPECT_EQ(CellText(dialog.StringGrid1, 1, 2), "14.12.2026 10:00:00");
  EXPECT_EQ(CellText(dialog.StringGrid1, 1, 6), "10-00001");
  // Deleting row 2 moves the files up; the names stay.
  dialog.StringGrid1->setCurrentCell(2, 0);
  dialog.SpeedButtonDelClick();
  EXPECT_EQ(dialog.TestCount(), 2);
  EXPECT_EQ(CellText(dialog.StringGrid1, 2, 0), "Испытание 2");
  EXPECT_EQ(CellText(dialog.StringGrid1, 2, 1), dir_.File("3.klf"));
  dialog.StringGrid1->setCurrentCell(1, 0);
  dialog.SpeedButtonUpClick();  // row 1: nothing
  EXPECT_EQ(CellText(dialog.StringGrid1, 1, 1), dir_.File("1.klf"));
  // With all 32 data rows in use one more file appends row 33.
  std::vector<std::string> many(31, files[0]);
  dialog.AddFiles(many);
  EXPECT_EQ(dialog.StringGrid1->rowCount(), 34);
  testsupport::Screenshot(dialog, "gasverify_test_export_window");
  const std::string book = dir_.File("tests.xlsx");
  ASSERT_TRUE(dialog.Export(book));
  EXPECT_TRUE(std::filesystem::exists(book));

  // The header bands read as one: framed, filled, their inner cells without
  // side edges; with the stand's correction shown its block gets the same.
  dialog.CheckBoxShowKaprium->setChecked(true);
  ASSERT_TRUE(dialog.Export(book));
  const std::string script = dir_.File("bands.py");
  std::ofstream(script) << R"(import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def show(ws, ref):
    c = ws[ref]
    fill = c.fill.fgColor.rgb if c.fill.fill_type == 'solid' else '-'
    b = c.border
    print(ws.title, ref, fill, b.left.style, b.right.style, b.top.style)
print(len(book.sheetnames), book.sheetnames[0], book.sheetnames[-2], book.sheetnames[-1])
show(book['Испытание 1'], 'B2')
show(book['Испытание 1'], 'C2')
meter = book['Счетчик 1']
for ref in ('B3', 'C3', 'E3', 'F3', 'H3', 'I3', 'K3', 'L5'):
    show(meter, ref)
show(book['Счетчик 6'], 'B3')
)";
  const std::string out = dir_.File("bands.txt");
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, book}, out)) << testsupport::ReadFileBytes(out);
  const std::string expected =
      // One sheet a test from the first, then the seven meter sheets.
      "40 Испытание 1 Счетчик 6 Счетчик 7\n"
      "Испытание 1 B2 FFFFFFCA thin None thin\n"    // yellow "Расход" band, framed
      "Испытание 1 C2 FFFFFFCA None None thin\n"
      "Счетчик 1 B3 FFFFFFCA thin None thin\n"
      "Счетчик 1 C3 FFFFFFCA None None thin\n"
      "Счетчик 1 E3 FFE5E5E5 thin None thin\n"     // grey "Коррекция" band
      "Счетчик 1 F3 FFE5E5E5 None None thin\n"
      "Счетчик 1 H3 FFDFBFFF thin None thin\n"     // lavender stand block
      "Счетчик 1 I3 FFDFBFFF None None thin\n"
      "Счетчик 1 K3 FFDFBFFF None None thin\n"
      "Счетчик 1 L5 FFF7F7F7 None thin None\n"    // the block framed to its last test
      "Счетчик 6 B3 FFFFFFCA thin None thin\n";
  EXPECT_EQ(testsupport::ReadFileBytes(out), expected);
}

// Shown, the window takes its column widths from "TS_DATA.ini" and opens
// the file dialog at once; a resize shares the width out again; columns
// 2..5 show a mark where they hold a value; closing keeps the widths.
TEST_F(KalibWindow, TestExportWindowKeepsItsWidthsAndAsksForFilesWhenShown) {
  testsupport::ScopedDataFolder folder(dir_.path());
  testsupport::WriteFileBytes(dir_.File("TS_DATA.ini"),
                              "[ExportKlb]\r\nColWidth0=111\r\nColWidth1=222\r\nColWidth2=33\r\nColWidth3=44\r\n"
                              "ColWidth4=55\r\nColWidth5=66\r\nColWidth6=77\r\n");
  const std::string file = dir_.File("1.klf");
  testsupport::WriteFileBytes(file, Klf("10-00001", "0.5", "0.5", "0.5"));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("*.kl*", IDOK, file);
  TExportKlb dialog(nullptr);
  dialog.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  EXPECT_EQ(dialogs.Shown()[0].kind, "openfiles");
  EXPECT_EQ(dialog.TestCount(), 1);
  const int stored[7] = {111, 222, 33, 44, 55, 66, 77};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(dialog.StringGrid1->columnWidth(c), stored[c]) << c;

  // The Qmax start is filled, the other runs and KAPRIUM are not: a mark
  // in the first, plain white in the others.
  ASSERT_EQ(CellText(dialog.StringGrid1, 1, 2), "14.12.2026 10:00:00");
  dialog.StringGrid1->clearSelection();
  dialog.StringGrid1->setCurrentCell(-1, -1);
  const QImage shot = dialog.StringGrid1->viewport()->grab().toImage();
  const auto centre = [&](int column) {
    const QRect cell = dialog.StringGrid1->visualRect(dialog.StringGrid1->model()->index(1, column));
    return shot.pixelColor(cell.center());
  };
  EXPECT_EQ(centre(2), QColor(0, 160, 0)) << centre(2).name().toStdString();
  EXPECT_EQ(centre(3), QColor(Qt::white));
  EXPECT_EQ(centre(5), QColor(Qt::white));

  dialog.resize(1000, 520);
  const int shares[7] = {12, 40, 5, 5, 5, 7, 18};
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return dialog.StringGrid1->columnWidth(1) == 40 * (dialog.StringGrid1->width() - 20) / 100; }));
  for (int c = 0; c < 7; ++c)
    EXPECT_EQ(dialog.StringGrid1->columnWidth(c), shares[c] * (dialog.StringGrid1->width() - 20) / 100) << c;
  dialog.StringGrid1->setColumnWidth(6, 150);
  dialog.reject();
  TFastIniFile kept(dir_.File("TS_DATA.ini"));
  EXPECT_EQ(kept.ReadInteger("ExportKlb", "ColWidth6", 0), 150);
  EXPECT_EQ(kept.ReadInteger("ExportKlb", "ColWidth1", 0), dialog.StringGrid1->columnWidth(1));
}

}  // namespace

namespace {

using gasverify_ui::TFrameGr;

TEST(FrameGr, LimitsOnlyAtFirstThenSeriesShownAndPicked) {
  testsupport::EnsureApp();
  TFrameGr frame(nullptr);
  frame.resize(800, 500);
  auto* chart = frame.Chart();
  ASSERT_EQ(chart->SeriesCount(), 10);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(frame.SeriesShown(i)) << i;
    EXPECT_EQ(frame.Indicator(i), -1) << i;
  }
  EXPECT_TRUE(frame.SeriesShown(8));
  EXPECT_TRUE(frame.SeriesShown(9));
  const auto upper = chart->Points(8);
  ASSERT_EQ(upper.size(), 4);
  EXPECT_DOUBLE_EQ(upper[1].y(), 3.0);
  EXPECT_DOUBLE_EQ(upper[2].y(), 1.5);
  EXPECT_DOUBLE_EQ(chart->Points(9)[0].y(), -3.0);
  // Out of range indexes change nothing; the limits cannot be hidden.
  frame.AddPoint(10, 1, 1);
  frame.AddPoint(-1, 1, 1);
  frame.ShowSeries(8);
  frame.SetSeriesVisible(9, false);
  EXPECT_TRUE(frame.SeriesShown(9));
  // Points stay sorted by flow.
  frame.AddPoint(0, 6.0, 0.5);
  frame.AddPoint(0, 0.04, -1.0);
  frame.AddPoint(0, 1.2, 0.2);
  const auto points = chart->Points(0);
  ASSERT_EQ(points.size(), 3);
  EXPECT_LT(points[0].x(), points[1].x());
  EXPECT_LT(points[1].x(), points[2].x());
  EXPECT_DOUBLE_EQ(points[0].y(), -1.0);
  frame.ImageGreenClick();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frame.Indicator(i), 1) << i;
  frame.LabelClick(2);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frame.SeriesShown(i), i == 2) << i;
  frame.ImageClick(5);
  EXPECT_TRUE(frame.SeriesShown(5));
  EXPECT_TRUE(frame.SeriesShown(2));
  EXPECT_EQ(frame.Indicator(0), 0);
  // A click near the right edge puts the value 64 pixels left of the mouse.
  frame.ChartClickSeries(2, 1.234, 780, 200);
  EXPECT_EQ(frame.ValueLabel()->x(), 716);
  EXPECT_EQ(frame.ValueLabel()->y(), 176);
  EXPECT_NE(frame.ValueLabel()->text().toStdString().find("Счетчик 3"), std::string::npos);
  frame.ChartClickSeries(2, 1.234, 100, 200);
  EXPECT_EQ(frame.ValueLabel()->x(), 104);
  testsupport::Screenshot(frame, "gasverify_results_chart");
}

// The chart menu's metafile items: the clipboard gets the chart as a vector
// picture, and the saved ".wmf" / ".emf" file holds it; the filters and
// extensions are the chart's own.
TEST(FrameGr, MetafileItemsCopyAndSaveTheChartAsAVectorPicture) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFrameGr frame(nullptr);
  frame.resize(800, 500);
  frame.AddPoint(0, 1.2, 0.5);
  frame.ShowSeries(0);
  QGuiApplication::clipboard()->clear();
  auto* copy_wmf = frame.findChild<QAction*>("pmWMF");
  ASSERT_NE(copy_wmf, nullptr);
  EXPECT_EQ(copy_wmf->text().toStdString(), "в формате WMF");
  copy_wmf->trigger();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/svg+xml"));
  ASSERT_NE(frame.findChild<QAction*>("pmEMF"), nullptr);
  const struct {
    const char* item;
    const char* filter;
    const char* extension;
    const char* file;
  } saves[] = {{"pmSaveWMF", "Метафайл (*.wmf)|*.wmf", "wmf", "chart.wmf"},
               {"pmSaveEMF", "Расширенный метафайл (*.emf)|*.emf", "emf", "chart.emf"}};
  for (const auto& save : saves) {
    auto* item = frame.findChild<QAction*>(save.item);
    ASSERT_NE(item, nullptr) << save.item;
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(save.filter, IDOK, dir.File(save.file));
    item->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u) << save.item;
    EXPECT_EQ(dialogs.Shown()[0].value, save.extension);
    std::string bytes;
    ASSERT_TRUE(sys::ReadWholeFile(dir.File(save.file), sys::kArchiveFileLimit, bytes)) << save.item;
    EXPECT_NE(bytes.find("<svg"), std::string::npos) << save.item;
  }
}

}  // namespace
