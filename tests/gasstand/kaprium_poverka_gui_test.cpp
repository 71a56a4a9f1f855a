// The stand's compensation mode window opened from the stand window: the
// shown ramp's serials, marks, typed references, and the ending that sets
// both ramps' compensation and writes the log and Etalon.ini.

#include "gasstand/ui/kaprium_poverka.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/irbas_stend.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace gasstand_ui;

// Packs a serial with 10 in the bits above the low 16 and the number in the low 16: Ref10(7) is 10
// * 65536 + 7 = 655367, and the window shows Ref10(1) as "10-1". The number has to stay below
// 65536, or it would run into the 10.
uint32_t Ref10(int number) { return 10u << 16 | static_cast<uint32_t>(number); }

// Gives each test a shown stand window whose settings file and folders lie in a temporary folder,
// and puts the program's globals back afterwards. The tests change ParamsIni and ProgramFolder for
// the whole process, so they cannot run side by side in one process.
class Compensation : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", 241);  // no port: the link only retries
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    // Paths are made by plain concatenation, as in DataFolder + "Etalon.ini", so the folder has to
    // end with a slash; it is added only when missing.
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    window_ = std::make_unique<TIrbasStend>(nullptr);
    // The unique_ptr owns the window. Were Qt to delete it on close as well, the reset in TearDown
    // would delete it a second time.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
  }
  void TearDown() override {
    // The runner goes back first: the one a test installs refers to locals of the test body, which
    // are gone by now.
    foundation::SetModalRunner(previous_);
    // The stand window is destroyed while ParamsIni and the data folder are still the test's own,
    // so its destructor cannot reach the saved ones.
    window_.reset();
    // Holds also for a test that leaves the compensation window open: the stand window takes it
    // along and the global pointer is cleared, so the next test does not start with a stale one.
    EXPECT_EQ(KapriumPoverka, nullptr);
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // Declared first and therefore destroyed last, so the folder outlives the settings file and the
  // window that use it.
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  ModalRunner previous_;
};

TEST_F(Compensation, EndingSetsBothRampsCompensationAndKeepsTheReferences) {
  TIrbasStend& w = *window_;
  // Ramp 2 gets a meter too, so the grid checks below show that only the ramp of the selected tab
  // is listed: 10-1 and 10-2, not 10-7.
  ASSERT_TRUE(w.Places().AssignPlace(2, Ref10(7), 0));
  ASSERT_TRUE(w.Places().AssignPlace(1, Ref10(1), 0));
  ASSERT_TRUE(w.Places().AssignPlace(1, Ref10(2), 1));
  w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
  QAction* item = w.findChild<QAction*>("mCompensationKapriumMode");
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_NE(KapriumPoverka, nullptr);
  TKapriumPoverka& p = *KapriumPoverka;
  EXPECT_EQ(p.windowTitle().toStdString(), "Режим определения компенсации атмосферного давления");
  EXPECT_EQ(p.StringGrid1->item(0, 2)->text().toStdString(), "10-1");
  EXPECT_EQ(p.StringGrid1->item(1, 2)->text().toStdString(), "10-2");

  // The reference of place 1 typed; a text that is no number is refused.
  std::string typed = "0,05";
  // Stands in for the user in every modal dialog. It reads typed at the moment a dialog opens, so
  // changing that string changes what the next dialog receives; a dialog other than TFormProc is
  // cancelled.
  previous_ = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* proc = dynamic_cast<TFormProc*>(&dialog);
    if (!proc) return kModalCancel;
    proc->Edit1->setText(QString::fromStdString(typed));
    return kModalOk;
  });
  // A double-click in column 1 marks the row, here rows 0 and 1; only after that are references
  // typed.
  p.CellDblClick(0, 1);
  p.CellDblClick(1, 1);
  // The menu action works on the current row, and the action itself picks the flow: the cell
  // selected is in column 2, yet the QMax reference in column 3 changes.
  p.StringGrid1->setCurrentCell(0, 2);
  QAction* reference = p.StringGrid1->findChild<QAction*>("pmEtalonQMax");
  ASSERT_NE(reference, nullptr);
  reference->trigger();  // as a double-click on the row's QMax reference
  // Cell takes the column first and the row second, the reverse of CellDblClick: Cell(3, 0) is
  // what CellDblClick(0, 3) edits.
  EXPECT_NEAR(TextToFloat(p.Model().Cell(3, 0)), 0.05, 1e-6);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("100", IDOK);
    typed = "abc";
    p.CellDblClick(1, 3);
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  EXPECT_NEAR(TextToFloat(p.Model().Cell(3, 1)), 0.0, 1e-9);
  // SetError takes the flow, the row and the measured error; the result is the reference minus
  // that error.
  p.SetError(0, 0, -0.05);  // 0.05 - (-0.05) = 0.10
  p.SetError(0, 1, -0.30);  // 0 - (-0.30) = 0.30
  EXPECT_FALSE(testsupport::Screenshot(p, "gasstand_kaprium_poverka").empty());
  p.ButtonOK->click();
  // Lets the event loop finish the closing before the global pointer is looked at; p must not be
  // used from here on.
  QApplication::processEvents();
  EXPECT_EQ(KapriumPoverka, nullptr) << "ending the mode closes the window";
  // The mean of the two marked rows, (0.10 + 0.30) / 2 = 0.20. Ramp 2 receives the same number
  // although only ramp 1 was shown and marked.
  EXPECT_NEAR(w.Store().settings.CompensationQMaxRamp1, 0.20, 1e-6);
  EXPECT_NEAR(w.Store().settings.CompensationQMaxRamp2, 0.20, 1e-6);

  QFile log(QString::fromStdString(DataFolder + "Компенсация.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The log is written in code page 1251, so it is converted before UTF-8 literals are searched in
  // it.
  const std::string text = cp::Cp1251ToUtf8(log.readAll().toStdString());
  // The ending's heading: its time carries its seconds.
  EXPECT_TRUE(QRegularExpression("\\r\\nВремя: [^\\r]* \\d{2}:\\d{2}:\\d{2}\\r\\nКомпенсация давления\\r\\n")
                  .match(QString::fromStdString(text))
                  .hasMatch())
      << text;
  EXPECT_NE(text.find("  Установлена компенсация QMax:     " + FormatFloat2(0.2f) + "\r\n"), std::string::npos) << text;
  TFastIniFile etalons(DataFolder + "Etalon.ini");
  // The default 9 is far from 0.05, so a missing key fails the check instead of passing unnoticed.
  EXPECT_NEAR(etalons.ReadFloat("10-1", "QMax", 9), 0.05, 1e-6);
  EXPECT_TRUE(etalons.ValueExists("10-2", "QMin")) << "marked: its filled references are kept";
}

// The row above the titles groups them three by three, under the mode's
// own title for the results.
TEST_F(Compensation, GroupTitlesSpanTheirThreeColumns) {
  struct Case {
    bool place_errors;
    const char* result_title;
  };
  // Each pass opens the window by the entry of its own mode. The window has to be gone before the
  // next pass, since a request made while it is open keeps the old mode.
  for (const Case& c : {Case{false, "Компенсация давления, %"}, Case{true, "Погрешность места, %"}}) {
    SCOPED_TRACE(c.result_title);
    if (c.place_errors)
      window_->OpenCompensationCalibration();
    else
      window_->mCompensationKapriumModeClick();
    ASSERT_NE(KapriumPoverka, nullptr);
    TKapriumPoverka& p = *KapriumPoverka;
    QHeaderView* header = p.StringGrid1->horizontalHeader();
    // Widens one column of the second group after opening: that group has to grow by 13 pixels and
    // the two after it have to move right by as much.
    header->resizeSection(4, header->sectionSize(4) + 13);
    const char* const titles[4] = {"Место", "Эталон, %", "Ошибка, %", c.result_title};
    // Starting from the first title's own position checks the offsets between groups without
    // fixing the left margin.
    int x = p.InfoGroups[0]->x();
    for (int g = 0; g < 4; ++g) {
      int sum = 0;
      // Group g covers columns 3g to 3g + 2, so group 1 is as wide as columns 3, 4 and 5 together.
      for (int col = 3 * g; col < 3 * g + 3; ++col) sum += header->sectionSize(col);
      EXPECT_EQ(p.InfoGroups[static_cast<size_t>(g)]->text().toStdString(), titles[g]);
      EXPECT_EQ(p.InfoGroups[static_cast<size_t>(g)]->width(), sum) << g;
      EXPECT_EQ(p.InfoGroups[static_cast<size_t>(g)]->x(), x) << g;
      x += sum;
    }
    p.ButtonCancel->click();
    QApplication::processEvents();
    ASSERT_EQ(KapriumPoverka, nullptr);
  }
}

// A typed reference and the one the dialog's arrows step to keep the number
// as it reads, an exact half of the last decimal rounded away from zero
// (1,005 is 1,01, not the 1,00 of its nearest float), and the ending sets
// that number as the compensation the stand's runs write into the meters.
TEST_F(Compensation, TypedAndSteppedReferencesRoundHalvesAwayFromZero) {
  const auto shown = [](std::string text) {
    for (char& c : text)
      if (c == ',') c = foundation::SystemDecimalSeparator();
    return text;
  };
  TIrbasStend& w = *window_;
  ASSERT_TRUE(w.Places().AssignPlace(1, Ref10(1), 0));
  w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
  w.mCompensationKapriumModeClick();
  ASSERT_NE(KapriumPoverka, nullptr);
  TKapriumPoverka& p = *KapriumPoverka;
  if (!p.Model().Marked(0)) p.CellDblClick(0, 1);
  ASSERT_TRUE(p.Model().Marked(0));
  std::string typed;
  const char* arrow = nullptr;
  std::string stepped;
  // Types the text and, when arrow names a button, clicks it and notes what the field shows before
  // OK. A missing button cancels the dialog, so the checks on the cell fail rather than pass on
  // the typed text alone.
  previous_ = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* proc = dynamic_cast<TFormProc*>(&dialog);
    if (!proc) return kModalCancel;
    proc->Edit1->setText(QString::fromStdString(typed));
    if (arrow) {
      auto* button = proc->findChild<QToolButton*>(arrow);
      if (!button) return kModalCancel;
      button->click();
      stepped = proc->Edit1->text().toStdString();
    }
    return kModalOk;
  });
  typed = "1,005";
  p.CellDblClick(0, 3);
  EXPECT_EQ(p.Model().Cell(3, 0), shown("1,01"));
  // 0.995 + 0.01 is 1.005, again an exact half, and has to read 1.01.
  typed = "0,995";
  arrow = "UpDown2Up";  // + 0.01
  p.CellDblClick(0, 4);
  EXPECT_EQ(stepped, shown("1,01"));
  EXPECT_EQ(p.Model().Cell(4, 0), shown("1,01"));
  // -2.585 - 0.1 is -2.685; away from zero gives -2.69, where rounding halves upward would give
  // -2.68.
  typed = "-2,585";
  arrow = "UpDown1Down";  // - 0.1
  p.CellDblClick(0, 5);
  EXPECT_EQ(stepped, shown("-2,69"));
  EXPECT_EQ(p.Model().Cell(5, 0), shown("-2,69"));
  // With zero errors each result equals its reference, so the three references themselves become
  // the compensation.
  for (int flow = 0; flow < 3; ++flow) p.SetError(flow, 0, 0.0);
  p.ButtonOK->click();
  QApplication::processEvents();
  // The comparison is of doubles on purpose: 1.01 passed through a float comes back as about
  // 1.00999999 and would fail.
  EXPECT_DOUBLE_EQ(w.Store().settings.CompensationQMaxRamp1, 1.01);
  EXPECT_DOUBLE_EQ(w.Store().settings.Compensation02QMaxRamp1, 1.01);
  EXPECT_DOUBLE_EQ(w.Store().settings.CompensationQMinRamp1, -2.69);
}

TEST_F(Compensation, TheWindowFollowsPlacementsAndAStartedRamp) {
  TIrbasStend& w = *window_;
  w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
  w.mCompensationKapriumModeClick();
  ASSERT_NE(KapriumPoverka, nullptr);
  TKapriumPoverka& p = *KapriumPoverka;
  // The window is already open on an empty ramp, so the serial can appear only if the placement is
  // passed on to it.
  ASSERT_TRUE(w.Places().AssignPlace(1, Ref10(4), 0));
  EXPECT_EQ(p.Model().Cell(2, 0), "10-4") << "a placement reaches the window";
  p.SetError(0, 0, 0.5);
  ASSERT_FALSE(p.Model().Cell(6, 0).empty());
  w.StartRamp(1);
  EXPECT_TRUE(p.Model().Cell(6, 0).empty()) << "a start clears the results";
  EXPECT_EQ(p.Model().Cell(2, 0), "10-4");
  w.StopRamp(1);
  // A second request shows the same window, its mode kept.
  w.OpenCompensation(true);
  EXPECT_EQ(KapriumPoverka, &p);
  EXPECT_FALSE(p.Model().PlaceErrors());
}

// A 'g' packet of firmware 20: serial, impulse stamp (1/64 s), litres.
BUFFER_PACKET Gas(uint32_t serial, uint16_t stamp, uint32_t litres) {
  BUFFER_PACKET b;
  uint8_t* p = b.Packet;
  p[0] = 26;
  p[1] = 'g';
  // The serial goes low byte first and only its low 24 bits are sent: 10-1, or 0x0A0001, becomes
  // 01 00 0A.
  p[2] = static_cast<uint8_t>(serial);
  p[3] = static_cast<uint8_t>(serial >> 8);
  p[4] = static_cast<uint8_t>(serial >> 16);
  p[5] = 20;
  // Four bytes, low first, from byte 10: 1100 is 0x044C and becomes 4C 04 00 00.
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(litres >> (8 * i));
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  return b;
}

TEST_F(Compensation, ARunTakesTheWindowsChoicesAndFeedsItsErrors) {
  for (const bool place_errors : {false, true}) {
    SCOPED_TRACE(place_errors);
    TIrbasStend& w = *window_;
    // The settings are given non-zero values first, so that a zero in the run's settings below can
    // come only from the window's choices.
    w.Store().settings.EnableCorrToCnt = 1;
    w.Store().settings.CompensationQMaxRamp1 = 0.5;
    w.Store().settings.PogMax[0] = -0.1;
    w.Store().settings.Qmax = 6.0;
    ASSERT_TRUE(w.Places().AssignPlace(1, Ref10(1), 0));
    w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
    w.OpenCompensation(place_errors);
    ASSERT_NE(KapriumPoverka, nullptr);
    TKapriumPoverka& p = *KapriumPoverka;
    // Marked with references "0,00" (the second time from Etalon.ini).
    if (!p.Model().Marked(0)) p.CellDblClick(0, 1);
    ASSERT_TRUE(p.Model().Marked(0));
    p.CheckBoxHerm->setChecked(false);
    p.CheckBoxQMid->setChecked(false);
    w.StartRamp(1);
    // Called by hand, so the test does not wait for the timer; the run's settings are checked only
    // after this tick.
    w.TimerRampaTimer();  // the run's start
    const gasstand::STAND_SETTINGS& run = w.Run().run;
    EXPECT_EQ(run.EnableCorrToCnt, 0);
    EXPECT_EQ(run.EnableHerm, 0);
    EXPECT_EQ(run.Enable02Qmax, 0);
    EXPECT_EQ(run.EnableQmax, 1);
    EXPECT_EQ(run.CompensationQMaxRamp1, 0);
    // The place errors are zeroed only when they are what is being measured; in the other mode the
    // run goes on correcting with the -0.1 set above.
    EXPECT_EQ(run.PogMax[0], place_errors ? 0 : -0.1);
    EXPECT_TRUE(w.CheckBoxCorrToCnt1->isHidden());
    EXPECT_EQ(w.Store().settings.CompensationQMaxRamp1, 0.5) << "the stand's own settings stay";

    // The Qmax point: 100.5 l against 100 l at 20 degrees over 60 s.
    gasstand::RUN_METER& meter = w.Places().Run(0);
    meter.AddQmaxPacket(Gas(meter.Serial, 0, 1000).Area().first(26), {});
    // 60 * 64 = 3840 stamp units make 60 s, and the counter grows by 1100 - 1000 = 100.
    meter.AddQmaxPacket(Gas(meter.Serial, 60 * 64, 1100).Area().first(26), {});
    w.Run().run.TemperatureRampa = 20.0;
    w.Run().ShowPointResult(gasstand::FlowPoint::Qmax, 0);
    const std::string shown = w.Cell(gasstand::StandGrid::Ramp1, 9, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(p.Model().Cell(6, 0), shown) << "the measured error reaches the window";
    EXPECT_NEAR(TextToFloat(p.Model().Cell(9, 0)), -TextToFloat(shown), 0.006) << "reference 0 minus measured";
    w.StopRamp(1);
    p.close();
    QApplication::processEvents();
    ASSERT_EQ(KapriumPoverka, nullptr);
    // The next pass uses the same stand window and puts the same meter on the same place, so the
    // ramp is emptied here.
    w.ClearRamp(1);
  }
}

}  // namespace
