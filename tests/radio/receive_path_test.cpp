// The receive path of the workbench: the packet store, the ring of grid
// rows with its filter, the hand-over to open windows, the server line and
// the answer to a battery device that reports.

#include "radio/receive_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "radio/packet_files.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "support/idle_tdve_sender.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

// Feeds small packets with a good CRC into a receive path whose clock, store file, windows, server
// and senders are replaced through its members. ReceivePacket takes a packet the whole way, from
// the store file through the grid row to the windows and answers, while DispatchPacket is called
// directly where only the hand-over matters. Many hooks are lambdas that hold the test's locals by
// reference, so a flag changed between two packets takes effect on the next one. Returned values,
// rows, counts and raw file bytes then tell which stages a packet passed.
BUFFER_PACKET ReceivedSample(uint8_t type, uint8_t year = 21, uint16_t number = 300, uint8_t source = 0) {
  BUFFER_PACKET p;
  std::vector<uint8_t> bytes(12, 0);
  bytes[0] = 12;
  bytes[1] = type;
  bytes[2] = number & 0xFF;
  bytes[3] = number >> 8;
  bytes[4] = year;
  // The CRC comes last because it has to cover the length, type and address bytes set above.
  radio::SetPacketCrc(bytes);
  p.SetPacket(bytes);
  p.Info.Source = source;
  p.Info.Address = 5;
  p.Info.Level = 90;
  return p;
}

// Binary mode keeps the byte count equal to the file size. A file that doesn't exist reads as an
// empty string, so a size check fails and not the helper.
std::string ReceivedFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(RadioReceivePath, StoresEveryPacketAndReusesTheHundredRows) {
  testsupport::TempDir dir;
  radio::RadioReceivePath path;
  path.store_path = dir.File("Packets.dat");
  path.site_names = {"Дом"};
  const double time = 46000.5 + 1234.0 / 86400000.0;  // 12:00:01.234
  // Times count in days, so .5 is noon and a millisecond is 1/86400000. This clock stands on
  // another day than the packet's own time, which lets the checks tell the shown time from the
  // stored one.
  path.Now = [] { return 46001.25; };
  // Rows are numbered from 1 to 100, so packet 100 fills the last row and packet 101 starts again
  // at row 1.
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(path.ReceivePacket(ReceivedSample('S'), time));
  EXPECT_EQ(path.current_row(), 1) << "the 101st shown packet goes into row 1";
  EXPECT_EQ(path.row(1).cells[0], "1>>");
  EXPECT_EQ(path.row(100).cells[0], "100") << "the previous newest row loses its mark";
  EXPECT_EQ(path.row(1).cells[1], "12:00:01.234");
  EXPECT_EQ(path.row(1).cells[6], "Дом$5");
  EXPECT_EQ(path.received_count(), 101);
  const std::string bytes = ReceivedFileBytes(path.store_path);
  ASSERT_EQ(bytes.size(), 101u * 240u);
  double stored = 0;
  // A record has 240 bytes: the 128-byte packet area, the reception info from offset 128 and the
  // time as a double in the last 8, at 232.
  std::memcpy(&stored, bytes.data() + 232, 8);
  EXPECT_DOUBLE_EQ(stored, 46001.25) << "stored with the time of storing";
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 12);
  EXPECT_EQ(static_cast<uint8_t>(bytes[128 + 2]), 90) << "the reception info follows the packet area";
}

// A write of the store cut short by a full disk leaves no half record
// behind, and a half record left by an older program is not kept in front of
// the next one: every record read back is the packet that was stored.
TEST(RadioReceivePath, TheStoreKeepsWholeRecordsAfterAFullDiskOrATornEnd) {
  for (const bool torn_before : {false, true}) {
    SCOPED_TRACE(torn_before ? "a torn end before" : "a full disk");
    testsupport::TempDir dir;
    radio::RadioReceivePath path;
    path.store_path = dir.File("Packets.dat");
    path.Now = [] { return 46001.25; };
    for (uint16_t n = 1; n <= 3; ++n) path.ReceivePacket(ReceivedSample('S', 21, n), 1);
    if (torn_before) {
      // 120 bytes are half a record. If they stayed, the records appended behind them would start
      // 120 bytes off the 240-byte grid and be read back wrongly.
      std::ofstream(path.store_path, std::ios::binary | std::ios::app) << std::string(120, '\x5A');
    } else {
      testsupport::ScopedAppendFault fault(path.store_path, 120);
      EXPECT_FALSE(radio::AppendSavedPacket(path.store_path, ReceivedSample('S', 21, 99), 2));
      EXPECT_EQ(ReceivedFileBytes(path.store_path).size(), 3u * 240u);
      path.ReceivePacket(ReceivedSample('S', 21, 99), 1);  // the rest of the path still runs
      // The count covers packets taken, so it includes number 99, which never reached the file.
      EXPECT_EQ(path.received_count(), 4);
      EXPECT_EQ(ReceivedFileBytes(path.store_path).size(), 3u * 240u);
    }
    for (uint16_t n = 4; n <= 13; ++n) path.ReceivePacket(ReceivedSample('S', 21, n), 1);
    const std::string bytes = ReceivedFileBytes(path.store_path);
    // 3 records from before and 10 after make 13 on both passes; number 99 and the filler are
    // absent.
    EXPECT_EQ(bytes.size(), 13u * 240u);
    const std::vector<radio::StoredPacket> stored = radio::ParseSavedPackets(bytes);
    EXPECT_EQ(stored.size(), 13u);
    // The second condition keeps the index inside the vector when the size check above has failed,
    // since EXPECT doesn't end the test.
    for (uint16_t n = 1; n <= 13 && n <= stored.size(); ++n) {
      const BUFFER_PACKET& p = stored[n - 1].packet;
      EXPECT_EQ(p.Packet[2] | p.Packet[3] << 8, n) << "record " << n;
      EXPECT_EQ(p.Info.Level, 90) << "record " << n;
      EXPECT_DOUBLE_EQ(stored[n - 1].time, 46001.25) << "record " << n;
    }
  }
}

// A sender that never stops: the store grows to its bound and no further
// (a sparse file stands for the million packets before), the operator is
// told once which file is full, and the packets go on being shown and
// handed over.
TEST(RadioReceivePath, TheStoreStopsAtItsBoundWithOneMessageNamingTheFile) {
  testsupport::TempDir dir;
  radio::RadioReceivePath path;
  path.store_path = dir.File("Packets.dat");
  path.Now = [] { return 46001.25; };
  // resize_file needs an existing file, hence the empty one first. The new size leaves room for
  // exactly two records, so 498 of the 500 packets find the store full.
  testsupport::WriteFileBytes(path.store_path, "");
  std::filesystem::resize_file(path.store_path, radio::kPacketStoreLimit - 2 * radio::kSavedPacketSize);
  std::vector<std::string> told;
  path.StoreFull = [&told](const std::string& text) { told.push_back(text); };
  int handed = 0;
  path.GraphValue = [&handed](uint8_t) { ++handed; };
  constexpr int kPackets = 500;
  for (int n = 1; n <= kPackets; ++n) path.ReceivePacket(ReceivedSample('S', 21, static_cast<uint16_t>(n)), 1);
  EXPECT_EQ(std::filesystem::file_size(path.store_path), radio::kPacketStoreLimit);
  EXPECT_TRUE(path.store_full());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Файл " + path.store_path + " достиг предела 240 МБ: новые записи в него не добавляются");
  EXPECT_EQ(path.received_count(), kPackets);
  EXPECT_EQ(handed, kPackets);
  // The last two records stored are the first two packets that came.
  std::ifstream in(path.store_path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(radio::kPacketStoreLimit - 2 * radio::kSavedPacketSize));
  std::string tail(2 * radio::kSavedPacketSize, '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  const std::vector<radio::StoredPacket> stored = radio::ParseSavedPackets(tail);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].packet.Packet[2], 1);
  EXPECT_EQ(stored[1].packet.Packet[2], 2);
}

TEST(RadioReceivePath, RetransmittedPacketsOnlyStoredWhenTheyAreNotTaken) {
  testsupport::TempDir dir;
  radio::RadioReceivePath path;
  path.store_path = dir.File("Packets.dat");
  int handed = 0;
  path.windows.LinkTest = [&handed](const BUFFER_PACKET&) { ++handed; };
  path.enable_retrans = false;
  // The values are written as uint8_t because a braced list in a range-for needs one type, and 'R'
  // and 254 alone would be char and int. A refused packet returns false, yet its record is still
  // added to the store.
  for (uint8_t type : {uint8_t{'R'}, uint8_t{'r'}, uint8_t{254}}) EXPECT_FALSE(path.ReceivePacket(ReceivedSample(type), 1));
  EXPECT_EQ(ReceivedFileBytes(path.store_path).size(), 3u * 240u);
  EXPECT_EQ(path.current_row(), 0);
  EXPECT_EQ(path.received_count(), 0);
  EXPECT_EQ(handed, 0);
}

TEST(RadioReceivePath, FilterShowsOneBlockButEveryPacketIsStoredAndDispatched) {
  radio::RadioReceivePath path;
  int counters = 0;
  path.windows.Counters = [&counters](const BUFFER_PACKET&) { ++counters; };
  path.filter_on = true;
  path.filter_year = 8;
  path.filter_number = 0;
  // False means only that no row was given: this packet of 21-300 still reaches the counters,
  // which is why two are counted below.
  EXPECT_FALSE(path.ReceivePacket(ReceivedSample('S', 21, 300), 1));
  EXPECT_TRUE(path.ReceivePacket(ReceivedSample('S', 8, 0), 1));
  EXPECT_EQ(path.current_row(), 1);
  EXPECT_EQ(counters, 2);
  // With the filter off the block of the filter values gets its mark.
  path.filter_on = false;
  path.ReceivePacket(ReceivedSample('S', 8, 0), 1);
  // Row 2 holds block 8-0, equal to the filter values in both year and number; row 3 differs in
  // the number alone and stays unmarked.
  EXPECT_TRUE(path.row(2).block_mark);
  path.ReceivePacket(ReceivedSample('S', 8, 1), 1);
  EXPECT_FALSE(path.row(3).block_mark);
}

TEST(RadioReceivePath, ServerClientsGetALinePerPacketButNotTheServersOwn) {
  radio::RadioReceivePath path;
  path.site_names = {"Дом"};
  std::vector<std::string> lines;
  bool running = false;
  path.ServerRunning = [&running] { return running; };
  path.SendToAll = [&lines](const std::string& l) { lines.push_back(l); };
  path.ReceivePacket(ReceivedSample('S'), 1);
  EXPECT_TRUE(lines.empty()) << "no server running";
  running = true;
  const BUFFER_PACKET p = ReceivedSample('S');
  path.ReceivePacket(p, 1);
  ASSERT_EQ(lines.size(), 1u);
  // The text after TDVE= joins the site name and the address just as the grid cell does, and RSSI
  // is the Level of the reception info.
  EXPECT_EQ(lines[0], "TDVE=Дом$5,RSSI=90,PACKET=" + radio::PacketHexDigits(p.Bytes()) + "\r\n");
  EXPECT_EQ(lines[0].substr(lines[0].find("PACKET=") + 7, 4), "0C53");
  path.ReceivePacket(ReceivedSample('S', 21, 300, radio::kServerSource), 1);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(RadioReceivePath, RetransmittedPacketIsUnpackedOnceWithItsRetransmitter) {
  radio::RadioReceivePath path;
  std::vector<radio::RETRANS_ADDR> scanned;
  path.windows.FrequencyScanner = [&scanned](const BUFFER_PACKET&, const radio::RETRANS_ADDR& via) {
    scanned.push_back(via);
  };
  BUFFER_PACKET outer = ReceivedSample('R');
  // Bytes 6..8 hold the retransmitter's number and year, byte 9 its zone, and the inner packet
  // starts at byte 11 with its length, then its type. Byte 7 is still 0 from the sample, so the
  // number is 5.
  outer.Packet[6] = 5;
  outer.Packet[8] = 21;
  outer.Packet[9] = 3;
  outer.Packet[11] = 12;
  outer.Packet[12] = 'S';
  path.DispatchPacket(outer, true, radio::ClearRetransAddr());
  // One call is for the outer packet and one for the inner; the second carries the retransmitter
  // in via.
  ASSERT_EQ(scanned.size(), 2u);
  EXPECT_EQ(scanned[1].Enabled, 1);
  EXPECT_EQ(scanned[1].Id.Number, 5);
  EXPECT_EQ(scanned[1].Zone, 3);
  outer.Packet[12] = 'R';
  scanned.clear();
  path.DispatchPacket(outer, true, radio::ClearRetransAddr());
  EXPECT_EQ(scanned.size(), 1u) << "an inner 'R' is not unpacked again";
}

TEST(RadioReceivePath, AReportingFobGetsItsPendingCommandOrTheClosingPacket) {
  radio::RadioTaskQueue tasks;
  std::vector<std::vector<uint8_t>> sent;
  tasks.Tick = [] { return 100u; };
  tasks.SendPacket = [&sent](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
    // Only the first n bytes belong to the packet, and they are copied because the span doesn't
    // own them.
    sent.emplace_back(p.begin(), p.begin() + n);
    return true;
  };
  radio::RadioReceivePath path;
  path.tasks = &tasks;
  const BUFFER_PACKET fob = ReceivedSample(';', 21, 300);
  EXPECT_FALSE(path.AnswerServicePacket(fob)) << "nothing pending, no closing packet asked for";
  tasks.QueueKeyFobPeriod(TTDVE{}, 300 + (21u << 16), 10);
  // Queuing alone sends nothing: the command waits until the fob with the same number and year,
  // 21-300, reports.
  ASSERT_TRUE(sent.empty());
  path.DispatchPacket(fob, true, radio::ClearRetransAddr());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], 'E');
  const auto closing = radio::RadioReceivePath::ClosingPacket(fob.Area());
  EXPECT_EQ(closing[0], 7);
  EXPECT_EQ(closing[1], 0xFF);
  EXPECT_EQ(closing[2], 300 & 0xFF);
  EXPECT_EQ(closing[3], 300 >> 8);
  EXPECT_EQ(closing[4], 21);
  EXPECT_EQ(closing[5], 0);
  EXPECT_TRUE(radio::CheckPacketCrc(closing));
}

TEST(RadioReceivePath, AReplayedRecordingNeverTransmits) {
  radio::RadioTaskQueue tasks;
  int sent = 0;
  tasks.Tick = [] { return 100u; };
  tasks.SendPacket = [&sent](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) {
    ++sent;
    return true;
  };
  tasks.QueueKeyFobPeriod(TTDVE{}, 300 + (21u << 16), 10);
  radio::RadioReceivePath path;
  path.tasks = &tasks;
  int answers = 0, masters = 0, fobs = 0;
  path.windows.TaskAnswer = [&answers](const BUFFER_PACKET&, bool, const radio::RETRANS_ADDR&) { ++answers; };
  int live_masters = 0;
  path.windows.MasterMessage = [&masters, &live_masters](const BUFFER_PACKET&, const radio::RETRANS_ADDR&, bool live) {
    ++masters;
    if (live) ++live_masters;
  };
  path.windows.KeyFobs = [&fobs](const BUFFER_PACKET&) { ++fobs; };
  // The last argument, false, marks each packet as replayed. A command is already queued for
  // 21-300, so the ';' packet would trigger a transmission if it were live.
  for (uint8_t type : {uint8_t{';'}, uint8_t{'V'}, uint8_t{'O'}, uint8_t{'S'}, uint8_t{1}})
    EXPECT_TRUE(path.ReceivePacket(ReceivedSample(type, 21, 300), 1, false));
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(masters, 1) << "a recorded master answer still reaches its tile";
  EXPECT_EQ(live_masters, 0) << "but never as live, so it is not answered";
  EXPECT_EQ(fobs, 2) << "the windows still get the recording";
  EXPECT_EQ(path.current_row(), 5);
  // The same report taken live sends the command, so it was still pending during the replay and
  // the zero above doesn't come from an empty queue.
  path.ReceivePacket(ReceivedSample(';', 21, 300), 1);
  EXPECT_EQ(sent, 1) << "a live report gets its pending command";
}

namespace {

// A receiver that keeps what it is asked to transmit.
class ConfirmTdveSender final : public testsupport::IdleTdveSender {
 public:
  bool Send(std::span<const uint8_t> packet, uint8_t channel) override {
    // Bytes and channel are stored by one call, so the same index in sent and channels belongs to
    // one transmission.
    sent.emplace_back(packet.begin(), packet.end());
    channels.push_back(channel);
    return true;
  }
  bool BlockCommand(uint8_t, uint8_t) override { return true; }
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint8_t> channels;
};

}  // namespace

// "Подтверждать пакеты ретр.": a live 'R' packet for the master goes back,
// cut to 13 bytes and marked, through the receiver that heard it; nothing
// while the box is clear, for a replayed packet or for another addressee.
TEST(RadioReceivePath, RetransPacketsForTheMasterAreConfirmedWhileAsked) {
  ConfirmTdveSender receiver;
  radio::RadioSendPath send;
  send.busy_countdown = 0;  // past the workbench's start
  send.FindReceiver = [&receiver](uint8_t) -> radio::TdveSender* { return &receiver; };
  radio::RadioReceivePath path;
  path.sender = &send;
  bool confirming = false;
  path.ConfirmingRetrans = [&confirming] { return confirming; };

  BUFFER_PACKET outer = ReceivedSample('R', 0, 0);
  // The sample has 12 bytes, but the area behind it is cleared, so 20 can be copied and the added
  // ones start at 0.
  std::vector<uint8_t> bytes(outer.Area().begin(), outer.Area().begin() + 20);
  bytes[0] = 20;
  bytes[5] = 7;
  bytes[6] = 0x2C;  // the retransmitter 21-300 forwarded it in zone 3
  bytes[7] = 0x01;
  bytes[8] = 21;
  bytes[9] = 3;
  bytes[10] = 9;
  bytes[11] = 'S';
  radio::SetPacketCrc(bytes);
  outer.SetPacket(bytes);
  outer.Info.Address = 6;

  path.DispatchPacket(outer, true, radio::ClearRetransAddr());
  EXPECT_TRUE(receiver.sent.empty()) << "the box is clear";
  confirming = true;
  path.DispatchPacket(outer, false, radio::ClearRetransAddr());
  EXPECT_TRUE(receiver.sent.empty()) << "a replayed packet is never confirmed";
  path.DispatchPacket(outer, true, radio::ClearRetransAddr());
  ASSERT_EQ(receiver.sent.size(), 1u);
  const std::vector<uint8_t>& confirm = receiver.sent[0];
  ASSERT_EQ(confirm.size(), 13u);
  EXPECT_EQ(confirm[0], 13);
  EXPECT_EQ(confirm[1], 254);
  // Bytes 2 to 10 go back as received. Byte 11, which held 'S', becomes the mark 1, and byte 12
  // completes the 13.
  EXPECT_EQ(std::vector<uint8_t>(confirm.begin() + 2, confirm.begin() + 11),
            std::vector<uint8_t>(bytes.begin() + 2, bytes.begin() + 11));
  EXPECT_EQ(confirm[11], 1);
  EXPECT_TRUE(radio::CheckPacketCrc(confirm));
  EXPECT_EQ(receiver.channels[0], 6) << "back through the receiver's channel that heard it";

  bytes[3] = 1;  // addressed to a device, not to the master
  // A fresh CRC leaves the address as the one difference: byte 3 makes the number 256, no longer
  // the 0 of the master.
  radio::SetPacketCrc(bytes);
  outer.SetPacket(bytes);
  path.DispatchPacket(outer, true, radio::ClearRetransAddr());
  EXPECT_EQ(receiver.sent.size(), 1u);
}

TEST(RadioReceivePath, CountersOpenOnMeterPacketsOnlyAndEachTakenPacketSounds) {
  radio::RadioReceivePath path;
  std::string opened;
  bool counters_open = false;
  int given = 0;
  int sounds = 0;
  path.windows.AutoOpenCounters = [&opened](const BUFFER_PACKET& p) { opened += static_cast<char>(p.Type()); };
  path.windows.CountersOpen = [&counters_open] { return counters_open; };
  path.windows.Counters = [&given](const BUFFER_PACKET&) { ++given; };
  path.Beep = [&sounds] { ++sounds; };
  // There are 19 types, of which the first nine open the counters. The opened string grows in
  // order of arrival, so comparing it also checks the sequence.
  for (char type : std::string("12345TGSg+ABHOpXZ;V")) path.ReceivePacket(ReceivedSample(static_cast<uint8_t>(type)), 1);
  EXPECT_EQ(opened, "12345TGSg");
  EXPECT_EQ(sounds, 19);
  // An EPROM answer goes to the counters only while their window is open.
  given = 0;
  path.DispatchPacket(ReceivedSample('O'), true, radio::ClearRetransAddr());
  EXPECT_EQ(given, 0);
  counters_open = true;
  path.DispatchPacket(ReceivedSample('O'), true, radio::ClearRetransAddr());
  EXPECT_EQ(given, 1);
  // A retransmitted packet that is not taken makes no sound.
  path.enable_retrans = false;
  path.ReceivePacket(ReceivedSample('R'), 1);
  // Still 19 although two packets went through DispatchPacket in between: the sound belongs to
  // ReceivePacket and comes only for a packet it takes.
  EXPECT_EQ(sounds, 19);
}
