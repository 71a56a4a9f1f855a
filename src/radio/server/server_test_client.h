#pragma once
// The test connection to a radio packet server: connects once to an
// entry's host and port, answers the login prompts with the entry's
// account, hands every line the server sends to its owner, sends the lines
// the operator types and reports the connection's state. No reconnection:
// a new test needs a new client.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "radio/server/radio_client.h"

namespace radio_server {

class TClientTestThread {
 public:
  // What the owner hears, on the client's thread: a status panel's text
  // (1 the connection state, 2 the last event), a received line as it is
  // to be listed, and the name the server gave in its "OK" reply.
  struct Events {
    std::function<void(int panel, const std::string& text)> status;
    std::function<void(const std::string& line)> line;
    std::function<void(const std::string& name)> name;
  };

  TClientTestThread(const RADIOCLIENT_ENTRY& entry, Events events);
  ~TClientTestThread();
  TClientTestThread(const TClientTestThread&) = delete;
  TClientTestThread& operator=(const TClientTestThread&) = delete;

  void Start();
  bool started() const { return started_; }
  // Asks the client to end and waits for it.
  void Stop();
  // A typed line (UTF-8; sent in code page 1251): ignored while the
  // connection is not open; waits up to 100 x 1 ms for the slot, else the
  // line is dropped. False when it was not taken.
  bool QueueLine(std::string_view text);
  int reads() const { return reads_; }

  // The lines of one block as the client splits them: the whole block when
  // it does not end in CR or LF; otherwise each text before a CR (an LF
  // opening a line skipped), the text after the last CR dropped.
  static std::vector<std::string> SplitBlock(std::string_view block);

 private:
  void Execute();
  void Status(int panel, const std::string& text);
  // False when the session ends (a refused login).
  bool HandleLine(const std::string& line, class ::TTCPClient& connection);

  RADIOCLIENT_ENTRY entry_;
  Events events_;
  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> open_{false};
  std::atomic<int> reads_{0};
  std::mutex slot_lock_;
  bool slot_full_ = false;
  std::string slot_;
  std::thread thread_;
};

}  // namespace radio_server
