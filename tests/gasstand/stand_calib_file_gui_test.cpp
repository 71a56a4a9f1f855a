// The stand window's calibration files: the run saved under the day's next
// name from "&Сохранить как..." and shown again by "Открыть..." in another
// window (grids, run meters, start buttons off), opening refused during a
// run, a failed write reported and not shown as saved, and a file named at
// the opening shown at once.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "gasstand/stand_sequence.h"
#include "gasstand/ui/irbas_stend.h"
#include "platform/safe_file.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using namespace gasstand_ui;

// Each test puts real stand windows over a settings file in a temporary folder, fills or runs
// them, and checks the labels, grids and files that result. The fixture points the globals
// ParamsIni and ProgramFolder at its own data before a window is built, and restores them once the
// windows are gone. Answers to message and file boxes are queued in a ScriptedDialogs object
// before the action that brings them up. Runs advance through the Qt event loop, so those tests
// pump events until the awaited text or state appears.
constexpr int kCalibNoStandCom = 241;

class StandCalibFile : public ::testing::Test {
 protected:
  // The order matters: the port number is written and ParamsIni set before Open builds a window,
  // and ProgramFolder is set before the scoped data folder is made from it.
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", kCalibNoStandCom);
    // ParamsIni is a plain pointer and owns nothing; ini_ keeps the object alive for the whole
    // test.
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    options_.kaprium_folder = dir_.File("Kaprium");
  }
  // The windows go first, while ParamsIni and ProgramFolder still hold the values they were built
  // with. The globals are restored here, and ini_ is freed only later with the fixture, so
  // ParamsIni never points to a freed object.
  void TearDown() override {
    windows_.clear();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // The reference returned stays good when a later Open grows the vector, because the vector holds
  // pointers and the windows themselves do not move.
  TIrbasStend& Open(const std::string& file = {}) {
    windows_.push_back(std::make_unique<TIrbasStend>(nullptr, file, options_));
    // windows_ owns the window. If Qt also deleted it on close, it would be freed twice.
    windows_.back()->setAttribute(Qt::WA_DeleteOnClose, false);
    windows_.back()->show();
    return *windows_.back();
  }
  // The ASSERT here leaves only this helper. After a missing action the calling test goes on, with
  // nothing triggered.
  static void Trigger(TIrbasStend& w, const char* name) {
    auto* action = w.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  // Takes the row first, then the column, while SetCell takes the column first: a cell set with
  // (17, 3) is read back with (3, 17). A cell with no item reads as an empty string, so it fails a
  // comparison and does not crash.
  static std::string CellText(QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text().toStdString() : std::string();
  }
  // A finished run of ramp 1 with a meter on place 3.
  static void FillRun(TIrbasStend& w) {
    // The year part sits in the upper 16 bits and the number in the lower: 26 << 16 | 77 is
    // 1704013, written 26-00077 in the ramp grid below.
    w.Places().Place(1, 3).Serial = 26u << 16 | 77u;
    gasstand::RUN_METER& m = w.Places().Run(3);
    m.Serial = 26u << 16 | 77u;
    m.QmaxValid = 1;
    m.QmaxError = 1.5;
    w.SetCell(gasstand::StandGrid::Corr, 17, 3, "ОШИБКА");
    w.SetCell(gasstand::StandGrid::Ramp1, 1, 3, "26-00077");
  }

  // Declared first and so destroyed last, after the settings object and any windows that use paths
  // inside it.
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  StandOptions options_;
  std::vector<std::unique_ptr<TIrbasStend>> windows_;
};

TEST_F(StandCalibFile, SavedRunIsShownAgainFromTheOpenCommand) {
  TIrbasStend& first = Open();
  FillRun(first);
  std::string offered;
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK);
    Trigger(first, "mSaveas");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].kind, "savefile");
    // Copied out because the name is needed after this ScriptedDialogs object is gone: once as the
    // answer for the real save and again for opening.
    offered = boxes.Shown()[0].value;
  }
  // The empty answer above saves nothing; the offered name is the day's first.
  EXPECT_EQ(offered.substr(offered.size() - 6), "/1.rmp");
  EXPECT_NE(offered.find("/Kaprium/"), std::string::npos);
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, offered);
    Trigger(first, "mSaveas");
  }
  // An ASSERT, since everything below loads this file.
  ASSERT_TRUE(std::filesystem::exists(offered));
  EXPECT_EQ(first.StatusPanels[0]->text().toStdString(), "Сохранено:" + offered);

  TIrbasStend& second = Open();
  // A meter the file does not hold, on another place. Its serial must be 0 after the load, which
  // shows that loading replaces the places and does not merge into them.
  second.Places().Place(1, 0).Serial = 26u << 16 | 1u;
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("", IDOK, offered);
    Trigger(second, "mOpen");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].kind, "openfile");
  }
  EXPECT_EQ(CellText(second.StringGridCorr, 3, 17), "ОШИБКА");
  EXPECT_EQ(CellText(second.StringGrid1, 3, 1), "26-00077");
  EXPECT_EQ(second.Places().Run(3).Serial, 26u << 16 | 77u);
  EXPECT_DOUBLE_EQ(second.Places().Run(3).QmaxError, 1.5);
  EXPECT_EQ(second.Places().Place(1, 0).Serial, 0u);
  EXPECT_FALSE(second.ButtonStartRampa1->isEnabled());
  EXPECT_EQ(second.StatusPanels[0]->text().toStdString(), "Загружен файл:" + offered);

  // Opened with the file's name: shown once the window is up.
  TIrbasStend& third = Open(offered);
  // The load is not finished when Open returns, so the cell is polled while events run and not
  // checked at once.
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return CellText(third.StringGridCorr, 3, 17) == "ОШИБКА"; }));
}

// The loaded file's panel describes the run it holds; the information
// panel gives way to it, and clearing a ramp hides it again.
TEST_F(StandCalibFile, LoadedFileIsDescribedOnItsPanel) {
  TIrbasStend& first = Open();
  FillRun(first);
  gasstand::STAND_SETTINGS& run = first.Run().run;
  run.SetRampText("Рампа");
  run.SetOperator("Петров");
  run.SetMeterType("G4 РС");
  run.SetBatch("П-12");
  run.Qmax = 6.0;
  run.Qmid = 1.25;
  // Expected on the label as 0.0412340. Qmax is shown with five decimals, Qmid with six and Qmin
  // with seven, so the last digit of Qmin is a zero the file never held.
  run.Qmin = 0.041234;  // the file keeps six decimals
  run.TemperatureRampa = 21.456;
  run.VolumeQmax = 50;
  run.Volume02Qmax = 20.5;
  run.VolumeQmin = 3.5;
  run.Temperature = 19.5;
  run.Pressure = 755.26;
  run.PressureIzb = 1280;
  // With ramp1 false the ramp label gets the ending ".2", so the text "Рампа" becomes "Рампа.2".
  first.Run().ramp1 = false;
  gasstand::CalibrationHead& head = first.CalibHead();
  head.pressure_atm = 1010;
  head.pressure_start = 3400;
  head.pressure_end = 3391;
  head.start_time = 46370.5;                  // 14.12.2026 12:00:00
  // Times are counted in days, so seconds are divided by 86400; 754 s is 12 min 34 s after noon.
  head.end_time = 46370.5 + 754.0 / 86400.0;  // 12:12:34
  // A path far wider than the panel.
  const std::string path = dir_.File(std::string(150, 'k') + ".rmp");
  ASSERT_TRUE(first.SaveCalibrationFile(path));

  TIrbasStend& second = Open();
  // Checked before the load, so that the later checks prove a swap of the two panels and not a
  // state they already had.
  ASSERT_TRUE(second.PanelInfo->isVisible());
  EXPECT_FALSE(second.PanelLoaded->isVisible());
  ASSERT_TRUE(second.LoadCalibrationFile(path));
  EXPECT_TRUE(second.PanelLoaded->isVisible());
  EXPECT_FALSE(second.PanelInfo->isVisible());

  // The labels use the system's decimal separator, so the expected texts are built with it and the
  // test does not depend on the locale.
  const std::string sep(1, foundation::SystemDecimalSeparator());
  const TIrbasStend::LoadedFileLabels& shown = second.Loaded;
  const struct {
    QLabel* label;
    std::string text;
  } cases[] = {
      {shown.Rampa, "Рампа.2"},
      {shown.Start, "14.12.2026 12:00:00"},
      {shown.End, "14.12.2026 12:12:34"},
      {shown.Operator, "Петров"},
      {shown.Type, "G4 РС"},
      {shown.Qmax, "6" + sep + "00000"},
      {shown.Qmid, "1" + sep + "250000"},
      {shown.Qmin, "0" + sep + "0412340"},
      {shown.TemperatureRampa, "21" + sep + "46 °C"},
      {shown.VolumeQmax, "50" + sep + "00 л"},
      {shown.Volume02Qmax, "20" + sep + "50 л"},
      {shown.VolumeQmin, "3" + sep + "50 л"},
      {shown.PressureAtm, "1010"},
      {shown.PressureStart, "3400"},
      {shown.PressureEnd, "3391"},
      {shown.Temperature, "19" + sep + "50 °C"},
      {shown.Pressure, "755" + sep + "3 мм"},
      {shown.PressureIzb, "1280" + sep + "0 мм"},
      {shown.Partija, "П-12"},
  };
  for (const auto& c : cases) {
    // Stops before the label is dereferenced on the next line.
    ASSERT_NE(c.label, nullptr);
    EXPECT_EQ(c.label->text().toStdString(), c.text) << c.label->objectName().toStdString();
  }
  // The path keeps its end behind two full stops and fits its label.
  const QString file = shown.FileName->text();
  ASSERT_TRUE(file.startsWith("..")) << file.toStdString();
  // Past the two leading full stops, the rest must be a true tail of the path, with nothing
  // altered or dropped in the middle.
  EXPECT_TRUE(QString::fromStdString(path).endsWith(file.mid(2)));
  EXPECT_TRUE(file.endsWith(".rmp"));
  // Measured with the label's own font, since the cut depends on pixel width and not on a count of
  // characters.
  EXPECT_LE(shown.FileName->fontMetrics().horizontalAdvance(file), shown.FileName->width());
  // The two stops and ".rmp" take 6 characters, so more than 10 means that at least 5 characters
  // before the extension are still readable.
  EXPECT_GT(file.size(), 10);
  // The status line does the same and shows the whole line on hover.
  const QString status = second.StatusPanels[0]->text();
  EXPECT_TRUE(status.startsWith(QString::fromUtf8("Загружен файл:.."))) << status.toStdString();
  EXPECT_TRUE(status.endsWith(".rmp"));
  EXPECT_EQ(second.StatusPanels[0]->toolTip().toStdString(), "Загружен файл:" + path);
  EXPECT_FALSE(testsupport::Screenshot(second, "gasstand_loaded_file").empty());

  second.ButtonClearRampa1->click();
  EXPECT_FALSE(second.PanelLoaded->isVisible());
  // A run started after the file was shown has its stage panel back.
  ASSERT_TRUE(second.Places().AssignPlace(1, 0x0A0006, 0));
  second.StartRamp(1);
  ASSERT_EQ(second.Run().state, 1);
  // The timer's handler is called directly, so exactly one step is made here and the run leaves
  // state 1 without waiting for events.
  second.TimerRampaTimer();
  EXPECT_NE(second.Run().state, 1);
  EXPECT_TRUE(second.PanelInfo->isVisible());
}

TEST_F(StandCalibFile, OpeningDuringARunIsRefused) {
  TIrbasStend& w = Open();
  // A nonzero state is enough to count as a run in progress, so no ramp has to be started.
  w.Run().state = 9;
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Во время калибровки открытие файла невозможно...", IDOK);
  Trigger(w, "mOpen");
  // One box in all: the refusal came and no file box followed it.
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "ВНИМАНИЕ");
  // Back to idle before the fixture destroys the window.
  w.Run().state = 0;
}

TEST_F(StandCalibFile, AFailedWriteIsReportedNotShownAsSaved) {
  TIrbasStend& w = Open();
  FillRun(w);
  const std::string path = dir_.File("run.rmp");
  // The hook is set for the whole program, not for this window, and answers for whatever path is
  // written.
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 10; });
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Не удалось записать файл", IDOK);
  // The result is kept so that the hook can be taken off before the checks, leaving later writes
  // unaffected.
  const bool saved = w.SaveCalibrationFile(path);
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
  // rfind with position 0 looks only at the start of the text, so npos means that the line does
  // not begin with the "saved" prefix.
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString().rfind("Сохранено:", 0), std::string::npos);
}

TEST_F(StandCalibFile, ThreeRunsAskedAtTheStartEachLeaveTheirFile) {
  TIrbasStend& w = Open();
  gasstand::STAND_SETTINGS& s = w.Store().settings;
  // With these stages and the two options below switched off, the run has little to do and reaches
  // its end while events are pumped.
  s.EnableHerm = s.EnableQmax = s.Enable02Qmax = s.EnableQmin = 0;
  s.EnableCorrToCnt = 0;
  s.EnableRampaUp = 0;
  ASSERT_TRUE(w.Places().AssignPlace(1, 26u << 16 | 5u, 0));
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Введите количество калибровок...", IDOK, "3");
  // Must be set before StartRamp, which looks at the held keys when deciding to ask for the number
  // of runs.
  ShiftState = kShiftBit | kAltBit;  // Shift+Alt+Start
  w.StartRamp(1);
  std::vector<std::string> shown;
  const std::string end = "Калибровка завершена...Нажмите СТОП..";
  bool end_before_third = false;
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const std::string text = w.PanelTestRepeat->isVisible() ? w.PanelTestRepeat->text().toStdString() : "";
        // The condition is polled many times per run, so a text is added only when it differs from
        // the last one. The list then holds one entry per change.
        if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
        const bool ended = w.PanelInfo->text().toStdString().find(end) != std::string::npos;
        // The end message belongs after the last run; seeing it with fewer than three texts
        // collected means that it came too soon.
        if (ended && shown.size() < 3) end_before_third = true;
        return ended;
      }));
  EXPECT_EQ(shown, (std::vector<std::string>{"Повторов 3", "Повторов 2", "Повторов 1"}));
  EXPECT_FALSE(end_before_third);
  EXPECT_EQ(w.Run().state, gasstand::kStateEnd);
  // Only the folder of the next free name is used, to find the three files already saved there.
  const std::string day = std::filesystem::path(w.NewCalibrationFileName()).parent_path().string();
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(std::filesystem::exists(day + "/" + std::to_string(n) + ".rmp")) << n;
}

// A run count that is no number is refused with its range and asked again,
// never taken as 0 (one run where the operator asked for more).
TEST_F(StandCalibFile, ARunCountThatIsNoNumberIsRefusedAndAskedAgain) {
  TIrbasStend& w = Open();
  gasstand::STAND_SETTINGS& s = w.Store().settings;
  s.EnableHerm = s.EnableQmax = s.Enable02Qmax = s.EnableQmin = 0;
  s.EnableCorrToCnt = 0;
  s.EnableRampaUp = 0;
  ASSERT_TRUE(w.Places().AssignPlace(1, 26u << 16 | 5u, 0));
  testsupport::ScriptedDialogs boxes;
  // The three boxes are queued in the order they must come: the question, the refusal, the
  // question again.
  boxes.Expect("Введите количество калибровок...", IDOK, "2x");
  boxes.Expect("введите число от -1000 до 1000", IDOK);
  boxes.Expect("Введите количество калибровок...", IDOK, "2");
  ShiftState = kShiftBit | kAltBit;  // Shift+Alt+Start
  w.StartRamp(1);
  // All three boxes are over by the time StartRamp returns, so no events need pumping before this
  // check.
  ASSERT_EQ(boxes.Shown().size(), 3u);
  EXPECT_EQ(boxes.Shown()[2].value, "2x");  // the refused text offered to mend
  // The panel showing 2 proves that the second answer was taken as the count, not the leading
  // digit of a refused text or 0.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.PanelTestRepeat->isVisible() && w.PanelTestRepeat->text().toStdString() == "Повторов 2"; }));
  // The two runs are not waited for; the ramp is stopped before the window is destroyed.
  w.StopRamp(1);
}

// The end of a run rings "End.wav" once when the sound is on, and is
// silent when it is off.
TEST_F(StandCalibFile, TheEndOfARunRingsWhenTheSoundIsOn) {
  for (const uint8_t sound : {uint8_t{1}, uint8_t{0}}) {
    std::vector<std::string> played;
    // Set before Open, which hands options_ to the window's constructor. A fresh window is
    // therefore needed for each value of the sound setting.
    options_.play = [&played](const std::string& name) { played.push_back(name); };
    TIrbasStend& w = Open();
    gasstand::STAND_SETTINGS& s = w.Store().settings;
    s.EnableHerm = s.EnableQmax = s.Enable02Qmax = s.EnableQmin = 0;
    s.EnableCorrToCnt = 0;
    s.EnableRampaUp = 0;
    s.PlaySound = sound;
    ASSERT_TRUE(w.Places().AssignPlace(1, 26u << 16 | 5u, 0));
    w.StartRamp(1);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.Run().state == gasstand::kStateEnd; })) << int(sound);
    // The file is saved before the sound.
    EXPECT_FALSE(w.StatusPanels[0]->text().isEmpty());
    // The whole list is compared, so a second ring fails as well as a missing one. The value is
    // cast to int because a uint8_t would be printed as a character.
    EXPECT_EQ(played, sound ? std::vector<std::string>{"End.wav"} : std::vector<std::string>{}) << int(sound);
    // The window's callback writes into played, which is local to this pass of the loop, so the
    // window must be gone before played is.
    windows_.clear();
  }
}

}  // namespace
