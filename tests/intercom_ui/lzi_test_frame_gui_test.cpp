// The passenger talk-unit test frame: steps marked as they are done, the
// results saved and loaded back with every row marked.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QTableWidget>

#include <string>

#include "foundation/fast_ini_file.h"
#include "intercom/ui/lzi_test_frame.h"
#include "platform/safe_file.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

TEST(LziTestFrame, StepsAreMarkedSavedAndLoadedBack) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFrameLziTest frame(nullptr);
  frame.resize(640, 320);
  for (int step = 1; step <= 10; ++step) frame.SetStepResult(step, true, std::to_string(step * 3));
  frame.SetStepResult(11, false, "21-3456");
  frame.SetStepResult(12, true, "ignored");
  EXPECT_EQ(frame.Mark(11), 1);
  EXPECT_EQ(frame.StringGrid1->item(10, 3)->text().toStdString(), "Ошибка");
  EXPECT_EQ(frame.StringGrid1->currentRow(), 10);
  frame.SetStepResult(10, false, "30");
  frame.show();
  EXPECT_FALSE(testsupport::Screenshot(frame, "intercom_lzi_test_frame").empty());
  // Column widths from their texts; column 1 takes the rest less 24 pixels.
  const QFontMetrics metrics(frame.StringGrid1->font());
  EXPECT_EQ(frame.StringGrid1->columnWidth(0), metrics.horizontalAdvance("   00   "));
  EXPECT_EQ(frame.StringGrid1->columnWidth(2), metrics.horizontalAdvance("    999 (999...999)      "));
  EXPECT_EQ(frame.StringGrid1->columnWidth(3), metrics.horizontalAdvance("   ERROR   "));
  EXPECT_EQ(frame.StringGrid1->columnWidth(0) + frame.StringGrid1->columnWidth(1) +
                frame.StringGrid1->columnWidth(2) + frame.StringGrid1->columnWidth(3) + 24,
            frame.StringGrid1->viewport()->width());
  // Cell colours at their top line (where the fading gradient starts):
  // column 0 grey, a passed row light green, a failed one pink, the
  // selected row (step 10, failed) blue.
  const QImage image = frame.StringGrid1->viewport()->grab().toImage();
  const auto top = [&](int step, int column) {
    const QRect cell = frame.StringGrid1->visualRect(frame.StringGrid1->model()->index(step - 1, column));
    return image.pixelColor(cell.left() + 1, cell.top());
  };
  EXPECT_EQ(top(1, 0), QColor(239, 239, 239));
  EXPECT_EQ(top(1, 2), QColor(213, 255, 213));
  EXPECT_EQ(top(11, 3), QColor(255, 221, 221));
  EXPECT_EQ(top(10, 1), QColor(0, 0, 255));
  EXPECT_EQ(top(10, 0), QColor(239, 239, 239));
  const std::string file = dir.File("lzi.ini");
  ASSERT_TRUE(frame.SaveResults(file));
  {
    TFastIniFile ini(file);
    EXPECT_EQ(ini.ReadString("DATA", "RESULT", ""), "НЕПРИГОДНО");
    EXPECT_EQ(ini.ReadString("DATA", "R11", ""), "0");
  }
  // A file without V3: step 3 loads with an empty value; every row marked.
  std::string text;
  ASSERT_TRUE(sys::ReadWholeFile(file, sys::kArchiveFileLimit, text));
  const size_t v3 = text.find("V3=");
  text.erase(v3, text.find('\n', v3) + 1 - v3);
  ASSERT_TRUE(sys::WriteFileAtomically(file, text));
  TFrameLziTest other(nullptr);
  ASSERT_TRUE(other.LoadResults(file));
  for (int step = 1; step <= 11; ++step) EXPECT_NE(other.Mark(step), 0) << step;
  EXPECT_EQ(other.StringGrid1->item(2, 2)->text().toStdString(), "");
  EXPECT_EQ(other.StringGrid1->item(3, 2)->text().toStdString(), "12");
  EXPECT_EQ(other.StringGrid1->currentRow(), 10);
  // A file that cannot be loaded leaves the steps shown as they were.
  EXPECT_FALSE(other.LoadResults(dir.File("missing.ini")));
  EXPECT_NE(other.Mark(1), 0);
}

// A results file whose pass flag is damaged is refused naming the file and
// the line, and the steps shown stay as they were (never a damaged flag
// read as "not passed").
TEST(LziTestFrame, ADamagedPassFlagRefusesTheFileAndKeepsTheStepsShown) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFrameLziTest frame(nullptr);
  for (int step = 1; step <= 11; ++step) frame.SetStepResult(step, true, std::to_string(step));
  const std::string file = dir.File("lzi.ini");
  ASSERT_TRUE(frame.SaveResults(file));
  std::string good;
  ASSERT_TRUE(sys::ReadWholeFile(file, sys::kSettingsFileLimit, good));
  TFrameLziTest other(nullptr);
  other.SetStepResult(4, false, "на экране");
  for (const char* damaged : {"abc", "", "7x", "-1", "2"}) {
    SCOPED_TRACE(damaged);
    std::string text = good;
    const size_t r4 = text.find("R4=");
    ASSERT_NE(r4, std::string::npos);
    text.replace(r4, text.find('\r', r4) - r4, std::string("R4=") + damaged);
    ASSERT_TRUE(sys::WriteFileAtomically(file, text));
    int line = 1;
    for (size_t i = 0; i < r4; ++i) line += text[i] == '\n';
    std::string error;
    EXPECT_FALSE(other.LoadResults(file, &error));
    EXPECT_NE(error.find("Файл " + file + " не загружен"), std::string::npos) << error;
    EXPECT_NE(error.find("в строке " + std::to_string(line) + ": R4="), std::string::npos) << error;
    EXPECT_EQ(other.Mark(4), 1);
    EXPECT_EQ(other.Mark(1), 0);
    EXPECT_EQ(other.StringGrid1->item(3, 2)->text().toStdString(), "на экране");
    EXPECT_EQ(other.Results.Steps[4].value, "на экране");
  }
}

}  // namespace
