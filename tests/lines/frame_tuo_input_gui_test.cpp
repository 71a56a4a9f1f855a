// The ТУО input frame: its design texts, hints, fixed size and the places
// of its controls, as the ТУО window lays eight of them out.

#include "lines/ui/frame_tuo_input.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

TEST(FrameTuoInput, DesignTextsHintsAndPlaces) {
  testsupport::EnsureApp();
  TFrameTuoInput frame;
  EXPECT_EQ(frame.size(), QSize(331, 29));
  EXPECT_EQ(frame.LabelNum->text().toStdString(), "1");
  EXPECT_EQ(frame.LabelValue->text().toStdString(), "------");
  EXPECT_EQ(frame.LabelU->text().toStdString(), "------");
  EXPECT_EQ(frame.LabelValue->toolTip().toStdString(), "Длительность нуля фазного сигнала");
  EXPECT_EQ(frame.LabelU->toolTip().toStdString(), "Ориентировочное значение напряжения (очень не точно !)");
  const struct {
    QWidget* control;
    int x;
  } places[] = {{frame.LabelNum, 16}, {frame.Image, 36}, {frame.LabelValue, 88}, {frame.LabelU, 144}};
  for (const auto& p : places) EXPECT_EQ(p.control->x(), p.x) << p.control->objectName().toStdString();
  EXPECT_EQ(frame.Image->size(), QSize(21, 21));
  // The owner's texts replace the design ones and stay inside the frame.
  frame.LabelNum->setText("8");
  frame.LabelU->setText(QString::fromUtf8("~ 220 В"));
  EXPECT_LE(frame.LabelU->geometry().right(), frame.width());
  frame.show();
  EXPECT_FALSE(testsupport::Screenshot(frame, "lines_frame_tuo_input").empty());
}

}  // namespace
