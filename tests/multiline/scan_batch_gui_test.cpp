// The threshold scanner's batches on a simulated controller over a
// pseudo-terminal whose blocks at addresses 3 and 7 are heard only inside a
// threshold window: the all-addresses batch with empty scans skipped and
// its results window closed mid-batch, the found-device batch (and an empty
// list), the row graph and labels, a click on a graph, and the HTML export.

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QUrl>

#include <fstream>
#include <sstream>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "link/serial_controller_connection.h"
#include "multiline/ui/register_multiline.h"
#include "multiline/ui/scan_results_form.h"
#include "multiline/ui/scaner_form.h"
#include "site/controller_identity.h"
#include "sim/threshold_window_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "ui_scaner_form.h"

namespace {

// A serial controller connection of the ФНВ-Т kind (its threshold scale).
class BatchFnvConnection : public TRS232Connection {
 public:
  // kind_ is inherited, so it can only be assigned in the body, once the base class has been
  // constructed.
  explicit BatchFnvConnection(const std::string& port) : TRS232Connection(port) { kind_ = 4; }
};

// Binary mode keeps each "\r\n" as written, which the page checks compare. A file that cannot be
// opened reads as an empty string.
std::string BatchFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the order of the row's labels: the block with its ID, the address, the score. A device
// without an ID has no first label, so the others move up by one.
std::vector<std::string> BatchRowTexts(const TFScanRes& results, size_t row) {
  std::vector<std::string> texts;
  for (const QLabel* label : results.Rows().at(row).labels) texts.push_back(label->text().toStdString());
  return texts;
}

class ScanBatchWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    site.connection = std::make_unique<BatchFnvConnection>("47");
    auto state = std::make_shared<sim::BlockState>();
    state->id = 77;
    state->version = 0x0101;
    Place(3, 26, state);
    // Both blocks answer only at thresholds 40 to 201. The one at address 7 is not placed on the
    // line like the one at 3; it exists through this call alone.
    first_ = sim::HearOnlyInside(site.controller, site.line, 3, 77, 40, 201);
    second_ = sim::HearOnlyInside(site.controller, site.line, 7, 88, 40, 201);
    first_->threshold = 100;
    second_->threshold = 100;
    // The controller's state and both windows must agree on the opening threshold. 100 lies within
    // 40..201, so the blocks are heard from the start, and it is the value the scanner has to put
    // back.
    site.controller.WithState([](sim::ControllerState& s) { s.threshold = 100; });
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
  // Both conditions are needed. BatchIndex is 256 when no batch runs, yet a last sweep may still
  // be working after the batch is ended; between two sweeps of a batch Sweeping() alone would be
  // false too early.
  static bool BatchOver(TScaner& form) {
    return testsupport::PumpEventsUntil([&] { return form.BatchIndex == 256 && !form.Sweeping(); }, 240000);
  }
  std::shared_ptr<sim::ThresholdWindow> first_, second_;
  testsupport::ScopedDataFolder data_{dir.path()};
};

TEST_F(ScanBatchWindow, AllAddressesSkipsEmptyScansAndStopsWhenTheResultsWindowCloses) {
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        // ASSERT macros leave by a plain return, which a lambda returning a dialog result cannot
        // hold. This inner void lambda takes that return, so the outer one still returns Accepted
        // after a failed assertion.
        [&] {
        EXPECT_EQ(form.BatchIndex, 256);
        form.ui->ScanerType3->setChecked(true);
        ASSERT_TRUE(form.mSkipZero->isChecked());
        form.mScanAll->trigger();
        ASSERT_NE(FScanRes, nullptr);
        TFScanRes* results = FScanRes;
        EXPECT_EQ(results->windowTitle().toStdString(), "Результаты сканирования");
        EXPECT_TRUE(results->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(results->ScaleFlag);
        // The batch has started but stands one before address 0; the index then follows the
        // address being swept.
        EXPECT_EQ(form.BatchIndex, -1);
        // Once address 8 is being swept, close the results window.
        EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form.BatchIndex == 8 && form.Sweeping(); }, 240000));
        EXPECT_EQ(form.ui->UpDownAdr->value(), 8);
        EXPECT_EQ(form.PanelText(1), "Адрес: 8");
        // Addresses below 8 are done by now and only 3 and 7 answer, so the other scans were empty
        // and left no row.
        ASSERT_EQ(results->RowCount, 2);
        const std::vector<std::string> row3 = BatchRowTexts(*results, 0);
        const std::vector<std::string> row7 = BatchRowTexts(*results, 1);
        ASSERT_EQ(row3.size(), 3u);
        ASSERT_EQ(row7.size(), 3u);
        EXPECT_EQ(row3[0].rfind("Блок: ", 0), 0u) << row3[0];
        EXPECT_NE(row3[0].find("  ID=77"), std::string::npos) << row3[0];
        EXPECT_EQ(row3[1], "Адрес=3");
        EXPECT_NE(row7[0].find("  ID=88"), std::string::npos) << row7[0];
        EXPECT_EQ(row7[1], "Адрес=7");
        EXPECT_EQ(row3[2].rfind("Показатель: ", 0), 0u) << row3[2];
        // The picture carries its block's address as the tag, not its row number.
        EXPECT_EQ(results->Rows()[0].image->property("tag").toInt(), 3);
        testsupport::Screenshot(*results, "scan_results_all_addresses");
        results->mExitClick();
        EXPECT_EQ(FScanRes, nullptr);
        // The running sweep finishes; no further one starts.
        EXPECT_TRUE(BatchOver(form));
        // Still 8: the batch did not move on to address 9 once its results window was gone.
        EXPECT_EQ(form.ui->UpDownAdr->value(), 8);
        // The count is taken only after the batch is over, because the sweep that was running at
        // the close goes on writing thresholds, the final put-back included.
        const int writes = first_->writes.load();
        testsupport::PumpEvents(400);  // a few batch ticks
        EXPECT_EQ(first_->writes.load(), writes) << "no sweep after the batch";
        EXPECT_EQ(first_->threshold.load(), 100) << "the opening threshold is put back";
        }();
        return QDialog::Accepted;
      },
      "aScaner");
}

TEST_F(ScanBatchWindow, FoundListBatchRowsGraphClickAndExport) {
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        [&] {
        form.ui->ScanerType3->setChecked(true);
        // An empty found-device list ends the batch at once.
        CurrentRufSearchList->Clear();
        form.mScanFound->trigger();
        ASSERT_NE(FScanRes, nullptr);
        TFScanRes* empty = FScanRes;
        EXPECT_TRUE(BatchOver(form));
        EXPECT_EQ(empty->RowCount, 0);
        EXPECT_FALSE(form.Sweeping());
        // The next batch gets its own results window, so this one is closed first and the pointer
        // is then read from FScanRes again.
        empty->close();

        SRufDevice a{};
        a.address = 3;
        a.id = 77;
        a.kind = 26;
        // The copy keeps kind 26, so the two devices differ in address and ID only.
        SRufDevice b = a;
        b.address = 7;
        b.id = 88;
        CurrentRufSearchList->Add(a);
        CurrentRufSearchList->Add(b);
        form.mScanFound->trigger();
        TFScanRes* results = FScanRes;
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(BatchOver(form));
        EXPECT_EQ(form.PanelText(1).rfind("Время сканирования", 0), 0u) << form.PanelText(1);
        ASSERT_EQ(results->RowCount, 2);
        EXPECT_EQ(BatchRowTexts(*results, 0)[0], "Блок: " + GetDeviceKindName(a) + "  ID=77");
        EXPECT_EQ(BatchRowTexts(*results, 1)[1], "Адрес=7");
        // The row graph: full green columns inside the window, red ones
        // outside, within a black frame.
        const QImage& graph = results->Rows()[0].graph;
        // One column for each of 256 thresholds and 64 rows, plus a frame one pixel wide on every
        // side: 258 by 66. Threshold t is therefore drawn at x = t + 1.
        EXPECT_EQ(graph.size(), QSize(258, 66));
        EXPECT_EQ(graph.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(graph.pixelColor(100 + 1, 10), QColor(0, 128, 0));
        // Row 64 is the last one above the bottom frame line. A threshold where nothing was heard
        // leaves its red mark there and stays white higher up, as the next check shows.
        EXPECT_EQ(graph.pixelColor(10 + 1, 64), QColor(255, 0, 0));
        EXPECT_EQ(graph.pixelColor(10 + 1, 30), QColor(Qt::white));

        // The first argument is the x of the click, the second the block's address. On this scale
        // the shown threshold is 30 lower: 130 - 30 = 100.
        results->ImageMouseDown(130, 7);
        EXPECT_EQ(results->PanelText(0), "Порог=100");
        EXPECT_EQ(results->PanelText(1), "Адрес=7");
        EXPECT_EQ(results->windowTitle().toStdString(), "Результаты сканирования...Порог=100");
        // An x left of the picture is ignored, so the address of the previous click stays and 3 is
        // not shown.
        results->ImageMouseDown(-1, 3);
        EXPECT_EQ(results->PanelText(1), "Адрес=7");

        // Export: a folder "mht" of the engineer's in the current folder is
        // left alone; the page and its pictures go where the engineer says.
        const QString saved_cwd = QDir::currentPath();
        // The current folder belongs to the whole process, so it is saved before this and set back
        // right after the export; otherwise later tests would run in this test's folder.
        QDir::setCurrent(QString::fromStdString(dir.path()));
        QDir().mkpath("mht");
        { std::ofstream(dir.path() + "/mht/mine.txt") << "keep"; }
        QDir().mkpath("out");
        const std::string target = dir.path() + "/out/report.html";
        // The answer has to be queued before the export, which asks for the file name while it
        // runs.
        dialogs.Expect("", IDOK, target);
        EXPECT_TRUE(results->ExportReport(results->ScaleFlag));
        QDir::setCurrent(saved_cwd);
        EXPECT_EQ(dialogs.Shown().at(0).kind, "savefile");
        EXPECT_EQ(BatchFileText(dir.path() + "/mht/mine.txt"), "keep");
        const std::string page = BatchFileText(target);
        EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n", 0), 0u);
        size_t rows = 0;
        // Each search starts one character past the last match, so no tag is counted twice. Two
        // rows mean one for each device.
        for (size_t at = page.find("<tr>"); at != std::string::npos; at = page.find("<tr>", at + 1)) ++rows;
        EXPECT_EQ(rows, 2u);
        EXPECT_NE(page.find("<img src=\"Image1.bmp\""), std::string::npos);
        EXPECT_NE(page.find("<img src=\"Image2.bmp\""), std::string::npos);
        // The page's script takes off the same 30 as the click in the window, so both show the
        // same threshold.
        EXPECT_NE(page.find("(event.offsetX - 30)"), std::string::npos);
        EXPECT_NE(page.find("    function fPosX(posx)\r\n"), std::string::npos);
        // A missing or unreadable picture would load as a null image of size 0 by 0, so the size
        // also proves that the file was written beside the page.
        EXPECT_EQ(QImage(QString::fromStdString(dir.path() + "/out/Image2.bmp")).size(), QSize(258, 66));
        // Loading the page in a browser widget checks that its Cyrillic text is decoded properly,
        // which a comparison of bytes cannot show.
        QTextBrowser browser;
        browser.setSource(QUrl::fromLocalFile(QString::fromStdString(target)));
        EXPECT_TRUE(browser.toPlainText().contains(QString::fromUtf8("Адрес=7")));
        testsupport::Screenshot(*results, "scan_results_found_list");

        // A cancelled choice saves nothing.
        dialogs.Expect("", IDCANCEL);
        EXPECT_FALSE(results->ExportReport(false));
        }();
        return QDialog::Accepted;
      },
      "aScaner");
  EXPECT_EQ(FScanRes, nullptr) << "closed with the scanner";
}

TEST(ScanResultsWindow, LowScoreInRedEmptyExportPageAndClassicScale) {
  // Qt widgets need an application object to exist before the first of them is created, and this
  // test has no fixture to provide it.
  testsupport::EnsureApp();
  TFScanRes results(nullptr, false);
  EXPECT_EQ(results.ReportHtml(false).find("<tr>"), std::string::npos);
  EXPECT_NE(results.ReportHtml(false).find("<table border=\"1\""), std::string::npos);
  EXPECT_NE(results.ReportHtml(false).find("\r\nfunction fPosX(posx)\r\n"), std::string::npos);
  multiline::ScanCounts scan;
  scan.probes = 8;
  // Ten of the 256 thresholds hear all 8 probes: 10 * 100 / 256 = 3.9, shown as 3 % with the
  // fraction dropped.
  for (int k = 0; k < 10; ++k) scan.counts[static_cast<size_t>(k)] = 8;
  SRufDevice device{};
  device.address = 200;
  results.AddRow(device, false, scan);
  const std::vector<std::string> texts = BatchRowTexts(results, 0);
  ASSERT_EQ(texts.size(), 2u) << "no block label without an ID";
  EXPECT_EQ(texts[0], "Адрес=200");
  EXPECT_EQ(texts[1].rfind("Показатель: 3 % ", 0), 0u) << texts[1];
  // With no block label in this row, the score is label 1 and not label 2.
  EXPECT_NE(results.Rows()[0].labels[1]->styleSheet().indexOf("rgb(255, 0, 0)"), -1);
  EXPECT_NE(results.ReportHtml(false).find("(event.offsetX - 128)"), std::string::npos);
  // The classic scale is centred on 128, so the same x gives 130 - 128 = 2 here.
  results.ImageMouseDown(130, 200);
  EXPECT_EQ(results.PanelText(0), "Порог=2");
  // No probes: every column is a red dot at the bottom only.
  const QImage blank = multiline::ScanRowGraph(multiline::ScanCounts{});
  EXPECT_EQ(blank.pixelColor(5, 64), QColor(255, 0, 0));
  EXPECT_EQ(blank.pixelColor(5, 63), QColor(Qt::white));
}

}  // namespace
