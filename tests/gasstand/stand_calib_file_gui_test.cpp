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
#include "foundation/program_globals.h"
#include "gasstand/stand_sequence.h"
#include "gasstand/ui/irbas_stend.h"
#include "platform/safe_file.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

using namespace gasstand_ui;

constexpr int kCalibNoStandCom = 241;

bool WaitCalib(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class StandCalibFile : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", kCalibNoStandCom);
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    options_.kaprium_folder = dir_.File("Kaprium");
  }
  void TearDown() override {
    windows_.clear();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  TIrbasStend& Open(const std::string& file = {}) {
    windows_.push_back(std::make_unique<TIrbasStend>(nullptr, file, options_));
    windows_.back()->setAttribute(Qt::WA_DeleteOnClose, false);
    windows_.back()->show();
    return *windows_.back();
  }
  static void Trigger(TIrbasStend& w, const char* name) {
    auto* action = w.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  static std::string CellText(QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text().toStdString() : std::string();
  }
  // A finished run of ramp 1 with a meter on place 3.
  static void FillRun(TIrbasStend& w) {
    w.Places().Place(1, 3).Serial = 26u << 16 | 77u;
    gasstand::RUN_METER& m = w.Places().Run(3);
    m.Serial = 26u << 16 | 77u;
    m.QmaxValid = 1;
    m.QmaxError = 1.5;
    w.SetCell(gasstand::StandGrid::Corr, 17, 3, "ОШИБКА");
    w.SetCell(gasstand::StandGrid::Ramp1, 1, 3, "26-00077");
  }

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
  ASSERT_TRUE(std::filesystem::exists(offered));
  EXPECT_EQ(first.StatusPanels[0]->text().toStdString(), "Сохранено:" + offered);

  TIrbasStend& second = Open();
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
  EXPECT_TRUE(WaitCalib([&] { return CellText(third.StringGridCorr, 3, 17) == "ОШИБКА"; }));
}

TEST_F(StandCalibFile, OpeningDuringARunIsRefused) {
  TIrbasStend& w = Open();
  w.Run().state = 9;
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Во время калибровки открытие файла невозможно...", IDOK);
  Trigger(w, "mOpen");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "ВНИМАНИЕ");
  w.Run().state = 0;
}

TEST_F(StandCalibFile, AFailedWriteIsReportedNotShownAsSaved) {
  TIrbasStend& w = Open();
  FillRun(w);
  const std::string path = dir_.File("run.rmp");
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 10; });
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Не удалось записать файл", IDOK);
  const bool saved = w.SaveCalibrationFile(path);
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString().rfind("Сохранено:", 0), std::string::npos);
}

TEST_F(StandCalibFile, ThreeRunsAskedAtTheStartEachLeaveTheirFile) {
  TIrbasStend& w = Open();
  gasstand::STAND_SETTINGS& s = w.Store().settings;
  s.EnableHerm = s.EnableQmax = s.Enable02Qmax = s.EnableQmin = 0;
  s.EnableCorrToCnt = 0;
  s.EnableRampaUp = 0;
  ASSERT_TRUE(w.Places().AssignPlace(1, 26u << 16 | 5u, 0));
  testsupport::ScriptedDialogs boxes;
  boxes.Expect("Введите количество калибровок...", IDOK, "3");
  ShiftState = kShiftBit | kAltBit;  // Shift+Alt+Start
  w.StartRamp(1);
  std::vector<std::string> shown;
  const std::string end = "Калибровка завершена...Нажмите СТОП..";
  bool end_before_third = false;
  ASSERT_TRUE(WaitCalib(
      [&] {
        const std::string text = w.PanelTestRepeat->isVisible() ? w.PanelTestRepeat->text().toStdString() : "";
        if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
        const bool ended = w.PanelInfo->text().toStdString().find(end) != std::string::npos;
        if (ended && shown.size() < 3) end_before_third = true;
        return ended;
      },
      60000));
  EXPECT_EQ(shown, (std::vector<std::string>{"Повторов 3", "Повторов 2", "Повторов 1"}));
  EXPECT_FALSE(end_before_third);
  EXPECT_EQ(w.Run().state, gasstand::kStateEnd);
  const std::string day = std::filesystem::path(w.NewCalibrationFileName()).parent_path().string();
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(std::filesystem::exists(day + "/" + std::to_string(n) + ".rmp")) << n;
}

}  // namespace
