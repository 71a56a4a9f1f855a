#pragma once
// Talk with an intercom unit through a controller of the FNV-M family: the
// voice travels as one byte stream through the controller connection, 8 kHz
// mu-law, one direction at a time. An audio byte 0x1B goes as 1B 1B; a
// single 0x1B followed by another byte starts a control frame:
//
//   connect       to   1B FE s a p c   s talk sequence (before every connect
//                                      and command), a unit, p panel 0..3,
//                                      c = FE + s + a + p
//   connect ans.  from 1B FE s a p x   s, a, p as sent; x ignored
//   speak/listen  to   1B 01 s / 1B 02 s
//   stop          to   1B FF s
//   command ans.  from 1B k s
//   line command  to   1B 03 q a k d 80 c   c = sum of 03..80
//   line answer   from 1B 03 d0..d5 x       valid when d5 has bit 6 or 7
//
// TFnvmAudioThread owns the stream for the length of a talk: it connects
// (again every 100 ms until the unit answers), moves audio between the
// stream and the sound devices, switches the direction on request or by
// the microphone level, records both directions, sends a sound file in
// place of the microphone, measures a 1 kHz tone from the unit and carries
// line commands inside the stream.

#include <atomic>
#include <ctime>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/mlaw_file.h"
#include "audio/real_audio.h"

class TFNV_MConnection;

namespace intercom {

inline constexpr uint8_t kTalkEsc = 0x1B;
inline constexpr uint8_t kTalkConnect = 0xFE;
inline constexpr uint8_t kTalkSpeak = 0x01;
inline constexpr uint8_t kTalkListen = 0x02;
inline constexpr uint8_t kTalkLine = 0x03;
inline constexpr uint8_t kTalkStop = 0xFF;

std::vector<uint8_t> TalkConnectFrame(uint8_t sequence, uint8_t address, uint8_t panel);
std::vector<uint8_t> TalkCommandFrame(uint8_t command, uint8_t sequence);
std::vector<uint8_t> TalkLineFrame(uint8_t sequence, uint8_t address, uint8_t command, uint8_t data);
// Audio bytes with every 0x1B doubled.
std::vector<uint8_t> EscapeTalkAudio(const uint8_t* bytes, size_t n);

// The 1 kHz measure of a window of samples (8 samples a period at 8 kHz).
double Measure1kHz(const int16_t* samples, size_t n);
// The value shown for a measure: trunc(value x 37 / 58982400).
int32_t Shown1kHz(double value);

// The file a running recording goes to in `folder` ("Audio.raw").
std::string TalkRawFile(const std::string& folder);
// Turns the "Audio.raw" of `folder` into the WAV file
// folder/Audio/dd_mm_yyyy hh_nn_ss.wav named after the recording's start
// (8000 Hz, 16 bits, mono) and then deletes the raw file. The WAV file's
// path, or "" when there is no raw file or the WAV file could not be
// written (the raw file then stays).
std::string SaveTalkRecording(const std::string& folder, const std::tm& start);

class TFnvmAudioThread {
 public:
  // Made suspended; Resume starts the talk. The capture and playback open
  // on the default devices (the owner may open them before, on its own
  // thread, when the devices need its event loop).
  TFnvmAudioThread(TFNV_MConnection* connection, uint8_t address, uint8_t panel);
  ~TFnvmAudioThread();
  TFnvmAudioThread(const TFnvmAudioThread&) = delete;
  TFnvmAudioThread& operator=(const TFnvmAudioThread&) = delete;

  void Resume();
  void Terminate() { terminated_ = true; }
  // Terminates and waits for the end (the stop frame is sent, audio closed).
  void TerminateAndWait();

  // Settings, set before Resume (the automatic switching at any time).
  std::atomic<uint32_t> Level{2000};
  std::atomic<uint32_t> Delay{2000};
  std::atomic<uint32_t> ReturnLevel{1024};
  std::atomic<bool> Analysis1kHz{false};
  std::atomic<bool> AutoSwitch{true};
  // How long the unit's answer to a connect or a command may take to come
  // (ms); the unit answers at once, a peer on a loaded machine later.
  std::atomic<uint32_t> AnswerMs{100};

  // Requests: set by the owner, cleared by the thread.
  std::atomic<bool> SpeakRequest{false};
  std::atomic<bool> ListenRequest{false};
  std::atomic<bool> StartRecordingRequest{false};
  std::atomic<bool> StopRecordingRequest{false};
  std::atomic<bool> FileStartRequest{false};
  std::atomic<bool> FileStopRequest{false};
  void Restart1kHzWindow() { restart_1khz_ = true; }
  // Stores a line command unless one is pending; advances the line sequence.
  bool QueueLineCommand(uint8_t address, uint8_t command, uint8_t data);

  // For display.
  uint32_t MicLevel() const { return mic_level_; }
  uint32_t SpeakerLevel() const { return speaker_level_; }
  bool Listening() const { return listening_; }
  bool Recording() const { return recording_; }
  bool FileSource() const { return file_source_; }
  bool Connected() const { return connected_; }
  bool AnswerReady() const { return answer_ready_; }
  void ClearAnswer() { answer_ready_ = false; }
  // d0..d5 of the last line answer.
  std::vector<uint8_t> Answer() const;

  // Called on the talk thread with each 1 kHz value.
  std::function<void(double)> On1kHz;
  // Called on the talk thread when a recording was closed on request.
  std::function<void()> OnRecorded;
  // Where "Audio.raw" goes (the current folder unless set).
  void SetRecordingFolder(const std::string& folder) { folder_ = folder; }
  // The announcement the file source sends (owned by the owner; may be
  // none).
  void SetSoundFile(audio::MLAWFILE* file) { sound_file_ = file; }

  // Takes bytes as if they had come from the stream, through the receive
  // ring and the listening or speaking pass's byte handling (audio into the
  // playback block and the 1 kHz window, control frames, escapes); for a
  // talk that is not running (no connection). The number of audio samples
  // taken.
  size_t TakeReceivedBytes(const uint8_t* bytes, size_t n, bool listening);

  audio::RealAudioIn& Capture() { return capture_; }
  audio::RealAudioOut& Playback() { return playback_; }
  uint8_t Sequence() const { return sequence_; }
  // Passes of the talk loop, for measurements.
  uint64_t Passes() const { return passes_; }

 private:
  void Run();
  bool FillReceiveRing(uint32_t timeout_ms);
  bool GetByte(uint8_t& byte, uint32_t timeout_ms);
  uint32_t RingCount() const;
  void EmptyRing() { ring_read_ = ring_write_ = 0; }
  bool WaitAnswer(uint8_t code);
  bool ConnectUnit();
  bool Command(uint8_t code);
  bool ListeningPass();
  bool SpeakingPass();
  void OnReceivedByte(uint8_t byte);
  void HandleEscCode(uint8_t code);
  void FlushPlayback();
  void FeedMic(int16_t sample);
  void SendAudio(const uint8_t* mulaw, size_t n);
  void CloseRecording(bool announce);

  TFNV_MConnection* connection_;
  const uint8_t address_;
  const uint8_t panel_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};

  audio::RealAudioIn capture_;
  audio::RealAudioOut playback_;
  audio::MLAWFILE* sound_file_ = nullptr;
  std::string folder_;

  // Receive ring: 4096 bytes, one always free.
  static constexpr uint16_t kRingSize = 4096;
  uint8_t ring_[kRingSize] = {};
  uint16_t ring_write_ = 0;
  uint16_t ring_read_ = 0;

  int16_t block_[256] = {};
  uint32_t block_count_ = 0;
  uint8_t esc_ = 0;
  uint32_t silence_ = 0;
  int16_t window_[4000] = {};
  uint32_t window_fill_ = 0;
  std::atomic<bool> restart_1khz_{false};

  std::atomic<uint32_t> mic_level_{0};
  std::atomic<uint32_t> speaker_level_{0};
  std::atomic<bool> listening_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> file_source_{false};
  std::atomic<bool> connected_{false};
  bool listen_prefill_ = false;
  bool speak_prefill_ = false;
  bool recording_open_ = false;
  std::string recorded_;  // the raw file's samples while recording

  uint8_t sequence_ = 0;
  std::atomic<uint64_t> passes_{0};

  mutable std::mutex line_lock_;
  uint8_t line_address_ = 0, line_command_ = 0, line_data_ = 0;
  bool line_pending_ = false;
  uint8_t line_sequence_ = 0;
  uint8_t answer_[6] = {};
  std::atomic<bool> answer_ready_{false};
};

}  // namespace intercom
