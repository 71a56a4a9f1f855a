// The verification of a methane alarm channel: the plot frame with its
// record, the window's procedure, its protocol files and printing, and the
// windows opened from a module tile against the simulated KIO line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <string>

#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "gas/ui/kio_verify_frame.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

TEST(KioTestFrame, ReadingsShowInTheLabelAndOnlyRecordedOnesArePlotted) {
  testsupport::EnsureApp();
  gas_ui::TFrameKioTest frame(nullptr);
  frame.AddReading(0.5f);
  EXPECT_EQ(frame.record().count(), 0);
  EXPECT_EQ(frame.LabelData->text().toStdString(), FormatFloat2(0.5f) + " %");
  frame.Start();
  const float up[] = {0.0f, 0.3f, 1.0f, 1.8f, 2.1f, 2.11f, 2.11f, 2.11f, 2.11f, 2.11f, 1.5f, 0.6f, 0.1f};
  for (float v : up) frame.AddReading(v);
  EXPECT_EQ(frame.record().count(), 13);
  EXPECT_TRUE(frame.record().recording());
  frame.SetMarker(5);
  frame.Stop();
  EXPECT_NE(frame.record().removal10(), 0);
  EXPECT_NE(frame.record().supply90(), 0);
  frame.show();
  testsupport::Screenshot(frame, "kio_verify_frame");
}

}  // namespace
