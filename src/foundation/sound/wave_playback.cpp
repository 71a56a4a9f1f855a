#include "foundation/sound/wave_playback.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include "foundation/program_globals.h"
#include "platform/folders.h"

namespace {

// The one sound of the program; a child of the application object so that
// it goes with it.
QPointer<QSoundEffect>& Sound() {
  static QPointer<QSoundEffect> sound;
  return sound;
}

void PlayOnAppThread(const QString& path) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QPointer<QSoundEffect>& sound = Sound();
  if (!sound) sound = new QSoundEffect(app);
  sound->stop();
  sound->setSource(QUrl::fromLocalFile(path));
  sound->play();
}

void StopOnAppThread() {
  QPointer<QSoundEffect>& sound = Sound();
  if (sound) sound->stop();
}

}  // namespace

std::string foundation::FindWaveFile(const std::string& name) {
  if (name.empty()) return std::string();
  if (sys::FileExists(name)) return name;
  const std::string in_wave_folder = ProgramFolder + "Wave/" + name;
  if (sys::FileExists(in_wave_folder)) return in_wave_folder;
  const std::string in_program_folder = ProgramFolder + name;
  if (sys::FileExists(in_program_folder)) return in_program_folder;
  return std::string();
}

void PlayWaveFile(const std::string& name) {
  const std::string found = foundation::FindWaveFile(name);
  if (found.empty()) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  const QString path = QFileInfo(QString::fromStdString(found)).absoluteFilePath();
  if (QThread::currentThread() == app->thread()) {
    PlayOnAppThread(path);
  } else {
    QMetaObject::invokeMethod(app, [path] { PlayOnAppThread(path); }, Qt::QueuedConnection);
  }
}

void StopWaveFile() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread()) {
    StopOnAppThread();
  } else {
    QMetaObject::invokeMethod(app, [] { StopOnAppThread(); }, Qt::QueuedConnection);
  }
}

bool foundation::WavePlaying() {
  QPointer<QSoundEffect>& sound = Sound();
  return sound && sound->isPlaying();
}

WavePlaybackState foundation::WavePlaybackStatus() {
  QPointer<QSoundEffect>& sound = Sound();
  if (!sound) return WavePlaybackState::None;
  switch (sound->status()) {
    case QSoundEffect::Loading:
      return WavePlaybackState::Loading;
    case QSoundEffect::Ready:
      return WavePlaybackState::Ready;
    case QSoundEffect::Error:
      return WavePlaybackState::Error;
    case QSoundEffect::Null:
      break;
  }
  return WavePlaybackState::None;
}
