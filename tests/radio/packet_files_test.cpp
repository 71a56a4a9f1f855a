// Packet files, the reception statistics text, the TDV-E state bits and the
// check symbols of a typed request.

#include "radio/packet_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/number_text.h"
#include "radio/receive_path.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

// The CRC is never set, so nothing that uses these records here may depend on it. The level 77 and
// the time are kept beside the packet bytes, and the round trip below reads both back.
std::string PacketFileRecord(uint8_t type, double time) {
  BUFFER_PACKET p;
  p.Packet[0] = 12;
  p.Packet[1] = type;
  p.Info.Level = 77;
  const auto record = radio::MakeSavedPacket(p, time);
  return std::string(record.begin(), record.end());
}

// The packet bytes open the record, so offsets 2 to 4 are the id: number low byte, number high
// byte, year. A one-byte number leaves the high byte at 0.
std::string PacketFileRecordOf(uint8_t type, uint8_t number, uint8_t year) {
  std::string record = PacketFileRecord(type, 46001.0);
  record[2] = static_cast<char>(number);
  record[3] = 0;
  record[4] = static_cast<char>(year);
  return record;
}

}  // namespace

// The one writer of .rpk files from the packet store (the workbench saves
// all records, the counters window those of one meter).
TEST(RadioPacketFiles, StoreSavedAsPacketFileWholeOrFiltered) {
  testsupport::TempDir dir;
  const std::string store = dir.File("Packets.dat"), rpk = dir.File("out.rpk");
  const std::string a = PacketFileRecordOf('g', 7, 20), b = PacketFileRecordOf('S', 8, 20);
  // Three whole 240-byte records, one of them twice, then a tail too short to be a fourth.
  // Duplicates must be kept.
  testsupport::WriteFileBytes(store, a + b + a + std::string(100, 'x'));
  // -1 cannot be a real count, so a save that stores no count is noticed.
  int records = -1;
  ASSERT_EQ(radio::SaveStoreAsPacketFile(store, rpk, 0, &records), radio::PacketFileSave::kSaved);
  EXPECT_EQ(records, 3);
  EXPECT_EQ(testsupport::ReadFileBytes(rpk), radio::PacketFileHeader() + a + b + a) << "the partial record is left out";
  // The filter packs the number in the low 16 bits and the year above them: 0x00140008. The header
  // carries it low byte first, as 08 00 14 00. The filter 0 used above takes every record.
  const uint32_t only_b = 8 | 20u << 16;
  ASSERT_EQ(radio::SaveStoreAsPacketFile(store, rpk, only_b, &records), radio::PacketFileSave::kSaved);
  EXPECT_EQ(records, 1);
  // The length is given because the literal holds zero bytes and would otherwise end at the first
  // one: 12 letters plus 4 id bytes.
  EXPECT_EQ(testsupport::ReadFileBytes(rpk), std::string("RADIOPACKETS\x08\x00\x14\x00", 16) + b);

  // Nothing to save or nothing to read: the older file stays as it was.
  EXPECT_EQ(radio::SaveStoreAsPacketFile(store, rpk, 9 | 20u << 16, &records), radio::PacketFileSave::kNothingToSave);
  EXPECT_EQ(records, 0);
  EXPECT_EQ(radio::SaveStoreAsPacketFile(dir.File("none.dat"), rpk, 0), radio::PacketFileSave::kNoStore);
  EXPECT_EQ(testsupport::ReadFileBytes(rpk).size(), 16u + 240u);
  {
    // A full disk half way: the previous file is kept whole.
    testsupport::ScopedWriteFault full(rpk, 100);
    // All three records would need 16 + 3 x 240 = 736 bytes, so the write breaks off before the
    // end. The caller sees the same result as for a file that cannot be created.
    EXPECT_EQ(radio::SaveStoreAsPacketFile(store, rpk, 0), radio::PacketFileSave::kCreateFailed);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(rpk), std::string("RADIOPACKETS\x08\x00\x14\x00", 16) + b);
}

TEST(RadioPacketFiles, RpkRoundTripAndDamagedFiles) {
  const std::string records = PacketFileRecord('S', 46000.25) + PacketFileRecord('g', 46000.5);
  std::vector<radio::StoredPacket> packets;
  ASSERT_EQ(radio::ParsePacketFile(radio::PacketFileHeader() + records + std::string(100, 'x'), packets),
            radio::PacketFileError::kNone);
  ASSERT_EQ(packets.size(), 2u) << "16 + 2 x 240 + 100 bytes hold two packets";
  EXPECT_EQ(packets[0].packet.Type(), 'S');
  EXPECT_EQ(packets[1].packet.Type(), 'g');
  EXPECT_EQ(packets[1].packet.Info.Level, 77);
  EXPECT_DOUBLE_EQ(packets[1].time, 46000.5);
  // The header has its full 16 bytes and only the twelfth letter differs, so the type is refused
  // and not the length.
  EXPECT_EQ(radio::ParsePacketFile("RADIOPACKETX" + std::string(4, '\0') + records, packets),
            radio::PacketFileError::kWrongType);
  EXPECT_EQ(radio::PacketFileErrorText(radio::PacketFileError::kWrongType), "Выбран неправильный тип файла...");
  EXPECT_EQ(radio::ParsePacketFile("RADIO", packets), radio::PacketFileError::kShort);
  // All 12 letters are right but only one of the 4 id bytes follows, which counts as too short.
  EXPECT_EQ(radio::ParsePacketFile("RADIOPACKETS\1", packets), radio::PacketFileError::kShort);
  EXPECT_EQ(radio::ParseSavedPackets(records.substr(0, 239)).size(), 0u);
  EXPECT_TRUE(radio::IsRpkFileName("/x/a.RpK"));
  EXPECT_FALSE(radio::IsRpkFileName("/x/a.dat"));
}

TEST(RadioPacketFiles, StatisticsText) {
  const std::string separator(1, foundation::SystemDecimalSeparator());
  // The arguments are stored, wrong CRC and lost. A lost packet had a right CRC, so 90 + 5 = 95
  // are right out of 100.
  EXPECT_EQ(radio::RadioStatisticsText(90, 5, 5),
            "Всего пакетов: 100\nПринято пакетов с правильной CRC: 95\nПринято пакетов с неправильной CRC: 5\n"
            "Утеряно (принято, но не было места в буфере): 5\nКачество связи по радио: 95" + separator + "000 %");
  // With no packets there is no total to divide by, so the quality line is left out.
  const std::string zeros = radio::RadioStatisticsText(0, 0, 0);
  EXPECT_EQ(zeros.find("Качество"), std::string::npos);
  // One right packet out of 1001 is 0.0999 %, rounded to three decimals and shown without the
  // leading zero.
  EXPECT_TRUE(radio::RadioStatisticsText(0, 1000, 1).ends_with(": " + separator + "100 %"));
}

TEST(RadioPacketFiles, StateBitsAndCheckSymbols) {
  // 0x45 is 01000101 in binary: lit[] counts from the lowest bit, so 0, 2 and 6 are on.
  const auto v = radio::TdveStateIndicators(0x45);
  EXPECT_TRUE(v.lit[0]);
  EXPECT_TRUE(v.lit[2]);
  EXPECT_TRUE(v.lit[6]);
  EXPECT_FALSE(v.lit[7]);
  EXPECT_EQ(v.tamper_cover, "Крышка блока открыта");
  EXPECT_EQ(v.tamper_external, "Внешний тампер разомкнут");
  EXPECT_EQ(radio::TdveStateIndicators(0).tamper_cover, "Крышка блока закрыта");
  const uint8_t two[] = {0x5A, 0xFF};
  EXPECT_EQ(radio::CheckSymbolsText(two, "58302947"), "");
  const uint8_t three[] = {0x5A, 0xFF, 0x31};
  const std::string text = radio::CheckSymbolsText(three, "58302947");
  EXPECT_EQ(text.rfind("Проверочные символы (пакет-3 байтов): ", 0), 0u);
  char expected[8];
  // The expected bytes come from PacketCheckByte itself, so this pins the layout of the text and
  // not the calculation.
  std::snprintf(expected, sizeof expected, "%02X %02X", radio::PacketCheckByte(0, three, 3, "58302947"),
                radio::PacketCheckByte(1, three, 3, "58302947"));
  EXPECT_TRUE(text.ends_with(expected));
}
