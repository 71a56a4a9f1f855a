/*
 * Loads the sound module on demand and hands out its entry points through one table of function
 * pointers. LateSoundAvailable asks the library object to load; the callback given to that object
 * fills the table and records the outcome in a flag, which LateSoundLoaded reads without causing a
 * load. LateSound returns the table as it stands, so a caller first checks one of the two, or it
 * may call a null pointer.
 */
#include "foundation/sound/late_sound.h"

#include <atomic>
#include <mutex>

#include "foundation/message_log.h"
#include "platform/late_library.h"

namespace foundation {
namespace {

LateSoundApi& Functions() {
  static LateSoundApi api;
  return api;
}

std::atomic<bool>& Opened() {
  static std::atomic<bool> opened{false};
  return opened;
}

// Beside the program (build folder and install alike); test programs, which
// run from folders of their own, find it where the build puts it.
sys::LateLibrary& Library() {
  static sys::LateLibrary library(sys::ProgramModuleFiles(kLateSoundModule, ORMIX_LATE_MODULE_FOLDER),
                                  [](sys::LateLibrary& l) {
                                    LateSoundApi& api = Functions();
                                    // The chain stops at the first entry that does not bind, so
                                    // the table may be left partly filled; the flag, not a single
                                    // pointer, tells whether it can be used.
                                    const bool bound = l.Bind(kPlayWaveEntry, api.play_wave) &&
                                                       l.Bind(kStopWaveEntry, api.stop_wave) &&
                                                       l.Bind(kWaveStatusEntry, api.wave_status) &&
                                                       l.Bind(kWavePlayingEntry, api.wave_playing) &&
                                                       l.Bind(kDeviceNamesEntry, api.device_names) &&
                                                       l.Bind(kMakePcmSourceEntry, api.make_pcm_source) &&
                                                       l.Bind(kMakePcmSinkEntry, api.make_pcm_sink);
                                    Opened() = bound;
                                    return bound;
                                  });
  return library;
}

}  // namespace

bool LateSoundAvailable() { return Library().Load(); }

std::string LateSoundLoadError() { return Library().Error(); }

bool LateSoundOrLogWhy() {
  if (LateSoundAvailable()) return true;
  static std::once_flag told;
  std::call_once(told, [] { WriteLog("Звук недоступен: %s", LateSoundLoadError().c_str()); });
  return false;
}

const LateSoundApi& LateSound() { return Functions(); }

bool LateSoundLoaded() { return Opened(); }

}  // namespace foundation
