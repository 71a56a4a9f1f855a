// The retransmitter's meter dialogs: the settings dialog filled from a
// record and read back (four serial numbers at most, 0 ignored, a text that
// is no serial number refused with the range, the period rules, the serial numbers kept only for the Mercury 203), its
// screenshot, and the meter choice taking a number typed in.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>

#include "electricity/ui/merc_radio_forms.h"
#include "foundation/merc_fields.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

TEST(MercRadioForms, SettingsDialogKeepsFourSerialsAndBuildsTheRecord) {
  testsupport::EnsureApp();
  MercRadioRecord stored;
  stored.bytes[0] = 0;
  MercAddressFromText("477780", stored.Serial(1));
  TFormMercRadioSet dialog(nullptr);
  dialog.Fill("R-0042", stored);
  EXPECT_EQ(dialog.LabelRetrId->text().toStdString(), "R-0042");
  EXPECT_EQ(dialog.EditPeriod->text().toStdString(), "60") << "a stored 0xFFFF is offered as 60";
  ASSERT_EQ(dialog.ListBoxSN->count(), 1);
  EXPECT_EQ(dialog.ListBoxSN->item(0)->text().toStdString(), "477780");

  testsupport::ScriptedDialogs dialogs;
  // 0 adds nothing; a text that is not one whole serial number is refused
  // with the range (never cut at "12,5" or wrapped past 32 bits).
  dialog.EditSerNum->setText("0");
  dialog.ButtonAdd->click();
  EXPECT_EQ(dialog.EditSerNum->text().toStdString(), "0");
  for (const char* refused : {"-1", "abc", "12,5", "4294967295"}) {
    dialogs.Expect(std::string("Значение «") + refused + "» не принято: введите число от 1 до 4294967294", IDOK);
    dialog.EditSerNum->setText(refused);
    dialog.ButtonAdd->click();
    EXPECT_EQ(dialog.EditSerNum->text().toStdString(), refused);
    EXPECT_EQ(dialog.ListBoxSN->count(), 1) << refused;
  }
  for (const char* serial : {"0012345", "2", "3", "4"}) {
    dialog.EditSerNum->setText(serial);
    if (dialog.ButtonAdd->isEnabled()) dialog.ButtonAdd->click();
  }
  EXPECT_EQ(dialog.ListBoxSN->count(), 4);
  EXPECT_EQ(dialog.ListBoxSN->item(1)->text().toStdString(), "12345") << "listed without leading zeros";
  EXPECT_FALSE(dialog.ButtonAdd->isEnabled());
  dialog.AddSerial("99");
  EXPECT_EQ(dialog.ListBoxSN->count(), 4);
  dialog.ListBoxSN->setCurrentRow(3);
  EXPECT_TRUE(dialog.ButtonDel->isEnabled());
  dialog.ButtonDel->click();
  EXPECT_EQ(dialog.ListBoxSN->count(), 3);
  EXPECT_TRUE(dialog.ButtonAdd->isEnabled());
  EXPECT_FALSE(dialog.ButtonDel->isEnabled());

  dialog.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(dialog, "electricity_merc_radio_settings").empty());

  // A period of 0, outside 16 bits or with a leftover keeps the dialog open
  // with the range (65536 is not read as 0, a 0 is not sent as 1).
  for (const char* refused : {"0", "65536", "1,5", "abc"}) {
    dialogs.Expect(std::string("Значение «") + refused + "» не принято: введите число от 1 до 65535", IDOK);
    dialog.EditPeriod->setText(refused);
    dialog.ButtonOk->click();
    EXPECT_TRUE(dialog.isVisible()) << refused;
    EXPECT_NE(dialog.result(), QDialog::Accepted) << refused;
  }

  // The record carries the period as shown; a field with no whole number
  // gives no record to write.
  dialog.EditPeriod->setText("abc");
  EXPECT_FALSE(dialog.Record().has_value());
  dialog.EditPeriod->setText("15");
  MercRadioRecord record = *dialog.Record();
  EXPECT_EQ(record.MeterType(), 0);
  EXPECT_EQ(record.Period(), 15);
  EXPECT_EQ(MercAddressToText(record.Serial(0)), "477780");
  EXPECT_EQ(MercAddressToText(record.Serial(2)), "2");
  EXPECT_FALSE(IsMercAddressValid(record.Serial(3)));
  const std::string text = MercRadioRecordText(record);
  EXPECT_EQ(text.size(), 38u);
  EXPECT_TRUE(MercRadioRecordFromText(text) == record);

  // Another meter type hides the serial numbers and does not write them.
  dialog.ComboBoxMeter->setCurrentIndex(2);
  EXPECT_FALSE(dialog.GroupBox1->isVisible());
  record = *dialog.Record();
  EXPECT_EQ(record.MeterType(), 0xFF);
  EXPECT_FALSE(IsMercAddressValid(record.Serial(0)));
  dialog.ComboBoxMeter->setCurrentIndex(1);
  EXPECT_EQ(dialog.Record()->MeterType(), 1);
}

TEST(MercRadioForms, MeterChoiceOffersTheKnownMetersAndTakesAnother) {
  testsupport::EnsureApp();
  MercRadioRecord record = MercRadioRecordFromText("003C0000074A5400BC614EFFFFFFFFFFFFFFFF");
  TFormSelMerc dialog(nullptr);
  dialog.Fill(record);
  ASSERT_EQ(dialog.ComboBox1->count(), 2);
  EXPECT_EQ(dialog.ComboBox1->currentText().toStdString(), "477780");
  uint8_t address[4];
  ASSERT_TRUE(dialog.Chosen(address));
  EXPECT_EQ(BytesToHexText(address, 4), "00074A54");
  dialog.ComboBox1->setEditText("555");
  ASSERT_TRUE(dialog.Chosen(address));
  EXPECT_EQ(MercAddressToText(address), "555");
  // A serial above 2147483647 as the list shows it.
  dialog.ComboBox1->setEditText("-1294967296");
  ASSERT_TRUE(dialog.Chosen(address));
  EXPECT_EQ(MercAddressValue(address), 3000000000u);
}

// A typed serial number is taken whole: never its leading digits, 0, or a
// number wrapped past 32 bits; OK shows the range and keeps the dialog open.
TEST(MercRadioForms, MeterChoiceRefusesATypedTextThatIsNoSerialNumber) {
  testsupport::EnsureApp();
  TFormSelMerc dialog(nullptr);
  dialog.show();
  testsupport::ScriptedDialogs dialogs;
  for (const char* refused : {"555x", "abc", "", "0", "-1", "4294967295", "99999999999", "12,5"}) {
    SCOPED_TRACE(refused);
    dialog.ComboBox1->setEditText(refused);
    uint8_t address[4] = {1, 2, 3, 4};
    EXPECT_FALSE(dialog.Chosen(address));
    EXPECT_EQ(BytesToHexText(address, 4), "01020304");
    dialogs.Expect(std::string("Значение «") + refused + "» не принято: введите число от 1 до 4294967294", IDOK);
    dialog.ButtonOk->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  dialog.ComboBox1->setEditText("4294967294");
  dialog.ButtonOk->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
