// "Настройка ФНВ-ПК-RF" of the workbench for the FNV-PK-RF receiver on a
// simulated line: the registers read from their EPROM mirror (register r at
// r + 128), only what is unknown or edited read or written again, the
// offset field's two registers, ini export and import, and profiles.

#include "radiobench/ui/fnvpk_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/bitfields_edit_frame.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/fnvpk_registers.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kFnvPkTdve = 5;

struct FnvPkOnLine {
  FnvPkOnLine() {
    testsupport::EnsureApp();
    model->variant = 10;
    block = sim::TdveBlock(kFnvPkTdve, model);
    site.line.SetDevice(kFnvPkTdve, sim::BlockDevice(block));
    ready = site.Ready();
    std::lock_guard<std::mutex> lock(block->mutex);
    block->memory.fill(0);
    block->memory[0x00 + 128] = 8;     // EZRadioPRO
    block->memory[0x01 + 128] = 6;     // Rev B1
    block->memory[0x75 + 128] = 0x53;  // 433.92 MHz with fc 0x6200
    block->memory[0x76 + 128] = 0x62;
    block->memory[0x6D + 128] = 7;
    block->memory[0x80 - 128] = 32;    // register 0x80 lives at 0
  }
  int Taken(uint8_t command) {
    std::lock_guard<std::mutex> lock(block->mutex);
    return static_cast<int>(std::count_if(block->taken.begin(), block->taken.end(),
                                          [command](const auto& t) { return t.first == command; }));
  }
  uint8_t Eprom(uint8_t address) {
    std::lock_guard<std::mutex> lock(block->mutex);
    return block->memory[address];
  }
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model = std::make_shared<sim::TdveModel>();
  std::shared_ptr<sim::BlockState> block;
  testsupport::TempDir dir;
  bool ready = false;
};

}  // namespace

TEST(FnvPkRegisters, FieldsSetOnlyTheirBitsAndShowTheirValues) {
  radio::FnvPkRegisters regs;
  regs.SetOffset(-1);
  EXPECT_EQ(regs.Edited(0x73), 0xFF);
  EXPECT_EQ(regs.Edited(0x74), 3);
  regs.SetEdited(0x74, 2);
  regs.SetEdited(0x73, 0);
  EXPECT_EQ(regs.Offset(), -512);
  regs.SetEdited(0x71, 0xFF);
  regs.SetDeviation(0x0FF);
  EXPECT_EQ(regs.Edited(0x71), 0xFB) << "fd[8] cleared, the rest kept";
  regs.SetDefaults();
  EXPECT_EQ(regs.CarrierHz(), 433920000);
  EXPECT_EQ(regs.Deviation(), 144);
  EXPECT_EQ(regs.PowerText(), "20 dBm");
  regs.SetEdited(0x69, 0x0C);
  EXPECT_EQ(regs.PgaText(), "-24 dB");
  EXPECT_EQ(regs.PgaPosition(), 0);
  EXPECT_EQ(radio::FnvPkEpromAddress(0x80), 0);
  EXPECT_EQ(radio::FnvPkEpromAddress(0x81), 1);
  EXPECT_EQ(radio::FnvPkEpromAddress(0x00), 128);
  EXPECT_EQ(radio::FnvPkRegisterTable().size(), 35u);
}

TEST(FnvPkPage, ReadsTheMirrorOnceWritesEditsAndKeepsSetsAndProfiles) {
  FnvPkOnLine line;
  ASSERT_TRUE(line.ready);
  TFastIniFile ini(line.dir.File("params.ini"));
  TGpnE form(nullptr, kFnvPkTdve, 0, line.site.connection.get(), &ini, line.dir.path(), line.dir.path());
  TFnvPkPage* page = form.FnvPkPage;
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabSheetFnvPk)));
  form.PageControl1->setCurrentWidget(form.TabSheetFnvPk);
  EXPECT_EQ(page->last_count(), 35);
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "Регистры прочитаны");
  EXPECT_EQ(page->labelInfo->text().toStdString(), "EZRadioPRO Rev B1(6)");
  EXPECT_EQ(page->registers().Edited(0x80), 32);
  EXPECT_EQ(page->FnvPkPowerLabel->text().toStdString(), "20 dBm");
  form.show();
  testsupport::Screenshot(form, "gpne_fnvpk_registers");

  // A second read without edits reads nothing.
  const int reads = line.Taken(100);
  page->FnvPkRegsReadClick();
  EXPECT_EQ(page->last_count(), 0);
  EXPECT_EQ(line.Taken(100), reads);

  // The offset -1 goes into both registers; only they are written.
  page->FnvPkFOff->setValue(-1);
  page->FnvPkRegsWriteClick();
  EXPECT_EQ(page->last_count(), 2);
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "Регистры записаны");
  EXPECT_EQ(line.Eprom(0x73 + 128), 0xFF);
  EXPECT_EQ(line.Eprom(0x74 + 128), 3);

  // Export and import: the set comes back as it was exported.
  const std::string file = line.dir.File("set.fnv-pk-regs.ini");
  ASSERT_TRUE(page->ExportTo(file));
  page->ProfilesSetDefaultsClick();
  EXPECT_EQ(page->registers().Offset(), 0);
  // A file that is not there imports nothing and says so, never "imported".
  std::string refusal;
  EXPECT_FALSE(page->ImportFrom(line.dir.File("gone.fnv-pk-regs.ini"), &refusal));
  EXPECT_EQ(refusal, "Не найден файл: " + line.dir.File("gone.fnv-pk-regs.ini"));
  EXPECT_EQ(page->registers().Offset(), 0);
  ASSERT_TRUE(page->ImportFrom(file));
  EXPECT_EQ(page->registers().Offset(), -1);
  EXPECT_EQ(page->registers().Edited(0x75), 0x53);
  EXPECT_EQ(page->Editors[28]->GetValue(), 0x53u);

  // A profile saved, changed away from and chosen again.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "Узкий");
    page->ProfilesSaveClick();
  }
  EXPECT_EQ(page->ProfilesCombo->currentText().toStdString(), "Узкий");
  page->registers().SetPower(2);
  page->ProfilesComboChange();
  EXPECT_EQ(page->registers().Power(), 7);
}

// The named field controls: each writes only its bits of its registers,
// the editors follow, the labels show the physical values, and the PGA
// controls are usable only while the override is on.
TEST(FnvPkPage, NamedFieldsWriteTheirBitsAndShowTheirValues) {
  FnvPkOnLine line;
  ASSERT_TRUE(line.ready);
  TFastIniFile ini(line.dir.File("params.ini"));
  TGpnE form(nullptr, kFnvPkTdve, 0, line.site.connection.get(), &ini, line.dir.path(), line.dir.path());
  TFnvPkPage* page = form.FnvPkPage;
  ASSERT_NE(page, nullptr);
  form.PageControl1->setCurrentWidget(form.TabSheetFnvPk);
  ASSERT_EQ(page->last_count(), 35);
  page->ProfilesSetDefaultsClick();
  radio::FnvPkRegisters& regs = page->registers();
  const auto editor_of = [&](uint8_t reg) {
    const auto& table = radio::FnvPkRegisterTable();
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].address == reg) return page->Editors[i];
    return static_cast<TBitfieldsEditFrame*>(nullptr);
  };
  EXPECT_EQ(page->FnvPkF->text().toStdString(), "433.92 МГц");
  EXPECT_EQ(page->FnvPkDev->value(), 144);
  EXPECT_EQ(page->FnvPkDevLabel->text().toStdString(), "90 КГц");
  EXPECT_EQ(page->FnvPkFBand->value(), 0x13);
  EXPECT_FALSE(page->FnvPkFHigh->isChecked());

  // High band: bit 5 of 0x75 only; the band's end labels double.
  page->FnvPkFHigh->click();
  EXPECT_EQ(regs.Edited(0x75), 0x73);
  EXPECT_EQ(editor_of(0x75)->GetValue(), 0x73u);
  page->FnvPkFBand->setValue(31);
  EXPECT_EQ(regs.Edited(0x75), 0x7F);
  EXPECT_EQ(page->FnvPkFBandMax->text().toStdString(), "1.1 ГГц");
  page->FnvPkFHigh->click();
  page->FnvPkFBand->setValue(0x13);
  EXPECT_EQ(regs.Edited(0x75), 0x53);

  // Nominal frequency, hopping channel and step.
  page->FnvPkFNom->setValue(0x1234);
  EXPECT_EQ(regs.Edited(0x76), 0x12);
  EXPECT_EQ(regs.Edited(0x77), 0x34);
  page->FnvPkFChannel->setValue(3);
  page->FnvPkFStep->setValue(10);
  EXPECT_EQ(regs.Edited(0x79), 3);
  EXPECT_EQ(regs.Edited(0x7A), 10);
  EXPECT_EQ(regs.CarrierHz(), 431028000) << "3 x 10 x 10 kHz + (19 x 10000 + 4660 x 10 / 64 + 240000) kHz";
  page->FnvPkFChannel->setValue(0);
  page->FnvPkFNom->setValue(0x6200);
  page->FnvPkFStep->setValue(0);

  // Both deviations: bit 8 in bit 2 of 0x71 / 0x80, the other bits kept.
  page->FnvPkDev->setValue(300);
  EXPECT_EQ(regs.Edited(0x72), 300 & 0xFF);
  EXPECT_EQ(regs.Edited(0x71), 34 | 0x04);
  EXPECT_EQ(page->FnvPkDevLabel->text().toStdString(), "187.5 КГц");
  page->FnvPkDevRecv->setValue(256);
  EXPECT_EQ(regs.Edited(0x81), 0);
  EXPECT_EQ(regs.Edited(0x80), 32 | 0x04);

  // Data rate and its scale.
  page->FnvPkDatarate->setValue(0x4E78);
  EXPECT_EQ(regs.Edited(0x6E), 0x4E);
  EXPECT_EQ(regs.Edited(0x6F), 0x78);
  const std::string fast = page->FnvPkDatarateLabel->text().toStdString();
  EXPECT_TRUE(page->FnvPkDatarateHigh->isChecked()) << "set by the defaults";
  page->FnvPkDatarateHigh->click();
  EXPECT_EQ(regs.Edited(0x70), 0);
  EXPECT_NE(page->FnvPkDatarateLabel->text().toStdString(), fast);
  page->FnvPkDatarateHigh->click();
  EXPECT_EQ(regs.Edited(0x70), 32);
  EXPECT_EQ(page->FnvPkDatarateLabel->text().toStdString(), fast);

  // PGA and LNA: the override off disables the track bar and the buttons.
  EXPECT_EQ(regs.Edited(0x69), 0x33) << "the default: override off, 25 dB";
  page->ShowRegisterValues();
  EXPECT_FALSE(page->FnvPkPGAEnable->isChecked());
  EXPECT_FALSE(page->FnvPkPGA->isEnabled());
  EXPECT_TRUE(page->radioLNAG25->isChecked());
  page->FnvPkPGAEnable->click();
  EXPECT_EQ(regs.Edited(0x69), 0x13);
  EXPECT_TRUE(page->FnvPkPGA->isEnabled());
  page->FnvPkPGA->setValue(6);
  EXPECT_EQ(regs.Edited(0x69), 0x12);
  EXPECT_EQ(page->FnvPkPGALabel->text().toStdString(), "-6 dB");
  page->radioLNAG5->click();
  EXPECT_EQ(regs.Edited(0x69), 0x02);

  // The edits go to the device.
  page->FnvPkRegsWriteClick();
  EXPECT_EQ(line.Eprom(0x69 + 128), 0x02);
  EXPECT_EQ(line.Eprom(0x81 - 128), 0);
  EXPECT_EQ(line.Eprom(0x80 - 128), 36);
  form.show();
  testsupport::Screenshot(form, "gpne_fnvpk_fields");
}
