// The talk between a passenger panel and the central dispatch server
// through the talk-unit controller (job 40 of the worker).

#include "intercom/remote_talk.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string_view>

#include "audio/g711.h"
#include "audio/g721.h"
#include "audio/real_audio.h"
#include "devkit/port_texts.h"
#include "foundation/udp_socket.h"
#include "intercom/central_dispatch.h"
#include "intercom/vti_thread.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"

namespace intercom {

// Sizes outside 256..1024 fall back to 1024, so 0 or 2000 gives 1024. The upper bound fits the
// 1026-byte datagram buffer of SpeakPass: two bytes for the number and 1024 of payload.
uint32_t VtiPacketSize(uint32_t requested) { return requested >= 256 && requested <= 1024 ? requested : 1024; }

// Playing time of one packet at 8 samples a millisecond: 256 mu-law bytes are 256 samples, 32 ms,
// while codec 1 packs two samples in a byte and gives 64 ms. Any size other than 256 and 512 takes
// the value of 1024.
int32_t VtiPacketMs(uint8_t codec, uint32_t packet_size) {
  if (codec == 1) return packet_size == 256 ? 64 : packet_size == 512 ? 128 : 256;
  return packet_size == 256 ? 32 : packet_size == 512 ? 64 : 128;
}

// When the ring holds sizeof ring_ - 1 bytes the rest of the new block is dropped and the unread
// older bytes stay. The lock covers the whole block, so a reader cannot cut in midway.
void VtiMonitorRing::Write(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint8_t b : bytes) {
    if (count_ >= sizeof ring_ - 1) return;
    ring_[(head_ + count_) % sizeof ring_] = b;
    ++count_;
  }
}

size_t VtiMonitorRing::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

bool VtiMonitorRing::Read(uint8_t* into, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (n > count_) return false;
  for (size_t i = 0; i < n; ++i) into[i] = ring_[(head_ + i) % sizeof ring_];
  head_ = (head_ + n) % sizeof ring_;
  count_ -= n;
  return true;
}

void VtiMonitorRing::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  head_ = 0;
  count_ = 0;
}

void VtiTalkStrip::Add(int max, int min, bool listening) {
  if (Count < kColumns) {
    Max[Count] = static_cast<int8_t>(max);
    Min[Count] = static_cast<int8_t>(min);
    Listen[Count] = listening;
    ++Count;
    return;
  }
  // A full strip scrolls: the columns move left by one and the newest goes last. The ranges
  // overlap, hence memmove; its count is in bytes and so relies on one-byte elements.
  std::memmove(Max, Max + 1, kColumns - 1);
  std::memmove(Min, Min + 1, kColumns - 1);
  std::memmove(Listen, Listen + 1, kColumns - 1);
  Max[kColumns - 1] = static_cast<int8_t>(max);
  Min[kColumns - 1] = static_cast<int8_t>(min);
  Listen[kColumns - 1] = listening;
}

// Turns whole blocks of 256 monitor bytes into one column each; a shorter rest waits for the next
// call.
void VtiTalkStrip::Update(VtiMonitorRing& monitor, bool listening) {
  uint8_t block[256];
  while (monitor.Count() >= 256) {
    if (!monitor.Read(block, 256)) {
      monitor.Clear();
      return;
    }
    int high = -32768, low = 32767;
    for (uint8_t b : block) {
      const int sample = audio::MulawToLinear(b);
      high = std::max(high, sample);
      low = std::min(low, sample);
    }
    // Mu-law samples reach about +-32124, so the division gives -125..125, which fits the int8_t
    // cast in Add.
    Add(high / 256, low / 256, listening);
  }
}

// Undoes the doubling of 0x1B. True: `byte` is data. False with esc -1: the first half of a pair
// was swallowed. False with esc 0 or more: a control code. 1B 1B gives one data byte 1B, 1B 01
// gives esc 1. escape_ lives between calls, so a pair split over two serial reads is still
// recognised.
bool VtiEscReader::Take(uint8_t in, uint8_t& byte, int& esc) {
  esc = -1;
  if (escape_) {
    escape_ = false;
    if (in == 0x1B) {
      byte = 0x1B;
      return true;
    }
    esc = in;
    return false;
  }
  if (in == 0x1B) {
    escape_ = true;
    return false;
  }
  byte = in;
  return true;
}

namespace {

constexpr size_t kSerialRing = 4095;
constexpr size_t kServerRing = 32768;
constexpr uint32_t kTalkTimeoutMs = 9999;
constexpr uint32_t kPanelKeepAliveMs = 2500;

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x00000010 it
// gives 32.
uint32_t Elapsed(uint32_t since) { return static_cast<uint32_t>(sys::GetTickCount() - since); }

// One block of a talk into its recording `raw`; false when the recording
// must end now: at its bound it ends whole and is not begun again by the
// next pass of the talk.
bool KeepRecording(ThreadVti& w, const std::string& raw, uint8_t address, std::span<const uint8_t> bytes) {
  // A failed write is reported and the recording goes on with the next block. At the size limit
  // save is cleared too, because the loops in Run compare it with the open file and would
  // otherwise start a new recording.
  switch (AppendTalkRecording(raw, bytes)) {
    case TalkRecordAppend::kWritten: return true;
    case TalkRecordAppend::kFailed: w.ReportError("Ошибка записи " + raw, true); return true;
    case TalkRecordAppend::kFull:
      w.talk.save = false;
      w.ReportError(TalkRecordingFullText(raw, address), true);
      return false;
  }
  return true;
}

}  // namespace

// One server talk: the state of the loop, with the worker's privates.
class VtiServerTalkRun {
 public:
  VtiServerTalkRun(ThreadVti& worker, uint8_t address) : w_(worker), address_(address) {}
  void Run();

 private:
  void Say(const std::string& text) {
    w_.message = text;
    w_.Sync([this](VtiWindow& win) { win.AddMessage(w_.message); });
  }
  // `line` is captured by reference, so this relies on Sync running the call before it returns.
  void Post(const std::string& line) {
    w_.Sync([&](VtiWindow& win) { win.PostCdpLine(line); });
  }
  std::string Prefix() const { return g726_ ? "402 " : "401 "; }
  void FillSerial();
  void OpenRecording();
  void CloseRecording();
  void Record(std::span<const uint8_t> bytes);
  void ResetSending();
  void ToPanel();
  void FromPanel();
  void ListenPass();
  void SpeakPass();
  bool SendSamples(size_t n);
  // A decaying sum: each sample takes off 1/256 and adds its magnitude, so a steady magnitude of
  // 1000 settles near 256000. Divided by 256 the level is thus a running mean amplitude.
  void Level(std::atomic<uint32_t>& level, int16_t sample) {
    const uint32_t v = level.load();
    level = static_cast<uint32_t>(static_cast<uint64_t>(v) * 255 / 256 + static_cast<uint32_t>(std::abs(sample)));
  }

  ThreadVti& w_;
  uint8_t address_;
  VtiTalkSettings s_;
  bool g726_ = false;
  TUDP udp_{false, false};
  // Raw bytes from the controller, escapes still in place. They are kept across passes, and after
  // a change of direction the rest is read by the other pass.
  std::deque<uint8_t> serial_;
  // Payload from the server, still in its codec; with codec 1 a byte holds two samples.
  std::deque<uint8_t> server_;
  VtiEscReader esc_;
  audio::G72xState encoder_{}, decoder_{};
  std::vector<uint8_t> payload_;
  uint16_t packet_number_ = 0;
  uint16_t expected_ = 0;
  bool prefill_ = false;
  bool switch_pending_ = false;
  // Blocks of 256 samples still to be sent without waiting for a request byte.
  int at_once_ = 0;
  // Set by a request byte and kept until a block has gone out, so a request made while too little
  // audio is waiting is answered later.
  bool wanted_ = false;
  uint32_t last_rate_check_ = 0;
  uint32_t last_serial_ = 0;
  uint32_t last_keep_alive_ = 0;
  // Empty means that no recording is open; Run compares this with talk.save.
  std::string recording_raw_;
  std::vector<uint8_t> recording_block_;
  bool high_nibble_ = true;
  int pending_code_ = 0;
};

// Moves at most 1024 waiting bytes per pass into serial_. Once that holds kSerialRing bytes, the
// rest of the chunk is read from the connection but not kept.
void VtiServerTalkRun::FillSerial() {
  int32_t waiting = 0;
  if (!w_.connection || !w_.connection->AdapterGetInQueue(&waiting)) {
    w_.ReportError(devkit::NamingPort("Не удается определить количество принятых байт...", w_.connection), false);
    return;
  }
  const int n = std::min<int32_t>(std::max<int32_t>(waiting, 0), 1024);
  if (n == 0) return;
  uint8_t chunk[1024];
  if (!w_.connection->AdapterRead(chunk, n)) {
    w_.ReportError("Не удается выбрать байты из буфера...", false);
    return;
  }
  for (int i = 0; i < n && serial_.size() < kSerialRing; ++i) serial_.push_back(chunk[i]);
}

void VtiServerTalkRun::OpenRecording() {
  CloseRecording();
  const std::time_t start = w_.now ? w_.now() : std::time(nullptr);
  std::string folder = w_.work_dir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  recording_raw_ = folder + VtiServerRecordingName(start, ".raw");
  if (!sys::WriteFileAtomically(recording_raw_, std::string_view())) {
    w_.ReportError("Не удалось создать файл " + recording_raw_, true);
    recording_raw_.clear();
    // Not asked again at every pass of the talk.
    w_.talk.save = false;
  }
}

// Writes the unfinished block, converts the raw file and then clears the name. Does nothing when
// no recording is open, which the early exits of Run rely on.
void VtiServerTalkRun::CloseRecording() {
  if (recording_raw_.empty()) return;
  if (!recording_block_.empty()) {
    const std::vector<uint8_t> block = std::move(recording_block_);
    recording_block_.clear();
    const TalkRecordAppend kept = AppendTalkRecording(recording_raw_, block);
    if (kept == TalkRecordAppend::kFull) w_.ReportError(TalkRecordingFullText(recording_raw_, address_), true);
    else if (kept == TalkRecordAppend::kFailed) w_.ReportError("Ошибка записи " + recording_raw_, true);
  }
  const std::string wav = recording_raw_.substr(0, recording_raw_.size() - 4) + ".wav";
  if (ConvertTalkRecording(recording_raw_, wav)) {
    w_.talk.last_wav = wav;
  } else {
    std::error_code ec;
    if (std::filesystem::exists(recording_raw_, ec))
      w_.ReportError("Не удалось записать файл " + wav + " (разговор остался в " + recording_raw_ + ")", true);
  }
  recording_raw_.clear();
}

void VtiServerTalkRun::Record(std::span<const uint8_t> bytes) {
  if (recording_raw_.empty() || KeepRecording(w_, recording_raw_, address_, bytes)) return;
  // The block has already been offered to the file; left in place, CloseRecording would append it
  // once more to a recording that is full.
  recording_block_.clear();
  CloseRecording();
}

// Starts a sending turn from scratch: packet numbers from 0, a fresh encoder and no half-filled
// byte or payload from the last turn. Clearing server_ drops speech of the previous direction that
// was not played.
void VtiServerTalkRun::ResetSending() {
  payload_.clear();
  high_nibble_ = true;
  packet_number_ = 0;
  audio::G72xInitState(encoder_);
  server_.clear();
  w_.talk.sent->Reset();
  w_.talk.sent->SetPacketMs(VtiPacketMs(s_.codec, s_.packet_size));
  w_.talk.monitor.Clear();
  w_.talk.capture_level = 0;
  w_.talk.received_level = 0;
}

// The controller now sends towards the panel: the server speaks.
// The status goes to the dispatch link last: the server starts speaking
// when it reads "203 OK", and a purge after it would drop the first packets
// that a loaded machine let arrive before the purge.
void VtiServerTalkRun::ToPanel() {
  w_.talk.listening = false;
  switch_pending_ = false;
  udp_.Purge();
  // Codec 1 decodes each code from the state left by those before, so the decoder starts anew with
  // the new turn.
  audio::G72xInitState(decoder_);
  w_.talk.capture_level = 0;
  w_.talk.received_level = 0;
  // Nothing is played until SpeakPass has filled the jitter buffer, and the packet numbers of the
  // turn are expected from 0.
  prefill_ = true;
  expected_ = 0;
  w_.talk.received->Reset();
  w_.talk.received->SetPacketMs(VtiPacketMs(s_.codec, s_.packet_size));
  Post("203 OK");
}

// Reached by a request from Run, without waiting for the panel, or by control code 1 in SpeakPass.
// Old datagrams and counters are cleared before "204 OK" is posted.
void VtiServerTalkRun::FromPanel() {
  w_.talk.listening = true;
  switch_pending_ = false;
  udp_.Purge();
  ResetSending();
  Post("204 OK");
}

// Drains serial_ completely unless a control code ends the turn. Data bytes feed the monitor, the
// level, the recording and the packet under construction; a packet is sent when payload_ reaches
// the chosen size, so a partial one waits for later passes.
void VtiServerTalkRun::ListenPass() {
  while (!serial_.empty()) {
    const uint8_t in = serial_.front();
    serial_.pop_front();
    uint8_t byte = 0;
    int esc = -1;
    if (!esc_.Take(in, byte, esc)) {
      if (esc < 0) continue;
      // Run ends the talk when this tick is older than 9999 ms, even while audio bytes still
      // arrive.
      w_.talk.keep_alive_tick = sys::GetTickCount();
      // Code 0 means towards the panel, 1 from the panel; 2 and above end the talk.
      if (esc >= 2) {
        w_.talk.stop = true;
        Say("ESC BREAK");
        return;
      }
      Say(esc == 1 ? "ESC from PU" : "ESC to PU");
      if (esc == 0) {
        ToPanel();
        return;  // the rest is the other direction's
      }
      switch_pending_ = false;
      continue;
    }
    w_.talk.monitor.Write(std::span<const uint8_t>(&byte, 1));
    Level(w_.talk.received_level, audio::MulawToLinear(byte));
    if (!recording_raw_.empty()) {
      recording_block_.push_back(byte);
      if (recording_block_.size() == 256) {
        Record(recording_block_);
        recording_block_.clear();
      }
    }
    if (g726_) {
      // Two codes a byte, the earlier sample in the high nibble.
      const int code = audio::G721Encode(audio::MulawToLinear(byte), audio::kG72xLinear, encoder_) & 0x0F;
      if (high_nibble_) {
        // First sample of a byte: codes 3 and then 0xA become 0x3A.
        pending_code_ = code;
        high_nibble_ = false;
        continue;
      }
      payload_.push_back(static_cast<uint8_t>(pending_code_ << 4 | code));
      high_nibble_ = true;
    } else {
      payload_.push_back(byte);
    }
    if (payload_.size() >= s_.packet_size) {
      // Number first, low byte ahead: 0x0102 goes as 02 01. SpeakPass reads incoming numbers in
      // the same order.
      std::vector<uint8_t> datagram{static_cast<uint8_t>(packet_number_ & 0xFF),
                                    static_cast<uint8_t>(packet_number_ >> 8)};
      datagram.insert(datagram.end(), payload_.begin(), payload_.end());
      udp_.Send(datagram.data(), static_cast<int>(datagram.size()));
      w_.talk.sent->Add(packet_number_);
      ++packet_number_;
      payload_.clear();
      // Spaces out the smallest mu-law packets, which would otherwise leave back to back when many
      // serial bytes are waiting.
      if (!g726_ && s_.packet_size == 256) sys::Sleep(5);
    }
  }
  if (Elapsed(last_keep_alive_) >= kPanelKeepAliveMs) {
    w_.SendEsc(kVtiEscFromPanel);
    last_keep_alive_ = sys::GetTickCount();
  }
}

// Sends n samples to the panel or nothing: during the prefill, or with too little in server_, it
// returns false and leaves the queue untouched. True means that the samples were consumed, even if
// the write to the controller failed and was reported.
bool VtiServerTalkRun::SendSamples(size_t n) {
  if (prefill_) return false;
  const size_t need = g726_ ? n / 2 : n;
  if (server_.size() < need) return false;
  std::vector<uint8_t> mulaw;
  mulaw.reserve(n);
  for (size_t i = 0; i < need; ++i) {
    const uint8_t b = server_.front();
    server_.pop_front();
    if (g726_) {
      // High nibble first, the order in which ListenPass packs them; the decoder state depends on
      // it.
      for (int code : {b >> 4, b & 0x0F}) {
        const int16_t sample = static_cast<int16_t>(audio::G721Decode(code, audio::kG72xLinear, decoder_));
        mulaw.push_back(audio::LinearToMulaw(sample));
      }
    } else {
      mulaw.push_back(b);
    }
  }
  std::vector<uint8_t> escaped;
  escaped.reserve(mulaw.size() * 2);
  for (uint8_t b : mulaw) {
    Level(w_.talk.capture_level, audio::MulawToLinear(b));
    escaped.push_back(b);
    if (b == 0x1B) escaped.push_back(0x1B);
  }
  if (!w_.connection || !w_.connection->AdapterWrite(escaped.data(), static_cast<int32_t>(escaped.size())))
    w_.ReportError("Не удалось послать...", true);
  w_.talk.monitor.Write(mulaw);
  Record(mulaw);
  return true;
}

// One pass towards the panel: take at most one datagram into server_, check the prefill, then
// send. After the opening blocks, audio goes out when the controller asks with a data byte, so its
// requests set the pace and not the arrival of datagrams.
void VtiServerTalkRun::SpeakPass() {
  // A datagram from the server.
  if (udp_.Wait(true, false, false, 1)) {
    uint8_t datagram[1026];
    const uint32_t size = std::min<uint32_t>(udp_.GetBytesAvailable(), sizeof datagram);
    if (size > 0 && udp_.Receive(datagram, static_cast<int>(size))) {
      const uint32_t got = std::min<uint32_t>(udp_.GetLastReceived() ? udp_.GetLastReceived() : size, size);
      if (got >= 2) {
        const uint16_t number = static_cast<uint16_t>(datagram[0] | datagram[1] << 8);
        if (number != expected_) {
          Say("Номер пакета:" + std::to_string(number) + " ожидалось " + std::to_string(expected_));
          // A jump ahead counts as one loss, however wide: number 7 when 5 was expected adds 1 and
          // moves expected_ to 7, then to 8 after the packet is queued.
          if (number > expected_) {
            ++w_.talk.received->LostCount;
            expected_ = number;
          } else {
            ++w_.talk.received->LateCount;
          }
        }
        for (uint32_t i = 2; i < got && server_.size() < kServerRing; ++i) server_.push_back(datagram[i]);
        ++expected_;
        w_.talk.received->Add(number);
      }
    }
  }
  if (prefill_) {
    // Nothing is played until the jitter buffer is full.
    const int64_t jitter = std::max<int64_t>(s_.jitter, 768);
    const size_t hold = static_cast<size_t>(g726_ ? jitter / 2 : jitter);
    if (server_.size() >= hold) prefill_ = false;
  }
  if (at_once_ > 0 && SendSamples(256)) --at_once_;
  // Stops after one request byte; the break below leaves later ones for the next pass. The loop
  // goes round only for the first half of an escape and for code 0.
  while (!serial_.empty()) {
    const uint8_t in = serial_.front();
    serial_.pop_front();
    last_serial_ = sys::GetTickCount();
    uint8_t byte = 0;
    int esc = -1;
    if (!esc_.Take(in, byte, esc)) {
      if (esc < 0) continue;
      w_.talk.keep_alive_tick = sys::GetTickCount();
      if (esc >= 2) {
        w_.talk.stop = true;
        Say("ESC BREAK");
        return;
      }
      Say(esc == 1 ? "ESC from PU" : "ESC to PU");
      if (esc == 1) {
        FromPanel();
        return;
      }
      switch_pending_ = false;
      continue;
    }
    // A request byte: a block is wanted; its value steers the rate.
    w_.chart.Push(byte);
    wanted_ = true;
    // At most every 500 ms the request value trims the flow. 100 sends 64 extra samples ahead of
    // the usual 256, 320 together; 200 sends 192 and clears wanted_, so the full block is left
    // out; 128..191 changes nothing.
    if (Elapsed(last_rate_check_) >= 500) {
      last_rate_check_ = sys::GetTickCount();
      if (byte < 128) {
        if (SendSamples(64)) Say("+64");
      } else if (byte >= 192) {
        if (SendSamples(192)) {
          Say("-64");
          wanted_ = false;
        }
      }
    }
    break;
  }
  if (wanted_ && SendSamples(256)) wanted_ = false;
}

// Sets up in steps that can each end the talk: dispatch window, UDP port, then the controller's
// answer to 0xDE. Once the recording is open, the early exits close it. The loop then serves
// timeouts, requests, recording, serial input and one direction pass, in that order.
void VtiServerTalkRun::Run() {
  VtiTalk& t = w_.talk;
  s_ = t.Settings();
  s_.packet_size = VtiPacketSize(s_.packet_size);
  s_.auto_switch = false;
  g726_ = s_.codec == 1;
  audio::G72xInitState(encoder_);
  audio::G72xInitState(decoder_);
  // Requests and a stop left from an earlier talk must not act on this one.
  t.requests = 0;
  t.stop = false;
  t.save = s_.save;
  t.capture_level = 0;
  t.received_level = 0;
  t.received->Reset();
  t.sent->Reset();
  t.last_wav.clear();
  Say("Джиттер: " + std::to_string(s_.jitter / 8) + " мс");
  if (!w_.window) return;
  bool open = false;
  w_.Sync([&](VtiWindow& win) { open = win.CdpWindowOpen(); });
  if (!open) {
    Post(Prefix() + "Busy");
    return;
  }
  if (!udp_.Open(link_layer::LocalBindAddress().c_str(), 0, s_.server.c_str(), s_.udp_port)) {
    Say("Не удаётся открыть UDP порт " + std::to_string(s_.udp_port));
    Post(Prefix() + "UDP");
    return;
  }
  if (s_.save) OpenRecording();
  t.monitor.Clear();
  w_.chart.Clear();
  Say("Дист. разговор сервер <-> адрес " + std::to_string(address_) + " ...");
  w_.message = "Дист. разговор сервер";
  w_.Sync([this](VtiWindow& win) { win.ShowOperation(w_.message); });
  w_.message = "Команда 0xDE";
  w_.Sync([this](VtiWindow& win) { win.ShowDetail(w_.message); });
  if (!w_.Request({0xDE, address_, 0x01}, 3)) {
    Post(Prefix() + "VTI");
    CloseRecording();
    return;
  }
  if (w_.answer[1] != 0xDE) {
    Say("ВТИ занят !..");
    Post(Prefix() + "Busy");
    CloseRecording();
    return;
  }
  Say("Начался разговор");
  Post(g726_ ? "202 OK" : "201 OK");
  // Reset after the loop, which is left only through its condition or a break, so each of its ends
  // reaches that line.
  FastKeepAlive = true;
  t.listening = true;
  t.received->SetPacketMs(VtiPacketMs(s_.codec, s_.packet_size));
  t.sent->SetPacketMs(VtiPacketMs(s_.codec, s_.packet_size));
  last_serial_ = last_keep_alive_ = last_rate_check_ = sys::GetTickCount();
  t.keep_alive_tick = sys::GetTickCount();
  while (!w_.Terminated() && !t.stop) {
    sys::Sleep(1);
    if (Elapsed(last_serial_) > kTalkTimeoutMs) {
      Say("TimeOut");
      break;
    }
    if (static_cast<uint32_t>(sys::GetTickCount() - t.keep_alive_tick.load()) > kTalkTimeoutMs) {
      Say("TimeOut 555");
      break;
    }
    // exchange reads and clears in one step, so a request set by another thread meanwhile is kept
    // for the next pass.
    const uint8_t requests = t.requests.exchange(0);
    if (requests & kTalkToPanel) {
      // Only asks for the change; the direction turns in ToPanel when the panel's code 0 arrives.
      if (w_.SendEsc(kVtiEscToPanel)) {
        switch_pending_ = true;
        at_once_ = 3;
      }
    }
    if (requests & kTalkFromPanel) {
      if (w_.SendEsc(kVtiEscFromPanel)) FromPanel();
    }
    if (requests & kTalkEsc55) {
      if (t.listening) {
        Post("406 Busy");
      } else if (w_.SendEsc(0x55)) {
        Post("206 OK");
      }
    }
    if (requests & kTalkBreak) w_.SendEsc(kVtiEscBreak);
    if (requests & kTalkEsc5A) w_.SendEsc(0x5A);
    if (requests & kTalkEscA5) w_.SendEsc(0xA5);
    // The window turns the recording on or off while the talk runs.
    if (t.save.load() != !recording_raw_.empty()) {
      // A failed creation or a full file has cleared save, so the two sides agree again and
      // nothing is reopened on the next pass.
      if (t.save.load()) OpenRecording();
      else CloseRecording();
    }
    const size_t before = serial_.size();
    FillSerial();
    if (serial_.size() != before) last_serial_ = sys::GetTickCount();
    if (t.listening) ListenPass();
    else SpeakPass();
  }
  Post("205 OK");
  udp_.Close();
  Say("Разговор сервера завершён");
  CloseRecording();
  FastKeepAlive = false;
}

// One talk between a panel and the PC's microphone and speaker (job 39).
class VtiRemoteTalkRun {
 public:
  VtiRemoteTalkRun(ThreadVti& worker, uint8_t address) : w_(worker), address_(address) {}
  void Run();

 private:
  void Say(const std::string& text) {
    w_.message = text;
    w_.Sync([this](VtiWindow& win) { win.AddMessage(w_.message); });
  }
  void FillSerial() {
    int32_t waiting = 0;
    if (!w_.connection || !w_.connection->AdapterGetInQueue(&waiting)) {
      w_.ReportError(devkit::NamingPort("Не удается определить количество принятых байт...", w_.connection), false);
      return;
    }
    const int n = std::min<int32_t>(std::max<int32_t>(waiting, 0), 1024);
    if (n == 0) return;
    uint8_t chunk[1024];
    if (!w_.connection->AdapterRead(chunk, n)) {
      w_.ReportError("Не удается выбрать байты из буфера...", false);
      return;
    }
    for (int i = 0; i < n && serial_.size() < kSerialRing; ++i) serial_.push_back(chunk[i]);
    last_serial_ = sys::GetTickCount();
  }
  void Level(std::atomic<uint32_t>& level, int16_t sample) {
    const uint32_t v = level.load();
    level = static_cast<uint32_t>(static_cast<uint64_t>(v) * 255 / 256 + static_cast<uint32_t>(std::abs(sample)));
  }
  // The panel speaks: the capture is only listened to for speech.
  void SpeechWhileListening(const int16_t* samples, size_t n);
  bool SendCaptured(size_t n);
  void ToPanel();
  void FromPanel();
  void Record(std::span<const uint8_t> bytes) {
    if (recording_raw_.empty() || KeepRecording(w_, recording_raw_, address_, bytes)) return;
    rec_block_.clear();
    CloseRecording();
  }
  // A new recording file named after the present time (any open one is
  // closed and converted first).
  void OpenRecording() {
    CloseRecording();
    const std::time_t start = w_.now ? w_.now() : std::time(nullptr);
    std::string folder = w_.work_dir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    recording_raw_ = folder + VtiServerRecordingName(start, ".raw");
    rec_block_.clear();
    if (!sys::WriteFileAtomically(recording_raw_, std::string_view())) {
      w_.ReportError("Не удалось создать файл " + recording_raw_, true);
      recording_raw_.clear();
      // Not asked again at every pass of the talk.
      w_.talk.save = false;
    }
  }
  void CloseRecording() {
    if (recording_raw_.empty()) return;
    const std::string wav = recording_raw_.substr(0, recording_raw_.size() - 4) + ".wav";
    if (ConvertTalkRecording(recording_raw_, wav)) w_.talk.last_wav = wav;
    recording_raw_.clear();
  }

  ThreadVti& w_;
  uint8_t address_;
  VtiTalkSettings s_;
  std::unique_ptr<audio::RealAudioIn> capture_;
  std::unique_ptr<audio::RealAudioOut> playback_;
  std::deque<uint8_t> serial_;
  VtiEscReader esc_;
  std::vector<uint8_t> play_block_;
  std::vector<uint8_t> rec_block_;
  bool prefill_ = true;
  // A switch was requested and its control code has not come back; automatic switching holds still
  // meanwhile.
  bool switch_pending_ = false;
  bool wanted_ = false;
  int at_once_ = 0;
  // Quiet samples in a row while sending, capped at s_.delay.
  int32_t hold_ = 0;
  uint32_t last_serial_ = 0, last_keep_alive_ = 0, last_rate_check_ = 0;
  std::string recording_raw_;
};

// The microphone is measured but not sent. When the mean amplitude passes s_.level the panel is
// asked to switch; switch_pending_ keeps the blocks that follow from asking again. A negative
// level counts as 0, since its cast to uint32_t would give a huge threshold.
void VtiRemoteTalkRun::SpeechWhileListening(const int16_t* samples, size_t n) {
  for (size_t i = 0; i < n; ++i) Level(w_.talk.capture_level, samples[i]);
  if (w_.talk.capture_level.load() / 256 > static_cast<uint32_t>(std::max(s_.level, 0)) && s_.auto_switch &&
      !switch_pending_) {
    if (w_.SendEsc(kVtiEscToPanel)) {
      switch_pending_ = true;
      at_once_ = 3;
    }
  }
}

// Sends n microphone samples, or nothing when fewer are waiting. The same loop looks for the end
// of speech, so automatic switching back depends on audio being sent.
bool VtiRemoteTalkRun::SendCaptured(size_t n) {
  if (capture_->Available() < n * 2) return false;
  std::vector<uint8_t> pcm(n * 2);
  capture_->Read(pcm.data(), static_cast<uint32_t>(pcm.size()));
  std::vector<uint8_t> mulaw(n), escaped;
  escaped.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const int16_t sample = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    Level(w_.talk.capture_level, sample);
    if (w_.talk.capture_level.load() / 256 > static_cast<uint32_t>(std::max(s_.level, 0))) {
      // A loud sample restarts the count of quiet ones: with a delay of 2000, the switch back is
      // asked for after 2000 quiet samples in a row.
      hold_ = 0;
    } else if (hold_ >= s_.delay && !switch_pending_ && s_.auto_switch) {
      if (w_.SendEsc(kVtiEscFromPanel)) switch_pending_ = true;
      hold_ = 0;
    }
    hold_ = std::min(hold_ + 1, std::max(s_.delay, 0));
    mulaw[i] = audio::LinearToMulaw(sample);
    escaped.push_back(mulaw[i]);
    if (mulaw[i] == 0x1B) escaped.push_back(0x1B);
  }
  if (!w_.connection || !w_.connection->AdapterWrite(escaped.data(), static_cast<int32_t>(escaped.size())))
    w_.ReportError("Не удалось послать...", true);
  w_.talk.monitor.Write(mulaw);
  Record(mulaw);
  return true;
}

void VtiRemoteTalkRun::ToPanel() {
  w_.talk.listening = false;
  switch_pending_ = false;
  // The last ReturnLevel captured samples go to the panel again.
  s_.return_level = std::max(s_.return_level, 256);
  // What waits is dropped first and then the position goes back, so the start of the speech that
  // caused the switch is sent. Rewind counts bytes: 256 samples are 512.
  capture_->Discard();
  capture_->Rewind(static_cast<uint32_t>(s_.return_level) * 2);
  w_.talk.monitor.Clear();
  w_.talk.received_level = 0;
  hold_ = 0;
}

// Leftover playback and a half-built play_block_ belong to the previous turn. prefill_ makes Run
// gather 2048 serial bytes again before playing.
void VtiRemoteTalkRun::FromPanel() {
  w_.talk.listening = true;
  switch_pending_ = false;
  playback_->Clear();
  w_.talk.monitor.Clear();
  w_.talk.capture_level = 0;
  w_.talk.received_level = 0;
  hold_ = 0;
  prefill_ = true;
  play_block_.clear();
}

void VtiRemoteTalkRun::Run() {
  VtiTalk& t = w_.talk;
  s_ = t.Settings();
  capture_ = std::make_unique<audio::RealAudioIn>(65536, 256, 16);
  if (!capture_->OpenDefault()) {
    capture_.reset();
    Say("Нет устройства записи звука...");
    return;
  }
  t.requests = 0;
  t.stop = false;
  t.save = s_.save;
  t.capture_level = 0;
  t.received_level = 0;
  t.listening = false;
  t.last_wav.clear();
  if (!w_.window) return;
  if (s_.save) OpenRecording();
  t.monitor.Clear();
  w_.chart.Clear();
  Say("Дистанционный разговор с адресом " + std::to_string(address_) + " ...");
  w_.message = "Дист. разговор";
  w_.Sync([this](VtiWindow& win) { win.ShowOperation(w_.message); });
  w_.message = "Команда 0xDE";
  w_.Sync([this](VtiWindow& win) { win.ShowDetail(w_.message); });
  // A failed request and a refusal share this exit; a 3-byte answer starting with 0xDE marks the
  // refusal. Capture and recording were opened earlier and must be closed here.
  if (!w_.Request({0xDE, address_, 0x01}, 3) || w_.answer[1] != 0xDE) {
    if (w_.received_length == 3 && w_.answer[0] == 0xDE) Say("ВТИ занят !..");
    capture_->StopAndClose();
    CloseRecording();
    return;
  }
  Say("Начался разговор");
  capture_->Start();
  playback_ = std::make_unique<audio::RealAudioOut>(65536, 256, 16);
  playback_->OpenAndStart();
  t.listening = true;
  last_serial_ = last_keep_alive_ = last_rate_check_ = sys::GetTickCount();
  while (!w_.Terminated() && !t.stop) {
    sys::Sleep(1);
    if (static_cast<uint32_t>(sys::GetTickCount() - last_serial_) > kTalkTimeoutMs) {
      Say("TimeOut");
      break;
    }
    const uint8_t requests = t.requests.exchange(0);
    if (requests & kTalkToPanel) {
      if (w_.SendEsc(kVtiEscToPanel)) {
        switch_pending_ = true;
        at_once_ = 3;
      }
    }
    if ((requests & kTalkFromPanel) && w_.SendEsc(kVtiEscFromPanel)) {
      FromPanel();
      // FromPanel clears this flag, so it is set again afterwards: automatic switching waits for
      // the panel's code.
      switch_pending_ = true;
    }
    if (requests & kTalkBreak) w_.SendEsc(kVtiEscBreak);
    if (requests & kTalkEsc5A) w_.SendEsc(0x5A);
    if (requests & kTalkEscA5) w_.SendEsc(0xA5);
    if (requests & kTalkEsc55) w_.SendEsc(0x55);
    // The talk window turns the recording on or off while the talk runs.
    if (t.save.load() != !recording_raw_.empty()) {
      if (t.save.load()) OpenRecording();
      else CloseRecording();
    }
    FillSerial();
    if (t.listening) {
      uint8_t pcm[512];
      // Reading on keeps the speech detector current while the panel speaks.
      while (capture_->Available() >= 512) {
        capture_->Read(pcm, 512);
        int16_t samples[256];
        for (int i = 0; i < 256; ++i) samples[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        SpeechWhileListening(samples, 256);
      }
      if (prefill_) {
        // The raw bytes stay in serial_ meanwhile, control codes among them, so these too are
        // handled once 2048 have gathered.
        if (serial_.size() < 2048) continue;
        prefill_ = false;
      }
      // ToPanel clears listening and so stops the loop; the bytes left are read by the speaking
      // branch.
      while (!serial_.empty() && t.listening) {
        const uint8_t in = serial_.front();
        serial_.pop_front();
        uint8_t byte = 0;
        int esc = -1;
        if (!esc_.Take(in, byte, esc)) {
          if (esc < 0) continue;
          if (esc >= 2) {
            t.stop = true;
            Say("ESC BREAK");
            break;
          }
          Say(esc == 1 ? "ESC from PU" : "ESC to PU");
          if (esc == 0) ToPanel();
          else switch_pending_ = false;
          continue;
        }
        w_.talk.monitor.Write(std::span<const uint8_t>(&byte, 1));
        const int16_t sample = audio::MulawToLinear(byte);
        Level(w_.talk.received_level, sample);
        rec_block_.push_back(byte);
        if (rec_block_.size() == 256) {
          Record(rec_block_);
          rec_block_.clear();
        }
        play_block_.push_back(static_cast<uint8_t>(sample & 0xFF));
        play_block_.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        if (play_block_.size() == 512) {
          // A block without room in the playback is dropped.
          if (playback_->FreeSpace() >= 512) playback_->Write(play_block_.data(), 512);
          play_block_.clear();
        }
      }
      if (static_cast<uint32_t>(sys::GetTickCount() - last_keep_alive_) >= kPanelKeepAliveMs) {
        w_.SendEsc(kVtiEscFromPanel);
        last_keep_alive_ = sys::GetTickCount();
      }
      continue;
    }
    // The opening blocks go one per pass, and serial bytes wait in serial_ until the three are
    // out.
    if (at_once_ > 0) {
      if (SendCaptured(256)) --at_once_;
      continue;
    }
    // One serial byte per pass: a data byte is a request for audio, answered as in the server talk
    // but from the microphone.
    if (!serial_.empty()) {
      const uint8_t in = serial_.front();
      serial_.pop_front();
      uint8_t byte = 0;
      int esc = -1;
      if (!esc_.Take(in, byte, esc)) {
        if (esc >= 2) {
          t.stop = true;
          Say("ESC BREAK");
        } else if (esc >= 0) {
          Say(esc == 1 ? "ESC from PU" : "ESC to PU");
          if (esc == 1) FromPanel();
          else switch_pending_ = false;
        }
      } else {
        w_.chart.Push(byte);
        wanted_ = true;
        if (static_cast<uint32_t>(sys::GetTickCount() - last_rate_check_) >= 500) {
          last_rate_check_ = sys::GetTickCount();
          if (byte < 128) {
            if (SendCaptured(64)) Say("+64");
          } else if (byte >= 192) {
            if (SendCaptured(192)) {
              Say("-64");
              wanted_ = false;
            }
          }
        }
      }
    }
    // With fewer than 256 samples captured the request stays open for the next pass.
    if (wanted_ && SendCaptured(256)) wanted_ = false;
  }
  capture_->StopAndClose();
  capture_.reset();
  if (playback_) playback_->StopAndClose();
  playback_.reset();
  Say("Разговор завершён");
  CloseRecording();
}

void ThreadVti::JobRemoteTalk(uint8_t address) {
  // The run object lives for one talk, so queues, escape state and counters start fresh with the
  // next.
  VtiRemoteTalkRun run(*this, address);
  run.Run();
}

void ThreadVti::JobServerTalk(uint8_t address) {
  VtiServerTalkRun run(*this, address);
  run.Run();
}

}  // namespace intercom
