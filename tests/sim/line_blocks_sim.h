#pragma once
// Line blocks with a test window, for the line-bus model: a block's
// identity, version, memory (commands 100 select and read, 101 write the
// selected byte), live values by command (or by command and data), the
// commands that echo the line address in answer 1, and its faults: silent,
// a wrong echo address, bad values (every answer of the live values
// replaced by bytes of a fixed pseudo-random run). Every command the block
// took is recorded. The state is shared with the test, which changes live
// values and faults while a window polls (under LineBusSim::WithDevice or
// the state's own lock).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "sim/line_bus_sim.h"

namespace sim {

struct BlockState {
  enum class Fault { kNone, kSilent, kWrongEcho, kBadValues };

  uint8_t address = 0;
  uint8_t id = 0;
  uint16_t version = 0;
  Fault fault = Fault::kNone;
  std::array<uint8_t, 256> memory{};
  uint8_t selected = 0;
  // Answers by command, and by command and data (these first).
  std::map<uint8_t, std::pair<uint8_t, uint8_t>> answers;
  std::map<std::pair<uint8_t, uint8_t>, std::pair<uint8_t, uint8_t>> answers_by_data;
  // (command, data) answered with the memory bytes at an address and the
  // next one (a block's working memory).
  std::map<std::pair<uint8_t, uint8_t>, uint8_t> memory_answers;
  // Commands answered with (address, data): a setting the block takes.
  std::set<uint8_t> echo_commands;
  // Commands a kind models itself (a relay byte command 3 sets and command
  // 2 reports, a lamp byte, ...): called under the state's lock with the
  // state and the data; they come after the memory commands and before the
  // answer tables.
  std::map<uint8_t, std::function<std::pair<uint8_t, uint8_t>(BlockState&, uint8_t data)>> handlers;
  // Commands the block does not answer (a command the kind has not got),
  // and (command, data) pairs it does not answer (a channel that is out).
  std::set<uint8_t> unanswered;
  std::set<std::pair<uint8_t, uint8_t>> unanswered_by_data;
  // Memory cells that are worn: a write (101) while one is selected is
  // neither taken nor answered.
  std::set<uint8_t> unwritable;
  // Commands answered before the block falls silent (-1: never); counts
  // down with every command taken.
  int answers_left = -1;
  // Cells written (101) before the block drops off the line (-1: never):
  // the write that brings it to 0 is taken and answered, every command
  // after it goes unanswered (a number left part-written).
  int writes_left = -1;
  // (command, data) of every command taken, in order.
  std::vector<std::pair<uint8_t, uint8_t>> taken;
  uint32_t noise = 12345;

  std::mutex mutex;

  void Set(uint8_t command, uint8_t a1, uint8_t a2) {
    std::lock_guard<std::mutex> lock(mutex);
    answers[command] = {a1, a2};
  }
  void Set(uint8_t command, uint8_t data, uint8_t a1, uint8_t a2) {
    std::lock_guard<std::mutex> lock(mutex);
    answers_by_data[{command, data}] = {a1, a2};
  }
  void SetFault(Fault f) {
    std::lock_guard<std::mutex> lock(mutex);
    fault = f;
  }
  std::vector<std::pair<uint8_t, uint8_t>> Taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return taken;
  }
  void ClearTaken() {
    std::lock_guard<std::mutex> lock(mutex);
    taken.clear();
  }
  uint8_t Memory(uint8_t at) {
    std::lock_guard<std::mutex> lock(mutex);
    return memory[at];
  }
  void SetMemory(uint8_t at, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    memory[at] = value;
  }

  LineReply Reply(uint8_t data, uint8_t command);
};

// The device on the line answering from `state` (address, id and version
// set by the caller or the kinds below).
LineDevice BlockDevice(std::shared_ptr<BlockState> state);

// Kinds with their usual live values (memory 0xFF where the kind keeps
// nothing):
// УО: temperature 21 °C, electrodes 1 and 2 wet, level 1.
std::shared_ptr<BlockState> UoBlock(uint8_t address, uint16_t version = 0x0102);
// ЛБН8: contacts 1 and 8 open, lid closed, Touch Memory open; line voltage
// code 200.
// ЕГЗ5: the default thresholds, mode 0, zone width 256, 15 zones,
// sensitivity 15, length 24000 in memory; status word 0x0001 (signals
// ready), common exponent 0 and zone n's signal 100 x n; no alarms; line
// voltage code 200; signal-processor version 2.3.
std::shared_ptr<BlockState> Egz5Block(uint8_t address, uint16_t version = 0x0105);
// The four memory bytes of an ЕГЗ5 threshold (mantissa and exponent, high
// bytes first) as the detector keeps `value`.
std::array<uint8_t, 4> Egz5ThresholdBytes(double value);
// Zone `zone`'s threshold in an ЕГЗ5's memory (32 + 4 zone ..), as another
// window or the detector itself sets it, and as the detector holds it.
void SetEgz5Threshold(BlockState& state, int zone, double value);
double Egz5Threshold(BlockState& state, int zone);
// ЕГЗ (ID 15, `version`): 21 °C, nothing triggered (two-channel data 1 of
// command 2: the trigger byte 0), left 50/12, right 60/14, thresholds 40
// and 60 at memory 200 and 201 (command 7 reports both), 5 and 6 set the
// left and the right one and echo the line address with the value;
// line voltage code 200; working memory by command 90: 38/40 the DC
// offsets (0x20, 0x00 each: 0 V), 54 the gain byte kept at memory 36, 75
// the alarm byte 9, 73 T = 3 and Z = 14, history records at 112 + 5n.
std::shared_ptr<BlockState> EgzBlock(uint8_t address, uint16_t version);
// ЗСФ (version 8): filter on (memory 9 = 85), input modes 0x0F with their
// complement, the electronic serial number of 14.03.2025 10:20:30.456 at
// 24..31, serial number 09-0016 at 32..35; temperatures by command 1 with
// data 32 n: input 0 25.5 °C, input 1 a short circuit (129), the others
// 20 °C; inputs 1 and 3 closed (command 2); ADC code 4 n of input n
// (command 5); line voltage code 145 (command 10); line-receiver threshold
// code 31 (command 244).
std::shared_ptr<BlockState> ZsfBlock(uint8_t address, uint16_t version = 8);
std::shared_ptr<BlockState> Lbn8Block(uint8_t address, uint16_t version = 0x0101);
// ТУО actuator (`id` 46, or 44 for the power-supply and mains variants):
// relays by command 3 (data: the mask, a 0 bit = relay on), reported in
// answer 2 of command 2, relay 1 on at first (0xFE); inputs 1 and 3 on
// (answer 1 of commands 1 and 2); temperature 23 °C (command 1); the zero
// duration of input n 10 x (n + 1) (command 4 with data n); line voltage
// code 188 (command 10 with data 1), mains 220 (data 0), water level 77
// (data 16, asked of address 0); 8 inputs and 8 relays (command 200);
// serial number 09-0016 at 32..35 and the electronic number of
// 14.03.2025 10:20:30.456 at 24..31.
std::shared_ptr<BlockState> TuoBlock(uint8_t address, uint8_t id = 46, uint16_t version = 0x0070);
// ЗМИ panel block: buttons 1 and 7 pressed (answer 1 of command 1 0x41),
// temperature -10 °C (0xF6); the on byte (command 3) and the blink byte
// (command 4) in memory 201 and 202, both 0 at first, read by command 2.
std::shared_ptr<BlockState> ZmiBlock(uint8_t address, uint16_t version = 0x0102);
// ГЕВ analog input block (ID 82, version low byte 3: the model with input
// ranges): command 3 with a channel answers the code of the channel asked
// by the command 3 before it (high byte first), so a reader asks twice;
// codes by channel in answers_by_data[{3, c}]: channel c gives 1500 + c;
// command 3 with 255 answers the converter state 1 (powered); line-voltage
// sample 100 (command 10); memory: threshold index 1 at 10, serial number
// 09-0016 at 32..35, input ranges 0xE4 at 62 (channel 5 "0..+5" to channel
// 8 "-10..+10"), filters 0x0F at 63, channel 1's calibration points
// (1000 -> 0.0) and (2000 -> 10.0) from 64, channel 2's one point
// (1000 -> 10.0) from 88; every other byte 0xFF.
std::shared_ptr<BlockState> GevBlock(uint8_t address, uint16_t version = 0x0103);
// The УВЛ panel on the current loop of an МЗР line adapter: command 4 with
// a byte passes it to the panel and answers (in answer 1) what came back
// meanwhile -- the panel's echo of the byte before, or, after a status
// request 0x14, its status answer 0x14, bits, second byte, sum one byte per
// command; answer 2 has bit 1 set when nothing came back (an unplugged
// panel). Change the panel under the state's lock.
struct UvlLoopPanel {
  bool plugged = true;
  bool echo_wrong = false;  // the echo comes back with its low bit flipped
  uint8_t status = 0xFE;    // bit 0 active ("Проверка газа нажата")
  uint8_t second = 0x00;
  bool bad_sum = false;     // the status answer's sum is one off
  // Model state.
  uint8_t previous = 0;
  std::vector<uint8_t> pending;
};
std::shared_ptr<BlockState> MzrPanelBlock(uint8_t address, std::shared_ptr<UvlLoopPanel> panel, uint8_t id = 55);

// ДРБФ line adapter (`id` 57, version 150: interface settings shown) with
// its RS-232 port looped back: a byte sent by command 7 (answer 1 = 1,
// accepted) comes back to the receive buffer, read one by one by command 3
// (answer 2: bit 1 nothing received, bit 3 more waiting); the receive count
// by command 8 with data 2, buffer sizes 64 (transmit) and 256 (receive);
// serial parameter byte 0x05 in memory 200 (command 9 reads, 10 sets, 11
// keeps), interface byte 0 in memory 201 (64 reads, 65 sets, 66 keeps);
// RS-485 loop mode (67) in memory 202; line voltage count 200 (command 210
// with data 1); port status 0x21 (command 60); switching times 5 and 9
// (command 77); heat-meter state bits 0x05 (command 32); threshold index 1
// at memory 18 (command 245 sets it); serial number 09-0016 at 32..35. Command 240 answers 0 (the
// basic threshold list). `unplugged` set under the lock: sent bytes are
// lost.
struct DrbfPort {
  std::vector<uint8_t> received;
  bool unplugged = false;
};
std::shared_ptr<BlockState> DrbfBlock(uint8_t address, std::shared_ptr<DrbfPort> port, uint8_t id = 57,
                                      uint16_t version = 150);

// ОКВ line unit (`id`: 150 basic, 187 / 188 full) kept in memory: 200 the
// switch bits (1 transmission off, 0x10 / 0x20 output power off; command
// 1), 201 / 202 the receive thresholds (3 / 4, read together by 7; 5
// follows), 203 the output options (16 sets, 17 reports), 204 further
// status bits (watchdog 2, reset 4, over-current 0x40 / 0x80) and 205 the
// output the controller hangs on (status command 2 reports the switch bits
// in its status bits 0, 4 and 5), 206 / 207 the output noise (9), 208 the
// output of the last reflection scan (11 with 0 / 1). Command 10 measures:
// 0 / 1 the output voltages (12.0 V), 2 / 3 the currents (100 / 50 mA),
// 4 the mains (140: 224 V). A reflection sample i of output n reads
// (i + 40 n) & 0xFF, two a command 12 (its data the first sample's index for
// ID 187, the pair's number otherwise). 14 reads the crosstalk 20 / 30.
std::shared_ptr<BlockState> OkvBlock(uint8_t address, uint8_t id, uint16_t version = 0x0103);

// ГПН-2 (ID 92): eight 32-bit counters (command 1 with 4 k selects loop k
// and answers bytes 0 and 1, 2 answers bytes 2 and 3, 3 the 8-bit sum of
// the four, or that sum + 1 while `bad_check`), 30..33 load a value low byte
// first and 34 stores it into a loop's counter; memory erased (0xFF) but
// for the serial numbers.
struct Gpn2Model {
  std::array<uint32_t, 8> counters{};
  int selected = 0;
  uint32_t load = 0;
  bool bad_check = false;
};
std::shared_ptr<BlockState> Gpn2Block(uint8_t address, std::shared_ptr<Gpn2Model> model, uint16_t version = 0x0105);

// ЛБН of the thirties (`id` 36: five contacts and smoke; the version
// (200) has the smoke threshold DXX at memory 32 with its complement at 33,
// 200 and 55 at first): sub-variant 3 (command 240); raw inputs by command
// 2 (contacts 1..4 in answer 2, two bits each, 0xE4 at first; answer 1
// 0x01); masks A and B written by commands 3 (echoed with the line
// address) and 4, read together by 5 (answer 2 A, answer 1 B), kept at
// memory 250 and 251; LEDs by 7 at 252; line voltage code 200 (command 10);
// the channel registers of command 90 after 89: 47 (127, 30), 49 (40, 50),
// 51 (60, 70), 53 (80, 0), 45 (0, 175); command 1: 21 °C, triggers 0x41
// (contact 1 and "ПОЖАР"); 103 and 246 set the ID to the type.
std::shared_ptr<BlockState> LbnBlock(uint8_t address, uint8_t id = 36, uint16_t version = 200);

// АОЗ-Р call unit (ID 113): the status bytes at memory 200 (answer 1: 2
// sounder, 4 call LED, 0x10 call button, 0x20 noise detector) and 201
// (answer 2: 1 right LED, 2 left LED, 0x10 fire-alarm handle), set by
// commands 1 (data 4 call LED on; answered with the status before) and 3 (4 sounder, 2 left, 1 right) and
// reported by 1 and 2; gain (4) at 202; a measurement started by 8 (1
// signal, 0 noise) gives memory 204 (signal 15) or 205 (noise 3) to command
// 11, which answers 255 in answer 1 when none was started; line voltage
// code 200 (10); receive threshold item 1 at 206 (244 reads, 245 sets).
std::shared_ptr<BlockState> AozrBlock(uint8_t address, uint16_t version = 0x0102);

// ТУО-Р relay unit (ID 49): relays at memory 200 (a set bit = relay off;
// 0x0E at first: relay 1 on), answer 2 of command 2, set by command 3;
// inputs at 201 (answer 1 of command 2: a set bit = open, bit 4 the lid;
// 0x05 at first: inputs 1 and 3 open, lid closed); temperature 23 °C
// (command 1, answer 2); line voltage code 200 (command 10); the sensor's
// serial number 28 41 00 00 0A 1B 2C 3D at 24..31.
std::shared_ptr<BlockState> TuorBlock(uint8_t address, uint16_t version = 0x0103);

// The ОМВР telephone-line unit's processor behind line command 4 (one byte
// a command; answer 1 its reply, answer 2 its error flag, 0 good). Single
// bytes: 0x25 line state (0), 0x21 status, 0x22 device state, 0x40 line
// byte, 0x23 clears the error bits of the last two, 0x48 starts a ringing
// measurement whose level the following 0x21 gives once `bell_wait` of them
// have been answered with the error flag set. Transactions answer each byte
// with the byte taken before (through `wrong_echo`: an echoed byte found
// there is replaced): 0x35, address low, high, then 0xFF: sixteen more
// bytes answer the memory from the address, and 0x21 their check sum (the
// address bytes and the data, 8 bits); 0x36, low, high, byte, check, then
// 0x15 answers the unit's own check and stores the byte when the checks
// agree; 0x41, address, address, 0x46, then 0x15 answers the RAM byte.
// Ringing timer N = 63869 at 0x1FED/0x1FEE, level 40 at 0x1FEF.
struct OmvrUnit {
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0xFF);
  std::array<uint8_t, 256> ram{};
  uint8_t status = 0x80;
  uint8_t state = 0;
  uint8_t line = 0;
  uint8_t bell_level = 55;
  int bell_wait = 2;
  std::map<uint8_t, uint8_t> wrong_echo;
  bool error_flag = false;  // every reply carries the error flag
  // Model state.
  enum class Mode { kIdle, kRead, kWrite, kRam, kBell } mode = Mode::kIdle;
  std::vector<uint8_t> got;
  uint8_t previous = 0;
  int bell_left = 0;
  OmvrUnit() {
    memory[0x1FED] = 0x7D;
    memory[0x1FEE] = 0xF9;
    memory[0x1FEF] = 40;
  }
  std::pair<uint8_t, uint8_t> Take(uint8_t byte);
};
// The unit at `address` (ID 9).
std::shared_ptr<BlockState> OmvrBlock(uint8_t address, std::shared_ptr<OmvrUnit> unit, uint16_t version = 0x0104);

}  // namespace sim
