// The dialogs of the radio commands: the EPROM request, the serial number and
// the TDV-K settings with their retransmitter frame, and their pictures.

#include "radiobench/ui/block_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>
#include <vector>

#include "radio/send_path.h"
#include "support/scripted_dialogs.h"
#include "support/qt_app.h"
#include "support/window_test.h"
#include "ui_tdvk_par.h"

namespace {

// Builds a 20-byte 'S' packet of block 21-300: bytes 2 and 3 hold the number low byte first
// (0x012C = 300), byte 4 the year and byte 5 the caller's version. The settings test compares the
// saved record with these bytes, so a value changed here has to be changed there too.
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
  // The low bit goes with CheckBoxUse34, which the settings test unticks; the 0x30 part must come
  // back unchanged.
  p[14] = 0x30 | 0x01;
  p[15] = 24;
  p[17] = 1;
  return p;
}

}  // namespace

TEST(RadioBlockDialogs, EpromRequestReadsItsFieldsAndRoute) {
  testsupport::EnsureApp();
  TAskEpromForm form(nullptr);
  // The address packs the retransmitter's number into the low 16 bits and its year above them, so
  // 5 + (21 << 16) has to reach the frame as number 5, year 21.
  form.Setup("Чтение EPROM", 40, 12, radio::MakeRetransAddr(5 + (21u << 16), 3));
  EXPECT_EQ(form.windowTitle().toStdString(), "Чтение EPROM");
  EXPECT_EQ(form.GetAddress(), 40);
  EXPECT_EQ(form.GetLength(), 12);
  // A length over the limit is cut, not refused: 99 becomes 36.
  form.UpDownLen->setValue(99);
  EXPECT_EQ(form.GetLength(), 36);
  form.EditAdr->setText("17");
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

// OK takes a typed field only when it holds one number of its range alone;
// anything else is refused with the range and the dialog stays open, so no
// command is queued: 256 is no EPROM address 0, "17abc" no 17, 65536 no
// block number 0.
TEST(RadioBlockDialogs, OkRefusesATypedNumberOutsideItsFieldWithTheRange) {
  testsupport::EnsureApp();
  // kEprom and kRam open the same form and differ in the highest address given to Setup, 255 or
  // 65535.
  enum Dialog { kEprom, kRam, kId, kTdvk };
  const struct {
    Dialog dialog;
    const char* field;
    const char* text;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {kEprom, "EditAdr", " 17 ", ""},
      {kEprom, "EditAdr", "17abc", "Значение «17abc» не принято: введите число от 0 до 255"},
      {kEprom, "EditAdr", "256", "Значение «256» не принято: введите число от 0 до 255"},
      {kEprom, "EditAdr", "24,7", "Значение «24,7» не принято: введите число от 0 до 255"},
      {kRam, "EditAdr", "4352", ""},
      {kRam, "EditAdr", "65536", "Значение «65536» не принято: введите число от 0 до 65535"},
      {kId, "EditNum", "300", ""},
      {kId, "EditNum", "65536", "Значение «65536» не принято: введите число от 0 до 65535"},
      {kId, "EditNum", "24.7", "Значение «24.7» не принято: введите число от 0 до 65535"},
      {kTdvk, "EditPeriodMin", "30", ""},
      {kTdvk, "EditPeriodMin", "60", "Значение «60» не принято: введите число от 0 до 59"},
      {kTdvk, "EditPeriodHour", "1,5", "Значение «1,5» не принято: введите число от 0 до 35"},
      {kTdvk, "EditPeriodHour", "36", "Значение «36» не принято: введите число от 0 до 35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::ScriptedDialogs dialogs;
    if (*c.refusal) dialogs.Expect(c.refusal, IDOK);
    std::unique_ptr<QDialog> form;
    // The button belongs to its form, and moving the unique_ptr passes on ownership without moving
    // the form itself, so this pointer stays valid after std::move.
    QPushButton* ok = nullptr;
    if (c.dialog == kEprom || c.dialog == kRam) {
      auto eprom = std::make_unique<TAskEpromForm>(nullptr);
      eprom->Setup("Запрос", 0, 32, radio::RETRANS_ADDR{}, c.dialog == kEprom ? 255 : 65535);
      ok = eprom->ButtonOk;
      form = std::move(eprom);
    } else if (c.dialog == kId) {
      auto id = std::make_unique<TAskId>(nullptr);
      ok = id->ButtonOk;
      form = std::move(id);
    } else {
      auto tdvk = std::make_unique<TTdvkPar>(nullptr);
      ok = tdvk->ui().ButtonOk;
      form = std::move(tdvk);
    }
    // The field is looked up by its Qt object name, so a renamed field fails here at run time, not
    // in the build.
    auto* edit = form->findChild<QLineEdit*>(c.field);
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromUtf8(c.text));
    ok->click();
    // A refused OK leaves result() at its starting value, Rejected, so the outcome can be read
    // without running the dialog modally.
    EXPECT_EQ(form->result() == QDialog::Accepted, *c.refusal == 0);
    EXPECT_EQ(dialogs.Shown().size(), *c.refusal ? 1u : 0u);
  }
}

TEST(RadioBlockDialogs, SerialNumberYearAbove99DisablesOk) {
  testsupport::EnsureApp();
  TAskId form(nullptr);
  form.SetBlockId(300 + (21u << 16));
  EXPECT_EQ(form.EditYear->text().toStdString(), "21");
  EXPECT_EQ(form.EditNum->text().toStdString(), "300");
  // The button follows the text at once: 120 disables it with no click, and 99 enables it again.
  form.EditYear->setText("120");
  EXPECT_FALSE(form.ButtonOk->isEnabled());
  form.EditYear->setText("99");
  EXPECT_TRUE(form.ButtonOk->isEnabled());
  // An empty number reads as 0 and leaves the year alone.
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
  // Children of a window that is not shown report isVisible() as false, so the checks for hidden
  // boxes prove something only after show().
  EXPECT_FALSE(form.ui().CheckBoxUse12->isVisible());
  EXPECT_FALSE(form.ui().CheckBoxUseOtld->isVisible());
  EXPECT_TRUE(form.ui().CheckBoxUse34->isVisible());
  EXPECT_EQ(form.ui().LabelNumber->text().toStdString(), "№ 21-300   <ТДВ-К> (v39)");
  // The period is kept in units of 2 s: 1 h 0 min 1 s is 3601 s, half of that rounds down to 1800,
  // and the odd second is lost.
  form.ui().EditPeriodSec->setText("1");
  form.ui().CheckBoxUse34->setChecked(false);
  // The record starts as zeros, so the values checked below, 0x30 among them, have to come from
  // what SetParams kept.
  std::vector<uint8_t> record(20, 0);
  std::string password;
  form.GetParams(record, password);
  EXPECT_EQ(record[12] | record[13] << 8, 1800);
  EXPECT_EQ(record[14], 0x30);
  EXPECT_EQ(record[10], 5);
  EXPECT_EQ(record[11], 3);
  EXPECT_EQ(record[15], 24);
  // A password shorter than eight characters comes back padded with spaces to eight.
  EXPECT_EQ(password, "abcd    ");
  EXPECT_FALSE(testsupport::Screenshot(form, "radio_tdvk_par").empty());
  // The defaults of the buttons.
  form.ui().SpeedButtonProf->click();
  form.ui().SpeedButtonParDef->click();
  form.GetParams(record, password);
  EXPECT_EQ(record[14] & 0x0F, 0);
  EXPECT_EQ(password, "58302947");
}
