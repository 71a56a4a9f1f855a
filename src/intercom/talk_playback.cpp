// The sound stream jobs of the talk-unit worker: a PC sound file played
// through the controller (job 37) or through a list of panels (job 38),
// playback from the controller's SD card (job 22) and the recording of a
// talk the controller streams to the PC (job 18).

#include "intercom/talk_playback.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "audio/g711.h"
#include "audio/mlaw_file.h"
#include "devkit/port_texts.h"
#include "intercom/vti_thread.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/record_file.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"

namespace intercom {

// Streams sound between the PC and the controller, keeps recorded talks as files, and picks the
// sound file to play. The playback jobs are paced by the other side: a byte received asks for the
// next block of the file, and the same byte goes through Push, stamped with the wall clock, into a
// bounded queue that another thread may empty with TakeAll. Recording runs the other way, from
// StreamRead through AppendTalkRecording into a raw µ-law file, which ConvertTalkRecording turns
// into a WAV file at the end. Jobs begin with a Request or Command that the controller must answer
// before any streaming.
void VtiChartSamples::Push(uint8_t value) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::lock_guard<std::mutex> lock(mutex_);
  // At the bound the oldest sample gives way, so memory stays limited when nobody takes the
  // samples, and the newest ones remain.
  if (samples_.size() >= kVtiChartQueueMax) samples_.erase(samples_.begin());
  samples_.push_back({now, value});
}

// Swaps the queue out under the lock, so no sample is copied while Push waits and none is handed
// out twice. The samples come oldest first.
std::vector<VtiChartSample> VtiChartSamples::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<VtiChartSample> out;
  out.swap(samples_);
  return out;
}

void VtiChartSamples::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  samples_.clear();
}

// The mean magnitude of the decoded samples divided by 64 and capped at 255: a mean of 6400 gives
// 100, and 16320 or more gives 255. An empty block returns 0 before the division by its size.
int VtiRecordLevel(std::span<const uint8_t> mulaw) {
  if (mulaw.empty()) return 0;
  uint64_t sum = 0;
  for (uint8_t b : mulaw) sum += static_cast<uint64_t>(std::abs(static_cast<int>(audio::MulawToLinear(b))));
  return static_cast<int>(std::min<uint64_t>(sum / mulaw.size() / 64, 255));
}

namespace {

// Local time as day_month_year hour_minute_second. tm_mon counts from 0 and tm_year from 1900,
// hence the two additions.
std::string TimeText(std::time_t start) {
  std::tm parts{};
  localtime_r(&start, &parts);
  char text[32];
  std::snprintf(text, sizeof text, "%02d_%02d_%04d %02d_%02d_%02d", parts.tm_mday, parts.tm_mon + 1,
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string Hex2(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// An empty folder gives the bare name; adding the slash there would point to the root of the file
// system.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string VtiRecordingName(uint8_t address, std::time_t start) {
  return "ПУ_" + std::to_string(address) + " " + TimeText(start) + ".wav";
}

std::string VtiServerRecordingName(std::time_t start, const std::string& extension) {
  return "Rec_" + TimeText(start) + extension;
}

// The error_code form does not throw on a file system error, and a file that is not there counts
// as no error. Callers get no word of a failed removal.
void RemoveWorkFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// The WAV file of a recording at its bound is still played and read whole.
static_assert(2 * kTalkRecordingLimit < audio::kMaxWavDataLength);
// Each µ-law byte becomes two bytes of linear sound, and 44 is the length of the plain WAV header.
static_assert(2 * kTalkRecordingLimit + 44 <= sys::kSoundFileLimit);

// Records of one byte make a chunk of any length acceptable to AppendRecords. EFBIG is singled out
// so that the caller can tell a recording at its limit from a disk error.
TalkRecordAppend AppendTalkRecording(const std::string& raw_file, std::span<const uint8_t> bytes) {
  int error = 0;
  if (sys::AppendRecords(raw_file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1,
                         kTalkRecordingLimit, sys::kAfterWholeRecords, &error))
    return TalkRecordAppend::kWritten;
  return error == EFBIG ? TalkRecordAppend::kFull : TalkRecordAppend::kFailed;
}

std::string TalkRecordingFullText(const std::string& raw_file, uint8_t address) {
  return "Запись разговора с ПУ по адресу " + std::to_string(address) + " остановлена: файл " + raw_file +
         " достиг предела " + sys::FileSizeText(static_cast<size_t>(kTalkRecordingLimit));
}

// Goes through a second work file, "audio.raw", beside the raw one, because WriteWavFile takes its
// samples from a file. False means no WAV file came of it; an empty raw file is deleted and also
// gives false, while after other failures the raw file remains.
bool ConvertTalkRecording(const std::string& raw_file, const std::string& wav_file) {
  const std::string folder = std::filesystem::path(raw_file).parent_path().string();
  const std::string linear_file = JoinPath(folder.empty() ? "." : folder, "audio.raw");
  RemoveWorkFile(linear_file);
  std::string mulaw;
  if (!sys::ReadWholeFile(raw_file, sys::kSoundFileLimit, mulaw)) return false;
  if (mulaw.empty()) {
    RemoveWorkFile(raw_file);
    return false;
  }
  std::string linear;
  linear.reserve(mulaw.size() * 2);
  for (char c : mulaw) {
    // Going through uint16_t makes the split into bytes independent of the sign. The low byte goes
    // first, as WAV needs it: -2 is 0xFFFE and is stored as FE FF.
    const uint16_t sample = static_cast<uint16_t>(audio::MulawToLinear(static_cast<uint8_t>(c)));
    linear.push_back(static_cast<char>(sample & 0xFF));
    linear.push_back(static_cast<char>(sample >> 8));
  }
  const bool made = sys::WriteFileAtomically(linear_file, linear) &&
                    audio::WriteWavFile(audio::TalkRecordingFormat(), linear_file, wav_file);
  RemoveWorkFile(linear_file);
  // The talk stays in its raw file until its WAV file is whole.
  if (made) RemoveWorkFile(raw_file);
  return made;
}

// ---- the worker's jobs ----

int ThreadVti::StreamRead(uint8_t* buffer, int max) {
  // Takes what is already waiting, up to max, so the read does not wait for more. Returns the byte
  // count, 0 when nothing has arrived, or -1 after reporting a line error; callers must keep 0 and
  // -1 apart, since 0 just means try again.
  int32_t waiting = 0;
  if (!connection || !connection->AdapterGetInQueue(&waiting)) {
    ReportError(devkit::NamingPort("Не удается определить количество принятых байт...", connection), true);
    return -1;
  }
  const int n = std::min<int>(std::max<int32_t>(waiting, 0), max);
  if (n == 0) return 0;
  if (!connection->AdapterRead(buffer, n)) {
    ReportError("Не удается выбрать байты из буфера...", true);
    return -1;
  }
  return n;
}

bool ThreadVti::StreamWrite(const uint8_t* data, size_t n) {
  if (n == 0) return true;
  if (connection && connection->AdapterWrite(data, static_cast<int32_t>(n))) return true;
  ReportError("Не удалось послать...", true);
  return false;
}

// Closes a playback for both file jobs. Without a button press the controller's closing 0xFF may
// still be on its way, so up to 12 single-byte reads look for it, with 10 ms after each empty one,
// about 120 ms at most. When pressed is set, the 0xFF has already been taken and there is nothing
// to wait for.
void ThreadVti::FinishPlayback(bool pressed, bool end_of_file, int state_code) {
  auto say = [this](const std::string& text) {
    message = text;
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
  };
  if (end_of_file) say("EOF");
  if (pressed) say("Нажата кнопка Оповещение");
  say("Воспроизведение завершено");
  if (!pressed) {
    for (int i = 0; i < 12 && !Terminated(); ++i) {
      uint8_t byte = 0;
      const int n = StreamRead(&byte, 1);
      if (n < 0) break;
      if (n == 1 && byte == 0xFF) break;
      if (n == 0) sys::Sleep(10);
    }
  }
  Sync([state_code](VtiWindow& w) { w.OnPlaybackState(state_code); });
}

namespace {

// The next `n` bytes of the sound file, stopping at its end; `end` is set
// once the end is reached.
std::vector<uint8_t> FileBlock(audio::MLAWFILE* file, size_t n, bool& end) {
  std::vector<uint8_t> block;
  if (!file || file->size() == 0) {
    end = true;
    return block;
  }
  // The inner min keeps the unsigned subtraction from wrapping if the position lies beyond the
  // size. A file of 1000 bytes read by 256 gives 256, 256, 256 and 232, and end is set together
  // with the last block.
  const size_t left = file->size() - std::min(file->position(), file->size());
  block.resize(std::min(n, left));
  file->ReadBytes(block.data(), block.size());
  if (file->position() >= file->size()) end = true;
  return block;
}

}  // namespace

// Sends one block of 256 bytes for each byte received and nothing unasked, so the controller sets
// the pace. It ends on 0xFF, on playback_stop, after a second without a byte, or on the first byte
// after the last block. A terminated worker or a failed line returns directly, without
// FinishPlayback.
void ThreadVti::JobPlayFile() {
  playback_stop = false;
  message = "Воспроизведение";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xDF";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!Request({0xDF, 0xDF}, 3)) return;
  if (answer[1] != 0xDF) {
    message = "ВТИ занят !..";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  if (sound_file) sound_file->Rewind();
  message = "Началось проигрывание: " + (sound_file ? sound_file->name() : std::string());
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  Sync([](VtiWindow& w) { w.OnPlaybackState(1); });
  // Without a sound the first byte received already ends the loop, and FileBlock is not reached.
  bool end = sound_file == nullptr || sound_file->size() == 0;
  bool pressed = false;
  bool done = false;
  uint32_t last = sys::GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000064
  // it is 356 ms.
  while (!done && static_cast<uint32_t>(sys::GetTickCount() - last) < 1000) {
    if (playback_stop) break;
    if (Terminated()) return;
    sys::Sleep(1);
    for (;;) {
      uint8_t byte = 0;
      const int n = StreamRead(&byte, 1);
      if (n < 0) return;
      if (n == 0) break;
      last = sys::GetTickCount();
      if (byte == 0xFF) pressed = true;
      // end is tested before the next block is read: the byte that arrives after the last block
      // confirms it and asks for data that no longer exists.
      if (byte == 0xFF || end) {
        done = true;
        break;
      }
      const std::vector<uint8_t> block = FileBlock(sound_file, 256, end);
      if (!StreamWrite(block.data(), block.size())) return;
      chart.Push(byte);
    }
  }
  FinishPlayback(pressed, end && !pressed, 2);
}

// Works like JobPlayFile but for a list of panels, with manual commands and adjustable block
// sizes. playback_list holds the count, then that many entries; a count outside 1 to 53 is dropped
// silently.
void ThreadVti::JobPlayList() {
  const uint8_t count = playback_list[0];
  if (count == 0 || count >= 54) return;
  // Cleared before the start so that a command left from an earlier playback is not sent into this
  // one.
  playback_control = 0;
  playback_stop = false;
  message = "Воспроизведение";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xDB";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  request[0] = 0xDB;
  request[1] = count;
  // Two panels make a request of 5 bytes: 0xDB, 2, the two entries and the checksum.
  std::copy(playback_list + 1, playback_list + 1 + count, request + 2);
  SetChecksum(count + 3);
  if (!Command(count + 3, 3, true)) return;
  if (answer[1] != 0xDB) {
    message = "ВТИ занят !..";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  if (sound_file) sound_file->Rewind();
  message = "Началось проигрывание: " + (sound_file ? sound_file->name() : std::string());
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  Sync([](VtiWindow& w) { w.OnPlaybackState(3); });
  bool end = sound_file == nullptr || sound_file->size() == 0;
  bool pressed = false;
  bool done = false;
  uint32_t last = sys::GetTickCount();
  uint32_t last_check = last;
  while (!done && static_cast<uint32_t>(sys::GetTickCount() - last) < 2000) {
    if (Terminated()) return;
    if (playback_stop) break;
    sys::Sleep(1);
    // Taking and clearing the command in one step sends it once and does not lose one set in
    // between. Codes 1, 2 and 3 become 0xFF, 0x5A and 0xA5; other values are ignored.
    const uint8_t code = playback_control.exchange(0);
    if (code >= 1 && code <= 3) {
      static const uint8_t kCodes[4] = {0, 0xFF, 0x5A, 0xA5};
      SendEsc(kCodes[code]);
      message = "Команда: " + Hex2(code);
      Sync([this](VtiWindow& w) { w.AddMessage(message); });
    }
    for (;;) {
      uint8_t byte = 0;
      const int n = StreamRead(&byte, 1);
      if (n < 0) return;
      if (n == 0) break;
      last = sys::GetTickCount();
      if (byte == 0xFF) pressed = true;
      if (playback_stop || byte == 0xFF || end) {
        done = true;
        break;
      }
      size_t size = 256;
      // At most every half second the received byte corrects the block size: 200 gives a short
      // block of 192, 100 a long one of 320, and 150 keeps 256. The time is noted even when the
      // size stays the same, and the next block is back to 256.
      if (static_cast<uint32_t>(last - last_check) > 499) {
        last_check = last;
        if (byte >= 192) size = 192;
        else if (byte < 128) size = 320;
      }
      const std::vector<uint8_t> block = FileBlock(sound_file, size, end);
      std::vector<uint8_t> escaped;
      escaped.reserve(block.size() * 2);
      // A sound byte 0x1B is doubled to keep it apart from the commands of SendEsc: 1B 41 goes out
      // as 1B 1B 41. A block can thus grow to twice its size, which the reserve allows for.
      for (uint8_t b : block) {
        escaped.push_back(b);
        if (b == 0x1B) escaped.push_back(0x1B);
      }
      if (!StreamWrite(escaped.data(), escaped.size())) return;
      chart.Push(byte);
    }
  }
  FinishPlayback(pressed, end && !pressed, 4);
}

// Starts or stops playback on the controller itself; no sound passes through the PC. The number
// goes out low byte first, 300 as 2C 01.
void ThreadVti::JobSdPlayback(uint16_t number, uint8_t flags) {
  message = "Воспроизведение...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "Команда 0xEB";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!Request({0xEB, static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), flags}, 3)) return;
  if (answer[1] == 0) {
    message = "Не удалось запустить воспроизведение";
    Sync([this](VtiWindow& w) { w.ShowDetail(message); });
    return;
  }
  // An accepted request counts as a start only with a bit of 0x60 set and a number other than 0;
  // all else is shown as a stop. Flags 0xA0 with number 5 announce SD file 5, flags 0x20 announce
  // record 5.
  if ((flags & 0x60) && number != 0) {
    message = "Запущено воспроизведение...";
    Sync([this](VtiWindow& w) { w.ShowDetail(message); });
    message = std::string(flags & 0x80 ? "Началось воспроизведение SD-файла номер: "
                                       : "Началось воспроизведение записи номер: ") +
              std::to_string(number);
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  message = "Воспроизведение остановлено...";
  Sync([this](VtiWindow& w) {
    w.ShowDetail(message);
    w.AddMessage(message);
  });
}

void ThreadVti::JobRecordTalk() {
  recording.start = now ? now() : std::time(nullptr);
  recording.bytes = 0;
  if (!Request({0xE5, 0xE5}, 3)) return;
  recording.address = answer[1];
  message = "Запись разговора c ПУ по адресу: " + std::to_string(recording.address);
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  const std::string raw = JoinPath(work_dir, "sound.raw");
  // Empties the raw file first, since AppendTalkRecording adds to the end and the talk would
  // otherwise follow an older one.
  if (!sys::WriteFileAtomically(raw, std::string_view())) {
    message = "Ошибка открытия sound.raw...";
    Sync([this](VtiWindow& w) { w.AddMessage(message); });
    return;
  }
  message = "Запись разговора";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  Sync([](VtiWindow& w) { w.ShowRecordLevel(0); });
  uint32_t last = sys::GetTickCount();
  bool failed = false;
  // Half a second without sound ends the recording. The line is read before
  // the clock is looked at: a worker that stood still for a while (a loaded
  // machine) takes what arrived meanwhile instead of ending over it.
  for (bool heard = true; !failed && (heard || static_cast<uint32_t>(sys::GetTickCount() - last) < 500);) {
    if (Terminated()) return;
    sys::Sleep(32);
    heard = false;
    for (;;) {
      uint8_t chunk[2048];
      const int n = StreamRead(chunk, sizeof chunk);
      if (n < 0) return;
      if (n == 0) break;
      last = sys::GetTickCount();
      heard = true;
      const TalkRecordAppend kept = AppendTalkRecording(raw, std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
      if (kept != TalkRecordAppend::kWritten) {
        // A recording that cannot be kept ends here; what was written stays
        // and is turned into its WAV file. A panel that never stops sending
        // ends it at the file's bound.
        ReportError(kept == TalkRecordAppend::kFull ? TalkRecordingFullText(raw, recording.address)
                                                    : "Ошибка записи sound.raw...",
                    true);
        failed = true;
        break;
      }
      recording.bytes += static_cast<uint32_t>(n);
      const int level = VtiRecordLevel(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
      Sync([level](VtiWindow& w) { w.ShowRecordLevel(level); });
    }
  }
  // -1 lies outside the 0 to 255 of VtiRecordLevel, so it cannot be mistaken for a level.
  Sync([](VtiWindow& w) { w.ShowRecordLevel(-1); });
  message = "Запись разговора завершена";
  if (log) log->write_text(message);
  Sync([this](VtiWindow& w) { w.AddMessage(message); });
  // With nothing recorded there is no WAV file to make, and the last one stays as it was.
  if (recording.bytes == 0) return;
  const std::string wav = JoinPath(work_dir, VtiRecordingName(recording.address, recording.start));
  if (ConvertTalkRecording(raw, wav)) {
    recording.SetLastWav(wav);
  } else {
    ReportError("Не удалось записать файл " + wav + " (запись разговора осталась в sound.raw)", true);
  }
}

}  // namespace intercom

namespace intercom {

std::shared_ptr<audio::MLAWFILE> MakeSoundFile() { return std::make_shared<audio::MLAWFILE>(); }

// Tries the given path, then a random file of the wave folder, then one of the audio folder. A
// path that fails to load is thus replaced by another sound; LoadSoundFile is the choice where
// just the named file will do.
bool LoadSound(audio::MLAWFILE& file, const std::string& path, const std::string& wave_folder,
               const std::string& audio_folder) {
  if (!path.empty() && file.Load(path)) return true;
  if (file.LoadRandom(wave_folder)) return true;
  return file.LoadRandom(audio_folder);
}

bool LoadSoundFile(audio::MLAWFILE& file, const std::string& path) { return !path.empty() && file.Load(path); }

// A file without samples counts as not loaded, in line with the playback jobs, which treat size 0
// as already at the end.
bool SoundLoaded(const audio::MLAWFILE& file) { return file.size() > 0; }

std::string SoundName(const audio::MLAWFILE& file) { return file.name(); }

}  // namespace intercom
