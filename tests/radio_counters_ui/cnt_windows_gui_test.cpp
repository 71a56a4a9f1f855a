// The parameter window of the selected meter and the message window: the
// parameter window opens wholly on the screen whatever its stored place,
// colours its values, and its closing takes the red frame off the tile;
// the message window closes on Esc.

#include "radiocounters/ui/cnt_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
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
#include "radiocounters/ui/counter_dialogs.h"
#include "radiocounters/ui/frame_cnt.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// A bench with no radio behind it, for feeding the windows. Every queue request answers false and
// the sends do nothing, so no read is ever started from here; the route question is answered with
// a default address instead of a box. The one answer a test can vary is the TDV-E address.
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
  // Empty unless a test sets it. The reports test stores 7 here and then looks for that 7 in the
  // headings of both full reports.
  std::optional<long> tdve;
};

// A gas meter 10-77's 'G' packet.
BUFFER_PACKET InfoGas() {
  BUFFER_PACKET p;
  p.Packet[0] = 30;
  p.Packet[1] = 'G';
  p.Packet[2] = 77;
  p.Packet[4] = 10;
  // The bytes that identify the meter are 77 at index 2 and 10 at index 4. The tests find its tile
  // under 77 + (10 << 16) = 655437, and the numbers report prints it as 10-00077, so a change to
  // either byte must be carried into those places.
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
  // The stored place lies 500 pixels past the right edge and 40 above the top, so both coordinates
  // need correcting. On a screen 1920 wide the stored left is 2420, and a window 300 wide must end
  // up at 1620, with its top at 0.
  ini.StoreBounds("CntInfo", screen.width() + 500, -40, 300, 400);

  InfoBench bench;
  QPointer<TCnts> form = new TCnts(nullptr, bench, &ini);
  form->show();
  form->PushPacket(InfoGas());
  // The packet's effect is awaited by running the event loop. Looking the tile up before the count
  // reaches 1 could find nothing.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->CounterCount() == 1; }));
  TFrameCnt* tile = form->FindCounter(77 + (10u << 16));
  ASSERT_NE(tile, nullptr);
  // Selecting the tile is what opens the parameter window: the global CntInfo is checked straight
  // after this call, with no events pumped between.
  form->ShapeToFrame(tile, true);
  ASSERT_NE(CntInfo, nullptr);
  EXPECT_TRUE(form->Shape1->isVisibleTo(form));
  EXPECT_EQ(CntInfo->x(), screen.width() - 300) << "moved back onto the screen";
  EXPECT_EQ(CntInfo->y(), 0);
  // Values green, empty cells white.
  const QTableWidget* grid = CntInfo->StringGrid1;
  // Row 0 has to hold a value, otherwise the green check below would be looking at an empty cell.
  ASSERT_FALSE(grid->item(0, 1)->text().isEmpty());
  EXPECT_EQ(grid->item(0, 1)->background().color(), QColor(0, 255, 0));
  int empty_row = -1;
  for (int r = 0; r < grid->rowCount() && empty_row < 0; ++r) {
    if (grid->item(r, 1)->text().isEmpty()) empty_row = r;
  }
  // The search leaves -1 when every row is filled. Stopping here keeps item(-1, 1), which is null,
  // from being dereferenced.
  ASSERT_GE(empty_row, 0);
  EXPECT_EQ(grid->item(empty_row, 1)->background().color(), QColor(255, 255, 255));
  CntInfo->TrackBar1->setValue(127);
  // 127 / 255 is about 0.498. The tolerance leaves room for a platform that keeps opacity in
  // coarser steps.
  EXPECT_NEAR(CntInfo->windowOpacity(), 127 / 255.0, 0.01);
  testsupport::Screenshot(*CntInfo, "cnt_info_window");

  // A second, tracking pointer is needed because CntInfo itself is expected to become null.
  // QPointer clears when the object is destroyed, so the wait below ends on real destruction, not
  // on mere hiding.
  QPointer<TCntInfo> info = CntInfo;
  info->close();
  testsupport::PumpEventsUntil([&] { return info.isNull(); });
  EXPECT_EQ(CntInfo, nullptr);
  EXPECT_FALSE(form->Shape1->isVisibleTo(form)) << "the red frame went with the window";
  EXPECT_EQ(form->Selected, nullptr);
  // The form has no parent, so the test deletes it, and does so while the bench and the ini file
  // it was given still exist.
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
  // sendEvent delivers the key directly and at once, so the window needs no keyboard focus, and
  // the event may live on the stack because Qt does not take ownership of it.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(message, &esc);
  // There is no delete in this test: the window must destroy itself on closing, and a window that
  // was only hidden would leave the pointer set.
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

  // The report files are in code page 1251 while the literals here are UTF-8, so the bytes are
  // converted before any Cyrillic text is searched for.
  const auto text_of = [](const std::string& path) { return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path)); };
  {
    testsupport::ScriptedDialogs dialogs;
    // Answers are queued before each click, in the order the boxes appear, since the click runs
    // its whole chain of boxes before returning. The path given here is where the report is
    // written and later read back.
    dialogs.Expect("*.csv", IDOK, dir.File("full.csv"));
    dialogs.Expect("для Microsoft Excel", IDOK);
    // Answering No keeps the test from launching an outside program on the saved file.
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    info->BitBtnCvs->click();
    dialogs.Expect("*.txt", IDOK, dir.File("full.txt"));
    dialogs.Expect("текстового файла", IDOK);
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    info->BitBtnTxt->click();
    dialogs.Expect("*.txt", IDOK, dir.File("Report.txt"));
    dialogs.Expect("Открыть сохраненный файл ?", IDNO);
    info->BitBtn2->click();
    // The CSV and text reports show three boxes each and the numbers report two, having no middle
    // box: 3 + 3 + 2 = 8. The file boxes are therefore at 0, 3 and 6, and the assertion guards
    // those indexes.
    ASSERT_EQ(dialogs.Shown().size(), 8u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Экспорт данных в CSV файл");
    EXPECT_EQ(dialogs.Shown()[3].caption, "Экспорт данных в текстовый файл");
    EXPECT_EQ(dialogs.Shown()[6].caption, "Экспорт списка счетчиков");
  }
  const std::string csv = text_of(dir.File("full.csv"));
  // rfind with position 0 can match only at the very start, so this checks that the file begins
  // with the heading.
  EXPECT_EQ(csv.rfind("Таблица счетчиков\r\n", 0), 0u) << csv;
  EXPECT_NE(csv.find(";ТДВ-Э:;7\r\n"), std::string::npos) << csv;
  EXPECT_NE(text_of(dir.File("full.txt")).find("\tТДВ-Э:\t7\r\n"), std::string::npos);
  const std::string numbers = text_of(dir.File("Report.txt"));
  // The only meter is entry 1, and its number 77 is padded to five digits after the 10.
  EXPECT_NE(numbers.find("1.\t10-00077\t"), std::string::npos) << numbers;

  info->BitBtnClose->click();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return info.isNull(); }));
  EXPECT_EQ(form->Selected, nullptr);
  delete form.data();

  // The counters window was deleted just above, so this one stands alone; its close button must
  // still destroy it.
  QPointer<TCntInfo> alone = new TCntInfo(nullptr, &ini);
  alone->show();
  alone->BitBtnCvs->click();  // no box: a box would fail the test
  alone->BitBtnTxt->click();
  alone->BitBtn2->click();
  alone->BitBtnExcel->click();
  alone->BitBtnClose->click();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return alone.isNull(); }));
}

// The parameter grids of the meter's parameter window and of a value list
// fade from their colours downwards: names from 0xEFEFEF, values from
// their cell's colour; a selected row is blue, its value written in the
// cell's colour.
TEST(CntWindowsGui, ParameterGridsFadeFromTheirColoursAndASelectedRowIsBlue) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  QPointer<TCntInfo> info = new TCntInfo(nullptr, &ini);
  info->StringGrid1->setRowCount(3);
  // The rows are set first, and the value cells of column 1 are relied on after this call: their
  // text is set below without creating items. Row 1 is left empty to serve as the white case.
  info->ClearValues();
  for (int row = 0; row < 3; ++row) info->StringGrid1->setItem(row, 0, new QTableWidgetItem("name"));
  info->StringGrid1->item(0, 1)->setText("WWWW");
  info->StringGrid1->item(2, 1)->setText("WWWW");
  info->show();
  QPointer<TFormParVal> values = new TFormParVal(nullptr, false, &ini);
  values->AddValue("Серийный номер", "00000077", 0xFFFFFF);
  values->AddValue("Зав. номер", "WWWW", 0xE1FFE1);
  // The colour number holds red in its lowest byte: 0xCECEFF is expected on screen as red FF,
  // green CE, blue CE. The other two colours read the same in either byte order, so only this row
  // would reveal a swap.
  values->AddValue("Ошибка", "WWWW", 0xCECEFF);
  values->show();

  const struct {
    const char* what;
    QTableWidget* grid;
    int row;
    int column;
    QColor top;  // the fill at the cell's top
  } cases[] = {
      {"parameter window: a name", info->StringGrid1, 1, 0, QColor(0xEF, 0xEF, 0xEF)},
      {"parameter window: an empty value", info->StringGrid1, 1, 1, QColor(0xFF, 0xFF, 0xFF)},
      {"parameter window: a value", info->StringGrid1, 0, 1, QColor(0x00, 0xFF, 0x00)},
      {"value list: a name", values->StringGrid1, 1, 0, QColor(0xEF, 0xEF, 0xEF)},
      {"value list: a value", values->StringGrid1, 1, 1, QColor(0xE1, 0xFF, 0xE1)},
      {"value list: a white row", values->StringGrid1, 0, 1, QColor(0xFF, 0xFF, 0xFF)},
      {"value list: an error", values->StringGrid1, 2, 1, QColor(0xFF, 0xCE, 0xCE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A selected row is painted blue, which would hide the fade being measured.
    c.grid->clearSelection();
    const QImage shot = c.grid->viewport()->grab().toImage();
    // visualRect gives viewport coordinates, matching the grab of the viewport, so no header
    // offset is added.
    const QRect cell = c.grid->visualRect(c.grid->model()->index(c.row, c.column));
    ASSERT_GT(cell.height(), 6);
    const QColor top(shot.pixel(cell.left() + 1, cell.top()));
    const QColor low(shot.pixel(cell.left() + 1, cell.bottom() - 1));
    EXPECT_EQ(top, c.top);
    // Green is the channel to compare because it is high in every case, CE at the least. For the
    // 00FF00 value red and blue are already 0 and could not fall.
    EXPECT_LT(low.green(), top.green()) << "darker lower down";
  }
  // A selected row: blue, the value written in its cell's colour (green).
  info->StringGrid1->selectRow(0);
  const QImage shot = info->StringGrid1->viewport()->grab().toImage();
  const QRect cell = info->StringGrid1->visualRect(info->StringGrid1->model()->index(0, 1));
  // Sampled by the right edge, beyond the short text, so the pixel shows the selection's fill and
  // not a letter.
  EXPECT_EQ(QColor(shot.pixel(cell.right() - 2, cell.top() + 1)), QColor(0x00, 0x00, 0xFF));
  int green = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) green += QColor(shot.pixel(x, y)) == QColor(0x00, 0xFF, 0x00);
  // Only exact matches are counted. Smoothed letter edges blend with the blue and drop out, so the
  // test asks for at least one pure green pixel instead of a fixed number.
  EXPECT_GT(green, 0) << "the value in the cell's colour";
  delete values.data();
  delete info.data();
}
