// The parameter window of the selected meter and the message window: the
// parameter window opens wholly on the screen whatever its stored place,
// colours its values, and its closing takes the red frame off the tile;
// the message window closes on Esc.

#include "radiocounters/ui/cnt_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/window_message.h"
#include "platform/codepage.h"
#include "radio/counters/counter_workbench.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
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
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override {}
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return false; }
  std::optional<long> TdveAddress() const override { return tdve; }
  std::optional<long> tdve;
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

// The parameter window's buttons run the counters window's reports: the
// full CSV and text reports (whose heading names the workbench's TDV-E),
// the report by meter numbers; the last button closes the window. Without
// the counters window the report buttons do nothing.
TEST(CntWindowsGui, ParameterWindowButtonsWriteTheReportsAndClose) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  InfoBench bench;
  bench.tdve = 7;
  QPointer<TCnts> form = new TCnts(nullptr, bench, &ini);
  form->show();
  form->PushPacket(InfoGas());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->CounterCount() == 1; }));
  form->ShapeToFrame(form->FindCounter(77 + (10u << 16)), true);
  ASSERT_NE(CntInfo, nullptr);
  QPointer<TCntInfo> info = CntInfo;
  EXPECT_EQ(info->BitBtnExcel->toolTip().toStdString(), "Экспорт данных в Microsoft Excel");
  EXPECT_EQ(info->BitBtnCvs->toolTip().toStdString(), "Экспорт данных в файл CSV");
  EXPECT_EQ(info->BitBtnTxt->toolTip().toStdString(), "Экспорт данных в файл TXT");
  EXPECT_EQ(info->BitBtn2->toolTip().toStdString(), "Экспорт данных о номерах счетчиков");
  EXPECT_EQ(info->BitBtnClose->toolTip().toStdString(), "Закрыть окно параметров");

  const auto text_of = [](const std::string& path) { return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path)); };
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("*.csv", IDOK, dir.File("full.csv"));
    dialogs.Expect("для Microsoft Excel", IDOK);
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    info->BitBtnCvs->click();
    dialogs.Expect("*.txt", IDOK, dir.File("full.txt"));
    dialogs.Expect("текстового файла", IDOK);
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    info->BitBtnTxt->click();
    dialogs.Expect("*.txt", IDOK, dir.File("Report.txt"));
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    info->BitBtn2->click();
    ASSERT_EQ(dialogs.Shown().size(), 8u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Экспорт данных в CSV файл");
    EXPECT_EQ(dialogs.Shown()[3].caption, "Экспорт данных в текстовый файл");
    EXPECT_EQ(dialogs.Shown()[6].caption, "Экспорт списка счетчиков");
  }
  const std::string csv = text_of(dir.File("full.csv"));
  EXPECT_EQ(csv.rfind("Таблица счетчиков\r\n", 0), 0u) << csv;
  EXPECT_NE(csv.find(";ТДВ-Э:;7\r\n"), std::string::npos) << csv;
  EXPECT_NE(text_of(dir.File("full.txt")).find("\tТДВ-Э:\t7\r\n"), std::string::npos);
  const std::string numbers = text_of(dir.File("Report.txt"));
  EXPECT_NE(numbers.find("1.\t10-00077\t"), std::string::npos) << numbers;

  info->BitBtnClose->click();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return info.isNull(); }));
  EXPECT_EQ(form->Selected, nullptr);
  delete form.data();

  QPointer<TCntInfo> alone = new TCntInfo(nullptr, &ini);
  alone->show();
  alone->BitBtnCvs->click();  // no box: a box would fail the test
  alone->BitBtnTxt->click();
  alone->BitBtn2->click();
  alone->BitBtnExcel->click();
  alone->BitBtnClose->click();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return alone.isNull(); }));
}
