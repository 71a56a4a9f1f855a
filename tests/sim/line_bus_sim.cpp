/*
 * Plays a line of addressed devices for a simulated controller. Requests come in two ways: blocks
 * 32 and 34 start an exchange whose result block 33 then polls, while the line handler runs a
 * whole exchange in one call through Triple. Both end in PerformLocked, which finds the device by
 * address and lets DeviceReply try custom commands first, then the adapter, text and memory
 * models, and the identity and address commands last. One mutex guards the device map, the
 * transcript and the current exchange, and the private helpers expect it to be held.
 */
#include "sim/line_bus_sim.h"

#include <utility>

#include "platform/ticks.h"

namespace sim {

namespace {

constexpr uint8_t kStatusAnswered = 0x00;
constexpr uint8_t kStatusSilent = 0x01;
constexpr uint8_t kStatusPending = 0x02;

bool IsNoiseProofMzr(uint8_t id) { return id == 50 || id == 55 || id == 56 || id == 57; }

// Commands of a line adapter's serial port; nullopt-like `answered = false`
// for commands the port does not know.
LineReply PortCommand(AdapterPort& p, uint8_t data, uint8_t command) {
  const uint64_t now = sys::GetTickCount64();
  switch (command) {
    case 5:
      p.dtr = data != 0;
      return Answer(data, 0);
    case 8: {
      if (data == 2) {
        // Counts just the bytes whose delay has run out and answers low byte first: 300 ready
        // bytes give 44 and 1.
        size_t n = 0;
        for (const auto& t : p.input)
          if (t.ready_at <= now) ++n;
        return Answer(static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF));
      }
      if (data == 3) return Answer(0, 0);  // the output goes out at once
      return LineReply{};
    }
    case 9: return Answer(p.mode, 0);
    case 10:
      if (p.takes_mode) p.mode = data;
      // Forgetting both last commands makes the next read or write count as new, even if it
      // carries the same number as the one before the mode change.
      p.last_read_command = -1;
      p.last_write_command = -1;
      return Answer(data, 0);
    case 11: return p.takes_mode ? Answer(1, p.mode) : Answer(0, 0);
    case 12:
    case 13:
      // The same command again: the program did not get the last answer.
      if (command == p.last_read_command) return Answer(p.last_read_byte, 0);
      // Nothing is remembered here, so asking again with the same command takes the byte once it
      // is ready. Looking at the front alone keeps the bytes in order.
      if (p.input.empty() || p.input.front().ready_at > now) return Answer(0, kStatusPending);
      p.last_read_byte = p.input.front().byte;
      p.input.pop_front();
      p.last_read_command = command;
      return Answer(p.last_read_byte, 0);
    case 14:
    case 15:
      // Writers alternate 14 and 15. A repeated number is acknowledged without storing the byte
      // again, and this comes before the full check so that a byte already taken is still
      // confirmed.
      if (command == p.last_write_command) return Answer(1, 0);
      // A refused byte leaves last_write_command alone, so retrying with the same number is
      // handled as a new byte.
      if (p.output_full) return Answer(0, 0);
      p.last_write_command = command;
      p.written.push_back(data);
      if (p.instrument) {
        // The whole response to one byte shares one ready time, counted from the moment the
        // command arrived.
        for (uint8_t b : p.instrument(data)) p.input.push_back({now + p.answer_delay_ms, b});
      }
      return Answer(1, 0);
    case 62:
      p.frame_marks.push_back(data);
      return Answer(data, 0);
    // Left unanswered so that DeviceReply goes on to the identity commands.
    default: return LineReply{};
  }
}

// A byte for the controller behind an MZR; the answer is the controller's
// answer to the byte before (0 when it said nothing). The flag says whether
// the MZR handed the byte on, which it always does: a controller that said
// nothing to the byte before shows only in the data, because the program
// ends every block with a byte the controller need not answer and starts the
// next one with a byte whose answer it does not check.
std::pair<uint8_t, bool> MzrPass(LineDevice& d, uint8_t byte) {
  std::pair<uint8_t, bool> previous{d.mzr_answered ? d.mzr_answer : 0, true};
  // This runs with the line's mutex held. The controller behind must not be attached to this same
  // LineBusSim, because its exchange would lock that mutex a second time.
  ControllerSim::Reply r = d.mzr_target->OnByte(byte, sys::GetTickCount64());
  d.mzr_answered = !r.bytes.empty();
  // Just the first byte of the controller's response is kept for the next command.
  d.mzr_answer = d.mzr_answered ? r.bytes[0] : 0;
  return previous;
}

LineReply MzrCommand(LineDevice& d, uint8_t address, uint8_t data, uint8_t command) {
  switch (command) {
    case 1:
      if (data == 77) return Answer(address, 77);
      return LineReply{};
    case 4: {
      auto [a, ok] = MzrPass(d, data);
      return Answer(a, ok ? 0 : 1);
    }
    case 19:
      // Starts the byte stream afresh: the next 20 or 21 is taken as new whatever its number, and
      // the first byte passed on gets 0 back.
      d.mzr_last_noise_proof_command = -1;
      d.mzr_answer = 0;
      d.mzr_answered = true;
      return Answer(0, 0);
    case 20:
    case 21: {
      if (!IsNoiseProofMzr(d.id)) return LineReply{};
      // A repeat gets the stored reply and the controller behind does not see the byte twice.
      // Command 4 has no such protection.
      if (command == d.mzr_last_noise_proof_command) return d.mzr_last_reply;
      auto [a, ok] = MzrPass(d, data);
      d.mzr_last_noise_proof_command = command;
      // Answer 2 repeats the high half of answer 1 and sets bit 0 for a byte handed on: 0xA7 comes
      // with 0xA1.
      d.mzr_last_reply = Answer(a, static_cast<uint8_t>((a & 0xF0) | (ok ? 0x01 : 0x00)));
      return d.mzr_last_reply;
    }
    default: return LineReply{};
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Ready-made devices

LineDevice PlainDevice(uint8_t id, uint16_t version) {
  LineDevice d;
  d.id = id;
  d.version = version;
  return d;
}

// The handlers share `memory` with the caller, so a test sees the written image and can change
// counters or versions while the device is on the line.
LineDevice FlashableDevice(uint8_t id, std::shared_ptr<FlashMemory> memory) {
  LineDevice d;
  d.id = id;
  d.version = memory->version;
  // Builds the handler for 128 and 129. It rewinds both positions and clears last_command, so the
  // first store or read after a start is not mistaken for a repeat.
  auto start = [memory](bool sound) {
    return [memory, sound](uint8_t data) {
      memory->start_address_high = data;
      memory->sound_start = sound;
      memory->write_position = 0;
      memory->read_position = 0;
      memory->last_command = -1;
      memory->ended = false;
      return Answer(0, memory->counter);
    };
  };
  d.commands[128] = start(true);
  d.commands[129] = start(false);
  auto read_back = [memory](uint8_t command) {
    return [memory, command](uint8_t) {
      // Command 132 gives bytes 0 and 1; 132 again steps back and gives the same two, while 133
      // goes on with 2 and 3.
      if (memory->last_command == command) memory->read_position -= 2;  // a repeat: the same pair
      memory->last_command = command;
      auto next = [&memory]() -> uint8_t {
        // The position moves on even past the end, where 0xFF is read, so stepping back by 2 stays
        // right there too.
        const size_t i = memory->read_position++;
        return i < memory->bytes.size() ? memory->bytes[i] : 0xFF;
      };
      // Fetched in a statement of its own because C++ does not fix the order in which arguments
      // are evaluated, and the two bytes could change places.
      const uint8_t first = next();
      return Answer(first, next());
    };
  };
  d.commands[132] = read_back(132);
  d.commands[133] = read_back(133);
  // The same command twice in a row is the program's repeat of a byte
  // whose answer it lost: the device answers it again and stores nothing.
  auto store = [memory](uint8_t command) {
    return [memory, command](uint8_t data) {
      if (memory->last_command != command) {
        // Overwrites the existing image from the start and lengthens it once the writes reach its
        // end.
        if (memory->write_position < memory->bytes.size())
          memory->bytes[memory->write_position] = data;
        else
          memory->bytes.push_back(data);
        ++memory->write_position;
        memory->last_command = command;
      }
      // With drop_counter_at 3 the first three bytes are answered with the true counter, the
      // fourth and later ones with one less, though they are stored as well. A negative value
      // turns this off.
      const bool dropped =
          memory->drop_counter_at >= 0 && static_cast<int>(memory->write_position) > memory->drop_counter_at;
      return Answer(data, dropped ? static_cast<uint8_t>(memory->counter - 1) : memory->counter);
    };
  };
  d.commands[130] = store(130);
  d.commands[131] = store(131);
  d.commands[247] = [memory](uint8_t) {
    memory->ended = true;
    if (!memory->keeps_version) memory->version = memory->version_after;
    return LineReply{};
  };
  // Uses up one silent turn per identity request after 247: with restart_silence 2, two requests
  // for command 255 go unanswered and the third gets the ID.
  auto silent_after_restart = [memory]() {
    if (!memory->ended || memory->restart_silence <= 0) return false;
    --memory->restart_silence;
    return true;
  };
  d.commands[255] = [id, silent_after_restart](uint8_t) {
    return silent_after_restart() ? LineReply{} : Answer(0, id);
  };
  // Reads the version from the shared memory at each request, since 247 can change it after the
  // device was built.
  d.commands[248] = [memory](uint8_t) {
    return Answer(static_cast<uint8_t>(memory->version), static_cast<uint8_t>(memory->version >> 8));
  };
  return d;
}

LineDevice DeviceWithoutId(std::map<uint8_t, std::function<LineReply(uint8_t)>> commands) {
  LineDevice d;
  // Without an ID the built-in 255 and 248 stay silent, unless `commands` supplies them.
  d.has_id = false;
  d.commands = std::move(commands);
  return d;
}

LineDevice SmAdapter(uint8_t id, const std::string& text) {
  LineDevice d = PlainDevice(id, 0x0105);
  d.query_text = text;
  return d;
}

LineDevice PortAdapter(uint8_t id, std::shared_ptr<AdapterPort> port) {
  LineDevice d = PlainDevice(id, 0x0201);
  d.port = std::move(port);
  return d;
}

LineDevice Id200Device(uint8_t answer240, uint16_t version) {
  LineDevice d = PlainDevice(200, version);
  d.commands[240] = [answer240](uint8_t) { return Answer(answer240, 0); };
  return d;
}

LineDevice MzrDevice(uint8_t id, ControllerSim* behind) {
  LineDevice d = PlainDevice(id, 0x0100);
  d.mzr_target = behind;
  // Changes the caller's controller itself. The pointer is not owned, so `behind` must outlive the
  // device; with null this is a plain device.
  if (behind) behind->resync_gap_ms = kMzrBehindResyncGapMs;
  return d;
}

LineDevice SerialNumberDevice(uint8_t id, uint16_t version, std::shared_ptr<std::array<uint8_t, 256>> eeprom) {
  LineDevice d = PlainDevice(id, version);
  // Erases the caller's array, so a test must put its contents in after this call.
  eeprom->fill(0xFF);
  d.eeprom = std::move(eeprom);
  return d;
}

LineDevice CollidingDevices(LineDevice first, LineDevice second) {
  first.behaviour = LineDevice::Behaviour::kCollision;
  // The second device is reached through the first one's address. Collisions go one level deep: a
  // partner set inside `second` is not asked.
  first.collides_with = std::make_shared<LineDevice>(std::move(second));
  return first;
}

LineDevice NoReplyDevice() {
  LineDevice d;
  d.behaviour = LineDevice::Behaviour::kNoReply;
  return d;
}

LineDevice ChatteringDevice(uint8_t id) {
  LineDevice d = PlainDevice(id, 0x0101);
  d.behaviour = LineDevice::Behaviour::kChattering;
  return d;
}

// ---------------------------------------------------------------------------
// The line

LineBusSim::LineBusSim() = default;

// The handlers keep `this`, so the bus must outlive the controller's use of them.
void LineBusSim::AttachTo(ControllerSim& controller, bool line_master) {
  CommandSpec request;
  request.kind = CommandSpec::Kind::kWrite;
  request.length = 4;
  request.write = [this](ControllerState&, const std::vector<uint8_t>& d) { StartExchange(32, d); };
  controller.SetCommand(32, request);

  CommandSpec request_crc = request;
  request_crc.write = [this](ControllerState&, const std::vector<uint8_t>& d) { StartExchange(34, d); };
  // Block 34 exists just for line-bus controllers numbered 243 and up.
  request_crc.available = [](const ControllerState& s) { return s.IsLineBus() && s.Number() > 242; };
  controller.SetCommand(34, request_crc);

  CommandSpec status;
  status.kind = CommandSpec::Kind::kRead;
  status.length = 3;
  status.read = [this](ControllerState&) { return ReadStatus(); };
  controller.SetCommand(33, status);

  controller.SetLineHandler([this](uint8_t a, uint8_t d, uint8_t k) { return Triple(a, d, k); });
  controller.SetLineMaster(line_master);
}

void LineBusSim::SetDevice(uint8_t address, LineDevice device) {
  std::lock_guard<std::mutex> lock(mutex_);
  devices_[address] = std::move(device);
}

void LineBusSim::RemoveDevice(uint8_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  devices_.erase(address);
}

std::vector<LineBusSim::Record> LineBusSim::Transcript() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

void LineBusSim::ClearTranscript() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.clear();
}

// Runs a command directly, without a transcript entry and without touching the result block 33
// reports.
LineReply LineBusSim::Perform(uint8_t address, uint8_t data, uint8_t command, bool crc) {
  std::lock_guard<std::mutex> lock(mutex_);
  return PerformLocked(address, data, command, crc);
}

LineReply LineBusSim::PerformLocked(uint8_t address, uint8_t data, uint8_t command, bool crc) {
  auto it = devices_.find(address);
  if (it == devices_.end()) return LineReply{};
  LineDevice& d = it->second;
  if (d.behaviour == LineDevice::Behaviour::kCollision && d.collides_with) {
    // Both devices hear the command; a 0 bit of either wins on the line.
    const LineReply own = DeviceReply(d, address, data, command, crc);
    const LineReply other = DeviceReply(*d.collides_with, address, data, command, crc);
    // Zero bits win in both answers: IDs 9 and 12 on one address read as 8.
    if (own.answered && other.answered)
      return Answer(static_cast<uint8_t>(own.a1 & other.a1), static_cast<uint8_t>(own.a2 & other.a2));
    return own.answered ? own : other;
  }
  return DeviceReply(d, address, data, command, crc);
}

LineReply LineBusSim::DeviceReply(LineDevice& d, uint8_t address, uint8_t data, uint8_t command, bool crc) {
  if (d.behaviour == LineDevice::Behaviour::kNoReply) return LineReply{};
  // A device may know the classic protocol, the CRC one or both, and is silent to a request in one
  // it lacks.
  if (crc ? !d.crc : !d.classic) return LineReply{};

  auto custom = d.commands.find(command);
  // A custom command overrides everything below, 255 and 248 included, and its silence is final.
  // It runs under the line's mutex, so it must not call the bus methods that lock it.
  if (custom != d.commands.end()) return custom->second(data);

  if (d.mzr_target) {
    LineReply r = MzrCommand(d, address, data, command);
    // An unanswered command falls through, so an adapter with a controller behind it still reports
    // its ID and version.
    if (r.answered) return r;
  }
  if (command == 61 && (d.port || !d.query_text.empty())) {
    d.text_queue.clear();
    if (d.port) {
      d.port->input.clear();
      d.port->last_read_command = -1;
      d.port->last_write_command = -1;
      ++d.port->resets;
    }
    return Answer(0, 0);
  }
  if (d.port) {
    LineReply r = PortCommand(*d.port, data, command);
    if (r.answered) return r;
  }
  if (!d.query_text.empty()) {
    if (command == 7 && data == 0x59) {
      d.text_queue.assign(d.query_text.begin(), d.query_text.end());
      if (!d.text_repeats) {
        d.text_queue.push_back('\r');
        d.text_queue.push_back('\n');
      }
      return Answer(0x59, 0);
    }
    if (command == 3) {
      // A repeating text starts over without end; otherwise the text ends with CR LF and further
      // reads report that nothing is waiting.
      if (d.text_queue.empty() && d.text_repeats) d.text_queue.assign(d.query_text.begin(), d.query_text.end());
      if (d.text_queue.empty()) return Answer(0, kStatusPending);
      uint8_t c = d.text_queue.front();
      d.text_queue.pop_front();
      return Answer(c, 0);
    }
  }
  if (d.eeprom && command == 100) {
    // The selection stays as it was, so a 101 sent next writes the cell selected earlier.
    if (d.eeprom_unanswered.count(data)) return LineReply{};
    d.eeprom_selected = data;
    return Answer(data, (*d.eeprom)[data]);
  }
  if (d.eeprom && command == 101) {
    (*d.eeprom)[d.eeprom_selected] = data;
    return Answer(d.eeprom_selected, data);
  }
  if (d.has_id && command == 255) return Answer(0, d.id);
  if (d.has_id && command == 248) return Answer(static_cast<uint8_t>(d.version & 0xFF), static_cast<uint8_t>(d.version >> 8));
  if (d.takes_address && (command == d.address_command)) {
    d.pending_address = data;
    return Answer(data, 0);
  }
  // Second step of an address change: it needs a new address stored by address_command, and that
  // address is used up here.
  if (d.takes_address && command == 254 && d.pending_address >= 0) {
    const auto to = static_cast<uint8_t>(d.pending_address);
    d.pending_address = -1;
    auto it = devices_.find(address);
    // The pointer check leaves a colliding partner where it is, since it is not the map's own
    // entry.
    if (to != address && it != devices_.end() && &it->second == &d) {
      // `d` refers into the entry about to be erased, so the device is copied first and `d` must
      // not be used after the erase. A device already at the new address is replaced.
      LineDevice moved = d;
      devices_.erase(it);
      devices_[to] = std::move(moved);
    }
    return Answer(0, 0);
  }
  return LineReply{};
}

void LineBusSim::StartExchange(uint8_t block, const std::vector<uint8_t>& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t a = request[0], d = request[1], k = request[2], v = request[3];
  transcript_.push_back({block, a, d, k, v});
  // Block 34 alone does not mean CRC: the fourth byte must be 196 as well, or the request goes out
  // as a classic one.
  const bool crc = block == 34 && v == 196;
  have_exchange_ = true;
  exchange_address_ = a;
  exchange_command_ = k;
  // The command takes effect at once; block 33 merely reports the stored reply later.
  reply_ = PerformLocked(a, d, k, crc);
  // Looked up after the command, because an address change may have moved the device. Then nothing
  // is found here and the reply is ready without pending reads.
  auto it = devices_.find(a);
  pending_left_ = 0;
  if (it != devices_.end()) {
    // -1 keeps block 33 pending for good, whether or not the device answered.
    if (it->second.behaviour == LineDevice::Behaviour::kChattering)
      pending_left_ = -1;
    else if (reply_.answered)
      pending_left_ = it->second.pending_reads;
  }
}

void LineBusSim::KeepFaultToAnswersOf(ControllerSim& controller, int command) {
  if (command < 0) {
    controller.SetFaultBlocks({});
    controller.SetFaultGate({});
    return;
  }
  // Limits faults to reads of block 33, and the gate opens just while the last exchange started by
  // block 32 or 34 carried `command`. Exchanges through Triple do not count.
  controller.SetFaultBlocks({33});
  // Asked under the controller's lock, which is taken before the line's.
  controller.SetFaultGate([this, command] {
    std::lock_guard<std::mutex> lock(mutex_);
    return have_exchange_ && exchange_command_ == command;
  });
}

std::vector<uint8_t> LineBusSim::ReadStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!have_exchange_) return {0, 0, kStatusSilent};
  // With pending_left_ 2, two reads report pending and the third gives the reply, which stays
  // readable until the next exchange.
  if (pending_left_ != 0) {
    if (pending_left_ > 0) --pending_left_;
    return {0, 0, kStatusPending};
  }
  if (!reply_.answered) return {0, 0, kStatusSilent};
  return {reply_.a1, reply_.a2, kStatusAnswered};
}

std::vector<uint8_t> LineBusSim::Triple(uint8_t address, uint8_t data, uint8_t command) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Block 0 marks exchanges that came through the line handler.
  transcript_.push_back({0, address, data, command, 0});
  // Here address 0 is the line master itself, so a device set at address 0 is reached by blocks 32
  // and 34 but not this way. An empty result means no answer.
  if (address == 0) {
    LineMaster& m = master_;
    switch (command) {
      case 55:
        if (data == 77) return {77, 55};
        return {};
      case 255:
        if (!m.answers_id) return {};
        return {0, m.id};
      case 248: return {static_cast<uint8_t>(m.version & 0xFF), static_cast<uint8_t>(m.version >> 8)};
      case 4: return {0, m.threshold};
      case 3:
        m.threshold = data;
        return {data, 0};
      case 5:
        m.scan_threshold = data;
        return {data, 0};
      case 100:
        m.selected = data;
        return {data, m.params[data]};
      // Writes the parameter that 100 selected: 100 with data 5, then 101 with data 1, switches
      // later Triple exchanges with devices to CRC.
      case 101:
        m.params[m.selected] = data;
        return {m.selected, 0};
      default: return {};
    }
  }
  // Parameter 5 of the master selects the line protocol (1: CRC).
  LineReply r = PerformLocked(address, data, command, master_.params[5] == 1);
  if (!r.answered) return {};
  return {r.a1, r.a2};
}

}  // namespace sim
