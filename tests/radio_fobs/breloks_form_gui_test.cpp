// The key-fob list window on a stand-in workbench that records the queued
// commands: one tile per fob, the messages 1035, 1429 and 1430, the
// commands of a tile with the operator's texts, the CSV log and the link
// test that F5 opens with every fob.

#include "radiocounters/fobs/ui/breloks_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/window_message.h"
#include "radiocounters/ui/cnts_test.h"
#include "radio/fobs/key_fob_tile.h"
#include "radiocounters/fobs/ui/frame_brelok.h"
#include "radio/packet_format.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// One record shape serves the five kinds of command. The value field holds the new number, the
// period or the byte count of a read, depending on kind; fields that a command doesn't use stay 0
// or empty, so a test checks just the ones its kind fills.
struct FobCommand {
  char kind;
  uint32_t fob;
  uint32_t value;
  uint8_t address;
  std::vector<uint8_t> data;
};

// Stands in for the workbench behind the window. Each queue call returns true, so a tile goes on
// as if its command had been accepted, and the commands keep the order in which they were queued,
// which the tests index by position.
class BreloksStandInBench final : public radio_fobs::KeyFobWorkbench {
 public:
  bool QueueKeyFobNumber(const TTDVE&, uint32_t fob, uint32_t number) override {
    commands.push_back({'N', fob, number, 0, {}});
    return true;
  }
  bool QueueKeyFobPeriod(const TTDVE&, uint32_t fob, uint8_t period) override {
    // The period call carries no address of its own. The 5 recorded here is the EPROM address
    // under which the 'O' packets of these tests bring a period.
    commands.push_back({'T', fob, period, 5, {}});
    return true;
  }
  bool QueueKeyFobEpromRead(const TTDVE&, uint32_t fob, uint8_t address, uint8_t count) override {
    commands.push_back({'e', fob, count, address, {}});
    return true;
  }
  bool QueueKeyFobEpromWrite(const TTDVE&, uint32_t fob, uint8_t address, std::span<const uint8_t> data) override {
    // The span is just a view of the caller's bytes, so they are copied; the tests read them after
    // the call has returned.
    commands.push_back({'E', fob, 0, address, {data.begin(), data.end()}});
    return true;
  }
  bool QueueKeyFobCalibration(const TTDVE&, uint32_t fob) override {
    commands.push_back({'c', fob, 0, 0, {}});
    return true;
  }
  std::string CsvFolder() const override { return folder; }
  void CheckAutoDeleteTasks() override { ++auto_delete; }
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return true; }
  void KeyFobsClosed() override { closed = true; }

  std::vector<FobCommand> commands;
  std::string folder;
  int auto_delete = 0;
  bool closed = false;
};

// Callers pass the whole packet with a placeholder 0 in front for the length and one at the end
// for the checksum. The length goes in before the checksum is set, so that the checksum is made
// from the final bytes. The vector must not be empty.
BUFFER_PACKET BreloksPacket(std::vector<uint8_t> bytes, uint8_t level = 110) {
  bytes[0] = static_cast<uint8_t>(bytes.size());
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET p;
  p.SetPacket(bytes);
  p.Info.Level = level;
  return p;
}

// Builds a fob's status message with the number in four bytes, lowest first: 300 is 0x12C and
// becomes 2C 01 00 00. The type character carries the buttons in its two lowest bits: '8' none,
// '9' button 1, ':' button 2, ';' both.
BUFFER_PACKET BreloksStatus(uint32_t fob, char type, bool accel = true) {
  std::vector<uint8_t> b = {0, static_cast<uint8_t>(type), static_cast<uint8_t>(fob), static_cast<uint8_t>(fob >> 8),
                            static_cast<uint8_t>(fob >> 16), static_cast<uint8_t>(fob >> 24)};
  if (accel) {
    // The axes are signed bytes: 0xE0 is -32, followed by 2 and 64. At 64 units per g, X comes out
    // as -0.5 g.
    b.insert(b.end(), {0xE0, 0x02, 0x40});
  } else {
    b.push_back(0);
  }
  b.push_back(0);
  return BreloksPacket(b);
}

// Owns what the window works with. The window itself is created without a parent and held by a
// QPointer, which turns null once the window has been deleted.
struct BreloksWindow {
  BreloksWindow() {
    testsupport::EnsureApp();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    bench.folder = dir.path();
    window = new TBreloks(nullptr, bench, ini.get());
    window->resize(560, 400);
    window->show();
  }
  ~BreloksWindow() {
    // A test may have closed the window already, hence the null check. The wait must end before
    // the members are destroyed, because the window was given the bench and the settings file and
    // may still use them while closing.
    if (!window.isNull()) window->close();
    testsupport::PumpEventsUntil([&] { return window.isNull(); });
  }
  // Pushes the packets and waits until the window took them.
  bool Feed(std::initializer_list<BUFFER_PACKET> packets, int tiles) {
    for (const auto& p : packets) window->PushPacket(p);
    // The tile count alone isn't enough: for a packet of a known fob it is right before the packet
    // has been handled. Waiting for an empty buffer as well makes sure that the checks after Feed
    // see its effect.
    return testsupport::PumpEventsUntil([&] { return window->FobCount() == tiles && !window->Packets().HasPackets(); });
  }
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  BreloksStandInBench bench;
  QPointer<TBreloks> window;
};

}  // namespace

TEST(Breloks, OneTilePerFobAndTheRingsOtherPackets) {
  BreloksWindow w;
  EXPECT_EQ(w.window->windowTitle().toStdString(), "Доступные радиобрелки");
  // Three packets make two tiles, because the second message of fob 300 updates the tile that the
  // first one created.
  ASSERT_TRUE(w.Feed({BreloksStatus(300, '8'), BreloksStatus(300, '9'), BreloksStatus(301, '8', false)}, 2));
  TFrameBrelok* first = w.window->FindFob(300);
  TFrameBrelok* second = w.window->FindFob(301);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->objectName().toStdString(), "FrameBrelok1");
  EXPECT_EQ(second->objectName().toStdString(), "FrameBrelok2");
  EXPECT_EQ(first->LabelId->text().toStdString(), "300");
  EXPECT_EQ(first->LabelX->text().toStdString(),
            std::string("X=-0") + foundation::SystemDecimalSeparator() + "5 g");
  EXPECT_FALSE(first->ImageYellowSmall->isHidden()) << "button 1 of the second message";
  EXPECT_FALSE(first->PaintBoxX->isHidden());
  EXPECT_TRUE(second->PaintBoxX->isHidden());
  // Without acceleration in the message there is nothing to draw, so the bars are hidden and the
  // menu item is disabled too.
  EXPECT_FALSE(second->pmAccel->isEnabled());
  EXPECT_EQ(first->state().level, 110);
  // Side by side in a wide window, one under the other in a narrow one.
  EXPECT_EQ(second->y(), first->y());
  testsupport::Screenshot(*w.window, "breloks_two_fobs");
  // At its minimum width the window has room for one column. The tiles move while events are
  // handled, hence the wait.
  w.window->resize(w.window->minimumSizeHint().width(), 400);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return second->y() > first->y(); }));
  EXPECT_EQ(second->x(), first->x());
  // Switching the unit rewrites the text at once from the stored value, with no new packet: -0.5 g
  // turns back into -32.
  w.window->pmDigitG->trigger();
  EXPECT_EQ(first->LabelX->text().toStdString(), "X=-32");

  // 'O' of a fob without a tile, a packet of another type: no tile.
  ASSERT_TRUE(w.Feed({BreloksPacket({0, 'O', 0x10, 0x27, 0, 0, 5, 1, 9, 0})}, 2));
  ASSERT_TRUE(w.Feed({BreloksPacket({0, 'G', 1, 0, 0, 0, 0, 0})}, 2));
  EXPECT_EQ(w.window->StatusBar1[1]->text().toStdString(), "Ошибочный пакет в буфере...");
  // Feed has waited until the buffer was empty, so this extra call finds no packet and reports
  // that in the other status field.
  w.window->TakePacket();
  EXPECT_EQ(w.window->StatusBar1[0]->text().toStdString(), "Ошибка выбора пакета из буфера...");

  // 'O' of a listed fob opens its EPROM panel.
  ASSERT_TRUE(w.Feed({BreloksPacket({0, 'O', 0x2C, 0x01, 0, 0, 5, 1, 255, 0})}, 2));
  EXPECT_FALSE(first->Panel1->isHidden());
  ASSERT_EQ(first->ListBox1->count(), 1);
  EXPECT_EQ(first->ListBox1->item(0)->text().toStdString(), "0 сек");
  EXPECT_EQ(first->LabelPanel->text().toStdString(), "Период");
  testsupport::Screenshot(*first, "frame_brelok_period");

  // 1429 renumbers, 1430 of an unknown number changes nothing, of a known
  // one removes the tile.
  foundation::PostWindowMessage(w.window, 1429, 300, 900);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.window->FindFob(900) != nullptr; }));
  EXPECT_EQ(first->LabelId->text().toStdString(), "900");
  foundation::PostWindowMessage(w.window, 1430, 12345);
  // The raw pointer second dangles once the tile is deleted, so the wait watches a QPointer
  // instead.
  QPointer<TFrameBrelok> gone = second;
  second->pmDelete->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return gone.isNull(); }));
  EXPECT_EQ(w.window->FobCount(), 1);
  w.window->pmDelAll->trigger();
  EXPECT_EQ(w.window->FobCount(), 0);
}

TEST(Breloks, TileCommandsTakeOnlyValidTexts) {
  BreloksWindow w;
  testsupport::ScriptedDialogs dialogs;
  ASSERT_TRUE(w.Feed({BreloksStatus(300, '8')}, 1));
  TFrameBrelok* tile = w.window->FindFob(300);

  // Period: "0" queues 255, "255" nothing, "254" itself.
  dialogs.Expect("Введите период в секундах 0..254", IDOK, "0");
  tile->pmPeriod->trigger();
  dialogs.Expect("Введите период в секундах 0..254", IDOK, "255");
  tile->pmPeriod->trigger();
  dialogs.Expect("Введите период в секундах 0..254", IDOK, "254");
  tile->pmPeriod->trigger();
  // Three prompts, two commands: the refused 255 left no trace. A queued period puts the tile into
  // its pending state, with the big red picture shown.
  ASSERT_EQ(w.bench.commands.size(), 2u);
  EXPECT_EQ(w.bench.commands[0].kind, 'T');
  EXPECT_EQ(w.bench.commands[0].value, 255u);
  EXPECT_EQ(w.bench.commands[1].value, 254u);
  EXPECT_TRUE(tile->state().pending);
  EXPECT_FALSE(tile->ImageRedBig->isHidden());

  // EPROM read: 49 bytes refused silently, 48 taken.
  dialogs.Expect("Введите адрес в EPROM", IDOK, "16");
  dialogs.Expect("Введите количество байт 1..48", IDOK, "49");
  tile->pmEPROM->trigger();
  EXPECT_EQ(w.bench.commands.size(), 2u);
  dialogs.Expect("Введите адрес в EPROM", IDOK, "16");
  dialogs.Expect("Введите количество байт 1..48", IDOK, "48");
  tile->pmEPROM->trigger();
  ASSERT_EQ(w.bench.commands.size(), 3u);
  EXPECT_EQ(w.bench.commands[2].kind, 'e');
  EXPECT_EQ(w.bench.commands[2].address, 16);
  EXPECT_EQ(w.bench.commands[2].value, 48u);

  // Both buttons end the prompt.
  ASSERT_TRUE(w.Feed({BreloksStatus(300, ';')}, 1));
  EXPECT_FALSE(tile->state().pending);
  EXPECT_TRUE(tile->ImageRedBig->isHidden());

  // The same number and a slip are no change; another one is queued and
  // blinks.
  dialogs.Expect("Введите новый номер брелка", IDOK, "300");
  tile->pmNumber->trigger();
  dialogs.Expect("Введите новый номер брелка", IDOK, "3O1");
  tile->pmNumber->trigger();
  dialogs.Expect("Введите новый номер брелка", IDOK, "301");
  tile->pmNumber->trigger();
  ASSERT_EQ(w.bench.commands.size(), 4u);
  EXPECT_EQ(w.bench.commands[3].kind, 'N');
  EXPECT_EQ(w.bench.commands[3].value, 301u);
  EXPECT_TRUE(tile->state().renumbering);

  // A calibration line of the EPROM panel writes its 2-byte number.
  ASSERT_TRUE(w.Feed({BreloksPacket({0, 'O', 0x2C, 0x01, 0, 0, 17, 7, 90, 1, 0, 2, 0, 3, 0, 0})}, 1));
  ASSERT_EQ(tile->ListBox1->count(), 3);
  dialogs.Expect("Введите калибровочное число", IDOK, "-2");
  // Row 1 is Y. X lies at 18, so Y is at 18 + 2 = 20, and -2 is 0xFFFE, written as FE FF.
  tile->ListBox1DblClick(1);
  ASSERT_EQ(w.bench.commands.size(), 5u);
  EXPECT_EQ(w.bench.commands[4].kind, 'E');
  EXPECT_EQ(w.bench.commands[4].address, 20);
  EXPECT_EQ(w.bench.commands[4].data, (std::vector<uint8_t>{0xFE, 0xFF}));
  EXPECT_TRUE(tile->Panel1->isHidden());
  EXPECT_EQ(dialogs.Shown()[dialogs.Shown().size() - 1].caption, "Калибровка по оси Y");
}

TEST(Breloks, TheCsvLogWhileChecked) {
  BreloksWindow w;
  ASSERT_TRUE(w.Feed({BreloksStatus(300, '8')}, 1));
  TFrameBrelok* tile = w.window->FindFob(300);
  std::tm fixed{};
  fixed.tm_hour = 13;
  fixed.tm_min = 4;
  fixed.tm_sec = 5;
  fixed.tm_mday = 14;
  fixed.tm_mon = 11;
  // A fixed clock makes the expected lines exact. Months in std::tm count from 0, so 11 is printed
  // as 12.
  tile->Now = [fixed] { return fixed; };
  // Logging starts here, so the message fed earlier is missing from the file. The message without
  // acceleration gives a shorter line of three fields.
  tile->pmToFile->trigger();
  ASSERT_TRUE(w.Feed({BreloksStatus(300, '9'), BreloksStatus(300, '8', false)}, 1));
  std::ifstream in(w.dir.File("300.csv"), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string level = radio_fobs::KeyFobLevelText(110);
  EXPECT_EQ(all.str(), "13:04:05 14/12;110;" + level + ";-32;2;64;\r\n13:04:05 14/12;110;" + level + ";\r\n");
}

TEST(Breloks, F5OpensTheLinkTestWithEveryFob) {
  BreloksWindow w;
  // The link test shows a number as its upper and lower 16 bits, so 21 * 65536 + 300 becomes
  // "21-300" and 7 becomes "0-7".
  ASSERT_TRUE(w.Feed({BreloksStatus(300 + (21u << 16), '8'), BreloksStatus(7, '8')}, 2));
  // CntsTest is global. Were it still set by an earlier test, the check after F5 would prove
  // nothing.
  ASSERT_EQ(CntsTest, nullptr);
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(w.window, &f5);
  ASSERT_NE(CntsTest, nullptr);
  QPointer<TCntsTest> test = CntsTest;
  EXPECT_EQ(test->windowTitle().toStdString(), "Тестирование качества радиосвязи с блоками");
  ASSERT_EQ(test->BlockCount(), 2);
  EXPECT_EQ(test->StringGrid1->item(0, 1)->text().toStdString(), "21-300");
  EXPECT_EQ(test->StringGrid1->item(1, 1)->text().toStdString(), "0-7");
  EXPECT_EQ(w.bench.auto_delete, 1);
  // Opening again brings the same window forward.
  w.window->pmLinkTest->trigger();
  EXPECT_EQ(CntsTest, test.data());
  EXPECT_EQ(w.bench.auto_delete, 1);
  // A fob's packet counts its level.
  test->OnBlockAnswer(BreloksStatus(7, '8'));
  EXPECT_EQ(test->Block(1).Count, 1);
  EXPECT_EQ(test->StringGrid1->item(1, 2)->text().toStdString(), "1");
  testsupport::Screenshot(*test, "cnts_test_fobs");
  // The link test goes with the key-fob window; closing tells the workbench.
  w.window->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return w.window.isNull() && test.isNull(); }));
  EXPECT_TRUE(w.bench.closed);
  EXPECT_EQ(CntsTest, nullptr);
}
