#pragma once
// A monitoring server on a loopback TCP port, written from the server's
// record protocol: a stream of bare records, each beginning with its
// structID, whose size follows from the structID alone.
//
// It answers a registration (1) with the reply 2 carrying the configured
// client ID and its date-time; the list requests 3, 4, 5 and 33 with every
// record of that level followed by a reply 100; the records 7, 8, 9 and 34
// by storing them (choosing a free number for an own number 0) and a reply
// 100 with the number; a branch delete 11 by deleting and a reply 100; a
// link test 18 with a time record 22. Tests push further bytes (change
// notices, split records, garbage) with SendToClient.
//
// Faults (the common words; COUNT answers, all when no count is given):
// silent (no answer), late (the answer after LateMs), wrong-address (the
// reply 100 names another record type), short (only the first half of an
// answer), garbled (a byte that starts no record in place of the answer).
// The protocol has no checksum, so wrong-checksum is refused.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/sim_server_socket.h"
#include "support/event_pump.h"

namespace sim {

class MonitoringServerSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongAddress, kShort, kGarbled };
  using Record = std::vector<uint8_t>;

  explicit MonitoringServerSim(uint16_t port = 0);
  ~MonitoringServerSim();
  MonitoringServerSim(const MonitoringServerSim&) = delete;
  MonitoringServerSim& operator=(const MonitoringServerSim&) = delete;

  bool ok() const { return socket_.ok(); }
  uint16_t port() const { return socket_.Port(); }

  void SetClientId(int32_t id);
  // count < 0: every answer from now on.
  void SetFault(Fault fault, long count = -1);
  void SetLateMs(uint32_t ms);
  // Records 7, 8, 9, 34 and 11 are taken without an answer (the list
  // requests, the registration and the link test are still answered).
  void SetIgnoreChanges(bool ignore);
  // Sends every answer at once (TCP_NODELAY on the connections accepted
  // from now on) instead of holding a short answer that follows the records
  // until the client acknowledges them.
  void SetNoDelay(bool on);

  // Adds or replaces a record of the tree the server holds (7, 8, 9 or 34).
  void AddTreeRecord(const Record& record);
  int TreeCount(uint8_t struct_id) const;
  bool HasChannel(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) const;

  // Sends bytes to the connected client; with split > 0 the first `split`
  // bytes go first and the rest after the pause. False without a client.
  bool SendToClient(const Record& bytes, size_t split = 0, uint32_t pause_ms = 0);
  // A change notice (40) with the mask of changed levels.
  bool SendChangeNotice(uint8_t mask);

  // Every record received, in order.
  std::vector<Record> Received() const;
  // The structIDs received, in order.
  std::vector<uint8_t> ReceivedIds() const;
  // Forgets the records received so far (long runs).
  void ClearReceived();
  int Connections() const;
  bool ClientConnected() const;
  // Waits (at most ms) until `done` holds; checked after every event.
  bool WaitUntil(const std::function<bool()>& done, int ms = testsupport::kHungTestMs) const;

  // Serves until the program is stopped (standalone use).
  void Wait();

 private:
  void Serve();
  void ServeClient(int client);
  void Handle(int client, const Record& record);
  void Answer(int client, Record answer);
  void Reply100(int client, uint16_t number, uint8_t answered);
  bool SendAll(int client, const uint8_t* data, size_t size);
  static int RecordSize(uint8_t struct_id);
  void Notify();

  SimServerSocket socket_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int client_ = -1;
  int32_t client_id_ = 1;
  Fault fault_ = Fault::kNone;
  long fault_count_ = 0;
  uint32_t late_ms_ = 1000;
  bool ignore_changes_ = false;
  bool no_delay_ = false;
  // The tree by structID, each keyed by its numbers.
  std::map<uint8_t, std::map<uint64_t, Record>> tree_;
  std::vector<Record> received_;
  int connections_ = 0;
  std::mutex send_mutex_;
};

}  // namespace sim
