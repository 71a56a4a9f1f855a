#pragma once
// A pseudo-terminal pair for serial tests. The slave side stands in for a
// serial device: MapAsCom() makes it "COM<n>" through the port map, so a COM
// object opens it like a real port. The master side is the far end of the
// line, driven by the test or by a peer thread:
//   - StartEcho(): every byte that arrives is sent back;
//   - StartSilent(): bytes are taken in and kept, nothing is answered;
//   - StartResponder(f): f gets each chunk that arrives and returns the
//     bytes to answer (possibly none).
// Every byte the peer takes in is kept for Received()/WaitReceived().

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PtyPair {
 public:
  using Responder = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& chunk)>;

  // Opens the pair in raw mode; fails the calling test (ADD_FAILURE) and
  // leaves ok() false when the system has no pseudo-terminals.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slave_path_; }
  int MasterFd() const { return master_; }

  // Points COM<n> at the slave through the process-wide port map; the
  // previous map comes back when the pair goes.
  void MapAsCom(int com_number);

  void StartEcho();
  void StartSilent();
  void StartResponder(Responder responder);
  // Stops the peer thread (bytes that come later stay in the pty).
  void StopPeer();

  // Writes bytes to the line from the far end (the test side).
  bool SendFromPeer(const std::vector<uint8_t>& bytes);

  // Bytes the peer has taken in so far.
  std::vector<uint8_t> Received() const;
  // Waits until at least n bytes were taken in; false after timeout_ms.
  bool WaitReceived(size_t n, int timeout_ms) const;
  void ClearReceived();

 private:
  void Run(Responder responder);

  int master_ = -1;
  int slave_ = -1;       // kept open so the line never hangs up between opens
  int stop_pipe_[2] = {-1, -1};
  std::string slave_path_;
  std::thread peer_;
  mutable std::mutex mutex_;
  mutable std::condition_variable received_cv_;
  std::vector<uint8_t> received_;
  bool mapped_ = false;
  std::map<int, std::string> saved_map_;
};

}  // namespace testsupport
