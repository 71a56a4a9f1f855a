// The FBD state window over the ZIB-5XX window: in Modbus TCP against the
// simulated controller behind a loopback "serial converter" (point lists,
// values, the input/output page, screenshot; the set point dialog's arrows
// and its write), in Modbus RTU on a pseudo-terminal (function 0x68 refused
// without sending: the count's message, the box, "Автообновление"
// unchecked), and the ZIB-5XX window's "Состояние FBD".

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/fbd_form.h"
#include "engineering/zib_devices.h"
#include "engineering/zib_session.h"
#include "instruments/device_factory.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/zib500_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "services/current_connection.h"
#include "sim/zib5xx_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormFbd;
using engineering_ui::TFormZib500;
using sim::Zib5xxController;

// The RTU fixture's template argument and the port given to MakeZib500Window both take this
// number, so the window and the simulated controller meet on the same line.
constexpr int kFbdWindowCom = 91;

// Builds one raw point description: the divider in bytes 0 to 3, the name from name_at, zeros
// elsewhere. The name is copied without a terminator and its length is not checked, so name_at
// plus the name must fit into size.
std::vector<uint8_t> Description(size_t size, uint32_t divider, const std::string& name, size_t name_at,
                                 int32_t low = 0, int32_t high = 0) {
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(&bytes[0], &divider, 4);
  // Only a 94-byte record carries limits, in bytes 4 to 11, which is why its name starts at 12. In
  // an 86-byte record the name starts at 4, and low and high are ignored.
  if (size == 94) {
    std::memcpy(&bytes[4], &low, 4);
    std::memcpy(&bytes[8], &high, 4);
  }
  std::memcpy(&bytes[name_at], name.data(), name.size());
  return bytes;
}

class FbdWindowTcp : public ::testing::Test {
 protected:
  // The order matters: the controller has to listen before its port number is read, and the
  // connection must be current before the window is made.
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(controller_.ListenTcp());
    controller_.fbd_lists = true;
    // A float takes two 16-bit registers, so the points' values lie two apart: P1 at 8192, P65 at
    // 8192 + 2 * 64 = 8320.
    for (int k = 0; k < 65; ++k) {
      controller_.fbd_control.push_back(Description(86, 10, "P" + std::to_string(k + 1), 4));
      controller_.SetFloat(static_cast<uint16_t>(8192 + 2 * k), 21.47f);
    }
    // Limits are stored as whole numbers to be divided by the divider: SP1's 50 and 950 with
    // divider 10 mean 5.0 to 95.0.
    controller_.fbd_set = {Description(94, 10, "SP1", 12, 50, 950), Description(94, 100, "SP2", 12, 0, 10000)};
    // SP1 starts exactly at its upper limit, which the set point dialog test needs for its up
    // arrow.
    controller_.SetFloat(10240, 95.0f);
    controller_.SetFloat(10242, 3.5f);
    std::vector<uint8_t> io(82, 0);
    io[0] = 0x05;   // DO1, DO3
    io[2] = 0x02;   // DI2
    io[60] = 0x02;  // T2 in error
    const float t1 = 21.25f, battery = 3.3f;
    std::memcpy(&io[32], &t1, 4);
    std::memcpy(&io[78], &battery, 4);
    // The year is stored low byte first: 0xEA + 0x07 * 256 = 2026.
    io[70] = 14, io[71] = 12, io[72] = 0xEA, io[73] = 0x07;  // 14/12/2026
    io[74] = 5, io[75] = 4, io[76] = 23;                       // 23:04:05
    controller_.SetBytes(0, io);
    connection_ = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", controller_.TcpPort());
    saved_ = CurrentConnection;
    CurrentConnection = connection_.get();
    std::unique_ptr<QDialog> window = engineering_ui::MakeZib500Window(nullptr, "1", 1, true, false);
    zib_.reset(dynamic_cast<TFormZib500*>(window.release()));
    // With the timer stopped, the controller window adds no requests of its own to those the tests
    // count.
    zib_->PollTimer()->stop();
    zib_->session().timeout = 2000;
    zib_->session().tcp = true;
  }
  // The runner goes first because a test's lambda may hold references to locals that no longer
  // exist. The window is destroyed while its connection and the controller still live.
  void TearDown() override {
    foundation::SetModalRunner(nullptr);
    zib_.reset();
    CurrentConnection = saved_;
    controller_.StopTcp();
  }
  Zib5xxController controller_;
  std::unique_ptr<TRawRS232Connection> connection_;
  // Not owned: the connection that was current before the test, put back in TearDown.
  TZVDConnection* saved_ = nullptr;
  std::unique_ptr<TFormZib500> zib_;
};

TEST_F(FbdWindowTcp, RefreshShowsPointsAndInputs) {
  // The controller window's texts name the inputs, outputs and values.
  zib_->session().texts[engineering::kZibTextDi + 1] = "Пуск";
  zib_->session().texts[engineering::kZibTextAnalog + 0] = "Наружный воздух";
  // Analog texts share one array: offset 0 names T1 and offset 8 names AO1.
  zib_->session().texts[engineering::kZibTextAnalog + 8] = "Клапан 2";
  TFormFbd form(zib_.get());
  form.PollTimer()->stop();
  // Captions are looked up by their text among all the form's labels, so the check does not depend
  // on which widget holds them.
  const auto heads = [&form] {
    std::vector<std::string> texts;
    for (const QLabel* label : form.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    return texts;
  };
  // T2 was given no text, so its caption ends after the colon and space.
  for (const char* head : {"DI 2: Пуск", "T1: Наружный воздух", "AO1: Клапан 2", "T2: "}) {
    const std::vector<std::string> texts = heads();
    EXPECT_NE(std::find(texts.begin(), texts.end(), head), texts.end()) << head;
  }
  EXPECT_EQ(form.DI[1]->toolTip().toStdString(), "Пуск");
  EXPECT_EQ(form.T[0]->toolTip().toStdString(), "Наружный воздух");
  EXPECT_EQ(form.T[0]->text().toStdString(), "-----");  // until the first refresh
  form.FullRefresh();
  EXPECT_EQ(form.PanelText(1), "OK");
  EXPECT_EQ(form.PanelText(0), "Обновление 1");
  ASSERT_EQ(form.ListViewWP->topLevelItemCount(), 65);
  EXPECT_EQ(form.ListViewWP->topLevelItem(64)->text(1).toStdString(), "P65");
  // The divider also sets the decimals shown: 10 gives one, so 21.47 reads 21.5, while SP2's 100
  // gives two and 3.5 reads 3.50.
  EXPECT_EQ(form.ListViewWP->topLevelItem(64)->text(2).toStdString(), "21.5");
  EXPECT_EQ(form.LabelWP->text().toStdString(), "Точек контроля: 65");
  ASSERT_EQ(form.ListViewSP->topLevelItemCount(), 2);
  EXPECT_EQ(form.ListViewSP->topLevelItem(0)->text(2).toStdString(), "95.0");
  EXPECT_EQ(form.ListViewSP->topLevelItem(0)->text(3).toStdString(), "5.0");
  EXPECT_EQ(form.ListViewSP->topLevelItem(1)->text(2).toStdString(), "3.50");
  EXPECT_EQ(form.T[0]->text().toStdString(), "21.25 °С");
  // T2's error bit decides here; its float was left at zero and must not appear as a temperature.
  EXPECT_EQ(form.T[1]->text().toStdString(), "ERR");
  EXPECT_EQ(form.LabelU->text().toStdString(), "3.30 В");
  EXPECT_EQ(form.LabelDate->text().toStdString(), "14/12/2026");
  EXPECT_EQ(form.LabelTime->text().toStdString(), "23:04:05");

  // The lists are read once: a second refresh reads values only.
  controller_.ClearRequests();
  form.FullRefresh();
  for (const auto& r : controller_.Requests()) EXPECT_NE(r.function, 0x68);
  EXPECT_EQ(form.PanelText(0), "Обновление 2");

  form.resize(800, 520);
  form.show();
  // Stopped again after show(), so that no poll runs while events are processed for the
  // screenshots.
  form.PollTimer()->stop();
  form.PageControl1->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_fbd_window").empty());
  form.PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_fbd_set_points").empty());
  form.close();
}

TEST_F(FbdWindowTcp, SetPointDialogKeepsTheLimitsAndWritesTheValue) {
  TFormFbd form(zib_.get());
  form.PollTimer()->stop();
  form.FullRefresh();
  ASSERT_EQ(form.ListViewSP->topLevelItemCount(), 2);
  // ListViewSPDblClick takes no argument and works on the current item, so SP1 must be selected
  // first.
  form.ListViewSP->setCurrentItem(form.ListViewSP->topLevelItem(0));
  controller_.ClearRequests();

  // The runner stands in for the operator: it works the dialog's controls and returns the result
  // the modal call would give.
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& point = dynamic_cast<engineering_ui::TFormFbdSetPoint&>(dialog);
    EXPECT_EQ(point.Edit1->text().toStdString(), "95.0");
    // At 95.0 the up arrow changes nothing; the down arrow then moves by 0.1, one unit of divider
    // 10.
    point.UpButton->click();
    EXPECT_EQ(point.Edit1->text().toStdString(), "95.0");
    point.DownButton->click();
    EXPECT_EQ(point.Edit1->text().toStdString(), "94.9");
    EXPECT_FALSE(testsupport::Screenshot(dialog, "engineering_fbd_set_point").empty());
    // A comma is accepted as the decimal sign.
    point.Edit1->setText("22,5");
    return int(QDialog::Accepted);
  });
  form.ListViewSPDblClick();
  auto requests = controller_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].function, 16);
  EXPECT_EQ(requests[0].address, 10240);
  // 22.5f is 0x41B40000, sent with the lowest byte first.
  EXPECT_EQ(requests[0].data, (std::vector<uint8_t>{0x00, 0x00, 0xB4, 0x41}));  // 22.5f

  // A value past the limits is refused with the range and not written.
  controller_.ClearRequests();
  foundation::SetModalRunner([](QDialog& dialog) {
    dynamic_cast<engineering_ui::TFormFbdSetPoint&>(dialog).Edit1->setText("96");
    return int(QDialog::Accepted);
  });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("96", IDOK);
  form.ListViewSPDblClick();
  EXPECT_TRUE(controller_.Requests().empty());
  form.close();
}

TEST_F(FbdWindowTcp, ZibWindowOpensTheStateWindow) {
  bool opened = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    opened = dynamic_cast<TFormFbd*>(&dialog) != nullptr;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Состояние FBD");
    return int(QDialog::Rejected);
  });
  zib_->mFBD->trigger();
  EXPECT_TRUE(opened);
}

class FbdWindowRtu : public testsupport::MeterWindowTest<Zib5xxController, kFbdWindowCom> {};

TEST_F(FbdWindowRtu, ControllerFunctionIsRefusedInRtu) {
  std::unique_ptr<QDialog> window = engineering_ui::MakeZib500Window(nullptr, "1", kFbdWindowCom, false, false);
  auto* zib = dynamic_cast<TFormZib500*>(window.get());
  ASSERT_NE(zib, nullptr);
  zib->PollTimer()->stop();
  TFormFbd form(zib);
  form.PollTimer()->stop();
  // Ticked beforehand, so that finding it unticked after the failed refresh proves the refresh did
  // it.
  form.CheckBoxAuto->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не удалось прочитать количество точек контроля...", IDOK);
  form.FullRefresh();
  EXPECT_EQ(form.PanelText(1), "Не удалось прочитать количество точек контроля...");
  EXPECT_FALSE(form.CheckBoxAuto->isChecked());
  EXPECT_TRUE(form.LabelWP->text().isEmpty());
  {
    // The request list is read under the lock, in its own scope so that the lock is released
    // before the windows close.
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(meter_.Requests().empty());  // nothing was sent
  }
  form.close();
  window->close();
}

TEST_F(FbdWindowTcp, RegistryInstrumentsOpenTheControllerWindow) {
  engineering_ui::RegisterZibInstrumentWindows();
  // A raw TCP current connection makes every window speak Modbus TCP: the
  // registry's own connection is not made here.
  CurrentConnection = nullptr;
  struct Case {
    uint32_t type;
    bool tcp, zib_xxx;
  };
  for (const Case& c : {Case{37, true, false}, Case{38, false, false}, Case{39, true, true}, Case{40, false, true}}) {
    const devkit::WindowOpener* open = nullptr;
    for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
      if (entry.instrument_type == c.type) open = &entry.open;
    ASSERT_NE(open, nullptr) << c.type;
    std::unique_ptr<rs_device> device(CreateDevice(c.type));
    ASSERT_NE(device, nullptr);
    device->set_addr("7");
    bool opened = false;
    // opened starts false for each type, so an opener that shows no dialog fails the test just
    // like one with wrong settings.
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* form = dynamic_cast<TFormZib500*>(&dialog);
      opened = form && form->mMODBUSTCP->isChecked() == c.tcp && form->mTypeZib->isChecked() == c.zib_xxx &&
               form->UpDownSlave->value() == 7;
      return int(QDialog::Rejected);
    });
    // The first pass destroys the fixture's window; on later passes this does nothing.
    zib_.reset();  // one ZIB-5XX window at a time
    (*open)(nullptr, *device, 1);
    EXPECT_TRUE(opened) << c.type;
  }
}

}  // namespace
