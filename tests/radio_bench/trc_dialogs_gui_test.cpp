// The transceiver and retransmitter dialogs as their callers load and read
// them: TRC101 bytes through the sliders (ignored bits and codes out of
// range), the narrow profile; TRC105 bytes, channels and the standard
// buttons; the retransmitter's flags, password and network number. Each
// dialog is kept as a picture.

#include "radiobench/ui/retrans_radio_form.h"
#include "radiobench/ui/retrans_setup_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <array>
#include <vector>

#include "foundation/number_text.h"
#include "radio/bench/trc_registers.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// The colour a section title is drawn on.
QColor TitleGround(QLabel* title) { return title->grab().toImage().pixelColor(1, 1); }

TEST(TrcDialogs, Trc101BytesProfilesAndLabels) {
  testsupport::EnsureApp();
  TRadioSetup dialog(nullptr);
  // byte is what is loaded and back is what the dialog returns; they differ where bits are ignored
  // or a code is out of range.
  struct TxCase {
    uint8_t byte, back;
    const char* deviation;
    const char* power;
  };
  // The upper half is the deviation code and bits 2..0 the power code, where 0 is full power and 7
  // is -21 dB. Bit 3 is not kept, so 0x58 returns as 0x50.
  for (const TxCase& c : {TxCase{0x50, 0x50, "90 кГц", "0 дБ"}, TxCase{0x58, 0x50, "90 кГц", "0 дБ"},
                          TxCase{0xF7, 0xF7, "240 кГц", "-21 дБ"}}) {
    dialog.SetPowerDeviation(c.byte);
    EXPECT_EQ(dialog.GetPowerDeviation(), c.back) << int(c.byte);
    EXPECT_EQ(dialog.LabelDevValue->text().toStdString(), c.deviation);
    EXPECT_EQ(dialog.LabelPowerValue->text().toStdString(), c.power);
  }
  struct RxCase {
    uint8_t byte, back;
    const char* bandwidth;
    const char* lna;
  };
  // Bits 7..5 are the bandwidth code, 1 to 6, and bits 4..3 the LNA gain. 0x07 holds code 0, which
  // is raised to 1 and returns 0x27; 0xFF holds 7, lowered to 6, and returns 0xDF. The low three
  // bits have no control and come back as loaded.
  for (const RxCase& c : {RxCase{0x87, 0x87, "200 кГц", "0 дБ"}, RxCase{0x07, 0x27, "400 кГц", "0 дБ"},
                          RxCase{0xFF, 0xDF, "67 кГц", "-20 дБ"}}) {
    dialog.SetBandwidthLna(c.byte);
    EXPECT_EQ(dialog.LabelBwValue->text().toStdString(), c.bandwidth) << int(c.byte);
    EXPECT_EQ(dialog.LabelLNAValue->text().toStdString(), c.lna);
    EXPECT_EQ(dialog.GetBandwidthLna(), c.back) << int(c.byte);
    EXPECT_EQ(dialog.ReceiverByte, c.back);
  }
  // The low bits are kept from the loaded byte, so loading 0 first leaves only what the profile
  // buttons set.
  dialog.SetBandwidthLna(0x00);
  dialog.ButtonNarrow->click();
  // The narrow profile is deviation code 1 and, below, bandwidth code 6, which is 67 kHz. The
  // default has codes 5 and 4, for 90 and 200 kHz.
  EXPECT_EQ(dialog.GetPowerDeviation(), 0x10);
  EXPECT_EQ(dialog.GetBandwidthLna(), 0xC0);
  dialog.ButtonDefault->click();
  EXPECT_EQ(dialog.GetPowerDeviation(), 0x50);
  EXPECT_EQ(dialog.GetBandwidthLna(), 0x80);
  // 50 is below the lowest divider the dialog takes and is raised to 97.
  dialog.SetFrequencyDivider(50);
  EXPECT_EQ(dialog.GetFrequencyDivider(), 97);
  dialog.SetFrequencyDivider(1568);
  // The decimal mark follows the system's settings, so the expected text is built with it.
  EXPECT_EQ(dialog.LabelFValue->text().toStdString(),
            std::string("433") + foundation::SystemDecimalSeparator() + "920 МГц");
  // The section titles are on white; those of the values the device had
  // stored are lime.
  radio::RetransRadioSettings stored;
  // Only the power is marked as stored, so just its title may turn lime while the other two stay
  // white.
  stored.power_stored = true;
  dialog.SetSettings(stored);
  dialog.show();
  EXPECT_EQ(TitleGround(dialog.LabelTrans), QColor(0, 255, 0));
  EXPECT_EQ(TitleGround(dialog.LabelFr), QColor(Qt::white));
  EXPECT_EQ(TitleGround(dialog.LabelRec), QColor(Qt::white));
  testsupport::Screenshot(dialog, "trc101_radio_setup");
}

TEST(TrcDialogs, Trc105BytesAndChannels) {
  testsupport::EnsureApp();
  TRadioSetup_105 dialog(nullptr);
  const char sep = foundation::SystemDecimalSeparator();
  EXPECT_EQ(dialog.TrackBarF->value(), 1641);
  EXPECT_EQ(dialog.TrackBarWU->value(), 1773);
  // The upper half, 9, selects the 250 kHz filter, and bits 3..1 hold power code 1, shown as 10
  // dB.
  dialog.SetTxControl(0x92);
  EXPECT_EQ(dialog.LabelTxFiltValue->text().toStdString(), "250 кГц");
  EXPECT_EQ(dialog.LabelPowerValue->text().toStdString(), "10 дБ");
  EXPECT_EQ(dialog.GetTxControl(), 0x92);
  dialog.SetTxControl(0x93);
  EXPECT_EQ(dialog.GetTxControl(), 0x92) << "bit 0 is written as 0";
  // The upper half, 14, gives 676 kHz. The lower half, 8, gives 225 kHz, the ninth step of 25 kHz.
  dialog.SetFilters(0xE8);
  EXPECT_EQ(dialog.LabelRcValue->text().toStdString(), "676 кГц");
  EXPECT_EQ(dialog.LabelBwValue->text().toStdString(), "225 кГц");
  EXPECT_EQ(dialog.GetFilters(), 0xE8);
  dialog.SetGainDeviation(3);
  EXPECT_EQ(dialog.LabelGainValue->text().toStdString(), "0 дБ");
  EXPECT_EQ(dialog.LabelDevValue->text().toStdString(), std::string("100") + sep + "0 кГц");
  // Deviation code 0 is not used: it is shown as code 3 is, and comes back as 3.
  dialog.SetGainDeviation(0);
  EXPECT_EQ(dialog.LabelDevValue->text().toStdString(), std::string("100") + sep + "0 кГц");
  EXPECT_EQ(dialog.GetGainDeviation(), 3);
  dialog.SetGainDeviation(0xF1);
  EXPECT_EQ(dialog.GetGainDeviation(), 0x31) << "bits 7..6 are written as 0";
  // The reverse of the lookups below: three register values lead back to the table index, here the
  // channel the dialog starts with.
  EXPECT_EQ(TRadioSetup_105::FindChannel(74, 29, 10), 1641);
  // The first argument chooses the track bar, false for TrackBarF and true for TrackBarWU; the
  // letter names the register.
  EXPECT_EQ(dialog.ChannelRegister(false, 'R'), 74);
  EXPECT_EQ(dialog.ChannelRegister(false, 'P'), 29);
  EXPECT_EQ(dialog.ChannelRegister(false, 'S'), 10);
  // The number box and the track bar follow each other. This moves the bar from the box, and the
  // TrackBarWU step below goes the other way.
  dialog.UpDownF->setValue(0);
  EXPECT_EQ(dialog.TrackBarF->value(), 0);
  EXPECT_EQ(dialog.LabelFValue->text().toStdString(), std::string("430") + sep + "244 МГц");
  dialog.TrackBarWU->setValue(2027);
  EXPECT_EQ(dialog.UpDownWU->value(), 2027);
  EXPECT_EQ(dialog.ChannelRegister(true, 'S'), 31);
  // Each button returns its own channel to the starting value, undoing the moves made above.
  dialog.SpeedButtonFrClick();
  dialog.SpeedButtonWUClick();
  EXPECT_EQ(dialog.TrackBarF->value(), 1641);
  EXPECT_EQ(dialog.TrackBarWU->value(), 1773);
  // Stored registers of a table channel are shown there.
  radio::Trc105Settings s;
  // These three registers belong to channel 1 of the table, so the bar must stand there. The
  // stored flag turns only the title LabelFr lime.
  s.carrier = {155, 61, 11};
  s.carrier_stored = true;
  dialog.SetSettings(s);
  EXPECT_EQ(dialog.TrackBarF->value(), 1);
  dialog.show();
  EXPECT_EQ(TitleGround(dialog.LabelFr), QColor(0, 255, 0));
  for (QLabel* title : {dialog.LabelTrans, dialog.LabelSet2, dialog.LabelSet3, dialog.LabelWake})
    EXPECT_EQ(TitleGround(title), QColor(Qt::white)) << title->objectName().toStdString();
  testsupport::Screenshot(dialog, "trc105_radio_setup");
}

// Builds the 17 bytes SetParams loads. password must have at least eight characters, since the
// loop reads exactly that many.
std::vector<uint8_t> RetransBlock(uint8_t flags, const char* password, bool check_ok) {
  std::vector<uint8_t> b(17, 0);
  b[0] = flags;
  uint8_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    b[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(password[i]);
    sum = static_cast<uint8_t>(sum + password[i]);
  }
  // The check byte is the complement of the sum of the characters. For "ABCDEFGH" the sum is
  // 0x224, cut to 0x24, so 0xDB is right. The plain sum is stored for a bad block, and it can
  // never equal its own complement.
  b[9] = static_cast<uint8_t>(check_ok ? ~sum : sum);
  b[10] = 12;
  // Low byte first, 0x012C is 300; with the 21 in b[13] it is shown as "21-300".
  b[11] = 0x2C;
  b[12] = 0x01;
  b[13] = 21;
  b[16] = 3;
  return b;
}

// Each TRC105 track bar stands between the texts of its ends; the TRC101
// profile buttons are in the dialog, hidden.
TEST(TrcDialogs, Trc105TrackBarsShowTheirEndsAndTheProfileButtonsAreHidden) {
  testsupport::EnsureApp();
  TRadioSetup_105 dialog(nullptr);
  // The end labels are found by the bar's object name with "Low" or "High" added, so renaming a
  // bar means renaming its labels.
  const struct {
    const char* bar;
    const char* low;
    const char* high;
  } ends[] = {{"TrackBarPower", "-8 дБ", "13 дБ"},   {"TrackBarTxFilt", "25 кГц", "400кГц"},
              {"TrackBarDev", "33 кГц", "200 кГц"},  {"TrackBarGain", "-13,5 дБ", "0 дБ"},
              {"TrackBarRc", "65 кГц", "987 кГц"},   {"TrackBarBw", "25 кГц", "400 кГц"}};
  for (const auto& e : ends) {
    const auto* low = dialog.findChild<QLabel*>(QString(e.bar) + "Low");
    const auto* high = dialog.findChild<QLabel*>(QString(e.bar) + "High");
    ASSERT_TRUE(low && high) << e.bar;
    EXPECT_EQ(low->text().toStdString(), e.low) << e.bar;
    EXPECT_EQ(high->text().toStdString(), e.high) << e.bar;
    EXPECT_EQ(low->parentWidget(), dialog.findChild<QSlider*>(e.bar)->parentWidget()) << e.bar << ": beside its bar";
  }
  // A child of a dialog not yet shown reports itself as not visible, so the check on the buttons
  // proves something only after show().
  dialog.show();
  for (const char* name : {"ButtonDefault", "ButtonNarrow"}) {
    const auto* button = dialog.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->isVisible()) << name;
  }
  EXPECT_EQ(dialog.findChild<QPushButton*>("ButtonNarrow")->text().toStdString(), "Профиль \"Узкий\"");
}

// Each TRC101 value is a track bar between the texts of its ends, and the
// bar moves its label.
TEST(TrcDialogs, Trc101TrackBarsShowTheirEnds) {
  testsupport::EnsureApp();
  TRadioSetup dialog(nullptr);
  const struct {
    const char* bar;
    const char* low;
    const char* high;
    // The bandwidth bar runs from 1 to 6 because codes 0 and 7 are out of range; the other bars
    // cover every code of their fields.
    int low_position, high_position;
    QLabel* value;
    const char* low_value;
    const char* high_value;
  } ends[] = {{"TrackBarPower", "-21 дБ", "0 дБ", 0, 7, dialog.LabelPowerValue, "-21 дБ", "0 дБ"},
              {"TrackBarDev", "15 кГц", "240кГц", 0, 15, dialog.LabelDevValue, "15 кГц", "240 кГц"},
              {"TrackBarBw", "67 ", "400", 1, 6, dialog.LabelBwValue, "67 кГц", "400 кГц"},
              {"TrackBarLNA", "-20 дБ", "0 дБ", 0, 3, dialog.LabelLNAValue, "-20 дБ", "0 дБ"}};
  for (const auto& e : ends) {
    auto* bar = dialog.findChild<QSlider*>(e.bar);
    const auto* low = dialog.findChild<QLabel*>(QString(e.bar) + "Low");
    const auto* high = dialog.findChild<QLabel*>(QString(e.bar) + "High");
    ASSERT_TRUE(bar && low && high) << e.bar;
    EXPECT_EQ(low->text().toStdString(), e.low) << e.bar;
    EXPECT_EQ(high->text().toStdString(), e.high) << e.bar;
    EXPECT_EQ(low->parentWidget(), bar->parentWidget()) << e.bar << ": beside its bar";
    EXPECT_EQ(bar->minimum(), e.low_position) << e.bar;
    EXPECT_EQ(bar->maximum(), e.high_position) << e.bar;
    // Both ends are visited, since a slider signals only a change of value: wherever the bar
    // starts, at least one of the two calls moves it.
    bar->setValue(e.low_position);
    EXPECT_EQ(e.value->text().toStdString(), e.low_value) << e.bar;
    bar->setValue(e.high_position);
    EXPECT_EQ(e.value->text().toStdString(), e.high_value) << e.bar;
  }
}

TEST(TrcDialogs, RetransmitterFlagsPasswordAndNetworkNumber) {
  testsupport::EnsureApp();
  TRetransParams dialog(nullptr);
  std::array<uint8_t, 11> out{};
  // Flags 0xF5: boxes cleared give 0xF0, changed; as loaded 0xF5, unchanged.
  dialog.SetParams(RetransBlock(0xF5, "ABCDEFGH", true));
  EXPECT_EQ(dialog.EditPass->text().toStdString(), "ABCDEFGH");
  EXPECT_EQ(dialog.LabelMainRetr->text().toStdString(), "21-300");
  EXPECT_EQ(dialog.LabelZona->text().toStdString(), "3");
  EXPECT_EQ(dialog.UpDownMasterNum->value(), 12);
  // GetParams fills out in either case and returns whether anything differs from the loaded bytes.
  EXPECT_FALSE(dialog.GetParams(out));
  EXPECT_EQ(out[0], 0xF5);
  // Of 0xF5 only the lower four bits belong to the boxes. Clearing them all leaves the upper half
  // as it was loaded, which gives 0xF0.
  for (QCheckBox* box : {dialog.CheckBoxDebug, dialog.CheckBoxTerminal, dialog.CheckBoxStoreRetr, dialog.CheckBoxTampers})
    box->setChecked(false);
  EXPECT_TRUE(dialog.GetParams(out));
  EXPECT_EQ(out[0], 0xF0);
  dialog.show();
  testsupport::Screenshot(dialog, "retrans_params");

  // A wrong check byte: the default shown, the stored bytes returned.
  const std::vector<uint8_t> bad = RetransBlock(0x01, "ABCDEFGH", false);
  dialog.SetParams(bad);
  EXPECT_EQ(dialog.EditPass->text().toStdString(), "58302947");
  EXPECT_FALSE(dialog.PasswordText().second);
  // The default password on show does not count as an edit. The eleven stored bytes go back as
  // they came, the wrong check byte included, until someone types a new password.
  EXPECT_FALSE(dialog.GetParams(out));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(bad.begin(), bad.begin() + 11));

  // A new password comes back with its check byte and loads again.
  dialog.EditPass->setText("12345678");
  dialog.UpDownMasterNum->setValue(200);
  EXPECT_TRUE(dialog.GetParams(out));
  EXPECT_EQ(out[10], 200);
  std::vector<uint8_t> again(out.begin(), out.end());
  // GetParams returns eleven bytes but SetParams takes the whole block of 17, so the rest is
  // filled with zeros.
  again.resize(17, 0);
  dialog.SetParams(again);
  EXPECT_EQ(dialog.EditPass->text().toStdString(), "12345678");
  EXPECT_TRUE(dialog.PasswordText().second);

  // A password of another length is refused and the dialog stays open.
  testsupport::ScriptedDialogs dialogs;
  // The refusal opens a message box, which the script answers; the dialog can then be corrected
  // and accepted, as the lines below do.
  dialog.EditPass->setText("1234");
  dialogs.Expect("Пароль должен состоять из 8 символов", IDOK);
  dialog.ButtonOkClick();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  dialog.EditPass->setText("87654321");
  dialog.ButtonOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
