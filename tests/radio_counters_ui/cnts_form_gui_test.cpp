// The radio counters window fed by a stand-in workbench: tiles admitted and
// counted by family, the bold receiver count, the ring that keeps the
// newest packets, the LED by the one-second timer, the hourly archive
// read, deleting the selected tile, the packet history, .rpk files saved
// and loaded, the level graph, the parameter window and the settings.

#include "radiocounters/ui/cnts_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/window_message.h"
#include "platform/safe_file.h"
#include "radio/counters/counter_workbench.h"
#include "radiocounters/ui/cnt_windows.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radiocounters/ui/graph_fon.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"
#include "radio/levels.h"
#include "radio/receive_path.h"
#include "radio/value_texts.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// The workbench as the window sees it: its packet store in a folder of the
// test, and a record of the tasks the tiles queue.
class CntsFakeBench final : public radio_counters::CounterWorkbench {
 public:
  explicit CntsFakeBench(std::string store) : store_(std::move(store)) {}
  // Keeps the address and the count of one queued read. The archive test compares these entries in
  // the order the tile asked for them, so nothing may be sorted or merged here.
  struct Read {
    uint16_t address;
    uint8_t count;
  };
  std::vector<Read> ram_reads;
  int sent = 0, hourly = 0, closed = 0, shortcuts = 0;

  // Answers true, as if the request had been queued, and sends nothing. The reply to a read is
  // therefore whatever the test pushes next as a packet.
  bool QueueRamRead(const TTDVE&, uint32_t, uint16_t address, uint8_t count, const radio::RETRANS_ADDR&) override {
    ram_reads.push_back({address, count});
    return true;
  }
  bool QueueFlashRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return true; }
  void SendNextRamRead(uint32_t) override { ++sent; }
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t) override {}
  // Returns an engaged optional with a default address. Unlike nullopt, it tells the caller that a
  // route was chosen.
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override { ++hourly; }
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return store_; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {"Объект"}; }
  void CountersClosed() override { ++closed; }
  // The comparison adds 1 only when the extra argument is exactly " -cnts", with its leading
  // space. A shortcut asked for with other arguments still returns true but leaves the count at 0.
  bool CreateObjectShortcut(const std::string&, const std::string& extra) override {
    shortcuts += extra == " -cnts";
    return true;
  }

 private:
  std::string store_;
};

// A meter's id has the year in the upper 16 bits and the number in the lower 16: 10 * 65536 + 123
// = 655483. Ids therefore order by year first and by number within a year.
constexpr uint32_t kCntsMeter = 123 + (10u << 16);  // 10-123

// 'G' of block `number`-`year`, model 4, firmware 30, length 30.
BUFFER_PACKET CntsGas(uint16_t number, uint8_t year = 10, uint8_t source = 0, uint8_t level = 100) {
  // The vector starts zeroed at the full packet length, so a field not set below reads as 0.
  // Numbers wider than a byte go low byte first: 0x39, 0x30 is 0x3039 = 12345.
  std::vector<uint8_t> bytes(30, 0);
  bytes[0] = 30;
  bytes[1] = 'G';
  bytes[2] = static_cast<uint8_t>(number & 0xFF);
  bytes[3] = static_cast<uint8_t>(number >> 8);
  bytes[4] = year;
  bytes[5] = 30;
  bytes[10] = 0x39;  // 12345 and 6 tenths
  bytes[11] = 0x30;
  bytes[14] = 6;
  bytes[15] = 21;
  bytes[16] = 36;
  bytes[17] = 4;
  bytes[25] = 0xE8;  // correction 1.000 m3
  bytes[26] = 0x03;
  // The checksum covers the bytes as they stand now, so a new field has to be set above this call.
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET p;
  p.SetPacket(bytes);
  // Source, address and level describe the reception and sit beside the bytes, so changing them
  // needs no new checksum. Two packets differing only here are the same meter heard by two
  // receivers.
  p.Info.Source = source;
  p.Info.Address = 5;
  p.Info.Level = level;
  return p;
}

// Turns the gas packet of meter 10-123 into an answer to a RAM read. Bytes 2 to 4 keep the meter's
// id, which leads the answer to its tile. The length is 10 plus the count, so 36 bytes of data
// give 46 and the last 13 give 23. The data bytes get no values of their own, because the test
// looks at addresses and not at contents.
BUFFER_PACKET CntsRam(uint16_t address, uint8_t count) {
  BUFFER_PACKET p = CntsGas(123);
  p.Packet[0] = static_cast<uint8_t>(10 + count);
  p.Packet[1] = 'A';
  p.Packet[6] = static_cast<uint8_t>(address & 0xFF);
  p.Packet[7] = static_cast<uint8_t>(address >> 8);
  p.Packet[8] = count;
  return p;
}

std::string CntsText(const QLabel* label) { return label->text().toStdString(); }

// A cell without an item reads as an empty string, so an expected "" holds both for a cell never
// filled and for one filled with no text.
std::string CntsCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Delivers at once the window messages already posted to the form, and no other kind of event.
// Timers and deferred deletions do not run here, so a test that waits for a window to disappear
// has to use PumpEventsUntil.
void CntsFlush(TCnts* form) { QCoreApplication::sendPostedEvents(form, TWindowMessageEvent::EventType()); }

// Member order matters: the folder comes first because the workbench and the settings file take
// their paths from it, and it is removed last. The form uses both the workbench and the settings,
// so it has to go before them.
struct CntsStand {
  CntsStand() : bench(dir.File("Packets.dat")) {
    testsupport::EnsureApp();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    form = new TCnts(nullptr, bench, ini.get());
    form->show();
  }
  // The window may already have closed and deleted itself. The QPointer is null then, and deleting
  // null does nothing.
  ~CntsStand() { delete form.data(); }
  // Writes the whole store anew from pairs of packet and time, replacing an earlier one. Times
  // count days, so a fraction of .25 is 06:00 and .75 is 18:00. The ASSERT leaves only this
  // helper: the calling test runs on after a failed write.
  void StorePackets(const std::vector<std::pair<BUFFER_PACKET, double>>& records) {
    std::string bytes;
    for (const auto& [p, t] : records) {
      const auto s = radio::MakeSavedPacket(p, t);
      bytes.append(reinterpret_cast<const char*>(s.data()), s.size());
    }
    ASSERT_TRUE(sys::WriteFileAtomically(dir.File("Packets.dat"), bytes));
  }
  testsupport::TempDir dir;
  CntsFakeBench bench;
  std::unique_ptr<TFastIniFile> ini;
  QPointer<TCnts> form;
};

}  // namespace

TEST(CntsForm, AGasMeterMakesOneTileCountedByItsFamily) {
  CntsStand s;
  ASSERT_EQ(Cnts, s.form.data());
  EXPECT_EQ(s.form->windowTitle().toStdString(), "Доступные счетчики");
  const BUFFER_PACKET g = CntsGas(123);
  // The packet is handled later through the event loop, which is why the tile is awaited and not
  // looked up at once.
  s.form->PushPacket(g);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return s.form->CounterCount() == 1; }));
  TFrameCnt* tile = s.form->FindCounter(kCntsMeter);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->objectName().toStdString(), "FrameCnt1");
  EXPECT_EQ(CntsText(tile->LabelId), "№10-123");
  EXPECT_EQ(CntsText(tile->LabelVolume), "V=" + radio::CounterVolumeText(g.Area()) + " м3");
  const auto& d = tile->data();
  ASSERT_TRUE(d.ValueValid[0] && d.ValueValid[1] && d.ValueValid[2]);
  // Bytes 25 and 26 hold 0x03E8 = 1000 thousandths, so the second value is exactly 1.0 below the
  // first. The tolerance covers rounding alone.
  EXPECT_NEAR(d.Value[1], d.Value[0] - 1.0, 1e-9);
  EXPECT_EQ(CntsText(s.form->StatusBar1[0]), "Счетчиков: 1");
  EXPECT_EQ(CntsText(s.form->StatusBar1[2]), "Ирбас-УВ: 1");
  EXPECT_TRUE(tile->ImageLed->isVisibleTo(tile));
  EXPECT_TRUE(tile->LabelBlockRssiCnt->isHidden());

  // The same meter through a second receiver: the bold count "2".
  s.form->PushPacket(CntsGas(123, 10, 1, 60));
  // The id is the same and just Info.Source differs, so the count of receivers grows to 2 while
  // the count of tiles stays at 1.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !tile->LabelBlockRssiCnt->isHidden(); }));
  EXPECT_EQ(CntsText(tile->LabelBlockRssiCnt), "2");
  EXPECT_TRUE(tile->LabelBlockRssiCnt->font().bold());
  EXPECT_EQ(s.form->CounterCount(), 1);
  // An acknowledgement of an unknown block makes no tile.
  BUFFER_PACKET ack = CntsGas(7);
  ack.Packet[1] = '+';
  s.form->PushPacket(ack);
  CntsFlush(s.form);
  EXPECT_EQ(s.form->CounterCount(), 1);
  testsupport::Screenshot(*s.form, "cnts_form");
}

TEST(CntsForm, TheRingKeepsTheNewestPacketsAndReportsEachSurplusTake) {
  CntsStand s;
  // The event queue gets no turn inside the loop, so nothing is taken from the ring while 200
  // packets go in. Flushing after each push would leave 200 tiles and never overrun the ring.
  for (uint16_t n = 1; n <= 200; ++n) s.form->PushPacket(CntsGas(n));
  CntsFlush(s.form);
  // The ring holds 127 unread packets: the 73 oldest went.
  ASSERT_EQ(s.form->CounterCount(), 127);
  // 200 - 127 = 73 packets were overwritten, so the first tile is number 74. The tiles follow the
  // order of arrival, and tile i shows number 74 + i.
  EXPECT_EQ(s.form->GetCounter(0)->data().IdValue(), 74u + (10u << 16));
  EXPECT_EQ(s.form->GetCounter(126)->data().IdValue(), 200u + (10u << 16));
  EXPECT_EQ(CntsText(s.form->StatusBar1[6]), "Ошибка выбора пакета из буфера...");
  EXPECT_EQ(CntsText(s.form->StatusBar1[0]), "Счетчиков: 127");
}

TEST(CntsForm, LedFollowsTheSecondsAndTheHourlyArchiveIsReadInChunks) {
  CntsStand s;
  // With the real timer stopped, the direct calls below are the only seconds that pass. A stray
  // tick would shift the limits checked here by one.
  s.form->Timer1->stop();
  s.form->PushPacket(CntsGas(123));
  CntsFlush(s.form);
  TFrameCnt* tile = s.form->FindCounter(kCntsMeter);
  ASSERT_NE(tile, nullptr);
  // After 60 seconds without a packet the LED is still lit; the 61st call turns it grey.
  for (int i = 0; i < 60; ++i) s.form->Timer1Timer();
  EXPECT_TRUE(tile->ImageLed->isVisibleTo(tile));
  s.form->Timer1Timer();
  EXPECT_FALSE(tile->ImageLed->isVisibleTo(tile));
  EXPECT_TRUE(tile->ImageLedGray->isVisibleTo(tile));
  // Calls 62 to 121 are 60 more seconds. The grey LED has then had its own minute and goes out as
  // well, leaving neither picture.
  for (int i = 62; i <= 121; ++i) s.form->Timer1Timer();
  EXPECT_FALSE(tile->ImageLed->isVisibleTo(tile));
  EXPECT_FALSE(tile->ImageLedGray->isVisibleTo(tile));

  // Puts the tile in the middle of an archive read that is waiting for address 1022, without going
  // through the menu.
  tile->data().HourArchStep = 1;
  // Each answer makes the tile ask for the address 36 further on: 1022 + 36 = 1058, and so on up
  // to 1166 + 36 = 1202. The last request is for 13 bytes, so the read covers 5 * 36 + 13 = 193
  // bytes, from 1022 to 1214.
  const uint16_t answers[] = {1022, 1058, 1094, 1130, 1166};
  for (uint16_t a : answers) {
    s.form->PushPacket(CntsRam(a, 36));
    CntsFlush(s.form);
  }
  // An answer at another address is ignored.
  s.form->PushPacket(CntsRam(1058, 36));
  CntsFlush(s.form);
  // The sixth answer repeated 1058 while the tile was waiting for 1202. Five requests and five
  // sends show that it neither moved the read on nor started a request again.
  ASSERT_EQ(s.bench.ram_reads.size(), 5u);
  const uint16_t requested[] = {1058, 1094, 1130, 1166, 1202};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s.bench.ram_reads[i].address, requested[i]);
  EXPECT_EQ(s.bench.ram_reads[4].count, 13);
  EXPECT_EQ(s.bench.sent, 5);
  EXPECT_EQ(s.bench.hourly, 0);
  // The short answer completes the 193 bytes, and only now is the archive shown, once.
  s.form->PushPacket(CntsRam(1202, 13));
  CntsFlush(s.form);
  EXPECT_EQ(s.bench.hourly, 1);
  EXPECT_TRUE(tile->ImageLed->isVisibleTo(tile)) << "every packet lights the LED again";
}

TEST(CntsForm, DeletingTheSelectedTileHidesFrameParametersAndItsLog) {
  CntsStand s;
  s.form->PushPacket(CntsGas(123));
  s.form->PushPacket(CntsGas(5, 21));
  CntsFlush(s.form);
  TFrameCnt* tile = s.form->FindCounter(kCntsMeter);
  ASSERT_NE(tile, nullptr);
  // This one call selects the tile, puts the frame around it and opens the parameter window.
  s.form->ShapeToFrame(tile, true);
  EXPECT_EQ(s.form->Selected, tile);
  EXPECT_FALSE(s.form->Shape1->isHidden());
  ASSERT_NE(CntInfo, nullptr);
  EXPECT_EQ(CntInfo->windowTitle().toStdString(), "Счетчик № 10-123");
  EXPECT_EQ(CntsCell(CntInfo->StringGrid1, 0, 0), "Идентификатор");
  EXPECT_EQ(CntsCell(CntInfo->StringGrid1, 0, 1), "№ 10-123");
  EXPECT_EQ(CntsCell(CntInfo->StringGrid1, 10, 0), "Нескорр.объём") << "a corrected IRBAS-UV's rows";
  EXPECT_EQ(CntsCell(CntInfo->StringGrid1, 17, 1), "Норма");
  testsupport::Screenshot(*CntInfo, "cnts_info");
  // The window is deleted through the event loop some time after the key press. The QPointer turns
  // null at that moment, so it can be watched where a plain pointer would dangle.
  QPointer<TCntInfo> info = CntInfo;
  s.form->ShowPacketHistory(kCntsMeter);
  ASSERT_FALSE(s.form->PanelLog->isHidden());

  // The key event goes straight to the form, so the test does not depend on which widget has the
  // keyboard focus.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(s.form, &del);
  CntsFlush(s.form);
  EXPECT_EQ(s.form->CounterCount(), 1);
  EXPECT_EQ(s.form->FindCounter(kCntsMeter), nullptr);
  EXPECT_EQ(s.form->Selected, nullptr);
  EXPECT_TRUE(s.form->Shape1->isHidden());
  EXPECT_TRUE(s.form->PanelLog->isHidden()) << "the log showed the deleted meter";
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return info.isNull(); }));
  // Delete without a selection does nothing.
  QCoreApplication::sendEvent(s.form, &del);
  CntsFlush(s.form);
  EXPECT_EQ(s.form->CounterCount(), 1);
}

TEST(CntsForm, HistoryFilterAndPacketFiles) {
  CntsStand s;
  const BUFFER_PACKET own = CntsGas(123);
  const BUFFER_PACKET other = CntsGas(5, 21);
  // Two records of meter 10-123 stand around one of 21-5, so a history filtered by the first meter
  // has to skip a record in the middle.
  s.StorePackets({{own, 46000.25}, {other, 46000.5}, {own, 46000.75}});
  s.form->ShowPacketHistory(kCntsMeter);
  ASSERT_EQ(s.form->StringGridLog->rowCount(), 2);
  // The numbering follows the rows shown and not the places in the store: the third record is row
  // 2 of the filtered log.
  EXPECT_EQ(CntsCell(s.form->StringGridLog, 1, 0), "2");
  EXPECT_EQ(CntsCell(s.form->StringGridLog, 1, 6), "Объект$5");
  EXPECT_TRUE(s.form->pmToFile->isEnabled());
  // A double click opens the stored packet of the row in a viewer, with
  // its time of day and level.
  FormViewPacket = nullptr;
  // The argument counts rows from 1, so 2 is the last row. Its record has the time 46000.75, and
  // 0.75 of a day is 18:00:00.
  s.form->StringGridLogDblClick(2);
  ASSERT_NE(FormViewPacket, nullptr);
  QPointer<TFormViewPacket> viewer = FormViewPacket;
  EXPECT_EQ(viewer->LabelTime->text().toStdString(), "18:00:00");
  EXPECT_EQ(viewer->LabelLevel->text().toStdString(), radio::RssiToText(100, true) + " дБ");
  delete viewer.data();
  // Live packets of other meters stay out of the filtered log.
  s.form->PushPacket(other);
  CntsFlush(s.form);
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 2);
  s.form->PushPacket(own);
  CntsFlush(s.form);
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 3);

  // Saved with the filter, loaded back with it.
  const std::string rpk = s.dir.File("meter.rpk");
  testsupport::ScriptedDialogs dialogs;
  // Answers are queued before the call that needs them, because the dialogs run inside that call.
  // They are used in the order they were queued.
  dialogs.Expect("", IDOK, rpk);
  s.form->pmToFileClick();
  ASSERT_TRUE(std::filesystem::exists(rpk));
  // A head of 16 bytes and two records of 240 give 496. The log shows three rows by now, but the
  // live one is not in the store and so not in the file.
  EXPECT_EQ(std::filesystem::file_size(rpk), 16u + 2 * 240u);
  // Reads the store again without a filter. The three rows are the three stored records; the live
  // packets logged before are gone from the grid.
  s.form->ShowPacketHistory(0);
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 3);
  dialogs.Expect("", IDOK, rpk);
  s.form->pmFromFileClick();
  // The filter had just been set to 0, so the meter's id can only have come back from the file.
  EXPECT_EQ(s.form->LogFilter(), kCntsMeter);
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 2);
  EXPECT_FALSE(s.form->pmToFile->isEnabled());

  // A save that matches nothing leaves no file.
  s.form->ShowPacketHistory(99);
  EXPECT_FALSE(s.form->pmToFile->isEnabled());
  const std::string none = s.dir.File("none.rpk");
  dialogs.Expect("", IDOK, none);
  // The menu item is disabled here, so the handler is called directly to reach the case of a save
  // without a single matching record.
  s.form->pmToFileClick();
  EXPECT_FALSE(std::filesystem::exists(none));

  // A wrong head: its box with the file name as caption, and an empty log.
  const std::string wrong = s.dir.File("wrong.rpk");
  std::string bytes = testsupport::ReadFileBytes(rpk);
  // The replacement is as long as the text it replaces, 12 characters. The size of the file stays
  // right, and only the name in its head can be the reason for the refusal.
  bytes.replace(0, 12, "RADIOPACKETX");
  testsupport::WriteFileBytes(wrong, bytes);
  dialogs.Expect("", IDOK, wrong);
  dialogs.Expect("Выбран неправильный тип файла...", IDOK);
  s.form->pmFromFileClick();
  EXPECT_EQ(dialogs.Shown().back().caption, wrong);
  // An empty log still has one blank row, so the row count alone does not tell it from a log with
  // one packet. The cell in column 1 does.
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 1);
  EXPECT_EQ(CntsCell(s.form->StringGridLog, 0, 1), "");
  // The next live packet fills the blank row.
  s.form->ShowPacketHistory(0);
  s.form->ClearLog();
  s.form->PushPacket(own);
  CntsFlush(s.form);
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 1);
  EXPECT_NE(CntsCell(s.form->StringGridLog, 0, 1), "");
  // A partial last record is left out.
  testsupport::WriteFileBytes(wrong, testsupport::ReadFileBytes(rpk).substr(0, 16 + 240 + 100));
  dialogs.Expect("", IDOK, wrong);
  s.form->pmFromFileClick();
  // The file has 16 + 240 + 100 = 356 bytes: one whole record and 100 bytes of the next one's 240.
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 1);
  EXPECT_NE(CntsCell(s.form->StringGridLog, 0, 1), "");
  // A file that cannot be made or opened: its box, the file name as caption.
  const std::string nowhere = s.dir.File("no/such/folder/x.rpk");
  dialogs.Expect("", IDOK, nowhere);
  dialogs.Expect("Не удается создать файл...", IDOK);
  s.form->pmToFileClick();
  EXPECT_EQ(dialogs.Shown().back().caption, nowhere);
  EXPECT_EQ(dialogs.Shown().back().flags & MB_ICONERROR, static_cast<unsigned>(MB_ICONERROR));
  dialogs.Expect("", IDOK, nowhere);
  dialogs.Expect("Не удается открыть файл...", IDOK);
  s.form->pmFromFileClick();
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 1) << "the log stays as it was";
  EXPECT_NE(CntsCell(s.form->StringGridLog, 0, 1), "");
  // "Очистить" without a selected meter: the store goes, the log stays.
  s.form->pmClearPackets->trigger();
  CntsFlush(s.form);
  EXPECT_FALSE(std::filesystem::exists(s.dir.File("Packets.dat")));
  EXPECT_EQ(s.form->StringGridLog->rowCount(), 1);
  EXPECT_NE(CntsCell(s.form->StringGridLog, 0, 1), "");
}

TEST(CntsForm, LevelGraphsAverageAsAskedAndLeaveWhenClosed) {
  CntsStand s;
  s.StorePackets({{CntsGas(123, 10, 0, 34), 46000.25}, {CntsGas(123, 10, 0, 113), 46000.5}});
  testsupport::ScriptedDialogs dialogs;
  // A count outside 0..256 is refused with the range and opens no graph.
  for (const char* typed : {"-1", "300"}) {
    // Every refused value takes two dialogs, the question and the message with the range. The
    // question is not asked again afterwards.
    dialogs.Expect("Введите число отсчетов для осреднения", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 256", IDOK);
    s.form->ShowLevelGraph(kCntsMeter, true);
    EXPECT_TRUE(s.form->Graphs.empty()) << typed;
  }
  dialogs.Expect("Введите число отсчетов для осреднения", IDOK, "256");
  s.form->ShowLevelGraph(kCntsMeter, true);
  ASSERT_EQ(s.form->Graphs.size(), 1u);
  TGraphFon* graph = s.form->Graphs[0];
  EXPECT_EQ(graph->Averaging(), 256);
  EXPECT_EQ(graph->GradientStart, 0xFFD8B0u);
  EXPECT_EQ(graph->windowTitle().toStdString(), "Радиоблок: 10-123");
  ASSERT_EQ(graph->Points().size(), 2u);
  // With 256 asked for and two points present, the average runs over what there is: (34 + 113) / 2
  // = 73.5. In decibels that is 39.5 * 45 / 79 - 97 = 22.5 - 97 = -74.5.
  EXPECT_NEAR(graph->Points()[1].db, (73.5 - 34) * 45 / 79 - 97, 1e-9);
  // Live packets of the meter reach it.
  s.form->PushPacket(CntsGas(123));
  CntsFlush(s.form);
  EXPECT_EQ(graph->Points().size(), 3u);
  testsupport::Screenshot(*graph, "cnts_level_graph");
  graph->close();
  // The graph leaves the list only when the event loop has run, and the plain pointer above must
  // not be used after that.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return s.form->Graphs.empty(); }));
}

TEST(CntsForm, ClicksSelectTheTileOpenItsMessageAndTheWorkbenchRenumbersIt) {
  CntsStand s;
  s.form->PushPacket(CntsGas(123));
  CntsFlush(s.form);
  TFrameCnt* tile = s.form->FindCounter(kCntsMeter);
  ASSERT_NE(tile, nullptr);
  // Sends a left press straight to one child widget, 2 pixels inside its corner. There is no
  // release, so whatever follows is the effect of the press alone.
  auto press = [](QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  press(tile->LabelBlockRssiCnt);
  EXPECT_EQ(s.form->Selected, nullptr) << "the receiver count does not select";
  press(tile->LabelId);
  EXPECT_EQ(s.form->Selected, tile);
  // The frame stands 2 pixels outside the tile on every side. Both rectangles are in the same
  // coordinates, so they can be compared directly.
  EXPECT_EQ(s.form->Shape1->geometry(), tile->geometry().adjusted(-2, -2, 2, 2));

  tile->data().InfoTitle = "Время";
  tile->data().InfoLines = {"Текущее время:", "12:00:00 01/02/2024"};
  tile->data().ImageInfo = true;
  // The data were changed by hand, so the tile has to redraw itself from them before its message
  // picture can be pressed.
  tile->Refresh();
  press(tile->ImageInfo);
  CntsFlush(s.form);
  ASSERT_NE(CntMsg, nullptr);
  EXPECT_EQ(CntMsg->windowTitle().toStdString(), "Время");
  ASSERT_EQ(CntMsg->ListBox1->count(), 2);
  EXPECT_EQ(CntMsg->ListBox1->item(1)->text().toStdString(), "12:00:00 01/02/2024");
  testsupport::Screenshot(*CntMsg, "cnts_message");

  // Both fields get values other than zero, so the zeros checked below can only come from the
  // renumbering.
  tile->data().NumberBlink = 1;
  tile->data().PendingCount = 3;
  // The message carries the old id first and the new one second. The tile stays the same object
  // and is found under the new id from then on.
  foundation::PostWindowMessage(s.form, 1428, kCntsMeter, 124 + (10 << 16));
  CntsFlush(s.form);
  EXPECT_EQ(tile->LabelId->text().toStdString(), "№10-124");
  EXPECT_EQ(tile->data().NumberBlink, 0);
  EXPECT_EQ(tile->data().PendingCount, 0);
  EXPECT_TRUE(tile->ImageOK->isHidden());
  EXPECT_EQ(s.form->FindCounter(kCntsMeter), nullptr);
}

TEST(CntsForm, OrderByNumberAndTheMenus) {
  CntsStand s;
  s.form->PushPacket(CntsGas(5, 21));
  s.form->PushPacket(CntsGas(123));
  CntsFlush(s.form);
  // Before sorting the tiles stand as they arrived. 21-5 has the greater id although its number is
  // smaller, because the year is in the upper bits.
  ASSERT_EQ(s.form->GetCounter(0)->data().IdValue(), 5u + (21u << 16));
  const int first_left = s.form->GetCounter(0)->x();
  s.form->pmOrder->trigger();
  EXPECT_EQ(s.form->GetCounter(0)->data().IdValue(), kCntsMeter);
  // Sorting moves the tiles themselves: the one now first takes the place where the former first
  // one stood.
  EXPECT_EQ(s.form->GetCounter(0)->x(), first_left);
  EXPECT_GT(s.form->GetCounter(1)->x(), first_left);
  std::vector<std::string> items;
  for (QAction* a : s.form->PopupMenu1->actions()) {
    if (!a->isSeparator()) items.push_back(a->text().toStdString());
  }
  const std::vector<std::string> expected = {"Таблица счетчиков",
                                             "Расставить в порядке возрастания номеров",
                                             "Отчет по номерам счетчиков",
                                             "Отчет по качеству связи со счетчиками",
                                             "Полный отчет",
                                             "Тестирование качества радиосвязи с блоками",
                                             "Показать все радиопакеты",
                                             "Крупные картинки", "Поверх остальных окон",
                                             "Показывать таблицу параметров при выборе счётчика",
                                             "Создать ярлык окна на рабочем столе"};
  EXPECT_EQ(items, expected);
  EXPECT_EQ(s.form->pmBigSize->shortcut(), QKeySequence(Qt::Key_F5));
  items.clear();
  for (QAction* a : s.form->PopupMenu2->actions()) {
    if (!a->isSeparator()) items.push_back(a->text().toStdString());
  }
  EXPECT_EQ(items.size(), 8u);
  EXPECT_EQ(items.front(), "Спрятать панель");
  EXPECT_EQ(items[2], "Экспорт");
  EXPECT_EQ(items.back(), "Показать график с осреднением");
}

TEST(CntsForm, SettingsAreKeptAndTheWorkbenchIsToldOfTheClose) {
  {
    CntsStand s;
    // With an empty settings file the large pictures are on. The trigger below turns them off, so
    // the value saved differs from the default.
    EXPECT_TRUE(s.form->pmBigSize->isChecked());
    s.form->PushPacket(CntsGas(123));
    CntsFlush(s.form);
    s.form->pmBigSize->trigger();
    EXPECT_EQ(s.form->FindCounter(kCntsMeter)->width(), 69);
    s.form->pmShowOnClick->setChecked(true);
    EXPECT_EQ(LobusPassword, -1);
    LobusPassword = 4321;
    s.form->pmShortCut->trigger();
    EXPECT_EQ(s.bench.shortcuts, 1);
    // Esc closes the window.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The settings are written and the workbench is told while the key event is still being
    // handled, so both can be checked at once. The window itself is deleted later, through the
    // event loop.
    QCoreApplication::sendEvent(s.form, &esc);
    EXPECT_EQ(s.bench.closed, 1);
    EXPECT_EQ(s.ini->ReadBool("Cnts", "BigSize", true), false);
    EXPECT_EQ(s.ini->ReadBool("Cnts", "ShowOnClick", false), true);
    EXPECT_EQ(s.ini->ReadInteger("Cnts", "LobusPassword", -1), 4321);
    // The password is a global that outlives the window, so it is put back for the tests that run
    // after this one in the same process.
    LobusPassword = -1;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return s.form.isNull(); }));
    EXPECT_EQ(Cnts, nullptr);
  }
}

// A TDV-K block whose sensors report "could not read" (85) and "shorted"
// (130): the tile's temperature line says so in the words of the other
// radio windows and stays inside the tile.
TEST(CntsForm, ATemperatureCodeIsNamedAndStaysInsideTheTile) {
  CntsStand s;
  for (const uint8_t code : {uint8_t{85}, uint8_t{130}}) {
    SCOPED_TRACE(code);
    // Gives each code its own meter, 10-285 and 10-330, so the second pass waits for a new tile
    // instead of finding the first one.
    const uint16_t number = static_cast<uint16_t>(200 + code);
    BUFFER_PACKET p = CntsGas(number);
    // Takes over the first 23 bytes of a gas packet, then changes length, type and temperature.
    // The checksum is made anew because it has to match the shorter packet.
    std::vector<uint8_t> bytes(p.Packet, p.Packet + 23);
    bytes[0] = 23;
    bytes[1] = '3';
    bytes[19] = code;
    radio::SetPacketCrc(bytes);
    p.SetPacket(bytes);
    s.form->PushPacket(p);
    TFrameCnt* tile = nullptr;
    // The condition stores the tile as it looks for it, so the pointer is set as soon as the wait
    // succeeds.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return (tile = s.form->FindCounter(number + (10u << 16))) != nullptr; }));
    const std::string line = "T=" + radio::TemperatureCodeText(code);
    EXPECT_EQ(tile->data().LabelTemp.text, line);
    const QLabel* label = tile->LabelTemp;
    const int drawn = label->fontMetrics().horizontalAdvance(label->text());
    // Works out where a centred text begins. A text wider than its label gives a negative half and
    // sticks out equally on both sides, so its two ends are compared with the tile and not with
    // the label.
    const int left = label->x() + (label->width() - drawn) / 2;
    EXPECT_GE(left, 0) << CntsText(label);
    EXPECT_LE(left + drawn, tile->width()) << CntsText(label);
  }
  EXPECT_EQ(radio::TemperatureCodeText(85), "Не удалось прочитать");
  EXPECT_EQ(radio::TemperatureCodeText(130), "Датчик закорочен");
  testsupport::Screenshot(*s.form, "cnts_temperature_codes");
}
