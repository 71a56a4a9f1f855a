// The verification window's model, modes and results: the model group and
// its Qmax kept at once, the middle-flow captions, the permitted errors of
// the present mode edited in their dialog, the condition up-down buttons,
// "Расчёт" of Qmin with its lamps, and the verdict in both modes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/kalib_form.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace gasverify_ui;
using gasverify::kMid;
using gasverify::kQmax;
using gasverify::kQmin;

std::string L(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

class KalibResults : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override {
    if (Kalib) delete Kalib;
    ParamsIni = saved_;
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
  }
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
};

TEST_F(KalibResults, ModelFlowCaptionsAndConditionSteps) {
  TKalib* window = OpenKalib(nullptr, false);
  EXPECT_TRUE(window->GType[2]->isChecked());  // G4 by default
  window->GType[1]->click();
  EXPECT_DOUBLE_EQ(window->QmaxValue(), 4.0);
  EXPECT_DOUBLE_EQ(window->MidFlowRate(), 0.8);
  EXPECT_DOUBLE_EQ(window->MinFlowRate(), 0.025);
  // Kept at once, not only at close.
  TFastIniFile on_disk(dir_.File("params.ini"), false);
  EXPECT_DOUBLE_EQ(on_disk.ReadFloat("Kalib", "QmaxValue", 0), 4.0);

  window->mUse01Qmax->trigger();
  EXPECT_EQ(window->RunPanel[kMid]->title().toStdString(), "0.1 Qmax");
  EXPECT_EQ(window->PageControl1->tabText(window->PageControl1->indexOf(window->TabSheetQmid)).toStdString(),
            "Подробно 0.1 Qmax");
  EXPECT_EQ(window->mTimeMid->text().toStdString(), "0.1 Qmax");
  EXPECT_FALSE(window->mUse02Qmax->isChecked());
  window->SetQmaxValue(6.0);  // as a loaded file does: G4 and 0.2 Qmax
  EXPECT_TRUE(window->GType[2]->isChecked());
  EXPECT_TRUE(window->mUse02Qmax->isChecked());
  EXPECT_EQ(window->RunPanel[kMid]->title().toStdString(), "0.2 Qmax");
  window->SetQmaxValue(2.5);
  EXPECT_TRUE(window->GType[0]->isChecked());

  window->EditTemp->setText("20,0");
  EXPECT_EQ(window->LabelQ[kQmax]->text().toStdString(), L("100.00"));
  EXPECT_EQ(window->LabelPriv[kQmin]->text().toStdString(), L("л, при 20.0 °C"));
  window->EditTemp->setText("20");
  window->UpDownTemperatureClick(true);
  EXPECT_EQ(window->EditTemp->text().toStdString(), "20.1");
  window->EditHumidity->setText("100");
  window->UpDownHumClick(true);
  EXPECT_EQ(window->EditHumidity->text().toStdString(), "100");
  window->UpDownPressClick(false);
  EXPECT_EQ(window->EditPress->text().toStdString(), "739");
  testsupport::Screenshot(*window, "gasverify_kalib_model_and_conditions");
}

TEST_F(KalibResults, PermittedErrorsOfThePresentModeOnly) {
  TKalib* window = OpenKalib(nullptr, false);
  std::string shown;
  auto previous = foundation::SetModalRunner([&shown](QDialog& dialog) {
    auto* cor = dynamic_cast<TFGazCor*>(&dialog);
    if (!cor) return int(QDialog::Rejected);
    shown = cor->windowTitle().toStdString() + "|" + cor->GroupBoxQmin->title().toStdString() + "|" +
            cor->EditMax->text().toStdString();
    cor->EditMin->setText("2,5");
    cor->EditMid->setText("1.0");
    cor->EditMax->setText("1,25");
    return int(QDialog::Accepted);
  });
  window->mKalibrovka->trigger();
  ASSERT_FALSE(window->IsVerificationMode());
  window->mDopuskClick();
  EXPECT_EQ(shown, "Допустимые погрешности|На минимальном расходе|" + L("1.50"));
  EXPECT_DOUBLE_EQ(window->Tolerances().calibration.qmax, 1.25);
  EXPECT_DOUBLE_EQ(window->Tolerances().calibration.qmin, 2.5);
  EXPECT_DOUBLE_EQ(window->Tolerances().verification.qmax, 1.5);  // untouched
  foundation::SetModalRunner(previous);

  // The verdict of the same errors differs between the modes.
  auto& row = window->Bench().Row(2);
  row.result[kQmax][4] = L("-1.30");
  row.result[kMid][4] = L("0.50");
  row.result[kQmin][4] = L("2.00");
  EXPECT_FALSE(window->IsMeterPassed(2));  // calibration: 1.30 > 1.25
  window->mPoverka->trigger();
  EXPECT_TRUE(window->IsMeterPassed(2));
  row.result[kMid][4].clear();
  EXPECT_FALSE(window->IsMeterPassed(2));  // two errors of three

  // A permitted error that is no number is refused with its range.
  testsupport::ScriptedDialogs dialogs;
  previous = foundation::SetModalRunner([](QDialog& dialog) {
    auto* cor = dynamic_cast<TFGazCor*>(&dialog);
    cor->EditMax->setText("abc");
    return int(QDialog::Accepted);
  });
  dialogs.Expect("abc", IDOK);
  window->mDopuskClick();
  EXPECT_DOUBLE_EQ(window->Tolerances().verification.qmax, 1.5);
  foundation::SetModalRunner(previous);
  window->close();
  EXPECT_NEAR(ini_->ReadFloat("Kalib", "KalDopuskMax", 0), 1.25, 1e-9);
  EXPECT_TRUE(ini_->ReadBool("Kalib", "Poverka", false));
}

TEST_F(KalibResults, QminRecomputeSetsLampsByPlaceOne) {
  TKalib* window = OpenKalib(nullptr, false);
  window->EditTemp->setText("20,0");
  window->EditQ[kQmin]->setText("10");
  // Places 1 and 3 have Qmin readings; only place 3 has a Qmax error.
  for (int place : {1, 3}) {
    auto& row = window->Bench().Row(place);
    row.serial = 0xA0000 + place;
    row.serial_text = "10-0000" + std::to_string(place);
    row.result[kQmin][1] = L("0.10000");
    row.result[kQmin][3] = L("10.20");
  }
  window->Bench().Row(3).result[kQmax][4] = L("0.10");
  window->pmRashetMinAddClick();
  // Place 3's Qmin place error is -0.10 (subtracted): 2 % + 0.1.
  EXPECT_EQ(window->ResultGrid[kQmin]->item(1, 4)->text().toStdString(), L("2.00"));
  EXPECT_EQ(window->ResultGrid[kQmin]->item(3, 4)->text().toStdString(), L("2.10"));
  EXPECT_TRUE(window->ResultsModified());
  EXPECT_EQ(window->LampColour(kQmin), TKalib::kLampOn);
  EXPECT_EQ(window->LampColour(kQmax), TKalib::kLampOff);  // place 1 has no Qmax error
  window->SetResultsModified(false);
  EXPECT_EQ(window->LampColour(kQmin), TKalib::kLampOff);
  window->pmRashetMinAddClick();  // nothing changed: lamps and flag stay
  EXPECT_FALSE(window->ResultsModified());
  EXPECT_EQ(window->LampColour(kQmin), TKalib::kLampOff);
}

}  // namespace
