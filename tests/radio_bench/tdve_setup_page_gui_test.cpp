// "Настройка ТДВ-Э" of the workbench on a simulated controller line: the
// page reads the block's settings when it is shown, its profile and typed
// frequency change only the page, and "Записать" writes what differs.

#include "radiobench/ui/tdve_setup_page.h"

#include <gtest/gtest.h>

#include "foundation/number_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "link/link_settings.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "radio_bench/workbench_on_line.h"
#include "support/window_test.h"

namespace {

// Given to the simulated block and to each form; the two have to agree for the page to reach the
// block.
constexpr uint8_t kSetupPageTdve = 5;

// Adds known EPROM contents to the shared workbench set-up, which supplies the line, the block
// with its model, the ini file and the folder. Nothing is read here: the settings are in place
// before a test builds the form.
struct SetupPageOnLine : testsupport::WorkbenchOnLine {
  SetupPageOnLine() : WorkbenchOnLine(kSetupPageTdve) {
    // The bytes go to addresses 32 to 49 under the block's mutex. The divider is 0x0E10 = 3600,
    // which is 430 + 3600 * 0.0025 = 439 MHz. The values 255 at 45 and 49 stand where a set flag
    // would hold 90.
    std::lock_guard<std::mutex> lock(block->mutex);
    // Serial 10-1, power step 4, deviation step 2, 439.000 MHz, bandwidth
    // step 4, gain step 2, 9600, no adjustment.
    const uint8_t eprom[18] = {0x0A, 0x01, 0x00, 0xF5, 90, 0x23, 0xDC, 0x10, 0xEF,
                               0x0E, 0xF1, 0x6A, 0x95, 255, 0, 0, 0, 255};
    std::copy(eprom, eprom + 18, block->memory.begin() + 32);
  }
  // Reads the block's own memory rather than the page, so it shows what really reached the EPROM.
  uint8_t Eprom(uint8_t address) {
    std::lock_guard<std::mutex> lock(block->mutex);
    return block->memory[address];
  }
  // Counts each data write (command 101) since the block was created, as nothing clears the
  // record. A test that wants the writes of one step compares the count before and after.
  int WritesTaken() {
    std::lock_guard<std::mutex> lock(block->mutex);
    return static_cast<int>(std::count_if(block->taken.begin(), block->taken.end(),
                                          [](const auto& t) { return t.first == 101; }));
  }
};

}  // namespace

TEST(TdveSetupPage, ShowingThePageReadsTheBlocksSettings) {
  SetupPageOnLine line;
  ASSERT_TRUE(line.ready);
  // Set before the page is shown, because the mode is read from the block together with the
  // settings.
  line.model->reception_mode = 1;
  TGpnE form(nullptr, kSetupPageTdve, 0, line.site.connection.get(), line.ini.get(), line.dir.path(), line.dir.path());
  TTdveSetupPage* page = form.TdveSetupPage;
  ASSERT_NE(page, nullptr);
  // Saving stays disabled until a read has filled the page, so empty controls cannot be written to
  // the block.
  EXPECT_FALSE(page->ButtonSavePar->isEnabled());
  // Changing the tab runs the whole read before it returns; the checks below follow without
  // waiting for events, and the form has not even been shown yet.
  form.PageControl1->setCurrentWidget(form.TabSheetTdve);
  EXPECT_TRUE(page->ButtonSavePar->isEnabled());
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "Настройки прочитаны из EPROM...");
  EXPECT_EQ(page->EditSerNum1->text(), "10");
  EXPECT_EQ(page->EditSerNum2->text(), "1");
  // The low half of 0x23 stores power inverted, 7 - 3 = 4, and the high half gives deviation step
  // 2. The labels follow from the steps: -21 + 4 * 3 = -9 dB and (2 + 1) * 15 = 45 kHz.
  EXPECT_EQ(page->TrackBarPower->value(), 4);
  EXPECT_EQ(page->LabelPower->text().toStdString(), "-9 дБ");
  EXPECT_EQ(page->TrackBarDev->value(), 2);
  EXPECT_EQ(page->LabelDev->text().toStdString(), "45 кГц");
  // The spin box and the slider show the same divider and must stay equal.
  EXPECT_EQ(page->UpDownF->value(), 3600);
  EXPECT_EQ(page->TrackBarF->value(), 3600);
  EXPECT_EQ(page->LabelF->text().toStdString(), "439" + std::string(1, foundation::SystemDecimalSeparator()) + "000 МГц");
  EXPECT_EQ(page->TrackBarBw->value(), 4);
  EXPECT_EQ(page->LabelBw->text().toStdString(), "270 кГц");
  EXPECT_EQ(page->TrackBarLNA->value(), 2);
  EXPECT_TRUE(page->RGDataRate0->isChecked());
  EXPECT_TRUE(page->RGMode1->isChecked());
  // Shown just for the screenshot.
  form.show();
  testsupport::Screenshot(form, "gpne_tdve_setup");
}

TEST(TdveSetupPage, AProfileAndATypedFrequencyChangeThePageAndSaveWritesThem) {
  SetupPageOnLine line;
  ASSERT_TRUE(line.ready);
  TGpnE form(nullptr, kSetupPageTdve, 0, line.site.connection.get(), line.ini.get(), line.dir.path(), line.dir.path());
  TTdveSetupPage* page = form.TdveSetupPage;
  form.PageControl1->setCurrentWidget(form.TabSheetTdve);
  ASSERT_TRUE(page->ButtonSavePar->isEnabled());
  // The model's mode was left at its initial value here, so the later change to mode 1 must come
  // from the page.
  EXPECT_TRUE(page->RGMode0->isChecked());

  // A typed frequency outside the range changes nothing; one inside moves
  // the divider.
  {
    // The three answers are used up in order, one for each LabelFClick below. 450 is outside the
    // range, 434,52x is not a number as a whole, and 434,52 gives (434.52 - 430) / 0.0025 = 1808.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите частоту в МГц", 1, "450");
    dialogs.Expect("Введите частоту в МГц", 1, "434,52x");  // no number alone
    dialogs.Expect("Введите частоту в МГц", 1, "434,52");
    page->LabelFClick();
    EXPECT_EQ(page->UpDownF->value(), 3600);
    page->LabelFClick();
    EXPECT_EQ(page->UpDownF->value(), 3600);
    page->LabelFClick();
    EXPECT_EQ(page->UpDownF->value(), 1808);
  }
  // The profile changes the page only.
  page->ComboBox1->setCurrentIndex(3);
  // Setting the index in code does not emit the combo box's activated signal, so the handler is
  // called directly.
  page->ComboBox1Click(3);
  // Profile 3 has the same divider as the frequency typed above, so the value stays. The rate and
  // the deviation are what show that the profile was applied.
  EXPECT_EQ(page->UpDownF->value(), 1808);
  EXPECT_TRUE(page->RGDataRate1->isChecked());
  EXPECT_EQ(page->TrackBarDev->value(), 5);
  EXPECT_EQ(page->EditSerNum1->text(), "10");
  // Neither the typed frequency nor the profile may reach the block before the button is pressed.
  EXPECT_EQ(line.WritesTaken(), 0);

  page->RGMode1->setChecked(true);
  page->ButtonSavePar->click();
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "Успешно записано в EPROM...");
  // 1808 is 0x0710: low byte 0x10 at 39 and high byte 0x07 at 41, with their complements 0xEF at
  // 40 and 0xF8 at 42.
  EXPECT_EQ(line.Eprom(39), 0x10);
  EXPECT_EQ(line.Eprom(41), 0x07);
  EXPECT_EQ(line.Eprom(40), 0xEF);
  EXPECT_EQ(line.Eprom(42), 0xF8);
  // 38400 is stored as 90, replacing the 255 that stood for 9600.
  EXPECT_EQ(line.Eprom(45), 90);
  // Deviation 5 goes in the high half and power step 7 is stored as 7 - 7 = 0 in the low half,
  // giving 0x50 and its complement 0xAF.
  EXPECT_EQ(line.Eprom(37), 0x50);
  EXPECT_EQ(line.Eprom(38), 0xAF);
  EXPECT_EQ(line.Eprom(32), 0x0A);
  EXPECT_EQ(line.model->reception_mode, 1);

  // A serial number that is no number is refused with nothing written.
  const int writes = line.WritesTaken();
  // An empty field is no number. The check has to come before the first write, or the block would
  // be left with part of the settings.
  page->EditSerNum2->setText("");
  page->ButtonSaveParClick();
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "Неверный серийный номер...");
  EXPECT_EQ(line.WritesTaken(), writes);
}

TEST(TdveSetupPage, ASilentBlockShowsTheDefaultsWithTheirWarning) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  SetupPageOnLine line;
  ASSERT_TRUE(line.ready);
  TGpnE form(nullptr, kSetupPageTdve, 0, line.site.connection.get(), line.ini.get(), line.dir.path(), line.dir.path());
  // Silenced after the form is built and before the page is shown, so it is the page's own read
  // that meets the silent block.
  line.block->SetFault(sim::BlockState::Fault::kSilent);
  form.PageControl1->setCurrentWidget(form.TabSheetTdve);
  TTdveSetupPage* page = form.TdveSetupPage;
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "ВНИМАНИЕ! Нет настроек в EPROM...");
  EXPECT_EQ(page->UpDownF->value(), 1568);
  EXPECT_EQ(page->LabelF->text().toStdString(), "433" + std::string(1, foundation::SystemDecimalSeparator()) + "920 МГц");
  EXPECT_EQ(page->TrackBarBw->value(), 3);
  // The defaults count as a shown result, so they can be saved; the button is not tied to a
  // successful read.
  EXPECT_TRUE(page->ButtonSavePar->isEnabled());
}
