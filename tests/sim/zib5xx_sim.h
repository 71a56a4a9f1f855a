#pragma once
// A ZIB-5XX heating controller, written from its Modbus description: it
// answers Modbus RTU frames (address, function, data, CRC-16 of Modbus low
// byte first) fed from a serial line, and Modbus TCP frames (the 7-byte MBAP
// header, then function and data) on a loopback TCP port, one connection at
// a time, counting the connections it accepts.
//
// Functions: 1 and 2 (coils and discrete inputs, least significant bit
// first), 3 (holding registers), 5 (one coil, 0xFF00 on), 16 (registers),
// 20 (one file record of reference type 6), 0x68 (the controller's own
// function: sub-function, then its data bytes). An address the controller
// does not hold answers exception 2; a request for another slave address is
// not answered.
//
// Register contents are given as the bytes that travel (the controller
// keeps its numbers little-endian in them): SetBytes puts bytes in
// register order, SetU16/SetU32/SetFloat put numbers the controller's way.
//
// Faults: silent, late, wrong-checksum (RTU), wrong-address (RTU), short
// (answers cut to 9 bytes), garbled (the function code of the answer
// changed); for tests also two extra bytes after each answer. `echo_fault`
// spoils the answers of writes (sim/sim_rtu_answer.h).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim_rtu_answer.h"
#include "sim/sim_tcp_listener.h"

namespace sim {

class Zib5xxController {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled, kExtraBytes };
  struct Request {
    uint8_t function;
    uint16_t address;  // start address, file number or sub-function
    uint16_t count;    // count, record number, or the coil's value
    std::vector<uint8_t> data;  // function 16: the register bytes as they came
  };

  Zib5xxController();
  ~Zib5xxController();
  Zib5xxController(const Zib5xxController&) = delete;
  Zib5xxController& operator=(const Zib5xxController&) = delete;

  uint8_t slave = 1;
  std::atomic<Fault> fault{Fault::kNone};
  std::atomic<EchoFault> echo_fault{EchoFault::kNone};
  int late_ms = 600;
  bool user_function = true;  // answers function 0x68
  // The FBD program's point descriptions (86 and 94 bytes each), answered
  // by function 0x68: sub-functions 2 and 3 the counts, 4 and 5 with the
  // point's number the descriptions. Without them sub-function 3 tells
  // twelve set points and the others answer exception 2.
  bool fbd_lists = false;
  std::vector<std::vector<uint8_t>> fbd_control, fbd_set;

  // Content (call before serving, or under the owner's care).
  void SetBytes(uint16_t reg, const std::vector<uint8_t>& bytes);
  void SetU16(uint16_t reg, uint16_t value);
  void SetU32(uint16_t reg, uint32_t value);
  void SetFloat(uint16_t reg, float value);
  void RemoveRegisters(uint16_t first, uint16_t count);
  void SetCoil(uint16_t address, bool on) { coils_[address] = on; }
  void SetInput(uint16_t address, bool on) { inputs_[address] = on; }
  // A text description (UTF-8 here, code page 1251 on the wire).
  void SetText(uint16_t file, uint16_t record, const std::string& text);
  // The identity block from 1024 (version, serial, addresses, name, comment).
  void SetIdentity(const std::string& name, const std::string& comment);
  // A ZIB-500 regulator's map: the two scheme codes and some values.
  void LoadRegulator(uint16_t scheme1, uint16_t scheme2);
  // A ZIB-xxx channel list: record count at 16384, records from 16385.
  void SetRecords(const std::vector<std::vector<uint8_t>>& records);
  bool Coil(uint16_t address) const;
  std::vector<uint8_t> RegisterBytes(uint16_t reg, uint16_t count) const;

  // Serial line: every chunk that arrives; the bytes to send back.
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

  // Modbus TCP on 127.0.0.1 (port 0: a chosen one); false when it cannot
  // listen.
  bool ListenTcp(uint16_t port = 0);
  uint16_t TcpPort() const { return tcp_.Port(); }
  size_t Accepts() const { return tcp_.Accepts(); }
  void StopTcp();

  std::vector<Request> Requests() const;
  void ClearRequests();

 private:
  // The answer PDU (function and data) to a request PDU; empty: none.
  std::vector<uint8_t> AnswerPdu(const std::vector<uint8_t>& pdu);
  std::vector<uint8_t> ExceptionPdu(uint8_t function, uint8_t code) const;
  // Answers the whole frames of one TCP connection; false when it is gone.
  bool AnswerTcp(int fd, std::vector<uint8_t>& in);

  mutable std::mutex mutex_;
  std::map<uint16_t, uint16_t> registers_;  // Modbus values (first byte high)
  std::map<uint16_t, bool> coils_, inputs_;
  std::map<std::pair<uint16_t, uint16_t>, std::string> texts_;
  std::vector<Request> requests_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> write_before_;  // the answer of the last write
  SimTcpListener tcp_;
};

}  // namespace sim
