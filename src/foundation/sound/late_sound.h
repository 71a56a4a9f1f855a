#pragma once
// Sound comes from the program's module of late sound (ormix_late_sound.so,
// beside the program), opened on its first use: the stands' wave signals and
// the sound card's PCM devices through Qt Multimedia. Qt Multimedia brings
// two dozen libraries of its own (PulseAudio, Kerberos, codecs), which the
// first window does not need; the rest of the program includes none of its
// headers. The module exports the functions named below (C linkage).

#include <cstddef>
#include <string>

namespace foundation {

// Where the module's sound stands (the order of WavePlaybackState).
enum LateWaveStatus : int { kLateWaveNone = 0, kLateWaveLoading, kLateWaveReady, kLateWaveError };

// The wave signal, on the application thread: plays the file (UTF-8 path),
// cutting off a sound still playing; stops it; its status and whether it
// plays.
using PlayWaveFunction = void (*)(const char* path);
using StopWaveFunction = void (*)();
using WaveStatusFunction = int (*)();
using WavePlayingFunction = bool (*)();

// The sound card's devices. Names: `add` is called with each device's
// description in the order their numbers count, inputs or outputs. Sources
// and sinks: a new device stream (an audio::PcmSource* or audio::PcmSink*,
// owned by the caller) for the format given as sample rate, channels and
// bits per sample, with a queue of `queue_bytes`; nullptr when there is no
// such device. `device` -1 is the default one.
using AddDeviceNameFunction = void (*)(void* context, const char* name);
using DeviceNamesFunction = void (*)(bool inputs, AddDeviceNameFunction add, void* context);
using MakePcmStreamFunction = void* (*)(unsigned sample_rate, int channels, int bits_per_sample, size_t queue_bytes,
                                        int device);

inline constexpr const char* kPlayWaveEntry = "ormix_play_wave";
inline constexpr const char* kStopWaveEntry = "ormix_stop_wave";
inline constexpr const char* kWaveStatusEntry = "ormix_wave_status";
inline constexpr const char* kWavePlayingEntry = "ormix_wave_playing";
inline constexpr const char* kDeviceNamesEntry = "ormix_sound_device_names";
inline constexpr const char* kMakePcmSourceEntry = "ormix_make_pcm_source";
inline constexpr const char* kMakePcmSinkEntry = "ormix_make_pcm_sink";
inline constexpr const char* kLateSoundModule = "ormix_late_sound.so";

struct LateSoundApi {
  PlayWaveFunction play_wave = nullptr;
  StopWaveFunction stop_wave = nullptr;
  WaveStatusFunction wave_status = nullptr;
  WavePlayingFunction wave_playing = nullptr;
  DeviceNamesFunction device_names = nullptr;
  MakePcmStreamFunction make_pcm_source = nullptr;
  MakePcmStreamFunction make_pcm_sink = nullptr;
};

// Opens the module on the first call (thread-safe); true when it and all
// its functions are there.
bool LateSoundAvailable();
// Why the module could not be opened ("" when it could).
std::string LateSoundLoadError();
// LateSoundAvailable, and when the module cannot be opened says why in the
// program log, once for the whole program.
bool LateSoundOrLogWhy();
// The module's functions; every one is set once LateSoundAvailable() is true.
const LateSoundApi& LateSound();
// Whether the module has been opened (for the checks of what the start maps).
bool LateSoundLoaded();

}  // namespace foundation
