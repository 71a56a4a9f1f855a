#pragma once
// The TNZ heating-cable controller, written from its Modbus register map:
// it answers Modbus RTU frames (address, function, data, CRC-16 of Modbus
// low byte first) fed from a serial line, functions 3, 4, 6 and 16.
//
//   HLD 8192..8197   address (low byte), version, firmware checksum,
//                    hardware id, serial number (two parts)
//   HLD 512 L ..     sensor table of line L (0..15): 128 ROM codes of four
//                    registers, byte 2k of a code in the low half of
//                    register k
//   HLD 16384        search register: a line number written starts the
//                    search of its sensors; it reads 0x100 + line while the
//                    search runs and drops to the line when it ends
//   HLD 32768..      firmware update: start word then second start word,
//                    blocks of 32 registers at 32771 and 32803, finish word,
//                    restart word at 32770 (the controller is silent while
//                    it restarts)
//   INP 128 L ..     temperatures of line L (1/16 degree, -2048 ends)
//   INP 2048..2559   codes found by the last search, 2560..2687 their
//                    temperatures
//
// An unknown function answers exception 1, a count out of 1..125 (1..123 for
// writes) exception 3. A request for another slave address is not answered;
// one for address 0 is answered with address 0.
//
// The controller takes a block written to the other register than the last
// block as the next block of its image, and one written to the same
// register again as a repeat of the last (it replaces it): `image_blocks`.
//
// Faults: silent, late, wrong-checksum, wrong-address, short (the answer cut
// to 4 bytes), garbled (the function code of the answer changed), each for a
// number of answers (0: all). One late block answer: the answer to the
// `late_block`th block write is held back and comes out over the
// `late_block_over`th request after it, which is lost in the collision
// (not carried out).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

// The update command words, the controller firmware's own.
inline constexpr uint16_t kTnzSimStartWord = 0x5AF0;
inline constexpr uint16_t kTnzSimStartWord2 = 0xA50F;
inline constexpr uint16_t kTnzSimFinishWord = 0x5A0F;
inline constexpr uint16_t kTnzSimRestartWord = 0xA5F0;

class TnzController {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };
  struct Request {
    uint8_t slave;
    uint8_t function;
    uint16_t address;
    uint16_t count;
    std::vector<uint16_t> values;  // functions 6 and 16
    std::chrono::steady_clock::time_point when;
  };
  using Code = std::array<uint8_t, 8>;

  TnzController();

  uint8_t slave = 1;
  Fault fault = Fault::kNone;
  int fault_count = 0;   // answers the fault spoils (0: every answer)
  int late_ms = 700;
  // Reads (functions 3 and 4) go unanswered while writes are still taken.
  std::atomic<bool> reads_silent{false};
  // Reads of the search register that still show a running search before
  // it ends (-1: the search never ends).
  int search_reads = 2;
  // Requests left unanswered after the restart word (-1: the controller
  // never comes back).
  int restart_silence = 3;
  uint16_t version_after_update = 0x0203;

  // Content.
  void SetIdentity(uint16_t version, uint16_t checksum, uint16_t hwid, uint16_t serial_low, uint16_t serial_high);
  void SetHolding(uint16_t reg, uint16_t value) { holding_[reg] = value; }
  void SetInput(uint16_t reg, uint16_t value) { input_[reg] = value; }
  uint16_t Holding(uint16_t reg) const { return holding_[reg]; }
  // The sensor table of a line (the rest of its 512 registers 0xFFFF).
  void SetTable(int line, const std::vector<Code>& codes);
  // Temperatures of a line, ended by -2048 when fewer than 128.
  void SetTemperatures(int line, const std::vector<int16_t>& values);
  // What the next search of a line finds, with their temperatures.
  void SetFound(int line, const std::vector<Code>& codes, const std::vector<int16_t>& temperatures);
  // The line's table as registers.
  std::vector<uint16_t> TableRegisters(int line) const;
  // Ends a running search at once (the next read shows the line).
  void EndSearch();

  // Serial line: every chunk that arrives; the bytes to send back.
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

  std::vector<Request> Requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); }
  // Firmware blocks received: their register and 64 bytes.
  struct Block {
    uint16_t reg;
    std::array<uint8_t, 64> bytes;
  };
  std::vector<Block> blocks;
  // The image as the controller put it together from the blocks.
  std::vector<std::array<uint8_t, 64>> image_blocks;
  int late_block = 0;  // 0: none
  int late_block_over = 2;
  bool programming = false;
  int restarts = 0;

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& frame);
  std::vector<uint8_t> Exception(uint8_t function, uint8_t code) const;
  void Write(uint16_t reg, uint16_t value);
  void FinishSearch();

  std::vector<uint16_t> holding_;
  std::vector<uint16_t> input_;
  std::array<std::vector<Code>, 16> found_;
  std::array<std::vector<int16_t>, 16> found_temperatures_;
  std::vector<Request> requests_;
  std::vector<uint8_t> pending_;
  int searching_line_ = -1;
  int search_left_ = 0;
  int silence_left_ = 0;
  int faults_done_ = 0;
  int start_step_ = 0;
  int block_writes_ = 0;
  uint16_t last_block_reg_ = 0;
  std::vector<uint8_t> held_;
  int held_for_ = 0;
};

}  // namespace sim
