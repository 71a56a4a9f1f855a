// "Сканер по частоте" against a stand-in workbench whose block answers every
// write and acknowledgement request with '+': the step count of the band,
// a whole scan with its delayed start, trimmed means, protocol, auto-save
// and restore of 1568; the closing with and without a block on another
// frequency; refused fields; .scan save and load; the spreadsheet export.

#include "radionet/scanner/ui/frscan_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "platform/safe_file.h"
#include "radio/frames/frequency_divider.h"
#include "radio/frames/ui/frame_fr.h"
#include "radionet/scanner/scan_file.h"
#include "scan_fake_bench.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using radionet_scanner_ui::TFrScan;
using radionet_scanner_ui::TFrStart;

// Drives the scanner window by hand: a call to Timer1Timer lets the scan queue a write or request
// in the fake bench, and Deliver passes the owed answers back to OnPacket. Tests therefore go
// Open, Start, then timer and Deliver in turn until the scan stops. The window reads and changes
// the fixture's members through callbacks that capture it, so the fixture has to outlive the
// window. After close() the tests look only at the fixture, the dialogs and the globals, not at
// the old form pointer.
class FrScanWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    QDir().mkpath(QString::fromStdString(dir_.File("saves")));
  }

  TFrScan* Open() {
    radionet_scanner_ui::ScanWorkbench link;
    link.queue = bench_.Hooks();
    link.SendEndChecked = [this] { return send_end_; };
    link.SetSendEnd = [this](bool on) { send_end_ = on; };
    link.CheckAutoDeleteTask = [this] { ++auto_delete_; };
    auto* form = new TFrScan(nullptr, std::move(link), ini_.get(), dir_.path(), dir_.File("saves"));
    form->show();
    return form;
  }

  void Deliver(TFrScan* form) {
    // The second function holds answers back once the scan has stopped, so the '+' owed for a
    // final restoring write stays in the queue and isn't fed to a finished scan.
    bench_.Deliver([form](const std::vector<uint8_t>& p, uint8_t rx) { form->OnPacket(p, rx, false, BLOCK_ID{}); },
                   [form] { return !form->scan().Running(); });
  }

  // Start pressed, the delayed start let go at once.
  void Start(TFrScan* form) {
    // A failed ASSERT leaves only this helper, not the calling test. The checks after each step
    // show where the start got stuck.
    form->BitBtnStart->click();
    ASSERT_EQ(form->scan().State(), radionet_scanner::FrequencyScan::kDelayed);
    // The first tick brings up the delayed start window. Its button only marks the choice, and the
    // second tick below acts on it: FrStart goes away and the scan moves on to sending its first
    // frequency.
    form->Timer1Timer();
    ASSERT_NE(FrStart, nullptr);
    EXPECT_EQ(form->StatusText(2), "Отложенный старт...");
    FrStart->BitBtnStart->click();
    form->Timer1Timer();
    ASSERT_EQ(FrStart, nullptr);
    ASSERT_EQ(form->scan().State(), radionet_scanner::FrequencyScan::kSendFrequency);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  scan_test::FakeBench bench_;
  bool send_end_ = false;
  int auto_delete_ = 0;
};

// A cell without an item reads as empty text, so a missing cell fails a comparison instead of
// crashing the test.
std::string ScanCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Counts line ends, not lines: text after the last CRLF adds nothing, so a protocol cut off in its
// last line comes out one short.
size_t ScanFileLines(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace

TEST_F(FrScanWindow, OpensWithTheBandAndCountsItsSteps) {
  TFrScan* form = Open();
  EXPECT_TRUE(send_end_) << "\"Завершение сеанса\" is sent while the scanner is open";
  EXPECT_EQ(form->TdveStartFr->GetDivider(), 97) << "the stored 1 is kept within the range";
  EXPECT_EQ(form->TdveEndFr->GetDivider(), 3902);
  EXPECT_EQ(form->UpDownStep->value(), 25);
  // (3902 - 97) / 25 = 152.2, cut to 152. The steps start at 97 and the last one is 97 + 151 x 25
  // = 3872.
  EXPECT_EQ(form->LabelSteps->text().toStdString(), "Всего шагов: 152");
  EXPECT_TRUE(form->BitBtnStart->isEnabled());
  EXPECT_EQ(form->EditBlockId->text().toStdString(), "09-000");
  EXPECT_EQ(ScanCell(form->StringGrid1, 0, 5), "Прием без мин/макс");
  EXPECT_FALSE(testsupport::Screenshot(*form, "frscan_form").empty());
  // The end below the start: no step, no start.
  form->TdveEndFr->SetDivider(90);
  // The step count and the start button follow the edited band at a timer tick, called here
  // directly so that the test needn't wait for the real timer.
  form->Timer1Timer();
  EXPECT_EQ(form->LabelSteps->text().toStdString(), "Всего шагов: 0");
  EXPECT_FALSE(form->BitBtnStart->isEnabled());
  // No dialog is scripted, so the object serves to record whether close() shows one.
  testsupport::ScriptedDialogs none;
  form->close();
  EXPECT_TRUE(none.Shown().empty()) << "an idle scanner closes without a word";
  EXPECT_FALSE(send_end_) << "put back as it was";
  EXPECT_EQ(FrScan, nullptr);
  // The 90 set above comes back as 97, the same lower limit that raised the start. With both ends
  // at 97 there is no step to make.
  EXPECT_EQ(ini_->ReadInteger("FrScan", "EndFr", 0), 97);
}

TEST_F(FrScanWindow, WholeScanFillsTheGridLogsSavesAndRestoresTheStandardFrequency) {
  TFrScan* form = Open();
  form->EditBlockId->setText("9-123");
  form->EditPackets->setText("20");
  form->EditMinMax->setText("3");
  Start(form);
  EXPECT_EQ(auto_delete_, 1);
  EXPECT_FALSE(form->PanelSetup->isEnabled());
  // The bound turns a scan that never ends into a failed assertion below instead of a hang. The
  // tick has to come first in each round, since it queues what Deliver then answers.
  for (int i = 0; i < 100000 && form->scan().Running(); ++i) {
    form->Timer1Timer();
    Deliver(form);
  }
  ASSERT_FALSE(form->scan().Running());
  EXPECT_EQ(form->StatusText(2), "Сканирование завершено...");
  // One title row and 152 result rows, so a step's number is also its row index.
  EXPECT_EQ(form->StringGrid1->rowCount(), 153);
  const char sep = foundation::SystemDecimalSeparator();
  EXPECT_EQ(ScanCell(form->StringGrid1, 1, 1), radio_frames::FrequencyText(97, sep));
  EXPECT_EQ(ScanCell(form->StringGrid1, 1, 3), "20");
  // The fake bench answers a step with 3 levels of 1, 14 of 100 and 3 of 250. Dropping the 3
  // lowest and 3 highest of the 20 leaves only the 100s, so the trimmed mean is exactly 100; the
  // reported levels give 50 in the same way.
  EXPECT_EQ(ScanCell(form->StringGrid1, 1, 5), radionet_scanner::ScanLevelText(100, sep));
  EXPECT_EQ(ScanCell(form->StringGrid1, 152, 7), radionet_scanner::ScanReportedLevelText(50, 3.6f, sep));

  // The protocol: three lines a step.
  std::string log;
  ASSERT_TRUE(sys::ReadWholeFile(dir_.File("RadioScaner.csv"), sys::kArchiveFileLimit, log));
  EXPECT_EQ(ScanFileLines(log), 152u * 3);
  // The auto-save.
  const QStringList saves = QDir(QString::fromStdString(dir_.File("saves"))).entryList({"Auto_*.scan"});
  ASSERT_EQ(saves.size(), 1) << saves.join(",").toStdString();
  const auto saved = radionet_scanner::LoadScanFile(dir_.File("saves/") + saves[0].toStdString());
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->id, "9-123");
  EXPECT_EQ(saved->rows.size(), 152u);
  // 1568 queued with the restore mark; "Завершение сеанса" put back.
  ASSERT_FALSE(bench_.writes.empty());
  EXPECT_EQ(bench_.writes.back().divider, radio_frames::kStandardDivider);
  EXPECT_TRUE(bench_.writes.back().restore);
  EXPECT_FALSE(send_end_);

  // "в строки": the frequencies in row 2 from column B.
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
  // The export hands its finished workbook to an opener program. This variable puts a recording
  // script in its place, so no spreadsheet program starts and the first recorded argument is the
  // path of the workbook. It must be set before the menu item is triggered.
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  form->pmResMicrosoftExcel->trigger();
  const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  // The workbook is read back with openpyxl, a reader independent of the exporter. The test needs
  // python3 at the fixed path with that module installed.
  const std::string script = dir_.File("read.py");
  std::ofstream(script) << "import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                           "print(ws.title)\n"
                           "print(ws['A1'].value)\n"
                           "print(ws['A2'].value)\n"
                           "print('%.3f' % ws['B2'].value)\n";
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, args->at(0)}, dir_.File("out.txt")));
  std::string out;
  ASSERT_TRUE(sys::ReadWholeFile(dir_.File("out.txt"), sys::kArchiveFileLimit, out));
  // Divider 97 is 430 + 97 x 0.0025 = 430.2425 MHz, right on a half of the third decimal. The
  // expected text is therefore formatted from the same number with the same %.3f, not written out
  // as a literal.
  EXPECT_EQ(out, "Результаты сканирования\nБлок:\nЧастота\n" +
                     foundation::CFormat("%.3f", radio_frames::DividerToMHz(97)) + "\n");
  std::remove(args->at(0).c_str());

  // The block is on 1568 again: the closing says nothing.
  testsupport::ScriptedDialogs none;
  form->close();
  EXPECT_TRUE(none.Shown().empty());
}

TEST_F(FrScanWindow, ClosingMidScanQueuesTheStandardFrequencyAndSaysSo) {
  TFrScan* form = Open();
  form->EditBlockId->setText("9-123");
  Start(form);
  form->Timer1Timer();
  Deliver(form);  // the block takes the first frequency
  // Guards the case itself: the message and the extra write are due only when the block has really
  // left its standard frequency, which takes its '+' to the first write.
  ASSERT_TRUE(form->scan().BlockFrequencyChanged());
  // The count is taken before the close, so that the check below proves exactly one write was
  // added by it.
  const size_t writes = bench_.writes.size();
  testsupport::ScriptedDialogs dialogs;
  // Has to be scripted before close(), because the message comes up inside that call.
  dialogs.Expect("Добавлено задание по установке стандартной частоты...", IDOK);
  form->close();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Внимание");
  ASSERT_EQ(bench_.writes.size(), writes + 1);
  EXPECT_EQ(bench_.writes.back().divider, radio_frames::kStandardDivider);
  EXPECT_TRUE(bench_.writes.back().restore);
}

TEST_F(FrScanWindow, FieldsThatAreNoNumbersAreRefused) {
  TFrScan* form = Open();
  struct Case {
    QLineEdit* edit;
    const char* text;
    const char* box;
  };
  // Covers text that is no number, as well as numbers out of range: zero packets, a negative
  // discard, and 70000, which is above the 65535 that two bytes can hold.
  const Case cases[] = {{form->EditPackets, "abc", "Принимать пакетов"},
                        {form->EditPackets, "0", "Принимать пакетов"},
                        {form->EditMinMax, "-1", "Отбрасывать"},
                        {form->EditBlockId, "9-70000", "Неверный номер радиоблока"}};
  for (const Case& c : cases) {
    // All three fields are made valid again before one is spoiled, so each refusal can come only
    // from the field under test and not from the case before it.
    form->EditBlockId->setText("9-123");
    form->EditPackets->setText("20");
    form->EditMinMax->setText("0");
    c.edit->setText(c.text);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.box, IDOK);
    form->BitBtnStart->click();
    EXPECT_EQ(dialogs.Shown().size(), 1u) << c.text;
    EXPECT_FALSE(form->scan().Running()) << c.text;
  }
  // The battery voltage: 1,5 is refused, 4,2 taken.
  {
    testsupport::ScriptedDialogs dialogs;
    // The refused value takes two dialogs, the input and then the refusal, both within one
    // trigger. The second trigger gets only the input, so a good value must pass without a
    // message.
    dialogs.Expect("Введите напряжение батареи", IDOK, "1,5");
    dialogs.Expect("Напряжение батареи блока", IDOK);
    form->pmBatt->trigger();
    dialogs.Expect("Введите напряжение батареи", IDOK, "4,2");
    form->pmBatt->trigger();
  }
  testsupport::ScriptedDialogs none;
  form->close();
  // The comma typed by the user must come back as a number. The tolerance leaves room for single
  // precision, where 4.2 is held as about 4.1999998.
  EXPECT_NEAR(ini_->ReadFloat("FrScan", "Battery", 0), 4.2, 1e-6);
}

TEST_F(FrScanWindow, ResultsSavedAndLoadedThroughTheMenu) {
  TFrScan* form = Open();
  form->EditBlockId->setText("9-123");
  form->EditPackets->setText("2");
  // The end is 147, so (147 - 97) / 25 = 2 steps, at 97 and 122. The tick after it lets the form
  // take in the shorter band before the start is pressed.
  form->TdveEndFr->SetDivider(97 + 2 * 25);
  form->Timer1Timer();
  Start(form);
  for (int i = 0; i < 1000 && form->scan().Running(); ++i) {
    form->Timer1Timer();
    Deliver(form);
  }
  ASSERT_FALSE(form->scan().Running());
  const std::string path = dir_.File("mine.scan");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, path);
    form->pmSaveFile->trigger();
  }
  // Copied now, because the grid can't be read once its window is closed.
  const std::string row1 = ScanCell(form->StringGrid1, 1, 4);
  testsupport::ScriptedDialogs none;
  form->close();

  TFrScan* again = Open();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, path);
    again->pmLoad->trigger();
  }
  EXPECT_EQ(again->EditBlockId->text().toStdString(), "9-123");
  // Checks the parsed block number as well as the shown text, since the edit could be filled
  // without the block being set.
  EXPECT_EQ(again->ScanBlock().Number, 123);
  EXPECT_EQ(ScanCell(again->StringGrid1, 1, 4), row1);
  // Row 2 is the second step, 97 + 25 = 122.
  EXPECT_EQ(ScanCell(again->StringGrid1, 2, 1), radio_frames::FrequencyText(122, foundation::SystemDecimalSeparator()));
  EXPECT_EQ(again->StatusText(0), "Файл:" + path);
  // rfind with position 0 matches only at the very start, so this is a prefix test; the times that
  // follow are left unchecked.
  EXPECT_EQ(again->StatusText(2).rfind("Выполнен:", 0), 0u);
  again->close();
}

// The results grid paints its own cells: a selected cell with results is
// blue with its text in lime, unselected ones lime, empty ones white, the
// fixed row and column light grey.
TEST_F(FrScanWindow, SelectedResultCellsAreBlueWithTheirTextInLime) {
  const std::string path = dir_.File("two.scan");
  {
    // The inner scope closes the stream, so the whole file is on disk before the form loads it.
    std::ofstream out(path, std::ios::binary);
    out << "[Data]\r\nId=9-1\r\nStart=46000.5\r\nEnd=46000.6\r\n[StringGrid1]\r\n"
           "1=1;433,920 МГц;-;20;-70,000;-;-60,000;-;\r\n"
           "2=2;433,980 МГц;-;20;-71,000;-;-61,000;-;\r\n";
  }
  TFrScan* form = Open();
  ASSERT_TRUE(form->LoadResults(path));
  form->resize(900, 600);
  QTableWidget* grid = form->StringGrid1;
  grid->selectRow(1);
  grid->setCurrentCell(1, 4);
  // Lets pending layout and selection changes take effect before the picture is taken.
  QApplication::processEvents();
  const QImage shot = grid->viewport()->grab().toImage();
  // Probes the top pixel row of a cell, two pixels in from its left edge, to hit the fill and keep
  // clear of the letters. visualRect gives viewport coordinates, which is why the viewport is
  // grabbed and not the whole grid.
  const auto top_of = [grid](int row, int column) {
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    return QPoint(r.left() + 2, r.top());
  };
  // A tolerance of 8 per channel still tells the light grey from white: 0xEF is 239, and 255 - 239
  // = 16.
  const auto near = [](QColor c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 8 && std::abs(c.green() - g) <= 8 && std::abs(c.blue() - b) <= 8;
  };
  const QColor selected = shot.pixelColor(top_of(1, 4));
  EXPECT_TRUE(near(selected, 0, 0, 255)) << "selected result cell " << selected.name().toStdString();
  const QColor result = shot.pixelColor(top_of(2, 4));
  EXPECT_TRUE(near(result, 0, 255, 0)) << "result cell " << result.name().toStdString();
  // The file has results for rows 1 and 2 only, so row 3 stands for the empty rows.
  const QColor empty = shot.pixelColor(top_of(3, 4));
  EXPECT_TRUE(near(empty, 255, 255, 255)) << "empty cell " << empty.name().toStdString();
  const QColor title = shot.pixelColor(top_of(0, 4));
  EXPECT_TRUE(near(title, 0xEF, 0xEF, 0xEF)) << "title cell " << title.name().toStdString();
  // The selected cell's text is drawn in lime over the blue.
  const QRect cell = grid->visualRect(grid->model()->index(1, 4));
  bool lime_ink = false;
  for (int y = cell.top(); y <= cell.bottom() && !lime_ink; ++y)
    for (int x = cell.left(); x <= cell.right() && !lime_ink; ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The blue fill has no green and so can't match. Blue itself isn't tested, because smoothed
      // letter edges mix the lime with the fill. One matching pixel is enough and ends both loops.
      lime_ink = c.green() > 180 && c.red() < 60;
    }
  EXPECT_TRUE(lime_ink) << "the selected cell's text takes the lime of its fill";
  testsupport::ScriptedDialogs none;
  form->close();
}
