// Firmware files: hex text, file names, the Intel HEX and S-record loaders
// (cross-checked against srec_cat converting the same files), the chooser
// and the header step.
#include "controllers/firmware_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "support/firmware_folder.h"
#include "support/hex_records.h"
#include "support/program_log.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

using testsupport::HexFileOf;
using testsupport::HexRecord;
using testsupport::PatternBytes;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Turns file contents read as a string into bytes that can be compared with an image.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The rows fix three rules. A digit left without a partner becomes the high half of a byte, so
// "ABC" gives AB C0. A character that is no hex digit counts as 0, so "1g2" is read as the pairs
// 1,0 and 2,0. The maximum counts bytes written, not characters read.
TEST(HexPairsToBytes, Table) {
  struct Case {
    const char* text;
    int maximum;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"0A1b", 8, {0x0A, 0x1B}}, {"ABC", 8, {0xAB, 0xC0}}, {"zz", 8, {0x00}},      {"A1B2", 1, {0xA1}},
      {"", 8, {}},               {"1g2", 8, {0x10, 0x20}}, {"FFFF", 0, {}},        {"7", 4, {0x70}},
  };
  for (const Case& c : cases) {
    uint8_t buffer[8];
    // The filler shows a write past the returned count. The check below reads buffer[n], so a row
    // must give fewer than 8 bytes to stay inside the buffer.
    std::memset(buffer, 0xEE, sizeof buffer);
    const int n = HexPairsToBytes(c.text, buffer, c.maximum);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), c.bytes) << c.text;
    EXPECT_EQ(buffer[n], 0xEE) << c.text << ": wrote past the count";
  }
}

// The name must hold two numbers after its first underscore, separated by another one. The part
// before may be empty, leading zeros are dropped, and whatever follows the second number is
// ignored. An empty or non-numeric part refuses the name, and so does a number too large for
// int32_t.
TEST(ParseFirmwareFileName, Table) {
  struct Case {
    const char* name;
    bool ok;
    int32_t identity, version;
  };
  const Case cases[] = {
      {"dev_119_23.hex", true, 119, 23}, {"dev_119.hex", false, 0, -1},  {"lzi_119_023_b.hex", true, 119, 23},
      {"_5_6", true, 5, 6},              {"a_b_1.hex", false, 0, -1},    {"a__1.hex", false, 0, -1},
      {"dev119_23.hex", false, 0, -1},   {"a_1_99999999999.hex", false, 0, -1},
  };
  for (const Case& c : cases) {
    // These starting values are also what the refused rows expect, so the function must leave both
    // outputs alone on failure, even when the first number could be read, as in
    // "a_1_99999999999.hex".
    int32_t identity = 0, version = -1;
    EXPECT_EQ(ParseFirmwareFileName(c.name, identity, version), c.ok) << c.name;
    EXPECT_EQ(identity, c.identity) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
  }
}

// srec_cat's binary image of the file's main memory (configuration records
// at 0x300000 left out), filled with 0xFF from 0 to the data's end.
std::vector<uint8_t> SrecCatImage(const testsupport::TempDir& dir, const std::string& hex) {
  // Two conversions are needed: the first only shows where the data ends, the second fills the
  // holes up to that size. The end of an excluded range is not part of it, so 0x300000 to 0x300020
  // leaves out exactly 32 bytes.
  const std::string plain = dir.File("plain.bin"), filled = dir.File("filled.bin");
  EXPECT_TRUE(testsupport::RunProgram(
      {"srec_cat", "-disable-sequence-warnings", hex, "-intel", "-exclude", "0x300000", "0x300020", "-o", plain, "-binary"}));
  const size_t size = ReadFileBytes(plain).size();
  // Without the fill the holes would not hold the 0xFF that LoadHexImage puts there, and the
  // comparison would fail on a good image.
  EXPECT_TRUE(testsupport::RunProgram({"srec_cat", "-disable-sequence-warnings", hex, "-intel", "-exclude", "0x300000", "0x300020", "-fill",
                                       "0xFF", "0", std::to_string(size), "-o", filled, "-binary"}));
  return Bytes(ReadFileBytes(filled));
}

// Keeps only the 32 configuration bytes, moves them down to address 0 and fills the gaps with
// 0x00. Configuration bytes a file does not give must therefore come out of LoadHexImage as zero,
// unlike the main image, where they are 0xFF.
std::vector<uint8_t> SrecCatConfig(const testsupport::TempDir& dir, const std::string& hex) {
  const std::string out = dir.File("config.bin");
  EXPECT_TRUE(testsupport::RunProgram({"srec_cat", "-disable-sequence-warnings", hex, "-intel", "-crop", "0x300000", "0x300020", "-offset",
                                       "-0x300000", "-fill", "0x00", "0", "32", "-o", out, "-binary"}));
  return Bytes(ReadFileBytes(out));
}

// Files with data in both 64 KiB pages, holes, a configuration area and
// line ends of both kinds: LoadHexImage, srec_cat and the S-record loader
// (on srec_cat's S-records of the same file) give the same image.
TEST(LoadHexImage, MatchesSrecCat) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int32_t length;
  };
  const auto low = PatternBytes(0x130, 1), high = PatternBytes(0x45, 2), cfg = PatternBytes(14, 3);
  std::vector<Case> cases;
  // The length is the highest end of main memory data, not the end of the last record: the page 1
  // record ends at 0x10000 + 0x10 + 0x45 = 0x10055, and the later record at 0x200 does not lower
  // it. The configuration bytes at 0x300000 do not count.
  cases.push_back({"two pages and configuration",
                   HexRecord(0, 0, {low.begin(), low.begin() + 16}) + HexRecord(0, 0x100, {low.begin(), low.begin() + 32}) +
                       HexRecord(4, 0, {0x00, 0x01}) + HexRecord(0, 0x0010, high) + HexRecord(4, 0, {0x00, 0x30}) +
                       HexRecord(0, 0x0000, cfg) + HexRecord(4, 0, {0x00, 0x00}) + HexRecord(0, 0x0200, {1, 2, 3}) +
                       HexRecord(1, 0, {}),
                   0x10055});
  std::string lf = HexFileOf(low, "\n");
  // The last colon starts the end record, so the start address record is put just before it. It
  // carries no data and must leave the length at 0x130.
  lf.insert(lf.rfind(':'), HexRecord(5, 0, {0, 0, 1, 0}, "\n"));
  cases.push_back({"LF line ends, start address", lf, 0x130});
  const auto big = PatternBytes(0x38000, 4);
  cases.push_back({"whole 224 KiB image", HexFileOf(big), 0x38000});
  // A segment is shifted left by 4: 0x1000 becomes 0x10000, and two bytes at offset 0x20 end at
  // 0x10022.
  cases.push_back({"segment address", HexRecord(0, 0, {1, 2}) + HexRecord(2, 0, {0x10, 0x00}) +
                                           HexRecord(0, 0x20, {3, 4}) + HexRecord(1, 0, {}),
                   0x10022});
  // A segment record's offset wraps inside its 64 KiB: 0xFFFC.. of segment
  // 0x1000 is 0x1FFFC..0x1FFFF, then 0x10000..0x10003.
  cases.push_back({"segment record across its segment's end",
                   HexRecord(2, 0, {0x10, 0x00}) + HexRecord(0, 0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}) + HexRecord(1, 0, {}),
                   0x20000});
  // The same offset and data as in the case above, but a linear base does not wrap: 0x10000 +
  // 0xFFFC + 8 = 0x20004. A loader that treated both bases alike would fail one of the two cases.
  cases.push_back({"linear record across 64 KiB runs on",
                   HexRecord(4, 0, {0x00, 0x01}) + HexRecord(0, 0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}) + HexRecord(1, 0, {}),
                   0x20004});
  // Repeating a byte is allowed as long as its value agrees. The second record gives 3, 4 again at
  // 0x12 and 0x13 and adds 9 at 0x14, so the length is 0x15; the configuration byte at 3 is
  // repeated in the same way.
  cases.push_back({"the same data twice", HexRecord(0, 0x10, {1, 2, 3, 4}) + HexRecord(0, 0x12, {3, 4, 9}) +
                                              HexRecord(4, 0, {0, 0x30}) + HexRecord(0, 2, {7, 8}) +
                                              HexRecord(0, 3, {8}) + HexRecord(1, 0, {}),
                   0x15});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("f.hex");
    WriteFileBytes(path, c.text);
    // Both buffers start with values the loader must overwrite: the zeros become 0xFF where the
    // file gives no data, and 0xAA must be gone from the configuration bytes.
    std::vector<uint8_t> image(0x40000, 0), config(32, 0xAA);
    const int32_t length = LoadHexImage(image.data(), config.data(), path, 0x40000);
    ASSERT_EQ(length, c.length);
    const std::vector<uint8_t> expected = SrecCatImage(dir, path);
    // The size has to match before the comparison, which walks the image for as many bytes as
    // srec_cat gave.
    ASSERT_EQ(expected.size(), static_cast<size_t>(length));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + length, image.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(config, SrecCatConfig(dir, path));

    const std::string s19 = dir.File("f.s19");
    // The configuration range is left out because LoadSRecordImage has no buffer for it, and
    // addresses at 0x300000 would lie far beyond its limit.
    ASSERT_TRUE(testsupport::RunProgram({"srec_cat", "-disable-sequence-warnings", path, "-intel", "-exclude", "0x300000", "0x300020", "-o", s19,
                                         "-motorola"}));
    std::vector<uint8_t> from_s(0x40000, 0);
    EXPECT_EQ(controllers::LoadSRecordImage(from_s.data(), s19, 0x40000), length);
    // The whole 256 KiB are compared, so the S-record loader must also fill the rest with 0xFF.
    EXPECT_EQ(from_s, image);
  }
  EXPECT_EQ(cases[0].length, 0x10000 + 0x10 + 0x45) << "extended address 0x0001 lands at 0x10000 and above";
}

// A random Intel HEX file: data records under segment (02) and linear (04)
// bases, offsets near a segment's end, records that repeat bytes already
// given, and configuration records; with `conflict` one more record gives
// a byte already stored other data.
struct RandomHex {
  std::string text;
  // The map is ordered by address, so its last key plus one is the length the loader must return.
  std::map<uint32_t, uint8_t> image;  // every data byte by address
};

// The generator depends on the seed alone, and the extra draw for the conflict comes after all the
// others. The same seed with conflict set therefore gives the same records plus one bad one, so a
// refusal can only be due to that record.
RandomHex MakeRandomHex(uint32_t seed, bool conflict) {
  std::mt19937 rng(seed);
  RandomHex out;
  std::map<uint32_t, uint8_t> config;
  // Returns the byte already chosen for an address, or draws and stores a new one. Records that
  // overlap thus agree, which keeps the file valid.
  auto byte_at = [&](std::map<uint32_t, uint8_t>& bytes, uint32_t address) {
    auto it = bytes.find(address);
    if (it == bytes.end()) it = bytes.emplace(address, static_cast<uint8_t>(rng())).first;
    return it->second;
  };
  uint32_t base = 0;
  bool segmented = false;
  const int records = 20 + static_cast<int>(rng() % 40);
  for (int r = 0; r < records; ++r) {
    const uint32_t pick = rng() % 100;
    if (pick < 12) {  // segment base, at most 0x30000 so that a segment ends below 256 KiB
      const uint16_t segment = static_cast<uint16_t>(rng() % 0x3001);
      out.text += HexRecord(2, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
      base = uint32_t{segment} << 4;
      segmented = true;
    } else if (pick < 22) {  // linear base 0, 64 or 128 KiB
      // Page 2 is the highest, so even 32 bytes from offset 0xFFFF end at 0x3001E, below the 256
      // KiB limit.
      const uint8_t page = static_cast<uint8_t>(rng() % 3);
      out.text += HexRecord(4, 0, {0, page});
      base = uint32_t{page} << 16;
      segmented = false;
    } else if (pick < 26) {  // configuration bytes, then back to linear 0
      out.text += HexRecord(4, 0, {0x00, 0x30});
      for (int k = 1 + static_cast<int>(rng() % 2); k > 0; --k) {
        // The start is chosen after the count so that the record ends inside the configuration
        // area; a record past its end would be refused.
        const uint32_t count = 1 + rng() % 8, at = rng() % (kHexConfigSize - count + 1);
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < count; ++i) data.push_back(byte_at(config, at + i));
        out.text += HexRecord(0, static_cast<uint16_t>(at), data);
      }
      // Without this record the following data would be addressed above 0x300000. The tracked base
      // and mode are set to match it.
      out.text += HexRecord(4, 0, {0, 0});
      base = 0;
      segmented = false;
    } else {
      const uint32_t count = 1 + rng() % 32;
      const uint32_t kind = rng() % 10;
      // Anywhere, near the segment's end, or in a small area that earlier
      // records cover too.
      const uint32_t offset = kind < 4 ? rng() % (0x10000 - count) : kind < 7 ? 0xFFFF - rng() % 24 : rng() % 96;
      std::vector<uint8_t> data;
      for (uint32_t i = 0; i < count; ++i) {
        // Mirrors the two ways of addressing: with base 0x10000, offset 0xFFFF and two bytes, the
        // second byte goes to 0x10000 under a segment and to 0x20000 under a linear base.
        const uint32_t address = base + (segmented ? (offset + i) & 0xFFFF : offset + i);
        data.push_back(byte_at(out.image, address));
      }
      out.text += HexRecord(0, static_cast<uint16_t>(offset), data);
    }
  }
  if (conflict) {
    auto it = out.image.begin();
    std::advance(it, rng() % out.image.size());
    // The record sets a linear base from the upper half of the address, so the byte is hit exactly
    // whatever base the file used last.
    out.text += HexRecord(4, 0, {0, static_cast<uint8_t>(it->first >> 16)});
    // XOR with a nonzero value changes the byte for certain, so the record cannot happen to agree
    // with the stored one.
    out.text += HexRecord(0, static_cast<uint16_t>(it->first), {static_cast<uint8_t>(it->second ^ 0x5A)});
  }
  out.text += HexRecord(1, 0, {});
  return out;
}

// Random files read by LoadHexImage and by srec_cat give the same image and
// configuration bytes; with one conflicting byte both refuse the file.
TEST(LoadHexImage, RandomFilesMatchSrecCat) {
  testsupport::TempDir dir;
  const std::string path = dir.File("random.hex");
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomHex hex = MakeRandomHex(seed, false);
    // An empty map would have no last key below and would make the conflict step divide by zero.
    ASSERT_FALSE(hex.image.empty());
    WriteFileBytes(path, hex.text);
    std::vector<uint8_t> image(0x40000, 0), config(32, 0xAA);
    const int32_t length = LoadHexImage(image.data(), config.data(), path, 0x40000);
    ASSERT_EQ(length, static_cast<int32_t>(hex.image.rbegin()->first + 1));
    const std::vector<uint8_t> expected = SrecCatImage(dir, path);
    ASSERT_EQ(expected.size(), static_cast<size_t>(length));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + length, image.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(config, SrecCatConfig(dir, path));

    const RandomHex bad = MakeRandomHex(seed, true);
    WriteFileBytes(path, bad.text);
    // Refusal is reported as length 0; the content left in the buffers is not checked.
    EXPECT_EQ(LoadHexImage(image.data(), config.data(), path, 0x40000), 0);
    EXPECT_FALSE(testsupport::RunProgram({"srec_cat", "-disable-sequence-warnings", path, "-intel", "-o",
                                          dir.File("refused.bin"), "-binary"},
                                         dir.File("srec_cat.txt")))
        << "srec_cat refuses the conflicting file too";
  }
}

TEST(LoadHexImage, Refusals) {
  testsupport::TempDir dir;
  const std::string good = HexRecord(0, 0, {1, 2, 3});
  std::string bad_sum = good;
  // The line ends in CR LF, so the third character from the end is the last checksum digit. The
  // bytes 03 00 00 00 01 02 03 add up to 9, the checksum is F7, and it becomes F6: still valid
  // hex, but wrong.
  bad_sum[bad_sum.size() - 3] ^= 1;
  std::string bad_digit = good;
  // Index 3 is the first address digit, after the colon and the two digits of the count.
  bad_digit[3] = 'G';
  struct Case {
    const char* name;
    std::string text;
    uint32_t limit;
  };
  // Several rows sit just past a bound: segment 4 is address 64, three bytes at 62 end at 65, and
  // two configuration bytes at 31 end at 33. In the segment conflict, segment 1 with offset 0 is
  // address 0x10, which the first record has already filled with another value.
  const Case cases[] = {
      {"bad checksum", bad_sum + HexRecord(1, 0, {}), 64},
      {"bad digit", bad_digit + HexRecord(1, 0, {}), 64},
      {"missing colon", good.substr(1) + HexRecord(1, 0, {}), 64},
      {"no end record", good, 64},
      {"cut inside a record", good + HexRecord(1, 0, {}).substr(0, 6), 64},
      {"extended address beyond the limit", HexRecord(4, 0, {0, 2}) + good + HexRecord(1, 0, {}), 64},
      {"segment address beyond the limit", HexRecord(2, 0, {0, 4}) + good + HexRecord(1, 0, {}), 64},
      {"extended record of one byte", HexRecord(4, 0, {1}) + good + HexRecord(1, 0, {}), 64},
      {"configuration address past 32", HexRecord(4, 0, {0, 0x30}) + HexRecord(0, 31, {1, 2}) + HexRecord(1, 0, {}), 64},
      {"data beyond the limit", HexRecord(0, 62, {1, 2, 3}) + HexRecord(1, 0, {}), 64},
      {"record count beyond its line", ":10000000" + std::string("0102\r\n") + HexRecord(1, 0, {}), 64},
      {"binary garbage", std::string("\x00\xff:\x01\r\n", 6), 64},
      {"huge line", good.substr(0, good.size() - 2) + std::string(1 << 20, 'A') + "\r\n" + HexRecord(1, 0, {}), 64},
      {"empty file", "", 64},
      {"different data at one address", HexRecord(0, 8, {1, 2, 3}) + HexRecord(0, 10, {4}) + HexRecord(1, 0, {}), 64},
      {"different data at one address through a segment",
       HexRecord(0, 0x10, {1}) + HexRecord(2, 0, {0, 1}) + HexRecord(0, 0, {2}) + HexRecord(1, 0, {}), 64},
      {"different configuration bytes at one address",
       HexRecord(4, 0, {0, 0x30}) + HexRecord(0, 4, {1, 2}) + HexRecord(0, 5, {3}) + HexRecord(1, 0, {}), 64},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.hex");
    WriteFileBytes(path, c.text);
    // Eight bytes beyond the limit passed to the loader hold a marker, so a write just past the
    // limit is seen even when the file is refused.
    std::vector<uint8_t> image(c.limit + 8, 0x11);
    uint8_t config[32];
    EXPECT_EQ(LoadHexImage(image.data(), config, path, c.limit), 0) << c.name;
    EXPECT_EQ(image[c.limit], 0x11) << c.name << ": wrote past the limit";
  }
  uint8_t image[16], config[32];
  EXPECT_EQ(LoadHexImage(image, config, dir.File("missing.hex"), sizeof image), 0);
}

// HEXFILE keeps rules of its own. Data at 0x4000 goes to the configuration words and does not
// count in Length, so that row gives 3. A record ended by LF alone is refused here, though
// LoadHexImage takes it. Address 0x8000 is refused even with a larger capacity. An extended
// address outside the image does no harm by itself: the row that returns to page 0 before its data
// loads.
TEST(HexFile, LoadTable) {
  const std::string end = HexRecord(1, 0, {});
  struct Case {
    const char* name;
    uint32_t capacity;
    std::string text;
    bool ok;
    uint16_t length;
  };
  const Case cases[] = {
      {"data and end", 0x8000, HexRecord(0, 0x10, {1, 2, 3, 4}) + end, true, 0x14},
      {"configuration words", 0x8000, HexRecord(0, 0x4000, {9, 8}) + HexRecord(0, 2, {7}) + end, true, 3},
      {"LF only", 0x8000, HexRecord(0, 0, {1}, "\n") + end, false, 0},
      {"nothing after the checksum", 0x8000, HexRecord(0, 0, {1}, ""), false, 0},
      {"address 0x8000", 0x10000, HexRecord(0, 0x7FFF, {1, 2}) + end, false, 0},
      {"beyond the capacity", 0, HexRecord(0, 0x2000, {1}) + end, false, 0},
      {"last byte of the capacity", 0, HexRecord(0, 0x1FFF, {1}) + end, true, 0x2000},
      {"end of file before the end record", 0x8000, HexRecord(0, 0, {1}), false, 0},
      {"missing colon", 0x8000, "x" + HexRecord(0, 0, {1}).substr(1) + end, false, 0},
      {"extended address 0x0000", 0x8000, HexRecord(4, 0, {0, 0}) + HexRecord(0, 0x10, {1, 2}) + end, true, 0x12},
      {"extended address 0x0001: data for 0x10010", 0x8000,
       HexRecord(4, 0, {0, 1}) + HexRecord(0, 0x10, {1, 2}) + end, false, 0},
      {"extended address 0x0030", 0x8000, HexRecord(4, 0, {0, 0x30}) + HexRecord(0, 0, {1}) + end, false, 0},
      {"back to page 0 before the data", 0x8000,
       HexRecord(4, 0, {0, 1}) + HexRecord(4, 0, {0, 0}) + HexRecord(0, 0x10, {1}) + end, true, 0x11},
      {"segment address", 0x8000, HexRecord(2, 0, {0x01, 0x00}) + HexRecord(0, 0x10, {1}) + end, true, 0x1011},
      {"segment address to the configuration words", 0x8000,
       HexRecord(2, 0, {0x04, 0x00}) + HexRecord(0, 1, {1}) + HexRecord(2, 0, {0, 0}) + HexRecord(0, 0, {2}) + end,
       true, 1},
      {"segment address beyond the capacity", 0x1000,
       HexRecord(2, 0, {0x01, 0x00}) + HexRecord(0, 0x10, {1}) + end, false, 0},
      {"segment record wrapping past 0xFFFF", 0x8000,
       HexRecord(2, 0, {0, 0}) + HexRecord(0, 0xFFFE, {1, 2, 3, 4}) + end, false, 0},
      {"extended record of one byte", 0x8000, HexRecord(4, 0, {0}) + HexRecord(0, 0, {1}) + end, false, 0},
  };
  for (const Case& c : cases) {
    HEXFILE file(c.capacity);
    const std::string& t = c.text;
    EXPECT_EQ(file.LoadBytes({reinterpret_cast<const uint8_t*>(t.data()), t.size()}), c.ok) << c.name;
    // Length is compared only for files that load; the 0 in the refused rows is a filler.
    if (c.ok) EXPECT_EQ(file.Length, c.length) << c.name;
  }

  // Capacity 0 selects 8192 bytes, which is why the table above accepts the byte at 0x1FFF and
  // refuses the one at 0x2000.
  HEXFILE file(0);
  EXPECT_EQ(file.Capacity(), 8192u);
  // 0x4001 becomes index 1 of ConfigArea. Bytes 4 and 5 form word 2 with the low byte first, so
  // 0x34, 0x12 reads as 0x1234.
  const std::string text = HexRecord(0, 0x4001, {0x55}) + HexRecord(0, 4, {0x34, 0x12}) + end;
  ASSERT_TRUE(file.LoadBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  EXPECT_EQ(file.ConfigArea[1], 0x55);
  EXPECT_EQ(file.Word(2), 0x1234);
  EXPECT_EQ(file.Word(0), 0x3FFF) << "unwritten words are the pairs 0xFF, 0x3F";
  // 8192 bytes hold 4096 words, so 4095 is the last one and 4096 reads as 0xFFFF instead of going
  // past the image.
  EXPECT_EQ(file.Word(4095), 0x3FFF);
  EXPECT_EQ(file.Word(4096), 0xFFFF) << "past the capacity";
}

// Data of an extended address the image cannot hold is refused with the
// address in the reason and in the program log, and lands nowhere.
TEST(HexFile, ExtendedAddressBeyondTheImageIsRefusedWithItsReason) {
  testsupport::ScopedProgramLog log;
  const std::string path = log.Dir().File("lift_1_2.hex");
  WriteFileBytes(path, HexRecord(0, 0x10, {0x11}) + HexRecord(4, 0, {0x00, 0x01}) + HexRecord(0, 0x10, {0x22, 0x33}) +
                           HexRecord(1, 0, {}));
  HEXFILE file(0x8000);
  EXPECT_FALSE(file.Load(path));
  EXPECT_EQ(file.Length, 0);
  // Records before the refused one stay in Image, so after a failed load only Length 0 and the
  // return value tell that the content must not be used.
  EXPECT_EQ(file.Image[0x10], 0x11) << "the record for 0x10010 did not land at 0x0010";
  // 0x11 is an odd address, so an unwritten byte there is the 0x3F of the pair.
  EXPECT_EQ(file.Image[0x11], 0x3F);
  EXPECT_NE(file.Error.find("0x10010"), std::string::npos) << file.Error;
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("WARNING\tФайл прошивки \"" + path + "\" не загружен: " + file.Error), std::string::npos)
      << lines[0];

  WriteFileBytes(path, HexRecord(0, 0x10, {0x11}) + HexRecord(1, 0, {}));
  EXPECT_TRUE(file.Load(path));
  // The same object is loaded again, so Load has to clear the reason of the earlier failure.
  EXPECT_EQ(file.Error, "");
  EXPECT_EQ(log.Lines().size(), 1u) << "a good file logs nothing";
}

// Gives each test a firmware folder of its own and scripted answers for the dialogs.
class SelectFirmwareFileTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) { return folder_.Put(name, bytes); }
  testsupport::FirmwareFolderScope folder_;
  testsupport::ScriptedDialogs dialogs_;
};

// The length argument works both ways: it carries the buffer size in and the image size out. A
// refusal shows one message box, and a good file named by an existing path shows none.
TEST_F(SelectFirmwareFileTest, GivenFileRefusalsAndSuccess) {
  std::vector<uint8_t> image(256);
  struct Case {
    const char* name;
    std::string file, bytes, box;
    uint32_t length;
  };
  const auto body = PatternBytes(200, 5);
  // The hex row is refused for its data's end, 0x200 + 1 = 513, not for its small file size. A hex
  // file without an end record gets the same message as one without data, since the loader returns
  // 0 for both.
  const Case cases[] = {
      {"oversized raw", "big_1_1.bin", std::string(300, 'x'), "Слишком большой размер файла прошивки: 300 !", 0},
      {"oversized hex", "big_1_2.hex", HexRecord(0, 0x200, {1}) + HexRecord(1, 0, {}),
       "Слишком большой размер файла прошивки: 513 !", 0},
      {"empty image", "e_1_1.hex", HexRecord(1, 0, {}), kFirmwareEmptyText, 0},
      {"bad record", "b_1_1.hex", HexRecord(0, 0, {1}), kFirmwareEmptyText, 0},
      {"valid hex", "v_1_1.hex", HexFileOf(body), "", 200},
      {"valid raw", "r_1_1.dat", std::string(17, 'z'), "", 17},
  };
  for (const Case& c : cases) {
    std::string path = Put(c.file, c.bytes);
    if (!c.box.empty()) dialogs_.Expect(c.box, IDOK);
    // Set anew for each row, because the call replaces it with the image size.
    uint32_t length = static_cast<uint32_t>(image.size());
    EXPECT_EQ(SelectFirmwareFile(1, path, image.data(), length, true), c.length != 0) << c.name;
    if (c.length) EXPECT_EQ(length, c.length) << c.name;
  }
  // The raw file was loaded last, so the hex file is loaded again before its bytes are compared.
  // The body has 200 bytes, so index 200 is the first filled one.
  std::string path = controllers::FirmwareFolder() + "v_1_1.hex";
  uint32_t length = 256;
  ASSERT_TRUE(SelectFirmwareFile(1, path, image.data(), length, true));
  EXPECT_TRUE(std::equal(body.begin(), body.end(), image.begin()));
  EXPECT_EQ(image[200], 0xFF);
}

// The first number in the file name decides the type, so type 119 must get neither the 120 file
// nor the one without numbers. The path is filled in by the call from the chosen name.
TEST_F(SelectFirmwareFileTest, ChooserListsOnlyTheTypesFiles) {
  Put("lzi_119_1.hex", HexFileOf(PatternBytes(40, 6)));
  Put("lzi_119_2.bin", std::string(10, 'a'));
  Put("lzi_120_1.hex", HexFileOf(PatternBytes(40, 7)));
  Put("readme.txt", "text");
  std::vector<uint8_t> image(1024);
  dialogs_.Expect("lzi_119_1.hex\nlzi_119_2.bin\n", IDOK, "lzi_119_2.bin");
  std::string path;
  uint32_t length = 1024;
  ASSERT_TRUE(SelectFirmwareFile(119, path, image.data(), length, false));
  EXPECT_EQ(path, controllers::FirmwareFolder() + "lzi_119_2.bin");
  EXPECT_EQ(length, 10u);
  // Other expectations in this test give only part of a text, so the whole list is compared here
  // to prove that nothing else was in it.
  EXPECT_EQ(dialogs_.Shown().at(0).text, "lzi_119_1.hex\nlzi_119_2.bin\n");

  // The flag without an existing file still asks; cancel gives false.
  dialogs_.Expect("lzi_119_1.hex", IDCANCEL);
  path = folder_.dir().File("gone.hex");
  // The previous call left 10 here, which would be taken as the buffer size.
  length = 1024;
  EXPECT_FALSE(SelectFirmwareFile(119, path, image.data(), length, true));

  // No file of the type: a warning, then the open-file dialog.
  const std::string other = Put("any.hex", HexFileOf(PatternBytes(30, 8)));
  // The name any.hex holds no numbers, so it does not count as a file for type 7 and is reached
  // only through the open-file dialog.
  dialogs_.Expect("типа устройства 7", IDOK);
  dialogs_.Expect("", IDOK, other);
  length = 1024;
  ASSERT_TRUE(SelectFirmwareFile(7, path, image.data(), length, false));
  EXPECT_EQ(path, other);
  EXPECT_EQ(length, 30u);
  EXPECT_EQ(dialogs_.Shown().back().kind, "openfile");
}

TEST(ApplyFirmwareHeader, SumEndMoveAndLength) {
  testsupport::ScriptedDialogs dialogs;
  std::vector<uint8_t> image(4096, 0xFF);
  const auto body = PatternBytes(1000, 9);
  std::copy(body.begin(), body.end(), image.begin());
  // The call moves data inside the same buffer, so the sum and the moved bytes are compared with
  // this copy.
  std::vector<uint8_t> before = image;
  uint32_t length = 1000;
  ASSERT_TRUE(controllers::ApplyFirmwareHeader(image.data(), 4096, length));
  // Lengths are rounded up to a multiple of 64, as the 4000 that becomes 4032 below also shows.
  const uint32_t last = 1023;  // 1000 rounded up to 1024, minus 1
  uint16_t sum = 0;
  // The sum covers offsets 516 to 1023 of the image before the move and wraps at 16 bits.
  for (uint32_t i = 516; i <= last; ++i) sum = static_cast<uint16_t>(sum + before[i]);
  // 1023 - 511 = 512: four header bytes and the 508 bytes that move from offset 516 down to 4.
  EXPECT_EQ(length, last - 511);
  // The header holds the sum and then the last offset, each as two bytes with the low one first.
  EXPECT_EQ(image[0] | image[1] << 8, sum);
  EXPECT_EQ(image[2] | image[3] << 8, static_cast<int>(last));
  EXPECT_TRUE(std::equal(before.begin() + 516, before.begin() + last + 1, image.begin() + 4));

  // 515 bytes end before offset 516, where the summed data starts, so the file counts as empty.
  length = 515;
  dialogs.Expect(kFirmwareEmptyText, IDOK);
  EXPECT_FALSE(controllers::ApplyFirmwareHeader(image.data(), 4096, length));
  // 4000 bytes would fit the capacity of 4000 given here, but the rounded size is what is checked
  // and named in the message.
  length = 4000;
  dialogs.Expect("Слишком большой размер файла прошивки: 4032 !", IDOK);
  EXPECT_FALSE(controllers::ApplyFirmwareHeader(image.data(), 4000, length));
}

}  // namespace

namespace {

TEST(LoadSRecordImage, EndsAndRefusals) {
  using testsupport::SRecord;
  testsupport::TempDir dir;
  // The second record puts one byte at 0x10000, so a good file has length 0x10001 and needs an
  // address of more than 16 bits.
  const std::string data = SRecord('1', 0x10, {1, 2, 3}) + SRecord('2', 0x10000, {4});
  std::string bad_sum = data;
  // Index 8 is the first data digit, after the kind, the count and four address digits: 01 becomes
  // 11 and the checksum no longer fits.
  bad_sum[8] ^= 1;
  struct Case {
    const char* name;
    std::string text;
    int32_t length;
  };
  // A matching count record may stand in for an end record, but a wrong count refuses the file.
  // The S4 line has a correct checksum, 03 + FC = FF, so only its kind can be the reason. The byte
  // at 0x20000 is the first one beyond the limit.
  const Case cases[] = {
      {"S9 end", SRecord('0', 0, {'h'}) + data + SRecord('9', 0, {}), 0x10001},
      {"matching count at the end", data + SRecord('5', 2, {}), 0x10001},
      {"count that does not match", data + SRecord('5', 3, {}), 0},
      {"no end", data, 0},
      {"bad checksum", bad_sum + SRecord('9', 0, {}), 0},
      {"unknown kind", data + "S4030000FC\r\n" + SRecord('9', 0, {}), 0},
      {"beyond the limit", SRecord('3', 0x20000, {1}) + SRecord('7', 0, {}), 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("f.s19");
    WriteFileBytes(path, c.text);
    std::vector<uint8_t> image(0x20000);
    EXPECT_EQ(controllers::LoadSRecordImage(image.data(), path, 0x20000), c.length) << c.name;
    // The third byte of the record at 0x10 shows that data is placed by address.
    if (c.length) EXPECT_EQ(image[0x12], 3) << c.name;
  }
}

}  // namespace
