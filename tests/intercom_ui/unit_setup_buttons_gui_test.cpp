// The production page's "..." buttons of the talk-unit setup frame: the
// production date and the new-format serial number are asked in their
// dialogs, typed numbers outside a field are refused with their range and
// change nothing, and Отмена changes nothing.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "intercom/ui/small_dialogs.h"
#include "intercom/ui/unit_setup_frame.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// Plays the operator in the next modal dialog: `answer` reads the offered
// fields, types into them and gives the dialog's result.
class OneModal {
 public:
  // SetModalRunner hands back the runner it replaces, which is kept for the destructor. The
  // installed lambda holds `this`, so the object must outlive every modal call made through it and
  // must not be copied: a copy would restore the runner early, while the count would still go to
  // the original.
  explicit OneModal(std::function<int(QDialog&)> answer) {
    previous_ = foundation::SetModalRunner([this, answer](QDialog& dialog) {
      ++runs;
      return answer(dialog);
    });
  }
  // Puts the earlier runner back, so a later dialog cannot call into an `answer` whose captured
  // locals are gone. The loops below make one OneModal per case and rely on this between rounds.
  ~OneModal() { foundation::SetModalRunner(previous_); }
  // Dialogs run so far. The tests expect exactly 1 per click, which also shows that a refused
  // entry does not open the dialog a second time.
  int runs = 0;

 private:
  ModalRunner previous_;
};

// Takes the frame's current 64 bytes as a vector, so that slices of it can be compared. A refusal
// by TakeBlock fails the test but does not stop it, and the bytes returned then mean nothing.
std::vector<uint8_t> Block(TFrameVtiSetup& frame) {
  uint8_t block[64];
  EXPECT_TRUE(frame.TakeBlock(block));
  return std::vector<uint8_t>(block, block + 64);
}

// Splits the packed date into four bytes, lowest first, as they lie at offsets 12 to 15 of the
// block.
std::vector<uint8_t> Stamp(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// One frame serves all the cases, so their order matters: the first three must leave the stamp
// unset, the fourth sets it and the fifth starts from that value.
TEST(VtiSetupButtonsTest, ProductionDateIsAskedWithTodayWhenUnsetAndStoredAtMidnight) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFrameVtiSetup frame(nullptr);
  uint8_t block[64];
  // 0xFF throughout also fills bytes 12 to 15, which the frame shows as "Не задана...".
  std::fill(std::begin(block), std::end(block), 0xFF);
  block[19] = 50;  // acknowledge period 2.5 s
  frame.ShowBlock(block);
  frame.resize(500, 300);
  EXPECT_EQ(frame.ButtonVtiDate->toolTip().toStdString(), "Задать дату производства...");
  EXPECT_EQ(frame.ButtonFormat->toolTip().toStdString(), "Задать серийный номер в новом формате...");
  EXPECT_FALSE(testsupport::Screenshot(frame, "intercom_vti_setup_production_buttons").empty());

  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  struct Case {
    const char* day;
    const char* month;
    const char* year;
    int result;
    const char* refusal;  // the box's text part, nullptr for none
    const char* label;    // LabelDate afterwards
    // Bytes 12 to 15 afterwards. The day starts at bit 17, the month at bit 22 and the year,
    // counted from 2015, at bit 26: 2024 is stored as 9 and 2078 as 63, the most 6 bits hold, so
    // 2079 is refused. The low 17 bits are zero for midnight.
    std::vector<uint8_t> stamp;
  } cases[] = {
      // Отмена leaves the unset stamp alone although today was offered.
      {"15", "3", "2024", QDialog::Rejected, nullptr, "Не задана...", {255, 255, 255, 255}},
      {"32", "3", "2024", QDialog::Accepted, "32", "Не задана...", {255, 255, 255, 255}},
      {"15", "3", "2079", QDialog::Accepted, "2079", "Не задана...", {255, 255, 255, 255}},
      {"15", "3", "2024", QDialog::Accepted, nullptr, "00:00:00  15/03/2024",
       Stamp(15u << 17 | 3u << 22 | 9u << 26)},
      // A set stamp is offered as it is; the year's field is 6 bits.
      {" 1", "12", "2078", QDialog::Accepted, nullptr, "00:00:00  01/12/2078", Stamp(1u << 17 | 12u << 22 | 63u << 26)},
  };
  std::vector<std::string> offered;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + "." + c.month + "." + c.year);
    // The answer is scripted before the click because the refusal box comes up inside it.
    if (c.refusal) dialogs.Expect(c.refusal, IDOK);
    OneModal modal([&](QDialog& dialog) {
      auto* date = dynamic_cast<TFormVtiDate*>(&dialog);
      // The cast to int keeps both returns of the lambda the same type, as its return type is
      // deduced. A dialog of another class leaves `offered` one short, which the size check after
      // the loop reports.
      if (!date) return int(QDialog::Rejected);
      // Read before the fields are overwritten, so this is what the frame offered and not what the
      // case types.
      offered.push_back(date->EditDate->text().toStdString() + "." + date->EditMonth->text().toStdString() + "." +
                        date->EditYear->text().toStdString());
      date->EditDate->setText(c.day);
      date->EditMonth->setText(c.month);
      date->EditYear->setText(c.year);
      return c.result;
    });
    frame.ButtonVtiDate->click();
    EXPECT_EQ(modal.runs, 1);
    EXPECT_EQ(frame.LabelDate->text().toStdString(), c.label);
    const std::vector<uint8_t> taken = Block(frame);
    EXPECT_EQ(std::vector<uint8_t>(taken.begin() + 12, taken.begin() + 16), c.stamp);
  }
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900. No zero padding, as in
  // the dialog's fields.
  const std::string today_text = std::to_string(today.tm_mday) + "." + std::to_string(today.tm_mon + 1) + "." +
                                 std::to_string(today.tm_year + 1900);
  // An ASSERT, since the lines below index up to offered[4].
  ASSERT_EQ(offered.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(offered[i], today_text) << i;
  EXPECT_EQ(offered[4], "15.3.2024");
  // One box for each of the two refused cases; the cancelled and the accepted ones show none.
  EXPECT_EQ(dialogs.Shown().size(), 2u);
}

// The number part is 16 bits, the month in the top 4 and the number in the low 12, so 4095 is the
// largest number and 4096 is refused. The cases share one frame: the last is offered 21-8-3456,
// which the case before it stored.
TEST(VtiSetupButtonsTest, NewFormatSerialNumberPutsMonthAndNumberIntoTheNumberPart) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFrameVtiSetup frame(nullptr);
  uint8_t block[64];
  std::fill(std::begin(block), std::end(block), 0xFF);
  block[19] = 50;  // acknowledge period 2.5 s
  block[8] = 21;
  block[9] = 0x34;  // number part 0x1234: month 1, number 0x234 = 564
  block[10] = 0x12;
  // The check byte brings bytes 8 to 11 to 0 mod 256: 21 + 52 + 18 = 91, and 256 - 91 = 165 =
  // 0xA5, the value the unchanged cases expect.
  block[11] = static_cast<uint8_t>(-(21 + 0x34 + 0x12));
  frame.ShowBlock(block);
  struct Case {
    const char* year;
    const char* month;
    const char* number;
    int result;
    const char* refusal;
    const char* offered;
    std::vector<uint8_t> bytes;  // 8..11 afterwards
    // The frame's own number field shows the whole 16-bit part in decimal, month included: 0x1234
    // is 4660, and 12 << 12 | 1 is 49153.
    const char* edit_num;
  } cases[] = {
      {"22", "8", "3456", QDialog::Rejected, nullptr, "21-1-564", {21, 0x34, 0x12, 0xA5}, "4660"},
      {"22", "13", "3456", QDialog::Accepted, "13", "21-1-564", {21, 0x34, 0x12, 0xA5}, "4660"},
      {"22", "8", "4096", QDialog::Accepted, "4096", "21-1-564", {21, 0x34, 0x12, 0xA5}, "4660"},
      {"100", "8", "3456", QDialog::Accepted, "100", "21-1-564", {21, 0x34, 0x12, 0xA5}, "4660"},
      // 8 << 12 | 3456 = 36224 = 0x8D80; the four bytes sum to 0 mod 256.
      {"21", "8", "3456", QDialog::Accepted, nullptr, "21-1-564", {21, 0x80, 0x8D, 222}, "36224"},
      {"7", "12", "1", QDialog::Accepted, nullptr, "21-8-3456", {7, 0x01, 0xC0, 56}, "49153"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "-" + c.month + "-" + c.number);
    if (c.refusal) dialogs.Expect(c.refusal, IDOK);
    std::string offered;
    OneModal modal([&](QDialog& dialog) {
      auto* serial = dynamic_cast<intercom_ui::TFormVtiSerNum*>(&dialog);
      if (!serial) return int(QDialog::Rejected);
      offered = serial->EditYear->text().toStdString() + "-" + serial->EditMonth->text().toStdString() + "-" +
                serial->EditNum->text().toStdString();
      serial->EditYear->setText(c.year);
      serial->EditMonth->setText(c.month);
      serial->EditNum->setText(c.number);
      return c.result;
    });
    frame.ButtonFormat->click();
    EXPECT_EQ(modal.runs, 1);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(frame.EditNum->text().toStdString(), c.edit_num);
    // Taken from the frame and not from the dialog, so a cancelled or refused entry is also shown
    // to leave the check byte as it was.
    const std::vector<uint8_t> taken = Block(frame);
    EXPECT_EQ(std::vector<uint8_t>(taken.begin() + 8, taken.begin() + 12), c.bytes);
  }
  // Month 13, number 4096 and year 100 are refused with one box each.
  EXPECT_EQ(dialogs.Shown().size(), 3u);
}

}  // namespace
