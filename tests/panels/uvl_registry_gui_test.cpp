// The panel instrument opened as the instrument list opens it: a registered
// instrument of the panel type on a local serial port (a pseudo-terminal
// with the panel simulator at its far end), its window made by the opener
// the main window registers, and a read of two fire rows through the
// window's own transceiver. The current connection stays as it was: the
// window owns the port while it talks to the panel.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "instruments/device_windows.h"
#include "panels/ui/uvl_form.h"
#include "services/current_connection.h"
#include "sim/uvl_panel_sim.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

constexpr uint32_t kPanelType = 12;
constexpr int kCom = 91;

TEST(UvlFromTheRegistry, TheWindowReachesThePanelOverTheInstrumentsPort) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  sim::UvlPanelSim panel(false);
  for (int i = 0; i < 256; ++i)
    panel.fire[static_cast<size_t>(i)] = {0x08, static_cast<uint8_t>(100 + i), 0x81, 2, 5, 1, 0x7C, 0};

  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(kCom);
  // A row request of the direct variant is three bytes.
  auto pending = std::make_shared<std::vector<uint8_t>>();
  pty.StartResponder([pending, &panel](const std::vector<uint8_t>& chunk) {
    pending->insert(pending->end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> out;
    while (pending->size() >= 3) {
      const std::vector<uint8_t> request(pending->begin(), pending->begin() + 3);
      pending->erase(pending->begin(), pending->begin() + 3);
      const std::vector<uint8_t> answer = panel.Answer(request);
      out.insert(out.end(), answer.begin(), answer.end());
    }
    return out;
  });

  std::unique_ptr<rs_device> made(CreateDevice(kPanelType));
  ASSERT_NE(made, nullptr);
  made->set_name("Пульт");
  made->set_dir(dir.path());
  made->set_conn("com" + std::to_string(kCom));
  ASSERT_TRUE(made->is_valid());
  DeviceRegistry.devices.push_back(std::move(made));
  rs_device* instrument = DeviceRegistry.devices.back().get();

  // The opener as the main window registers it.
  instruments::SetDeviceWindowOpener(kPanelType,
                                     [](rs_device& device, int32_t) { panels_ui::ShowUvlWindow(nullptr, device); });
  TZVDConnection* const before = CurrentConnection;
  bool connection_kept = false;
  QString status;
  std::vector<QString> addresses;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& form = dynamic_cast<TUVL_form&>(dialog);
    connection_kept = CurrentConnection == before;
    QTreeWidget* fire = form.Lists[0];
    fire->clearSelection();
    fire->topLevelItem(5)->setSelected(true);
    fire->topLevelItem(9)->setSelected(true);
    form.act_read->trigger();
    QElapsedTimer waited;
    waited.start();
    while (form.Busy() && waited.elapsed() < testsupport::kHungTestMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    status = form.StatusBar->currentMessage();
    addresses = {fire->topLevelItem(5)->text(2), fire->topLevelItem(9)->text(2)};
    return 0;
  });
  {
    // Any box (a busy port above all) fails the test.
    testsupport::ScriptedDialogs dialogs;
    std::string errors;
    EXPECT_TRUE(instrument->open_window(&errors)) << errors;
  }
  foundation::SetModalRunner(nullptr);
  instruments::SetDeviceWindowOpener(kPanelType, nullptr);
  DeviceRegistry.devices.pop_back();

  EXPECT_TRUE(connection_kept);
  EXPECT_EQ(CurrentConnection, before);
  EXPECT_EQ(status.toStdString(), "Успешно считаны 2 строки");
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0].toStdString(), "105");
  EXPECT_EQ(addresses[1].toStdString(), "109");
  const auto requests = panel.Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front(), (std::vector<uint8_t>{0x81, 5, 0}));
}

}  // namespace
