#pragma once
// Simulator of network devices that answer search v2 on a UDP port (1030
// unless told otherwise): every device of the simulator answers the find
// request "ZIB_FIND_V2" with one datagram (length, direction 0, MAC, typed
// records), and answers a request addressed to its MAC (direction 1) after
// carrying it out. Written from the protocol as the devices speak it;
// independent of the program's own frame code so that each checks the
// other. Answers go to the sender's address and port.
//
// A request is carried out as a device does:
//   - with the password flag (answer flags bit 0) the request must carry a
//     type 2 record equal to the device's password; otherwise nothing
//     changes and the answer has flags bits 0 and 1 (wrong password);
//   - a device set to refuse writes answers with bit 1 and changes nothing;
//   - records 8..13 (network settings) change the stored values and the
//     answer carries bit 2 (restart needed); other writable records (14,
//     17..27) change their values; 25 also becomes the write password;
//   - 14 gives the device a new MAC: the answer already carries it;
//   - 254 of length 0 starts the self-test: state 1, and after the test
//     time state 2, or 3 with the report text;
//   - 255 restarts the device (counted; the restart-needed bit goes away).
// Every request heard is kept for the test to look at.
//
// Faults for bad input tests: answers with a wrong length field, truncated
// answers (a record running past the end), answers with direction 1; and a
// silent simulator, which still hears and carries out every request but
// answers nothing.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct NetSearchDevice {
  uint8_t mac[6] = {};
  bool password_needed = false;
  std::string password;        // the write password (UTF-8)
  bool refuse_writes = false;  // every write is refused (flags bit 1)
  // Record values by type, as answered (the clock, type 23, is added at
  // every answer from the simulator's clock plus clock_offset).
  std::map<uint8_t, std::vector<uint8_t>> records;
  int64_t clock_offset = 0;
  uint8_t test_result = 2;  // 2 passed or 3 failed
  std::string test_report;  // report of a failed test (UTF-8)
  int test_ms = 300;
  int restarts = 0;
};

// A device with every record filled: MAC 00-1A-2B-3C-hh-ll of `index`,
// address 10.<index/250>.<index%250>.10-ish settings, name "ZIB-E2".
NetSearchDevice SampleNetSearchDevice(int index);

class NetSearchV2Sim {
 public:
  enum class Fault { kNone, kBadLength, kTruncated, kWrongDirection, kSilent };

  // Binds to the address (dotted, "0.0.0.0" for every interface) and port
  // (0: the system's choice).
  NetSearchV2Sim(const std::string& bind_address = "0.0.0.0", uint16_t port = 1030);
  ~NetSearchV2Sim();
  NetSearchV2Sim(const NetSearchV2Sim&) = delete;
  NetSearchV2Sim& operator=(const NetSearchV2Sim&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }

  int AddDevice(const NetSearchDevice& device);
  // A copy of the device's present state.
  NetSearchDevice Device(int index) const;
  void ChangeDevice(int index, const std::function<void(NetSearchDevice&)>& change);
  int DeviceCount() const;

  // Requests (direction 1) heard so far, whole datagrams.
  std::vector<std::vector<uint8_t>> Requests() const;
  int FindRequests() const { return find_requests_; }
  void SetFault(Fault fault) { fault_ = fault; }

  // The answer datagram of a device as it stands (with `flags` in type 1).
  std::vector<uint8_t> Answer(int index, uint8_t flags) const;

 private:
  void Run();
  void Handle(const uint8_t* data, size_t size, const sockaddr_in& from);
  uint8_t Apply(NetSearchDevice& d, const uint8_t* records, size_t size);
  std::vector<uint8_t> AnswerLocked(const NetSearchDevice& d, uint8_t flags) const;
  void Send(std::vector<uint8_t> datagram, const sockaddr_in& to);
  void AdvanceTests();

  int fd_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::vector<NetSearchDevice> devices_;
  std::vector<int64_t> test_ends_;
  std::vector<std::vector<uint8_t>> requests_;
  std::atomic<int> find_requests_{0};
  std::atomic<Fault> fault_{Fault::kNone};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sim
