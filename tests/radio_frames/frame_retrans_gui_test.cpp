// The route frame of the command dialogs: the ten retransmitters used last
// in the combo box, a choice put at the head of "Retrans" on OK, the zone
// of a remembered one taken when it is chosen, and the route it gives.

#include "radio/frames/ui/frame_retrans.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QSpinBox>

#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "radio/send_path.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

void FrameRetransRemember(TFastIniFile& ini, int count) {
  for (int n = 1; n <= count; ++n) {
    ini.WriteString("Retrans", "Id" + std::to_string(n), "21-" + std::to_string(100 + n));
    ini.WriteInteger("Retrans", "Zona" + std::to_string(n), n);
  }
}

TEST(FrameRetrans, ComboHoldsTheRememberedAndTheChoiceGoesToTheHead) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FrameRetransRemember(ini, 10);
  TFrameRetrans frame(nullptr, &ini);
  ASSERT_EQ(frame.ComboBox1->count(), 10);
  EXPECT_EQ(frame.ComboBox1->itemText(4).toStdString(), "21-105");
  EXPECT_TRUE(frame.ComboBox1->currentText().isEmpty());

  // Choosing the fifth takes its zone and ticks the box.
  frame.ComboBox1->setCurrentIndex(4);
  frame.ComboBox1Select(4);
  EXPECT_TRUE(frame.CheckBoxUseRetrans->isChecked());
  EXPECT_EQ(frame.UpDownZona->value(), 5);
  const auto r = frame.GetRetransAddr();
  EXPECT_EQ(r.Enabled, 1);
  EXPECT_EQ(r.Id.Year, 21);
  EXPECT_EQ(r.Id.Number, 105);
  EXPECT_EQ(r.Zone, 5);
  frame.show();
  EXPECT_EQ(frame.CheckBoxUseRetrans->text().toStdString(), "Послать через ретранслятор");
  EXPECT_EQ(frame.Label5->text().toStdString(), "зоны");
  EXPECT_FALSE(testsupport::Screenshot(frame, "radio_frame_retrans").empty());
  frame.SaveChoice();
  // Moved to the head; 1..4 shifted down; 6..10 where they were.
  EXPECT_EQ(ini.ReadString("Retrans", "Id1", ""), "21-105");
  EXPECT_EQ(ini.ReadInteger("Retrans", "Zona1", 0), 5);
  EXPECT_EQ(ini.ReadString("Retrans", "Id2", ""), "21-101");
  EXPECT_EQ(ini.ReadString("Retrans", "Id5", ""), "21-104");
  EXPECT_EQ(ini.ReadString("Retrans", "Id6", ""), "21-106");

  // A new one with ten remembered drops the tenth.
  TFrameRetrans second(nullptr, &ini);
  second.SetRetransAddr(radio::MakeRetransAddr(7 + (22u << 16), 9));
  EXPECT_EQ(second.ComboBox1->currentText().toStdString(), "22-7");
  second.SaveChoice();
  EXPECT_EQ(ini.ReadString("Retrans", "Id1", ""), "22-7");
  EXPECT_EQ(ini.ReadInteger("Retrans", "Zona1", 0), 9);
  EXPECT_EQ(ini.ReadString("Retrans", "Id2", ""), "21-105");
  EXPECT_EQ(ini.ReadString("Retrans", "Id10", ""), "21-109");
  for (int n = 1; n <= 10; ++n) EXPECT_NE(ini.ReadString("Retrans", "Id" + std::to_string(n), ""), "21-110");
}

TEST(FrameRetrans, TheHeadWithANewZoneWritesOnlyItsZone) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  FrameRetransRemember(ini, 3);
  TFrameRetrans frame(nullptr, &ini);
  frame.ShowStoredAddr();
  EXPECT_EQ(frame.ComboBox1->currentText().toStdString(), "21-101");
  EXPECT_TRUE(frame.CheckBoxUseRetrans->isChecked());
  // A hand-made change to Id2 shows whether the list was written again.
  ini.WriteString("Retrans", "Id2", "marker");
  frame.UpDownZona->setValue(40);
  frame.SaveChoice();
  EXPECT_EQ(ini.ReadInteger("Retrans", "Zona1", 0), 40);
  EXPECT_EQ(ini.ReadString("Retrans", "Id2", ""), "marker");
}

TEST(FrameRetrans, EmptyListTextOrClearBoxGiveNoRouteAndStoreNothing) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFrameRetrans frame(nullptr, &ini);
  EXPECT_EQ(frame.ComboBox1->count(), 0);
  frame.ShowStoredAddr();
  EXPECT_TRUE(frame.ComboBox1->currentText().isEmpty());
  EXPECT_EQ(frame.UpDownZona->value(), 1);
  EXPECT_TRUE(frame.CheckBoxUseRetrans->isChecked());
  EXPECT_EQ(frame.GetRetransAddr().Enabled, 0);
  frame.SaveChoice();
  EXPECT_FALSE(ini.ValueExists("Retrans", "Id1"));
  // A typed one that was never remembered is a route; with the box clear
  // it is none.
  frame.ComboBox1->setEditText("23-4");
  EXPECT_EQ(frame.GetRetransAddr().Id.Number, 4);
  frame.CheckBoxUseRetrans->setChecked(false);
  EXPECT_EQ(frame.GetRetransAddr().Enabled, 0);
  frame.SaveChoice();
  EXPECT_FALSE(ini.ValueExists("Retrans", "Id1"));
  // An empty address clears the frame.
  frame.SetRetransAddr(radio::RETRANS_ADDR{});
  EXPECT_TRUE(frame.ComboBox1->currentText().isEmpty());
  EXPECT_EQ(frame.UpDownZona->value(), 1);
}

// A typed name that is no whole block name is refused with a box while the
// box is ticked, and gives no route; a clear box or an empty text is no
// route and needs no box.
TEST(FrameRetrans, ATypedNameWithASlipIsRefusedAndGivesNoRoute) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFrameRetrans frame(nullptr, &ini);
  frame.CheckBoxUseRetrans->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  for (const char* typed : {"23-4x", "23", "300-1", "23-70000", "x-4", "-4", "23-", "23 4"}) {
    frame.ComboBox1->setEditText(QString::fromUtf8(typed));
    dialogs.Expect(std::string("Неверный номер радиоблока: ") + typed, IDOK);
    EXPECT_FALSE(frame.RetransTyped()) << typed;
    EXPECT_EQ(frame.GetRetransAddr().Enabled, 0) << typed;
  }
  EXPECT_EQ(dialogs.Shown().size(), 8u);
  frame.ComboBox1->setEditText(" 23-4 ");
  EXPECT_TRUE(frame.RetransTyped());
  EXPECT_EQ(frame.GetRetransAddr().Enabled, 1);
  EXPECT_EQ(frame.GetRetransAddr().Id.Number, 4);
  frame.ComboBox1->setEditText("23-4x");
  frame.CheckBoxUseRetrans->setChecked(false);
  EXPECT_TRUE(frame.RetransTyped());
  frame.CheckBoxUseRetrans->setChecked(true);
  frame.ComboBox1->setEditText("");
  EXPECT_TRUE(frame.RetransTyped());
  EXPECT_EQ(dialogs.Shown().size(), 8u);
}

}  // namespace
