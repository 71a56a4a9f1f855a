// The ВКТ-7 window on a pseudo-terminal against the calculator simulator:
// the identification rows, the status texts of a short, an overlong and a
// missing answer (the rows keep their values), the serial number without
// its leading zeros, and the registry instrument that opens the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

#include <string>

#include "foundation/ui/modal_runner.h"
#include "heat/ui/vkt7_form.h"
#include "instruments/device_factory.h"
#include "instruments/device_windows.h"
#include "instruments/meter_devices.h"
#include "sim/vkt7_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// Runs the window against a simulated meter twice: once built directly on the fixture's open
// connection, once reached through a registered device type. The first test puts the simulator
// into one fault after another, rereads with the renew button and compares the status text and the
// serial number cell. The second replaces the modal loop with a callback, so that the window can
// be inspected while it is open. The tests change meter_ only under mutex_.
constexpr int kVkt7WindowCom = 76;

std::string Vkt7Cell(const QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->item(row, 1);
  return item ? item->text().toStdString() : std::string();
}

class Vkt7Window : public testsupport::MeterWindowTest<sim::Vkt7Meter, kVkt7WindowCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::Vkt7Meter, kVkt7WindowCom>::SetUp();
    device_.set_addr("1");
  }
  // Arms the fault for one answer. The count wears out by itself, which is why the reread after
  // the loop's last fault succeeds with nothing reset.
  void Fault(sim::Vkt7Meter::Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
    meter_.fault_count = 1;
  }
  device_VKT device_;
};

TEST_F(Vkt7Window, IdentificationAndItsFailures) {
  ASSERT_TRUE(connection_.AdapterOpen(kVkt7WindowCom, 6, 0, 0, 0));
  // The constructor itself reads the meter: the cells below are filled before any show or click,
  // so the port has to be open already.
  heat::TVKT_7_form form(nullptr, &connection_, device_);
  EXPECT_EQ(form.objectName().toStdString(), "VKT_7_form");
  EXPECT_EQ(form.windowTitle().toStdString(), "ВКТ-7");
  EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Window) << "a taskbar button of its own";
  EXPECT_EQ(form.param_list->item(3, 0)->text().toStdString(), "Серийный номер");
  EXPECT_EQ(Vkt7Cell(form.param_list, 1), "3");
  EXPECT_EQ(Vkt7Cell(form.param_list, 2), "ВКТ-7-5");
  EXPECT_EQ(Vkt7Cell(form.param_list, 3), "12345");
  EXPECT_TRUE(form.status_bar->currentMessage().isEmpty());
  form.show();
  QApplication::processEvents();
  testsupport::Screenshot(form, "heat_vkt7_window");
  struct Case {
    sim::Vkt7Meter::Fault fault;
    const char* text;
  };
  for (const Case& c : {Case{sim::Vkt7Meter::Fault::kShort, "Получено недостаточно байтов: 15 (необходимо хотя бы 16)"},
                        Case{sim::Vkt7Meter::Fault::kGarbled, "Получено слишком много байтов в ответе"},
                        Case{sim::Vkt7Meter::Fault::kWrongChecksum, "Ошибка CRC в полученном от ВКТ-7 блоке"},
                        Case{sim::Vkt7Meter::Fault::kWrongAddress, "Ответ не соответствует запросу"},
                        Case{sim::Vkt7Meter::Fault::kSilent, "Нет ответа на посланную команду"}}) {
    Fault(c.fault);
    form.SpeedButtonRenew->click();
    EXPECT_EQ(form.status_bar->currentMessage().toStdString(), c.text);
    EXPECT_EQ(Vkt7Cell(form.param_list, 3), "12345");
  }
  {
    // The block releases mutex_ before the click, leaving the simulator free to take it while it
    // answers.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.serial = "00000000";
  }
  form.SpeedButtonRenew->click();
  // Eight zeros are all stripped, which leaves an empty cell and not "0". A failed read would have
  // kept 12345, so the empty cell also shows that the new answer was taken.
  EXPECT_EQ(Vkt7Cell(form.param_list, 3), "");
  EXPECT_TRUE(form.status_bar->currentMessage().isEmpty());
  form.SpeedButtonClose->click();
  EXPECT_FALSE(form.isVisible());
}

// The registry instrument opens its window on a connection of its own: the
// program's current connection (a site's) is neither replaced nor closed.
TEST_F(Vkt7Window, RegistryInstrumentOpensTheWindow) {
  TZVDConnection* const current = CurrentConnection;
  instruments::SetDeviceWindowOpener(4, [](rs_device& device, int32_t) { heat::OpenVkt7Meter(nullptr, device); });
  std::unique_ptr<rs_device> meter(CreateDevice(4));
  ASSERT_TRUE(meter);
  meter->set_name("ВКТ");
  meter->set_dir(dir_.path());
  meter->set_conn("com" + std::to_string(kVkt7WindowCom));
  meter->set_addr("1");
  std::string serial;
  TZVDConnection* window_connection = nullptr;
  TZVDConnection* current_while_open = nullptr;
  // Stands in for the modal loop: it gets the window during open_window and returns at once. It
  // captures locals by reference, so it is removed below before they go out of scope.
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& form = dynamic_cast<heat::TVKT_7_form&>(dialog);
    serial = Vkt7Cell(form.param_list, 3);
    const auto* vkt = dynamic_cast<device_VKT*>(meter.get());
    // Has to be read here, while the window is open: the device's pointer is null again once
    // open_window has returned.
    window_connection = vkt ? vkt->window_connection : nullptr;
    current_while_open = CurrentConnection;
    return 0;
  });
  {
    testsupport::ScriptedDialogs dialogs;
    std::string errors;
    EXPECT_TRUE(meter->open_window(&errors)) << errors;
  }
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(serial, "12345");
  EXPECT_NE(window_connection, nullptr);
  EXPECT_NE(window_connection, current);
  EXPECT_EQ(current_while_open, current);
  EXPECT_EQ(CurrentConnection, current);
  EXPECT_EQ(dynamic_cast<device_VKT*>(meter.get())->window_connection, nullptr);
}

}  // namespace
