#pragma once
// A serial adapter that a test can pull out and put back: a device name (a
// link in the test's own folder) that stands for a pseudo-terminal, as
// /dev/ttyUSB0 stands for a USB adapter. MapAsCom() makes it "COM<n>".
//   - Pull(): the far end closes (every open of the line hangs up, as a
//     pulled adapter's does) and the name disappears;
//   - PullOnNextRequest(): the same, done by the peer the moment the next
//     request arrives, before any answer: an exchange cut in the middle.
//     What the program wrote before the call (the end of the exchange
//     before, which a loaded peer may not have read yet) is taken and
//     answered first: only a request written after it pulls the line;
//   - PlugBack(): a new pseudo-terminal under the same name, with the same
//     responder.
// The responder gets each chunk that arrives and returns the bytes to
// answer, as PtyPair's does; the bytes taken in are kept for Received().

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PluggablePty {
 public:
  using Responder = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& chunk)>;

  // `device_path`: the name the port is opened by (inside the test's
  // folder); plugged in at once with `responder`.
  PluggablePty(std::string device_path, Responder responder);
  ~PluggablePty();
  PluggablePty(const PluggablePty&) = delete;
  PluggablePty& operator=(const PluggablePty&) = delete;

  bool plugged() const { return master_ >= 0; }
  const std::string& DevicePath() const { return device_path_; }
  // Points COM<n> at the device name; the previous map comes back when
  // the object goes.
  void MapAsCom(int com_number);

  void Pull();
  void PullOnNextRequest();
  // True once the peer has pulled the line (after PullOnNextRequest).
  bool WaitPulled(int timeout_ms) const;
  bool PlugBack();

  // Requests taken in since plugging in, and the count of them.
  std::vector<uint8_t> Received() const;
  size_t Chunks() const;

 private:
  bool Plug();
  void Run();
  void CloseLine();

  std::string device_path_;
  Responder responder_;
  std::atomic<int> master_{-1};
  int stop_pipe_[2] = {-1, -1};
  std::thread peer_;
  std::atomic<bool> pull_on_request_{false};
  std::atomic<bool> pulled_by_peer_{false};
  // Set by the peer from a chunk's arrival until its answer is written.
  std::atomic<bool> handling_{false};
  mutable std::mutex mutex_;
  std::vector<uint8_t> received_;
  size_t chunks_ = 0;
  bool mapped_ = false;
  std::map<int, std::string> saved_map_;
};

}  // namespace testsupport
