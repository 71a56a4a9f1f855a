// The bit-field editor frame: typing, clicking digits, names and groups,
// the reference value and the change handler.

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "foundation/ui/bitfields_edit_frame.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"

namespace {
// Indexed by bit number, so entry 0 belongs to the rightmost digit. Names equal up to the bracket
// form one group: bits 0 to 4 are "fo", bits 5 to 7 "Reserved".
const char* const kNames[8] = {"fo[0]", "fo[1]", "fo[2]", "fo[3]", "fo[4]", "Reserved", "Reserved", "Reserved"};

// Centre column of the digit at character position `index`.
int DigitColumn(const TBitfieldsEditFrame& frame, int index, int length) {
  const int w = frame.BitsLabel->width();
  // Half a digit is added in whole numbers: in a label 80 wide with 8 characters, index 5 gives 11
  // * 80 / 16 = 55, the middle of 50 to 60. The length counts the blanks between bytes as well, so
  // 16 bits take 17.
  return (2 * index + 1) * w / (2 * length);
}
}  // namespace

TEST(BitfieldsGui, TypedValueIsMaskedAndClicksToggleBits) {
  testsupport::EnsureApp();
  int changes = 0;
  int context = 42;
  void* seen_context = nullptr;
  TBitfieldsEditFrame frame(nullptr, &context, nullptr, 8, "Регистр", 0);
  // The comma operator lets one statement count the call and keep the context. The test compares
  // the context's address; the 42 stored there plays no part.
  frame.OnChange = [&](TBitfieldsEditFrame*, void* c) { ++changes, seen_context = c; };
  EXPECT_EQ(frame.BitsLabel->text(), "00000000");
  // 300 does not fit 8 bits: refused with the range and marked, not kept as
  // its low byte 44.
  frame.ValueEdit->setText("300");
  frame.ValueEditChange();
  EXPECT_EQ(frame.GetValue(), 0u);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(frame.ValueEdit->toolTip().toStdString(), "Значение «300» не принято: введите число от 0 до 255");
  frame.ValueEdit->setText("44");
  frame.ValueEditChange();
  EXPECT_TRUE(frame.ValueEdit->toolTip().isEmpty());
  EXPECT_EQ(frame.GetValue(), 44u);
  EXPECT_EQ(frame.ValueEdit->text(), "44");
  EXPECT_EQ(frame.BitsLabel->text(), "00101100");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen_context, &context);
  frame.SetValue(44);
  EXPECT_EQ(changes, 1) << "the same value again calls nothing";
  // Unlike typed text, a value set by code is masked rather than refused: 300 & 0xFF is 44, which
  // is already there, so the handler stays quiet.
  frame.SetValue(300);
  EXPECT_EQ(changes, 1) << "masked to the same value";

  EXPECT_EQ(frame.BitAtColumn(DigitColumn(frame, 0, 8)), 7);
  frame.BitsLabelMouseDown(DigitColumn(frame, 0, 8), 5);
  // The leftmost digit is bit 7, so 44 becomes 172; the click on the last digit then flips bit 0
  // and gives 173.
  EXPECT_EQ(frame.GetValue(), 44u | 0x80u);
  frame.BitsLabelMouseDown(DigitColumn(frame, 7, 8), 5);
  EXPECT_EQ(frame.GetValue(), 45u | 0x80u);
  frame.BitsLabelMouseDown(-5, 5);
  EXPECT_EQ(frame.GetValue(), 45u | 0x80u);

  // "abc" and "1x" are no numbers, 257 no byte: the value stays.
  for (const char* typed : {"abc", "1x", "257", "-1"}) {
    frame.ValueEdit->setText(typed);
    // QLineEdit emits textEdited only for the user's typing, not for setText, so the test emits it
    // itself.
    emit frame.ValueEdit->textEdited(typed);
    EXPECT_EQ(frame.GetValue(), 45u | 0x80u) << typed;
  }
  frame.ValueEdit->setText(" 1 ");
  // Blanks around a number are accepted, unlike the letter in "1x".
  emit frame.ValueEdit->textEdited(" 1 ");
  EXPECT_EQ(frame.GetValue(), 1u);
}

TEST(BitfieldsGui, ReferenceColoursThePanel) {
  testsupport::EnsureApp();
  TBitfieldsEditFrame frame(nullptr, nullptr, nullptr, 16, "Слово", 0x1234);
  EXPECT_EQ(frame.BitsLabel->text(), "00010010 00110100");
  frame.SetReferenceValue(0x1234);
  EXPECT_EQ(frame.PanelColor(), 0xE1FFFFu);
  // The frame is never shown here, so isVisible would be false either way; isVisibleTo asks
  // whether the button would appear along with its frame.
  EXPECT_FALSE(frame.Reset->isVisibleTo(&frame));
  frame.SetValue(0x1235);
  EXPECT_EQ(frame.PanelColor(), 0xE8E1FFu);
  EXPECT_TRUE(frame.Reset->isVisibleTo(&frame));
  frame.ResetClick();
  EXPECT_EQ(frame.GetValue(), 0x1234u);
  EXPECT_EQ(frame.PanelColor(), 0xE1FFFFu);
  EXPECT_FALSE(frame.Reset->isVisibleTo(&frame));
  // The blank between the bytes selects nothing.
  EXPECT_EQ(frame.BitAtColumn(DigitColumn(frame, 8, 17)), -1);
  // The text is 17 characters long, with the blank at index 8; index 9 is the first digit of the
  // low byte, bit 7.
  EXPECT_EQ(frame.BitAtColumn(DigitColumn(frame, 9, 17)), 7);
}

TEST(BitfieldsGui, NamesShowHintsAndFrameTheirGroup) {
  testsupport::EnsureApp();
  TBitfieldsEditFrame frame(nullptr, nullptr, kNames, 8, "RegAFC", 0x15);
  // isVisible, used below, is true only for widgets whose parents are shown.
  frame.show();
  // Bit 2 is the sixth digit from the left.
  frame.BitsLabelMouseMove(DigitColumn(frame, 5, 8), 5);
  EXPECT_TRUE(frame.HintLabel->isVisible());
  EXPECT_EQ(frame.HintLabel->text(), " fo[2] ");
  ASSERT_TRUE(frame.BitGroupShape->isVisible());
  const int digit = frame.BitsLabel->width() / 8;
  // Bits 4 to 0 stand at characters 3 to 7, so the outline is five digits wide and starts three
  // digits in. The tolerance of 2 takes up the whole-number division in `digit`.
  EXPECT_NEAR(frame.BitGroupShape->width(), 5 * digit + 2, 2);
  EXPECT_NEAR(frame.BitGroupShape->x(), frame.BitsLabel->x() + 3 * digit, 2);
  const QImage shot = frame.grab().toImage();
  EXPECT_FALSE(testsupport::SaveArtifactPng(shot, "bitfields_edit_frame").empty());

  frame.BitsLabelMouseMove(DigitColumn(frame, 1, 8), 5);
  EXPECT_EQ(frame.HintLabel->text(), " Reserved ");
  // Bits 7 to 5 are the first three characters, so this outline starts at the label's left edge.
  EXPECT_NEAR(frame.BitGroupShape->width(), 3 * digit + 2, 2);
  EXPECT_NEAR(frame.BitGroupShape->x(), frame.BitsLabel->x(), 2);

  // A second frame's hint hides the first one's.
  TBitfieldsEditFrame other(nullptr, nullptr, kNames, 8, "Other", 0);
  other.show();
  other.BitsLabelMouseMove(DigitColumn(other, 0, 8), 5);
  EXPECT_FALSE(frame.HintLabel->isVisible());
  EXPECT_TRUE(other.HintLabel->isVisible());
  other.panelMouseMove();
  EXPECT_FALSE(other.HintLabel->isVisible());

  TBitfieldsEditFrame plain(nullptr, nullptr, nullptr, 8, "Без имён", 0);
  plain.show();
  plain.BitsLabelMouseMove(DigitColumn(plain, 3, 8), 5);
  EXPECT_FALSE(plain.HintLabel->isVisible());
  EXPECT_FALSE(plain.BitGroupShape->isVisible());
}
