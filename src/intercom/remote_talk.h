#pragma once
// Remote talk over the talk-unit link: the talk with a passenger panel that
// the central dispatch server runs through the controller. The panel's
// audio (8 kHz mu-law on the serial line, its direction switched by the
// controller's ESC codes) goes to the server in numbered UDP packets, and
// the server's packets are played to the panel through a jitter buffer,
// their rate matched to the controller's requests. The window steers the
// talk through request bits and reads its direction, levels and monitor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "intercom/packet_statistic.h"

namespace intercom {

inline constexpr uint16_t kVtiTalkUdpPort = 3601;

// The longest delay before the sound changes direction and the longest
// jitter buffer the talk settings dialog lets through (its sliders' 3000 ms
// and 2000 ms), in samples at 8 kHz: a stored one is read within them.
inline constexpr int kLongestTalkDelay = 24000;
inline constexpr int kLongestTalkJitter = 16000;

// The talk's settings (the window's "DistSpk" values and the dispatcher's
// request); the worker takes a copy when a talk starts.
struct VtiTalkSettings {
  bool auto_switch = false;
  int32_t level = 3000;
  int32_t delay = 5600;
  int32_t return_level = 800;
  int64_t jitter = 2000;  // samples at 8 kHz (bytes of mu-law)
  bool save = false;
  std::string server = "localhost";
  uint32_t packet_size = 1024;
  uint8_t codec = 0;  // 0 mu-law, 1 G.726 (32 kbit/s)
  uint16_t udp_port = kVtiTalkUdpPort;
};

// The packet size of a request: 256..1024, anything else 1024.
uint32_t VtiPacketSize(uint32_t requested);
// The nominal packet interval of the packet statistics.
int32_t VtiPacketMs(uint8_t codec, uint32_t packet_size);

// Window requests, polled and cleared by the worker once per pass.
enum : uint8_t {
  kTalkToPanel = 1,
  kTalkFromPanel = 2,
  kTalkBreak = 4,
  kTalkEsc5A = 8,
  kTalkEscA5 = 16,
  kTalkEsc55 = 32,
};

// The locked 2048-byte ring through which a running talk reaches the talk
// windows (at most 2047 bytes wait; what does not fit is dropped).
class VtiMonitorRing {
 public:
  void Write(std::span<const uint8_t> bytes);
  size_t Count() const;
  bool Read(uint8_t* into, size_t n);
  void Clear();

 private:
  mutable std::mutex mutex_;
  uint8_t ring_[2048] = {};
  size_t head_ = 0, count_ = 0;
};

struct VtiTalk {
  std::mutex settings_mutex;
  VtiTalkSettings settings;
  std::atomic<uint8_t> requests{0};
  std::atomic<bool> stop{false};
  // The recording setting while a talk runs (the window may change it).
  std::atomic<bool> save{false};
  // The direction: true while the panel speaks (the dispatcher listens).
  std::atomic<bool> listening{true};
  std::atomic<uint32_t> capture_level{0};   // of the sound sent to the panel
  std::atomic<uint32_t> received_level{0};  // of the sound from the panel
  // Tick of the last ESC code or server keep-alive answer ("255").
  std::atomic<uint32_t> keep_alive_tick{0};
  VtiMonitorRing monitor;
  std::unique_ptr<PACKET_STATISTIC> received = std::make_unique<PACKET_STATISTIC>();
  std::unique_ptr<PACKET_STATISTIC> sent = std::make_unique<PACKET_STATISTIC>();
  std::string last_wav;  // worker thread; read once the talk has ended

  void Request(uint8_t bits) { requests.fetch_or(bits); }
  void SetSettings(const VtiTalkSettings& value) {
    std::lock_guard<std::mutex> lock(settings_mutex);
    settings = value;
  }
  VtiTalkSettings Settings() {
    std::lock_guard<std::mutex> lock(settings_mutex);
    return settings;
  }
};

// The talk level strip: 573 columns of block maxima and minima (divided by
// 256) with the direction of each block.
struct VtiTalkStrip {
  static constexpr int kColumns = 573;
  int8_t Max[kColumns] = {};
  int8_t Min[kColumns] = {};
  bool Listen[kColumns] = {};
  int Count = 0;
  // Takes every whole 256-byte block of the monitor.
  void Update(VtiMonitorRing& monitor, bool listening);
  void Add(int max, int min, bool listening);
};

// Reads the controller's stream: 0x1B 0x1B is the data byte 0x1B, 0x1B
// and another byte an ESC code.
class VtiEscReader {
 public:
  // True with `byte` a data byte, false with `esc` set to a code, or
  // neither (an ESC introducer taken).
  bool Take(uint8_t in, uint8_t& byte, int& esc);

 private:
  bool escape_ = false;
};

}  // namespace intercom
