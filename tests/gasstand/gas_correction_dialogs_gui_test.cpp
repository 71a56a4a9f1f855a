// The flow-correction and pressure-correction dialogs: their controls and
// results, the pressure dialog's figures in the user's number format, the
// "1,0" button after another unit was chosen, and the entries kept from one
// use to the next whatever the result.

#include "gasstand/ui/gas_correction_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// The text with the user's decimal mark in place of '.'.
std::string GasStandLocal(std::string text) {
  std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
  return text;
}

class GasCorrectionDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override { ParamsIni = saved_; }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
};

TEST_F(GasCorrectionDialogs, FlowCorrectionAsksThreePercentages) {
  TFGazCor dialog(nullptr);
  EXPECT_EQ(dialog.objectName().toStdString(), "FGazCor");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Коррекция счетчика газа");
  EXPECT_EQ(dialog.GroupBoxQmin->title().toStdString(), "Коррекция на минимальном расходе");
  EXPECT_EQ(dialog.GroupBoxQmid->title().toStdString(), "Коррекция на среднем расходе");
  EXPECT_EQ(dialog.GroupBoxQmax->title().toStdString(), "Коррекция на максимальном расходе");
  for (QLineEdit* edit : {dialog.EditMin, dialog.EditMid, dialog.EditMax}) EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(dialog.ButtonCancel->text().toStdString(), "Отмена");
  dialog.EditMin->setText("1,5");
  dialog.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(dialog, "gasstand_flow_correction").empty());
  dialog.ButtonOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  dialog.show();
  dialog.ButtonCancel->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(GasCorrectionDialogs, PressureCorrectionComputesAndKeepsItsEntries) {
  {
    TFormIrbasP dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Коррекция по давлению");
    EXPECT_EQ(dialog.ComboBoxBarometric->count(), 5);
    EXPECT_EQ(dialog.ComboBoxIzb->itemText(3).toStdString(), "мм.вод.ст.");
    // The design entries.
    EXPECT_EQ(dialog.LabelPAbs->text().toStdString(), GasStandLocal("765.1") + " мм.рт.ст");
    EXPECT_EQ(dialog.LabelKP->text().toStdString(), GasStandLocal("1.00676"));
    EXPECT_NEAR(dialog.P, 0.6756, 1e-4);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(dialog, "gasstand_pressure_correction").empty());

    // Normal pressure typed in kPa.
    dialog.ComboBoxBarometric->setCurrentIndex(1);
    dialog.EditPBarometric->setText("101,325");
    dialog.EditPIzb->setText("0");
    EXPECT_EQ(dialog.LabelPAbs->text().toStdString(), GasStandLocal("760.0") + " мм.рт.ст");
    EXPECT_EQ(dialog.LabelKP->text().toStdString(), GasStandLocal("1.00000"));
    EXPECT_NEAR(dialog.P, 0.0003, 1e-4);

    // "1,0" with kPa chosen: the result is computed with mm Hg.
    dialog.Button1->click();
    EXPECT_EQ(dialog.ComboBoxBarometric->currentIndex(), 0);
    EXPECT_EQ(dialog.EditPBarometric->text().toStdString(), "760,0");
    EXPECT_EQ(dialog.LabelKP->text().toStdString(), GasStandLocal("1.00000"));
    EXPECT_DOUBLE_EQ(dialog.P, 0.0);

    // An entry that is no pressure: the figures say why, the correction is
    // kept and OK refuses with the range.
    dialog.EditPIzb->setText("190,8x");
    EXPECT_EQ(dialog.LabelKP->text().toStdString(), "-");
    EXPECT_NE(dialog.LabelPAbs->text().toStdString().find("«190,8x» не принято"), std::string::npos);
    EXPECT_DOUBLE_EQ(dialog.P, 0.0);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Значение «190,8x» не принято: введите число от -100000 до 100000", IDOK);
      dialog.ButtonOK->click();
      EXPECT_NE(dialog.result(), QDialog::Accepted);
    }

    dialog.EditPBarometric->setText("1,02");
    dialog.ComboBoxBarometric->setCurrentIndex(4);
    dialog.EditPIzb->setText("2");
    dialog.ComboBoxIzb->setCurrentIndex(1);
    dialog.ButtonCancel->click();  // kept all the same
  }
  EXPECT_EQ(ParamsIni->ReadString("FormIrbasP", "PBarometric", ""), "1,02");
  EXPECT_EQ(ParamsIni->ReadInteger("FormIrbasP", "PIzbUnit", -1), 1);
  TFormIrbasP again(nullptr);
  EXPECT_EQ(again.EditPBarometric->text().toStdString(), "1,02");
  EXPECT_EQ(again.ComboBoxBarometric->currentIndex(), 4);
  EXPECT_EQ(again.EditPIzb->text().toStdString(), "2");
  EXPECT_EQ(again.ComboBoxIzb->currentIndex(), 1);
  // 1.02 atm + 2 kPa = 775.2 + 15.0 mm Hg.
  EXPECT_EQ(again.LabelPAbs->text().toStdString(), GasStandLocal("790.2") + " мм.рт.ст");
}

}  // namespace
