// The program's module of late sound (ormix_late_sound.so): everything of Qt
// Multimedia, opened by foundation/sound/late_sound.cpp with the first sound:
// the stands' wave signal (one QSoundEffect, a child of the application
// object) and the sound card's PCM devices of the audio seam. Its functions
// run on the application thread, except the PCM streams' reading and
// writing, which their own header allows from any thread.

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "audio/multimedia/qt_pcm.h"
#include "foundation/sound/late_sound.h"

#define ORMIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// The one wave signal of the program; it goes with the application object.
QPointer<QSoundEffect>& Sound() {
  static QPointer<QSoundEffect> sound;
  return sound;
}

audio::PcmFormat Format(unsigned sample_rate, int channels, int bits_per_sample) {
  audio::PcmFormat format;
  format.SampleRate = sample_rate;
  format.Channels = static_cast<uint16_t>(channels);
  format.BitsPerSample = static_cast<uint16_t>(bits_per_sample);
  return format;
}

// Whether device `device` (-1: the default one) of the list exists.
bool DeviceExists(const QList<QAudioDevice>& devices, const QAudioDevice& default_device, int device) {
  if (device >= 0) return device < devices.size();
  return !default_device.isNull();
}

}  // namespace

ORMIX_MODULE_ENTRY void ormix_play_wave(const char* path) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QPointer<QSoundEffect>& sound = Sound();
  if (!sound) sound = new QSoundEffect(app);
  sound->stop();
  sound->setSource(QUrl::fromLocalFile(QString::fromUtf8(path)));
  sound->play();
}

ORMIX_MODULE_ENTRY void ormix_stop_wave() {
  if (QPointer<QSoundEffect>& sound = Sound()) sound->stop();
}

ORMIX_MODULE_ENTRY int ormix_wave_status() {
  QPointer<QSoundEffect>& sound = Sound();
  if (!sound) return foundation::kLateWaveNone;
  switch (sound->status()) {
    case QSoundEffect::Loading:
      return foundation::kLateWaveLoading;
    case QSoundEffect::Ready:
      return foundation::kLateWaveReady;
    case QSoundEffect::Error:
      return foundation::kLateWaveError;
    case QSoundEffect::Null:
      break;
  }
  return foundation::kLateWaveNone;
}

ORMIX_MODULE_ENTRY bool ormix_wave_playing() {
  QPointer<QSoundEffect>& sound = Sound();
  return sound && sound->isPlaying();
}

ORMIX_MODULE_ENTRY void ormix_sound_device_names(bool inputs, foundation::AddDeviceNameFunction add, void* context) {
  const QList<QAudioDevice> devices = inputs ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
  for (const QAudioDevice& d : devices) add(context, d.description().toUtf8().constData());
}

ORMIX_MODULE_ENTRY void* ormix_make_pcm_source(unsigned sample_rate, int channels, int bits_per_sample,
                                               size_t queue_bytes, int device) {
  if (!DeviceExists(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), device)) return nullptr;
  audio::PcmSource* source =
      new audio::QtPcmSource(Format(sample_rate, channels, bits_per_sample), queue_bytes, nullptr, device);
  return static_cast<void*>(source);
}

ORMIX_MODULE_ENTRY void* ormix_make_pcm_sink(unsigned sample_rate, int channels, int bits_per_sample,
                                             size_t queue_bytes, int device) {
  if (!DeviceExists(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), device)) return nullptr;
  audio::PcmSink* sink =
      new audio::QtPcmSink(Format(sample_rate, channels, bits_per_sample), queue_bytes, nullptr, device);
  return static_cast<void*>(sink);
}
