/*
 * Finds a wave file by name and passes play and stop requests to the sound module on the
 * application thread. A call from that thread acts at once; one from another thread is queued to
 * the application object, so the requests of one such thread keep their order. Here only playing
 * can open the module: stopping and the two state queries look at whether it is already open and
 * otherwise have nothing to stop or report.
 */
#include "foundation/sound/wave_playback.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include "foundation/program_globals.h"
#include "foundation/sound/late_sound.h"
#include "platform/folders.h"

namespace {

void PlayOnAppThread(const QString& path) {
  // The sound itself is the module's; without it the program stays silent.
  if (!QCoreApplication::instance() || !foundation::LateSoundOrLogWhy()) return;
  // The byte array made by toUtf8 lives until the end of this statement, so the pointer holds only
  // during the call.
  foundation::LateSound().play_wave(path.toUtf8().constData());
}

void StopOnAppThread() {
  // Nothing plays before the module is opened.
  if (foundation::LateSoundLoaded()) foundation::LateSound().stop_wave();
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
  // Made absolute on the calling thread, so a queued request still means the same file if the
  // working folder changes before it runs.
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

bool foundation::WavePlaying() { return LateSoundLoaded() && LateSound().wave_playing(); }

WavePlaybackState foundation::WavePlaybackStatus() {
  if (!LateSoundLoaded()) return WavePlaybackState::None;
  switch (LateSound().wave_status()) {
    case kLateWaveLoading:
      return WavePlaybackState::Loading;
    case kLateWaveReady:
      return WavePlaybackState::Ready;
    case kLateWaveError:
      return WavePlaybackState::Error;
    default:
      break;
  }
  return WavePlaybackState::None;
}
