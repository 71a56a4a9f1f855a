// The flow measurement window: the values of a measurement, the units, the
// report ini and the missing report program.

#include "gasverify/ui/flow_measure_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

#include "foundation/number_text.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace gasverify_ui {
namespace {

std::vector<uint8_t> FormImpulse(uint32_t litres, uint16_t stamp) {
  std::vector<uint8_t> p(26, 0);
  p[1] = 'g';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  for (int i = 0; i < 4; ++i) p[10 + i] = (litres >> (8 * i)) & 0xFF;
  p[16] = stamp & 0xFF;
  p[17] = stamp >> 8;
  return p;
}

TEST(FlowMeasureFormGuiTest, MeasurementReferenceUnitsAndReport) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFormGasRashod form(nullptr);
  form.SetMeter(345 + 12 * 65536);
  EXPECT_EQ(form.windowTitle().toStdString(), "Расход счётчика: 12-345");
  form.show();
  form.ButtonStart->click();
  EXPECT_FALSE(form.ButtonStart->isEnabled());
  EXPECT_TRUE(form.ButtonStop->isEnabled());
  form.AddPacket(FormImpulse(1000, 640), 45000.5);
  form.AddPacket(FormImpulse(1040, 640 + 36 * 64), 45000.5);
  EXPECT_EQ(form.LabelRashod->text().toStdString().substr(0, 4), "4000");
  form.SetCubicMetres(true);
  form.EditEtalon->setText("4");
  form.ButtonOkClick();
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(form.LabelError->text().toStdString(), "0" + sep + "00 %");
  EXPECT_EQ(form.LabelRashod->text().toStdString(), "4" + sep + "0000 м3/ч");
  EXPECT_EQ(form.LabelUnit->text().toStdString(), "м3/ч");
  form.ButtonStop->click();
  EXPECT_TRUE(form.ButtonStart->isEnabled());
  testsupport::Screenshot(form, "flow_measure");

  testsupport::TempDir dir;
  const std::string data = dir.File("");
  dialogs.Expect("Не найдена программа отчёта:\n" + dir.File("bin/") + "NTabler3.exe", IDOK);
  EXPECT_FALSE(form.mReportClick(data, dir.File("bin/")));
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  const std::string ini = testsupport::ReadFileBytes(data + "NTabler3.ini");
  EXPECT_NE(ini.find("SN=12-345\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Etalon=4 м3/ч\r\n"), std::string::npos);
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// One window per meter; received packets reach every open window.
TEST(FlowMeasureFormGuiTest, OpenerAndPacketFanOut) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFormGasRashod* first = ShowGasRashodWindow(nullptr, 345 + 12 * 65536);
  EXPECT_EQ(ShowGasRashodWindow(nullptr, 345 + 12 * 65536), first);
  first->ButtonStartClick();
  FeedGasRashodWindows(FormImpulse(1000, 0), 45000.5);
  EXPECT_EQ(first->StatusPackets->text().toStdString(), "Пакетов: 1");
  EXPECT_FALSE(first->LabelStartVolume->text().isEmpty());
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FeedGasRashodWindows(FormImpulse(1000, 0), 45000.5);  // no window: nothing happens
}

}  // namespace
}  // namespace gasverify_ui
