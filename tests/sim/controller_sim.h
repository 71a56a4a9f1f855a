#pragma once
// Simulator of the classic main controller: the controller's side of the
// block protocol over its equipment table, zones, link and program records,
// legend image, journal, clock, identification, poll parameters, threshold,
// self-test, link statistics and signal changes.
//
// Protocol (controller side). Every received byte is answered by at most one
// byte, except the line command that leaves T mode (two bytes).
//   idle      a command byte from the table starts a block; unknown commands
//             and commands the version lacks get no answer (the program times
//             out with "ФНВ не отвечает").
//   read      echo c; each further byte is answered with the next data byte,
//             then with the 8-bit sum of the data; back to idle.
//   write     echo c; each data byte d is answered with ~d, then the sum s
//             with ~s (no sum byte when the block has no data); the block
//             takes effect when complete; back to idle.
//   transact  each request byte is answered by the command's own rule
//             (journal, signal changes, R legends); the rule tells how many
//             bytes the exchange has.
//   T mode    after command 55 the controller passes bytes to its line in
//             triples (address, data, command); the triple 0, 1, 2 is
//             answered with 1, 2 and returns to block mode; other triples get
//             no answer.
//
// Choices where the protocol leaves the controller's side open:
//   - Resynchronisation: a block (or T-mode triple) that sees no byte for
//     `resync_gap_ms` after the controller's last answer (default 200 ms; the
//     program waits 500 ms for an answer before it gives a try up) is dropped
//     and the controller is idle again. Controllers differ here from 200 to
//     300 ms: a test of the slower ones sets the gap.
//     A block the simulator breaks on purpose (a fault below) is dropped at
//     once. Callers that feed bytes directly without a clock call Resync().
//   - Row writes (command 51): each row is stored under its own row number
//     (byte 0), so a repeated try stores the same row again; zone members
//     (161) and link/program records (80) likewise go under their 16-bit
//     index. The count of rows changes only through command 48.
//   - Command 81 stores one 16-bit selector shared by records (82), legend
//     blocks (96, 97) and channel values (78: low byte row, high byte channel).
//   - A zone member beyond those stored reads back as its index with 255 as
//     third byte (the end of the list).
//   - Journal with the alternating bit (0x47/0x46): the same command byte as
//     last time repeats the record; the other byte acknowledges it and gets
//     the next. With 0x45 every complete read moves on.
//
// Version gates (number within the controller class): 0x45 below 222, 0x46/
// 0x47 from 222; 58/59 above 223; 160 above 248; 18 above 251 and 76/77 above
// 354 and 78 above 389 for line-bus controllers (classes 1, 6, 7); signal
// changes 0x40 for classes 4 and 2, 0x48/0x49 otherwise; commands 147..152 not
// for class 2.
//
// Faults (SetFault): no reply (no answers), late reply (every answer
// delayed), wrong echo, bad sum (read: the sum; write: the sum's complement;
// transact: the last byte), dropped byte (the first answer after the command
// byte is not sent), wrong row number (command 52). A count limits how many
// blocks (bytes for no reply and late reply) the fault affects; -1 is for ever.
// A fault may be kept to the blocks of some commands (SetFaultBlocks), and a
// read's data may be changed under its true sum (SetReadGarble).
//
// The command dispatch is a table (SetCommand) so that more commands can be
// added without touching the state machine. Thread-safe: a runner thread
// feeds bytes while a test reads or changes the state under State().

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_server_socket.h"

namespace sim {

using Row = std::array<uint8_t, 8>;
using Record5 = std::array<uint8_t, 5>;

// Controller class and number within the class of a 16-bit version number.
int ClassOfVersion(uint16_t version_number);
int NumberInClass(uint16_t version_number);

// Everything the controller keeps. Handlers of the command table work on it.
struct ControllerState {
  // Identification: four capacities, memory size, version number.
  std::array<uint16_t, 4> capacities{810, 700, 500, 10000};
  uint16_t memory_size = 0;
  uint16_t version_number = 250;
  uint16_t version_extension = 0;

  std::array<Row, 256> rows{};  // row number in byte 0, TYPE 255 = empty
  uint8_t device_count = 0;
  uint8_t selected = 0;         // command 133
  uint16_t selector = 0;        // command 81
  int eeprom_saves = 0;

  std::map<uint16_t, Record5> records;      // links and program records
  std::map<uint16_t, Record5> zone_items;   // zone members by index
  std::array<uint8_t, 256> zone_states{};
  uint16_t zone_checksum = 0;
  std::array<uint8_t, 6> zone_stamp{};      // BCD yy mm dd hh mi ss
  std::array<uint16_t, 6> checksums{};
  std::array<std::array<uint8_t, 6>, 6> checksum_stamps{};

  std::vector<uint8_t> legend_image;        // blocks of 10 bytes
  std::array<std::string, 255> r_legends;   // R controllers: text per row (bytes as stored)

  // Journal entries in wire order: type, address, flags, value, hh, mi, ss,
  // yy, mm, dd (BCD for the stamp).
  std::vector<std::array<uint8_t, 10>> journal;
  size_t journal_position = 0;
  int last_journal_command = -1;
  int journal_clears = 0;

  std::deque<std::array<uint8_t, 4>> signal_changes;
  int last_signal_command = -1;

  int64_t clock_offset_s = 0;               // controller clock - system clock
  uint8_t threshold = 0;
  uint8_t poll_low = 0;
  uint8_t poll_high = 0;
  std::array<uint8_t, 16> poll_params{};
  bool t_mode = false;
  std::vector<std::pair<uint8_t, uint8_t>> device_commands;  // command 65

  uint8_t self_test_number = 0;
  std::vector<uint8_t> self_test_states{1, 4};  // states read one after another
  size_t self_test_position = 0;

  std::array<std::array<uint8_t, 3>, 256> link_stats{};  // value, count low, count high
  int stats_closed = 0;

  std::map<uint16_t, std::array<uint8_t, 2>> channel_values;  // row | channel << 8
  std::array<std::array<uint8_t, 32>, 256> panel_signals{};
  std::array<std::array<uint8_t, 9>, 256> panel_states{};
  std::vector<std::array<uint8_t, 3>> panel_controls;

  int Class() const { return ClassOfVersion(version_number); }
  int Number() const { return NumberInClass(version_number); }
  bool IsLineBus() const {
    int c = Class();
    return c == 1 || c == 6 || c == 7;
  }
};

// Progress of one transact exchange.
struct TransactContext {
  uint8_t command = 0;
  std::vector<uint8_t> request;  // bytes received so far, the command first
  size_t total = 1;              // bytes of the whole exchange; set by the rule
  std::vector<uint8_t> answer;   // free for the rule
};

struct CommandSpec {
  enum class Kind { kRead, kWrite, kTransact };
  Kind kind = Kind::kRead;
  int length = 0;  // data bytes of a read or write block
  // Whether the controller has the command; empty = always.
  std::function<bool(const ControllerState&)> available;
  // Read: the data of the block (`length` bytes; shorter is padded with 0).
  std::function<std::vector<uint8_t>(ControllerState&)> read;
  // Write: the complete data of the block.
  std::function<void(ControllerState&, const std::vector<uint8_t>&)> write;
  // Transact: the answer to the byte just appended to ctx.request.
  std::function<uint8_t(ControllerState&, TransactContext&)> transact;
};

// The names of the faults are those of every simulator in this folder: the
// same fault has the same name (and --fault spelling) everywhere.
enum class Fault { kNone, kNoReply, kLateReply, kWrongEcho, kBadSum, kDroppedByte, kWrongRow };

// The --fault words of the controller (sim/sim_fault.h): silent, late,
// wrong-checksum, wrong-address (a wrong row), short (a dropped byte) and
// garbled (a wrong echo); the older noreply, echo, sum, drop and row.
const FaultWords<Fault>& ControllerFaultWords();

// Tests whose controller always answers run both ends on the wall clock,
// and a loaded machine can hold either up for hundreds of milliseconds
// between two bytes. They give the program's connection this long for an
// answer (its own is 500 ms) and the controller this `resync_gap_ms`; the
// gap stays below the answer time, as on the line, so that the controller
// drops a broken block before the program gives the byte up.
inline constexpr uint32_t kLoadedMachineAnswerMs = 2000;
inline constexpr uint32_t kLoadedMachineResyncGapMs = 1500;

class ControllerSim {
 public:
  explicit ControllerSim(uint16_t version_number = 250);

  struct Reply {
    std::vector<uint8_t> bytes;  // usually 0 or 1 byte
    uint32_t delay_ms = 0;       // wait before sending them
  };
  // One received byte at time `now_ms` (any monotonic clock in ms).
  Reply OnByte(uint8_t byte, uint64_t now_ms);
  // Feeds bytes without a clock; returns the answers in order.
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes);
  // Feeds bytes that arrive together at `now_ms` (the far end of an
  // in-memory port); the answers' delays are not kept.
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes, uint64_t now_ms);
  // Drops any block in progress.
  void Resync();

  // Fault injection; the first `after` occasions of the fault still go
  // right (a late reply to the fourth answer of a block: after = 3).
  void SetFault(Fault fault, int count = -1, uint32_t late_ms = 700, int after = 0);
  // The fault fires only inside blocks of these commands (none given: in
  // every block), so that a test spoils one kind of answer (a line
  // command's acknowledgement, blocks 32 and 34) and leaves the others whole.
  void SetFaultBlocks(std::set<uint8_t> commands);
  // The fault fires only while `gate` holds (empty: always). It is asked
  // under the simulator's lock, so that a line model can keep the fault to
  // the status reads of one line command (LineBusSim::KeepFaultToAnswersOf).
  void SetFaultGate(std::function<bool()> gate);
  // The next `count` reads of block `command` (-1: every one) send their
  // data as `garble` changes them while the sum stays that of the true data
  // (an answer spoilt on the way); an empty function ends it.
  using Garble = std::function<void(std::vector<uint8_t>& data)>;
  void SetReadGarble(uint8_t command, Garble garble, int count = -1);

  // The command table.
  void SetCommand(uint8_t code, CommandSpec spec);
  void RemoveCommand(uint8_t code);
  // A copy of a command's entry (empty when the command is unknown), so that
  // a fault can wrap the controller's own rule.
  CommandSpec Command(uint8_t code);

  // Runs `f` on the state under the simulator's lock.
  template <typename F>
  auto WithState(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(state_);
  }

  // The controller's line while it is in T mode: each byte triple (address,
  // data, command) other than the one that leaves T mode goes to the handler,
  // whose bytes are sent back (none: no answer). As a line master (an FNV-T)
  // the simulator takes every byte as part of a triple, and (0, 1, 2) goes to
  // the handler too. The handler runs under the simulator's lock.
  using LineHandler = std::function<std::vector<uint8_t>(uint8_t address, uint8_t data, uint8_t command)>;
  void SetLineHandler(LineHandler handler);
  void SetLineMaster(bool on);

  // Every received byte with the answer sent (-1 none, -2 T-mode pair).
  struct Exchange {
    uint8_t received;
    int answer;
    uint64_t at_ms = 0;     // when the byte was taken (the clock given to OnByte)
    uint32_t delay_ms = 0;  // how long the answer was held back
  };
  std::vector<Exchange> Transcript();
  void ClearTranscript();

  std::atomic<uint32_t> resync_gap_ms{200};

 private:
  enum class Mode { kIdle, kRead, kWrite, kTransact };
  bool FaultFires(Fault f);
  void Idle();
  Reply StartBlock(uint8_t command);
  Reply InBlock(uint8_t byte);
  Reply InTMode(uint8_t byte);

  std::mutex mutex_;
  ControllerState state_;
  std::array<CommandSpec, 256> table_{};
  std::array<bool, 256> known_{};

  Mode mode_ = Mode::kIdle;
  const CommandSpec* spec_ = nullptr;
  uint8_t command_ = 0;
  std::vector<uint8_t> data_;
  size_t position_ = 0;
  uint8_t sum_ = 0;
  bool drop_next_ = false;
  TransactContext transact_;
  std::vector<uint8_t> triple_;
  LineHandler line_handler_;
  bool line_master_ = false;
  uint64_t last_byte_ms_ = 0;  // last byte received or, later, answer sent

  Fault fault_ = Fault::kNone;
  std::set<uint8_t> fault_blocks_;
  std::function<bool()> fault_gate_;
  std::map<uint8_t, std::pair<Garble, int>> garbles_;  // with the reads left
  std::vector<uint8_t> sent_;  // the data a garbled read sends
  int fault_count_ = 0;
  int fault_after_ = 0;
  uint32_t late_ms_ = 0;

  std::vector<Exchange> transcript_;
};

// Builds the classic controller's command table into `sim` (the constructor
// does this; exposed so that a test can rebuild it after changes).
void InstallClassicCommands(ControllerSim& sim);

// Serves a simulator on a byte stream: a pseudo-terminal side, a connected
// socket. A thread reads the bytes, feeds them and writes the answers.
class SimStreamRunner {
 public:
  // Does not take ownership of `fd`.
  SimStreamRunner(ControllerSim& sim, int fd);
  ~SimStreamRunner();
  SimStreamRunner(const SimStreamRunner&) = delete;
  SimStreamRunner& operator=(const SimStreamRunner&) = delete;
  void Stop();

 private:
  void Loop();
  ControllerSim& sim_;
  int fd_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

// A pseudo-terminal with the simulator on its master side; the program
// opens SlavePath() as its serial port.
class SimPty {
 public:
  explicit SimPty(ControllerSim& sim);
  ~SimPty();
  SimPty(const SimPty&) = delete;
  SimPty& operator=(const SimPty&) = delete;
  const std::string& SlavePath() const { return slave_path_; }
  bool ok() const { return master_ >= 0; }
  // Stops answering; what comes later stays unread.
  void Stop();

 private:
  int master_ = -1;
  int slave_keep_ = -1;  // keeps the pty alive while the program closes its side
  std::string slave_path_;
  std::unique_ptr<SimStreamRunner> runner_;
};

// The simulator behind a raw network serial converter: UDP (each datagram's
// bytes are fed; the answers go back to the sender, one datagram per
// answer) or TCP (one client at a time, a byte stream). Port 0 binds a free
// port; Port() tells which. Bound to 127.0.0.1 unless `any_address`.
class SimNetServer {
 public:
  enum class Protocol { kUdp, kTcp };
  SimNetServer(ControllerSim& sim, Protocol protocol, uint16_t port, bool any_address = false);
  // Bound to one IPv4 address (see SimServerSocket).
  SimNetServer(ControllerSim& sim, Protocol protocol, const char* address, uint16_t port);
  ~SimNetServer();
  SimNetServer(const SimNetServer&) = delete;
  SimNetServer& operator=(const SimNetServer&) = delete;
  uint16_t Port() const { return socket_.Port(); }
  bool ok() const { return socket_.ok(); }

 private:
  void Serve();
  void UdpLoop();
  void TcpLoop();
  ControllerSim& sim_;
  Protocol protocol_;
  SimServerSocket socket_;
};

}  // namespace sim
