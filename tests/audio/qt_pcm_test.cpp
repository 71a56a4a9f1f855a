// The audio seam on the sound card: format mapping, and a start that says
// why it cannot start when there is no sound device (CI machines have
// none); with a device, frames written are played and counted.

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include <vector>

#include "audio/multimedia/qt_pcm.h"
#include "support/event_pump.h"
#include "support/qt_app.h"

TEST(QtPcm, FormatsForQt) {
  struct Case {
    audio::PcmFormat f;
    QAudioFormat::SampleFormat sample;
  };
  const Case cases[] = {{{8000, 1, 16}, QAudioFormat::Int16},
                        {{44100, 2, 8}, QAudioFormat::UInt8},
                        {{48000, 2, 32}, QAudioFormat::Int32}};
  for (const Case& c : cases) {
    const std::optional<QAudioFormat> qt = audio::ToQtFormat(c.f);
    // The checks below dereference the optional, so an empty one has to end the test here.
    ASSERT_TRUE(qt);
    EXPECT_EQ(qt->sampleRate(), static_cast<int>(c.f.SampleRate));
    EXPECT_EQ(qt->channelCount(), c.f.Channels);
    EXPECT_EQ(qt->sampleFormat(), c.sample);
    // Channels times bytes per sample: 1 x 2 = 2, 2 x 1 = 2 and 2 x 4 = 8 for the three cases.
    EXPECT_EQ(static_cast<uint32_t>(qt->bytesPerFrame()), c.f.FrameBytes());
  }
  // Qt has no 12-bit sample format, so the result is empty and not rounded to a neighbouring
  // width.
  EXPECT_FALSE(audio::ToQtFormat(audio::PcmFormat{8000, 1, 12}));
}

// Zero channels must give FormatNotSupported even on a machine without sound devices, so the
// format has to be judged before the device is looked for.
TEST(QtPcm, AFormatNoDeviceTakes) {
  testsupport::EnsureApp();
  const audio::PcmFormat no_channels{8000, 0, 16};
  audio::QtPcmSource source(no_channels);
  audio::QtPcmSink sink(no_channels);
  EXPECT_FALSE(source.Start());
  EXPECT_FALSE(sink.Start());
  EXPECT_EQ(source.LastError(), audio::Error::FormatNotSupported);
  EXPECT_EQ(sink.LastError(), audio::Error::FormatNotSupported);
  EXPECT_EQ(source.Frames(), 0u);
  EXPECT_EQ(sink.Frames(), 0u);
  EXPECT_FALSE(sink.Write(std::vector<uint8_t>(2, 0)));
}

TEST(QtPcm, CaptureStartsOrSaysWhy) {
  testsupport::EnsureApp();
  audio::QtPcmSource source(audio::PcmFormat{8000, 1, 16});
  uint8_t block[64];
  // Reading before Start gives zero bytes and is no failure.
  EXPECT_EQ(source.Read(block), 0u);
  if (QMediaDevices::defaultAudioInput().isNull()) {
    EXPECT_FALSE(source.Start());
    EXPECT_EQ(source.LastError(), audio::Error::NoDevice);
    EXPECT_EQ(source.ErrorTextOfLast(), audio::ErrorText(audio::Error::NoDevice));
    EXPECT_FALSE(source.Started());
    return;
  }
  ASSERT_TRUE(source.Start()) << source.ErrorTextOfLast();
  // Captured frames are waited for with the event loop running, since a blocking wait would keep
  // Qt's events from being handled.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return source.Frames() > 0; }));
  // Nothing has been read since Start, so what was captured must still be waiting.
  EXPECT_GT(source.Available(), 0u);
  EXPECT_TRUE(source.Stop());
}

TEST(QtPcm, PlaybackStartsOrSaysWhy) {
  testsupport::EnsureApp();
  audio::QtPcmSink sink(audio::PcmFormat{8000, 1, 16});
  // 8000 frames a second x 2 bytes x 0.1 s = 1600 bytes.
  const std::vector<uint8_t> silence(1600, 0);  // 100 ms
  EXPECT_FALSE(sink.Write(silence)) << "nothing before Start";
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    EXPECT_FALSE(sink.Start());
    EXPECT_EQ(sink.LastError(), audio::Error::NoDevice);
    EXPECT_FALSE(sink.Started());
    return;
  }
  ASSERT_TRUE(sink.Start()) << sink.ErrorTextOfLast();
  ASSERT_TRUE(sink.Write(silence));
  // A mono 16-bit frame is 2 bytes, so 3 bytes end inside the second frame and the block is
  // refused.
  EXPECT_FALSE(sink.Write(std::vector<uint8_t>(3, 0))) << "half a frame";
  // An empty queue alone would not prove playback; the frame count must have risen as well.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sink.Pending() == 0 && sink.Frames() > 0; }));
  EXPECT_TRUE(sink.Stop());
}
