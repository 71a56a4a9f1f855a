// The Ethernet block settings window on its own: a found record in the
// controls, change markers and their colour, the key page and the check on
// OK.

#include "network/ui/drbf_settings_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cstring>

#include "network/key_loop_files.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace network;

ZIB_FIND_INFO_DRBF Found(int major, int minor) {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.5");
  r.Mac = StrToMac("00-04-A3-02-00-05");
  r.SubNetMask = StrToIp("255.255.255.0");
  r.BaudVal = 650;
  r.Flags = kFlagBroadcast | kFlagTelnet;
  SetFieldText(r.Text, 16, "Щит", 16);
  r.VersionH = static_cast<uint8_t>(major);
  r.VersionL = static_cast<uint8_t>(minor);
  return r;
}

TEST(DrbfSettingsForm, ShowsTheRecordAndMarksChangedItems) {
  testsupport::EnsureApp();
  TDrbfESet form(nullptr, "ДРБФ-Е", 1);
  form.ShowFindInfo(Found(2, 18));
  EXPECT_EQ(form.windowTitle().toStdString(), "Настройка ДРБФ-Е   Версия: 2.18");
  EXPECT_EQ(form.RadioGroupBaud->currentText().toStdString(), "9600");
  EXPECT_EQ(form.EditIP->text().toStdString(), "10.0.0.5");
  EXPECT_TRUE(form.Marks().none());
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabKeys)));
  form.EditText->setText("0123456789ABCDEF");
  EXPECT_TRUE(form.Marks()[mText]);
  EXPECT_FALSE(form.RestoreButtons[4]->isHidden());
  form.RadioGroupBaud->setCurrentIndex(12);
  form.EditBaudVal->setText("100");
  EXPECT_EQ(+form.Result().values.BaudVal, 62499);
  form.show();
  testsupport::Screenshot(form, "drbf_settings_form");
  form.RestoreButtons[4]->click();
  EXPECT_FALSE(form.Marks()[mText]);
}

TEST(DrbfSettingsForm, AccessListWithoutNetworkOneStaysOpen) {
  testsupport::EnsureApp();
  TDrbfESet form(nullptr, "ДРБФ-Е", 1);
  form.ShowFindInfo(Found(2, 18));
  form.RadioNetList->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не задан IP адрес Сети 1...", IDOK);
  form.BitBtnOKClick();
  EXPECT_NE(form.result(), QDialog::Accepted);
  form.RadioNetAny->setChecked(true);
  form.BitBtnOKClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(DrbfSettingsForm, KeysOfAControllerWithRolesAndDeletion) {
  testsupport::EnsureApp();
  TDrbfESet form(nullptr, "ЛБН-Е", 2);
  form.HideStrategyPage();
  SDs1990Key key = Ds1990KeyFromText("66000000FBC52B01");
  form.SetKeyRow(0, key);
  form.ShowFindInfo(Found(2, 4));
  EXPECT_TRUE(form.CheckBoxUseDallas->isHidden());
  EXPECT_EQ(form.StringGridKeys->item(0, 1)->text().toStdString(), "66000000FBC52B01");
  EXPECT_EQ(form.StringGridKeys->item(0, 2)->text().toStdString(), "Открывание");
  form.StringGridKeys->setCurrentCell(0, 1);
  form.DeleteKeyClick();
  EXPECT_EQ(form.StringGridKeys->item(0, 1)->text().toStdString(), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(form.StringGridKeys->item(0, 2)->text().toStdString(), "");
  // A key file loaded over the table marks the rows it changes.
  testsupport::TempDir dir;
  {
    std::array<SDs1990Key, kKeyCount> keys{};
    keys[2] = Ds1990KeyFromText("0706050403020101");
    std::fill(keys[0].code, keys[0].code + 8, 0xFF);
    SaveKeyFile(dir.File("k.key"), keys);
  }
  form.LoadKeys(dir.File("k.key"));
  EXPECT_EQ(form.StringGridKeys->item(2, 1)->text().toStdString(), "0706050403020101");
  form.BitBtnOKClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Result().key_changed[2], 1);
  EXPECT_EQ(form.Result().key_changed[1], 0);
  EXPECT_EQ(form.Result().key_changed[0], 1);
  EXPECT_EQ(form.Result().keys[0].code[0], 0xFF);
  form.PageControl1->setCurrentWidget(form.TabKeys);
  form.show();
  testsupport::Screenshot(form, "drbf_settings_form_keys");
}

}  // namespace
