// The MAGIKA window through the RS232-RS232 gateway against the simulated
// gateway on a pseudo-terminal: the read at opening (screenshot), the
// archive with the template's titles (screenshot), the window opened from
// its registered menu entry, and the opening read with the gateway silent
// (30 s its answer time), ended at once by Esc or the close box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/magika_gate_form.h"
#include "heat/ui/register_heat.h"
#include "link/raw_serial_connection.h"
#include "platform/ticks.h"
#include "sim/magika_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/pluggable_pty.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr int kMagikaGateWindowCom = 93;
constexpr int kMagikaGatePulledCom = 94;

std::string MagikaGateCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

using MagikaGateWindow = testsupport::MeterWindowTest<sim::MagikaGateway, kMagikaGateWindowCom>;

TEST_F(MagikaGateWindow, ReadsAtOpeningAndReadsTheArchiveByItsTemplate) {
  AskOnRetryExhausted = 0;
  auto form = std::make_unique<TMagikaGateForm>(nullptr, kMagikaGateWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "MagikaGateForm");
  form->show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !MagikaGateCell(form->SG, 2, 1).empty(); }));
  EXPECT_EQ(form->windowTitle().toStdString().rfind(
                "МАГИКА через шлюз RS232-RS232  87654321  серия Е систем 2 каналов 4  "
                "(старый счетчик через шлюз RS232-RS232)  [",
                0),
            0u);
  EXPECT_EQ(form->SG->rowCount(), 90);
  EXPECT_EQ(MagikaGateCell(form->SG, 1, 0), "Дата время");
  EXPECT_EQ(MagikaGateCell(form->SG, 1, 1), "13.12.26 09:30:05");
  EXPECT_EQ(MagikaGateCell(form->SG, 2, 0), "G1, м3/ч");
  EXPECT_EQ(MagikaGateCell(form->SG, 2, 1), "10.000");
  form->resize(876, 733);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_magika_gate_window").empty());

  form->ArchToolButton->click();
  EXPECT_EQ(MagikaGateCell(form->SGA, 0, 0), "№");
  EXPECT_EQ(MagikaGateCell(form->SGA, 0, 7), "HOUR");
  EXPECT_EQ(MagikaGateCell(form->SGA, 2, 0), "2");
  EXPECT_EQ(MagikaGateCell(form->SGA, 2, 1), "12.12.26");
  EXPECT_EQ(MagikaGateCell(form->SGA, 3, 0), "");
  EXPECT_EQ(form->ProtoLB->item(form->ProtoLB->count() - 1)->text().toStdString(), "достигнут конец архива");
  form->PageControl1->setCurrentIndex(1);
  EXPECT_EQ(form->ExportGrid(), form->SGA);
  QApplication::processEvents();
  {
    // The archive's columns scroll sideways; every other column, cell and
    // control lies in view.
    const testsupport::ScopedViewCutsFail archive_in_view;
    EXPECT_FALSE(testsupport::Screenshot(*form, "heat_magika_gate_archive").empty());
  }
  form->ExitToolButton->click();
  form.reset();
  EXPECT_TRUE(ParamsIni->SectionExists("MagikaGateForm")) << "placement and columns kept";
}

// The adapter pulled out while the window is open and put back: the read
// meanwhile gets nothing, and the next read after the adapter is back
// reaches the gateway through the same window, which opens the port again
// by its name.
TEST_F(MagikaGateWindow, APulledAdapterIsOpenedAgainByTheNextRead) {
  AskOnRetryExhausted = 0;
  sim::MagikaGateway gateway;
  std::mutex gateway_mutex;
  testsupport::PluggablePty adapter(dir_.File("ttyUSB0"), [&](const std::vector<uint8_t>& chunk) {
    std::lock_guard<std::mutex> lock(gateway_mutex);
    return gateway.Take(chunk);
  });
  ASSERT_TRUE(adapter.plugged());
  adapter.MapAsCom(kMagikaGatePulledCom);
  TRawRS232Connection line;
  CurrentConnection = &line;
  auto form = std::make_unique<TMagikaGateForm>(nullptr, kMagikaGatePulledCom);
  form->show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !MagikaGateCell(form->SG, 2, 1).empty(); }));
  const std::string first = MagikaGateCell(form->SG, 2, 1);

  adapter.Pull();
  form->SG->item(2, 1)->setText("");
  form->CurrentToolButton->click();
  EXPECT_NE(MagikaGateCell(form->SG, 2, 1), first) << "a value with the adapter out";

  ASSERT_TRUE(adapter.PlugBack());
  form->CurrentToolButton->click();
  EXPECT_EQ(MagikaGateCell(form->SG, 2, 1), first);
  form->ExitToolButton->click();
  form.reset();
}

TEST_F(MagikaGateWindow, RegisteredEntryOpensTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aMagikaGate") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик МАГИКА через шлюз RS232-RS232");
    EXPECT_TRUE(entry.direct_tool->prompt.empty());
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kMagikaGateWindowCom);
    EXPECT_EQ(MagikaGateForm, window.get());
    window->reject();
  }
  EXPECT_TRUE(found);
  devkit::ForgetFamily("heat");
}

// The gateway does not answer the opening read's first request (its
// answer time is 30 s). The window, shown, takes its events meanwhile (the
// longest stretch a 50 ms timer is held stays under the bound), and an Esc
// or the close box in the middle of the read ends it at once: the window
// goes, no further request is sent and no value is shown.
TEST_F(MagikaGateWindow, SilentGatewayTakesEventsAndEscOrCloseEndsTheOpeningRead) {
  constexpr uint64_t kHoldBoundMs = 1500;
  AskOnRetryExhausted = 0;
  for (const bool by_esc : {true, false}) {
    SCOPED_TRACE(by_esc ? "Esc" : "close box");
    WithMeter([](sim::MagikaGateway& m) {
      m.requests.clear();
      m.fault = sim::MagikaGateway::Fault::kSilent;
      m.fault_count = 1;
    });
    const auto requests = [this] { return WithMeter([](sim::MagikaGateway& m) { return m.requests.size(); }); };
    uint64_t last = sys::GetTickCount64(), worst = 0, ended_at = 0, gone_at = 0;
    int ticks_in_read = 0;
    QPointer<TMagikaGateForm> watched;
    QTimer meter;
    meter.setInterval(50);
    QObject::connect(&meter, &QTimer::timeout, [&] {
      const uint64_t now = sys::GetTickCount64();
      worst = std::max(worst, now - last);
      last = now;
      if (!watched || ended_at != 0) return;
      // Half a second into the silent read: the operator ends the window.
      if (requests() >= 1 && ++ticks_in_read >= 10) {
        ended_at = now;
        if (by_esc)
          QCoreApplication::postEvent(watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        else
          watched->close();
      }
    });
    meter.start();
    auto form = std::make_unique<TMagikaGateForm>(nullptr, kMagikaGateWindowCom);
    watched = form.get();
    form->show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ended_at != 0 && !form->isVisible(); }));
    gone_at = sys::GetTickCount64();
    // The read was ended, not finished: the call of the shown window's
    // read returns to this loop only once the read gave up.
    worst = std::max(worst, gone_at - last);
    meter.stop();
    EXPECT_LE(worst, kHoldBoundMs) << "the program was held while the gateway was silent";
    EXPECT_LE(gone_at - ended_at, kHoldBoundMs) << "the window went late";
    EXPECT_EQ(requests(), 1u) << "a request after the window ended";
    EXPECT_EQ(MagikaGateCell(form->SG, 1, 1), "");
    EXPECT_EQ(form->windowTitle().toStdString().find("серия"), std::string::npos) << "identity shown";
    form.reset();
  }
}

}  // namespace
