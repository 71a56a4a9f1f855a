// The Ethernet block windows' own files under a failing disk and when
// damaged: a save that fails half-way leaves the earlier file whole and says
// so; a loader that meets a value it cannot read changes nothing and names
// the file and the line.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/program_globals.h"
#include "network/block_description.h"
#include "network/block_file_texts.h"
#include "network/key_loop_files.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Every write of a file whose name ends so stops with a full disk after a
// few bytes, as long as the object lives.
class FullDiskFor {
 public:
  // The hook keeps its own copy of the ending, because it is called long after the constructor has
  // returned. The size test must come first: for a path of 5 characters and an ending of 6 the
  // unsigned subtraction would wrap and compare would throw. Paths that do not match get -1 and
  // are written as usual.
  explicit FullDiskFor(std::string ending) {
    sys::SetWriteFaultHookForTests([ending](const std::string& path) -> long {
      return path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0
                 ? 7
                 : -1;
    });
  }
  // Puts back no hook at all rather than the one set before, so two of these objects must not
  // overlap: the first to go would end the fault for both.
  ~FullDiskFor() { sys::SetWriteFaultHookForTests(nullptr); }
  // A copy's destructor would clear the hook while the original still counts on it.
  FullDiskFor(const FullDiskFor&) = delete;
  FullDiskFor& operator=(const FullDiskFor&) = delete;
};

ZIB_FIND_INFO_DRBF Block() {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.5");
  r.Mac = StrToMac("00-04-A3-02-00-05");
  r.SerNum = 5;
  r.VersionH = 2;
  r.VersionL = 4;
  return r;
}

// The two threshold arrays use separate ranges, 100..115 and 150..157, and the types run 0..4 and
// start again, so a value stored in the wrong array is noticed.
network::LoopRecord Loops() {
  network::LoopRecord loops;
  for (int i = 0; i < 16; ++i) loops.OhrMask[i] = static_cast<uint8_t>(100 + i);
  for (int i = 0; i < 8; ++i) {
    loops.SkMask[i] = static_cast<uint8_t>(150 + i);
    loops.ShType[i] = static_cast<uint8_t>(i % 5);
  }
  return loops;
}

// The three save functions take different arguments, so each is wrapped in the same path-and-error
// call and goes through the same steps.
TEST(BlockFileSafety, ASaveThatFailsHalfWayKeepsTheEarlierFileAndSaysSo) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& path, std::string* error)> save;
  };
  const std::array<SDs1990Key, network::kKeyCount> keys{};
  const std::array<std::string, 8> names{"Дверь"};
  const Case cases[] = {
      {"x.key", [&](const std::string& p, std::string* e) { return network::SaveKeyFile(p, keys, e); }},
      {"x.shl", [&](const std::string& p, std::string* e) { return network::SaveLoopFile(p, Loops(), names, e); }},
      {"x.drbf", [&](const std::string& p, std::string* e) { return network::SaveBlockDescription(Block(), p, true, e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string path = dir.File(c.name);
    const std::string earlier = "[Earlier]\r\nKept=1\r\n";
    WriteFileBytes(path, earlier);
    std::string error;
    {
      // The inner block ends the fault before the second save below, which has to succeed.
      FullDiskFor full(c.name);
      EXPECT_FALSE(c.save(path, &error));
    }
    EXPECT_EQ(ReadFileBytes(path), earlier);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("не записан"), std::string::npos) << error;
    // With room on the disk the same save replaces the file whole.
    error.clear();
    EXPECT_TRUE(c.save(path, &error)) << error;
    EXPECT_EQ(ReadFileBytes(path).find("Earlier"), std::string::npos);
  }
}

// The first two files have readable values ahead of the damaged one, and these differ from what
// Loops() gives: loop 0 would go from 100 to 7. A loader that stored values as it read them would
// therefore be caught.
TEST(BlockFileSafety, ADamagedLoopFileChangesNothingAndNamesItsLine) {
  struct Case {
    std::string file;
    int line;
  };
  const Case cases[] = {
      // The lower threshold of loop 1 reads, the middle one of loop 3 does not.
      {"[OhrMask]\r\n0=7\r\n1=9\r\n[SkMask]\r\n0=1\r\n1=2\r\n2=дюжина\r\n", 7},
      {"[ShType]\r\n0=1\r\n[OhrMask]\r\n 15 = 2x\r\n", 4},
      {"[OhrMask]\r\n3=$FZ\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TempDir dir;
    const std::string path = dir.File("bad.shl");
    WriteFileBytes(path, c.file);
    network::LoopRecord loops = Loops();
    const network::LoopRecord before = loops;
    std::array<std::string, 8> names{"Дверь", "Окно"};
    std::string error;
    EXPECT_FALSE(network::LoadLoopFile(path, loops, names, &error));
    // Compares the whole record byte by byte, so a change in any threshold or type counts, not
    // just in the loop named in the file.
    EXPECT_EQ(std::memcmp(&loops, &before, sizeof loops), 0) << "thresholds or markers changed";
    EXPECT_EQ(names[0], "Дверь");
    EXPECT_EQ(names[1], "Окно");
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("в строке " + std::to_string(c.line) + ":"), std::string::npos) << error;
  }
}

TEST(BlockFileSafety, ADamagedKeyFileChangesNothingAndNamesItsLine) {
  testsupport::TempDir dir;
  // DataFolder is a global shared with other tests, so it is put back at the end. The checks in
  // between are EXPECTs, which carry on after a failure; an ASSERT would return early and leave
  // the global pointing at this test's directory.
  const std::string saved = DataFolder;
  DataFolder = dir.path();
  // A code cut short, a letter that is no digit, one digit too many.
  for (const std::string value : {"66000000FBC52B0", "66000000FBC52B0G", "66000000FBC52B011"}) {
    SCOPED_TRACE(value);
    const std::string path = dir.File("bad.key");
    WriteFileBytes(path, "[Keys]\r\n0=0000000000000000\r\n1=" + value + "\r\n2=0000000000000000\r\n");
    std::array<SDs1990Key, network::kKeyCount> keys{};
    keys[0] = Ds1990KeyFromText("66000000FBC52B01");
    keys[1] = Ds1990KeyFromText("0706050403020101");
    const std::array<SDs1990Key, network::kKeyCount> before = keys;
    std::array<uint8_t, network::kKeyCount> changed{};
    std::string error;
    EXPECT_FALSE(network::LoadKeyFile(path, keys, changed, &error));
    EXPECT_EQ(std::memcmp(keys.data(), before.data(), sizeof keys), 0) << "a key in the table changed";
    // No key may be marked as changed either, since none was taken from the file.
    EXPECT_EQ(changed, (std::array<uint8_t, network::kKeyCount>{}));
    EXPECT_NE(error.find(path + " не загружен"), std::string::npos) << error;
    EXPECT_NE(error.find("в строке 3: 1=" + value), std::string::npos) << error;
  }
  DataFolder = saved;
}

// Each case saves a sound description, spoils one value in it and loads it over a different
// record.
TEST(BlockFileSafety, ADamagedDescriptionChangesNothingAndNamesItsLine) {
  struct Case {
    std::string key, value;
  };
  const Case cases[] = {
      {"SerNum", "пять"},        // not a number
      {"SerNum", "70000"},       // beyond the field's 16 bits
      {"VersionL", "-1"},        // below its byte
      {"GateWay", "10.0.0"},     // not an address
      {"Mac", "00-04-A3-02-00"},  // five bytes
      {"ByIP", "может быть"},    // no flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    testsupport::TempDir dir;
    const std::string path = dir.File("00-04-A3-02-00-07.drbf");
    ZIB_FIND_INFO_DRBF other = Block();
    // The address and MAC differ from those of Block(), so a partial load would leave visible
    // traces in the record.
    other.Ip = StrToIp("10.9.9.9");
    other.Mac = StrToMac("00-04-A3-02-00-07");
    ASSERT_TRUE(network::SaveBlockDescription(other, path, true));
    std::string bytes = ReadFileBytes(path);
    // The leading line feed ties the match to the start of a line, so a longer key that merely
    // ends in the same letters is not taken.
    const size_t at = bytes.find("\n" + c.key + "=");
    ASSERT_NE(at, std::string::npos);
    const size_t end = bytes.find('\r', at + 1);
    // Replaces from the key up to the carriage return and keeps the line break, so the lines after
    // it keep their numbers.
    bytes.replace(at + 1, end - at - 1, c.key + "=" + c.value);
    WriteFileBytes(path, bytes);
    // The expected line is looked up, so the test does not depend on the order in which the keys
    // are saved.
    const int line = network::IniKeyLine(bytes, "DATA", c.key);
    ASSERT_GT(line, 1);

    ZIB_FIND_INFO_DRBF record = Block();
    const ZIB_FIND_INFO_DRBF before = record;
    // The file was saved with true, so a flag that is still false shows that the failed load did
    // not pass it on.
    bool by_ip = false;
    std::string error;
    EXPECT_FALSE(network::LoadBlockDescription(path, record, by_ip, &error));
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the record was half loaded";
    EXPECT_FALSE(by_ip);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("в строке " + std::to_string(line) + ": " + c.key + "="), std::string::npos) << error;
  }
}

TEST(BlockFileSafety, LinesAreFoundAsTheStoreFindsKeys) {
  const std::string bytes =
      "x=1\r\n[list]\r\n 1 = a\r\n[Other]\r\n2=b\r\n[LIST]\r\n2=c\r\n\r\n[List]\r\n1=z\r\n";
  EXPECT_EQ(network::IniKeyLine(bytes, "List", "1"), 3);
  // Only the first section of a name is read.
  EXPECT_EQ(network::IniKeyLine(bytes, "List", "2"), 0);
  EXPECT_EQ(network::IniKeyLine(bytes, "Other", "2"), 5);
  EXPECT_EQ(network::IniKeyLine(bytes, "None", "x"), 0);
  EXPECT_EQ(network::IniSectionKeys(bytes, "List"), std::vector<std::string>{"1"});
}

}  // namespace
