#pragma once
// Line-bus model behind the controller simulator: the devices on a
// controller's two-wire line by line address, each with its ID, version and
// answers to line commands, plus the line adapters and the line master the
// program talks to through the controller.
//
// How the program reaches the line (controller side):
//   block 32  (address, data, command, value): a line command in the classic
//             protocol (the value carries only its lowest bit);
//   block 34  the same for controllers that also speak the CRC protocol
//             (line-bus controllers above version 242): value 196 asks the CRC
//             protocol, any other the classic one;
//   block 33  reads answer 1, answer 2 and the status flags of the last line
//             command: 0x02 "no answer yet" (for `pending_reads` reads, for
//             ever for a chattering device), 0x01 the device did not answer,
//             0x00 the answers are valid;
//   T mode    (or a line master, ControllerSim::SetLineMaster): byte triples
//             (address, data, command) answered with two bytes; address 0 is
//             the master itself.
//
// Models:
//   - a plain device: ID (command 255: answer 2), version (248: low byte in
//     answer 1, high byte in answer 2), any per-command answers; the line
//     protocol it speaks: one form, as a block on a real line does, the
//     classic one unless it is set to the CRC protocol (SpeakingCrc); a
//     device answering both forms is a test's own case;
//   - a line adapter with a serial port (AdapterPort): mode (9, 10, 11),
//     queues (8), DTR (5), buffers (61), frame marks (62), bytes in (12/13,
//     with the toggle: the same command again repeats the last byte) and out
//     (14/15, likewise taken once); the instrument behind the port answers
//     what it receives after an optional delay;
//   - a text query (7 with data 0x59, then one character per command 3,
//     answer 2 bit 1 while none is ready): "SM\r\n" for an SM adapter; a
//     chattering adapter repeats its text without end;
//   - an MZR: command 1 with data 77 answers (its address, 77), 4 passes a
//     byte to the controller behind it and answers the controller's answer to
//     the byte before (0 when it said nothing; answer 2: 0, the byte went on);
//     noise-proof (IDs 50, 55, 56, 57): 19 resets, 20/21 alternate (the same
//     command again repeats the last answer) and answer 2 carries answer 1's
//     high nibble with bit 0 set for a good byte;
//   - readdressing (takes_address): command 6 (or the device's other
//     address command) with the new address, then 254 moves the device;
//   - serial-number memory (`eeprom`): command 100 selects a memory byte
//     (data: its address) and answers it in answer 2, 101 writes the
//     selected byte; cells in `eeprom_unanswered` are worn: their
//     selection goes unanswered;
//   - faults: no reply (no answer to anything), chattering (block 33 says "no
//     answer yet" for ever), collision (a second device shares the address:
//     both answer at once and the line carries the AND of their bytes; only
//     one answering gives its bytes). A wrong echo is the controller's
//     fault (ControllerSim::SetFault).
//
// Thread-safe: the controller simulator calls in from its runner thread
// while a test changes devices.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/controller_sim.h"

namespace sim {

struct LineReply {
  bool answered = false;
  uint8_t a1 = 0;
  uint8_t a2 = 0;
};
inline LineReply Answer(uint8_t a1, uint8_t a2) { return LineReply{true, a1, a2}; }

// The serial port of a line adapter and the instrument behind it.
struct AdapterPort {
  uint8_t mode = 0x05;            // 9600, no parity
  bool takes_mode = true;         // false: command 11 answers 0, 0
  bool dtr = false;
  bool output_full = false;       // commands 14/15 answer 0 (buffer full)
  std::vector<uint8_t> written;   // every byte the adapter sent to the instrument
  std::vector<int> frame_marks;   // data of every command 62
  int resets = 0;                 // commands 61
  // The instrument: gets every byte it receives, answers with bytes that
  // reach the adapter's input `answer_delay_ms` later.
  std::function<std::vector<uint8_t>(uint8_t byte)> instrument;
  uint32_t answer_delay_ms = 0;

  // Adapter state.
  struct Timed {
    uint64_t ready_at;
    uint8_t byte;
  };
  std::deque<Timed> input;
  int last_read_command = -1;
  uint8_t last_read_byte = 0;
  int last_write_command = -1;
};

struct LineDevice {
  enum class Behaviour { kNormal, kNoReply, kChattering, kCollision };
  Behaviour behaviour = Behaviour::kNormal;
  bool has_id = true;
  uint8_t id = 0;
  uint16_t version = 0;
  bool classic = true;            // answers the classic protocol
  bool crc = false;               // answers the CRC protocol
  int pending_reads = 0;          // "no answer yet" reads before each answer
  // Answers by line command, taking the data byte; they come before the
  // models below.
  std::map<uint8_t, std::function<LineReply(uint8_t data)>> commands;

  // Readdressing: `address_command` (6, or 8 for some kinds) takes the new
  // address as data, 254 then moves the device there.
  bool takes_address = false;
  uint8_t address_command = 6;
  int pending_address = -1;

  std::shared_ptr<AdapterPort> port;   // a line adapter's serial port
  std::string query_text;              // answered to 7/0x59 then 3, 3, ...
  bool text_repeats = false;           // chattering: the text never ends

  ControllerSim* mzr_target = nullptr; // an MZR with this controller behind it

  // Serial-number memory (commands 100 and 101) and its selected byte.
  std::shared_ptr<std::array<uint8_t, 256>> eeprom;
  uint8_t eeprom_selected = 0;
  std::set<uint8_t> eeprom_unanswered;
  // kCollision: the other device at this address.
  std::shared_ptr<LineDevice> collides_with;

  // Model state.
  std::deque<uint8_t> text_queue;
  size_t text_position = 0;
  uint8_t mzr_answer = 0;
  bool mzr_answered = true;
  int mzr_last_noise_proof_command = -1;
  LineReply mzr_last_reply;
};

// Program memory of a device that takes firmware: command 129 (data: the
// start address's high byte) starts a write at the firmware address, 128 at
// the sound-record address (`sound_start`, `bytes` start empty either way),
// both answering the write counter in answer 2; 130 and 131 store the next
// byte (answer 2: the counter, or the dropped value from byte
// `drop_counter_at` on); 132 and 133 read back the next two bytes of
// `bytes` (0xFF past the end) from the start of the write; 247 ends, the
// device restarts (`restart_silence` identity commands go unanswered) and
// takes `version_after` unless it keeps its old version.
struct FlashMemory {
  std::vector<uint8_t> bytes;
  int start_address_high = -1;
  bool ended = false;
  uint8_t counter = 5;
  int drop_counter_at = -1;
  uint16_t version = 0;
  uint16_t version_after = 0;
  bool keeps_version = false;
  int restart_silence = 3;
  bool sound_start = false;
  size_t write_position = 0;
  size_t read_position = 0;
  int last_command = -1;
};

// Ready-made devices.
LineDevice PlainDevice(uint8_t id, uint16_t version);
// A device of `id` whose version lives in `memory` and that takes firmware.
LineDevice FlashableDevice(uint8_t id, std::shared_ptr<FlashMemory> memory);
LineDevice DeviceWithoutId(std::map<uint8_t, std::function<LineReply(uint8_t)>> commands);
LineDevice SmAdapter(uint8_t id = 50, const std::string& text = "SM");
LineDevice PortAdapter(uint8_t id, std::shared_ptr<AdapterPort> port);
// ID 200; answer 1 of command 240 (0: model without the extension).
LineDevice Id200Device(uint8_t answer240, uint16_t version = 0x0102);
// An MZR with `behind` on its far side. The program's bytes of one block
// reach that controller a whole line exchange apart, each on the wall
// clock, so a loaded machine can space two of them by hundreds of
// milliseconds; the MZR gives `behind` a quiet time of
// kMzrBehindResyncGapMs, which still ends before the program's pause after
// a failed try (600 ms), so that a broken block is dropped before the next.
inline constexpr uint32_t kMzrBehindResyncGapMs = 550;
LineDevice MzrDevice(uint8_t id, ControllerSim* behind);
LineDevice NoReplyDevice();
// A plain device with serial-number memory (every byte 0xFF at first).
LineDevice SerialNumberDevice(uint8_t id, uint16_t version, std::shared_ptr<std::array<uint8_t, 256>> eeprom);
// `first` at an address shared with `second`.
LineDevice CollidingDevices(LineDevice first, LineDevice second);
LineDevice ChatteringDevice(uint8_t id = 45);
// `device` set to the CRC line protocol; `classic_too`: it answers the
// classic form as well (no block of the program's does: a test's case).
inline LineDevice SpeakingCrc(LineDevice device, bool classic_too = false) {
  device.crc = true;
  device.classic = classic_too;
  return device;
}

// The line master at address 0 (the FNV-T, or a controller in T mode).
struct LineMaster {
  bool answers_id = true;  // false: 255 gets no answer
  uint8_t id = 3;
  uint16_t version = 0x0203;
  uint8_t threshold = 0;
  uint8_t scan_threshold = 0;
  uint8_t selected = 0;
  std::map<uint8_t, uint8_t> params;  // parameters 100/101
};

class LineBusSim {
 public:
  LineBusSim();

  // Installs blocks 32, 33 and 34 into the controller's command table and
  // its T-mode line; as a line master the controller speaks only triples.
  void AttachTo(ControllerSim& controller, bool line_master = false);

  void SetDevice(uint8_t address, LineDevice device);
  void RemoveDevice(uint8_t address);
  template <typename F>
  auto WithDevice(uint8_t address, F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(devices_[address]);
  }
  template <typename F>
  auto WithMaster(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(master_);
  }

  // One line command as the controller performs it.
  LineReply Perform(uint8_t address, uint8_t data, uint8_t command, bool crc);
  // One triple of the master protocol; empty when nothing answers.
  std::vector<uint8_t> Triple(uint8_t address, uint8_t data, uint8_t command);

  // Every line command the line saw: the block that carried it (32, 34, or 0
  // for a triple), address, data, command, value.
  struct Record {
    uint8_t block;
    uint8_t address;
    uint8_t data;
    uint8_t command;
    uint8_t value;
  };
  std::vector<Record> Transcript();
  void ClearTranscript();

  // Keeps `controller`'s fault (ControllerSim::SetFault) to the status reads
  // (block 33) that carry the answer of line command `command`: that
  // command's acknowledgement comes spoilt while every other answer comes
  // whole. A negative command lifts the limit.
  void KeepFaultToAnswersOf(ControllerSim& controller, int command);

 private:
  LineReply PerformLocked(uint8_t address, uint8_t data, uint8_t command, bool crc);
  // The answer of one device (of the devices at an address).
  LineReply DeviceReply(LineDevice& d, uint8_t address, uint8_t data, uint8_t command, bool crc);
  void StartExchange(uint8_t block, const std::vector<uint8_t>& request);
  std::vector<uint8_t> ReadStatus();

  std::mutex mutex_;
  std::map<uint8_t, LineDevice> devices_;
  LineMaster master_;
  std::vector<Record> transcript_;

  // The controller's last line command.
  bool have_exchange_ = false;
  uint8_t exchange_address_ = 0;
  uint8_t exchange_command_ = 0;
  LineReply reply_;
  int pending_left_ = 0;
};

}  // namespace sim
