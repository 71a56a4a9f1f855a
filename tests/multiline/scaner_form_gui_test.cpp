// The threshold scanner window on a simulated controller over a
// pseudo-terminal whose block is heard only inside a threshold window:
// opened by the line search's "Сканер....", a fast sweep with its threshold
// writes, counts, score, graph and the threshold written back; a sweep
// started by a creating window, stopped half-way and one the controller
// refuses; no sweep before the controller's threshold reads; a threshold
// not taken back; scan files; screenshots.

#include "multiline/ui/scaner_form.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <atomic>
#include <fstream>
#include <sstream>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "link/block_commands.h"
#include "link/serial_controller_connection.h"
#include "multiline/ui/register_multiline.h"
#include "multiline/ui/scan_results_form.h"
#include "sim/threshold_window_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/line_answer_faults.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "ui_scaner_form.h"

namespace {

constexpr uint8_t kScanerBlock = 12;
constexpr int kScanerOpeningThreshold = 100;

// A serial controller connection of the ФНВ-Т kind (its threshold scale).
class ScanerFnvConnection : public TRS232Connection {
 public:
  explicit ScanerFnvConnection(const std::string& port) : TRS232Connection(port) { kind_ = 4; }
};

class ScanerWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    site.connection = std::make_unique<ScanerFnvConnection>("47");
    auto state = std::make_shared<sim::BlockState>();
    state->id = 77;
    state->version = 0x0101;
    Place(kScanerBlock, 26, state);
    window_ = sim::HearOnlyInside(site.controller, site.line, kScanerBlock, 77, 40, 201);
    window_->threshold = kScanerOpeningThreshold;
    site.controller.WithState(
        [](sim::ControllerState& s) { s.threshold = static_cast<uint8_t>(kScanerOpeningThreshold); });
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
  static bool Finished(TScaner& form) {
    return testsupport::PumpEventsUntil([&] { return !form.Sweeping(); }, 120000);
  }
  std::shared_ptr<sim::ThresholdWindow> window_;
  testsupport::ScopedDataFolder data_{dir.path()};
};

TEST_F(ScanerWindow, AFastSweepFindsTheWindowAndPutsTheThresholdBack) {
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        EXPECT_EQ(Scaner, &form);
        EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ФНВ id=77 ver=257 ["))) << form.windowTitle().toStdString();
        EXPECT_EQ(form.PanelText(0), "Задайте адрес и нажмите Старт...");
        EXPECT_EQ(form.SelectedThreshold(), kScanerOpeningThreshold);
        EXPECT_EQ(form.ui->Val_SOS->text().toStdString(), "1.96 В (70)");
        EXPECT_TRUE(form.FnvScale());
        EXPECT_EQ(form.ui->StringGrid1->item(0, 0)->text().toStdString(), "-30");
        EXPECT_EQ(form.Position(), 256);
        EXPECT_TRUE(form.ui->ScanerType1->isChecked());
        testsupport::Screenshot(form, "scaner_opened");

        window_->writes = 0;
        form.ui->SpeedButtonStart->click();
        EXPECT_FALSE(form.ui->SpeedButtonStart->isEnabled());
        EXPECT_TRUE(form.ui->SpeedButtonStop->isEnabled());
        EXPECT_EQ(TestOpros, 1);
        EXPECT_TRUE(Finished(form));
        // 128 threshold writes of the sweep, then the opening threshold back.
        EXPECT_EQ(window_->writes.load(), 129);
        EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold);
        for (int k = 0; k < 256; ++k)
          EXPECT_EQ(form.Scan().counts[static_cast<size_t>(k)], k >= 40 && k <= 201 ? 8 : 0) << k;
        EXPECT_EQ(form.Scan().probes, 8);
        EXPECT_EQ(form.ScanScore(), 63);
        EXPECT_EQ(form.PanelText(2), "Показатель: 63 % (10..171=100% )");
        EXPECT_EQ(form.PanelText(1).rfind("Время сканирования: ", 0), 0u) << form.PanelText(1);
        EXPECT_TRUE(form.ui->SpeedButtonStart->isEnabled());
        EXPECT_FALSE(form.Marker->isVisible());
        EXPECT_EQ(form.ui->StringGrid1->item(100, 1)->text().toStdString(), "100 %");
        EXPECT_EQ(form.ui->StringGrid1->item(10, 1)->text().toStdString(), "0 %");
        // Good thresholds are full-height green bars, deaf ones have none;
        // the selected threshold is marked in magenta.
        const QImage& graph = form.Canvas();
        EXPECT_EQ(graph.pixelColor(2 * 120 + 1, 1), QColor(0, 128, 0));
        EXPECT_EQ(graph.pixelColor(2 * 120 + 1, 200), QColor(0, 128, 0));
        EXPECT_EQ(graph.pixelColor(2 * 10 + 1, 200), QColor(Qt::white));
        EXPECT_EQ(graph.pixelColor(2 * 10 + 1, form.Level10), QColor(255, 0, 0));
        EXPECT_EQ(graph.pixelColor(2 * kScanerOpeningThreshold, 60), QColor(255, 0, 255));
        testsupport::Screenshot(form, "scaner_swept");

        // A double click on the graph picks and writes a threshold.
        form.PaintBox1MouseMove(2 * 150 + 1);
        EXPECT_EQ(form.PanelText(0), "Порог=120   Качество=100 %    U=2.94 В");
        form.PaintBox1DblClick();
        EXPECT_EQ(form.SelectedThreshold(), 150);
        EXPECT_EQ(window_->threshold.load(), 150);
        // The graph's last pixel column stays on threshold 255.
        form.PaintBox1MouseMove(513);
        form.PaintBox1Click();
        EXPECT_EQ(form.ui->StringGrid1->currentRow(), 255);

        // "Сохранить N1": Q and the 256 counts; a file without [Setup]
        // loads with 256 probes per threshold.
        form.SaveNumbered(1);
        std::ifstream saved(TScaner::NumberedScanPath(1), std::ios::binary);
        std::stringstream text;
        text << saved.rdbuf();
        EXPECT_EQ(text.str().rfind("[Setup]\r\nQ=8\r\n[Data]\r\n0=0\r\n", 0), 0u);
        EXPECT_NE(text.str().find("\r\n40=8\r\n"), std::string::npos);
        EXPECT_NE(text.str().find("\r\n201=8\r\n202=0\r\n"), std::string::npos);
        EXPECT_EQ(form.PanelText(1), "Записано в файл: " + TScaner::NumberedScanPath(1));
        {
          std::ofstream bare(TScaner::NumberedScanPath(2), std::ios::binary);
          bare << "[Data]\r\n0=256\r\n1=128\r\n";
        }
        form.LoadNumbered(2);
        EXPECT_EQ(form.Scan().probes, 256);
        EXPECT_EQ(form.Scan().counts[1], 128);
        EXPECT_EQ(form.Scan().counts[40], 0);
        EXPECT_EQ(form.ui->StringGrid1->item(1, 1)->text().toStdString(), "50 %");
        form.LoadNumbered(1);
        EXPECT_EQ(form.Scan().probes, 8);
        EXPECT_EQ(form.ScanScore(), 63);
        return QDialog::Accepted;
      },
      "aScaner");
  EXPECT_EQ(Scaner, nullptr);
}

TEST_F(ScanerWindow, StartedByItsCreatorStoppedHalfWayOrRefusedByTheController) {
  window_->threshold = 0;  // the block is not heard when the window opens
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        EXPECT_EQ(form.windowTitle().toStdString(), "Сканер порога");
        EXPECT_EQ(form.PanelText(0), "Ошибка чтения ID датчика (ком.255)");
        form.ui->ScanerType2->setChecked(true);
        window_->writes = 0;
        // Stop once the sweep has passed threshold 100.
        form.StartOnce = true;
        form.show();
        EXPECT_FALSE(form.StartOnce);
        EXPECT_TRUE(form.Sweeping());
        EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.Position() > 100; }, 120000));
        form.ui->SpeedButtonStop->click();
        EXPECT_EQ(form.PanelText(0), "Стоп");
        EXPECT_EQ(form.Position(), 256);
        EXPECT_TRUE(Finished(form));
        const int writes = window_->writes.load();
        EXPECT_GT(writes, 25);
        EXPECT_LT(writes, 64);
        EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold) << "put back";
        EXPECT_EQ(form.Scan().counts[100], 4);
        EXPECT_EQ(form.Scan().counts[4 * (writes - 1) + 4], 0) << "not measured";
        EXPECT_EQ(form.Scan().counts[255], 0);

        // A controller that refuses a threshold ends the sweep there; it
        // does not take the opening threshold back either, and the status
        // line says which one it was left on (the last taken, 76).
        window_->writes = 0;
        window_->refuse_from = 20;
        form.ui->SpeedButtonStart->click();
        EXPECT_TRUE(Finished(form));
        EXPECT_EQ(form.PanelText(0),
                  "Не удалось установить порог в ФНВ... Не удалось вернуть в контроллер порог 1.96 В (70), "
                  "в контроллере остался порог 1.49 В (46)");
        EXPECT_EQ(window_->threshold.load(), 76);
        EXPECT_EQ(form.SelectedThreshold(), kScanerOpeningThreshold);
        EXPECT_EQ(form.Scan().counts[76], 4);
        EXPECT_EQ(form.Scan().counts[80], 0);
        window_->refuse_from = -1;
        form.hide();
        return QDialog::Accepted;
      },
      "aScaner");
}

TEST_F(ScanerWindow, ClosingMidSweepEndsTheWorkerAndWritesTheThresholdBack) {
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        form.ui->ScanerType0->setChecked(true);
        form.ui->SpeedButtonStart->click();
        EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.Position() > 50; }, 120000));
        form.close();
        EXPECT_FALSE(form.Sweeping());
        EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold);
        return QDialog::Accepted;
      },
      "aScaner");
  EXPECT_EQ(Scaner, nullptr);
}

// A controller whose threshold cannot be read: neither a sweep nor a batch
// starts, since its end would write a threshold nobody read or chose; once
// the threshold reads, Start takes it and the sweep puts it back.
TEST_F(ScanerWindow, NothingIsSweptBeforeTheControllersThresholdIsRead) {
  auto readable = std::make_shared<std::atomic<bool>>(false);
  sim::CommandSpec read = site.controller.Command(54);
  read.available = [readable](const sim::ControllerState&) { return readable->load(); };
  site.controller.SetCommand(54, read);
  // Only unanswered reads are waited for until the threshold reads again.
  site.connection->set_byte_answer_ms(300);
  window_->writes = 0;
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        EXPECT_EQ(form.SelectedThreshold(), 0);
        form.ui->SpeedButtonStart->click();
        EXPECT_FALSE(form.Sweeping());
        EXPECT_EQ(form.Position(), 256);
        EXPECT_TRUE(form.ui->SpeedButtonStart->isEnabled());
        EXPECT_EQ(form.PanelText(0), "Не удалось прочитать порог контроллера: сканирование не запущено");
        form.mScanAllClick();
        EXPECT_EQ(FScanRes, nullptr);
        EXPECT_EQ(form.BatchIndex, 256);
        EXPECT_EQ(form.PanelText(0), "Не удалось прочитать порог контроллера: сканирование не запущено");
        QCoreApplication::processEvents();
        EXPECT_EQ(window_->writes.load(), 0) << "the controller's threshold was never touched";
        EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold);

        readable->store(true);
        site.connection->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
        form.ui->SpeedButtonStart->click();
        EXPECT_EQ(form.SelectedThreshold(), kScanerOpeningThreshold);
        EXPECT_EQ(form.ui->Val_SOS->text().toStdString(), "1.96 В (70)");
        EXPECT_TRUE(Finished(form));
        EXPECT_EQ(window_->writes.load(), 129);
        EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold) << "put back";
        EXPECT_EQ(form.ScanScore(), 63);
        return QDialog::Accepted;
      },
      "aScaner");
}

// The window closes in the middle of a sweep and the controller does not
// take the threshold back: a box says which one it was left on, since the
// status line goes with the window.
TEST_F(ScanerWindow, ClosingMidSweepTellsTheThresholdLeftWhenItCannotBePutBack) {
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        // Closed once the sweep's thirtieth threshold is written; the
        // controller takes nothing more.
        window_->writes = 0;
        auto thirtieth = std::make_shared<std::atomic<bool>>(false);
        window_->on_stop = [thirtieth] { thirtieth->store(true); };
        window_->stop_after_writes = 30;
        form.ui->SpeedButtonStart->click();
        EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return thirtieth->load(); }, 120000));
        window_->refuse_from = 0;
        dialogs.Expect("Не удалось вернуть в контроллер порог 1.96 В (70), в контроллере остался порог ", IDOK);
        form.close();
        EXPECT_FALSE(form.Sweeping());
        EXPECT_EQ(dialogs.Shown().size(), 1u);
        const int left = window_->threshold.load();
        EXPECT_NE(left, kScanerOpeningThreshold);
        if (!dialogs.Shown().empty())
          EXPECT_EQ(dialogs.Shown().back().text,
                    "Не удалось вернуть в контроллер порог 1.96 В (70), в контроллере остался порог " +
                        multiline::SelectedThresholdText(left));
        return QDialog::Accepted;
      },
      "aScaner");
}

// Another window's test drives the scanner without waiting for it: shown on
// top and sweeping at once, one at a time, read while it works and closed
// by dropping the view, which puts the opening threshold back.
TEST_F(ScanerWindow, AViewForAnotherWindowsTestSweepsAtOnceAndClosesWithIt) {
  const devkit::LineToolViewMaker* make = devkit::FindLineToolView(devkit::LineTool::kScanner);
  ASSERT_NE(make, nullptr);
  std::unique_ptr<devkit::LineToolView> view = (*make)(nullptr, -1, kScanerBlock);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(Scaner, nullptr);
  EXPECT_EQ(view->Window(), Scaner);
  EXPECT_TRUE(view->Window()->isVisible());
  EXPECT_TRUE(view->Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(Scaner->Sweeping());
  EXPECT_EQ((*make)(nullptr, -1, kScanerBlock), nullptr);  // one scanner at a time
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return view->Progress() > 20; }, 120000));
  EXPECT_LT(view->Progress(), 256);
  EXPECT_EQ(view->QualityPercent(), Scaner->ScanScore());
  view.reset();
  EXPECT_EQ(Scaner, nullptr);
  EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold);
}

// The controller spoils one kind of answer for good (a short answer once):
// the block's ID and the controller's threshold (data: under the true sum
// as well) are not shown, no sweep starts on a threshold nobody read, and
// a threshold write whose acknowledgement is spoilt ends the sweep with
// nothing counted; after the one short answer the window opens as usual.
class ScanerSpoilt : public ScanerWindow, public ::testing::WithParamInterface<testsupport::LineAnswerKind> {};

TEST_P(ScanerSpoilt, AnswersAreNotTaken) {
  using testsupport::LineAnswerKind;
  const LineAnswerKind kind = GetParam();
  const bool recovers = kind == LineAnswerKind::kShort;
  if (kind == LineAnswerKind::kError) window_->threshold = 0;  // the block is not heard
  testsupport::SpoilLineAnswers(site.controller, kind, recovers ? 1 : -1);
  if (kind == LineAnswerKind::kData)
    site.controller.SetReadGarble(block::kReadThreshold, [](std::vector<uint8_t>& t) { t[0] ^= 0x21; });
  if (kind == LineAnswerKind::kAck) site.controller.SetFaultBlocks({32, 34, block::kWriteThreshold});
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        const std::string title = form.windowTitle().toStdString();
        if (recovers) {
          EXPECT_EQ(title.rfind("ФНВ id=77 ver=257 [", 0), 0u) << title;
          EXPECT_EQ(form.SelectedThreshold(), kScanerOpeningThreshold);
          return QDialog::Accepted;
        }
        EXPECT_EQ(title, "Сканер порога");
        EXPECT_EQ(form.PanelText(0), "Ошибка чтения ID датчика (ком.255)");
        if (kind == LineAnswerKind::kData) EXPECT_EQ(form.SelectedThreshold(), 0);
        if (kind != LineAnswerKind::kAck) return QDialog::Accepted;
        EXPECT_EQ(form.SelectedThreshold(), kScanerOpeningThreshold);
        form.ui->SpeedButtonStart->click();
        EXPECT_TRUE(Finished(form));
        EXPECT_EQ(form.PanelText(0).rfind("Не удалось установить порог в ФНВ...", 0), 0u) << form.PanelText(0);
        for (int k = 0; k < 256; ++k) EXPECT_EQ(form.Scan().counts[static_cast<size_t>(k)], 0) << k;
        EXPECT_EQ(window_->threshold.load(), kScanerOpeningThreshold);
        return QDialog::Accepted;
      },
      "aScaner");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScanerSpoilt, testsupport::kEveryLineAnswerKind,
                         testsupport::LineAnswerKindParamName);

}  // namespace
