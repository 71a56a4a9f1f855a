#pragma once
// Radio devices in the air around a simulated TDV-E: they hear what the
// TDV-E transmits and the TDV-E hears what they send. Written from the
// radio packet description: length byte, type, the device number (low
// byte first) and year at 2..4, the CRC-8 of the 1-Wire family over all
// bytes but the last as the last byte.
//
// A battery device listens only right after a packet of its own: it takes
// one packet addressed to it, answers it and so listens again. It keeps a
// flash image written by the programming packets 'F' (block number at 5,
// flash address at 10..11, 32 bytes from 12), confirming each with an OK
// '+' carrying the block number at 5, and restarts on 'U' (its OK carries
// 'U' at 6). Faults, each for a count of answers: silent (the packet is
// not taken), wrong-checksum (the OK's CRC is off), wrong-address (the OK
// names another device), garbled (the OK's block number is off).
// It keeps an EPROM: an EPROM write 'E' (address at 10, count at 11, data
// from 12) is stored and confirmed with an OK carrying 'E' at 6, an EPROM
// read 'e' (address at 10, count at 11) answered with 'O' (address at 6,
// count at 7, data from 8). Its report carries its parameter record from
// the EPROM (at 59 for a gas meter, model 4, else at 25): time-out at 10,
// attempts at 11, the period at 12..13, inputs-used flags at 14, service
// period at 15, and the model at 17. Its EPROM may be changed behind the
// workbench's back (another bench, the meter's own keyboard). A parameter
// write 'P' (parameter at 10, its value from 11 up to the CRC: four bytes,
// low first, for a counter or the clock; the text of a message) is stored
// under its parameter and confirmed with an OK carrying 'P' at 6; a
// parameter too may be changed behind the workbench's back. A MODBUS
// request 'b' (function at 10, the first register at 11..12, the count at
// 13, for function 16 the words from 14, low byte first) is answered with
// 'B' echoing 10..13 and, for a read (3, 4), the registers' words from 14;
// a write (16) is stored in its registers. A counter reading 'C' (the
// whole litres at 10..13, the hundredths code at 14, the tenths at 15, 3
// at 16) is kept as taken and confirmed with an OK carrying 'C' at 6.
// Its answers may be held back (HoldAnswers) and heard only when released:
// an answer that reaches the workbench late, after what it did meanwhile;
// and the packets of a kind may be lost in the air on every try (LoseWhen).
//
// A retransmitter listens all the time. It takes the requests wrapped for
// it in an 'r' envelope (its number and year at 2..4, the inner request
// from byte 11 with its own CRC) whose inner request is addressed to the
// retransmitter itself, and answers inside an 'R' envelope (its own
// number at 6..8, the inner message from byte 11): an EPROM write 'E'
// (address at 10, count at 11, data from 12) and a parameter command 'P'
// (parameter at 10, data from 11) with an OK '+', an EPROM read 'e'
// (address at 10, count at 11) with 'O' (address at 6, count at 7, data
// from 8). The same faults as the battery device, for a count of requests.
// A whole request for another device inside its envelope is kept as one
// it relays (not passed on into this air).
//
// A KIO module (its answer 198) or a control device (its message 199) is
// powered from the line and listens all the time. Its packets: the length,
// the type, its number (low byte first) and year at 2..4, zeros at 5..9;
// a KIO module's answer carries the states of its 12 channels at 10..21
// (3 bits each), a control device's message the number of its first
// channel at 10 and one state byte a channel from 11 (bit 7 set: valid;
// bit 0 state, 1 control, 3 local, 4 local enabled, 6 alarm), the CRC
// last. Its EPROM holds its number at 2..4 (and 0 at 5), a control
// device's message period at 6 and its auto-off time at 8..9 (low byte
// first). It takes an EPROM write 'E' (address at 10, count at 11, data
// from 12), confirmed with an OK '+' naming its number as it was and 'E'
// at 6 (a write over 2..4 gives it the new number after the OK), and an
// EPROM read 'e' (address at 10, count at 11), answered with 'O' (address
// at 6, count at 7, data from 8). Its EPROM may be changed behind the
// workbench's back. The same faults as the battery device, for a count of
// requests.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sim/radio_air_device.h"
#include "sim/tdve_block_sim.h"

namespace sim {

uint8_t RadioAirCrc(const uint8_t* bytes, size_t count);

class BatteryRadioDevice : public RadioAirDevice<BatteryRadioDevice> {
 public:
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kGarbled };

  BatteryRadioDevice(uint16_t number, uint8_t year);
  // The device's own report ('S'); it listens afterwards.
  void Report();
  // A gas meter's calibration message ('g', 30 bytes, its values zero);
  // it listens afterwards.
  void CalibrationMessage();
  // The model code and firmware version its packets carry.
  void SetModel(uint8_t model, uint8_t version);
  void SetEprom(uint8_t address, std::span<const uint8_t> bytes);
  void SetParam(uint8_t param, std::vector<uint8_t> value);
  void SetRegister(uint16_t address, uint16_t value);
  void SetReading(std::vector<uint8_t> reading);
  // While on, what it answers is kept, in order, instead of being heard;
  // ReleaseAnswers lets the TDV-E hear what was kept.
  void HoldAnswers(bool on);
  void ReleaseAnswers();
  // The packets for it that `lost` picks never reach it (as if lost in the
  // air), whenever they come; an empty function: none.
  void LoseWhen(std::function<bool(const std::vector<uint8_t>&)> lost);

  struct State {
    std::array<uint8_t, 0x10000> flash{};
    std::array<uint8_t, 256> eprom{};
    // The value each parameter was last given.
    std::map<uint8_t, std::vector<uint8_t>> params;
    // The counter reading last written (bytes 10..16 of the 'C'), empty
    // before.
    std::vector<uint8_t> reading;
    // Its MODBUS registers (those never written read 0).
    std::map<uint16_t, uint16_t> registers;
    // The EPROM, parameter, MODBUS and reading requests taken ('e', 'E',
    // 'P', 'b', 'C'), as taken.
    std::vector<std::vector<uint8_t>> taken;
    int blocks_taken = 0;
    int restarts = 0;
    int ignored = 0;  // packets sent while it did not listen
    bool listening = false;
  };

 private:
  friend class RadioAirDevice<BatteryRadioDevice>;
  void Transmitted(const std::vector<uint8_t>& packet);
  void Send(std::vector<uint8_t> packet);
  std::vector<uint8_t> Ok(uint8_t fifth, uint8_t sixth);

  uint16_t number_;
  uint8_t year_;
  uint8_t model_ = 0;
  uint8_t version_ = 0;
  std::weak_ptr<TdveModel> tdve_;
  std::mutex mutex_;
  State state_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  bool hold_ = false;
  std::vector<std::vector<uint8_t>> held_;
  std::function<bool(const std::vector<uint8_t>&)> lost_;
};

class RetransRadioDevice : public RadioAirDevice<RetransRadioDevice> {
 public:
  using Fault = BatteryRadioDevice::Fault;

  RetransRadioDevice(uint16_t number, uint8_t year);

  struct Command {
    uint8_t type = 0;
    std::vector<uint8_t> inner;  // the inner request as taken
  };
  struct State {
    std::array<uint8_t, 256> eprom{};
    std::vector<Command> taken;
    // The requests for other devices it was handed to relay, as handed.
    std::vector<std::vector<uint8_t>> relayed;
    int ignored = 0;  // envelopes for it that it could not use
  };
  void SetEprom(uint8_t address, std::span<const uint8_t> bytes);

 private:
  friend class RadioAirDevice<RetransRadioDevice>;
  void Transmitted(const std::vector<uint8_t>& packet);

  uint16_t number_;
  uint8_t year_;
  std::weak_ptr<TdveModel> tdve_;
  std::mutex mutex_;
  State state_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
};

class ControlRadioDevice : public RadioAirDevice<ControlRadioDevice> {
 public:
  using Fault = BatteryRadioDevice::Fault;
  enum class Kind : uint8_t { kKio = 198, kControl = 199 };

  ControlRadioDevice(Kind kind, uint16_t number, uint8_t year);
  // Its packet (198 or 199) as it sends it now and then.
  void Message();
  void SetEprom(uint8_t address, std::span<const uint8_t> bytes);

  struct State {
    uint32_t number = 0;  // number + year x 65536
    std::array<uint8_t, 256> eprom{};
    // The EPROM requests taken ('e', 'E'), as taken.
    std::vector<std::vector<uint8_t>> taken;
  };

 private:
  friend class RadioAirDevice<ControlRadioDevice>;
  void Transmitted(const std::vector<uint8_t>& packet);

  Kind kind_;
  std::weak_ptr<TdveModel> tdve_;
  std::mutex mutex_;
  State state_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
};

}  // namespace sim
