// The firmware update of a lift block's controllers against the simulated
// block, with HEX files made by srec_cat: the two-page method into the
// lift controller, the byte-stream method into a communication controller
// of version 100, the file and board checks and breaking off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lift/firmware_update.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;

class FirmwareOnLine : public ZfrOnLine {
 protected:
  // An Intel HEX file of `bytes` from address 0, made by srec_cat.
  std::string HexFile(const std::vector<uint8_t>& bytes, const char* name = "fw.hex") {
    const std::string bin = dir.File(std::string(name) + ".bin");
    testsupport::WriteFileBytes(bin, std::string(bytes.begin(), bytes.end()));
    const std::string hex = dir.File(name);
    EXPECT_TRUE(testsupport::RunProgram({"srec_cat", bin, "-binary", "-o", hex, "-intel", "-crlf"}));
    return hex;
  }
  // Word n of the image is n + 0x4000, word 3 the board word.
  std::vector<uint8_t> Image(size_t bytes, uint16_t board_word) {
    std::vector<uint8_t> image(bytes);
    for (size_t n = 0; n < bytes / 2; ++n) {
      const uint16_t w = n == 3 ? board_word : static_cast<uint16_t>(n + 0x4000);
      image[2 * n] = static_cast<uint8_t>(w);
      image[2 * n + 1] = static_cast<uint8_t>(w >> 8);
    }
    return image;
  }
  int32_t Run(lift::FirmwareUpdate& update) {
    update.link.Address = lifttest::kAddress;
    return update.Run();
  }
  testsupport::TempDir dir;
};

TEST_F(FirmwareOnLine, TwoPageMethodWritesTheOtherPageAndSwitchesWordOneLast) {
  lift::FirmwareUpdate update(1, lifttest::kAddress);
  update.file_name = HexFile(Image(4096, 0x3005));
  int32_t last_total = 0, last_position = 0, page = -1;
  update.observer.progress = [&](int32_t t, int32_t p) { last_total = t, last_position = p; };
  update.observer.page = [&](int32_t f) { page = f; };
  EXPECT_EQ(Run(update), -1);
  EXPECT_STREQ(lift::UpdateResultText(-1), "Успешно записано...");
  EXPECT_EQ(page, 1);
  EXPECT_EQ(last_total, 2048);
  EXPECT_EQ(last_position, 2048);
  With([](sim::ZfrState& s) {
    for (uint16_t n = 5; n < 2048; ++n) ASSERT_EQ(s.lk_words[0x1000 + n], n + 0x4000) << n;
    EXPECT_EQ(s.lk_words[1], 0x160A);
    EXPECT_EQ(s.lk_words[2], 0x4002);
    EXPECT_EQ(s.lk_words[3], 0x3005);
    EXPECT_EQ(s.lk_words.count(0x1004), 0u);
    EXPECT_EQ(s.lk_resets, 3);
  });
}

TEST_F(FirmwareOnLine, RefusedFilesAndBoardsAndBreakingOff) {
  struct Case {
    const char* what;
    size_t bytes;
    uint16_t board;
    bool check_ids;
    uint16_t word1;
    int32_t code;
  };
  const Case cases[] = {
      {"an image under 1024 bytes", 1000, 0x3005, false, 0x120A, 1},
      {"a communication controller's board for a lift controller", 4096, 0x3905, true, 0x120A, 9},
      {"a board version that differs", 4096, 0x3007, true, 0x120A, 11},
      {"a page marker not known", 4096, 0x3005, false, 0x1234, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    With([&](sim::ZfrState& s) { s.lk_words = {{1, c.word1}, {3, 0x3005}}; });
    lift::FirmwareUpdate update(1, lifttest::kAddress);
    update.check_board_ids = c.check_ids;
    update.file_name = HexFile(Image(c.bytes, c.board));
    EXPECT_EQ(Run(update), c.code);
    EXPECT_EQ(With([](sim::ZfrState& s) { return s.lk_words.size(); }), 2u);  // nothing written
  }
  EXPECT_STREQ(lift::UpdateResultText(1), "Не удается прочитать HEX данные из файла...");

  // "Прервать" during the word loop.
  With([](sim::ZfrState& s) { s.lk_words = {{1, 0x120A}}; });
  lift::FirmwareUpdate update(1, lifttest::kAddress);
  update.file_name = HexFile(Image(4096, 0x3005));
  update.observer.progress = [&](int32_t, int32_t position) {
    if (position == 10) update.Stop();
  };
  EXPECT_EQ(Run(update), 4);
  EXPECT_STREQ(lift::UpdateResultText(4), "Обновление прервано пользователем");
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.lk_words[1]; }), 0x120A);
}

TEST_F(FirmwareOnLine, ByteStreamMethodSendsFromTheHeaderAndReadsBack) {
  EXPECT_EQ(lift::SnfEnd(1000), 1023);
  EXPECT_EQ(lift::SnfTotal(1023), 1024);
  EXPECT_EQ(lift::SnfEnd(1026), 1087);
  EXPECT_EQ(lift::SnfTotal(1087), 1088);
  With([](sim::ZfrState& s) { s.ks_version = 100; });
  // An image long enough for the file check (512 words): End 2047.
  std::vector<uint8_t> image(2000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  const std::string file = HexFile(image);
  {
    lift::FirmwareUpdate update(0, lifttest::kAddress);
    update.file_name = file;
    std::string kind;
    update.observer.kind = [&](const std::string& k) { kind = k; };
    EXPECT_EQ(Run(update), -1);
    EXPECT_EQ(kind, "Контроллер связи СНФ v.100");
  }
  With([&](sim::ZfrState& s) {
    ASSERT_EQ(s.loaded.size(), 2048u - 0x200);
    EXPECT_EQ(s.loaded[2], 2047 & 0xFF);  // End low
    EXPECT_EQ(s.loaded[3], 2047 >> 8);
    uint16_t sum = 0;
    for (size_t i = 0x204; i < 2000; ++i) sum = static_cast<uint16_t>(sum + image[i]);
    sum = static_cast<uint16_t>(sum + 24 * 0xFF + 24 * 0x3F);  // the filler up to End: pairs FF 3F
    EXPECT_EQ(s.loaded[0] | s.loaded[1] << 8, sum);
    for (size_t i = 0x204; i < 2000; ++i) ASSERT_EQ(s.loaded[i - 0x200], image[i]) << i;
    EXPECT_EQ(s.ks_restarts, 1);
    // A read-back that differs.
    s.loaded.clear();
    s.corrupt_read_back = true;
  });
  lift::FirmwareUpdate update(0, lifttest::kAddress);
  update.file_name = file;
  EXPECT_EQ(Run(update), 17);
  EXPECT_STREQ(lift::UpdateResultText(17), "Проверка: Несовпадение младшего байта...");

  // A byte answered with a wrong load address is sent again.
  With([](sim::ZfrState& s) {
    s.loaded.clear();
    s.corrupt_read_back = false;
    s.wrong_load_answers = 3;
  });
  lift::FirmwareUpdate again(0, lifttest::kAddress);
  again.file_name = file;
  EXPECT_EQ(Run(again), -1);
  With([](sim::ZfrState& s) { EXPECT_EQ(s.loaded.size(), 2048u - 0x200); });
}

}  // namespace
