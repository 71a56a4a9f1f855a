// The step type dialog of the lighting scripts: each action shows its own
// stored parameter, only typed texts are parsed back, a GOTO target below
// frame 1 is frame 1, a pause may be typed with a decimal comma, and a typed
// text that is no value of the field is never taken (OK refuses it with the
// range and the dialog stays open).

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <string>
#include <utility>

#include "foundation/number_text.h"
#include "lighting/dmx_frame.h"
#include "lighting/ui/dmx_type_form.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using lighting_ui::TFormDmxType;

void DmxTypeTyped(TFormDmxType& form, const char* text) {
  form.Edit1->setText(QString::fromUtf8(text));
  emit form.Edit1->textEdited(form.Edit1->text());
}

TEST(DmxStepTypeDialog, EachActionShowsItsOwnValueAndTakesTypedOnes) {
  testsupport::EnsureApp();
  TFormDmxType form(nullptr);
  EXPECT_EQ(lighting_ui::FormDmxType, &form);
  EXPECT_EQ(form.windowTitle().toStdString(), "Тип DMX кадра");
  EXPECT_EQ(form.RadioGroup1[3]->text().toStdString(), "FADER - Эффект плавного перехода к кадру за время");
  form.Pause = 1.5;
  form.Time = lighting::StrToDmxTime("07:05:00");
  form.Target = 4;
  const std::string sep(1, foundation::SystemDecimalSeparator());

  form.SetStepType(lighting::kDmxSet);
  EXPECT_EQ(form.StepType(), 0);
  EXPECT_EQ(form.Edit1->text().toStdString(), "1" + sep + "500 c");
  form.RadioGroup1[1]->click();
  EXPECT_EQ(form.Edit1->text().toStdString(), "07:05:00");
  form.RadioGroup1[0]->click();
  EXPECT_EQ(form.Edit1->text().toStdString(), "1" + sep + "500 c") << "the shown texts are not parsed back";
  EXPECT_DOUBLE_EQ(form.Pause, 1.5);

  DmxTypeTyped(form, "2,5");
  EXPECT_DOUBLE_EQ(form.Pause, 2.5);
  DmxTypeTyped(form, "3.25 c");
  EXPECT_DOUBLE_EQ(form.Pause, 3.25);
  testsupport::ScriptedDialogs dialogs;
  for (const char* typed : {"inf", "2,5x", "-1"}) {
    DmxTypeTyped(form, typed);
    EXPECT_DOUBLE_EQ(form.Pause, 3.25) << typed;
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 86400", IDOK);
    form.ButtonOK->click();
    EXPECT_NE(form.result(), QDialog::Accepted) << typed;
  }

  // A FADER's fade goes to the controller in 16 bits of milliseconds.
  form.SetStepType(lighting::kDmxFader);
  DmxTypeTyped(form, "65,535");
  EXPECT_DOUBLE_EQ(form.Pause, 65.535);
  DmxTypeTyped(form, "70");
  EXPECT_DOUBLE_EQ(form.Pause, 65.535);
  dialogs.Expect("до 65" + sep + "535", IDOK);
  form.ButtonOK->click();
  EXPECT_NE(form.result(), QDialog::Accepted);

  // A pause of another step kept while the step becomes a FADER is checked
  // as a fade too, typed or not.
  form.Pause = 100;
  form.SetStepType(lighting::kDmxPause);
  form.SetStepType(lighting::kDmxFader);
  dialogs.Expect("до 65" + sep + "535", IDOK);
  form.ButtonOK->click();
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(form.Pause, 100);
  form.Pause = 65.535;

  form.SetStepType(lighting::kDmxTime);
  DmxTypeTyped(form, "25:10:10");  // not 00:10:10
  EXPECT_EQ(lighting::DmxTimeText(form.Time), "07:05:00");
  dialogs.Expect("Значение «25» не принято: введите число от 0 до 23", IDOK);
  form.ButtonOK->click();
  EXPECT_NE(form.result(), QDialog::Accepted);
  DmxTypeTyped(form, "7:5");
  EXPECT_EQ(lighting::DmxTimeText(form.Time), "07:05:00");

  form.SetStepType(lighting::kDmxGoto);
  EXPECT_EQ(form.Edit1->text().toStdString(), "5");
  for (const auto& [typed, target] :
       {std::pair<const char*, int>{"0", 0}, {"-7", 0}, {"3", 2}, {"", 2}, {"2,5", 2}, {"4x", 2}}) {
    DmxTypeTyped(form, typed);
    EXPECT_EQ(form.Target, target) << typed;
  }
  dialogs.Expect("Значение «4x» не принято: введите число от 1 до 2147483647", IDOK);
  form.ButtonOK->click();
  EXPECT_NE(form.result(), QDialog::Accepted);
  DmxTypeTyped(form, "3");
  EXPECT_TRUE(form.Edit1->isVisibleTo(&form));
  form.show();
  EXPECT_FALSE(testsupport::Screenshot(form, "lighting_dmx_step_type").empty());
  form.ButtonOK->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
