// The line family's windows reached from the instrument list, over
// pseudo-terminals: a КЗА instrument opens the panel's direct test with its
// name, its settings folder's names files and its speed; an instrument connected through a line adapter on a controller
// line opens the adapter's test window by "Тестирование медиаконвертера"
// and by "Настройка...".

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "instruments/device_windows.h"
#include "instruments/ui/device_list_form.h"
#include "lines/ui/drbf_test_form.h"
#include "lines/ui/kza_test_form.h"
#include "lines/ui/line_block_form.h"
#include "lines/ui/register_line_blocks.h"
#include "sim/kza_panel_sim.h"
#include "sim/line_blocks_sim.h"
#include "support/installed_family.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/scripted_dialogs.h"

namespace {

// Drives the instrument list's own actions and checks the windows they open from inside the modal
// runner. The runner is called with each dialog, looks at it, notes its title and returns
// Rejected, so nothing waits for a user. The fixture points the process-wide data folder, position
// file and device registry at a temporary folder and puts the two paths back afterwards. The
// second test does without the fixture: it makes the same preparations by hand and reaches a
// simulated panel over a pseudo-terminal.
class InstrumentListWindows : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    saved_data_ = DataFolder;
    saved_position_ = PositionFileName;
    DataFolder = dir.path();
    PositionFileName = dir.File("position.ini");
    DeviceRegistry.devices.clear();
    // The family's windows as the main window installs them.
    family_.emplace("lines", &lines::RegisterLineBlocks);
  }
  void TearDown() override {
    // The runner set by a test captures that test's locals by reference, and they are gone by now,
    // so it is dropped first.
    foundation::SetModalRunner(ModalRunner());
    // The instruments were handed a bare pointer to the site's connection, so they are destroyed
    // while the site still exists.
    DeviceRegistry.devices.clear();
    family_.reset();
    DataFolder = saved_data_;
    PositionFileName = saved_position_;
    blocktest::BlockWindow::TearDown();
  }
  // The instrument on the site's connection (its own: line address 1).
  Tform_devices& List(uint32_t type, const std::string& name, const std::string& conn) {
    std::unique_ptr<rs_device> d(CreateDevice(type));
    d->set_name(name);
    d->set_conn(conn);
    d->set_dir(dir.path() + "dev");
    d->attach_connection(site.connection.get());
    // The registry takes ownership and d is empty from here on; the list is filled only after
    // this.
    DeviceRegistry.devices.push_back(std::move(d));
    list_ = std::make_unique<Tform_devices>();
    list_->RefillList();
    // SetUp emptied the registry, so after one call the first row is this instrument.
    list_->list_devices->setCurrentItem(list_->list_devices->topLevelItem(0));
    return *list_;
  }

  std::optional<testsupport::InstalledFamily> family_;
  // Kept here because List returns a reference to it; a second call would destroy the first form.
  std::unique_ptr<Tform_devices> list_;
  std::string saved_data_, saved_position_;
};

TEST_F(InstrumentListWindows, LineAdapterOnAControllerLineOpensItsTestWindow) {
  auto port = std::make_shared<sim::DrbfPort>();
  Place(1, 28, sim::DrbfBlock(1, port));
  Tform_devices& list = List(1, "ТЭМ", "drbf,Дом,1,7:0:0");
  std::vector<std::string> shown;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* drbf = dynamic_cast<TDrbfTestForm*>(&dialog);
    EXPECT_NE(drbf, nullptr) << dialog.metaObject()->className();
    // A failed EXPECT does not stop the lambda, so this return guards the null pointer, and ASSERT
    // cannot be used where a value is returned. Both returns are cast to int so that the lambda
    // has one return type.
    if (!drbf) return int(QDialog::Rejected);
    EXPECT_TRUE(drbf->findChild<QLabel*>("LabelModel")->text().startsWith(QString::fromUtf8("ID=57 [")));
    shown.push_back(drbf->windowTitle().toStdString());
    return int(QDialog::Rejected);
  });
  testsupport::ScriptedDialogs dialogs;
  list.act_drbf_test->trigger();
  list.act_drbf_setup->trigger();
  // Checks the count as well as the titles: a dialog of another type returns before the push and
  // leaves the vector short.
  EXPECT_EQ(shown, (std::vector<std::string>{"Тест ДРБФ", "Тест ДРБФ"}));
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(CurrentConnection, site.connection.get());
}

// A КЗА connected to a serial port: the panel's direct test on the port the
// instrument's connection opened, with the instrument's name, the names
// files of its settings folder and its speed, reading the panel.
TEST(InstrumentListKza, KzaInstrumentOpensThePanelsDirectTest) {
  constexpr int kKzaCom = 66;
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  sim::KzaPanelSim panel;
  panel.status = 0x11;
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(kKzaCom);
  // The responder refers to panel, which is declared before pty and so outlives it.
  pty.StartResponder([&panel](const std::vector<uint8_t>& chunk) { return panel.Feed(chunk); });
  const std::string saved_data = DataFolder, saved_position = PositionFileName;
  DataFolder = dir.path();
  PositionFileName = dir.File("position.ini");
  // Cleared so that a connection seen inside the dialog can only have been set by opening the
  // window.
  TZVDConnection* const saved_connection = CurrentConnection;
  CurrentConnection = nullptr;
  devkit::ForgetFamily("lines");
  devkit::RegisterFamily("lines", &lines::RegisterLineBlocks);
  const devkit::WindowOpener* opener = nullptr;
  // There is no break, so the last matching entry wins.
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    if (entry.family == "lines" && entry.instrument_type == 20) opener = &entry.open;
  ASSERT_NE(opener, nullptr);
  instruments::SetDeviceWindowOpener(20, [opener](rs_device& device, int32_t line) { (*opener)(nullptr, device, line); });
  DeviceRegistry.devices.clear();
  std::unique_ptr<rs_device> kza(CreateDevice(20));
  kza->set_name("КЗА подъезд 2");
  // No connection is attached here, unlike in the fixture: the instrument has to open com66 from
  // this string.
  kza->set_conn("com" + std::to_string(kKzaCom) + ",7:0:0");
  kza->set_dir(dir.path() + "dev");
  DeviceRegistry.devices.push_back(std::move(kza));
  std::vector<std::string> shown;
  {
    // The inner scope destroys the list before the globals are checked and restored.
    Tform_devices list;
    list.RefillList();
    list.list_devices->setCurrentItem(list.list_devices->topLevelItem(0));
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto* window = dynamic_cast<lines::TKZATestForm2*>(&dialog);
      EXPECT_NE(window, nullptr) << dialog.metaObject()->className();
      if (!window) return int(QDialog::Rejected);
      shown.push_back(window->windowTitle().toStdString());
      EXPECT_NE(CurrentConnection, nullptr) << "the instrument's connection is the current one";
      // The file name carries the port number: com66 with the folder dev gives dev/za66.txt.
      EXPECT_EQ(window->Label3->text().toStdString(),
                "Сигналы контроля: " + dir.path() + "dev/za" + std::to_string(kKzaCom) + ".txt");
      EXPECT_EQ(lines::PaintedColour(window->S1), lines::Colour::kRed) << "the panel was read";
      return int(QDialog::Rejected);
    });
    testsupport::ScriptedDialogs dialogs;
    list.act_connect_device->trigger();
    foundation::SetModalRunner(ModalRunner());
  }
  EXPECT_EQ(shown, std::vector<std::string>{"Прямой тест КЗА Вортан: КЗА подъезд 2"});
  EXPECT_EQ(CurrentConnection, nullptr) << "the connection goes with the window";
  // This opener holds a pointer taken from the family's entries, so it is removed before the
  // family is forgotten.
  instruments::SetDeviceWindowOpener(20, {});
  devkit::ForgetFamily("lines");
  pty.StopPeer();
  CurrentConnection = saved_connection;
  DataFolder = saved_data;
  PositionFileName = saved_position;
}

}  // namespace
