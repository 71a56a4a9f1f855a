// The DIN-rail adapter's settings window: its record in the controls and
// the whole record written back on OK.

#include "network/ui/drbf_din_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

TEST(DrbfDinForm, ShowsTheRecordAndWritesItBack) {
  testsupport::EnsureApp();
  std::vector<uint8_t> r(102);
  r[0] = 'i';
  r[2] = 10;
  r[5] = 9;
  r[30] = 'D';
  r[46] = 0x21;
  r[100] = 4;
  r[101] = 1;
  TFormDrbfEDin form(nullptr);
  form.ShowFindInfo(r);
  EXPECT_EQ(form.windowTitle().toStdString(), "Настройка ДРБФ-E-DIN   Версия: 1.4");
  EXPECT_EQ(form.EditIP->text().toStdString(), "10.0.0.9");
  EXPECT_TRUE(form.CheckBoxEnable[0]->isChecked());
  EXPECT_TRUE(form.CheckBoxSatFind->isChecked());
  EXPECT_EQ(form.Rs232.type->count(), 4);
  EXPECT_EQ(form.Rs485.type->count(), 3);
  form.show();
  testsupport::Screenshot(form, "drbf_din_form");
  form.Rs232.parity->setCurrentIndex(2);
  form.Rs232.flow->setCurrentIndex(2);
  form.Rs232.bits->setCurrentIndex(1);
  form.Rs232.stops->setCurrentIndex(1);
  form.CheckBoxEnable[0]->setChecked(false);
  form.OkClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Record()[87], 0xE2);
  EXPECT_EQ(form.Record()[46], 0x20);
  EXPECT_EQ(form.Record()[30], 'D');
  EXPECT_EQ(form.Record()[101], 1);
}

}  // namespace
