// The meter tile's record: packet dispatch, counter-block and service
// packets, gas-meter messages and archive reads, external meters, the
// parameter texts and alarm levels, the LED.

#include "radio/counters/meter_tile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "radio/counters/counter_workbench.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"

namespace {

using radio_counters::MeterTile;

// Copies the bytes to the packet from offset 0 without a bounds check, so a list must fit the
// buffer. Bytes that are not given keep what the default constructor left. Receiver 1 and level 90
// are the ordinary case; a test passes others when the receiver or the level matters.
BUFFER_PACKET TilePacket(std::initializer_list<uint8_t> bytes, uint8_t level = 90, uint8_t source = 1) {
  BUFFER_PACKET p;
  size_t i = 0;
  for (uint8_t b : bytes) p.Packet[i++] = b;
  p.Info.Source = source;
  p.Info.Level = level;
  return p;
}

// A packet of `type` from block 21-300 (0x012C), version `version`, with
// `length` and the given bytes from offset 10 on.
BUFFER_PACKET TileTyped(uint8_t type, uint8_t version, uint8_t length, std::initializer_list<uint8_t> from10 = {}) {
  // The six header bytes are length, type, block number low byte first, year and firmware version:
  // 0x2C, 0x01, 21 reads as 1 * 256 + 44 = 300 of year 21. Bytes 6 to 9 are not set here, so a
  // test that needs an address there writes it afterwards.
  BUFFER_PACKET p = TilePacket({length, type, 0x2C, 0x01, 21, version});
  size_t i = 10;
  for (uint8_t b : from10) p.Packet[i++] = b;
  p.Info.Source = 1;
  p.Info.Level = 90;
  return p;
}

// Records the tasks the tile queues and the archive views it opens.
class TileFakeBench final : public radio_counters::CounterWorkbench {
 public:
  // One queued read: kind 'a' is a RAM read and 'm' a flash read, the same letters as the request
  // types. The order in the vector is the order in which the tile asked.
  struct Read {
    char kind;
    uint32_t id;
    uint16_t address;
    uint8_t count;
  };
  std::vector<Read> reads;
  std::vector<std::string> calls;
  int hourly_shown = 0, daily_shown = 0;

  // The receiver and the route are dropped, so these tests check what is read and from which
  // block, not the way it travels. Returning true stands for a queue that accepted the read.
  bool QueueRamRead(const TTDVE&, uint32_t id, uint16_t address, uint8_t count, const radio::RETRANS_ADDR&) override {
    reads.push_back({'a', id, address, count});
    return true;
  }
  bool QueueFlashRead(const TTDVE&, uint32_t id, uint16_t address, uint8_t count,
                      const radio::RETRANS_ADDR&) override {
    reads.push_back({'m', id, address, count});
    return true;
  }
  void SendNextRamRead(uint32_t) override { calls.push_back("send a"); }
  void SendNextFlashRead(uint32_t) override { calls.push_back("send m"); }
  void DeleteFlashReadTasks(uint32_t) override { calls.push_back("delete m"); }
  // Cleared: the operator cancels the choice of route.
  bool route_chosen = true;
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override {
    if (!route_chosen) return std::nullopt;
    // A default route record means direct, which differs from the empty optional above: that one
    // means no route was chosen and must stop the command.
    return radio::RETRANS_ADDR{};
  }
  void ShowHourlyArchive(const MeterTile&) override { ++hourly_shown; }
  void ShowDailySelection(const MeterTile&) override { ++daily_shown; }
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "12345678"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return true; }
};

// An 'A' RAM answer at `address` with `count` data bytes, each `fill`.
BUFFER_PACKET TileRamAnswer(uint16_t address, uint8_t count, uint8_t fill, uint8_t version = 30) {
  // An answer has nine bytes before its data: the address is in bytes 6 and 7, low byte first, the
  // count in byte 8, and data byte i at offset 9 + i. For address 1022 (0x03FE) bytes 6 and 7 are
  // 0xFE and 0x03.
  BUFFER_PACKET p = TileTyped('A', version, static_cast<uint8_t>(10 + count));
  p.Packet[6] = static_cast<uint8_t>(address & 0xFF);
  p.Packet[7] = static_cast<uint8_t>(address >> 8);
  p.Packet[8] = count;
  for (int i = 0; i < count; ++i) p.Packet[9 + i] = fill;
  return p;
}

}  // namespace

// These defaults let a tile be drawn before any packet arrived. The -1 in the choice and order
// fields stands for nothing set, since 0 could be a real value, and the password bytes start as
// 0xFF.
TEST(MeterTileRecord, FreshTileShowsNothingYet) {
  MeterTile tile;
  EXPECT_EQ(tile.LabelId.text, "---");
  EXPECT_EQ(tile.LabelVolume.text, "-");
  EXPECT_EQ(tile.LabelTemp.text, "-");
  EXPECT_EQ(tile.Led, radio_counters::TileLed::kNone);
  EXPECT_EQ(tile.Kind, radio_counters::kKindUnknown);
  EXPECT_EQ(tile.ReceiverChoice, -1);
  EXPECT_EQ(tile.ReportOrder, -1);
  EXPECT_EQ(tile.Merc230Password[0], 0xFF);
}

TEST(MeterTileRecord, LongGasMessageSetsVolumeNetAndCorrection) {
  MeterTile tile;
  // Count 12345 with tenths 6: 12.3456 m3; correction 1500 thousandths.
  BUFFER_PACKET g = TileTyped('G', 23, 30, {0x39, 0x30, 0, 0, 6, 21, 36, 4, 0x10, 5, 0, 0, 2, 0, 0, 0xDC, 0x05, 0, 0});
  tile.ProcessPacket(g, 45000.5, nullptr);
  EXPECT_EQ(tile.Kind, radio_counters::kKindIrbas);
  EXPECT_EQ(tile.LabelId.text, "№21-300");
  EXPECT_EQ(tile.LabelVolume.text, "V=" + radio::CounterVolumeText(g.Area()) + " м3");
  EXPECT_EQ(tile.LabelVolume.text, "V=" + radio::FixedText(12.3456, 5) + " м3");
  ASSERT_TRUE(tile.ValueValid[0] && tile.ValueValid[1] && tile.ValueValid[2]);
  EXPECT_NEAR(tile.Value[2], 1.5, 1e-9);
  // Value 0 is the total, value 2 the correction and value 1 the net volume, here 12.3456 - 1.5 =
  // 10.8456. A tolerance is used because the values are doubles built from integer parts.
  EXPECT_NEAR(tile.Value[1], tile.Value[0] - tile.Value[2], 1e-9);
  EXPECT_EQ(tile.LabelTemp.text, "T=" + radio::FixedText(21.5, 1) + " °C");
  EXPECT_EQ(tile.LabelTemp.color, radio_counters::kTileBlack);
  EXPECT_EQ(tile.WorkHours, 5);
  EXPECT_EQ(tile.SabotageHours, 2);
  EXPECT_EQ(tile.Led, radio_counters::TileLed::kGreen);
  EXPECT_NE(tile.Hint.find("Счетчик газа"), std::string::npos);
  EXPECT_NE(tile.Hint.find("\nУровень="), std::string::npos);

  MeterTile short_tile;
  // Length 29 is the short form, which ends before the hour counters and the correction. The total
  // is still valid, but without a correction there is no net volume, so value 1 must stay marked
  // as not valid.
  short_tile.ProcessPacket(TileTyped('G', 23, 29, {1, 0, 0, 0, 0, 0, 30, 7, 0}), 1, nullptr);
  EXPECT_TRUE(short_tile.ValueValid[0]);
  EXPECT_FALSE(short_tile.ValueValid[1]);
  EXPECT_EQ(short_tile.Kind, radio_counters::kKindLobus) << "model 7 is a LOBUS";
  // The whole degrees are padded to two digits. Cutting the first character off the formatted 0.0
  // keeps the decimal separator that FixedText chose, so the expectation does not depend on which
  // one it is.
  EXPECT_EQ(short_tile.LabelTemp.text, "T=00" + radio::FixedText(0.0, 1).substr(1) + " °C");
  EXPECT_EQ(short_tile.LabelTemp.color, radio_counters::kTileMaroon);
}

TEST(MeterTileRecord, AcknowledgementKeepsIdentifierAndCountsDown) {
  MeterTile tile;
  tile.ProcessPacket(TileTyped('1', 30, 20, {5, 0, 0, 0, 6, 0, 0, 0, 0}), 1, nullptr);
  tile.PendingCount = 1;
  // The number, year and version in this acknowledgement are deliberately foreign. A tile that
  // copied them would change its label and firmware version, while the level, the time and the
  // receiver have to be taken from it.
  BUFFER_PACKET ack = TilePacket({10, '+', 0x99, 0x99, 99, 77}, 40, 2);
  tile.ProcessPacket(ack, 2, nullptr);
  EXPECT_EQ(tile.LabelId.text, "№21-300");
  EXPECT_EQ(tile.Version, 30);
  EXPECT_EQ(tile.Level, 40);
  EXPECT_EQ(tile.LastHeard, 2);
  EXPECT_EQ(tile.PendingCount, 0);
  EXPECT_FALSE(tile.ImageOK);
  tile.ProcessPacket(ack, 3, nullptr);
  EXPECT_EQ(tile.PendingCount, 0) << "never below 0";
  EXPECT_TRUE(tile.ShowsReceiverCount) << "the '+' came through a second block";
}

TEST(MeterTileRecord, CounterBlockFirmwareDecidesStatesBatteryAndContacts) {
  struct Case {
    uint8_t version;
    bool battery, aux;
    std::string hint;
  };
  // The versions sit on both sides of each limit: battery and auxiliary contact appear from 4, the
  // auxiliary contact is gone again at 70, and 95 is another board. The state bytes are the same
  // in each run, so the firmware version alone makes the difference.
  const Case cases[] = {{3, false, false, "Блок ТДВ-К"},
                        {4, true, true, "Блок ТДВ-К"},
                        {69, true, true, "Блок ТДВ-К"},
                        {70, true, false, "Блок ТДВ-К (плата NOR-275)"},
                        {95, true, false, "Блок ТДВ-К (из платы VLT)"}};
  for (const Case& c : cases) {
    MeterTile tile;
    // Byte 16: battery 33 (3.3 V), aux and external contacts open.
    tile.ProcessPacket(TileTyped('S', c.version, 20, {10, 3, 150, 0, 0x13, 6, 0xC0 | 33, 1, 0x40}), 1, nullptr);
    // The kind comes from byte 17 of the service packet, which is 1 here. In the tests below 4
    // there gives a gas meter and 3 a retransmitter.
    EXPECT_EQ(tile.Kind, radio_counters::kKindTdvk) << int(c.version);
    EXPECT_EQ(tile.BatteryValid != 0, c.battery) << int(c.version);
    EXPECT_EQ(tile.AuxContactValid != 0, c.aux) << int(c.version);
    if (c.battery) EXPECT_EQ(tile.Battery, 33);
    // Just the start of the hint is compared, because more text may follow the device name.
    EXPECT_EQ(tile.Hint.substr(0, c.hint.size()), c.hint) << int(c.version);
    if (c.version == 3) EXPECT_FALSE(tile.ExtContactValid);
    if (c.version == 95) EXPECT_FALSE(tile.ExtContactValid) << "VLT boards keep no contact in byte 18";
    if (c.version == 70) EXPECT_TRUE(tile.ExtContactValid && tile.ExtContact) << "bit 6 of the state";
    if (c.version == 4) EXPECT_TRUE(tile.AuxContact && tile.ExtContact);
  }
}

TEST(MeterTileRecord, GasMeterServicePacketFillsTheEpromSettings) {
  MeterTile tile;
  tile.ProcessPacket(TileTyped('S', 30, 20, {7, 2, 0xFF, 0xFF, 0x21, 12, 0, 4, 0x01}), 1, nullptr);
  EXPECT_EQ(tile.Kind, radio_counters::kKindIrbas);
  // Bytes 10 and 11 of the service packet go to EPROM cells 59 and 60, and bytes 14 and 15 to
  // cells 65 and 66, so the tile knows these settings without an EPROM read.
  EXPECT_EQ(tile.Eprom[59], 7);
  EXPECT_EQ(tile.Eprom[60], 2);
  // The period is kept as each byte followed by its complement. Low byte 0xFF gives 0xFF, 0x00.
  // The high byte loses its top bit first, so 0xFF becomes 0x7F with complement 0x80.
  EXPECT_EQ(tile.Eprom[61], 0xFF);
  EXPECT_EQ(tile.Eprom[62], 0x00);
  EXPECT_EQ(tile.Eprom[63], 0x7F);
  EXPECT_EQ(tile.Eprom[64], 0x80);
  EXPECT_EQ(tile.Eprom[65], 0x21);
  EXPECT_EQ(tile.Eprom[66], 12);
  EXPECT_TRUE(tile.PeriodValid && tile.TimeoutValid && tile.ProfileValid);
  EXPECT_TRUE(tile.CommandMenu);
  EXPECT_EQ(tile.ParamText(18), "Разряжена") << "gas state bit 0";

  MeterTile retrans;
  // Code 3 in byte 17 makes this a retransmitter: it is filed under the counter block kind, and
  // the hint is what tells it apart.
  retrans.ProcessPacket(TileTyped('S', 30, 20, {7, 2, 0, 0, 0, 0, 0, 3, 0}), 1, nullptr);
  EXPECT_EQ(retrans.Kind, radio_counters::kKindTdvk);
  EXPECT_EQ(retrans.Hint.rfind("Ретранслятор ИРБАС-УВ", 0), 0u);
}

TEST(MeterTileRecord, CounterDataKeepsTheOtherPairAndShowsRetransmitterLines) {
  MeterTile tile;
  tile.ProcessPacket(TileTyped('1', 30, 20, {100, 0, 0, 0, 0x2C, 0x01, 21, 0, 0}), 1, nullptr);
  tile.ProcessPacket(TileTyped('2', 30, 20, {3, 0, 0, 0, 4, 0, 0, 0, 0}), 2, nullptr);
  // Packet '1' carries values 0 and 1, packet '2' values 2 and 3. The second packet must leave the
  // first pair alone, or half of the readings would vanish with each report.
  EXPECT_EQ(tile.Value[0], 100);
  EXPECT_EQ(tile.Value[2], 3);
  EXPECT_EQ(tile.Value[3], 4);
  EXPECT_EQ(tile.LabelVolume.text, "V=100 имп.");
  EXPECT_EQ(tile.DataCount, 2);
  // After this service packet the same '1' bytes are read differently: 100 is a packet count, and
  // the second number, 21 * 65536 + 300, is the identifier of the block heard last.
  tile.ProcessPacket(TileTyped('S', 30, 20, {7, 2, 0, 0, 0, 0, 0, 3, 0}), 3, nullptr);
  tile.ProcessPacket(TileTyped('1', 30, 20, {100, 0, 0, 0, 0x2C, 0x01, 21, 0, 0}), 4, nullptr);
  EXPECT_EQ(tile.LabelVolume.text, "Пак=100");
  EXPECT_EQ(tile.LabelTemp.text, "От=21-300");
}

TEST(MeterTileRecord, ExternalMeters) {
  // Mercury 230: serials A, B, C.
  MeterTile m230;
  // The serial starts at byte 11 with its low byte first, the code is byte 15 and the small test
  // value is byte 18.
  auto merc230 = [](uint8_t serial_low, uint8_t code, uint8_t value) {
    return TileTyped('5', 12, 22, {0xDD, serial_low, 0, 0, 0, code, 0, 0, value, 0});
  };
  m230.ProcessPacket(merc230(1, 1, 10), 1, nullptr);
  m230.ProcessPacket(merc230(2, 1, 20), 2, nullptr);
  m230.ProcessPacket(merc230(3, 2, 30), 3, nullptr);
  EXPECT_EQ(m230.Kind, radio_counters::kKindMerc230);
  EXPECT_EQ(m230.LabelVolume.text, "SN:" + radio::MercurySerialToText(1));
  EXPECT_EQ(m230.LabelTemp.text, "SN:" + radio::MercurySerialToText(2));
  ASSERT_EQ(m230.MercElements.size(), 3u) << "serial C went into the list only";
  EXPECT_EQ(m230.MercElements[2].Serial, 3u);
  // A known serial with the same code updates its entry in place: the list stays at three and the
  // first value goes from 10 to 11.
  m230.ProcessPacket(merc230(1, 1, 11), 4, nullptr);
  EXPECT_EQ(m230.MercElements.size(), 3u);
  EXPECT_EQ(m230.MercElements[0].Value, 11u);

  // Mercury 203: no answer.
  MeterTile m203;
  // Here the serial is high byte first: 0x30, 0x39 is 12345. The reading is in decimal digits, two
  // per byte, so 00 01 23 45 means 123.45 with two decimals.
  BUFFER_PACKET answered = TileTyped('5', 12, 34, {0xDC, 0, 0, 0x30, 0x39, 0, 0, 0x00, 0x01, 0x23, 0x45});
  m203.ProcessPacket(answered, 1, nullptr);
  EXPECT_TRUE(m203.ValueValid[0]);
  EXPECT_NEAR(m203.Value[0], 123.45, 1e-9);
  EXPECT_EQ(m203.LabelTemp.text, "Доступен");
  EXPECT_EQ(m203.LabelVolume.text, "SN:12345");
  BUFFER_PACKET silent = answered;
  // Only byte 16 changes; the serial and the digits remain in the packet. The tile must still drop
  // its values, because a reading kept from before would look current.
  silent.Packet[16] = 0xFF;
  m203.ProcessPacket(silent, 2, nullptr);
  EXPECT_EQ(m203.LabelTemp.text, "Нет ответа");
  EXPECT_EQ(m203.LabelTemp.color, radio_counters::kTileRed);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(m203.ValueValid[static_cast<size_t>(i)]);
    EXPECT_EQ(m203.Value[static_cast<size_t>(i)], 0);
  }

  // OTLD: U=3.6 В and an empty volume.
  MeterTile otld;
  otld.ProcessPacket(TileTyped('5', 12, 22, {2, 36, 0, 0, 0, 0, 0, 0, 0}), 1, nullptr);
  EXPECT_EQ(otld.Kind, radio_counters::kKindOtld);
  EXPECT_EQ(otld.LabelTemp.text, "U=3.6 В");
  EXPECT_EQ(otld.LabelVolume.text, "V=");
  EXPECT_FALSE(otld.ValueValid[0]);

  // A Mercury 230 tile turning into a 203 loses both lines first.
  m230.ProcessPacket(answered, 5, nullptr);
  EXPECT_EQ(m230.Kind, radio_counters::kKindMerc203);
  EXPECT_EQ(m230.LabelVolume.text, "SN:12345");
}

TEST(MeterTileRecord, ParameterTextsAndLevels) {
  // Titles exist for 0 to 49. An index outside that range, negative ones included, gives an empty
  // text.
  EXPECT_EQ(radio_counters::CounterParamTitle(50), "");
  EXPECT_EQ(radio_counters::CounterParamTitle(-1), "");
  EXPECT_EQ(radio_counters::CounterParamTitle(49), "Джампер ТДВ-К");
  EXPECT_EQ(radio_counters::CounterParamTitle(1), "Идентификатор");

  struct BatteryCase {
    uint8_t battery;
    const char* text;
    int level;
  };
  // Values are tenths of a volt. 25 and 26 are the two sides of the discharged text, yet 26 still
  // raises level 1, so a normal text does not imply a quiet alarm level. At 35 the level is 0.
  for (const BatteryCase& c : {BatteryCase{25, "Разряжена", 2}, {26, "Норма", 1}, {35, "Норма", 0}}) {
    MeterTile block;
    block.ProcessPacket(TileTyped('S', 30, 20, {7, 2, 0, 0, 0, 0, c.battery, 1, 0}), 1, nullptr);
    EXPECT_EQ(block.ParamText(18), c.text) << int(c.battery);
    EXPECT_EQ(block.ParamAlarmLevel(18), c.level) << int(c.battery);
    EXPECT_EQ(block.ParamText(19), radio::FixedText(c.battery * 0.1, 1) + " B");
    EXPECT_EQ(block.ParamAlarmLevel(19), c.level);
    EXPECT_EQ(block.ParamText(32), "7 сек");
    EXPECT_EQ(block.ParamText(1), "№ 21-300");
  }

  // A year counts as 365 days, 8760 hours, so 8761 is one year and one hour. Zero days are written
  // once a year precedes them, whereas leading zero units are left out, as for 40 and 5 hours.
  EXPECT_EQ(radio_counters::WorkHoursText(8761), "1 год 0 дн 1 ч");
  EXPECT_EQ(radio_counters::WorkHoursText(40), "1 дн 16 ч");
  EXPECT_EQ(radio_counters::WorkHoursText(5), "5 ч");

  MeterTile irbas7;
  // Firmware 7 is heard with a volume message alone, and still parameters 30 to 33 have texts: the
  // tile supplies fixed values for it. The counter block further down, at version 30 without a
  // service packet, shows blanks instead.
  irbas7.ProcessPacket(TileTyped('G', 7, 29, {1, 0, 0, 0, 0, 20, 36, 4, 0}), 1, nullptr);
  EXPECT_EQ(irbas7.ParamText(30), "3600 сек");
  EXPECT_EQ(irbas7.ParamText(31), "6");
  EXPECT_EQ(irbas7.ParamText(32), "2 сек");
  EXPECT_EQ(irbas7.ParamText(33), "1");

  MeterTile irbas_zero;
  irbas_zero.ProcessPacket(TileTyped('S', 30, 20, {7, 2, 0, 0, 0, 0, 0, 4, 0}), 1, nullptr);
  EXPECT_EQ(irbas_zero.ParamText(30), "0 сек - нет передачи");

  MeterTile block_no_service;
  block_no_service.ProcessPacket(TileTyped('1', 30, 20, {1, 0, 0, 0, 0, 0, 0, 0, 0}), 1, nullptr);
  for (int i = 30; i <= 41; ++i) EXPECT_EQ(block_no_service.ParamText(i), "") << i;

  MeterTile hours;
  // 87601 hours is one hour more than ten years of 8760, which is the highest level. The fields
  // are set directly together with their valid flags, as no packet is needed to judge them.
  hours.WorkHours = 87601;
  hours.WorkHoursValid = 1;
  hours.SabotageHours = 25;
  hours.SabotageHoursValid = 1;
  EXPECT_EQ(hours.ParamAlarmLevel(43), 2);
  EXPECT_EQ(hours.ParamAlarmLevel(44), 1);
  hours.Temp1Valid = 1;
  for (auto [t, level] : {std::pair{-10, 2}, {50, 2}, {0, 1}, {33, 1}, {20, 1}, {10, 0}}) {
    // The temperature is stored as an unsigned byte holding a signed value: -10 is kept as 246.
    // Reading it without the sign would turn frost into great heat.
    hours.Temp1 = static_cast<uint8_t>(static_cast<int8_t>(t));
    EXPECT_EQ(hours.ParamAlarmLevel(14), level) << t;
  }
}

TEST(MeterTileRecord, LedGoesGreyAfterSixtySecondsAndOffAfterAHundredTwenty) {
  MeterTile tile;
  tile.LedOn();
  // Sixty ticks leave the LED green and the 61st turns it grey. The second loop brings the total
  // to exactly 120, still grey, and the 121st tick switches it off.
  for (int s = 1; s <= 60; ++s) tile.Tick();
  EXPECT_EQ(tile.Led, radio_counters::TileLed::kGreen);
  tile.Tick();
  EXPECT_EQ(tile.Led, radio_counters::TileLed::kGray);
  for (int s = 62; s <= 120; ++s) tile.Tick();
  EXPECT_EQ(tile.Led, radio_counters::TileLed::kGray);
  tile.Tick();
  EXPECT_EQ(tile.Led, radio_counters::TileLed::kNone);
}

TEST(MeterTileRecord, HourlyArchiveReadsItsChunksInOrder) {
  TileFakeBench bench;
  MeterTile tile;
  // The gas message comes first because kind and firmware decide whether the tile has an archive.
  // It queues nothing itself; setting the step to 1 then stands for a first chunk already
  // requested.
  tile.ProcessPacket(TileTyped('G', 30, 29, {1, 0, 0, 0, 0, 20, 36, 4, 0}), 1, &bench);
  ASSERT_TRUE(tile.HasArchive());
  tile.HourArchStep = 1;
  // A wrong address while waiting for the first chunk: ignored.
  tile.ProcessPacket(TileRamAnswer(1058, 36, 1), 2, &bench);
  EXPECT_TRUE(bench.reads.empty());
  EXPECT_EQ(tile.HourArchStep, 1);
  const uint16_t addresses[] = {1022, 1058, 1094, 1130, 1166};
  for (int i = 0; i < 5; ++i) {
    tile.ProcessPacket(TileRamAnswer(addresses[i], 36, static_cast<uint8_t>(i + 1)), 3, &bench);
    ASSERT_EQ(bench.reads.size(), static_cast<size_t>(i + 1));
  }
  // Each answer asks for the chunk 36 bytes further on, so the list is the previous one shifted by
  // one: 1022 + 36 = 1058, up to 1202. The last read takes 13 bytes instead of 36.
  const uint16_t expected[] = {1058, 1094, 1130, 1166, 1202};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bench.reads[static_cast<size_t>(i)].address, expected[i]);
    EXPECT_EQ(bench.reads[static_cast<size_t>(i)].count, i == 4 ? 13 : 36);
    EXPECT_EQ(bench.reads[static_cast<size_t>(i)].id, tile.IdValue());
  }
  EXPECT_EQ(bench.hourly_shown, 0);
  BUFFER_PACKET last = TileRamAnswer(1202, 13, 6);
  // Byte 21 is data byte 12, the last of the 13. The buffer takes 5 * 36 + 12 = 192 bytes, and
  // this extra one is kept in its own field.
  last.Packet[21] = 0xAB;
  tile.ProcessPacket(last, 4, &bench);
  EXPECT_EQ(bench.hourly_shown, 1);
  EXPECT_EQ(tile.HourArchStep, 0);
  EXPECT_EQ(tile.HourArchExtra, 0xAB);
  ASSERT_EQ(tile.HourArchBuf.size(), 192u);
  EXPECT_EQ(tile.HourArchBuf[0], 1);
  EXPECT_EQ(tile.HourArchBuf[179], 5);
  EXPECT_EQ(tile.HourArchBuf[191], 6);

  MeterTile old;
  old.ProcessPacket(TileTyped('G', 21, 29, {1, 0, 0, 0, 0, 20, 36, 4, 0}), 1, &bench);
  old.HourArchStep = 1;
  // The answer is given version 21 too, since the helper would otherwise put 30 in it.
  old.ProcessPacket(TileRamAnswer(1022, 36, 1, 21), 2, &bench);
  EXPECT_EQ(old.HourArchStep, 0) << "firmware 21 keeps no archive";
}

// The route of the next chunk asked and the choice cancelled: the read ends
// there, and nothing more goes to the meter (never the rest sent direct).
TEST(MeterTileRecord, ACancelledRouteEndsAnArchiveRead) {
  TileFakeBench bench;
  MeterTile tile;
  tile.ProcessPacket(TileTyped('G', 30, 29, {1, 0, 0, 0, 0, 20, 36, 4, 0}), 1, &bench);
  ASSERT_TRUE(tile.HasArchive());
  bench.route_chosen = false;
  tile.HourArchStep = 1;
  // This is the right first chunk, so the tile wants the second one and asks for a route. Without
  // one the step must return to 0, or a later RAM answer would be taken as part of this read.
  tile.ProcessPacket(TileRamAnswer(1022, 36, 1), 2, &bench);
  EXPECT_TRUE(bench.reads.empty());
  EXPECT_EQ(tile.HourArchStep, 0);

  tile.DaySelDays = {3, 5};
  tile.DaySelCount = 2;
  tile.DaySelStep = 1;
  BUFFER_PACKET m = TileTyped('M', 30, 20);
  // A daily record's address is 0x8000 plus the number of days back, low byte first: 3 and 0x80
  // give 0x8003, the first selected day.
  m.Packet[6] = 3;
  m.Packet[7] = 0x80;
  tile.ProcessPacket(m, 3, &bench);
  EXPECT_TRUE(bench.reads.empty());
  EXPECT_EQ(tile.DaySelStep, 0);
  ASSERT_FALSE(bench.calls.empty());
  // A flash read that is cancelled clears its tasks from the queue, just as a finished one does,
  // but the daily view is not opened.
  EXPECT_EQ(bench.calls.back(), "delete m");
  EXPECT_EQ(bench.daily_shown, 0);
}

TEST(MeterTileRecord, DailySelectionAndClockAnswer) {
  TileFakeBench bench;
  MeterTile tile;
  tile.ProcessPacket(TileTyped('G', 30, 29, {1, 0, 0, 0, 0, 20, 36, 4, 0}), 1, &bench);
  tile.DaySelDays = {3, 5};
  tile.DaySelCount = 2;
  tile.DaySelStep = 1;
  BUFFER_PACKET m = TileTyped('M', 30, 20);
  m.Packet[6] = 3;
  m.Packet[7] = 0x80;
  m.Packet[9] = 0x11;
  tile.ProcessPacket(m, 2, &bench);
  ASSERT_EQ(bench.reads.size(), 1u);
  EXPECT_EQ(bench.reads[0].kind, 'm');
  // The next address follows the selection and not the previous address: after day 3 comes day 5,
  // so 0x8004 is skipped.
  EXPECT_EQ(bench.reads[0].address, 0x8005);
  m.Packet[6] = 5;
  m.Packet[9] = 0x22;
  tile.ProcessPacket(m, 3, &bench);
  EXPECT_EQ(bench.daily_shown, 1);
  EXPECT_EQ(tile.DaySelStep, 0);
  // Records are 8 bytes each and are stored by position in the selection, so the second day starts
  // at index 8 although it is day 5.
  EXPECT_EQ(tile.DaySelRecords[0], 0x11);
  EXPECT_EQ(tile.DaySelRecords[8], 0x22);
  EXPECT_EQ(bench.calls.back(), "delete m");

  MeterTile block;
  block.ProcessPacket(TileTyped('1', 70, 20, {1, 0, 0, 0, 0, 0, 0, 0, 0}), 1, &bench);
  // This mark makes the tile read the four RAM bytes as its clock, in seconds since the start of
  // 2010. Four zero bytes are therefore midnight of 1 January 2010.
  block.WaitTime = 1;
  block.PendingCount = 1;
  block.ProcessPacket(TileRamAnswer(0, 4, 0), 2, &bench);
  EXPECT_EQ(block.PendingCount, 0) << "two decrements, never below 0";
  EXPECT_EQ(block.InfoTitle, "Время");
  ASSERT_EQ(block.InfoLines.size(), 2u);
  EXPECT_EQ(block.InfoLines[1], "00:00:00 01/01/2010");
  EXPECT_TRUE(block.ImageInfo);
}
