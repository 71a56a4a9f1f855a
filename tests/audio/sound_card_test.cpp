// The sound card's devices reach the audio seam through the program's module
// of late sound: the same devices Qt Multimedia lists, a device number that
// does not exist refused, and a default device opened when there is one.

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include <string>
#include <vector>

#include "audio/card/sound_card.h"
#include "audio/real_audio.h"
#include "support/qt_app.h"

namespace {

std::vector<std::string> Descriptions(const QList<QAudioDevice>& devices) {
  std::vector<std::string> names;
  for (const QAudioDevice& d : devices) names.push_back(d.description().toStdString());
  return names;
}

TEST(SoundCard, DevicesAreQtMultimediasAndAMissingOneIsRefused) {
  testsupport::EnsureApp();
  EXPECT_EQ(audio::InputDeviceNames(), Descriptions(QMediaDevices::audioInputs()));
  EXPECT_EQ(audio::OutputDeviceNames(), Descriptions(QMediaDevices::audioOutputs()));

  audio::InstallSoundCardDevices();
  ASSERT_TRUE(audio::AudioDeviceFactoriesInstalled());
  const int missing = static_cast<int>(audio::OutputDeviceNames().size() + audio::InputDeviceNames().size()) + 5;
  audio::RealAudioOut out(16000, 1600, 4);
  EXPECT_FALSE(out.Open(missing));
  EXPECT_EQ(out.LastError(), audio::Error::NoDevice);
  audio::RealAudioIn in(16000, 1600, 4);
  EXPECT_FALSE(in.Open(missing));
  EXPECT_EQ(in.LastError(), audio::Error::NoDevice);

  // The default devices: opened when the machine has them (the stream made
  // in the module is used through its base), refused as missing when not.
  EXPECT_EQ(out.OpenDefault(), !QMediaDevices::defaultAudioOutput().isNull());
  if (!out.IsOpen()) EXPECT_EQ(out.LastError(), audio::Error::NoDevice);
  EXPECT_EQ(in.OpenDefault(), !QMediaDevices::defaultAudioInput().isNull());
  if (!in.IsOpen()) EXPECT_EQ(in.LastError(), audio::Error::NoDevice);
  EXPECT_TRUE(out.Close());
  EXPECT_TRUE(in.Close());
}

}  // namespace
