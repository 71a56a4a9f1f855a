// The logger window's frames on their own: the period editor, a loop's
// state line and the Modbus channel editor bound to a channel record, and
// the frames drawn with no control over another.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "logger/kvf_config.h"
#include "logger/ui/kvf_frame_widgets.h"
#include "support/layout_check.h"
#include "support/qt_app.h"

namespace {

TEST(KvfFrameWidgets, PeriodEditorSplitsAndJoinsSeconds) {
  testsupport::EnsureApp();
  logger_ui::TFrameHMS frame(nullptr, "FrameHMSPeriod");
  frame.SetSeconds(90061);
  EXPECT_EQ(frame.EditHour->text().toStdString(), "25");
  EXPECT_EQ(frame.EditMin->text().toStdString(), "1");
  EXPECT_EQ(frame.EditSec->text().toStdString(), "1");
  EXPECT_EQ(frame.GetSeconds(), 90061u);
  frame.EditHour->setText("0");
  frame.EditMin->setText("90");
  frame.EditSec->setText("0");
  EXPECT_EQ(frame.GetSeconds(), 5400u);
  EXPECT_EQ(frame.ReadSeconds(65535, nullptr), 5400u);
  // A part that is no number, or a total the field cannot hold, is refused
  // ("5 min" was once taken as 5 minutes, 19 hours of a 16-bit period as
  // 68400 - 65536).
  std::string refusal;
  frame.EditMin->setText("5 min");
  EXPECT_FALSE(frame.ReadSeconds(65535, &refusal));
  EXPECT_EQ(refusal, "Значение «5 min» не принято: введите число от 0 до 1092");
  frame.EditMin->setText("0");
  frame.EditHour->setText("19");
  EXPECT_FALSE(frame.ReadSeconds(65535, &refusal));
  EXPECT_EQ(refusal, "Значение «19» не принято: введите число от 0 до 18");
  frame.EditHour->setText("18");
  frame.EditMin->setText("30");
  EXPECT_FALSE(frame.ReadSeconds(65535, &refusal));
  EXPECT_EQ(refusal, "Время 66600 с не принято: введите не больше 65535 с");
  // Parts each within a 32-bit period whose total passes 32 bits are
  // refused with the total, not wrapped into the field (4294969200 was
  // taken as 1904 s).
  frame.EditHour->setText("1193047");
  frame.EditMin->setText("0");
  frame.EditSec->setText("0");
  EXPECT_FALSE(frame.ReadSeconds(UINT32_MAX, &refusal));
  EXPECT_EQ(refusal, "Значение «1193047» не принято: введите число от 0 до 1193046");
  frame.EditHour->setText("1193046");
  frame.EditMin->setText("71582788");
  EXPECT_FALSE(frame.ReadSeconds(UINT32_MAX, &refusal));
  EXPECT_EQ(refusal, "Время 8589932880 с не принято: введите не больше 4294967295 с");
}

TEST(KvfFrameWidgets, StateLineShowsTheUseAndTheAlarm) {
  testsupport::EnsureApp();
  logger_ui::TFrameKvfState line(nullptr, "FrameKvfState6", 6);
  logger::KVF_PIN_STATE state;
  state.Use = logger::kKvfRsLine;
  const int32_t count = -12;
  std::memcpy(state.Value, &count, 4);
  line.ShowState(5, &state);
  EXPECT_EQ(line.LabelType->text().toStdString(), "RS-xxx Rx");
  EXPECT_EQ(line.LabelValue->text().toStdString(), "-12");
  EXPECT_EQ(line.ShapeAlarm->Colour(), QColor(0xC0, 0xC0, 0xC0));
  line.ShowState(2, &state);
  EXPECT_EQ(line.LabelType->text().toStdString(), "-");
  state.Use = logger::kKvfTemperature;
  state.Alarm = 1;
  const float degrees = -3.5f;
  std::memcpy(state.Value, &degrees, 4);
  line.ShowState(6, &state);
  EXPECT_EQ(line.LabelType->text().toStdString(), "Температ.");
  EXPECT_EQ(line.LabelValue->text().toStdString(), logger_ui::KvfFloatText("0.000##", -3.5));
  EXPECT_EQ(line.ShapeAlarm->Colour(), QColor(Qt::red));
  // An unknown use leaves the texts as they were.
  state.Use = 17;
  line.ShowState(6, &state);
  EXPECT_EQ(line.LabelType->text().toStdString(), "Температ.");
  const bool visible_before = line.ShapeAlarm->isHidden();
  line.ShowState(6, nullptr);
  EXPECT_EQ(line.LabelType->text().toStdString(), "-");
  EXPECT_EQ(line.LabelValue->text().toStdString(), "-");
  EXPECT_EQ(line.ShapeAlarm->Colour(), QColor(Qt::yellow));
  EXPECT_EQ(line.ShapeAlarm->isHidden(), visible_before);
}

TEST(KvfFrameWidgets, ModbusEditorWritesThroughToItsRecord) {
  testsupport::EnsureApp();
  logger::KVF_CHANNEL channel{};
  channel.ChanSetup = 0xF8;
  channel.Adr = 77;
  logger_ui::TFrameKvfModbus frame(nullptr, "FrameKvfModbus");
  std::vector<std::string> renamed;
  frame.OnNameChange = [&renamed](const std::string& name) { renamed.push_back(name); };
  frame.SetPrefix("Kvf");
  EXPECT_EQ(frame.LabelModbusPrefix->text().toStdString(), "Kvf_");
  frame.ShowChannel(&channel);
  // An unnamed channel takes the defaults, shown and stored.
  EXPECT_EQ(frame.RadioGroupFunc->ItemIndex(), 3);
  EXPECT_EQ(frame.RadioGroupRegCnt->ItemIndex(), 0);
  EXPECT_EQ(frame.RadioGroupRegType->ItemIndex(), 0);
  EXPECT_EQ(frame.ComboBoxChanType->currentIndex(), 2);
  EXPECT_EQ(frame.EditMul->text().toStdString(), logger_ui::KvfFloatText("0.0#####", 1.0));
  EXPECT_TRUE(frame.EditMul->isHidden());
  EXPECT_EQ(channel.RegSetup, 3);
  EXPECT_EQ(channel.ChanSetup, 0xFA);
  EXPECT_TRUE(renamed.empty()) << "loading writes nothing back";

  frame.EditAdr->setText("1000");
  frame.EditName->setText("  flow  ");
  EXPECT_EQ(channel.GetName(), "flow");
  EXPECT_EQ(channel.Adr, 1000);
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0], "flow");
  // An address no 16 bits hold is marked and not stored (70000 was once
  // stored as 4464).
  frame.EditAdr->setText("70000");
  EXPECT_EQ(channel.Adr, 1000);
  EXPECT_EQ(frame.EditAdr->toolTip().toStdString(), "Значение «70000» не принято: введите число от 0 до 65535");
  frame.EditAdr->setText("1000");
  frame.RadioGroupFunc->SetItemIndex(2);
  frame.RadioGroupRegType->SetItemIndex(3);  // double: four registers
  EXPECT_EQ(frame.RadioGroupRegCnt->ItemIndex(), 2);
  frame.CheckBoxLEB->setChecked(true);
  frame.CheckBoxLER->setChecked(true);
  EXPECT_EQ(channel.RegSetup, 0x02 | 0x08 | 0x30 | 0x40 | 0x80);
  frame.RadioGroupFunc->SetItemIndex(0);  // Coils: one register, int, no byte orders
  EXPECT_EQ(frame.RadioGroupRegCnt->ItemIndex(), 0);
  EXPECT_EQ(frame.RadioGroupRegType->ItemIndex(), 0);
  EXPECT_FALSE(frame.CheckBoxLEB->isChecked());
  EXPECT_EQ(channel.RegSetup, 0);
  frame.ComboBoxChanType->setCurrentIndex(6);
  EXPECT_FALSE(frame.EditMul->isHidden());
  EXPECT_EQ(channel.ChanSetup, 0xFE);
  // A typed multiplier with either separator; a text that is no number of
  // the field is not taken (not 2.5 for "2,5x", not 0 for "abc") and the
  // edit's hint gives the range.
  const struct {
    const char* typed;
    double mul;
    bool refused;
  } muls[] = {{"0,25", 0.25, false}, {"2.5", 2.5, false}, {"2,5x", 2.5, true},
              {"abc", 2.5, true},    {"2e9", 2.5, true}, {"-1,5", -1.5, false}};
  for (const auto& m : muls) {
    frame.EditMul->setText(m.typed);
    EXPECT_DOUBLE_EQ(channel.Mul, m.mul) << m.typed;
    EXPECT_EQ(frame.EditMul->toolTip().startsWith(QString::fromUtf8("Значение «") + m.typed + "» не принято"),
              m.refused)
        << m.typed;
  }
  frame.EditUnit->setText(" кВт ");
  EXPECT_EQ(channel.GetUnit(), "кВт");
  // An emptied name takes the channel out of use and keeps the address.
  frame.EditName->setText("");
  EXPECT_EQ(channel.Name[0], 0);
  EXPECT_EQ(channel.Adr, 1000);
}

// The frames that mix rows of a label and a field with controls of their
// own: each control in its own place, none drawn over a row's label or
// field (the calibration button sat on "Делитель", the temperature alarm
// box on the lower limit, the register function group on the address).
TEST(KvfFrameWidgets, FramesDrawNoControlOverAnother) {
  testsupport::EnsureApp();
  logger_ui::TFrameKvfAnalog analog(nullptr, "FrameKvfAnalog1");
  logger_ui::TFrameKvfTemp temperature(nullptr, "FrameKvfTemp1");
  logger_ui::TFrameKvfModbus modbus(nullptr, "FrameKvfModbus");
  logger::KVF_CHANNEL channel{};
  channel.SetName("Temp1");
  channel.ChanSetup = 6;
  modbus.ShowChannel(&channel);
  for (QWidget* frame : std::initializer_list<QWidget*>{&analog, &temperature, &modbus}) {
    testsupport::ShowLaidOut(frame);
    EXPECT_TRUE(testsupport::CheckLayout(frame)) << frame->objectName().toStdString();
  }
}

}  // namespace
