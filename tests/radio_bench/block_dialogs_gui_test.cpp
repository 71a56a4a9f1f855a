// The dialogs of the radio commands: the EPROM request, the serial number and
// the TDV-K settings with their retransmitter frame, and their pictures.

#include "radio/bench/ui/block_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <vector>

#include "radio/send_path.h"
#include "support/qt_app.h"
#include "support/window_test.h"
#include "ui_tdvk_par.h"

namespace {

std::vector<uint8_t> DialogServicePacket(uint8_t version) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 20;
  p[1] = 'S';
  p[2] = 0x2C;
  p[3] = 0x01;
  p[4] = 21;
  p[5] = version;
  p[10] = 5;
  p[11] = 3;
  p[12] = 0x08;  // 1800 units: 1 h
  p[13] = 0x07;
  p[14] = 0x30 | 0x01;
  p[15] = 24;
  p[17] = 1;
  return p;
}

}  // namespace

TEST(RadioBlockDialogs, EpromRequestReadsItsFieldsAndRoute) {
  testsupport::EnsureApp();
  TAskEpromForm form(nullptr);
  form.Setup("Чтение EPROM", 40, 12, radio::MakeRetransAddr(5 + (21u << 16), 3));
  EXPECT_EQ(form.windowTitle().toStdString(), "Чтение EPROM");
  EXPECT_EQ(form.GetAddress(), 40);
  EXPECT_EQ(form.GetLength(), 12);
  form.UpDownLen->setValue(99);
  EXPECT_EQ(form.GetLength(), 36);
  form.EditAdr->setText("17abc");
  EXPECT_EQ(form.GetAddress(), 17);
  const auto r = form.FrameRetrans1->GetRetransAddr();
  EXPECT_EQ(r.Enabled, 1);
  EXPECT_EQ(r.Id.Number, 5);
  EXPECT_EQ(r.Id.Year, 21);
  EXPECT_EQ(r.Zone, 3);
  form.FrameRetrans1->CheckBoxUseRetrans->setChecked(false);
  EXPECT_EQ(form.FrameRetrans1->GetRetransAddr().Enabled, 0);
  form.show();
  EXPECT_FALSE(testsupport::Screenshot(form, "radio_ask_eprom").empty());
}

TEST(RadioBlockDialogs, SerialNumberYearAbove99DisablesOk) {
  testsupport::EnsureApp();
  TAskId form(nullptr);
  form.SetBlockId(300 + (21u << 16));
  EXPECT_EQ(form.EditYear->text().toStdString(), "21");
  EXPECT_EQ(form.EditNum->text().toStdString(), "300");
  form.EditYear->setText("120");
  EXPECT_FALSE(form.ButtonOk->isEnabled());
  form.EditYear->setText("99");
  EXPECT_TRUE(form.ButtonOk->isEnabled());
  form.EditNum->setText("");
  EXPECT_EQ(form.GetBlockId().Number, 0);
  EXPECT_EQ(form.GetBlockId().Year, 99);
  form.show();
  EXPECT_FALSE(testsupport::Screenshot(form, "radio_ask_id").empty());
}

TEST(RadioBlockDialogs, TdvkSettingsOfAnOldBlockKeepHiddenBits) {
  testsupport::EnsureApp();
  TTdvkPar form(nullptr);
  const auto packet = DialogServicePacket(39);
  form.SetParams(packet, "abcd");
  form.show();
  EXPECT_FALSE(form.ui().CheckBoxUse12->isVisible());
  EXPECT_FALSE(form.ui().CheckBoxUseOtld->isVisible());
  EXPECT_TRUE(form.ui().CheckBoxUse34->isVisible());
  EXPECT_EQ(form.ui().LabelNumber->text().toStdString(), "№ 21-300   (v39)");
  form.ui().EditPeriodSec->setText("1");
  form.ui().CheckBoxUse34->setChecked(false);
  std::vector<uint8_t> record(20, 0);
  std::string password;
  form.GetParams(record, password);
  EXPECT_EQ(record[12] | record[13] << 8, 1800);
  EXPECT_EQ(record[14], 0x30);
  EXPECT_EQ(record[10], 5);
  EXPECT_EQ(record[11], 3);
  EXPECT_EQ(record[15], 24);
  EXPECT_EQ(password, "abcd    ");
  EXPECT_FALSE(testsupport::Screenshot(form, "radio_tdvk_par").empty());
  // The defaults of the buttons.
  form.ui().SpeedButtonProf->click();
  form.ui().SpeedButtonParDef->click();
  form.GetParams(record, password);
  EXPECT_EQ(record[14] & 0x0F, 0);
  EXPECT_EQ(password, "58302947");
}
