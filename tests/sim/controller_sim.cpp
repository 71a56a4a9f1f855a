/*
 * Simulates the controller as a dialogue of single bytes. OnByte passes each received byte to
 * StartBlock, InBlock or InTMode according to the current mode, then applies the reply faults and
 * logs the exchange. What a command does is held in a table of specifications, filled by
 * InstallClassicCommands, whose handlers read and change one shared ControllerState. They run with
 * mutex_ held, so a handler must not call the simulator's locking methods. The pseudo-terminal,
 * UDP and TCP transports feed bytes to OnByte and do the waiting and sending themselves, after the
 * lock is released.
 */
#include "sim/controller_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include "foundation/bits.h"
#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "platform/ticks.h"

namespace sim {

namespace {

uint8_t ToBcd(int v) { return ByteToBcd(static_cast<unsigned>(v)); }
int FromBcd(uint8_t b) { return BcdToByte(b); }

// The 16-bit index at the start of a block, low byte first.
uint16_t IndexOf(const std::vector<uint8_t>& d) { return wire::ByteReader(d).U16Le(); }

// Low byte first: 0x1234 goes out as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The clock is the host's local time shifted by an offset, so it runs on without being ticked.
std::array<uint8_t, 6> ClockBcd(int64_t offset_s) {
  std::time_t t = std::time(nullptr) + static_cast<std::time_t>(offset_s);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {ToBcd(tm.tm_year % 100), ToBcd(tm.tm_mon + 1), ToBcd(tm.tm_mday),
          ToBcd(tm.tm_hour), ToBcd(tm.tm_min), ToBcd(tm.tm_sec)};
}

// Only the distance from the host's time is kept. The two-digit year counts from 2000 (tm_year 100
// is 2000), and tm_isdst of -1 lets mktime decide on summer time. A time mktime can't represent
// leaves the old offset.
void SetClockFromBcd(ControllerState& s, const std::vector<uint8_t>& d) {
  std::tm tm{};
  tm.tm_year = 100 + FromBcd(d[0]);
  tm.tm_mon = FromBcd(d[1]) - 1;
  tm.tm_mday = FromBcd(d[2]);
  tm.tm_hour = FromBcd(d[3]);
  tm.tm_min = FromBcd(d[4]);
  tm.tm_sec = FromBcd(d[5]);
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t != static_cast<std::time_t>(-1)) s.clock_offset_s = static_cast<int64_t>(t - std::time(nullptr));
}

// Grows the image with zeros up to the index, for reads as well as writes. The reference holds
// only until the next call that grows the image.
uint8_t& LegendByte(ControllerState& s, size_t index) {
  if (s.legend_image.size() <= index) s.legend_image.resize(index + 1, 0);
  return s.legend_image[index];
}

// Writes all bytes to a stream descriptor, waiting while it is full.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    // A full non-blocking descriptor is no failure: wait up to 100 ms for room and try the rest
    // again.
    if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

// Reads bytes from `fd` until the wake pipe fires or the stream ends.
void ServeStream(ControllerSim& sim, int fd, int wake_fd) {
  uint8_t buffer[512];
  for (;;) {
    // The wait has no time limit, so the wake descriptor is what ends it on a quiet line.
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int n = ::poll(p, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) return;
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        // A pseudo-terminal master reads EIO while no slave is open.
        if (errno == EIO) {
          ::poll(p + 1, 1, 20);
          // The 20 ms pause watches the wake pipe alone, so a stop cuts it short.
          if (p[1].revents) return;
          continue;
        }
        return;
      }
      // Bytes are answered strictly in turn; a delayed answer also holds back the bytes read after
      // it, as one serial line would.
      for (ssize_t i = 0; i < got; ++i) {
        ControllerSim::Reply r = sim.OnByte(buffer[i], sys::GetTickCount64());
        if (r.bytes.empty()) continue;
        if (r.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
        if (!WriteAll(fd, r.bytes.data(), r.bytes.size())) return;
      }
    }
  }
}

}  // namespace

const FaultWords<Fault>& ControllerFaultWords() {
  using W = FaultWord;
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. Several words may lead to one fault: "drop" gives kDroppedByte, as does W::kShort.
  static const FaultWords<Fault> words{
      {{W::kSilent, Fault::kNoReply},
       {W::kLate, Fault::kLateReply},
       {W::kWrongChecksum, Fault::kBadSum},
       {W::kWrongAddress, Fault::kWrongRow},
       {W::kShort, Fault::kDroppedByte},
       {W::kGarbled, Fault::kWrongEcho}},
      {{"noreply", Fault::kNoReply}, {"echo", Fault::kWrongEcho}, {"sum", Fault::kBadSum},
       {"drop", Fault::kDroppedByte}, {"row", Fault::kWrongRow}},
  };
  return words;
}

// The ranges are tested from the top down, so each test relies on the ones before it for its upper
// bound. For example 65010 is class 2, 10222 class 3, 2000 class 7, 1500 class 6, 222 class 1 and
// 100 class 4.
int ClassOfVersion(uint16_t v) {
  if (v > 64999) return 2;
  if (v > 9999) return 3;
  if (v >= 2000) return 7;
  if (v >= 1000) return 6;
  if (v >= 101) return 1;
  return 4;
}

// Class 2 covers two ranges that both count from 0, so 65005 and 65105 each give 5. Versions below
// 1000 are their own number.
int NumberInClass(uint16_t v) {
  if (v > 65099) return v - 65100;
  if (v > 64999) return v - 65000;
  if (v > 9999) return v - 10000;
  if (v >= 2000) return v - 2000;
  if (v >= 1000) return v - 1000;
  return v;
}

// ---------------------------------------------------------------------------
// State machine

ControllerSim::ControllerSim(uint16_t version_number) {
  state_.version_number = version_number;
  // Byte 0 of a row is its own index, matching command 51, which files a row under its first byte.
  for (int i = 0; i < 256; ++i) state_.rows[i] = Row{static_cast<uint8_t>(i), 0, 255, 0, 0, 0, 0, 0};
  InstallClassicCommands(*this);
}

// Replaces the entry in place. During a block spec_ points at this entry, so commands are best
// changed between blocks.
void ControllerSim::SetCommand(uint8_t code, CommandSpec spec) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_[code] = std::move(spec);
  known_[code] = true;
}

CommandSpec ControllerSim::Command(uint8_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  return known_[code] ? table_[code] : CommandSpec{};
}

void ControllerSim::RemoveCommand(uint8_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  table_[code] = CommandSpec{};
  known_[code] = false;
}

void ControllerSim::SetFault(Fault fault, int count, uint32_t late_ms, int after) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
  fault_after_ = after;
  late_ms_ = late_ms;
}

void ControllerSim::SetFaultBlocks(std::set<uint8_t> commands) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_blocks_ = std::move(commands);
}

void ControllerSim::SetFaultGate(std::function<bool()> gate) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_gate_ = std::move(gate);
}

// An empty garble removes the entry; a negative count spoils every read of the command, a positive
// one that many.
void ControllerSim::SetReadGarble(uint8_t command, Garble garble, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (garble)
    garbles_[command] = {std::move(garble), count};
  else
    garbles_.erase(command);
}

std::vector<ControllerSim::Exchange> ControllerSim::Transcript() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

void ControllerSim::ClearTranscript() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.clear();
}

// Forgets a half-received block or triple but keeps state_, T mode included.
void ControllerSim::Resync() {
  std::lock_guard<std::mutex> lock(mutex_);
  Idle();
  triple_.clear();
}

// A call that gets past the filters uses up one chance, so ask once at each point where the fault
// could act, and only after the other conditions hold. With after 2 and count 1, two chances pass,
// the third fires and later ones don't. A closed gate or a command outside fault_blocks_ uses up
// nothing; a negative count has no end.
bool ControllerSim::FaultFires(Fault f) {
  if (fault_ != f || fault_count_ == 0) return false;
  if (!fault_blocks_.empty() && fault_blocks_.count(command_) == 0) return false;
  if (fault_gate_ && !fault_gate_()) return false;
  if (fault_after_ > 0) {
    --fault_after_;
    return false;
  }
  if (fault_count_ > 0) --fault_count_;
  return true;
}

// command_ is kept on purpose: OnByte asks FaultFires about the last answer of a block after the
// block has gone idle, and the command filter still needs it.
void ControllerSim::Idle() {
  mode_ = Mode::kIdle;
  spec_ = nullptr;
  data_.clear();
  position_ = 0;
  sum_ = 0;
  drop_next_ = false;
  sent_.clear();
}

// Time 0 can't lie beyond the resync gap, so a block may be spread over several such calls.
std::vector<uint8_t> ControllerSim::Feed(const std::vector<uint8_t>& bytes) { return Feed(bytes, 0); }

// All bytes carry the same time, and reply delays are not waited for.
std::vector<uint8_t> ControllerSim::Feed(const std::vector<uint8_t>& bytes, uint64_t now_ms) {
  std::vector<uint8_t> out;
  for (uint8_t b : bytes) {
    Reply r = OnByte(b, now_ms);
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  return out;
}

ControllerSim::Reply ControllerSim::OnByte(uint8_t byte, uint64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A silence longer than the gap means the sender gave up, so the next byte starts afresh instead
  // of being taken as data of the old block.
  if ((mode_ != Mode::kIdle || !triple_.empty()) && now_ms > last_byte_ms_ + resync_gap_ms.load()) {
    Idle();
    triple_.clear();
  }
  last_byte_ms_ = now_ms;
  Reply r;
  if (state_.t_mode || line_master_)
    r = InTMode(byte);
  else if (mode_ == Mode::kIdle)
    r = StartBlock(byte);
  else
    r = InBlock(byte);
  // The handlers have already run here: a write whose final answer is suppressed has still taken
  // effect.
  if (!r.bytes.empty() && FaultFires(Fault::kNoReply)) {
    r.bytes.clear();
    Idle();
  }
  if (!r.bytes.empty() && FaultFires(Fault::kLateReply)) r.delay_ms = late_ms_;
  // The quiet time of the line counts from the answer, which may go out late.
  last_byte_ms_ = now_ms + r.delay_ms;
  // The log holds one number per exchange: -1 for no answer, the byte itself for one, -2 for
  // several.
  transcript_.push_back({byte, r.bytes.empty() ? -1 : r.bytes.size() == 1 ? r.bytes[0] : -2, now_ms, r.delay_ms});
  return r;
}

ControllerSim::Reply ControllerSim::StartBlock(uint8_t command) {
  Reply r;
  const CommandSpec& spec = table_[command];
  // An unknown or unavailable command leaves the mode idle, so the next byte is again read as a
  // command.
  if (!known_[command] || (spec.available && !spec.available(state_))) return r;  // no answer
  // Set before the first FaultFires, whose command filter reads it.
  command_ = command;
  // The complement goes back, 0xCB for command 0x34, and no block is opened.
  if (FaultFires(Fault::kWrongEcho)) {
    r.bytes.push_back(static_cast<uint8_t>(~command));
    return r;
  }
  spec_ = &spec;
  command_ = command;
  position_ = 0;
  sum_ = 0;
  data_.clear();
  switch (spec.kind) {
    case CommandSpec::Kind::kRead:
      // The data are taken once, at the command byte, so a state change during the block can't mix
      // old and new values. The resize below makes the block exactly as long as the specification
      // says, whatever the handler returned.
      if (spec.read) data_ = spec.read(state_);
      data_.resize(static_cast<size_t>(spec.length), 0);
      // Changed before the sum is counted, so the checksum agrees and only the row number shows
      // the fault.
      if (command == 52 && !data_.empty() && FaultFires(Fault::kWrongRow)) ++data_[0];
      // The garble works on a copy. The sum is still counted from data_, so a change that alters
      // the byte total shows as a checksum mismatch. The copy is brought back to the data's size
      // because InBlock indexes both with one position.
      if (const auto garble = garbles_.find(command); garble != garbles_.end() && garble->second.second != 0) {
        if (garble->second.second > 0) --garble->second.second;
        sent_ = data_;
        garble->second.first(sent_);
        sent_.resize(data_.size(), 0);
      }
      mode_ = Mode::kRead;
      drop_next_ = FaultFires(Fault::kDroppedByte);
      r.bytes.push_back(command);
      return r;
    case CommandSpec::Kind::kWrite:
      // A write without data has no sum byte either: it acts on the command byte, and the echo is
      // the whole answer.
      if (spec.length == 0) {
        if (spec.write) spec.write(state_, data_);
        Idle();
      } else {
        mode_ = Mode::kWrite;
        drop_next_ = FaultFires(Fault::kDroppedByte);
      }
      r.bytes.push_back(command);
      return r;
    case CommandSpec::Kind::kTransact: {
      transact_ = TransactContext{};
      transact_.command = command;
      transact_.request.push_back(command);
      uint8_t a = spec.transact ? spec.transact(state_, transact_) : command;
      // The handler sets the total length on this first call. An exchange of one byte, such as an
      // empty journal's 0, ends here.
      if (transact_.total <= 1) {
        Idle();
      } else {
        mode_ = Mode::kTransact;
        drop_next_ = FaultFires(Fault::kDroppedByte);
      }
      r.bytes.push_back(a);
      return r;
    }
  }
  return r;
}

ControllerSim::Reply ControllerSim::InBlock(uint8_t byte) {
  Reply r;
  // The byte is swallowed without an answer and the block is abandoned, so the byte after it
  // counts as a new command.
  if (drop_next_) {
    Idle();
    return r;
  }
  switch (mode_) {
    case Mode::kRead:
      // The program sends 0xFF for every answer; the byte itself is not used.
      if (position_ < data_.size()) {
        const uint8_t a = data_[position_];
        sum_ = static_cast<uint8_t>(sum_ + a);
        r.bytes.push_back(sent_.empty() ? a : sent_[position_]);
        ++position_;
      } else {
        // Taken before Idle() zeroes sum_. A read of n data bytes thus takes n + 2 bytes from the
        // program: the command, one for each data byte and one for the sum.
        uint8_t s = sum_;
        if (FaultFires(Fault::kBadSum)) ++s;
        Idle();
        r.bytes.push_back(s);
      }
      return r;
    case Mode::kWrite:
      // Each data byte is confirmed by its complement, 0x0A by 0xF5, while the running sum wraps
      // at 256.
      if (position_ < static_cast<size_t>(spec_->length)) {
        data_.push_back(byte);
        ++position_;
        sum_ = static_cast<uint8_t>(sum_ + byte);
        r.bytes.push_back(static_cast<uint8_t>(~byte));
      } else {
        // The sum: answered with the complement of the controller's own sum;
        // the block takes effect only when both agree.
        bool good = byte == sum_;
        uint8_t a = static_cast<uint8_t>(~sum_);
        if (FaultFires(Fault::kBadSum)) {
          a ^= 0x01;
          good = false;
        }
        // Must come before Idle(), which clears both spec_ and data_.
        if (good && spec_->write) spec_->write(state_, data_);
        Idle();
        r.bytes.push_back(a);
      }
      return r;
    case Mode::kTransact: {
      transact_.request.push_back(byte);
      uint8_t a = spec_->transact ? spec_->transact(state_, transact_) : byte;
      if (transact_.request.size() >= transact_.total) {
        // Only the last answer byte is spoiled; the handler has already seen the whole request.
        if (FaultFires(Fault::kBadSum)) a ^= 0x01;
        Idle();
      }
      r.bytes.push_back(a);
      return r;
    }
    case Mode::kIdle:
      break;
  }
  return r;
}

// Bytes are taken in threes and the first two get no answer. The triple 0, 1, 2 leaves T mode and
// is answered 1, 2, but a line master passes it to the line handler like any other. Without a
// handler a triple goes unanswered.
ControllerSim::Reply ControllerSim::InTMode(uint8_t byte) {
  Reply r;
  triple_.push_back(byte);
  if (triple_.size() < 3) return r;
  bool leave = !line_master_ && triple_[0] == 0 && triple_[1] == 1 && triple_[2] == 2;
  const uint8_t a = triple_[0], d = triple_[1], k = triple_[2];
  triple_.clear();
  if (leave) {
    state_.t_mode = false;
    r.bytes = {1, 2};
  } else if (line_handler_) {
    r.bytes = line_handler_(a, d, k);
  }
  return r;
}

void ControllerSim::SetLineHandler(LineHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  line_handler_ = std::move(handler);
}

void ControllerSim::SetLineMaster(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  line_master_ = on;
  // A part of a triple from before the switch must not join the bytes after it.
  triple_.clear();
}

// ---------------------------------------------------------------------------
// The classic controller's commands

namespace {

using Gate = std::function<bool(const ControllerState&)>;

// An empty gate makes the command available to every version, since StartBlock asks only a gate
// that is set.
CommandSpec ReadSpec(int length, std::function<std::vector<uint8_t>(ControllerState&)> f, Gate gate = {}) {
  CommandSpec s;
  s.kind = CommandSpec::Kind::kRead;
  s.length = length;
  s.read = std::move(f);
  s.available = std::move(gate);
  return s;
}

CommandSpec WriteSpec(int length, std::function<void(ControllerState&, const std::vector<uint8_t>&)> f,
                      Gate gate = {}) {
  CommandSpec s;
  s.kind = CommandSpec::Kind::kWrite;
  s.length = length;
  s.write = std::move(f);
  s.available = std::move(gate);
  return s;
}

CommandSpec TransactSpec(std::function<uint8_t(ControllerState&, TransactContext&)> f, Gate gate) {
  CommandSpec s;
  s.kind = CommandSpec::Kind::kTransact;
  s.transact = std::move(f);
  s.available = std::move(gate);
  return s;
}

// Runs once per request byte, with pos the index of that byte. A record goes out as 12 bytes: a
// head, 10 bytes of the record and their sum. With the alternating pair, 0x46 sends a record, a
// second 0x46 repeats it and 0x47 moves on to the next.
uint8_t JournalStep(ControllerState& s, TransactContext& t) {
  size_t pos = t.request.size() - 1;
  bool alternating = t.command != 0x45;
  if (pos == 0) {
    if (alternating) {
      // The other command byte acknowledges the record sent last.
      if (s.last_journal_command >= 0 && s.last_journal_command != t.command &&
          s.journal_position < s.journal.size())
        ++s.journal_position;
      s.last_journal_command = t.command;
    }
    // Nothing left to send: a single 0 ends the exchange.
    if (s.journal_position >= s.journal.size()) {
      t.total = 1;
      return 0;
    }
    const auto& e = s.journal[s.journal_position];
    t.answer.assign(12, 0);
    t.answer[0] = alternating ? t.command : 0xFF;
    std::memcpy(&t.answer[1], e.data(), 10);
    t.answer[11] = Sum8(&t.answer[1], 10);
    t.total = 12;
    return t.answer[0];
  }
  // Command 0x45 has no acknowledging partner, so it moves on only at the last byte; a block
  // broken off earlier sends the same record again.
  if (pos == 11 && !alternating) ++s.journal_position;
  return t.answer[pos];
}

// Works like the journal, but the exchange is 6 bytes long even with nothing to report; then all
// of them are 0, and the first byte differs from the command.
uint8_t SignalStep(ControllerState& s, TransactContext& t) {
  size_t pos = t.request.size() - 1;
  bool alternating = t.command != 0x40;
  if (pos == 0) {
    if (alternating) {
      if (s.last_signal_command >= 0 && s.last_signal_command != t.command && !s.signal_changes.empty())
        s.signal_changes.pop_front();
      s.last_signal_command = t.command;
    }
    t.total = 6;
    t.answer.assign(6, 0);
    if (!s.signal_changes.empty()) {
      const auto& c = s.signal_changes.front();
      t.answer[0] = t.command;
      std::memcpy(&t.answer[1], c.data(), 4);
      t.answer[5] = Sum8(c.data(), 4);
    }
    return t.answer[0];
  }
  // The head is compared so that a change queued during an empty block isn't removed unsent.
  if (pos == 5 && !alternating && t.answer[0] == t.command && !s.signal_changes.empty())
    s.signal_changes.pop_front();
  return t.answer[pos];
}

std::string TextOf(const uint8_t* p, size_t n) {
  std::string text;
  for (size_t i = 0; i < n && p[i]; ++i) text.push_back(static_cast<char>(p[i]));
  return text;
}

// Class 2 sends the legend of the row selected beforehand in 18 bytes. The others take the row
// number as the second request byte and need 19, with the sum covering that number too.
uint8_t ReadLegendRStep(ControllerState& s, TransactContext& t) {
  size_t pos = t.request.size() - 1;
  bool radio = s.Class() == 2;
  if (pos == 0) {
    t.total = radio ? 18 : 19;
    t.answer.assign(t.total, 0);
    t.answer[0] = t.command;
    if (radio) {
      // The remainder brings row 255 to entry 0. Text beyond 16 characters is cut, and shorter
      // text is followed by zeros.
      const std::string& text = s.r_legends[s.selected % 255];
      for (size_t i = 0; i < 16 && i < text.size(); ++i) t.answer[1 + i] = static_cast<uint8_t>(text[i]);
      t.answer[17] = Sum8(&t.answer[1], 16);
    }
    return t.answer[0];
  }
  // The text can be filled in only now, when the row number has arrived.
  if (!radio && pos == 1) {
    uint8_t row = t.request[1];
    t.answer[1] = row;
    const std::string& text = s.r_legends[row % 255];
    for (size_t i = 0; i < 16 && i < text.size(); ++i) t.answer[2 + i] = static_cast<uint8_t>(text[i]);
    t.answer[18] = Sum8(&t.answer[1], 17);
  }
  return t.answer[pos];
}

// Every byte is echoed unchanged. The legend is stored at the last byte, and only if the sum
// agrees; the echo is the same either way.
uint8_t WriteLegendRStep(ControllerState& s, TransactContext& t) {
  size_t pos = t.request.size() - 1;
  bool radio = s.Class() == 2;
  if (pos == 0) t.total = radio ? 18 : 19;
  if (pos + 1 == t.total) {
    const uint8_t* r = t.request.data();
    if (radio && r[17] == Sum8(r + 1, 16)) s.r_legends[s.selected % 255] = TextOf(r + 1, 16);
    if (!radio && r[18] == Sum8(r + 1, 17)) s.r_legends[r[1] % 255] = TextOf(r + 2, 16);
  }
  return t.request[pos];
}

}  // namespace

void InstallClassicCommands(ControllerSim& sim) {
  // The limit itself is excluded: line_bus_above(354) starts at number 355. It is captured by
  // value because the gate outlives this function.
  auto line_bus_above = [](int n) { return [n](const ControllerState& s) { return s.IsLineBus() && s.Number() > n; }; };

  // Clock.
  sim.SetCommand(5, ReadSpec(6, [](ControllerState& s) {
    auto c = ClockBcd(s.clock_offset_s);
    return std::vector<uint8_t>(c.begin(), c.end());
  }));
  sim.SetCommand(9, WriteSpec(6, SetClockFromBcd));

  // Equipment table.
  sim.SetCommand(48, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) { s.device_count = d[0]; }));
  sim.SetCommand(50, ReadSpec(1, [](ControllerState& s) { return std::vector<uint8_t>{s.device_count}; }));
  // All 8 bytes are stored, the row number in byte 0 included.
  sim.SetCommand(51, WriteSpec(8, [](ControllerState& s, const std::vector<uint8_t>& d) {
    std::memcpy(s.rows[d[0]].data(), d.data(), 8);
  }));
  sim.SetCommand(52, ReadSpec(8, [](ControllerState& s) {
    const Row& r = s.rows[s.selected];
    return std::vector<uint8_t>(r.begin(), r.end());
  }));
  sim.SetCommand(53, WriteSpec(0, [](ControllerState& s, const std::vector<uint8_t>&) { ++s.eeprom_saves; }));
  // This selection stays in force for later commands such as 52, 163 and 134, so it has to be sent
  // before them.
  sim.SetCommand(133, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) { s.selected = d[0]; }));
  // A separate 16-bit selection, used by 82, 96, 97, 162 and others; it doesn't touch the row
  // chosen by 133.
  sim.SetCommand(81, WriteSpec(2, [](ControllerState& s, const std::vector<uint8_t>& d) {
    s.selector = IndexOf(d);
  }));

  // Checksums.
  sim.SetCommand(146, ReadSpec(12, [](ControllerState& s) {
    std::vector<uint8_t> out;
    for (uint16_t c : s.checksums) Put16(out, c);
    return out;
  }));
  // Commands 147 to 152 each read one stamp; class 2 doesn't answer them.
  for (int i = 0; i < 6; ++i) {
    sim.SetCommand(static_cast<uint8_t>(147 + i), ReadSpec(6, [i](ControllerState& s) {
      return std::vector<uint8_t>(s.checksum_stamps[i].begin(), s.checksum_stamps[i].end());
    }, [](const ControllerState& s) { return s.Class() != 2; }));
  }

  // Zones.
  sim.SetCommand(153, ReadSpec(6, [](ControllerState& s) {
    return std::vector<uint8_t>(s.zone_stamp.begin(), s.zone_stamp.end());
  }));
  // The index is part of the stored item, so 162 can return the item as it is.
  sim.SetCommand(161, WriteSpec(5, [](ControllerState& s, const std::vector<uint8_t>& d) {
    Record5 item;
    std::memcpy(item.data(), d.data(), 5);
    s.zone_items[IndexOf(d)] = item;
  }));
  sim.SetCommand(162, ReadSpec(5, [](ControllerState& s) {
    auto it = s.zone_items.find(s.selector);
    // An item not yet written answers with its own index followed by 255, 0, 0.
    if (it == s.zone_items.end())
      return std::vector<uint8_t>{static_cast<uint8_t>(s.selector & 0xFF), static_cast<uint8_t>(s.selector >> 8), 255, 0, 0};
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }));
  sim.SetCommand(163, ReadSpec(1, [](ControllerState& s) { return std::vector<uint8_t>{s.zone_states[s.selected]}; }));
  sim.SetCommand(164, ReadSpec(2, [](ControllerState& s) {
    std::vector<uint8_t> out;
    Put16(out, s.zone_checksum);
    return out;
  }));

  // Links and control-program records.
  sim.SetCommand(80, WriteSpec(7, [](ControllerState& s, const std::vector<uint8_t>& d) {
    Record5 rec;
    std::memcpy(rec.data(), d.data() + 2, 5);
    s.records[IndexOf(d)] = rec;
  }));
  sim.SetCommand(82, ReadSpec(7, [](ControllerState& s) {
    std::vector<uint8_t> out;
    Put16(out, s.selector);
    auto it = s.records.find(s.selector);
    Record5 rec = it == s.records.end() ? Record5{} : it->second;
    out.insert(out.end(), rec.begin(), rec.end());
    return out;
  }));

  // Legend image in blocks of 10 bytes.
  sim.SetCommand(96, WriteSpec(11, [](ControllerState& s, const std::vector<uint8_t>& d) {
    size_t base = static_cast<size_t>(s.selector) * 10;
    for (size_t i = 0; i < 10; ++i) LegendByte(s, base + i) = d[1 + i];
  }));
  sim.SetCommand(97, ReadSpec(11, [](ControllerState& s) {
    std::vector<uint8_t> out{0};
    size_t base = static_cast<size_t>(s.selector) * 10;
    for (size_t i = 0; i < 10; ++i) out.push_back(LegendByte(s, base + i));
    return out;
  }));
  sim.SetCommand(236, TransactSpec(ReadLegendRStep, {}));
  sim.SetCommand(237, TransactSpec(WriteLegendRStep, {}));

  // Journal and signal changes.
  sim.SetCommand(68, WriteSpec(0, [](ControllerState& s, const std::vector<uint8_t>&) {
    s.journal.clear();
    s.journal_position = 0;
    // Without this the next 0x46 or 0x47 could pass for an acknowledgement and skip the first new
    // record.
    s.last_journal_command = -1;
    ++s.journal_clears;
  }));
  sim.SetCommand(0x45, TransactSpec(JournalStep, [](const ControllerState& s) { return s.Number() < 222; }));
  for (uint8_t c : {uint8_t{0x46}, uint8_t{0x47}})
    sim.SetCommand(c, TransactSpec(JournalStep, [](const ControllerState& s) { return s.Number() >= 222; }));
  sim.SetCommand(0x40, TransactSpec(SignalStep, [](const ControllerState& s) { return s.Class() == 4 || s.Class() == 2; }));
  for (uint8_t c : {uint8_t{0x48}, uint8_t{0x49}})
    sim.SetCommand(c, TransactSpec(SignalStep, [](const ControllerState& s) { return s.Class() != 4 && s.Class() != 2; }));

  // Link statistics.
  sim.SetCommand(134, ReadSpec(4, [](ControllerState& s) {
    const auto& e = s.link_stats[s.selected];
    return std::vector<uint8_t>{s.selected, e[0], e[1], e[2]};
  }));
  sim.SetCommand(135, WriteSpec(0, [](ControllerState& s, const std::vector<uint8_t>&) { ++s.stats_closed; }));

  // Identification.
  sim.SetCommand(130, ReadSpec(12, [](ControllerState& s) {
    std::vector<uint8_t> out;
    for (uint16_t c : s.capacities) Put16(out, c);
    Put16(out, s.memory_size);
    Put16(out, s.version_number);
    return out;
  }));
  sim.SetCommand(160, ReadSpec(2, [](ControllerState& s) {
    std::vector<uint8_t> out;
    Put16(out, s.version_extension);
    return out;
  }, [](const ControllerState& s) { return s.Number() > 248; }));

  // Threshold, T mode, poll parameters.
  sim.SetCommand(54, ReadSpec(1, [](ControllerState& s) { return std::vector<uint8_t>{s.threshold}; }));
  sim.SetCommand(49, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) { s.threshold = d[0]; }));
  // Only the value 200 switches. The sum byte's answer still goes out in the ordinary way; the
  // byte after it starts the first triple.
  sim.SetCommand(55, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) {
    if (d[0] == 200) s.t_mode = true;
  }));
  sim.SetCommand(56, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) { s.poll_low = d[0]; }));
  sim.SetCommand(57, ReadSpec(1, [](ControllerState& s) { return std::vector<uint8_t>{s.poll_low}; }));
  auto above223 = [](const ControllerState& s) { return s.Number() > 223; };
  sim.SetCommand(58, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) { s.poll_high = d[0]; }, above223));
  sim.SetCommand(59, ReadSpec(1, [](ControllerState& s) { return std::vector<uint8_t>{s.poll_high}; }, above223));
  sim.SetCommand(60, WriteSpec(16, [](ControllerState& s, const std::vector<uint8_t>& d) {
    std::memcpy(s.poll_params.data(), d.data(), 16);
  }));
  sim.SetCommand(61, ReadSpec(16, [](ControllerState& s) {
    return std::vector<uint8_t>(s.poll_params.begin(), s.poll_params.end());
  }));

  // Device commands, self-test.
  sim.SetCommand(65, WriteSpec(2, [](ControllerState& s, const std::vector<uint8_t>& d) {
    s.device_commands.emplace_back(d[0], d[1]);
  }));
  // Starts the run of states again from the first.
  sim.SetCommand(128, WriteSpec(1, [](ControllerState& s, const std::vector<uint8_t>& d) {
    s.self_test_number = d[0];
    s.self_test_position = 0;
  }));
  sim.SetCommand(129, ReadSpec(1, [](ControllerState& s) {
    if (s.self_test_states.empty()) return std::vector<uint8_t>{4};
    // Each read moves one state on and the last one repeats: states 1, 2 read as 1, 2, 2. With no
    // states set the answer is 4.
    size_t i = std::min(s.self_test_position, s.self_test_states.size() - 1);
    ++s.self_test_position;
    return std::vector<uint8_t>{s.self_test_states[i]};
  }));

  // Remote panels and channel values of line-bus controllers.
  sim.SetCommand(18, ReadSpec(32, [](ControllerState& s) {
    return std::vector<uint8_t>(s.panel_signals[s.selected].begin(), s.panel_signals[s.selected].end());
  }, line_bus_above(251)));
  sim.SetCommand(76, ReadSpec(9, [](ControllerState& s) {
    return std::vector<uint8_t>(s.panel_states[s.selected].begin(), s.panel_states[s.selected].end());
  }, line_bus_above(354)));
  sim.SetCommand(77, WriteSpec(3, [](ControllerState& s, const std::vector<uint8_t>& d) {
    s.panel_controls.push_back({d[0], d[1], d[2]});
  }, line_bus_above(354)));
  // Addressed by the 16-bit selector, not the selected row; a channel without a value reads as two
  // zeros.
  sim.SetCommand(78, ReadSpec(2, [](ControllerState& s) {
    auto it = s.channel_values.find(s.selector);
    if (it == s.channel_values.end()) return std::vector<uint8_t>{0, 0};
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }, line_bus_above(389)));
}

// ---------------------------------------------------------------------------
// Transports

SimStreamRunner::SimStreamRunner(ControllerSim& sim, int fd) : sim_(sim), fd_(fd) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Loop(); });
}

SimStreamRunner::~SimStreamRunner() {
  Stop();
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void SimStreamRunner::Stop() {
  // A second Stop finds the thread already joined and does nothing, so the destructor may follow
  // an explicit Stop.
  if (!thread_.joinable()) return;
  uint8_t b = 1;
  if (wake_[1] >= 0) (void)!::write(wake_[1], &b, 1);
  thread_.join();
}

void SimStreamRunner::Loop() { ServeStream(sim_, fd_, wake_[0]); }

SimPty::SimPty(ControllerSim& sim) {
  int master = -1, slave = -1;
  char name[256] = {};
  termios raw{};
  // Raw mode keeps the terminal from echoing or translating the binary bytes.
  cfmakeraw(&raw);
  cfsetispeed(&raw, B19200);
  cfsetospeed(&raw, B19200);
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0) return;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  master_ = master;
  // Holding the slave side open keeps the terminal from hanging up whenever the program closes its
  // port.
  slave_keep_ = slave;
  slave_path_ = name;
  runner_ = std::make_unique<SimStreamRunner>(sim, master_);
}

void SimPty::Stop() {
  if (runner_) runner_->Stop();
}

SimPty::~SimPty() {
  // The thread must end before the descriptors it reads are closed.
  runner_.reset();
  if (slave_keep_ >= 0) ::close(slave_keep_);
  if (master_ >= 0) ::close(master_);
}

SimNetServer::SimNetServer(ControllerSim& sim, Protocol protocol, uint16_t port, bool any_address)
    : sim_(sim),
      protocol_(protocol),
      socket_(protocol == Protocol::kUdp ? SOCK_DGRAM : SOCK_STREAM, port, any_address, /*reuse_address=*/true) {
  Serve();
}

SimNetServer::SimNetServer(ControllerSim& sim, Protocol protocol, const char* address, uint16_t port)
    : sim_(sim), protocol_(protocol), socket_(protocol == Protocol::kUdp ? SOCK_DGRAM : SOCK_STREAM, address, port) {
  Serve();
}

void SimNetServer::Serve() {
  socket_.Start([this] { protocol_ == Protocol::kUdp ? UdpLoop() : TcpLoop(); });
}

SimNetServer::~SimNetServer() { socket_.Stop(); }

// Each answer is its own datagram, so a request datagram of several bytes can bring back several.
void SimNetServer::UdpLoop() {
  socket_.ServeDatagrams([this](std::vector<uint8_t>& datagram, const sockaddr_in& from) {
    for (uint8_t byte : datagram) {
      ControllerSim::Reply r = sim_.OnByte(byte, sys::GetTickCount64());
      if (r.bytes.empty()) continue;
      if (r.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
      socket_.SendTo(r.bytes.data(), r.bytes.size(), from);
    }
  });
}

// Serves one client at a time; another waits until ServeStream returns.
void SimNetServer::TcpLoop() {
  while (socket_.WaitReadable()) {
    int client = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    // A block the previous client left half done must not swallow this client's first bytes.
    sim_.Resync();
    ServeStream(sim_, client, socket_.wake_fd());
    ::close(client);
    // ServeStream returns both when the client leaves and when the wake descriptor fires, so this
    // check decides whether to take another client.
    if (!socket_.Pause(0)) return;
  }
}

}  // namespace sim
