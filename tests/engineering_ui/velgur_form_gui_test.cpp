// The VELGUR-020 window against the simulated regulator on a
// pseudo-terminal: the connection hint and the read on first showing
// (screenshot), the grid's colours, the address typed in the menu, a
// search, the pause kept in the settings, and the main window's entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/velgur_form.h"
#include "sim/velgur_regulator_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormVelgur;

constexpr int kVelgurWindowCom = 88;

class VelgurWindow : public testsupport::MeterWindowTest<sim::VelgurRegulators, kVelgurWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    ini_->WriteInteger("FormVelgur", "Pause", 250);
  }
};

TEST_F(VelgurWindow, FirstShowingHintsThenReads) {
  TFormVelgur form(nullptr, " 5 ", kVelgurWindowCom);
  EXPECT_EQ(form.session().address, 5);
  EXPECT_EQ(form.session().pause_ms, 250);
  EXPECT_TRUE(form.mPause[0]->isChecked());
  EXPECT_EQ(form.Cell(0, 8), "Т под.");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Для подключения используйте прибор Велгур RS-232!", IDOK);
    form.resize(900, 600);
    form.show();
    QDeadlineTimer limit(testsupport::kHungTestMs);
    while (!form.session().data_valid && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_TRUE(form.session().data_valid) << form.PanelText(1);
  EXPECT_EQ(form.Cell(1, 8), "Т под.=56.0 ");
  EXPECT_EQ(form.Cell(1, 0), "Автоматический");
  EXPECT_EQ(form.FixedColour(), 0xFFFF00u);
  EXPECT_EQ(form.windowTitle().toStdString().rfind("Регулятор ВЕЛГУР  [", 0), 0u);
  EXPECT_EQ(form.PanelText(0), "Чтение  1   COM 57600   Пауза 250 мс");
  // Both status panels centre their texts.
  for (const char* name : {"StatusPanel0", "StatusPanel1"}) {
    const QLabel* panel = form.findChild<QStatusBar*>("StatusBar1")->findChild<QLabel*>(name);
    ASSERT_NE(panel, nullptr) << name;
    EXPECT_EQ(panel->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << name;
  }
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_velgur_window").empty());

  // A regulator that falls silent: the grid's fixed cells go grey.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::VelgurRegulators::Fault::kSilent;
    meter_.fault_count = 1;
  }
  form.mRead->trigger();
  EXPECT_EQ(form.PanelText(1), "Прибор 05 не отвечает");
  EXPECT_EQ(form.FixedColour(), 0xA4A0A0u);
  EXPECT_EQ(form.Cell(1, 8), "Т под.=56.0 ");  // the last read's texts stay

  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "40");
    form.mAddress->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Адрес прибора");
    EXPECT_EQ(dialogs.Shown()[0].value, "5");
  }
  EXPECT_EQ(form.session().address, 31);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.addresses = {31};
  }
  form.mSearchAddress->trigger();
  ASSERT_EQ(form.ListBox2->count(), 1);
  EXPECT_EQ(form.ListBox2->item(0)->text().toStdString(), "Велгур 31  найден");
  form.mClearTest->trigger();
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_EQ(form.ListBox2->count(), 0);
  form.mPause[2]->trigger();
  form.close();
  EXPECT_EQ(ini_->ReadInteger("FormVelgur", "Pause", 0), 1000);
}

TEST_F(VelgurWindow, MainWindowEntry) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::MenuEntry* found = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.family == "engineering" && entry.name == "aVelgur") found = &entry;
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->direct_tool);
  EXPECT_EQ(found->direct_tool->prompt, "Адрес прибора");
  EXPECT_EQ(found->direct_tool->data_key, "VELGUR");
  EXPECT_EQ(found->direct_tool->max_length, 30);
  std::unique_ptr<QDialog> window = found->direct_tool->make_window(nullptr, "40", kVelgurWindowCom);
  auto* form = dynamic_cast<TFormVelgur*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->session().address, 40);  // kept; the frames carry 40 & 0x1F
  window->close();
  devkit::ForgetFamily("engineering");
}

}  // namespace
