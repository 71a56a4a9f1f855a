// The LoRa packet record and files: the 80-byte record, the running file
// with its rotation, the ".lrpk" files saved (safely) and opened.

#include "radionet/lora/lora_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using namespace radionet_lora;

// The length comes from size() and not from a terminator, so zero bytes inside the text get into
// the record. The fixed time 46000.5 has an exact binary form and can be compared with ==.
LORA_PACKET LoraText(const std::string& text, uint8_t rssi = 100, int8_t snr = 5) {
  return MakeLoraPacket(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), rssi, snr,
                        46000.5);
}

// A failed read is reported with EXPECT and yields what was read so far, because ASSERT can only
// be used in a function returning void.
std::string LoraRead(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes));
  return bytes;
}

// A failed ASSERT leaves only this helper; the calling test goes on and fails at its next look at
// the file.
void LoraWrite(const std::string& path, const std::string& bytes) { ASSERT_TRUE(sys::WriteFileAtomically(path, bytes)); }

TEST(LoraPacketRecord, EightyBytesEveryFieldInItsPlace) {
  const LORA_PACKET p = LoraText("HELLO", 0x91, -7);
  const auto b = LoraPacketBytes(p);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(b[1], 0x91);
  // The signed SNR is stored as its two's complement byte: -7 is 0x100 - 7 = 0xF9.
  EXPECT_EQ(b[2], 0xF9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3]), 5), "HELLO");
  EXPECT_EQ(b[8], 0) << "bytes past the data are zero";
  EXPECT_EQ(b[67], 0);
  double time = 0;
  // The time is copied out with memcpy because byte 68 of a byte array need not be aligned for a
  // double.
  std::memcpy(&time, &b[68], 8);
  EXPECT_EQ(time, 46000.5);
  // The record ends with the row colour in four bytes, low one first: 0xBB, 0xFF, 0xDD, 0.
  EXPECT_EQ(b[76] | b[77] << 8 | b[78] << 16 | b[79] << 24, 0xDDFFBB);
  LORA_PACKET back;
  ASSERT_TRUE(ParseLoraPacket(b, back));
  EXPECT_EQ(back.Length, 5);
  EXPECT_EQ(back.Snr, -7);
  EXPECT_EQ(PacketDataText(back), "HELLO");
  // One byte short of a record is refused, not filled up.
  EXPECT_FALSE(ParseLoraPacket(std::span<const uint8_t>(b.data(), 79), back));
}

TEST(LoraPacketRecord, LevelsAndTexts) {
  // Raw 60 reads as 60 - 164 = -104, and a negative SNR is added on top, giving -107. Raw 150 with
  // SNR 5 uses the slope 16/15 instead: 160 - 164 = -4, with the positive SNR left out.
  EXPECT_NEAR(PacketLevel(60, 0), -104.0, 1e-9);
  EXPECT_NEAR(PacketLevel(60, -3), -107.0, 1e-9);
  EXPECT_NEAR(PacketLevel(150, 5), 150 * 1.0666666666666667 - 164, 1e-9);
  // The level is truncated before 164 is added: -97.6 becomes -97 and gives 67, whereas truncating
  // the sum 66.4 would give 66.
  EXPECT_EQ(PacketLevelSample(-97.6), 67) << "truncated toward zero";
  EXPECT_EQ(PacketLevelSample(-0.4), 164);
  EXPECT_EQ(PacketSnrText(0), "0");
  EXPECT_EQ(PacketSnrText(5), "+5");
  EXPECT_EQ(PacketSnrText(-3), "-3");
  // The explicit length 5 is needed: built from the bare literal, the string would already end at
  // the zero byte and the check would prove nothing.
  LORA_PACKET p = LoraText(std::string("AB\0CD", 5));
  EXPECT_EQ(PacketDataText(p), "AB") << "the data up to the first zero byte";
}

// Text goes over the radio in code page 1251 both ways: a typed Cyrillic
// text leaves as one byte a letter and a received one reads back as typed.
TEST(LoraPacketRecord, TextTravelsInCodePage1251) {
  struct Case {
    std::string typed;
    std::optional<std::string> bytes;
  };
  // The limit of 255 counts bytes on the air, not typed ones. "Ж" with 254 letters is 256 bytes of
  // UTF-8 but 255 in code page 1251, so it passes. A character without a code there makes the
  // whole text fail.
  const Case cases[] = {
      {"MESSAGE 1", std::string("MESSAGE 1")},
      {"Привет", std::string("\xCF\xF0\xE8\xE2\xE5\xF2")},
      {std::string(255, 'x'), std::string(255, 'x')},
      {std::string(256, 'x'), std::nullopt},
      {"Ж" + std::string(254, 'x'), "\xC6" + std::string(254, 'x')},
      {"日本", std::nullopt},
  };
  for (const auto& c : cases) {
    // Twelve bytes keep the trace of the long rows short and split no UTF-8 character here;
    // "Привет" is exactly twelve.
    SCOPED_TRACE(c.typed.substr(0, 12));
    EXPECT_EQ(MessageBytes(c.typed), c.bytes);
  }
  EXPECT_EQ(PacketDataText(LoraText("\xCF\xF0\xE8\xE2\xE5\xF2")), "Привет");
}

TEST(LoraPacketFiles, RotationKeepsOneGeneration) {
  testsupport::TempDir dir;
  LoraWrite(dir.File(kLoraPacketsOld), "old");
  RotateLoraPacketFile(dir.path());
  EXPECT_EQ(LoraRead(dir.File(kLoraPacketsOld)), "old") << "nothing to rotate: the old copy stays";
  LoraWrite(dir.File(kLoraPacketsFile), "this run");
  // An old copy exists by now, so this rotation has to replace it, not merely rename into a free
  // place.
  RotateLoraPacketFile(dir.path());
  EXPECT_FALSE(sys::FileExists(dir.File(kLoraPacketsFile)));
  EXPECT_EQ(LoraRead(dir.File(kLoraPacketsOld)), "this run");
}

TEST(LoraPacketFiles, AppendedRecordsAreWholeEvenOnAFullDisk) {
  testsupport::TempDir dir;
  const std::string path = dir.File(kLoraPacketsFile);
  ASSERT_TRUE(AppendLoraPacket(path, LoraText("ONE")));
  {
    // The limit of 30 falls inside an 80-byte record, so the failed append has a piece to take
    // back. The braces lift the fault before the file is appended to again.
    testsupport::ScopedAppendFault full(path, 30);
    EXPECT_FALSE(AppendLoraPacket(path, LoraText("TWO")));
  }
  EXPECT_EQ(LoraRead(path).size(), 80u) << "the half record is cut back";
  // Records are found by their position alone, so the next one must start at a multiple of 80; 30
  // leftover bytes would shift it and all after it.
  ASSERT_TRUE(AppendLoraPacket(path, LoraText("THREE")));
  EXPECT_EQ(LoraRead(path).size(), 160u);
}

TEST(LoraPacketFiles, SaveWritesMagicZeroAndTheWholeRecords) {
  testsupport::TempDir dir;
  const std::string running = dir.File(kLoraPacketsFile), target = dir.File("run.lrpk");
  // A missing running file and one without a record are told apart, kNoSource against kNothing,
  // but neither may create the target.
  EXPECT_EQ(SaveLrpkFile(running, target), LrpkSave::kNoSource);
  EXPECT_FALSE(sys::FileExists(target));
  LoraWrite(running, "");
  EXPECT_EQ(SaveLrpkFile(running, target), LrpkSave::kNothing);
  EXPECT_FALSE(sys::FileExists(target)) << "no record: no file";
  LoraWrite(dir.File("kept.lrpk"), "an earlier save");
  EXPECT_EQ(SaveLrpkFile(running, dir.File("kept.lrpk")), LrpkSave::kNothing);
  EXPECT_EQ(LoraRead(dir.File("kept.lrpk")), "an earlier save") << "an earlier file is not deleted for nothing";
  for (const char* text : {"A", "BB", "CCC"}) ASSERT_TRUE(AppendLoraPacket(running, LoraText(text)));
  // Twenty stray bytes after three records make 260; only the 240 that form whole records belong
  // in the saved file, behind its 16-byte header.
  std::string with_tail = LoraRead(running) + std::string(20, 'x');
  LoraWrite(running, with_tail);
  ASSERT_EQ(SaveLrpkFile(running, target), LrpkSave::kSaved);
  const std::string saved = LoraRead(target);
  ASSERT_EQ(saved.size(), 16u + 3 * 80u) << "a partial record is left out";
  EXPECT_EQ(saved.substr(0, 12), "LORA_PACKETS");
  EXPECT_EQ(saved.substr(12, 4), std::string(4, '\0'));
  EXPECT_EQ(saved.substr(16), with_tail.substr(0, 240));
  // A full disk half way: the earlier file stays whole.
  ASSERT_TRUE(AppendLoraPacket(running, LoraText("DDDD")));
  {
    // The target would now be 16 + 4 * 80 = 336 bytes, so a limit of 100 stops the write in the
    // middle of the records, after the header.
    testsupport::ScopedWriteFault full(target, 100);
    int error = 0;
    EXPECT_EQ(SaveLrpkFile(running, target, &error), LrpkSave::kFailed);
    EXPECT_NE(error, 0);
  }
  EXPECT_EQ(LoraRead(target), saved);
}

TEST(LoraPacketFiles, OpeningChecksExtensionAndMagic) {
  testsupport::TempDir dir;
  std::string records;
  for (const char* text : {"ONE", "TWO"}) {
    const auto b = LoraPacketBytes(LoraText(text));
    records.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::string file = LrpkFileBytes(records);
  file[12] = 0x7F;  // the header word is not looked at
  // Four bytes are no whole record, so the file must still load as two packets.
  file += "tail";
  LoraWrite(dir.File("A.LRPK"), file);
  LoraWrite(dir.File("b.dat"), file);
  // The magic differs in its last letter only, which means the wrong kind of file. The next file
  // is shorter than the magic and counts as unreadable instead.
  LoraWrite(dir.File("c.lrpk"), "LORA_PACKETX" + file.substr(12));
  LoraWrite(dir.File("d.lrpk"), "LORA_PACK");
  std::vector<LORA_PACKET> packets;
  ASSERT_EQ(LoadLrpkFile(dir.File("A.LRPK"), packets), LrpkLoad::kLoaded);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(PacketDataText(packets[1]), "TWO");
  // The contents are the same as in A.LRPK, so the extension alone decides here; the capitals of
  // that name were accepted.
  EXPECT_EQ(LoadLrpkFile(dir.File("b.dat"), packets), LrpkLoad::kOtherExtension);
  EXPECT_EQ(LrpkLoadMessage(LoadLrpkFile(dir.File("c.lrpk"), packets)), "Выбран неправильный тип файла...");
  EXPECT_EQ(LrpkLoadMessage(LoadLrpkFile(dir.File("d.lrpk"), packets)), "Не удается читать файл...");
  EXPECT_EQ(LrpkLoadMessage(LoadLrpkFile(dir.File("none.lrpk"), packets)), "Не удается открыть файл...");
  EXPECT_EQ(packets.size(), 2u) << "a failed open leaves what was read before";
}

}  // namespace
