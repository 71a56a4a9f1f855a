// The talk unit window's guided test page on a simulated unit over a
// pseudo-terminal, with the scanner and talk windows replaced by views
// that report at once: the eleven steps driven by the page's timer and its
// "ДА" buttons, the connection given up while the scanner works, the serial
// number written and the archive file filed under the common data folder,
// the report's missing program, and a test broken off.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>

#include "block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "lines/ui/lzi_test_form.h"
#include "sim/talk_unit_sim.h"
#include "support/data_folder.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/window_test.h"
#include "ui_lzi_test_form.h"

namespace {

constexpr uint8_t kGuidedFormUnit = 22;

// What the fake tool views saw.
struct GuidedFormTools {
  // Counts openings, talk starts and closings across the views, which come and go with the steps
  // of the page.
  int scanners = 0, talks = 0, talk_starts = 0, closed = 0;
  // Starts as true, so the false seen after the scanner opens must have been written by the
  // opening itself.
  bool connection_busy_at_open = true;
  int quality = 95;
};
// The factories are registered outside the fixture and cannot reach its members, so they and the
// views use this pointer. It is valid only between SetUp and TearDown.
GuidedFormTools* GuidedFormToolsSeen = nullptr;

// Stands in for both tool windows and answers with finished results from the first question, so
// the page never has to wait for a real sweep or tone.
class GuidedFormView : public devkit::LineToolView {
 public:
  explicit GuidedFormView(QWidget* owner) : window_(owner) {}
  // Destruction is how the test sees that the page has closed a tool; the pointer must still be
  // set at that moment.
  ~GuidedFormView() override { ++GuidedFormToolsSeen->closed; }
  QWidget* Window() override { return &window_; }
  int Progress() const override { return 256; }
  int QualityPercent() const override { return GuidedFormToolsSeen->quality; }
  void StartTalk() override { ++GuidedFormToolsSeen->talk_starts; }
  // Level 48 lies within 43 to 53, so the talk step passes and the grid shows "48 (43...53)".
  bool ToneLevel(int* level, int* lower, int* upper) const override {
    *level = 48;
    *lower = 43;
    *upper = 53;
    return true;
  }

 private:
  QWidget window_;
};

void RegisterGuidedFormTools() {
  for (devkit::LineTool tool : {devkit::LineTool::kScanner, devkit::LineTool::kTalk})
    devkit::AddLineToolView(tool, [tool](QWidget* owner, int32_t, uint8_t) -> std::unique_ptr<devkit::LineToolView> {
      GuidedFormTools& seen = *GuidedFormToolsSeen;
      (tool == devkit::LineTool::kScanner ? seen.scanners : seen.talks)++;
      // Sampled at the moment of opening, when the page should already have given up the
      // connection; a check made later could miss that.
      seen.connection_busy_at_open = CurrentConnection != nullptr && CurrentConnection->busy();
      return std::make_unique<GuidedFormView>(owner);
    });
}

// Puts a talk unit at address 22 and a line controller at address 0 on the simulated line, and
// registers the fake tools for the life of one test.
class LziGuidedWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    model_ = std::make_shared<sim::TalkUnitModel>();
    model_->connector_address = 5;
    Place(kGuidedFormUnit, 44, sim::TalkUnitBlock(kGuidedFormUnit, model_));
    line_ = std::make_shared<sim::TalkLineModel>();
    // The voltage code sits in the high byte; 183 is shown as 22.0 В in the grid.
    line_->voltage = 183 << 8;
    line_->current = 65404;
    site.line.SetDevice(0, sim::BlockDevice(sim::TalkLineController(line_)));
    GuidedFormToolsSeen = &tools_;
    devkit::RegisterFamily("lzi_guided_form_test", RegisterGuidedFormTools);
  }
  // The family is forgotten before the pointer is cleared, so no factory remains that could use a
  // null pointer. The base TearDown has to be called by hand because this one overrides it.
  void TearDown() override {
    devkit::ForgetFamily("lzi_guided_form_test");
    GuidedFormToolsSeen = nullptr;
    BlockWindow::TearDown();
  }
  // Ticks the page's timer until the test is in `state` (or over).
  void TickTo(TLziTestForm& form, int state) {
    // The guard ends the loop after 200 rounds if the state never comes; the checks after the call
    // then report it.
    for (int guard = 0; guard < 200 && form.guided().state() != state; ++guard) {
      // Step 2 waits for the unit to report 0x10, so the simulated unit is made to do so.
      if (form.guided().state() == 2) model_->state = 0x10;
      if (form.ui->BtnYes->isVisibleTo(&form)) form.ui->BtnYes->click();
      // Timed steps see this clock and not real time, so 1.5 seconds pass per round without any
      // waiting.
      clock_ += 1500;
      form.TimerTestTimer();
      if (form.guided().state() == 0) break;
    }
  }
  std::shared_ptr<sim::TalkUnitModel> model_;
  std::shared_ptr<sim::TalkLineModel> line_;
  GuidedFormTools tools_;
  uint64_t clock_ = 1000;
};

TEST_F(LziGuidedWindow, ElevenStepsFileTheUnitAndReport) {
  testsupport::ScopedDataFolder data(dir.path() + "/");
  ProgramFolder = dir.path() + "/bin/";
  // Sends the common data folder into the temporary directory, where the archive file is looked
  // for later.
  testsupport::ScopedEnv xdg("XDG_DATA_HOME", dir.path() + "/common");
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TLziTestForm&>(dialog);
    form.ui->PageControl1->setCurrentWidget(form.ui->TabAuto);
    EXPECT_FALSE(form.ui->BtnReport->isEnabled());
    EXPECT_FALSE(form.ui->BtnYes->isVisibleTo(&form));
    EXPECT_TRUE(form.ui->CheckPhrase->isChecked());
    // The phrase is on by default and is switched off for the run.
    form.ui->CheckPhrase->setChecked(false);
    // Must be set before the test starts, so that every timed step goes by the fixture's clock.
    form.guided().now_ms = [this] { return clock_; };

    form.ui->BtnStart->click();
    EXPECT_EQ(tools_.scanners, 1);
    EXPECT_FALSE(tools_.connection_busy_at_open);  // given up to the scanner
    EXPECT_FALSE(form.ui->BtnStart->isVisibleTo(&form));
    EXPECT_EQ(form.ui->LabelMessage->text().toStdString(), "Проверка качества связи");
    EXPECT_TRUE(form.TimerTest->isActive());

    form.TimerTestTimer();  // the sweep is done: step 1, and the connection is back
    EXPECT_EQ(form.guided().state(), 2);
    EXPECT_EQ(tools_.closed, 1);
    EXPECT_TRUE(CurrentConnection->busy());
    // Grid rows count from 0 while steps count from 1, so step 1 is row 0; column 2 holds the
    // result.
    EXPECT_EQ(form.ui->GridSteps->item(0, 2)->text().toStdString(), "OK  95%");
    EXPECT_TRUE(form.ui->BtnBreak->isVisibleTo(&form));

    model_->state = 0x10;
    form.TimerTestTimer();
    EXPECT_EQ(form.guided().state(), 3);
    EXPECT_TRUE(form.ui->PanelIndicators->isVisibleTo(&form));
    EXPECT_EQ(lines::PaintedColour(form.ui->ShapeButton), lines::Colour::kRed);
    // A click only records the answer; the step changes on the next timer tick, which is why each
    // click is followed by one.
    form.ui->BtnYes->click();
    form.TimerTestTimer();
    EXPECT_EQ(lines::PaintedColour(form.ui->ShapeButton), lines::Colour::kLightBlue);
    EXPECT_EQ(lines::PaintedColour(form.ui->ShapeSpeak), lines::Colour::kYellow);
    // A wrong answer marks step 4, row 3, as an error, but the test goes on to step 5 and does not
    // end.
    form.ui->BtnNo->click();  // the listen lamp is wrong
    form.TimerTestTimer();
    EXPECT_EQ(form.guided().state(), 5);
    EXPECT_EQ(form.ui->GridSteps->item(3, 2)->text().toStdString(), "Ошибка");

    TickTo(form, 6);
    EXPECT_TRUE(form.ui->PanelSound->isVisibleTo(&form));
    EXPECT_FALSE(form.ui->PanelIndicators->isVisibleTo(&form));
    // A volume button stops the automatic stepping at its step.
    form.ui->BtnVolume2->click();
    EXPECT_EQ(form.guided().sound_marker(), 2);
    // Time enough for an automatic step; the marker must stay on 2 because the button has taken
    // over.
    clock_ += 5000;
    form.TimerTestTimer();
    EXPECT_EQ(form.guided().sound_marker(), 2);

    // The rounds click "ДА" where it is shown, and the talk window opens and closes on the way.
    TickTo(form, 11);
    EXPECT_EQ(tools_.talks, 1);
    EXPECT_EQ(tools_.talk_starts, 1);
    // The connection has to be back after the talk window too, since the serial number is written
    // over it.
    EXPECT_TRUE(CurrentConnection->busy());
    EXPECT_TRUE(form.ui->PanelSerial->isVisibleTo(&form));
    EXPECT_EQ(form.ui->GridSteps->item(7, 2)->text().toStdString(), "OK  22.0 В");
    EXPECT_EQ(form.ui->GridSteps->item(9, 2)->text().toStdString(), "OK  48 (43...53)");
    testsupport::Screenshot(form, "lzi_guided_form");

    form.ui->EditNaladchik->setText("Петров");
    form.ui->EditSerYear->setText("24");
    form.ui->EditSerNum->setText("1233");
    // The button adds one to the number in the field: 1233 becomes 1234.
    form.ui->BtnPlus1->click();
    EXPECT_EQ(form.ui->EditSerNum->text().toStdString(), "1234");
    form.ui->BtnWriteSer->click();
    // Read from the simulated block: the year is in cell 32 and the check byte, computed over year
    // and number, in cell 35.
    EXPECT_EQ(block->memory[32], 24);
    EXPECT_EQ(block->memory[35], lines::LziCheckByte(24, 1234));
    // The number is already in the block, but the page shows the end of the test only on its next
    // tick.
    form.TimerTestTimer();
    EXPECT_EQ(form.guided().state(), 0);
    EXPECT_TRUE(form.ui->BtnReport->isEnabled());
    EXPECT_TRUE(form.ui->BtnStart->isVisibleTo(&form));
    EXPECT_FALSE(form.ui->PanelSerial->isVisibleTo(&form));
    EXPECT_EQ(form.ui->LabelNalad->text().toStdString(), "Наладчик: Петров");
    EXPECT_EQ(form.ui->LabelTestDate->text().toStdString().rfind("Дата/Время: ", 0), 0u);
    EXPECT_EQ(form.ui->GridSteps->item(10, 2)->text().toStdString(), "OK  24-01234");

    const lines::LziResults& r = form.guided().results();
    // Worked out again from the results, so the test follows the date and time of the run instead
    // of fixing them.
    const std::string archive = lines::LziArchivePath(dir.path() + "/common/ormix/Archive", r);
    EXPECT_NE(archive.find("/24-01234 "), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(archive)) << archive;

    // No report program: its path is named and the report is written.
    dialogs.Expect("Не найдена программа отчёта:\n" + dir.path() + "/bin/ReportLzi.exe", IDOK);
    form.ui->BtnReport->click();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/ReportLzi.ini"));

    // The archive file opened again.
    dialogs.Expect("", IDOK, archive);
    form.ui->BtnArchive->click();
    EXPECT_TRUE(form.ui->BtnReport->isEnabled());
    EXPECT_EQ(form.guided().results().serial, "24-01234");
    EXPECT_EQ(form.guided().results().adjuster, "Петров");
    // This is the "no" given to the listen lamp; finding it here shows that failed steps survive
    // the trip through the file.
    EXPECT_FALSE(form.guided().results().steps[4].passed);

    // A test broken off in step 2: the end shows at once.
    form.ui->BtnStart->click();
    form.TimerTestTimer();
    // The unit still reports 0x10 from the first run, which would carry the test past step 2 on
    // the next tick.
    model_->state = 0;
    form.TimerTestTimer();
    EXPECT_EQ(form.guided().state(), 2);
    // Like an answer, the break takes effect on the following tick, which also stops the timer.
    form.ui->BtnBreak->click();
    form.TimerTestTimer();
    EXPECT_EQ(form.guided().state(), 0);
    EXPECT_TRUE(form.ui->BtnStart->isVisibleTo(&form));
    EXPECT_FALSE(form.TimerTest->isActive());
    return QDialog::Accepted;
  });
  // Closing the window must clear its global pointer, or the next opening would find a form that
  // no longer exists.
  EXPECT_EQ(LziTestForm, nullptr);
}

}  // namespace
