#pragma once
// An RS-485 line of ТОРВИН-Д sensors (temperature, pressure, humidity) as
// Modbus RTU slaves at 19200 baud, written from the sensors' register map:
// function 3 reads the status block 0..12, the error indication 13, the
// periods and corrections 1026..1031, the readiness register 4092 and the
// firmware data 4088/4089; function 6 writes the address (0), the serial
// number (1, 2, each after its unlock word in 4095), the error indication,
// the attention light (14), the search mask (1024, 1025, at address 255,
// never answered), the periods and corrections, and the firmware pointer
// and data, the readiness check, the restart for the update and the
// restart (4087..4095).
//
// Who answers: the sensors at the request's address; at 0 every sensor; at
// 248 the sensors whose register 0 has 248 in its high byte; at 253 the
// sensors whose serial matches the mask (cell 15 any digit); at 255 nobody.
// Two or more answers collide into one frame of the first answer's length
// whose bytes are ORed together and whose CRC does not match.
//
// The firmware memory: 16 KiB of program and a 16 KiB staging area above
// it. Writes through 4088/4089 go where the pointer says once the firmware
// unlock word was written; the restart for the update (unlock, then the
// restart command) takes the staged lower half 0x2200.. down to 0x0200..
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// wrong-checksum, wrong-address, short (the last byte missing), garbled
// (another function in the answer). A fault in `faults_once` is played on
// one answer only: that of the nth request of its function to its register
// (the request is carried out all the same, as a sensor does). `late_word`
// makes the answer to the nth access of the firmware data (reads and writes
// of 4088 and 4089 counted together) come `late_word_ms` late, the sensor
// deaf meanwhile (what it hears then it answers afterwards). `lose_every`
// (0: none) loses every nth request on the line: not heard, not carried
// out, not answered.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/sim_rtu_answer.h"

namespace sim {

struct TorvinSensor {
  std::array<uint16_t, 32> regs{};           // 0..31
  std::array<uint16_t, 6> settings{};        // 1026..1031
  std::vector<uint8_t> memory;               // 0x8000 bytes: program and staging
  uint16_t pointer = 0;
  uint16_t unlock = 0;                       // the last unlock word, taken by the next write
  bool firmware_open = false;
  bool check_asked = false;
  uint16_t ready_value = 0;                  // what 4092 reads after the check
  int restarts_for_update = 0;
  int restarts = 0;
  bool present = true;
  // Reads of the status block (0..13) go unanswered; every other request
  // is answered (a sensor whose poll fails while its firmware registers
  // still work).
  bool status_silent = false;

  static TorvinSensor Make(uint8_t address, uint32_t serial);
  uint8_t Address() const { return static_cast<uint8_t>(regs[0] & 0xFF); }
  uint32_t Serial() const;  // the eight digits as a number
};

struct TorvinBus {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  struct Request {
    uint8_t slave = 0;
    uint8_t function = 0;
    uint16_t reg = 0;
    uint16_t value = 0;  // written value, or count of a read
  };

  std::vector<TorvinSensor> sensors;
  std::array<uint8_t, 8> mask{};
  std::vector<Request> requests;  // every request heard, in order
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  struct FaultOnce {
    uint8_t function = 0;
    uint16_t reg = 0;
    int nth = 1;  // 1: the first such request heard
    Fault fault = Fault::kNone;
    int late_ms = 0;
    int heard = 0;
  };
  std::vector<FaultOnce> faults_once;
  int late_word = 0;  // 0: none
  int late_word_ms = 1500;
  int words_heard = 0;
  int lose_every = 0;
  int requests_on_line = 0;

  TorvinBus();
  TorvinSensor* Sensor(uint8_t address);
  static uint16_t Crc(const uint8_t* bytes, size_t count) { return RtuCrc(bytes, count); }
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> SensorAnswer(TorvinSensor& sensor, const std::vector<uint8_t>& request);
  bool Matches(const TorvinSensor& sensor) const;
  std::vector<uint8_t> pending_;
};

}  // namespace sim
