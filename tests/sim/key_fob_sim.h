#pragma once
// A radio key fob in the air around a simulated TDV-E, written from the key
// fob's radio description: it sends status messages '8' (no button), '9'
// (button 1), ':' (button 2) or ';' (both buttons) with its 32-bit number
// at 2..5 and, when it has an accelerometer, X, Y, Z (signed, 1/64 g) at
// 6..8 (length 10, else 9). Right after each packet of its own it listens
// for one packet addressed to it (bytes 2..4: the low 24 bits of its
// number) and answers it, listening again after its answer:
//   'E' EPROM write (address at 10, count at 11, data from 12): written,
//       confirmed by an OK '+' naming its number as it was, 'E' at 6; a
//       write over 1..4 gives it the new number after the OK;
//   'e' EPROM read (address at 10, count at 11): answered with 'O' (its
//       number at 2..5, the address at 6, the count at 7, the data from 8)
//       for a count of 1..48, any other count is not answered;
//   'c' accelerometer calibration: EPROM 17 = 90 and the X, Y, Z
//       calibration numbers at 18, 20, 22 made from the readings, OK '+'
//       with 'c' at 6.
// Its EPROM: the number at 1..4 (low byte first), the message period at 5
// (255: none), the calibration at 17..23 (all 0xFF until calibrated).
// Faults, each for a count of answers: silent (the packet is not taken),
// wrong-checksum (the answer's CRC is off), wrong-address (the answer names
// another fob), garbled (the answer's type byte is off).

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "sim/radio_air_device.h"
#include "sim/tdve_block_sim.h"

namespace sim {

class KeyFobRadioDevice : public RadioAirDevice<KeyFobRadioDevice> {
 public:
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kGarbled };

  KeyFobRadioDevice(uint32_t number, bool accelerometer);
  // A status message with `buttons` (0 none, 1 button 1, 2 button 2, 3
  // both) heard by the TDV-E at `level`; the fob listens afterwards.
  void Press(int buttons, uint8_t level = 120);
  // The same message heard by several floor blocks at once, each at its
  // own level (a block given level 0 does not hear it): a fob on a hard hat
  // among the blocks of the object positions window. The fob listens
  // afterwards in the air of the block it was attached to.
  void PressHeardBy(int buttons, const std::vector<std::pair<std::shared_ptr<TdveModel>, uint8_t>>& heard_by);
  void SetAcceleration(int8_t x, int8_t y, int8_t z);
  // EPROM bytes changed behind the workbench's back (another bench, a
  // calibration of its own); its number stays as it is.
  void SetEprom(uint8_t address, std::span<const uint8_t> bytes);

  struct State {
    uint32_t number = 0;
    std::array<uint8_t, 256> eprom{};
    int writes = 0;
    int reads = 0;
    int calibrations = 0;
    int ignored = 0;  // packets addressed to it while it did not listen
    int refused = 0;  // reads of a count outside 1..48
    bool listening = false;
  };

 private:
  friend class RadioAirDevice<KeyFobRadioDevice>;
  void Transmitted(const std::vector<uint8_t>& packet);
  void Send(std::vector<uint8_t> packet, uint8_t level, Fault fault);
  std::vector<uint8_t> StatusMessage(int buttons);
  std::vector<uint8_t> Header(uint8_t type, uint32_t number) const;

  std::weak_ptr<TdveModel> tdve_;
  std::mutex mutex_;
  State state_;
  bool accelerometer_;
  std::array<int8_t, 3> xyz_{};
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
};

}  // namespace sim
