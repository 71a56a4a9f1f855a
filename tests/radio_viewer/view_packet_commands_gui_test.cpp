// The viewer's command buttons in the window: a key fob's "Засыпание" and a
// TDV-K's memory reads through the installed workbench side, and nothing at
// all without one.

#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "radio/task_queue.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"

namespace {

// Drives the packet viewer's command buttons with a fake workbench behind them. A packet built
// from raw bytes, with receiver 2 and address 5 in its Info, is opened in a window, and a click
// goes through the installed command host into a task queue that the tests then read. The host is
// process-wide state, so a test that changes it puts the former one back. The last test removes
// the host and expects the clicks to show no box.
BUFFER_PACKET ViewerCommandPacket(std::initializer_list<uint8_t> bytes) {
  BUFFER_PACKET p;
  std::vector<uint8_t> v(bytes);
  p.SetPacket(v);
  p.Info.Source = 2;
  p.Info.Address = 5;
  return p;
}

// Keep it in the test's scope ahead of the form: locals go in reverse order, so the window is
// destroyed while its host is still installed. The host holds the queue's address and a lambda
// with this, so the object must stay where it was built.
struct ViewerCommandWindowHost {
  ViewerCommandWindowHost() {
    queue.Tick = [] { return 1u; };
    queue.SendPacket = [](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) { return true; };
    host.bench.tasks = &queue;
    host.Memory = [this](QWidget* owner, const std::string& caption, long start,
                         const radio::RETRANS_ADDR& route) -> std::optional<radio_view::MemoryRequest> {
      // Stands in for the memory dialog: it notes who asked and with what preset, then answers at
      // once with the same start, a fixed 32 and the route it was given.
      owners.push_back(owner);
      captions.push_back(caption + "@" + std::to_string(start));
      return radio_view::MemoryRequest{start, 32, route};
    };
    previous = radio_viewer_ui::SetViewerCommandHost(&host);
  }
  // The body runs before the members are destroyed, so the viewer stops pointing at host before
  // host and queue go.
  ~ViewerCommandWindowHost() { radio_viewer_ui::SetViewerCommandHost(previous); }
  radio::RadioTaskQueue queue;
  radio_viewer_ui::ViewerCommandHost host;
  const radio_viewer_ui::ViewerCommandHost* previous = nullptr;
  std::vector<QWidget*> owners;
  std::vector<std::string> captions;
};

TEST(ViewPacketCommands, FobSleepButtonAsksAndQueuesThroughTheWorkbench) {
  testsupport::EnsureApp();
  ViewerCommandWindowHost bench;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "1");
  const BUFFER_PACKET fob = ViewerCommandPacket({12, '9', 0x2C, 0x01, 0x15, 0x01, 0, 0, 0, 0, 0, 0});
  std::unique_ptr<TFormViewPacket> form(radio_viewer_ui::ShowPacketViewer(nullptr, fob, "58302947"));
  auto* button = form->findChild<QPushButton*>("BitBtnBSon");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Засыпание");
  button->click();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  // An ASSERT, because the next line indexes the first task.
  ASSERT_EQ(bench.queue.Count(), 1);
  const radio::RF_TASK& t = *bench.queue.Tasks()[0];
  EXPECT_EQ(t.Type(), 'E');
  // The address is read low byte first from bytes 2 to 4: 2C 01 15 gives 0x15012C. Byte 5, also
  // 01, is not part of it.
  EXPECT_EQ(t.Addressee(), 0x15012Cu);
  EXPECT_EQ(t.packet[10], 7);
  EXPECT_EQ(t.packet[12], 255);
  // The command leaves through the receiver that heard the packet.
  EXPECT_EQ(t.route.Source, 2);
  EXPECT_EQ(t.route.Address, 5);
}

TEST(ViewPacketCommands, TdvkMemoryReadsOpenTheWorkbenchDialogWithTheirPresets) {
  testsupport::EnsureApp();
  ViewerCommandWindowHost bench;
  const BUFFER_PACKET service = ViewerCommandPacket({20, 'S', 0x10, 0x00, 0x16, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::unique_ptr<TFormViewPacket> form(radio_viewer_ui::ShowPacketViewer(nullptr, service, "58302947"));
  for (const char* name : {"BitBtnTdvEprom", "BitBtnTdvRam", "BitBtnTdvFlash"}) {
    auto* button = form->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // One string per click, in click order, as caption@start; only the FLASH read starts away from
  // 0.
  EXPECT_EQ(bench.captions, (std::vector<std::string>{"Запрос EPROM@0", "Запрос RAM@0", "Запрос FLASH@16640"}));
  EXPECT_EQ(bench.owners[0], form.get());
  ASSERT_EQ(bench.queue.Count(), 3);
  EXPECT_EQ(bench.queue.Tasks()[2]->Type(), 'm');
}

TEST(ViewPacketCommands, WithoutAWorkbenchTheButtonsDoNothing) {
  testsupport::EnsureApp();
  const auto* previous = radio_viewer_ui::SetViewerCommandHost(nullptr);
  testsupport::ScriptedDialogs dialogs;  // any box would fail the test
  const BUFFER_PACKET fob = ViewerCommandPacket({12, '9', 0x2C, 0x01, 0x15, 0x01, 0, 0, 0, 0, 0, 0});
  std::unique_ptr<TFormViewPacket> form(radio_viewer_ui::ShowPacketViewer(nullptr, fob, "58302947"));
  for (const char* name : {"BitBtnBSon", "BitBtnBrelokNum", "BitBtnAKal"}) form->findChild<QPushButton*>(name)->click();
  EXPECT_TRUE(dialogs.Shown().empty());
  // Reached even when a check above fails, since EXPECT does not leave the function as ASSERT
  // would; otherwise the null host would stay for later tests.
  radio_viewer_ui::SetViewerCommandHost(previous);
}

}  // namespace
