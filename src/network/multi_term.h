#pragma once
// The multi-stream UDP terminal: up to four UDP streams (the serial data
// that line adapters forward on port 4001) received by one worker,
// TMultiTermThread, and the lines the window shows for each datagram.
//
// The worker lives as an object in the window's thread; its reports reach
// the window as queued calls on that thread and are dropped once the object
// is deleted, so a closed window gets none.
//
// A peer may send faster than a window can show: the reports wait in a
// bounded mailbox (kMultiTermQueuedReports reports, kMultiTermQueuedBytes
// bytes of data); a datagram that finds it full is counted in the stream's
// packet counter and in its dropped counter but not queued, and the window
// hears how many were dropped once it caught up. One queued call at a time
// carries the mailbox to the window, a batch per call, so the window's
// other events (its timer, the operator's input) come between two batches.
// Between datagrams the worker waits on its sockets (and on a wake-up for
// its end), not on a short sleep.

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_util.h"

class TFastIniFile;
class TUDP;

namespace foundation {
class SavedFileCheck;
}

namespace network {

inline constexpr int kMultiTermStreams = 4;
inline constexpr uint16_t kMultiTermPort = 4001;
inline constexpr size_t kMultiTermBuffer = 4096;
// Reports and data bytes waiting for the window at most.
inline constexpr size_t kMultiTermQueuedReports = 256;
inline constexpr size_t kMultiTermQueuedBytes = 1024 * 1024;
// Reports handed to the window in one queued call at most.
inline constexpr size_t kMultiTermDeliveryBatch = 32;

// The three lines of a datagram of stream `stream` (1..4) `ms` after the
// time base: "%d: %02d:%02d.%03d >", the bytes in hexadecimal and the bytes
// as characters (code page 1251) under their digits. Only the first `shown`
// bytes go into the lines (what fits the window's view); a datagram cut so
// ends its hexadecimal line with "…".
std::array<std::string, 3> MultiTermDataLines(int stream, uint64_t ms, std::span<const uint8_t> bytes,
                                              size_t shown = SIZE_MAX);
// The message line of datagrams a stream dropped while the window was behind.
std::string MultiTermDroppedText(uint32_t dropped);
// A message line: stream, ":", the milliseconds, ">" and the text.
std::string MultiTermMessageLine(int stream, uint64_t ms, const std::string& text);
// The port of a frame's typed text: empty gives 4001; otherwise a whole
// number 1..65535, or nothing (the window refuses it naming the range).
std::optional<uint16_t> MultiTermPortOf(const std::string& text);

// The section of frame `index` (0..3) in "params.ini": "MultiTerm0" ..
// "MultiTerm3".
std::string MultiTermStreamSection(int index);
// The port a frame shows when the window opens, key "port" of its section
// `section`: a whole number 1..65535; 4001 when none is stored or the stored
// one is damaged ("abc", empty, "7x", 0, beyond 65535), never its leading
// digits. The damage is refused in `check` (when given) naming its line.
uint16_t MultiTermStoredPort(const TFastIniFile& ini, const std::string& section,
                             foundation::SavedFileCheck* check = nullptr);
// The text a frame's port field shows when the window opens: the stored
// port, "4001" when none (or an empty one) is stored, and a damaged one as
// it is stored ("7x", "0", "65536"), so that the streams refuse it with its
// range and leave that stream closed rather than open it on a port nobody
// chose. The damage is refused in `check` (when given) naming its line.
std::string MultiTermStoredPortText(const TFastIniFile& ini, const std::string& section,
                                    foundation::SavedFileCheck* check = nullptr);

// The window's kept view choices in section "FormMultiTerm" of
// "params.ini": the most lines kept in the list (`StrCnt`, 100..999999,
// 1000), the font size (`FS`, 6..20, 10) and the width of the view (`SW`,
// 1000..10000, 5000). A damaged or out-of-range one keeps its default,
// never its leading digits, and is refused in `check` (when given).
inline constexpr const char* kMultiTermWindowSection = "FormMultiTerm";
struct MultiTermViewChoices {
  int lines = 1000;
  int font_size = 10;
  int scroll_width = 5000;
};
MultiTermViewChoices LoadMultiTermViewChoices(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

enum class StreamState { kClosed, kOpen, kFailed };

struct MultiTermHandlers {
  std::function<void(int stream, StreamState state)> state;                     // stream 0..3
  std::function<void(int stream, const std::vector<uint8_t>& bytes)> data;      // stream 0..3
  std::function<void(int stream, const std::string& text)> message;             // stream 0..3
};

class TMultiTermThread final : public QObject {
 public:
  // Suspended: Start runs the worker.
  TMultiTermThread(std::string local_address, MultiTermHandlers handlers);
  ~TMultiTermThread() override;

  // Before Start: the stream's host and port (port 0: 4001); an index
  // outside 0..3 does nothing.
  void SetStream(int index, const std::string& host, uint16_t port);
  void Start();
  void TerminateAndWait();
  void ResetCounters();

  std::array<std::atomic<uint32_t>, kMultiTermStreams> Counters{};
  // Datagrams counted but not shown: the mailbox was full.
  std::array<std::atomic<uint32_t>, kMultiTermStreams> Dropped{};
  // Send "1" to every open stream every 5 s.
  std::atomic<bool> SendFlag{false};
  // The most data bytes and reports that waited for the window at once.
  size_t QueuedBytesHighWater() const;
  size_t QueuedReportsHighWater() const;

 private:
  struct Mail {
    enum Kind { kState, kData, kMessage } kind = kData;
    int stream = 0;
    StreamState state = StreamState::kClosed;
    std::vector<uint8_t> bytes;
    std::string text;
  };
  void Execute();
  void CloseStream(int index);
  // Reads the datagrams waiting on stream i (a few at most in one go).
  void ReadStream(int i);
  // Queues a report (data and messages only while the mailbox has room:
  // false when it had none) and posts the delivery when none is on its way.
  bool Post(Mail mail);
  // On the window's thread: hands one batch to the handlers, then the
  // dropped counts once the mailbox is empty, and posts itself again while
  // reports wait.
  void Deliver();

  std::string local_;
  MultiTermHandlers handlers_;
  std::array<std::string, kMultiTermStreams> hosts_;
  std::array<uint16_t, kMultiTermStreams> ports_{};
  std::array<std::unique_ptr<TUDP>, kMultiTermStreams> sockets_;
  std::vector<uint8_t> buffer_;
  std::atomic<bool> terminated_{false};
  sys::WakeSignal wake_;
  mutable std::mutex mail_lock_;
  std::deque<Mail> mail_;
  size_t mail_bytes_ = 0;
  size_t bytes_high_water_ = 0;
  size_t reports_high_water_ = 0;
  bool delivery_posted_ = false;
  // Dropped since the window last heard of it, per stream.
  std::array<uint32_t, kMultiTermStreams> unreported_drops_{};
  std::thread worker_;
};

}  // namespace network
