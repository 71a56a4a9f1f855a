// The KTF-1 settings on the simulated board: programming sends only the
// changed cells (each in the write form, twice), the read-back names a cell
// the board did not take, and the settings file is saved, loaded and
// compared cell by cell.

#include "lines/ktf1_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sim/ktf1_board_sim.h"
#include "support/board_line_test.h"
#include "support/event_pump.h"

namespace {

// The tests put a settings object between a settings file and a simulated board and check both
// ends. Three of them drive the board: the cells are read with Renew, changed by a file or by an
// edit, and then programmed or compared. Marks show which cells differ from what was read, and the
// simulator's list of requests shows what really went over the line. The last test needs no board
// and walks the table of cell descriptions.
constexpr int kKtf1SetupCom = 67;

class Ktf1SettingsOnPty : public testsupport::BoardLineTest<sim::Ktf1BoardSim, kKtf1SetupCom> {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only returns from that function. The macro makes this
    // SetUp stop as well, so no board is built on a line that did not open.
    ASSERT_NO_FATAL_FAILURE(BoardLineTest::SetUp());
    board_ = std::make_unique<lines::Ktf1Board>(&connection_, kKtf1SetupCom, folder_.path());
    board_->time_limit_factor = 10;  // a loaded test machine answers late
    board_->on_error = [](const std::string&) {};
    ASSERT_TRUE(board_->OpenPort());
  }
  size_t WritesOf(uint8_t cell) {
    // The simulator may add a request while the test counts, so the list is read under its mutex.
    std::lock_guard<std::mutex> lock(sim_.mutex);
    size_t n = 0;
    // A write request carries 94h and then the cell number. The comparison adds 1 or 0, and the
    // second byte is looked at only when the first one matches.
    for (const auto& r : sim_.requests) n += r[0] == 0x94 && r[1] == cell;
    return n;
  }
  size_t Writes() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    size_t n = 0;
    for (const auto& r : sim_.requests) n += r[0] == 0x94;
    return n;
  }
  bool Contains(const std::string& text) {
    for (const std::string& m : settings_.messages())
      if (m == text) return true;
    return false;
  }

  std::unique_ptr<lines::Ktf1Board> board_;
  lines::Ktf1Settings settings_;
};

TEST_F(Ktf1SettingsOnPty, AFileDifferingInTwoCellsProgramsExactlyThoseTwo) {
  ASSERT_TRUE(settings_.Renew(*board_));
  const std::string path = folder_.File("board.ktf");
  ASSERT_TRUE(settings_.Save(path, nullptr));
  // Two cells changed in the file.
  lines::Ktf1Settings other;
  // The second object starts from the same board image, so its file can differ from the board only
  // in the two cells edited next.
  other.ShowImage(*board_);
  other.Edit(3, 20);
  other.Edit(40, 7);
  ASSERT_TRUE(other.Save(path, nullptr));
  ASSERT_TRUE(settings_.Load(path));
  EXPECT_TRUE(settings_.marks()[3]);
  EXPECT_TRUE(settings_.marks()[40]);
  EXPECT_FALSE(settings_.marks()[4]);
  EXPECT_EQ(settings_.Program(*board_), lines::Ktf1Settings::ProgramResult::kDone);
  // The simulator may still be taking in the last requests when Program returns. Two cells written
  // twice make 4, and the exact counts below show that no other cell was sent.
  testsupport::WaitUntil([&] { return Writes() >= 4; });
  EXPECT_EQ(WritesOf(3), 2u);
  EXPECT_EQ(WritesOf(40), 2u);
  EXPECT_EQ(Writes(), 4u);
  EXPECT_EQ(sim_.eprom[3], 20);
  EXPECT_TRUE(Contains("Успешно записано ..."));
  // Nothing left to write.
  EXPECT_EQ(settings_.Program(*board_), lines::Ktf1Settings::ProgramResult::kSame);
}

TEST_F(Ktf1SettingsOnPty, TheReadBackNamesACellTheBoardDidNotTake) {
  ASSERT_TRUE(settings_.Renew(*board_));
  sim_.ignore_write_cell = 5;
  // A cell holds a byte: 300 is refused, not programmed as its low byte 44.
  EXPECT_FALSE(settings_.Edit(5, 300));
  EXPECT_FALSE(settings_.marks()[5]);
  EXPECT_TRUE(settings_.Edit(5, 44));
  EXPECT_EQ(settings_.Program(*board_), lines::Ktf1Settings::ProgramResult::kMismatch);
  // The message gives the address, the value the cell still holds and the value that was wanted:
  // cell 5 kept its 5 and did not become 44.
  EXPECT_TRUE(Contains("Несовпадение адрес: 5  Значение: 5  Вместо: 44 НЕ УДАЛОСЬ ЗАПИСАТЬ..."));
}

TEST_F(Ktf1SettingsOnPty, AFileValueThatIsNoByteMarksItsRowAndIsNotProgrammed) {
  ASSERT_TRUE(settings_.Renew(*board_));
  {
    std::ofstream out(folder_.File("wide.ktf"));
    // One good value stands beside three bad ones: above the range, negative, and with a decimal
    // comma. The good one must still be programmed.
    out << "[Ktf1Setup]\nEprom3=20\nEprom5=300\nEprom6=-1\nEprom7=24,7\n";
  }
  ASSERT_TRUE(settings_.Load(folder_.File("wide.ktf")));
  EXPECT_TRUE(settings_.marks()[3]);
  for (int cell : {5, 6, 7}) {
    EXPECT_TRUE(settings_.refused()[static_cast<size_t>(cell)]) << cell;
    // A refused cell goes on showing the board's value, so programming has nothing to send for it.
    EXPECT_EQ(settings_.values()[static_cast<size_t>(cell)], sim_.eprom[static_cast<size_t>(cell)]) << cell;
  }
  EXPECT_FALSE(settings_.refused()[3]);
  EXPECT_TRUE(Contains("Ячейка 5 в файле: Значение «300» не принято: введите число от 0 до 255"));
  EXPECT_EQ(settings_.Program(*board_), lines::Ktf1Settings::ProgramResult::kDone);
  testsupport::WaitUntil([&] { return Writes() >= 2; });
  EXPECT_EQ(WritesOf(3), 2u);
  EXPECT_EQ(Writes(), 2u);
}

TEST_F(Ktf1SettingsOnPty, SavingUnloadedWritesZerosAndAMissingKeyLeavesTheCell) {
  const std::string path = folder_.File("empty.ktf");
  ASSERT_TRUE(settings_.Save(path, nullptr));
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Eprom99=0"), std::string::npos);
  {
    std::ofstream out(folder_.File("part.ktf"));
    out << "[Ktf1Setup]\nEprom6=77\n";
  }
  settings_.ShowImage(*board_);
  ASSERT_TRUE(settings_.Renew(*board_));
  // Starting from -1 proves that Compare filled in the count.
  int differing = -1;
  ASSERT_TRUE(settings_.Compare(folder_.File("part.ktf"), &differing));
  EXPECT_EQ(differing, 1);
  EXPECT_TRUE(settings_.marks()[6]);
  EXPECT_FALSE(settings_.marks()[7]);
  EXPECT_EQ(settings_.values()[6], sim_.eprom[6]);  // compared, not taken
  EXPECT_EQ(lines::Ktf1Cell(0).mnemonic, "TIG");
  EXPECT_EQ(lines::Ktf1Cell(57).mnemonic, "PF7");
  EXPECT_EQ(lines::Ktf1Cell(57).description, "Открытие дверей на остановке 7");
  EXPECT_EQ(lines::Ktf1Cell(11).unit, "с/100");
}

}  // namespace

namespace {

TEST(Ktf1Cells, EveryCellHasItsRangeAndADescription) {
  for (int cell = 0; cell < lines::kKtf1EpromCells; ++cell) {
    const lines::Ktf1CellInfo info = lines::Ktf1Cell(cell);
    EXPECT_LE(info.min, info.max) << cell;
    EXPECT_FALSE(info.description.empty()) << cell;
    // Both sides are truth values, so this fails in either direction: a mnemonic on a cell from 16
    // to 35, or none on a cell outside that span.
    EXPECT_EQ(info.mnemonic.empty(), cell >= 16 && cell <= 35) << cell;
  }
}

}  // namespace
