// The verification of a methane alarm channel: the plot frame with its
// record, the window's procedure, its protocol files and printing, and the
// windows opened from a module tile against the simulated KIO line.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <string>

#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "gas/kio_protocol.h"
#include "gas/ui/kio_form.h"
#include "gas/ui/kio_protocol_print.h"
#include "gas/ui/kio_verify_form.h"
#include "gas/ui/kio_verify_frame.h"
#include "platform/safe_file.h"
#include "sim/kio_bus_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"

namespace {

// Follows a verification from the plot frame alone, through the window fed by TakeReading, to
// windows opened from a tile and fed by polls of a simulated module. Readings go to the frame's
// record; once they settle, a marker is set and the error against the mixture is shown, and the
// report and protocol file are made from the window's fields. Dialogs are answered from a script,
// so each Expect has to stand before the step that opens its dialog. The stored mixture lives in
// the file named by the global PositionFileName.
TEST(KioTestFrame, ReadingsShowInTheLabelAndOnlyRecordedOnesArePlotted) {
  testsupport::EnsureApp();
  gas_ui::TFrameKioTest frame(nullptr);
  frame.AddReading(0.5f);
  EXPECT_EQ(frame.record().count(), 0);
  EXPECT_EQ(frame.LabelData->text().toStdString(), FormatFloat2(0.5f) + " %");
  frame.Start();
  const float up[] = {0.0f, 0.3f, 1.0f, 1.8f, 2.1f, 2.11f, 2.11f, 2.11f, 2.11f, 2.11f, 1.5f, 0.6f, 0.1f};
  for (float v : up) frame.AddReading(v);
  EXPECT_EQ(frame.record().count(), 13);
  EXPECT_TRUE(frame.record().recording());
  frame.SetMarker(5);
  frame.Stop();
  EXPECT_NE(frame.record().removal10(), 0);
  EXPECT_NE(frame.record().supply90(), 0);
  frame.show();
  testsupport::Screenshot(frame, "kio_verify_frame");
}


using gas_ui::TFormKioTest;

// Builds the expected text with the decimal separator of the system, so the comparisons hold under
// a comma as well as a point.
std::string Decimal(const char* whole, const char* fraction) {
  return std::string(whole) + foundation::SystemDecimalSeparator() + fraction;
}
std::string Text(const QLabel* l) { return l->text().toStdString(); }
std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

class KioTestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    dialogs_ = std::make_unique<testsupport::ScriptedDialogs>();
    window_ = std::make_unique<TFormKioTest>(nullptr, 2, 5);
    window_->EditMixValue->setText(QString::fromStdString(Decimal("2", "11")));
    // Setting the text from code does not send editingFinished, and the window takes over the
    // mixture on that signal.
    window_->EditMixValue->editingFinished();
  }
  void TearDown() override {
    // The window goes first, while the script is still there to answer anything it may open on
    // closing.
    window_.reset();
    dialogs_.reset();
  }
  std::unique_ptr<testsupport::ScriptedDialogs> dialogs_;
  std::unique_ptr<TFormKioTest> window_;
  testsupport::TempDir dir_;
};

TEST_F(KioTestWindow, FiveEqualReadingsGiveTheErrorRedAboveItsLimit) {
  struct Row {
    float reading;
    std::string error;
    bool red;
  };
  // The error is the reading less the 2.11 of the mixture: 0.24 is shown red and 0.19 is not, so
  // the limit lies between them.
  const Row rows[] = {{2.35f, Decimal("0", "24"), true}, {2.30f, Decimal("0", "19"), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reading);
    window_->BtnStart->click();
    EXPECT_FALSE(window_->BtnStart->isEnabled());
    // A differing first reading puts the steady run at index 1. Four equal readings leave the
    // marker at 0, which stands for none; the fifth sets it to the start of the run.
    window_->TakeReading(0.5f);
    for (int i = 0; i < 4; ++i) window_->TakeReading(row.reading);
    EXPECT_EQ(window_->frame->record().marker(), 0);
    window_->TakeReading(row.reading);
    EXPECT_EQ(window_->frame->record().marker(), 1);
    EXPECT_EQ(Text(window_->LabelOnError), row.error);
    EXPECT_EQ(window_->LabelOnError->styleSheet().contains("red"), row.red);
    EXPECT_EQ(Text(window_->PanelInfo), "Прекратите подачу смеси...");
    // Enables the start button again for the second row, which records in the same window from an
    // empty marker.
    window_->BtnStop->click();
  }
}

TEST_F(KioTestWindow, TheFirstReadingBelowTenPercentStopsTheRecord) {
  window_->BtnStart->click();
  // Steady from the first sample: the sixth equal reading settles it.
  for (int i = 0; i < 5; ++i) window_->TakeReading(2.5f);
  // Five equal readings would put the marker at index 0, and 0 means no marker. The sixth moves
  // the start of the last five to index 1, which can be told from none.
  EXPECT_EQ(window_->frame->record().marker(), 0);
  EXPECT_TRUE(window_->frame->record().rising());
  window_->TakeReading(2.5f);
  ASSERT_EQ(window_->frame->record().marker(), 1);
  ASSERT_EQ(window_->frame->MarkerValue(), 2.5f);
  window_->TakeReading(1.0f);
  window_->TakeReading(0.25f);  // exactly 10 %
  EXPECT_TRUE(window_->frame->record().recording());
  // The limit is 10 % of the settled 2.5, not of the mixture: 10 % of 2.11 would be 0.211 and 0.24
  // would not yet stop the record. Exactly 0.25 does not stop it either, as the reading has to be
  // below.
  window_->TakeReading(0.24f);
  EXPECT_FALSE(window_->frame->record().recording());
  EXPECT_TRUE(window_->BtnStart->isEnabled());
  EXPECT_EQ(Text(window_->PanelInfo), "Нажмите кнопку \"Старт\" и начните подачу");
}

TEST_F(KioTestWindow, TheReportGivesTNinetyAsTheMeanOfRiseAndFall) {
  window_->kio_serial = "12-012345";
  // The mean of 12.5 and 20 is 16.25, the T90 expected below.
  window_->SetShownResults(0.0f, 0.0f, 12.5f, 20.0f);
  window_->Edit("EditZut")->setText("typed");
  window_->FillReport();
  EXPECT_EQ(Text(window_->Edit("EditT90")), Decimal("16", "25"));
  EXPECT_EQ(Text(window_->Edit("EditT1")), Decimal("12", "50"));
  EXPECT_EQ(Text(window_->Edit("EditValue")), Decimal("0", "00"));
  EXPECT_EQ(Text(window_->Edit("EditKio")), "12-012345");
  // Filling the report empties this field, so a text typed before it is lost.
  EXPECT_EQ(Text(window_->Edit("EditZut")), "");
}

// The window opens on its report page, so showing the window fills the
// derived texts as showing the page does: the date is today's and a typed
// reading is replaced.
TEST_F(KioTestWindow, OpeningOnTheReportPageFillsItsDerivedTexts) {
  ASSERT_EQ(window_->PageControl1->currentWidget(), window_->TabSheetReport);
  // Building the window does not fill the report; the first showing does, although the page was
  // current from the start.
  EXPECT_EQ(Text(window_->Edit("EditDate")), "");
  window_->Edit("EditValue")->setText("typed");
  window_->show();
  EXPECT_NE(Text(window_->Edit("EditDate")), "");
  EXPECT_EQ(Text(window_->Edit("EditValue")), Decimal("0", "00"));
  EXPECT_EQ(Text(window_->Edit("EditMix")), Decimal("2", "11"));
}

TEST_F(KioTestWindow, AMixtureThatIsNoNumberIsRefusedWithItsRange) {
  dialogs_->Expect("0", IDOK);
  window_->EditMixValue->setText("2,1x");
  window_->EditMixValue->editingFinished();
  // Both the record and the field go back to the last good mixture, so the half-typed 2,1 is not
  // used.
  EXPECT_EQ(window_->frame->record().mix_value(), 2.11f);
  EXPECT_EQ(Text(window_->EditMixValue), Decimal("2", "11"));
}

TEST_F(KioTestWindow, TheProtocolFileHoldsTheSeventeenKeysInOrderAndLoadsAllButTheConclusion) {
  const std::string path = dir_.File("p.ini");
  // Every field gets its own number, so two keys swapped in saving or loading would show.
  for (size_t i = 0; i < window_->protocol_edits.size(); ++i)
    window_->protocol_edits[i]->setText(QString::fromUtf8("значение ") + QString::number(i));
  window_->EditResult->setText(QString::fromUtf8("НЕ ГОДЕН"));
  dialogs_->Expect("", IDOK, path);
  window_->SaveProtocol();
  const std::string bytes = testsupport::ReadFileBytes(path);
  ASSERT_NE(bytes.find("[Data]"), std::string::npos);
  size_t at = bytes.find("[Data]");
  for (const char* key : gas::kKioProtocolKeys) {
    // Each search starts at the key found before, which proves the order as well as the presence.
    // The newline and the equals sign keep a key from matching inside a longer one.
    const size_t next = bytes.find(std::string("\n") + key + "=", at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next + 1;
  }
  EXPECT_EQ(bytes.find("НЕ ГОДЕН"), std::string::npos);

  TFormKioTest other(nullptr, 0, 1);
  // A mixture unlike the first window's shows that loading leaves it alone; the conclusion
  // likewise stays at the window's own text.
  other.EditMixValue->setText("3");
  dialogs_->Expect("", IDOK, path);
  other.LoadProtocol();
  for (size_t i = 0; i < other.protocol_edits.size(); ++i)
    EXPECT_EQ(other.protocol_edits[i]->text(), QString::fromUtf8("значение ") + QString::number(i));
  EXPECT_EQ(Text(other.EditResult), "ГОДЕН");
  EXPECT_EQ(Text(other.EditMixValue), "3");

  // A full disk: the operator is told, the older file stays whole.
  window_->protocol_edits[0]->setText("new");
  {
    // Two dialogs are expected in this order: the file choice, then the message about the failed
    // write. The bytes compared afterwards still hold the old first field, not "new".
    testsupport::ScopedWriteFault fault(path, 10);
    dialogs_->Expect("", IDOK, path);
    dialogs_->Expect("Не удалось записать файл", IDOK);
    window_->SaveProtocol();
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
}

// The mixture the window keeps in the window settings file opens as it was
// typed; one stored damaged opens as the usual 2,11 % (the readings' error
// is worked out against it) and the operator is told the file and the
// line, never its leading digits or 0.
TEST(KioTestWindowSettings, ADamagedStoredMixtureOpensAsTheUsualOneAndIsReported) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  // The name is a program-wide setting, so it is put back at the end for the tests that follow.
  const std::string saved = PositionFileName;
  PositionFileName = dir.File("position.ini");
  {
    testsupport::ScriptedDialogs quiet;
    auto* typed = new TFormKioTest(nullptr, 0, 1);
    typed->EditMixValue->setText(QString::fromStdString(Decimal("3", "75")));
    typed->EditMixValue->editingFinished();
    typed->close();
    // Closing only posts the window's deletion. No event loop runs here, so it is carried out by
    // hand before the next window opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFormKioTest again(nullptr, 0, 1);
    EXPECT_EQ(Text(again.EditMixValue), Decimal("3", "75"));
  }
  // Covers a number with a tail, no number, an empty value, numbers on either side of the 0 to 100
  // range and one with two separators.
  for (const char* damaged : {"7x", "abc", "", "-1", "100.5", "3,7,5"}) {
    SCOPED_TRACE(damaged);
    testsupport::WriteFileBytes(PositionFileName, std::string("[FormKioTest]\r\nMixValue=") + damaged + "\r\n");
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Файл " + PositionFileName + " не загружен: неверное значение в строке 2: MixValue=" + damaged,
                   IDOK);
    TFormKioTest window(nullptr, 0, 1);
    EXPECT_EQ(Text(window.EditMixValue), Decimal("2", "11"));
  }
  PositionFileName = saved;
}

// The save dialog proposes the KIO serial and the date as the file name;
// a date written with slashes does not turn the name into folders.
TEST_F(KioTestWindow, TheProposedProtocolFileNameIsOneName) {
  window_->Edit("EditKio")->setText("12-012345");
  for (const char* date : {"15/12/2026", "15.12.2026"}) {
    SCOPED_TRACE(date);
    window_->Edit("EditDate")->setText(date);
    // A new script for each date, so Shown() holds just this round's dialog. Cancelling writes no
    // file, and the proposed name is read from the dialog's record.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDCANCEL);
    window_->SaveProtocol();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].value, "12-012345_15.12.2026.ini");
  }
}

TEST_F(KioTestWindow, ThePrintedProtocolHoldsItsHeadingAndTheThresholdTable) {
  // The printed page can be checked only as text taken out of the PDF, so without that tool the
  // test is skipped, not failed.
  if (!testsupport::RunProgram({"pdftotext", "-v"}, dir_.File("v.txt")))
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // Typed with a comma on any system, while the printed numbers follow the system separator. The
  // row's last value is worked out on printing: 1.00 - 0.88 = 0.12.
  window_->Edit("EditPorog")->setText("0,88");
  window_->Edit("EditPorogValue")->setText("1,00");
  window_->Edit("EditKio")->setText("12-012345");
  const std::string pdf = dir_.File("protocol.pdf");
  dialogs_->Expect("", IDOK, "pdf:" + pdf);
  QString target;
  // Asking for the target and printing to it are separate steps, so the page can be sent to a PDF
  // file here without the window's own print command.
  ASSERT_TRUE(gas_ui::AskKioProtocolTarget(window_.get(), &target));
  ASSERT_TRUE(gas_ui::PrintKioProtocol(*window_, target.toStdString()));
  ASSERT_TRUE(testsupport::RunProgram({"pdftotext", "-layout", pdf, dir_.File("protocol.txt")}));
  // The page's lines with every run of blanks made one blank.
  std::string text;
  for (char c : testsupport::ReadFileBytes(dir_.File("protocol.txt")))
    if (c != ' ' || text.empty() || text.back() != ' ') text += c;
  EXPECT_NE(text.find("Протокол поверки"), std::string::npos) << text;
  EXPECT_NE(text.find("сигнализатора метана ГДУ-31"), std::string::npos);
  EXPECT_NE(text.find("- КИО 12-012345,"), std::string::npos);
  EXPECT_NE(text.find("Зав. № Концентрация, Показание на индикаторе, Погрешность, %"), std::string::npos);
  EXPECT_NE(text.find("Концентрация, t1,c t2,c t(90),c"), std::string::npos);
  EXPECT_NE(text.find(Decimal("0", "88") + " " + Decimal("1", "00") + " " + Decimal("0", "12")), std::string::npos)
      << text;
  // A threshold that is no number is refused before the print dialog.
  window_->Edit("EditPorog")->setText("0,8x");
  std::string refusal;
  EXPECT_FALSE(gas_ui::CheckKioProtocolNumbers(*window_, &refusal));
  // The refusal names the upper end of the allowed range.
  EXPECT_NE(refusal.find("100"), std::string::npos) << refusal;
  // One dialog is scripted, the refusal; the print dialog must not follow it.
  dialogs_->Expect("0,8x", IDOK);
  window_->PrintProtocol();
  // A cancelled print dialog prints nothing.
  dialogs_->Expect("", IDCANCEL);
  EXPECT_FALSE(gas_ui::AskKioProtocolTarget(window_.get(), &target));
}

constexpr int kVerifyCom = 132;
constexpr int kVerifyWait = 30000;

class KioVerifyWindowTest : public testsupport::MeterWindowTest<sim::KioBus, kVerifyCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::KioBus, kVerifyCom>::SetUp();
    dialogs_ = std::make_unique<testsupport::ScriptedDialogs>();
  }
  void TearDown() override {
    // The window uses the connection of the base fixture, so it has to be gone before that is torn
    // down.
    window_.reset();
    dialogs_.reset();
    testsupport::MeterWindowTest<sim::KioBus, kVerifyCom>::TearDown();
  }
  std::unique_ptr<testsupport::ScriptedDialogs> dialogs_;
  std::unique_ptr<gas_ui::TFormKio> window_;
};

TEST_F(KioVerifyWindowTest, TheTileOpensTheVerificationWhichSettlesOnThePolledReadings) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(sim::KioModule::Make(5, 12, 12345));
    // The channel index counts from 0, so index 2 is the channel 3 that the menu item and the
    // window title name.
    meter_.modules[0].regs[12 + 2] = 215;  // 2.15 % in channel 3
  }
  window_ = std::make_unique<gas_ui::TFormKio>(nullptr, "5", kVerifyCom, &connection_);
  window_->show();
  // The tile appears only after events have been handled, so its menu cannot be looked up right
  // after show().
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->tiles().Find(5) != nullptr; }));
  auto* item = window_->tiles().Find(5)->PopupMenu()->findChild<QAction*>("pmTest3");
  ASSERT_NE(item, nullptr);
  item->trigger();
  // Triggered twice on purpose: the second time must not open another window for the same module
  // and channel, hence the count of 1.
  item->trigger();
  ASSERT_EQ(window_->tests().Count(), 1);
  TFormKioTest* test = window_->tests().Find(5, 2);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->windowTitle(), QString::fromUtf8("Поверка КИО 12-012345 датчика канала 3"));
  // The tag packs a fixed 0x55, the address and the channel index into one number, here 0x550502,
  // so each pair of module and channel has its own.
  EXPECT_EQ(test->Tag(), 0x55 * 65536 + 5 * 256 + 2);
  EXPECT_EQ(test->PageControl1->currentWidget(), test->TabSheetReport);
  EXPECT_EQ(Text(test->Edit("EditKio")), "");
  const QList<QAction*> items = window_->mWindow->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(), QString::fromUtf8("Поверка 12-012345 канал 3"));
  testsupport::Screenshot(*test, "kio_verify_report");
  test->PageControl1->setCurrentIndex(0);
  test->BtnStart->click();
  // No reading is handed in here: the polls bring a steady 2.15 until the marker is set. The
  // mixture was not typed either, so the error is worked out against the usual 2.11 and comes to
  // 0.04.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return test->frame->record().marker() != 0; }));
  EXPECT_EQ(Text(test->LabelOnValue), Decimal("2", "15"));
  EXPECT_EQ(Text(test->LabelOnError), Decimal("0", "04"));
  testsupport::Screenshot(*test, "kio_verify_test");
  test->close();
  // Closing takes the window out of the list and out of the menu; the test pointer is not used
  // after this.
  EXPECT_EQ(window_->tests().Count(), 0);
  EXPECT_TRUE(window_->mWindow->actions().isEmpty());
}

}  // namespace
