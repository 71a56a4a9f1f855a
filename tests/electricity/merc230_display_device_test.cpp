// The Mercury 230's display parameters against the simulated meter: the
// reads, the operator's edit (what counts as a change) and the writes of
// only what changed.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "merc230_pty_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Merc230Display : public testsupport::Merc230Pty {
 protected:
  void SetUp() override {
    Merc230Pty::SetUp();
    ASSERT_TRUE(session_->OpenChannel());
  }
  // The requests taken after the first `from`, by their code bytes.
  std::vector<Bytes> RequestsFrom(size_t from) {
    const std::vector<Bytes> all = Requests();
    return std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
};

TEST(Merc230DisplayEdit, OnlyWhatTheDialogChangedCounts) {
  electricity::Merc230DisplayParams read;
  read.masks = {0x01, 0x11, 0x03, 0x22, 0x1F, 0x33, 0xC1, 0x44};
  read.times = {10, 5, 3, 30};
  const std::array<uint8_t, 4> same{0x01, 0x03, 0x1F, 0x01};
  const std::array<int, 4> same_times{10, 5, 3, 30};

  // A mask read with bits 6 and 7 set is always written back without them.
  electricity::Merc230DisplayEdit edit = electricity::EditDisplayParams(read, same, same_times);
  EXPECT_TRUE(edit.masks_changed);
  EXPECT_FALSE(edit.times_changed);
  EXPECT_EQ(edit.params.masks, (std::array<uint8_t, 8>{0x01, 0x11, 0x03, 0x22, 0x1F, 0x33, 0x01, 0x44}));

  read.masks[6] = 0x01;
  edit = electricity::EditDisplayParams(read, same, same_times);
  EXPECT_FALSE(edit.masks_changed);
  EXPECT_FALSE(edit.times_changed);

  edit = electricity::EditDisplayParams(read, same, {10, 5, 300, 30});
  EXPECT_FALSE(edit.masks_changed);
  EXPECT_TRUE(edit.times_changed);
  EXPECT_EQ(edit.params.times, (std::array<uint8_t, 4>{10, 5, 44, 30})) << "the low 8 bits of the position";

  edit = electricity::EditDisplayParams(read, {0x01, 0x23, 0x1F, 0x01}, same_times);
  EXPECT_TRUE(edit.masks_changed);
  EXPECT_EQ(edit.params.masks[2], 0x23);
  EXPECT_EQ(edit.params.masks[3], 0x22) << "odd bytes carried back unchanged";
}

TEST_F(Merc230Display, ReadThenWriteOnlyWhatChanged) {
  Meter([](sim::Mercury230Meter& m) { m.display_masks[6] = 0xC1; });
  electricity::Merc230DisplayParams read;
  ASSERT_TRUE(session_->ReadDisplayParams(&read));
  EXPECT_EQ(read.masks, (std::array<uint8_t, 8>{0x01, 0x11, 0x03, 0x22, 0x1F, 0x33, 0xC1, 0x44}));
  EXPECT_EQ(read.times, (std::array<uint8_t, 4>{10, 5, 3, 30}));
  const std::vector<Bytes> reads = Requests();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[1], (Bytes{0x08, 0x1B}));
  EXPECT_EQ(reads[2], (Bytes{0x08, 0x1C}));

  // Nothing changed (the meter's high mask bits aside): nothing is sent.
  Meter([](sim::Mercury230Meter& m) { m.display_masks[6] = 0x01; });
  read.masks[6] = 0x01;
  size_t before = Requests().size();
  ASSERT_TRUE(session_->WriteDisplayParams(electricity::EditDisplayParams(read, {0x01, 0x03, 0x1F, 0x01}, {10, 5, 3, 30})));
  EXPECT_TRUE(RequestsFrom(before).empty());

  // A changed duration: the access channel, then 03 02 only.
  before = Requests().size();
  ASSERT_TRUE(session_->WriteDisplayParams(electricity::EditDisplayParams(read, {0x01, 0x03, 0x1F, 0x01}, {10, 6, 3, 30})));
  std::vector<Bytes> sent = RequestsFrom(before);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], 0x01);
  EXPECT_EQ(sent[1], (Bytes{0x03, 0x02, 10, 6, 3, 30}));
  EXPECT_EQ(view_.status[0], "Запись времён индикации... Успешно...");

  // A mask read with bit 7 set goes back without it, and only the masks.
  read.masks[6] = 0x81;
  before = Requests().size();
  ASSERT_TRUE(session_->WriteDisplayParams(electricity::EditDisplayParams(read, {0x01, 0x03, 0x1F, 0x01}, {10, 5, 3, 30})));
  sent = RequestsFrom(before);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (Bytes{0x03, 0x01, 0x01, 0x11, 0x03, 0x22, 0x1F, 0x33, 0x01, 0x44}));
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(Merc230Display, ASilentMeterStopsTheReadWithItsText) {
  Meter([](sim::Mercury230Meter& m) { m.error_for = {0x08, 0x1C}; m.error_code = 1; });
  electricity::Merc230DisplayParams read;
  EXPECT_FALSE(session_->ReadDisplayParams(&read));
  EXPECT_EQ(session_->Request.AnswerError, 1);
  Meter([](sim::Mercury230Meter& m) { m.silent = true; });
  EXPECT_FALSE(session_->ReadDisplayParams(&read));
  ASSERT_FALSE(view_.errors.empty());
  EXPECT_EQ(view_.errors.back(), "Меркурий-230 не отвечает...");
}

}  // namespace
