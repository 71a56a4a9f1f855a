// The parameter window of the selected meter and the message window: the
// parameter window opens wholly on the screen whatever its stored place,
// colours its values, and its closing takes the red frame off the tile;
// the message window closes on Esc.

#include "radio/counters/ui/cnt_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/window_message.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/ui/cnts_form.h"
#include "radio/counters/ui/frame_cnt.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

class InfoBench final : public radio_counters::CounterWorkbench {
 public:
  bool QueueRamRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return false; }
  bool QueueFlashRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return false; }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t) override {}
  radio::RETRANS_ADDR AskRoute(uint32_t) override { return {}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override {}
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return false; }
};

// A gas meter 10-77's 'G' packet.
BUFFER_PACKET InfoGas() {
  BUFFER_PACKET p;
  p.Packet[0] = 30;
  p.Packet[1] = 'G';
  p.Packet[2] = 77;
  p.Packet[4] = 10;
  p.Packet[5] = 30;
  p.Packet[10] = 0x39;
  p.Packet[11] = 0x30;
  p.Packet[15] = 21;
  p.Packet[16] = 36;
  p.Packet[17] = 4;
  p.Info.Source = 1;
  p.Info.Level = 90;
  return p;
}

}  // namespace

TEST(CntWindowsGui, ParameterWindowOpensOnTheScreenAndItsClosingDeselects) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ini.StoreBounds("CntInfo", screen.width() + 500, -40, 300, 400);

  InfoBench bench;
  QPointer<TCnts> form = new TCnts(nullptr, bench, &ini);
  form->show();
  form->PushPacket(InfoGas());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->CounterCount() == 1; }));
  TFrameCnt* tile = form->FindCounter(77 + (10u << 16));
  ASSERT_NE(tile, nullptr);
  form->ShapeToFrame(tile, true);
  ASSERT_NE(CntInfo, nullptr);
  EXPECT_TRUE(form->Shape1->isVisibleTo(form));
  EXPECT_EQ(CntInfo->x(), screen.width() - 300) << "moved back onto the screen";
  EXPECT_EQ(CntInfo->y(), 0);
  // Values green, empty cells white.
  const QTableWidget* grid = CntInfo->StringGrid1;
  ASSERT_FALSE(grid->item(0, 1)->text().isEmpty());
  EXPECT_EQ(grid->item(0, 1)->background().color(), QColor(0, 255, 0));
  int empty_row = -1;
  for (int r = 0; r < grid->rowCount() && empty_row < 0; ++r) {
    if (grid->item(r, 1)->text().isEmpty()) empty_row = r;
  }
  ASSERT_GE(empty_row, 0);
  EXPECT_EQ(grid->item(empty_row, 1)->background().color(), QColor(255, 255, 255));
  CntInfo->TrackBar1->setValue(127);
  EXPECT_NEAR(CntInfo->windowOpacity(), 127 / 255.0, 0.01);
  testsupport::Screenshot(*CntInfo, "cnt_info_window");

  QPointer<TCntInfo> info = CntInfo;
  info->close();
  testsupport::PumpEventsUntil([&] { return info.isNull(); });
  EXPECT_EQ(CntInfo, nullptr);
  EXPECT_FALSE(form->Shape1->isVisibleTo(form)) << "the red frame went with the window";
  EXPECT_EQ(form->Selected, nullptr);
  delete form.data();
}

TEST(CntWindowsGui, MessageWindowShowsTheLinesAndClosesOnEsc) {
  testsupport::EnsureApp();
  QPointer<TCntMsg> message = new TCntMsg(nullptr);
  message->ShowLines({"Конф.передатчика:", " Девиация: 60 кГц"});
  message->show();
  EXPECT_EQ(message->ListBox1->count(), 2);
  EXPECT_TRUE(message->windowFlags() & Qt::WindowStaysOnTopHint);
  testsupport::Screenshot(*message, "cnt_msg_window");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(message, &esc);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return message.isNull(); }));
}
