// The write guard's rows of the controllers (write_guard.h): the windows of
// the controller family against the controller simulator behind a UDP
// port, the program's current connection pointed at it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controllers/line_device_firmware.h"
#include "controllers/ui/controllers_windows.h"
#include "controllers/ui/fnv_params_form.h"
#include "controllers/udp_connection.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "support/ask_flag.h"
#include "support/firmware_folder.h"
#include "support/hex_records.h"
#include "support/progress_recorder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

class ControllersGuardRig {
 public:
  ControllersGuardRig() {
    testsupport::EnsureApp();
    EXPECT_TRUE(server.ok());
    EXPECT_TRUE(connection.Open() && connection.Connect()) << connection.GetLastErrorText();
    connection.SetVersionNumber(250);
    saved_ = CurrentConnection;
    CurrentConnection = &connection;
    controller.WithState([this](sim::ControllerState& s) {
      for (size_t i = 0; i < 16; ++i) s.poll_params[i] = static_cast<uint8_t>(10 + i);
      held = s.poll_params;
      return 0;
    });
  }
  ~ControllersGuardRig() {
    foundation::SetModalRunner(nullptr);
    CurrentConnection = saved_;
  }
  ControllersGuardRig(const ControllersGuardRig&) = delete;
  ControllersGuardRig& operator=(const ControllersGuardRig&) = delete;

  std::array<uint8_t, 16> Params() {
    return controller.WithState([](sim::ControllerState& s) { return s.poll_params; });
  }

  testsupport::AskFlag quiet{0};
  sim::ControllerSim controller{250};
  sim::SimNetServer server{controller, sim::SimNetServer::Protocol::kUdp, 0};
  TUDPConnection connection{"127.0.0.1," + std::to_string(server.Port())};
  std::array<uint8_t, 16> held{};

 private:
  TZVDConnection* saved_ = nullptr;
};

// "Параметры опроса": the block read, shown whole, one field typed, OK:
// command 60 with the 16 bytes as the window shows them.
void ControllersGuardParams(Case c, void (*open)(QWidget*)) {
  ControllersGuardRig rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) {
    rig.controller.SetFault(sim::Fault::kNoReply);
    dialogs.Expect("", IDOK);  // the read's error
  }
  std::array<int, 16> shown{};
  bool opened = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TFnvParamsForm*>(&dialog);
    if (!form) return static_cast<int>(QDialog::Rejected);
    opened = true;
    // Another operator changes the block while this one edits, and the
    // controller then answers nothing.
    rig.controller.WithState([](sim::ControllerState& s) {
      s.poll_params[3] = 99;
      return 0;
    });
    rig.controller.SetFault(sim::Fault::kNoReply);
    form->Fields[9]->setValue(66);
    for (size_t i = 0; i < 16; ++i) shown[i] = form->Fields[i]->value();
    form->OkButton->click();
    return form->result();
  });
  if (c == Case::kChangedThenSilent) dialogs.Expect("", IDOK);  // the write's error
  open(nullptr);
  const std::array<uint8_t, 16> now = rig.Params();
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(opened) << "a block never read is not offered for editing";
    EXPECT_EQ(now, rig.held) << "nothing written";
    return;
  }
  ASSERT_TRUE(opened);
  if (now[9] == 66) {
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(now[i], shown[i]) << "byte " << i << " as the window showed it";
  } else {
    EXPECT_EQ(now[3], 99) << "nothing written, the other operator's change stays";
  }
}

// "Прошить устройство..." of the equipment table: the controller family's
// firmware write into the line device at the row's address, with the
// device's ID and version as the table action read them just before. The
// device never answered (the address is silent), or it answered, then
// another device took the address and is silent: no byte of the image goes
// (the start is the first exchange and gets no answer), the record keeps
// what was read and the report tells the failure.
void ControllersGuardLineFirmware(Case c) {
  constexpr uint8_t kAddress = 9;
  constexpr uint8_t kId = 12;
  testsupport::FirmwareFolderScope folder;
  const std::vector<uint8_t> image = testsupport::PatternBytes(100, 3);
  folder.Put("dev_12_7.bin", std::string(image.begin(), image.end()));
  testsupport::ScriptedDialogs dialogs;
  testsupport::ProgressRecorder progress;
  linebus::MemorySite site{250};
  auto memory = std::make_shared<sim::FlashMemory>();
  memory->version = 3;
  memory->version_after = 7;
  site.line.SetDevice(kAddress, sim::FlashableDevice(kId, memory));
  ASSERT_TRUE(site.Ready());
  TZVDConnection* saved = CurrentConnection;
  CurrentConnection = site.connection.get();
  SRufDevice device;
  device.address = kAddress;
  device.id = kId;
  device.version = 3;
  auto other = std::make_shared<sim::FlashMemory>();
  if (c == Case::kNeverAnswered) {
    site.line.RemoveDevice(kAddress);
  } else {
    // Another device of another ID took the address, and is silent now.
    site.line.SetDevice(kAddress, sim::FlashableDevice(13, other));
    site.line.SetDevice(kAddress, sim::NoReplyDevice());
  }
  dialogs.Expect("dev_12_7.bin", IDOK, "dev_12_7.bin");
  std::string report;
  EXPECT_FALSE(WriteLineDeviceFirmware(device, report));
  CurrentConnection = saved;
  EXPECT_TRUE(memory->bytes.empty() && other->bytes.empty()) << "image bytes written";
  EXPECT_FALSE(memory->ended || other->ended);
  EXPECT_EQ(device.id, kId);
  EXPECT_EQ(report.rfind("Ошибка: ", 0), 0u) << report;
}

}  // namespace

WRITE_GUARD_FAMILY(controllers) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"poll_params", "Параметры опроса", "OK", "command 60, 16 bytes read just before", kBothCases,
          [](Case c) { ControllersGuardParams(c, &controllers_ui::EditControllerParams); }},
      Row{"poll_params_of_line", "Параметры опроса (поиск на линии)", "OK", "poll parameters, 16 bytes", kBothCases,
          [](Case c) { ControllersGuardParams(c, &controllers_ui::EditControllerParamsOfLine); }},
      Row{"line_device_firmware", "Таблица оборудования ФНВ", "Прошить устройство... (запись прошивки)",
          "129 with 33, 130/131 the image's bytes, 247", kBothCases, &ControllersGuardLineFirmware},
  };
}
