#pragma once
// The fume vault archive server on a loopback TCP port (1338 by default),
// as the archive upload meets it. Each connection is served in turn:
//
//   1. the server greets with one JSON object {"server":"gas","salt":"<salt>"};
//   2. it takes the client's request line (up to its line feed): a JSON
//      object with "id", "mf", "auth" and "data"; the login is right when
//      "auth" is the lower-case hexadecimal MD5 of the salt followed by the
//      key the server shares with the program;
//   3. it answers the status {"st":1} for a right login and {"st":0} for a
//      wrong one (the client does not look into it);
//   4. it takes the client's closing object ({"st":2}) and ends the
//      connection when the client leaves.
//
// Each finished connection leaves an Upload record for the tests (and for
// the program's log lines).
//
// Faults (the common words, on the first COUNT connections, on every one
// without a count):
//   silent          no greeting; the connection stays open until the client
//                   leaves
//   late            the greeting and the status answer after LateMs
//   wrong-address   the greeting of another server ("server":"heat")
//   short           the greeting cut after half its bytes, then nothing
//   garbled         a greeting of the right length whose member names are
//                   garbled ({"sErVeR":..,"sAlT":..})
//   flood           (own word) a greeting of 2100 bytes, more than a client
//                   takes
//   drop            (own word) the connection is closed after the request
//                   line, without a status answer
// The greeting and the status carry no checksum, so wrong-checksum is
// refused; a wrong login is what a client with another key gets.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_server_socket.h"
#include "support/event_pump.h"

namespace sim {

class FumeVaultServerSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongAddress, kShort, kGarbled, kFlood, kDrop };

  // The key the server shares with the program when none is set.
  static constexpr const char* kDefaultKey = "a7f3c9e1b5d2084f6e3a9c7b1d5f2e80";

  // What one connection brought.
  struct Upload {
    std::string greeting;      // what the server sent first (spoilt or not)
    std::string request;       // the client's request line, line feed included
    std::string auth;          // the "auth" text of the request
    bool auth_ok = false;      // auth == MD5(salt + key)
    std::string data;          // the contents of the "data" array, unchanged
    std::string status;        // the status answer sent
    std::string closing;       // what the client sent after the status
  };

  // Port 0: a free one (see Port()).
  explicit FumeVaultServerSim(uint16_t port = 0, bool any_address = false);
  ~FumeVaultServerSim();
  FumeVaultServerSim(const FumeVaultServerSim&) = delete;
  FumeVaultServerSim& operator=(const FumeVaultServerSim&) = delete;

  bool ok() const { return socket_.ok(); }
  uint16_t Port() const { return socket_.Port(); }

  void SetSalt(const std::string& salt);
  void SetKey(const std::string& key);
  // count < 0: every connection from now on.
  void SetFault(Fault fault, long count = -1);
  void SetLateMs(uint32_t ms);
  // Called on the serving thread with each finished connection.
  void SetUploadHook(std::function<void(const Upload&)> hook);

  // The greeting of an unspoilt connection.
  std::string Greeting() const;
  // The digest a client holding `key` sends for `salt`.
  static std::string AuthFor(const std::string& salt, const std::string& key);

  int Connections() const;
  // The latest connections ended (at most kKeptUploads, oldest first).
  std::vector<Upload> Uploads() const;
  static constexpr size_t kKeptUploads = 100;
  // Waits (at most ms) until n connections have ended in all.
  bool WaitForUploads(size_t n, int ms = testsupport::kHungTestMs) const;

 private:
  void Serve();
  void ServeConnection(int fd);
  // Reads into `pending` until it holds `end` or the client leaves; false
  // when the client left or the server is stopping.
  bool ReadUntil(int fd, std::string& pending, char end);
  bool SendText(int fd, const std::string& text);
  Fault TakeFault();

  SimServerSocket socket_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string salt_ = "abc";
  std::string key_ = kDefaultKey;
  Fault fault_ = Fault::kNone;
  long fault_count_ = 0;
  uint32_t late_ms_ = 1000;
  std::function<void(const Upload&)> hook_;
  int connections_ = 0;
  std::vector<Upload> uploads_;
  size_t ended_ = 0;
};

}  // namespace sim
