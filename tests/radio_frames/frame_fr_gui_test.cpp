// The frequency entry frame: a divider kept within 97..3902, the up-down and
// the track bar always on the same divider, the label in MHz and the
// standard-frequency button.

#include "radio/frames/ui/frame_fr.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <utility>

#include "foundation/number_text.h"
#include "radio/frames/frequency_divider.h"
#include "support/qt_app.h"
#include "support/window_test.h"

// Drives the frequency frame through its three ways in, SetDivider, the standard-frequency button
// and the paired controls, and reads each result back from another place. No event loop runs in
// between, so a change has to reach the other control and the label before the setter returns. The
// cases here sit on both sides of each limit, 96/97 and 3902/3903, with 0 and 65535 as the ends of
// uint16_t.
TEST(FrameFr, SetDividerKeepsTheTransceiversRange) {
  testsupport::EnsureApp();
  TFrameFr frame(nullptr);
  const std::pair<uint16_t, int> cases[] = {{0, 97}, {96, 97}, {97, 97}, {3902, 3902}, {3903, 3902}, {65535, 3902}};
  for (const auto& [given, kept] : cases) {
    frame.SetDivider(given);
    EXPECT_EQ(frame.GetDivider(), kept) << given;
    EXPECT_EQ(frame.TrackBarF->value(), kept) << given;
  }
}

TEST(FrameFr, LabelShowsTheFrequencyOfTheDividerInMegahertz) {
  // The label's text with the point pinned as separator.
  EXPECT_EQ(radio_frames::FrequencyText(1568, '.'), "433.920 МГц");
  // The values fit 430 MHz plus 0.0025 MHz a step: 430 + 3902 * 0.0025 = 439.755, and 97 gives
  // 430.2425.
  EXPECT_EQ(radio_frames::FrequencyText(3902, '.'), "439.755 МГц");
  EXPECT_EQ(radio_frames::FrequencyText(1568, ','), "433,920 МГц");
  EXPECT_DOUBLE_EQ(radio_frames::DividerToMHz(97), 430.2425);

  testsupport::EnsureApp();
  TFrameFr frame(nullptr);
  // Starts away from 1568, so the click has something to change.
  frame.SetDivider(2000);
  frame.SpeedButtonFr->click();
  EXPECT_EQ(frame.GetDivider(), 1568);
  EXPECT_EQ(frame.TrackBarF->value(), 1568);
  EXPECT_EQ(frame.LabelF->text().toStdString(),
            radio_frames::FrequencyText(1568, foundation::SystemDecimalSeparator()));
}

TEST(FrameFr, TrackBarAndUpDownFollowEachOther) {
  testsupport::EnsureApp();
  TFrameFr frame(nullptr);
  frame.TrackBarF->setValue(1000);
  EXPECT_EQ(frame.UpDownF->value(), 1000);
  EXPECT_EQ(frame.LabelF->text().toStdString(), radio_frames::FrequencyText(1000, foundation::SystemDecimalSeparator()));
  frame.UpDownF->setValue(3000);
  EXPECT_EQ(frame.TrackBarF->value(), 3000);
  EXPECT_EQ(frame.LabelF->text().toStdString(), radio_frames::FrequencyText(3000, foundation::SystemDecimalSeparator()));
  frame.resize(300, 120);
  EXPECT_FALSE(testsupport::Screenshot(frame, "frame_fr").empty());
}
