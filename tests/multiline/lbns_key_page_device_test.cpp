// The ЛБН-С key page against a simulated block: the table read with memory
// and flash keys, keys added, deleted, typed and loaded and written back
// (memory slots key by key, flash slots a block of eight at a time), the key
// reader, a full table, a block that stops answering, a flash block not read
// whole that takes no edit, and the serial number a new block at address 255
// gets.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../lines/block_window_fixture.h"
#include "devkit/eser_num.h"
#include "multiline/lbns_test.h"
#include "sim/lbns_sim.h"
#include "support/temp_dir.h"

namespace {

using multiline::LbnsKey;
using multiline::LbnsTest;

constexpr uint8_t kKeysAt = 43;

LbnsKey KeyOf(uint8_t serial) {
  LbnsKey key{0x01, serial, 0x45, 0x23, 0x01, 0x00, 0x00, 0};
  key[7] = Crc8Dallas(key);
  return key;
}

class LbnsKeys : public blocktest::BlockCore {
 protected:
  void Make(uint8_t address = kKeysAt, int flash_keys = 3) {
    sim_ = sim::MakeLbnsBlock(address, 111);
    for (int k = 0; k < flash_keys; ++k) sim_.live->flash[static_cast<size_t>(k)] = KeyOf(static_cast<uint8_t>(k + 1));
    const LbnsKey memory_key = KeyOf(0x77);
    std::copy(memory_key.begin(), memory_key.end(), sim_.state->memory.begin() + 64 + 8 * 2);
    Place(address, sim_.state);
  }
  template <typename Fn>
  void WithLive(Fn f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*sim_.live, *block);
  }
  static std::string RowText(const LbnsTest& core, int row) { return core.key_rows()[static_cast<size_t>(row)].text; }
  sim::LbnsBlock sim_;
};

TEST_F(LbnsKeys, TheTableIsReadOncePerVisitAndChangesAreWrittenBack) {
  Make();
  LbnsTest core(kKeysAt);
  core.Open();
  core.Tick(LbnsTest::kKeys);
  ASSERT_EQ(core.key_rows().size(), 28u);
  EXPECT_EQ(RowText(core, 0), " 1 ");
  EXPECT_EQ(RowText(core, 2), " 3 " + multiline::LbnsKeyText(KeyOf(0x77)));
  EXPECT_EQ(RowText(core, 24), "25 " + multiline::LbnsKeyText(KeyOf(1)));
  EXPECT_EQ(RowText(core, 26), "27 " + multiline::LbnsKeyText(KeyOf(3)));
  EXPECT_EQ(RowText(core, 27), "-строка для добавления ключей-");
  EXPECT_FALSE(core.progress_shown);
  EXPECT_EQ(core.last_key_bytes, KeyOf(3)) << "the last key read from the table";
  EXPECT_EQ(core.slot(25)[0], 0);
  EXPECT_TRUE(std::equal(core.slot(25).begin() + 1, core.slot(25).end(), KeyOf(2).begin()));

  // A second tick on the page reads nothing again; one on another page
  // makes the next visit read the table again.
  block->ClearTaken();
  core.Tick(LbnsTest::kKeys);
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 127) << "table read twice";

  // Adding the last key on the add row, deleting row 26 (slot 25) and a key
  // typed for memory slot 5: each row shows the write waiting.
  core.last_key_bytes = KeyOf(0x99);
  core.AddKey(27);
  EXPECT_EQ(RowText(core, 27), "28 <Идет запись...>");
  EXPECT_EQ(RowText(core, 28), "-строка для добавления ключей-");
  core.DeleteKey(25);
  EXPECT_TRUE(core.SetKey(5, KeyOf(0x55)));
  block->ClearTaken();
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(RowText(core, 5), " 6 " + multiline::LbnsKeyText(KeyOf(0x55)));
  EXPECT_EQ(RowText(core, 25), "26 ");
  EXPECT_EQ(RowText(core, 27), "28 " + multiline::LbnsKeyText(KeyOf(0x99)));
  EXPECT_EQ(RowText(core, 28), "-строка для добавления ключей-");
  WithLive([](sim::LbnsLive& l, sim::BlockState& b) {
    EXPECT_EQ(l.flash_misuse, 0);
    EXPECT_EQ(l.flash_blocks_written, 1) << "slots 25 and 27 share flash block 0";
    EXPECT_EQ(l.flash[0], KeyOf(1));
    EXPECT_EQ(l.flash[1], LbnsKey{});
    EXPECT_EQ(l.flash[3], KeyOf(0x99));
    EXPECT_EQ(l.flash[4], multiline::ErasedLbnsKey());
    EXPECT_TRUE(std::equal(b.memory.begin() + 64 + 40, b.memory.begin() + 64 + 48, KeyOf(0x55).begin()));
  });
  const auto taken = block->Taken();
  EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](auto t) { return t.first == 130 || t.first == 131; }), 64);
  EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](auto t) { return t.first == 101; }), 8);
  for (int s = 0; s < multiline::kLbnsKeySlots; ++s) EXPECT_EQ(core.slot(s)[0], 0) << "still pending: " << s;

  // The last row of a table longer than the memory slots cannot be deleted;
  // the list rows are kept as the table's rows in the key file.
  core.DeleteKey(28);
  EXPECT_EQ(RowText(core, 28), "Удаление невозможно!- только добавление");
  const std::string file = core.KeyFileText();
  EXPECT_NE(file.find(" 6. " + multiline::LbnsKeyText(KeyOf(0x55)) + "\n"), std::string::npos) << file;
  EXPECT_NE(file.find("26. FF-FFFFFFFFFFFF-FF\n"), std::string::npos);
}

TEST_F(LbnsKeys, KeysLoadedFromAFileAreQueuedFromSlotZero) {
  Make(kKeysAt, 0);
  LbnsTest core(kKeysAt);
  core.Open();
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/keys.txt";
  {
    std::ofstream out(path, std::ios::binary);
    for (int n = 1; n <= 11; ++n) out << n << ". FF-FFFFFFFFFFFF-FF\r\n";
    out << "12. F1-0000012345AB-01\r\n";
  }
  std::string error;
  ASSERT_TRUE(core.LoadKeyFile(path, &error)) << error;
  ASSERT_EQ(core.key_rows().size(), 12u);
  EXPECT_EQ(RowText(core, 11), "12 <Идет запись...>");
  EXPECT_EQ(core.slot(11)[0], 1);
  EXPECT_EQ(core.slot(11)[1], 0x01) << "family";
  EXPECT_EQ(core.slot(11)[8], 0xF1) << "check byte";
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(block->Memory(64 + 88), 0x01);
  EXPECT_EQ(block->Memory(64 + 95), 0xF1);
  EXPECT_EQ(RowText(core, 0), " 1 ") << "the table read after the writes";
  EXPECT_EQ(RowText(core, 11), "12 F1-0000012345AB-01");
  EXPECT_EQ(RowText(core, 24), "-строка для добавления ключей-");

  EXPECT_FALSE(core.LoadKeyFile(dir.path() + "/missing.txt", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(core.key_rows().size(), 25u) << "the list is unchanged";
  EXPECT_FALSE(core.SaveKeyFile(dir.path() + "/no/such/folder/keys.txt", &error));
  EXPECT_FALSE(error.empty());
}

// A key list file with one line damaged is refused naming the file and the
// line: the list stays as read from the block and no slot's write is queued
// (the old reader made a damaged line an erased key and wrote it, erasing
// that key in the block, and took a key whose check byte was wrong).
TEST_F(LbnsKeys, ADamagedKeyFileIsRefusedAndWritesNothing) {
  Make(kKeysAt, 0);
  LbnsTest core(kKeysAt);
  core.Open();
  core.Tick(LbnsTest::kKeys);
  const size_t rows = core.key_rows().size();
  const std::string shown = RowText(core, 2);
  ASSERT_EQ(shown, " 3 " + multiline::LbnsKeyText(KeyOf(0x77)));
  std::vector<uint8_t> memory;
  for (int i = 0; i < 64 + 8 * multiline::kLbnsMemorySlots; ++i) memory.push_back(block->Memory(i));
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/keys.txt";
  const std::string good = " 1. FF-FFFFFFFFFFFF-FF\r\n 2. F1-0000012345AB-01\r\n 3. FF-FFFFFFFFFFFF-FF\r\n";
  const struct {
    const char* line2;
    const char* what;
  } cases[] = {
      {"abc", "no key"},
      {"", "an empty line"},
      {" 2. F1-0000012345AB-0", "a key cut short"},
      {" 2. 5A-0000012345AB-01", "a wrong check byte"},
      {" 2. F1-0000012345AB-01x", "text after the key"},
      {"7x. F1-0000012345AB-01", "a damaged slot number"},
      {"-1. F1-0000012345AB-01", "a slot number below"},
      {"300. F1-0000012345AB-01", "a slot number above"},
      {"70000. F1-0000012345AB-01", "a slot number far above"},
      {" 3. F1-0000012345AB-01", "another slot's number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    const size_t second = text.find("\r\n") + 2;
    text = text.substr(0, second) + c.line2 + text.substr(text.find("\r\n", second));
    testsupport::WriteFileBytes(path, text);
    std::string error;
    EXPECT_FALSE(core.LoadKeyFile(path, &error));
    EXPECT_EQ(error.find("Файл " + path + " не загружен: неверное значение в строке 2: "), 0u) << error;
    EXPECT_EQ(core.key_rows().size(), rows);
    EXPECT_EQ(RowText(core, 2), shown);
    core.Tick(LbnsTest::kKeys);
    for (int i = 0; i < static_cast<int>(memory.size()); ++i)
      ASSERT_EQ(block->Memory(i), memory[static_cast<size_t>(i)]) << "memory cell " << i << " written";
  }
  // The good file is taken and its keys written.
  testsupport::WriteFileBytes(path, good);
  std::string error;
  ASSERT_TRUE(core.LoadKeyFile(path, &error)) << error;
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(RowText(core, 1), " 2 F1-0000012345AB-01");
  // What the list writes reads back the same.
  testsupport::WriteFileBytes(path, core.KeyFileText());
  ASSERT_TRUE(core.LoadKeyFile(path, &error)) << error;
}

TEST_F(LbnsKeys, TheReaderSelectsTheKeyTouched) {
  Make();
  LbnsTest core(kKeysAt);
  core.Open();
  core.SetLed2Choice(2);  // "Часто мигает"
  WithLive([](sim::LbnsLive& l, sim::BlockState&) {
    l.status_bits = 0x40;
    l.last_key = KeyOf(2);
  });
  block->ClearTaken();
  core.Tick(LbnsTest::kKeys);
  const auto taken = block->Taken();
  EXPECT_NE(std::find(taken.begin(), taken.end(), std::make_pair(uint8_t{1}, uint8_t{3})), taken.end())
      << "LED 2 mode 3";
  EXPECT_EQ(core.num_key, "26");
  EXPECT_EQ(core.select_row, 25);
  EXPECT_EQ(core.key_colour, 0x00FF00u);
  EXPECT_EQ(core.key_label, "Cчитан ключ " + multiline::LbnsKeyText(KeyOf(2)) + "  CRC=" +
                                devkit::ESerNumHexText(KeyOf(2), false).substr(14));

  WithLive([](sim::LbnsLive& l, sim::BlockState&) { l.last_key = KeyOf(0x42); });
  core.select_row = -1;
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(core.num_key, "0");
  EXPECT_EQ(core.num_key_colour, 0xFF0000u);
  EXPECT_EQ(core.key_colour, 0xFFFF00u);
  EXPECT_EQ(core.select_row, -1);
}

TEST_F(LbnsKeys, AFullTableTakesNoMoreKeys) {
  Make(kKeysAt, 231);
  LbnsTest core(kKeysAt);
  core.Open();
  core.Tick(LbnsTest::kKeys);
  ASSERT_EQ(core.key_rows().size(), 256u);
  EXPECT_EQ(RowText(core, 254), "255 " + multiline::LbnsKeyText(KeyOf(231)));
  EXPECT_EQ(RowText(core, 255), "- Таблица заполненна !! -");
  EXPECT_TRUE(core.RefusePastTable(255));
  core.AddKey(255);
  EXPECT_EQ(RowText(core, 255), "ТАБЛЦИ ПОЛНА! добавление невозможно");
  // Rewriting the last flash block sends its slotless eighth position
  // erased and leaves the keys before it as they were.
  core.DeleteKey(250);
  core.Tick(LbnsTest::kKeys);
  WithLive([](sim::LbnsLive& l, sim::BlockState&) {
    EXPECT_EQ(l.flash_misuse, 0);
    EXPECT_EQ(l.flash[226], LbnsKey{});
    EXPECT_EQ(l.flash[225], KeyOf(226));
    EXPECT_EQ(l.flash[230], KeyOf(231));
    EXPECT_EQ(l.flash[231], multiline::ErasedLbnsKey());
  });
  EXPECT_EQ(RowText(core, 250), "251 ");
}

// A memory key over slot 2's key whose write fails part-way: a worn
// cell the block still answers around leaves the old key whole; a block
// that drops off after two cells leaves half a key, and the row says so.
class LbnsKeysPartWay : public LbnsKeys {
 protected:
  void Run(bool drops) {
    const int first = 64 + 8 * 2;
    Make();
    LbnsTest core(kKeysAt);
    core.Open();
    core.Tick(LbnsTest::kKeys);
    ASSERT_EQ(RowText(core, 2), " 3 " + multiline::LbnsKeyText(KeyOf(0x77)));
    core.SetKey(2, KeyOf(0x31));
    WithLive([drops](sim::LbnsLive&, sim::BlockState& b) {
      if (drops)
        b.writes_left = 2;
      else
        b.unwritable.insert(static_cast<uint8_t>(first + 4));
    });
    core.Tick(LbnsTest::kKeys);
    const LbnsKey old_key = KeyOf(0x77), new_key = KeyOf(0x31);
    LbnsKey held{};
    for (int i = 0; i < 8; ++i) held[static_cast<size_t>(i)] = block->Memory(static_cast<uint8_t>(first + i));
    EXPECT_EQ(core.slot(2)[0], 1) << "the write still waits";
    if (drops) {
      EXPECT_EQ(held[1], new_key[1]) << "the cells the block took before it dropped stay";
      EXPECT_EQ(RowText(core, 2), " 3 <Запись не удалась, ключ в блоке записан не полностью>");
    } else {
      EXPECT_EQ(held, old_key) << "half a key left in the block";
      EXPECT_EQ(RowText(core, 2), " 3 <Запись не удалась>");
    }
  }
};

TEST_F(LbnsKeysPartWay, AWornCellLeavesTheOldKeyWhole) { Run(false); }
TEST_F(LbnsKeysPartWay, ABlockGoneAfterTwoCellsIsToldAsHalfAKey) { Run(true); }

TEST_F(LbnsKeys, ASilentBlockKeepsItsWritesPending) {
  Make();
  LbnsTest core(kKeysAt);
  core.Open();
  core.Tick(LbnsTest::kKeys);
  core.SetKey(3, KeyOf(0x31));
  core.QueueKeyWrite(30, KeyOf(0x32));  // past the add row: rows up to it
  EXPECT_EQ(RowText(core, 29), "30 ");
  block->SetFault(sim::BlockState::Fault::kSilent);
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(RowText(core, 3), " 4 <Запись не удалась>");
  EXPECT_EQ(RowText(core, 30), "31 <Запись нету ЧЧЧ>");
  EXPECT_EQ(core.slot(3)[0], 1);
  EXPECT_EQ(core.slot(30)[0], 1);
  // Back on another page and again on the key page: the table cannot be
  // read, and the list says where it stopped.
  core.Tick(LbnsTest::kOverview);
  core.Tick(LbnsTest::kKeys);
  ASSERT_EQ(core.key_rows().size(), 2u);
  EXPECT_EQ(RowText(core, 0), "Ошибка чтения ТАБЛИЦЫ КЛЮЧЕЙ");
  EXPECT_EQ(RowText(core, 1), "");
  // A row of no slot takes no key.
  EXPECT_FALSE(core.SetKey(0, KeyOf(1)));
  block->SetFault(sim::BlockState::Fault::kNone);
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(core.slot(3)[0], 0);
  EXPECT_EQ(core.slot(30)[0], 0);
  WithLive([](sim::LbnsLive& l, sim::BlockState& b) {
    EXPECT_EQ(l.flash[6], KeyOf(0x32));
    EXPECT_EQ(b.memory[64 + 24 + 7], KeyOf(0x31)[7]);
  });
}

// A flash read that stopped at key 3 (its selection unanswered): a flash
// block is rewritten whole, so no edit of a block with keys not read is
// queued, and the keys the block holds stay; once the table reads whole,
// the same edit goes through.
TEST_F(LbnsKeys, AFlashBlockNotWhollyReadTakesNoEdit) {
  Make(kKeysAt, 12);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered_by_data.insert({127, 3});
  }
  LbnsTest core(kKeysAt);
  core.Open();
  core.Tick(LbnsTest::kKeys);
  ASSERT_EQ(core.key_rows().size(), 28u);
  EXPECT_EQ(RowText(core, 26), "27 " + multiline::LbnsKeyText(KeyOf(3)));
  EXPECT_EQ(RowText(core, 27), "") << "the read stopped";
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered_by_data.clear();
  }

  // Deleting, typing and loading into blocks 0 and 2 (slots 24..31 and
  // 40..47) are refused in their rows; memory slots are written as ever.
  core.DeleteKey(25);
  EXPECT_EQ(RowText(core, 25), "26 <Ключи блока не прочитаны: запись отменена>");
  EXPECT_TRUE(core.SetKey(24, KeyOf(0x24)));
  EXPECT_EQ(RowText(core, 24), "25 <Ключи блока не прочитаны: запись отменена>");
  core.QueueKeyWrite(40, KeyOf(0x40));
  EXPECT_EQ(core.key_rows().back().slot, 40);
  EXPECT_EQ(core.key_rows().back().text, "41 <Ключи блока не прочитаны: запись отменена>");
  EXPECT_TRUE(core.SetKey(4, KeyOf(0x04)));
  for (int s = multiline::kLbnsMemorySlots; s < multiline::kLbnsKeySlots; ++s)
    EXPECT_EQ(core.slot(s)[0], 0) << "queued: " << s;
  block->ClearTaken();
  core.Tick(LbnsTest::kKeys);
  for (const auto& [command, data] : block->Taken()) EXPECT_TRUE(command != 130 && command != 131) << "flash written";
  EXPECT_EQ(block->Memory(64 + 32), KeyOf(0x04)[0]);
  WithLive([](sim::LbnsLive& l, sim::BlockState&) {
    EXPECT_EQ(l.flash_blocks_written, 0);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(l.flash[static_cast<size_t>(k)], KeyOf(static_cast<uint8_t>(k + 1))) << k;
  });
  // A key file that covers the whole of block 0 needs none of it read.
  std::vector<LbnsKey> keys(32, multiline::ErasedLbnsKey());
  for (int s = 24; s < 32; ++s) keys[static_cast<size_t>(s)] = KeyOf(static_cast<uint8_t>(0x80 + s));
  std::vector<LbnsKey> short_file(keys.begin(), keys.begin() + 30);
  core.LoadKeys(short_file);
  EXPECT_EQ(RowText(core, 29), "30 <Ключи блока не прочитаны: запись отменена>") << "slots 30 and 31 not read";
  EXPECT_EQ(core.slot(24)[0], 0);
  core.LoadKeys(keys);
  EXPECT_EQ(RowText(core, 24), "25 <Идет запись...>");
  EXPECT_EQ(RowText(core, 31), "32 <Идет запись...>");

  // Another page and back: the table reads whole, and a deletion in
  // block 1 keeps the keys beside it.
  core.Tick(LbnsTest::kOverview);
  core.Tick(LbnsTest::kKeys);
  WithLive([](sim::LbnsLive& l, sim::BlockState&) {
    EXPECT_EQ(l.flash_blocks_written, 1);
    EXPECT_EQ(l.flash[7], KeyOf(0x80 + 31));
  });
  ASSERT_EQ(core.key_rows().size(), 37u);
  EXPECT_EQ(RowText(core, 36), "-строка для добавления ключей-");
  core.DeleteKey(33);
  EXPECT_EQ(RowText(core, 33), "34 <Идет запись...>");
  core.Tick(LbnsTest::kKeys);
  EXPECT_EQ(RowText(core, 33), "34 ");
  WithLive([](sim::LbnsLive& l, sim::BlockState&) {
    EXPECT_EQ(l.flash_misuse, 0);
    EXPECT_EQ(l.flash[9], LbnsKey{});
    EXPECT_EQ(l.flash[8], KeyOf(9));
    EXPECT_EQ(l.flash[10], KeyOf(11));
    EXPECT_EQ(l.flash[11], KeyOf(12));
    EXPECT_EQ(l.flash[12], multiline::ErasedLbnsKey());
  });
}

// The serial number read on a status tick of a block without one.
class LbnsSerial : public LbnsKeys {
 protected:
  std::array<uint8_t, 8> Stored() {
    std::array<uint8_t, 8> stored{};
    for (int i = 0; i < 8; ++i) stored[static_cast<size_t>(i)] = block->Memory(static_cast<uint8_t>(24 + i));
    return stored;
  }
};

TEST_F(LbnsSerial, ANewBlockAtAddress255GetsItsNumber) {
  Make(255);
  LbnsTest core(255);
  core.Open();
  core.Tick(LbnsTest::kAdjust);
  const std::array<uint8_t, 8> stored = Stored();
  EXPECT_TRUE(IsValidESerNum(stored));
  EXPECT_TRUE(core.lamps_shown);
  EXPECT_TRUE(core.serial_lamp);
  EXPECT_EQ(core.serial_text, devkit::ESerNumHexText(stored, false));
  EXPECT_EQ(core.date_text, "Дата: " + devkit::ESerNumDateText(stored));
}

// A new block whose cell 28 is worn takes none of the number and shows
// none; one that drops off the line after two cells shows none either.
class LbnsSerialPartWay : public LbnsSerial {
 protected:
  void Run(bool drops) {
    Make(255);
    LbnsTest core(255);
    core.Open();
    WithLive([drops](sim::LbnsLive&, sim::BlockState& b) {
      if (drops)
        b.writes_left = 2;
      else
        b.unwritable.insert(28);
    });
    core.Tick(LbnsTest::kAdjust);
    if (!drops) EXPECT_EQ(Stored(), multiline::ErasedLbnsKey()) << "part of a number left in the block";
    EXPECT_FALSE(core.serial_lamp);
    EXPECT_EQ(core.serial_text, "НЕ УКАЗАН");
    EXPECT_EQ(core.date_text, "Дата: НЕ УКАЗАНА");
  }
};

TEST_F(LbnsSerialPartWay, AWornCellTakesNoneOfTheNumber) { Run(false); }
TEST_F(LbnsSerialPartWay, ABlockGoneAfterTwoCellsShowsNoNumber) { Run(true); }

devkit::LocalMoment LbnsSerialMoment() { return {2025, 3, 14, 10, 20, 30, 456}; }

// A new block drops off the line after taking `cells` cells of its number;
// the failed exchanges that follow make the window read the number again
// once the block is back. Cell 27 holds the hour (byte 3): with four or
// more cells taken they no longer read as erased, and what they hold is no
// number of the block's (its check byte does not match) -- the label says
// there is none and its lamp stays red.
class LbnsSerialLeftPartWay : public LbnsSerial, public ::testing::WithParamInterface<int> {};

TEST_P(LbnsSerialLeftPartWay, IsNotShownWhenReadAgain) {
  struct Moment {
    Moment() { devkit::SetMomentSource(&LbnsSerialMoment); }
    ~Moment() { devkit::SetMomentSource(nullptr); }
  } moment;
  const int cells = GetParam();
  Make(255);
  LbnsTest core(255);
  core.Open();
  WithLive([cells](sim::LbnsLive&, sim::BlockState& b) { b.writes_left = cells; });
  core.Tick(LbnsTest::kAdjust);
  EXPECT_EQ(core.serial_text, "НЕ УКАЗАН");
  const std::array<uint8_t, 8> left = Stored();
  EXPECT_NE(left[3], 255) << "the hour taken";
  EXPECT_EQ(left[7], 255) << "the check byte not taken";
  EXPECT_FALSE(IsValidESerNum(left));
  core.Tick(LbnsTest::kAdjust);
  EXPECT_FALSE(core.serial_read()) << "a failed exchange makes the number be read again";
  WithLive([](sim::LbnsLive&, sim::BlockState& b) {
    b.writes_left = -1;
    b.fault = sim::BlockState::Fault::kNone;
  });
  core.Tick(LbnsTest::kAdjust);
  EXPECT_TRUE(core.serial_read());
  EXPECT_EQ(Stored(), left) << "nothing written over it";
  EXPECT_FALSE(core.serial_lamp);
  EXPECT_EQ(core.serial_text, "НЕ УКАЗАН");
  EXPECT_EQ(core.date_text, "Дата: НЕ УКАЗАНА");
}

INSTANTIATE_TEST_SUITE_P(CellsTaken, LbnsSerialLeftPartWay, ::testing::Values(4, 7));

TEST_F(LbnsSerial, ABlockElsewhereIsLeftWithout) {
  Make(kKeysAt);
  LbnsTest core(kKeysAt);
  core.Open();
  core.Tick(LbnsTest::kAdjust);
  EXPECT_EQ(Stored(), multiline::ErasedLbnsKey());
  EXPECT_FALSE(core.lamps_shown);
  EXPECT_FALSE(core.serial_lamp);
  EXPECT_EQ(core.serial_text, "НЕ УКАЗАН");
}

}  // namespace
