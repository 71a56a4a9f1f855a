#pragma once
// Sound between the PC and a talk-unit controller in one direction: the
// fill samples of the unit's buffer that the playback jobs hand to the
// window's chart, and the recording of a talk the controller streams to
// the PC ("sound.raw" while it runs, then a WAV file named after the
// panel and the start time).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace intercom {

// One point of the buffer-fill chart: the request byte the unit sent and
// when it came (ms of the system clock).
struct VtiChartSample {
  int64_t time_ms = 0;
  uint8_t value = 0;
};

// The locked queue between the worker and the window's chart timer; at
// most kVtiChartQueueMax points wait (older ones are dropped).
inline constexpr size_t kVtiChartQueueMax = 4096;
class VtiChartSamples {
 public:
  void Push(uint8_t value);
  std::vector<VtiChartSample> TakeAll();
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<VtiChartSample> samples_;
};

// The level of a chunk of mu-law bytes: the mean of the absolute linear
// samples, divided by 64, at most 255 (0 for an empty chunk).
int VtiRecordLevel(std::span<const uint8_t> mulaw);

// "ПУ_" + address + " " + "dd_mm_yyyy hh_nn_ss" (local time) + ".wav".
std::string VtiRecordingName(uint8_t address, std::time_t start);
// "Rec_" + "dd_mm_yyyy hh_nn_ss" + extension.
std::string VtiServerRecordingName(std::time_t start, const std::string& extension);

// The recording of job 18 as the worker keeps it.
struct VtiTalkRecording {
  std::time_t start = 0;
  uint8_t address = 0;
  uint32_t bytes = 0;

  // The full path of the last WAV file made. The worker sets it when a
  // recording ends; the window reads it whenever the operator asks for the
  // last recording, while the worker may be busy with any other job.
  std::string LastWav() const {
    std::lock_guard<std::mutex> lock(last_wav_mutex_);
    return last_wav_;
  }
  void SetLastWav(std::string path) {
    std::lock_guard<std::mutex> lock(last_wav_mutex_);
    last_wav_ = std::move(path);
  }

 private:
  mutable std::mutex last_wav_mutex_;
  std::string last_wav_;
};

// The bound of a talk recording's raw file (mu-law, 8000 bytes a second):
// 31 MB, over an hour of talk, so that its WAV file (twice as long) stays
// within what the program's sound files hold (audio::kMaxWavDataLength). A
// panel or server that never stops sending ends its recording here.
inline constexpr uint64_t kTalkRecordingLimit = uint64_t{31} << 20;

enum class TalkRecordAppend { kWritten, kFull, kFailed };
// Appends received mu-law bytes to the raw file of a talk recording: kFull
// (nothing written) when they would take it past kTalkRecordingLimit,
// kFailed when the file cannot be written.
TalkRecordAppend AppendTalkRecording(const std::string& raw_file, std::span<const uint8_t> bytes);
// "Запись разговора с ПУ по адресу <address> остановлена: файл <raw> достиг
// предела 64 МБ".
std::string TalkRecordingFullText(const std::string& raw_file, uint8_t address);

// Turns the raw mu-law file into a 16-bit PCM WAV file (8000 Hz, mono)
// through "audio.raw" beside it. The raw file is removed once the WAV file
// is whole (or when it is empty); when a step fails it stays, so the talk
// is not lost. False when no new WAV file was made.
bool ConvertTalkRecording(const std::string& raw_file, const std::string& wav_file);

// Removes an intermediate file of the talk recordings (no error when it is
// not there).
void RemoveWorkFile(const std::string& path);

}  // namespace intercom

namespace audio {
class MLAWFILE;
}

namespace intercom {

// The shared sound file of the talk-unit window, made and loaded here so
// that the window needs no sound headers: `path` first, else a random
// "*_8k.wav" of `wave_folder`, else of `audio_folder`. True when it holds
// sound.
std::shared_ptr<audio::MLAWFILE> MakeSoundFile();
bool LoadSound(audio::MLAWFILE& file, const std::string& path, const std::string& wave_folder,
               const std::string& audio_folder);
// `path` alone (no random file in its place).
bool LoadSoundFile(audio::MLAWFILE& file, const std::string& path);
bool SoundLoaded(const audio::MLAWFILE& file);
std::string SoundName(const audio::MLAWFILE& file);

}  // namespace intercom
