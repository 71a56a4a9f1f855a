#pragma once
// A master device in the air around a simulated TDV-E, written from the
// master message description: type 1, [10] command or answer kind, [11]
// argument or state, [12..15] addressee and [16..19] sender IPv4 address
// (the first number of the dotted text first; an addressee byte 255
// matches any value), an optional field at [20] (tag, length n, n bytes),
// the CRC last. Its signature bytes [6..9] are left 0.
//
// The master always listens. A search or ask (command 0) addressed to it
// is answered with kind 1 and its state; an ask 'T' carries its identifier,
// an ask 'S' its software, a plain search its counter count ('C'). A
// switch (command 2) sets its state (0 and 1 active, 2 unchanged, 3..254
// inactive for that many minutes, 255 inactive) and is answered with kind
// 3. Requests (command 4) are kept, not answered. It can also talk to the
// stations itself (Command) and keeps every master message it hears.
//
// Faults, each for a count of answers: silent (no answer), wrong-checksum
// (the CRC is off), wrong-address (the answer names another sender),
// short (the answer is cut before its sender), garbled (the field's
// length byte claims more than the packet holds).

#include <array>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/radio_air_device.h"
#include "sim/tdve_block_sim.h"

namespace sim {

class MasterRadioDevice : public RadioAirDevice<MasterRadioDevice> {
 public:
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  // `ip` as four numbers, e.g. {10, 1, 2, 50}.
  MasterRadioDevice(std::array<uint8_t, 4> ip, std::string id, std::string software, uint16_t counters);
  void SetState(uint8_t state);

  // The master sends a command to `addressee` (its own address as sender).
  // `is_signed` false: the command goes out without the signature.
  void Command(uint8_t command, uint8_t argument, std::array<uint8_t, 4> addressee, bool is_signed = true);
  // Signs a message (bytes 6..9) before its CRC is set; the signature's
  // check bytes are the system's own computation, which the test hands in.
  // Without it the master's messages go out unsigned.
  std::function<void(std::vector<uint8_t>&)> sign;

  struct Heard {
    uint8_t command = 0;
    uint8_t argument = 0;
    std::array<uint8_t, 4> addressee{};
    std::array<uint8_t, 4> sender{};
    uint8_t tag = 0;
    std::string text;
    std::vector<uint8_t> bytes;
  };
  struct State {
    uint8_t state = 0;
    int answers = 0;
    std::vector<Heard> heard;  // every well-formed master message heard
    std::vector<uint16_t> requests;
  };

  static bool Parse(const std::vector<uint8_t>& packet, Heard& out);

 private:
  friend class RadioAirDevice<MasterRadioDevice>;
  void Transmitted(const std::vector<uint8_t>& packet);
  void Send(std::vector<uint8_t> packet, Fault fault, bool is_signed = true);
  std::vector<uint8_t> Message(uint8_t kind, uint8_t value, const std::array<uint8_t, 4>& to) const;

  std::array<uint8_t, 4> ip_;
  std::string id_;
  std::string software_;
  uint16_t counters_;
  std::weak_ptr<TdveModel> tdve_;
  std::mutex mutex_;
  State state_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
};

}  // namespace sim
