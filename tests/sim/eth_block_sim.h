#pragma once
// Simulator of the maker's Ethernet blocks on one UDP port (1030 unless told
// otherwise): line adapters (family 1, also the DIN-rail adapter with its
// 102-byte record), I/O controllers (family 2) and code-reader blocks
// (family 3), and the ФНВ-ПК controllers' answer to "VORTAN_FIND_5".
// Written from the protocol description, independent of the
// program's frame code:
//   - "VORTAN_FIND_n" (16 bytes) makes every block of family n answer: a
//     line adapter with its 132-byte record ('I'), a DIN adapter with its
//     102-byte record ('i'), the others with the 136-byte state answer
//     ('I', -, 132, record, checksum making the sum 0);
//   - a line adapter takes the old 69-byte frame (version 1.0) and the new
//     75-byte frame carrying its MAC: 'W' writes record byte A + 1 and
//     answers the record, 'R' answers "ROK";
//   - a line adapter's test commands: 'L' (64 bytes) echoed in a 67-byte
//     answer (logs "L"), 'S' and 'C' answer the first 20 bytes of `state`
//     (35 from version H 2 on; 'C' clears bytes 8..13), 'T' sets RTS
//     ("TOK", logs "T 1"), 'N' switches the relay (14 bytes, "NOK", logs
//     "N 1"), 'B' opens the serial channel (18 bytes, 25-byte answer) and
//     'P' (12 or 13 bytes) echoes the serial byte (logs "P:13");
//   - families 2 and 3 take the command frame (11-byte header with MAC,
//     sequence, argument and length; data; checksum): 'E' reads 64 bytes of
//     the parameter memory, 'W' writes and answers the state, 'K' writes a
//     key, 'k' reads one, 'R' restarts, 'i' sets the clock, 'I' reads the
//     journal (its next 40 records); acknowledgements carry command, sequence, 0, "OK", checksum;
//   - the I/O controller's test commands: 'S' (83) and 'C' (67) answer the
//     state (a code-reader block its first 52 bytes, 56 in all), 'T' (84) the counters, 'L' (76) echoes its 64 bytes, 'N' (78)
//     switches a relay, 'O' (79) resets the smoke loops, 't' (116) writes a
//     counter, 'w' (119) writes memory, 'Z' (90) arms or disarms a zone
//     (each acknowledged), 'B' (66) opens the serial pass-through (25-byte
//     answer) and 'P' (80) exchanges one byte with it;
//   - the firmware loader: 'F' writes its 64 bytes into the flash at the
//     frame's address and 'U' starts the new program (a line adapter in its
//     short or long frame, answering "FOK", "UOK"; the others in the command
//     frame, acknowledged); 'M' answers 68 bytes (command, sequence, 0, 64
//     flash bytes from its address, checksum); '2' restarts the I/O
//     controller into its loader; a line adapter also takes the numbered
//     'R' (12 bytes, MAC, summing to 0) and answers "ROK". Logged as
//     "F@33024:75", "U:11", "M@33024", "2@43605", "R:12" (address, datagram
//     size);
//   - a DIN adapter takes its 122-byte settings frame ('w', MAC, password,
//     bytes 2..99 of its record, checksum) and answers "wOK".
// Answers go to the sender. Every command heard is logged as "W@35/16",
// "R", "K@5", "E@224", "k@0", "N 01 1E" (command and data) for the tests.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct EthBlock {
  int family = 1;
  bool din = false;
  // The parameter memory: bytes 0..131 are the record (parameter A is byte
  // A + 1), the I/O controller's further parameters and the key table lie
  // at their addresses (104.., 224..) beyond the record's reach.
  std::vector<uint8_t> record = std::vector<uint8_t>(132);
  std::vector<uint8_t> memory = std::vector<uint8_t>(1024);
  int restarts = 0;
  // The I/O controller's state (62 bytes, answer of 83 and 67) and
  // counters (91 bytes, answer of 84); a relay command sets bit r of state
  // byte 48 for a value of 30; the serial port echoes what it is sent.
  std::vector<uint8_t> state = std::vector<uint8_t>(62);
  std::vector<uint8_t> counters = std::vector<uint8_t>(91);
  std::vector<uint8_t> serial_echo;
  // The journal records not read yet (6 bytes each: time since 2000, low
  // byte first, and two flag bytes); 'I' hands out up to 40 and drops them.
  std::vector<uint8_t> journal;
  // The program flash the firmware loader writes.
  std::vector<uint8_t> flash = std::vector<uint8_t>(65536, 0xFF);
  // Added to the packet number a line adapter's 'P' answer carries.
  int packet_skew = 0;
  // A DIN adapter's access password: its 23-byte restart ('R', MAC, the
  // password zero-filled to 16 bytes) is answered "ROK" only with it.
  std::string access_password;
  // An ФНВ-МЕ's version reply: 'V', Id, build, major, minor.
  std::vector<uint8_t> fnvme_version = {'V', 5, 12, 7, 2};
  // The clock as 'i' last set it: seconds since 2000-01-01.
  uint32_t clock = 0;
};

// A sample block: MAC 00-04-A3-<family>-00-<index>, IP 10.77.<family>.<index>,
// text "Block <index>", version major.minor.
EthBlock SampleEthBlock(int family, int index, int major, int minor);
// A ФНВ-ПК controller (family 5): its 267-byte answer with IP 10.77.5.<index>,
// MAC 00-04-A3-05-00-<index>, identifier A0..A7 and the description.
EthBlock SampleFnvPk(int index, const std::string& description);
// An ФНВ-МЕ controller (family 0, "VORTAN_FIND_0"): its 63-byte answer with
// IP 10.77.0.<index>, MAC 00-04-A3-0E-00-<index>, password "secret01" and
// the text (empty: first byte 255); it answers "R" (15 bytes: command,
// password, MAC) with "ROK" and logs "R:15", "V" with its version reply
// (logs "V:15"), and "W" (49 bytes: command, password, MAC, field address
// = answer offset + 11, length, 32 data bytes) by writing the field and
// answering its fresh 63-byte answer (logs "W@42/16"; a field dropped with
// DropWritesAt gets no answer).
EthBlock SampleFnvMe(int index, const std::string& text);
// A ZIB-5XX controller (family 500, "ZIB-500_FIND"): its 130-byte answer
// "ZIB-510" with MAC 00-04-A3-50-00-<index>, IP 10.77.50.<index>, version
// 2.15, S/N 1-2-300, group 7, Modbus 17, the name (empty: FF), comment
// "Boiler room" and the password in bytes 121..129 as it is (a zero
// mask). It takes the network write (28 bytes, logs "ZW81"), the settings
// write (82 bytes, "ZW82"), each answered by its fresh record, the
// restart (9 bytes, "ROK", "ZR") and the Ethernet loop test (73 bytes: 'L',
// MAC, '@', 64 data bytes, check byte; the data echoed behind 'L', 0, '@';
// logs "ZL").
EthBlock SampleZib500(int index, const std::string& name, const std::string& password);
// A DIN adapter with the same scheme (family 1, 102-byte record), access
// password "din-pass"; its restart logs "R:23".
EthBlock SampleDinBlock(int index);

class EthBlockSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  EthBlockSim(const std::string& bind_address = "0.0.0.0", uint16_t port = 1030);
  ~EthBlockSim();
  EthBlockSim(const EthBlockSim&) = delete;
  EthBlockSim& operator=(const EthBlockSim&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }

  int AddBlock(const EthBlock& block);
  EthBlock Block(int index) const;
  // Changes a block's memory or record behind the program's back, as
  // another operator or the block itself would.
  void Change(int index, const std::function<void(EthBlock&)>& change);
  std::vector<std::string> Log() const;
  void ClearLog();
  int FindRequests() const { return find_requests_; }
  // Undecodable datagrams from senders that never sent this simulator a
  // frame it took: not in the log.
  int Strays() const { return strays_; }
  // Faults apply to `count` answers (-1: every answer) after the next
  // `skip` answers.
  void SetFault(Fault fault, int count = -1, int skip = 0);
  // Writes at this parameter (or, for 'F', flash) address get no answer and
  // change nothing.
  void DropWritesAt(uint16_t address);
  // Reads ('E') of 64 bytes from this parameter address get no answer (they
  // are still logged).
  void DropReadsAt(uint16_t address);
  void SetPacketSkew(int index, int skew);
  // Sends an arbitrary datagram to the last find requester.
  void SendRawToLastFinder(const std::vector<uint8_t>& datagram);
  int late_ms = 300;

 private:
  void Run();
  void Handle(const uint8_t* data, size_t size, const sockaddr_in& from);
  void HandleAdapterFrame(EthBlock& b, const uint8_t* data, size_t size, const sockaddr_in& from);
  void HandleCommand(EthBlock& b, const uint8_t* data, size_t size, const sockaddr_in& from);
  std::vector<uint8_t> FindAnswer(const EthBlock& b) const;
  std::vector<uint8_t> StateAnswer(const EthBlock& b) const;
  void Answer(std::vector<uint8_t> datagram, const sockaddr_in& to);
  void Write(EthBlock& b, uint16_t address, const uint8_t* data, size_t length);

  int fd_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::vector<EthBlock> blocks_;
  std::vector<std::string> log_;
  std::set<uint16_t> dropped_;
  std::set<uint16_t> unread_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  int fault_skip_ = 0;
  sockaddr_in last_finder_{};
  in_addr reached_{};  // the address the request being answered came to
  std::atomic<int> find_requests_{0};
  std::atomic<int> strays_{0};
  std::set<uint64_t> peers_;  // address << 16 | port of the senders it took a frame from
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sim
