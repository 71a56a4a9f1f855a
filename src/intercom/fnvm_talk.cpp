/*
 * Runs a talk with one unit over a byte stream, in which either the unit's sound is played or the
 * microphone's is sent. Run connects, then repeats passes that serve requests, fill the receive
 * ring and call ListeningPass or SpeakingPass. Sound travels as mu-law bytes, and an escape byte
 * marks commands and answers within the same stream. FeedMic watches the loudness and raises the
 * requests that Run turns into a change of direction. Line commands and their answers cross
 * threads under one lock, while the ring and the sample block belong to the talk thread. Free
 * functions build the frames, measure a 1 kHz tone and store recordings.
 */
#include "intercom/fnvm_talk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio/g711.h"
#include "controllers/fnv_m_connection.h"
#include "platform/safe_file.h"

namespace intercom {
namespace {

// One period of a sine in eight steps, which at 8000 samples per second is 1 kHz. The second table
// is the same wave a quarter period ahead.
constexpr int32_t kSin8[8] = {0, 23170, 32767, 23170, 0, -23170, -32768, -23170};
constexpr int32_t kCos8[8] = {32767, 23170, 0, -23170, -32768, -23170, 0, 23170};
constexpr uint32_t kAudioRing = 65536;
constexpr uint32_t kAudioBuffer = 256;
constexpr uint32_t kAudioBuffers = 16;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::vector<uint8_t> TalkConnectFrame(uint8_t sequence, uint8_t address, uint8_t panel) {
  return {kTalkEsc, kTalkConnect, sequence, address, panel,
          static_cast<uint8_t>(kTalkConnect + sequence + address + panel)};
}

std::vector<uint8_t> TalkCommandFrame(uint8_t command, uint8_t sequence) { return {kTalkEsc, command, sequence}; }

std::vector<uint8_t> TalkLineFrame(uint8_t sequence, uint8_t address, uint8_t command, uint8_t data) {
  std::vector<uint8_t> frame = {kTalkEsc, kTalkLine, sequence, address, command, data, 0x80};
  uint8_t sum = 0;
  // The sum starts at index 1, leaving out the escape byte, and wraps at 256. Sequence 1, address
  // 2, command 3 and data 4 add 1+2+3+4+128 = 138 to the command code.
  for (size_t i = 1; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  frame.push_back(sum);
  return frame;
}

std::vector<uint8_t> EscapeTalkAudio(const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(bytes[i]);
    // Doubling tells a sound byte that equals the escape apart from a real command; OnReceivedByte
    // undoes it on the way in. The result can reach 2n bytes.
    if (bytes[i] == kTalkEsc) out.push_back(kTalkEsc);
  }
  return out;
}

double Measure1kHz(const int16_t* samples, size_t n) {
  // Sums need 64 bits: 4000 products of two 16-bit values reach about 4.3e12.
  int64_t s = 0, c = 0;
  for (size_t i = 0; i < n; ++i) {
    s += static_cast<int64_t>(samples[i]) * kSin8[i % 8];
    c += static_cast<int64_t>(samples[i]) * kCos8[i % 8];
  }
  // The divisor fits a window of 4000 samples; another length scales the result. Combining both
  // sums makes the value independent of the tone's phase, and a tone of amplitude A gives about A
  // * 32768.
  const double ds = static_cast<double>(s) * 2 / 4000;
  const double dc = static_cast<double>(c) * 2 / 4000;
  return std::sqrt(ds * ds + dc * dc);
}

// The fraction is cut off: 58982400 shows as 37, and half of it, 18.5, as 18.
int32_t Shown1kHz(double value) { return static_cast<int32_t>(value * 37 / 58982400); }

std::string TalkRawFile(const std::string& folder) {
  return folder.empty() ? std::string("Audio.raw") : (std::filesystem::path(folder) / "Audio.raw").string();
}

std::string SaveTalkRecording(const std::string& folder, const std::tm& start) {
  const std::string raw = TalkRawFile(folder);
  std::error_code ec;
  // The error_code forms keep file system failures from throwing; the caller sees an empty name
  // instead.
  if (!std::filesystem::is_regular_file(raw, ec)) return {};
  const std::filesystem::path audio = std::filesystem::path(folder.empty() ? "." : folder) / "Audio";
  std::filesystem::create_directories(audio, ec);
  char name[64];
  std::snprintf(name, sizeof name, "%02d_%02d_%04d %02d_%02d_%02d.wav", start.tm_mday, start.tm_mon + 1,
                start.tm_year + 1900, start.tm_hour, start.tm_min, start.tm_sec);
  const std::string wav = (audio / name).string();
  // The raw file is removed only after the WAV was written, so a failed conversion leaves the
  // recording in place.
  if (!audio::WriteWavFile(audio::TalkRecordingFormat(), raw, wav)) return {};
  std::filesystem::remove(raw, ec);
  return wav;
}

TFnvmAudioThread::TFnvmAudioThread(TFNV_MConnection* connection, uint8_t address, uint8_t panel)
    : connection_(connection),
      address_(address),
      panel_(panel),
      capture_(kAudioRing, kAudioBuffer, kAudioBuffers),
      playback_(kAudioRing, kAudioBuffer, kAudioBuffers) {}

TFnvmAudioThread::~TFnvmAudioThread() { TerminateAndWait(); }

void TFnvmAudioThread::Resume() {
  // The exchange lets only the first call create the thread. The flag is never reset here, so an
  // ended talk cannot be resumed.
  if (started_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
}

void TFnvmAudioThread::TerminateAndWait() {
  terminated_ = true;
  if (thread_.joinable()) thread_.join();
}

bool TFnvmAudioThread::QueueLineCommand(uint8_t address, uint8_t command, uint8_t data) {
  std::lock_guard guard(line_lock_);
  // One slot only: a second command is refused until Run has built a frame from the first. The
  // sequence number moves on only for accepted commands.
  if (line_pending_) return false;
  line_address_ = address;
  line_command_ = command;
  line_data_ = data;
  line_pending_ = true;
  ++line_sequence_;
  return true;
}

std::vector<uint8_t> TFnvmAudioThread::Answer() const {
  std::lock_guard guard(line_lock_);
  // Copied under the lock, so a caller never gets half of an old answer and half of a new one.
  return {answer_, answer_ + 6};
}

uint32_t TFnvmAudioThread::RingCount() const {
  // When the write index has wrapped, the ring size is added: write at 10 and read 5 before the
  // end gives 15.
  return ring_write_ >= ring_read_ ? ring_write_ - ring_read_ : kRingSize + ring_write_ - ring_read_;
}

bool TFnvmAudioThread::FillReceiveRing(uint32_t timeout_ms) {
  uint8_t chunk[1024];
  const int32_t got = connection_ ? connection_->StreamRead(chunk, sizeof chunk, timeout_ms) : 0;
  if (got <= 0) return false;
  for (int32_t i = 0; i < got; ++i) {
    const uint16_t next = static_cast<uint16_t>((ring_write_ + 1) % kRingSize);
    // One slot stays unused, because equal indices must mean an empty ring.
    if (next == ring_read_) break;  // full: the rest is dropped
    ring_[ring_write_] = chunk[i];
    ring_write_ = next;
  }
  return true;
}

bool TFnvmAudioThread::GetByte(uint8_t& byte, uint32_t timeout_ms) {
  if (ring_read_ == ring_write_) {
    EmptyRing();
    if (!FillReceiveRing(timeout_ms) || ring_read_ == ring_write_) return false;
  }
  byte = ring_[ring_read_];
  ring_read_ = static_cast<uint16_t>((ring_read_ + 1) % kRingSize);
  return true;
}

bool TFnvmAudioThread::WaitAnswer(uint8_t code) {
  for (;;) {
    uint8_t b = 0;
    // The time limit applies to each byte, not to the whole wait, so a stream that keeps
    // delivering sound keeps the search going. Everything passed over is consumed.
    if (!GetByte(b, AnswerMs)) return false;
    if (b != kTalkEsc) continue;
    if (!GetByte(b, 1)) return false;
    if (b != code) continue;
    if (!GetByte(b, 1)) return false;
    // An answer with another sequence number belongs to an earlier command, and the search goes
    // on.
    if (b == sequence_) return true;
  }
}

bool TFnvmAudioThread::ConnectUnit() {
  EmptyRing();
  connection_->StreamPurge();
  ++sequence_;
  const auto frame = TalkConnectFrame(sequence_, address_, panel_);
  if (!connection_->StreamWrite(frame.data(), static_cast<int32_t>(frame.size()))) return false;
  if (!WaitAnswer(kTalkConnect)) return false;
  uint8_t address = 0, panel = 0, ignored = 0;
  if (!GetByte(address, AnswerMs) || address != address_) return false;
  if (!GetByte(panel, 1) || panel != panel_) return false;
  // One more byte follows the echoed address and panel. It is taken out so that it is not later
  // decoded as sound, and its absence does not fail the connection.
  GetByte(ignored, 1);
  return true;
}

bool TFnvmAudioThread::Command(uint8_t code) {
  connection_->StreamPurge();
  // A new number for each command keeps a late answer to the previous one from being accepted.
  ++sequence_;
  const auto frame = TalkCommandFrame(code, sequence_);
  if (!connection_->StreamWrite(frame.data(), static_cast<int32_t>(frame.size()))) return false;
  return WaitAnswer(code);
}

void TFnvmAudioThread::FeedMic(int16_t sample) {
  // A running average that loses 1/256 per sample. A steady amplitude of 100 settles near 25600,
  // so the shift by 8 gives back about 100 to compare with Level.
  const uint32_t level = ((mic_level_ * 255) >> 8) + static_cast<uint32_t>(std::abs(static_cast<int32_t>(sample)));
  mic_level_ = level;
  if (listening_) {
    if ((level >> 8) > Level && AutoSwitch) SpeakRequest = true;
  } else if ((level >> 8) > Level) {
    silence_ = 0;
  } else if (silence_ >= Delay) {
    if (AutoSwitch) ListenRequest = true;
    // Held at Delay so that the count does not keep growing through a long silence. With
    // AutoSwitch turned on later, the request follows at the next quiet sample.
    silence_ = Delay;
  }
}

void TFnvmAudioThread::SendAudio(const uint8_t* mulaw, size_t n) {
  const auto bytes = EscapeTalkAudio(mulaw, n);
  connection_->StreamWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TFnvmAudioThread::FlushPlayback() {
  if (block_count_ == 0) return;
  // A full block is 256 samples, or 512 bytes. When the device has less room the block is kept and
  // tried again in a later pass, which also holds back its recording.
  if (playback_.IsStarted() && playback_.FreeSpace() < 512) return;  // the block waits
  const uint32_t bytes = block_count_ * 2;
  const auto* raw = reinterpret_cast<const uint8_t*>(block_);
  if (playback_.IsStarted()) playback_.Write(raw, bytes);
  if (recording_ && recording_open_) recorded_.append(reinterpret_cast<const char*>(raw), bytes);
  block_count_ = 0;
}

void TFnvmAudioThread::HandleEscCode(uint8_t code) {
  if (code != kTalkLine) return;
  uint8_t bytes[7];
  for (uint8_t& b : bytes)
    if (!GetByte(b, 1)) return;
  std::lock_guard guard(line_lock_);
  std::copy(bytes, bytes + 6, answer_);
  answer_ready_ = true;
}

void TFnvmAudioThread::OnReceivedByte(uint8_t byte) {
  // The escape state is a member, so a pair split between two reads is still recognised.
  if (esc_ == 0 && byte == kTalkEsc) {
    esc_ = kTalkEsc;
    return;
  }
  if (esc_ != 0) {
    esc_ = 0;
    // A second escape byte falls through and is decoded as one ordinary sample.
    if (byte != kTalkEsc) {
      HandleEscCode(byte);
      return;
    }
  }
  const int16_t sample = audio::MulawToLinear(byte);
  if (block_count_ < 256) block_[block_count_++] = sample;
  speaker_level_ = ((speaker_level_ * 255) >> 8) + static_cast<uint32_t>(std::abs(static_cast<int32_t>(sample)));
  if (Analysis1kHz) {
    if (restart_1khz_.exchange(false)) window_fill_ = 0;
    // 4000 samples are half a second at 8 kHz. The sample that finds the window full starts the
    // measurement and is not stored itself.
    if (window_fill_ < 4000) {
      window_[window_fill_++] = sample;
    } else {
      window_fill_ = 0;
      const double value = Measure1kHz(window_, 4000);
      if (On1kHz) On1kHz(value);
    }
  }
}

bool TFnvmAudioThread::ListeningPass() {
  uint8_t raw[256];
  // The microphone is read while listening too, though nothing is sent, because FeedMic needs it
  // to notice someone starting to speak.
  while (capture_.Available() > 255) {
    silence_ += capture_.Available() / 2;
    const uint32_t got = capture_.Read(raw, sizeof raw);
    for (uint32_t i = 0; i + 1 < got; i += 2) FeedMic(static_cast<int16_t>(raw[i] | (raw[i + 1] << 8)));
  }
  if (listen_prefill_) {
    // Playback waits for 2048 bytes, about 256 ms of sound, to bridge uneven arrival. Returning
    // false makes Run hold back line commands meanwhile.
    if (RingCount() < 2048) return false;
    listen_prefill_ = false;
  }
  if (block_count_ > 255) FlushPlayback();
  // Decoding stops at a full block, so when playback has no room the remaining bytes stay in the
  // ring.
  while (block_count_ <= 255 && ring_read_ != ring_write_) {
    const uint8_t b = ring_[ring_read_];
    ring_read_ = static_cast<uint16_t>((ring_read_ + 1) % kRingSize);
    OnReceivedByte(b);
  }
  if (block_count_ > 255) FlushPlayback();
  return true;
}

bool TFnvmAudioThread::SpeakingPass() {
  // Sound received while speaking is dropped, but the escapes must still be followed or line
  // answers would be lost.
  while (ring_read_ != ring_write_) {
    const uint8_t b = ring_[ring_read_];
    ring_read_ = static_cast<uint16_t>((ring_read_ + 1) % kRingSize);
    if (esc_ == 0 && b == kTalkEsc) {
      esc_ = kTalkEsc;
    } else if (esc_ != 0) {
      esc_ = 0;
      if (b != kTalkEsc) HandleEscCode(b);
    }
  }
  if (speak_prefill_) {
    if (capture_.Available() < 2048) return false;
    speak_prefill_ = false;
  }
  uint8_t raw[256];
  uint8_t mulaw[128];
  // Run raises ReturnLevel to at least 256 when speaking starts, which keeps this unsigned
  // subtraction from wrapping. With ReturnLevel 1024, blocks go out while 768 bytes or more are
  // waiting.
  for (uint32_t available = capture_.Available(); available >= ReturnLevel - 256 && available > 255;
       available = capture_.Available()) {
    silence_ += available / 2;
    // Captured sound is read even when a file is the source, so the device sets the pace: 256
    // bytes are 128 samples, matching 128 mu-law bytes from the file.
    capture_.Read(raw, sizeof raw);
    if (file_source_) {
      // Otherwise a quiet stretch in the file would switch the talk back to listening.
      AutoSwitch = false;
      if (sound_file_) sound_file_->ReadBytes(mulaw, sizeof mulaw);
      else std::fill(std::begin(mulaw), std::end(mulaw), uint8_t{0xFF});
      for (const uint8_t code : mulaw) {
        const int16_t sample = audio::MulawToLinear(code);
        if (recording_ && recording_open_) recorded_.append(reinterpret_cast<const char*>(&sample), 2);
        FeedMic(sample);
      }
    } else {
      if (recording_ && recording_open_) recorded_.append(reinterpret_cast<const char*>(raw), sizeof raw);
      for (int i = 0; i < 128; ++i) {
        const int16_t sample = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        FeedMic(sample);
        mulaw[i] = audio::LinearToMulaw(sample);
      }
    }
    SendAudio(mulaw, sizeof mulaw);
  }
  return true;
}

size_t TFnvmAudioThread::TakeReceivedBytes(const uint8_t* bytes, size_t n, bool listening) {
  size_t samples = 0;
  for (size_t at = 0; at < n;) {
    // Into the ring as far as it holds, then through the pass's handling.
    while (at < n) {
      // Filling and draining alternate, so input longer than the ring is handled in several rounds
      // without loss.
      const uint16_t next = static_cast<uint16_t>((ring_write_ + 1) % kRingSize);
      if (next == ring_read_) break;
      ring_[ring_write_] = bytes[at++];
      ring_write_ = next;
    }
    while (ring_read_ != ring_write_) {
      const uint8_t b = ring_[ring_read_];
      ring_read_ = static_cast<uint16_t>((ring_read_ + 1) % kRingSize);
      if (listening) {
        const uint32_t before = block_count_;
        OnReceivedByte(b);
        if (block_count_ > before) ++samples;
        if (block_count_ > 255) block_count_ = 0;  // played
      } else if (esc_ == 0 && b == kTalkEsc) {
        esc_ = kTalkEsc;
      } else if (esc_ != 0) {
        esc_ = 0;
        if (b != kTalkEsc) HandleEscCode(b);
      }
    }
  }
  return samples;
}

void TFnvmAudioThread::CloseRecording(bool announce) {
  if (!recording_open_) return;
  recording_open_ = false;
  const bool saved = !recorded_.empty() && sys::WriteFileAtomically(TalkRawFile(folder_), recorded_);
  recorded_.clear();
  recorded_.shrink_to_fit();
  // The callback runs only when a file was really written; Run passes false at the end of the talk
  // to suppress it.
  if (saved && announce && OnRecorded) OnRecorded();
}

void TFnvmAudioThread::Run() {
  if (!connection_) return;
  while (!terminated_) {
    if (ConnectUnit()) break;
    if (terminated_) return;
    SleepMs(100);
  }
  if (terminated_) return;
  connected_ = true;
  // Devices the owner opened on its own thread stay its to close.
  const bool own_capture = !capture_.IsOpen();
  const bool own_playback = !playback_.IsOpen();
  capture_.OpenAndStart();
  playback_.OpenAndStart();
  // The first pass therefore puts the unit into listening before any sound is handled.
  ListenRequest = true;
  SpeakRequest = false;
  silence_ = 0;

  while (!terminated_) {
    ++passes_;
    // Stop is served before start, so with both set the old recording is saved before the new one
    // clears the buffer.
    if (StopRecordingRequest.exchange(false) && recording_) {
      recording_ = false;
      CloseRecording(true);
    }
    if (StartRecordingRequest.exchange(false) && !recording_) {
      recording_ = true;
      recorded_.clear();
      recording_open_ = true;
    }
    if (SpeakRequest) {
      if (Command(kTalkSpeak)) {
        listening_ = false;
        speak_prefill_ = true;
        EmptyRing();
      }
      ReturnLevel = std::max<uint32_t>(ReturnLevel, 256);
      capture_.Discard();
      capture_.Rewind(ReturnLevel);
      // The request is cleared even when the unit did not answer; the direction then stays as it
      // was.
      SpeakRequest = false;
      silence_ = 0;
      block_count_ = 0;
      esc_ = 0;
      speaker_level_ = 0;
    }
    // Served after the speak request, so when both are set the talk ends up listening.
    if (ListenRequest) {
      if (Command(kTalkListen)) {
        listening_ = true;
        listen_prefill_ = true;
        EmptyRing();
      }
      ListenRequest = false;
      silence_ = 0;
      playback_.Clear();
      block_count_ = 0;
      esc_ = 0;
      speaker_level_ = 0;
    }
    if (FileStartRequest.exchange(false)) {
      if (sound_file_) sound_file_->Rewind();
      file_source_ = true;
    }
    if (FileStopRequest.exchange(false)) {
      if (sound_file_) sound_file_->Rewind();
      file_source_ = false;
    }
    FillReceiveRing(1);
    const bool whole = listening_ ? ListeningPass() : SpeakingPass();
    if (!whole) continue;
    std::vector<uint8_t> frame;
    {
      std::lock_guard guard(line_lock_);
      if (line_pending_) {
        frame = TalkLineFrame(line_sequence_, line_address_, line_command_, line_data_);
        line_pending_ = false;
      }
    }
    // Written outside the lock, so a slow line does not block QueueLineCommand. Coming after the
    // pass, the frame falls between sound blocks, never inside one.
    if (!frame.empty()) connection_->StreamWrite(frame.data(), static_cast<int32_t>(frame.size()));
  }
  Command(kTalkStop);
  if (own_capture) capture_.StopAndClose();
  if (own_playback) playback_.StopAndClose();
  if (recording_) CloseRecording(false);
}

}  // namespace intercom
