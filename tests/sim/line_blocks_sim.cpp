/*
 * Models line blocks as a BlockState whose Reply answers one command and data byte at a time, and
 * builds the states of the single block types on it. A builder fills the memory, then adds fixed
 * answers, answers read from memory, or handlers; BlockDevice turns the result into a LineDevice
 * that sends all 256 command codes to Reply. Reply holds the state's mutex while a handler runs,
 * so handlers use the memory directly and must not lock it again. Many blocks keep their settings
 * in memory cells from 200 up, where commands 100 and 101 reach them as well.
 */
#include "sim/line_blocks_sim.h"

#include <cmath>

namespace sim {

// The order of the checks decides the answer: silence first, then the fixed commands 255, 248, 100
// and 101, then the echo commands, and last the first match among handlers, memory_answers,
// answers_by_data and answers. A handler therefore hides all table entries of its command. A
// command found nowhere answers {0, 0}.
LineReply BlockState::Reply(uint8_t data, uint8_t command) {
  std::lock_guard<std::mutex> lock(mutex);
  // Logged before the silence checks, so commands that get no answer are in the list too.
  taken.emplace_back(command, data);
  // With answers_left = 2 two commands pass and the third finds 0. The fault then stays silent
  // until someone resets it; a negative count sets no limit.
  if (answers_left == 0) fault = Fault::kSilent;
  if (answers_left > 0) --answers_left;
  if (writes_left == 0) fault = Fault::kSilent;
  if (fault == Fault::kSilent || unanswered.count(command) || unanswered_by_data.count({command, data}))
    return LineReply{};
  if (command == 255) return Answer(0, id);
  if (command == 248) return Answer(static_cast<uint8_t>(version & 0xFF), static_cast<uint8_t>(version >> 8));
  if (command == 100) {
    // The selection stays until the next 100, so repeated 101 commands write the same cell;
    // nothing advances it.
    selected = data;
    return Answer(data, memory[data]);
  }
  if (command == 101) {
    if (unwritable.count(selected)) return LineReply{};
    memory[selected] = data;
    // The write that brings the count to 0 is still answered; silence begins with the next
    // command.
    if (writes_left > 0) --writes_left;
    return Answer(selected, data);
  }
  if (echo_commands.count(command)) {
    const uint8_t echo = fault == Fault::kWrongEcho ? static_cast<uint8_t>(address + 1) : address;
    return Answer(echo, data);
  }
  std::pair<uint8_t, uint8_t> value{0, 0};
  if (auto h = handlers.find(command); h != handlers.end()) {
    value = h->second(*this, data);
  } else if (auto m = memory_answers.find({command, data}); m != memory_answers.end()) {
    // The second cell wraps: after 255 comes 0.
    value = {memory[m->second], memory[static_cast<uint8_t>(m->second + 1)]};
  } else if (auto it = answers_by_data.find({command, data}); it != answers_by_data.end()) {
    value = it->second;
  } else if (auto jt = answers.find(command); jt != answers.end()) {
    value = jt->second;
  }
  // A linear congruential step, so the same starting noise gives the same false values again. The
  // handler has already run, so its stores stand; the fixed commands and echoes above returned
  // earlier and keep their true values.
  if (fault == Fault::kBadValues) {
    noise = noise * 1103515245u + 12345u;
    value = {static_cast<uint8_t>(noise >> 16), static_cast<uint8_t>(noise >> 24)};
  }
  return Answer(value.first, value.second);
}

namespace {

// A block of `id` and `version` at `address` with its memory filled.
std::shared_ptr<BlockState> NewBlock(uint8_t address, uint8_t id, uint16_t version, uint8_t fill) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(fill);
  return s;
}

}  // namespace

// The id and version are copied now, so a later change of state->id shows in the answer to 255 but
// not in the device's own field. Each command's lambda holds the shared pointer, which keeps the
// state alive as long as the device.
LineDevice BlockDevice(std::shared_ptr<BlockState> state) {
  LineDevice d;
  d.id = state->id;
  d.version = state->version;
  // The counter is an int because a uint8_t would wrap at 255 and the loop would never end.
  for (int c = 0; c < 256; ++c) {
    const auto command = static_cast<uint8_t>(c);
    d.commands[command] = [state, command](uint8_t data) { return state->Reply(data, command); };
  }
  return d;
}

std::shared_ptr<BlockState> UoBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 150, version, 0xFF);
  s->answers[2] = {21, 0x03};
  s->answers[1] = {0, 0x02};
  return s;
}

std::shared_ptr<BlockState> EgzBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 15, version, 0);
  s->answers[2] = {21, 0};
  s->answers_by_data[{10, 1}] = {0, 200};
  s->answers[3] = {50, 12};
  s->answers[4] = {60, 14};
  // The thresholds kept at memory 200 (left) and 201 (right): command 7
  // reports them, 5 and 6 set one each and echo the line address.
  s->memory[200] = 40;
  s->memory[201] = 60;
  // One entry covers both thresholds, since the answer takes cell 200 and the one after it: {40,
  // 60} at the start.
  s->memory_answers[{7, 0}] = 200;
  for (const uint8_t command : {uint8_t{5}, uint8_t{6}})
    s->handlers[command] = [command](BlockState& b, uint8_t data) {
      b.memory[command == 5 ? 200 : 201] = data;
      // A handler's command does not reach the echo branch of Reply, so the wrong-echo fault has
      // to be applied here. The threshold is stored in either case.
      const uint8_t echo = b.fault == BlockState::Fault::kWrongEcho ? static_cast<uint8_t>(b.address + 1) : b.address;
      return std::pair<uint8_t, uint8_t>{echo, data};
    };
  s->memory[36] = 0x14;
  s->memory[37] = 0xEB;
  s->memory[100] = 0x20;
  s->memory[102] = 0x20;
  s->memory_answers[{90, 38}] = 100;
  s->memory_answers[{90, 40}] = 102;
  s->memory_answers[{90, 54}] = 36;
  s->answers_by_data[{90, 75}] = {9, 0};
  s->answers_by_data[{90, 73}] = {3, 14};
  // Each n takes a group of five data values, of which the first, second and fourth are set: n = 1
  // uses 117, 118 and 120. The last one is 190, so the byte does not overflow.
  for (int n = 0; n < 16; ++n) {
    s->answers_by_data[{90, static_cast<uint8_t>(112 + 5 * n)}] = {static_cast<uint8_t>(n), static_cast<uint8_t>(10 + n)};
    s->answers_by_data[{90, static_cast<uint8_t>(113 + 5 * n)}] = {static_cast<uint8_t>(10 + n), static_cast<uint8_t>(20 + n)};
    s->answers_by_data[{90, static_cast<uint8_t>(115 + 5 * n)}] = {static_cast<uint8_t>(30 + n), static_cast<uint8_t>(40 + n)};
  }
  return s;
}

std::shared_ptr<BlockState> ZsfBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 42, version, 0xFF);
  s->memory[9] = 85;
  s->memory[10] = 0x0F;
  s->memory[11] = 0xF0;
  const uint8_t eser[8] = {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35};
  for (int i = 0; i < 8; ++i) s->memory[24 + i] = eser[i];
  const uint8_t serial[4] = {9, 16, 0, 231};
  for (int i = 0; i < 4; ++i) s->memory[32 + i] = serial[i];
  for (int n = 0; n < 8; ++n) {
    // The index sits in the top three bits of the data: n = 7 gives 224.
    s->answers_by_data[{1, static_cast<uint8_t>(32 * n)}] = {0, 20};
    s->answers_by_data[{5, static_cast<uint8_t>(n)}] = {0, static_cast<uint8_t>(n)};
  }
  // These two replace entries the loop has just written, so they must come after it.
  s->answers_by_data[{1, 0}] = {0x80, 0x19};
  s->answers_by_data[{1, 32}] = {0, 0x81};
  s->answers[2] = {0x05, 0};
  s->answers[10] = {0, 145};
  s->answers[244] = {0, 31};
  return s;
}

std::shared_ptr<BlockState> Lbn8Block(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 34, version, 0xFF);
  s->answers[5] = {0x81, 0x03};
  s->answers_by_data[{10, 1}] = {0, 200};
  return s;
}

std::shared_ptr<BlockState> TuoBlock(uint8_t address, uint8_t id, uint16_t version) {
  auto s = NewBlock(address, id, version, 0xFF);
  const uint8_t eser[8] = {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35};
  for (int i = 0; i < 8; ++i) s->memory[24 + i] = eser[i];
  const uint8_t serial[4] = {9, 16, 0, 231};
  for (int i = 0; i < 4; ++i) s->memory[32 + i] = serial[i];
  // The relay byte lives in memory 200 (a 0 bit = relay on).
  s->memory[200] = 0xFE;
  // Reads back what command 3 stored, so a relay change shows in the next status. The starting
  // 0xFE has only bit 0 clear: relay 0 on, the others off.
  s->handlers[2] = [](BlockState& b, uint8_t) { return std::pair<uint8_t, uint8_t>{0x05, b.memory[200]}; };
  s->handlers[3] = [](BlockState& b, uint8_t data) {
    b.memory[200] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->answers[1] = {0x05, 23};
  for (int n = 0; n < 8; ++n) s->answers_by_data[{4, static_cast<uint8_t>(n)}] = {0, static_cast<uint8_t>(10 * (n + 1))};
  s->answers_by_data[{10, 1}] = {0, 188};
  s->answers_by_data[{10, 0}] = {0, 220};
  s->answers[200] = {8, 8};
  return s;
}

std::shared_ptr<BlockState> ZmiBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 60, version, 0xFF);
  // The fill left 0xFF here; both cells must start at 0 because command 2 reports them as they
  // are.
  s->memory[201] = 0;
  s->memory[202] = 0;
  s->answers[1] = {0x41, 0xF6};
  // Commands 3 and 4 each set one of the two bytes, and this one answers them together.
  s->handlers[2] = [](BlockState& b, uint8_t) { return std::pair<uint8_t, uint8_t>{b.memory[201], b.memory[202]}; };
  s->handlers[3] = [](BlockState& b, uint8_t data) {
    b.memory[201] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->handlers[4] = [](BlockState& b, uint8_t data) {
    b.memory[202] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  return s;
}

std::shared_ptr<BlockState> GevBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 82, version, 0xFF);
  s->memory[10] = 1;
  const uint8_t serial[4] = {9, 16, 0, 231};
  for (int i = 0; i < 4; ++i) s->memory[32 + i] = serial[i];
  s->memory[62] = 0xE4;
  s->memory[63] = 0x0F;
  const uint8_t channel1[12] = {0xE8, 0x03, 0, 0, 0, 0, 0xD0, 0x07, 0x00, 0x00, 0x20, 0x41};
  for (int i = 0; i < 12; ++i) s->memory[64 + i] = channel1[i];
  const uint8_t channel2[6] = {0xE8, 0x03, 0x00, 0x00, 0x20, 0x41};
  for (int i = 0; i < 6; ++i) s->memory[88 + i] = channel2[i];
  for (int c = 0; c < 8; ++c) {
    const int code = 1500 + c;
    // High byte first: 1500 is 0x05DC, so channel 0 gives {0x05, 0xDC}.
    s->answers_by_data[{3, static_cast<uint8_t>(c)}] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  }
  s->answers[10] = {0, 100};
  // The converter answers the channel asked before.
  auto previous = std::make_shared<int>(0);
  // The handler looks up the table entries itself, one request late: asking 2, 5, 5 answers
  // channels 0, 2, 5, so a reader must ask once more to get the channel it wants. Data 255 answers
  // {1, 0} and leaves the remembered channel alone. A remembered channel above 7 has no entry and
  // gives {0, 0}.
  s->handlers[3] = [previous](BlockState& b, uint8_t data) {
    if (data == 255) return std::pair<uint8_t, uint8_t>{1, 0};
    const auto it = b.answers_by_data.find({3, static_cast<uint8_t>(*previous)});
    *previous = data;
    return it == b.answers_by_data.end() ? std::pair<uint8_t, uint8_t>{0, 0} : it->second;
  };
  return s;
}

std::shared_ptr<BlockState> MzrPanelBlock(uint8_t address, std::shared_ptr<UvlLoopPanel> panel, uint8_t id) {
  auto s = NewBlock(address, id, 0x0101, 0xFF);
  // Each command 4 carries one byte to the panel and one back. Normally the byte back is the one
  // sent before; a queued answer takes its place until it is used up.
  s->handlers[4] = [panel](BlockState&, uint8_t byte) {
    UvlLoopPanel& p = *panel;
    if (!p.plugged) return std::pair<uint8_t, uint8_t>{0, 0x02};
    uint8_t reply = p.previous;
    if (!p.pending.empty()) {
      reply = p.pending.front();
      p.pending.erase(p.pending.begin());
    } else if (p.echo_wrong) {
      // Spoils the echo only; queued answer bytes go out unchanged.
      reply = static_cast<uint8_t>(reply ^ 1);
    }
    // Queued after this call's reply was chosen, so 0x14 itself still gets the earlier byte and
    // the next four calls fetch the answer. With status 5 and second 3 those are 0x14, 5, 3, 8.
    // Another 0x14 is ignored while bytes are left in the queue.
    if (byte == 0x14 && p.pending.empty())
      p.pending = {0x14, p.status, p.second, static_cast<uint8_t>(p.status + p.second + (p.bad_sum ? 1 : 0))};
    p.previous = byte;
    return std::pair<uint8_t, uint8_t>{reply, 0};
  };
  return s;
}

// Encodes value as mantissa * 2^exponent, two signed 16-bit numbers, high byte first. frexp gives
// a fraction below 1 in size, so scaling by 32768 stays within 16 bits, and the exponent drops by
// 15 to make up for it. For 1.0 the fraction is 0.5 and e is 1: mantissa 16384, exponent -14,
// bytes 40 00 FF F2. Digits beyond the mantissa are cut off, not rounded.
std::array<uint8_t, 4> Egz5ThresholdBytes(double value) {
  int e = 0;
  const double f = std::frexp(value, &e);
  const auto m = static_cast<uint16_t>(static_cast<int16_t>(std::trunc(f * 32768)));
  const auto x = static_cast<uint16_t>(static_cast<int16_t>(e - 15));
  return {static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)};
}

// Zones 0 to 15 take cells 32 to 95, four each. All four bytes change under one lock, so
// Egz5Threshold never sees half of a new value.
void SetEgz5Threshold(BlockState& state, int zone, double value) {
  const auto bytes = Egz5ThresholdBytes(value);
  std::lock_guard<std::mutex> lock(state.mutex);
  for (int i = 0; i < 4; ++i) state.memory[static_cast<size_t>(32 + 4 * zone + i)] = bytes[static_cast<size_t>(i)];
}

double Egz5Threshold(BlockState& state, int zone) {
  std::lock_guard<std::mutex> lock(state.mutex);
  const uint8_t* b = &state.memory[static_cast<size_t>(32 + 4 * zone)];
  // The casts to int16_t bring back the sign: FF F2 becomes -14, and 16384 * 2^-14 is 1.0 again.
  const auto mantissa = static_cast<int16_t>(b[0] << 8 | b[1]);
  const auto exponent = static_cast<int16_t>(b[2] << 8 | b[3]);
  return std::ldexp(static_cast<double>(mantissa), exponent);
}

std::shared_ptr<BlockState> Egz5Block(uint8_t address, uint16_t version) {
  // The first value is huge but still fits the format: 2^1010 is stored as 16384 * 2^996.
  static const double kDefaults[16] = {std::ldexp(1.0, 1010), 277776, 69444, 30864, 17361, 11111, 7716, 5668.5,
                                       3906, 2743, 1944, 1377, 1060.5, 721.5, 437.5, 343.5};
  auto s = NewBlock(address, 32, version, 0xFF);
  for (int n = 0; n < 16; ++n) {
    const auto bytes = Egz5ThresholdBytes(kDefaults[n]);
    for (int i = 0; i < 4; ++i) s->memory[32 + 4 * n + i] = bytes[i];
  }
  const uint8_t params[6] = {0, 1, 0, 0xFF, 0x5D, 0xC0};
  for (int i = 0; i < 6; ++i) s->memory[192 + i] = params[i];
  s->answers[2] = {0x01, 0x00};
  s->answers_by_data[{90, 160}] = {0, 0};
  for (int n = 0; n < 16; ++n) {
    const int signal = 100 * n;
    // Even data from 128 to 158, high byte first: n = 15 has signal 1500 and answers {0x05, 0xDC}.
    s->answers_by_data[{90, static_cast<uint8_t>(128 + 2 * n)}] = {static_cast<uint8_t>(signal >> 8),
                                                                   static_cast<uint8_t>(signal)};
  }
  s->answers_by_data[{15, 0}] = {0, 0};
  s->answers_by_data[{10, 1}] = {0, 200};
  s->answers[18] = {3, 2};
  return s;
}

std::shared_ptr<BlockState> DrbfBlock(uint8_t address, std::shared_ptr<DrbfPort> port, uint8_t id,
                                      uint16_t version) {
  using Answer = std::pair<uint8_t, uint8_t>;
  auto s = NewBlock(address, id, version, 0xFF);
  s->memory[18] = 1;
  const uint8_t serial[4] = {9, 16, 0, 231};
  for (int i = 0; i < 4; ++i) s->memory[32 + i] = serial[i];
  s->memory[200] = 0x05;
  s->memory[201] = 0x00;
  s->memory[202] = 0x00;
  s->answers_by_data[{8, 0}] = {0, 64};
  s->answers_by_data[{8, 1}] = {0x00, 0x01};
  s->answers_by_data[{8, 3}] = {0, 0};
  s->answers_by_data[{210, 1}] = {0, 200};
  s->answers_by_data[{240, 1}] = {0, 0};
  s->answers[60] = {0x21, 0};
  s->answers[77] = {5, 9};
  s->answers[32] = {0x05, 0};
  s->answers[61] = {0, 0};
  s->answers[5] = {0, 0};
  s->answers[62] = {0, 0};
  s->answers[68] = {0, 0};
  s->handlers[245] = [](BlockState& b, uint8_t data) {
    b.memory[18] = data;
    return Answer{0, 0};
  };
  // The port works as a loopback: bytes sent with command 7 are queued in received, where command
  // 3 finds them. An unplugged port drops the byte, but the answer is the same, so the sender
  // notices only when nothing comes back.
  s->handlers[7] = [port](BlockState&, uint8_t data) {
    if (!port->unplugged) port->received.push_back(data);
    return Answer{1, 0};
  };
  s->handlers[3] = [port](BlockState&, uint8_t) {
    if (port->received.empty()) return Answer{0, 0x02};
    const uint8_t b = port->received.front();
    port->received.erase(port->received.begin());
    // Evaluated after the erase, so 0x08 means that more bytes wait. Of two queued bytes the first
    // comes with 0x08 and the second with 0; the next read gives {0, 0x02}.
    return Answer{b, static_cast<uint8_t>(port->received.empty() ? 0 : 0x08)};
  };
  s->handlers[8] = [port](BlockState& b, uint8_t data) {
    if (data == 2) {
      const auto n = port->received.size();
      // Low byte first: 300 waiting bytes answer {0x2C, 0x01}.
      return Answer{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    }
    if (data == 0) return Answer{0, 64};
    if (data == 1) return Answer{0x00, 0x01};
    (void)b;
    return Answer{0, 0};
  };
  s->handlers[9] = [](BlockState& b, uint8_t) { return Answer{b.memory[200], 0}; };
  s->handlers[10] = [](BlockState& b, uint8_t data) {
    b.memory[200] = data;
    return Answer{0, 0};
  };
  s->handlers[11] = [](BlockState&, uint8_t) { return Answer{0, 0}; };
  s->handlers[64] = [](BlockState& b, uint8_t) { return Answer{b.memory[201], 0}; };
  s->handlers[65] = [](BlockState& b, uint8_t data) {
    b.memory[201] = data;
    return Answer{0, 0};
  };
  s->handlers[66] = [](BlockState&, uint8_t) { return Answer{0, 0}; };
  s->handlers[67] = [](BlockState& b, uint8_t data) {
    // Data 128 only asks for the stored bit; other data sets it from bit 0. Both answer the bit as
    // it then stands.
    if (data != 128) b.memory[202] = data & 1;
    return Answer{b.memory[202], 0};
  };
  s->handlers[61] = [port](BlockState&, uint8_t) {
    port->received.clear();
    return Answer{0, 0};
  };
  return s;
}

std::shared_ptr<BlockState> OkvBlock(uint8_t address, uint8_t id, uint16_t version) {
  auto s = NewBlock(address, id, version, 0);
  s->memory[201] = 50;
  s->memory[202] = 60;
  s->memory[205] = 1;
  s->memory[206] = 40;
  s->memory[207] = 45;
  using Pair = std::pair<uint8_t, uint8_t>;
  // Makes a handler that stores its data in one fixed cell. The cell number is captured by value,
  // as the handler outlives this call.
  auto store = [](uint8_t at) {
    return [at](BlockState& b, uint8_t data) {
      b.memory[at] = data;
      return Pair{0, 0};
    };
  };
  s->handlers[1] = store(200);
  s->handlers[3] = store(201);
  s->handlers[4] = store(202);
  s->handlers[16] = store(203);
  s->handlers[2] = [](BlockState& b, uint8_t) {
    const uint8_t switches = b.memory[200];
    // Only the bits of mask 0x31 come back from the byte command 1 stored. Cell 204 is added on
    // top, so a test can raise further bits by writing it.
    const auto bits = static_cast<uint8_t>((switches & 0x31) | b.memory[204]);
    return Pair{b.memory[205], bits};
  };
  s->handlers[7] = [](BlockState& b, uint8_t) { return Pair{b.memory[201], b.memory[202]}; };
  s->handlers[9] = [](BlockState& b, uint8_t) { return Pair{b.memory[206], b.memory[207]}; };
  s->handlers[11] = [](BlockState& b, uint8_t data) {
    b.memory[208] = data;
    return Pair{0, 0};
  };
  s->handlers[12] = [](BlockState& b, uint8_t data) {
    // Id 187 steps by one value per data, the others by two, and the number stored by command 11
    // adds 40 for each step. With that number 1, data 3 answers {43, 44} on id 187 and {46, 47}
    // otherwise.
    const int first = b.id == 187 ? data : 2 * data;
    const int shift = 40 * b.memory[208];
    return Pair{static_cast<uint8_t>(first + shift), static_cast<uint8_t>(first + 1 + shift)};
  };
  s->handlers[17] = [](BlockState& b, uint8_t) { return Pair{0, b.memory[203]}; };
  s->answers[14] = {20, 30};
  s->answers_by_data[{10, 0}] = {0xF4, 0x54};
  s->answers_by_data[{10, 1}] = {0xF4, 0x54};
  s->answers_by_data[{10, 2}] = {0x00, 0x85};
  s->answers_by_data[{10, 3}] = {0x80, 0x82};
  s->answers_by_data[{10, 4}] = {0, 140};
  return s;
}

std::shared_ptr<BlockState> Gpn2Block(uint8_t address, std::shared_ptr<Gpn2Model> model, uint16_t version) {
  auto s = NewBlock(address, 92, version, 0xFF);
  using Pair = std::pair<uint8_t, uint8_t>;
  s->handlers[1] = [model](BlockState&, uint8_t data) {
    // The counter number is in bits 2 to 4 of the data: 8 selects counter 2. The choice is kept
    // for commands 2 and 3, which must therefore follow command 1.
    model->selected = (data / 4) & 7;
    const uint32_t v = model->counters[static_cast<size_t>(model->selected)];
    return Pair{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  };
  s->handlers[2] = [model](BlockState&, uint8_t) {
    const uint32_t v = model->counters[static_cast<size_t>(model->selected)];
    return Pair{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  };
  s->handlers[3] = [model](BlockState&, uint8_t) {
    const uint32_t v = model->counters[static_cast<size_t>(model->selected)];
    // The four counter bytes added modulo 256: 0x01020304 gives 10. bad_check makes it one too
    // high.
    const auto sum = static_cast<uint8_t>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + (v >> 24) +
                                          (model->bad_check ? 1 : 0));
    return Pair{sum, 0};
  };
  for (int i = 0; i < 4; ++i)
    s->handlers[static_cast<uint8_t>(30 + i)] = [model, i](BlockState&, uint8_t data) {
      // Replaces byte i of the load value and keeps the other three, so commands 30 to 33 may come
      // in any order before 34.
      model->load = (model->load & ~(0xFFu << (8 * i))) | static_cast<uint32_t>(data) << (8 * i);
      return Pair{0, 0};
    };
  s->handlers[34] = [model](BlockState&, uint8_t data) {
    // Here the data is the plain counter number, not times four as in command 1. The load value is
    // kept, so it can be stored in several counters.
    model->counters[data & 7] = model->load;
    return Pair{0, 0};
  };
  return s;
}

std::shared_ptr<BlockState> LbnBlock(uint8_t address, uint8_t id, uint16_t version) {
  auto s = NewBlock(address, id, version, 0xFF);
  s->memory[32] = 200;
  s->memory[33] = 55;
  s->memory[250] = 0;
  s->memory[251] = 0;
  s->memory[252] = 0;
  s->answers[240] = {3, 0};
  s->answers[2] = {0x01, 0xE4};
  s->handlers[3] = [](BlockState& b, uint8_t data) {
    b.memory[250] = data;
    // The wrong-echo fault acts on command 3 alone; command 4 answers the true address.
    const uint8_t echo = b.fault == BlockState::Fault::kWrongEcho ? static_cast<uint8_t>(b.address + 1) : b.address;
    return std::pair<uint8_t, uint8_t>{echo, data};
  };
  s->handlers[4] = [](BlockState& b, uint8_t data) {
    b.memory[251] = data;
    return std::pair<uint8_t, uint8_t>{b.address, data};
  };
  // The later command's byte comes first: after 3 with 7 and 4 with 9 the answer is {9, 7}.
  s->handlers[5] = [](BlockState& b, uint8_t) { return std::pair<uint8_t, uint8_t>{b.memory[251], b.memory[250]}; };
  s->handlers[7] = [](BlockState& b, uint8_t data) {
    b.memory[252] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->answers_by_data[{10, 1}] = {0, 200};
  s->answers[89] = {0, 0};
  s->answers_by_data[{90, 47}] = {127, 30};
  s->answers_by_data[{90, 49}] = {40, 50};
  s->answers_by_data[{90, 51}] = {60, 70};
  s->answers_by_data[{90, 53}] = {80, 0};
  s->answers_by_data[{90, 45}] = {0, 175};
  s->answers[11] = {0, 0x20};
  s->answers[1] = {21, 0x41};
  // Both commands change the id that Reply gives to command 255 from then on.
  for (uint8_t command : {uint8_t{103}, uint8_t{246}})
    s->handlers[command] = [](BlockState& b, uint8_t data) {
      b.id = data;
      return std::pair<uint8_t, uint8_t>{0, 0};
    };
  return s;
}

std::shared_ptr<BlockState> AozrBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 113, version, 0xFF);
  s->memory[200] = 0x00;
  s->memory[201] = 0x00;
  s->memory[202] = 0;
  s->memory[203] = 0xFF;  // no measurement started
  s->memory[204] = 15;
  s->memory[205] = 3;
  s->memory[206] = 1;
  auto status = [](BlockState& b) { return std::pair<uint8_t, uint8_t>{b.memory[200], b.memory[201]}; };
  // Command 1 answers the status before it sets the call LED.
  s->handlers[1] = [status](BlockState& b, uint8_t data) {
    // Taken before the store; reading the status afterwards would already show the new bit.
    const auto before = status(b);
    b.memory[200] = static_cast<uint8_t>((b.memory[200] & ~0x04) | (data & 0x04));
    return before;
  };
  s->handlers[2] = [status](BlockState& b, uint8_t) { return status(b); };
  s->handlers[3] = [](BlockState& b, uint8_t data) {
    // The data bits are spread over both status bytes: bit 2 goes to 0x02 of cell 200, bits 1 and
    // 0 keep their places in cell 201. Data 6 sets 0x02 in each and clears 0x01 in cell 201.
    b.memory[200] = static_cast<uint8_t>((b.memory[200] & ~0x02) | ((data & 4) ? 0x02 : 0));
    b.memory[201] = static_cast<uint8_t>((b.memory[201] & ~0x03) | ((data & 2) ? 0x02 : 0) | ((data & 1) ? 0x01 : 0));
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->handlers[4] = [](BlockState& b, uint8_t data) {
    b.memory[202] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->handlers[8] = [](BlockState& b, uint8_t data) {
    b.memory[203] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->handlers[11] = [](BlockState& b, uint8_t) {
    // Command 8 chooses what is read: 1 gives cell 204 (15) and 0 gives cell 205 (3). Anything
    // higher, the starting 0xFF included, answers {255, 0}.
    if (b.memory[203] > 1) return std::pair<uint8_t, uint8_t>{255, 0};
    return std::pair<uint8_t, uint8_t>{0, b.memory[b.memory[203] == 1 ? 204 : 205]};
  };
  s->answers_by_data[{10, 1}] = {0, 200};
  s->handlers[244] = [](BlockState& b, uint8_t) { return std::pair<uint8_t, uint8_t>{0, b.memory[206]}; };
  s->handlers[245] = [](BlockState& b, uint8_t data) {
    b.memory[206] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  return s;
}

std::shared_ptr<BlockState> TuorBlock(uint8_t address, uint16_t version) {
  auto s = NewBlock(address, 49, version, 0xFF);
  const uint8_t serial[8] = {0x28, 0x41, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0x3D};
  for (int i = 0; i < 8; ++i) s->memory[24 + i] = serial[i];
  s->memory[200] = 0x0E;
  s->memory[201] = 0x05;
  // Cell 200 is the byte command 3 writes; it comes back as the second answer.
  s->handlers[2] = [](BlockState& b, uint8_t) { return std::pair<uint8_t, uint8_t>{b.memory[201], b.memory[200]}; };
  s->handlers[3] = [](BlockState& b, uint8_t data) {
    b.memory[200] = data;
    return std::pair<uint8_t, uint8_t>{0, 0};
  };
  s->answers[1] = {0, 23};
  s->answers[10] = {0, 200};
  return s;
}

// Takes one byte of a serial exchange and returns the byte sent back with it. In idle mode the
// byte is a command; 0x35, 0x36, 0x41 and 0x48 open an exchange that runs over the following
// calls, with got collecting its bytes. An exchange goes back to idle only at its last byte, so a
// caller who stops halfway leaves the unit waiting there.
std::pair<uint8_t, uint8_t> OmvrUnit::Take(uint8_t byte) {
  const uint8_t flag = error_flag ? 1 : 0;
  auto echo = [this] {
    auto it = wrong_echo.find(previous);
    return it == wrong_echo.end() ? previous : it->second;
  };
  std::pair<uint8_t, uint8_t> reply{0, flag};
  switch (mode) {
    case Mode::kIdle:
      // Each exchange starts from idle, so its first byte always becomes got[0].
      got.clear();
      switch (byte) {
        case 0x35: mode = Mode::kRead; break;
        case 0x36: mode = Mode::kWrite; break;
        case 0x41: mode = Mode::kRam; break;
        case 0x48:
          mode = Mode::kBell;
          bell_left = bell_wait;
          break;
        case 0x21: reply.first = status; break;
        case 0x22: reply.first = state; break;
        case 0x40: reply.first = line; break;
        case 0x23:
          // Clears the top bit of state and the low three bits of line; the reply stays 0.
          state &= 0x7F;
          line &= 0xF8;
          break;
        default: break;
      }
      break;
    case Mode::kRead: {
      got.push_back(byte);
      const auto size = got.size();
      // On the first byte got[1] does not exist yet; the address is not used before the fourth.
      const auto at = static_cast<uint16_t>(got[0] | (got.size() > 1 ? got[1] << 8 : 0));
      // Twenty bytes follow 0x35. The first three get echoes, the 4th to 19th fetch the 16 cells
      // from the address on, and the 20th the sum of both address bytes and the data. Only the
      // first two bytes sent matter; the rest just move the reply along. Addresses wrap at 65536.
      if (size <= 3) {
        reply.first = echo();
      } else if (size <= 19) {
        reply.first = memory[static_cast<uint16_t>(at + size - 4)];
      } else {
        uint8_t sum = static_cast<uint8_t>(got[0] + got[1]);
        for (int i = 0; i < 16; ++i) sum = static_cast<uint8_t>(sum + memory[static_cast<uint16_t>(at + i)]);
        reply.first = sum;
        mode = Mode::kIdle;
      }
      break;
    }
    case Mode::kWrite:
      got.push_back(byte);
      // The bytes are address low, address high, value and check; a fifth fetches the result.
      // Nothing is stored before that fifth byte.
      if (got.size() <= 4) {
        reply.first = echo();
      } else {
        const auto check = static_cast<uint8_t>(got[0] + got[1] + got[2]);
        // A wrong check leaves the memory as it was, yet the reply is the computed sum in both
        // cases. Writing 5 at 0x0210 needs the check 0x10 + 0x02 + 0x05 = 0x17.
        if (check == got[3]) memory[static_cast<uint16_t>(got[0] | got[1] << 8)] = got[2];
        reply.first = check;
        mode = Mode::kIdle;
      }
      break;
    case Mode::kRam:
      got.push_back(byte);
      if (got.size() <= 3) {
        reply.first = echo();
      } else {
        reply.first = ram[got[0]];
        mode = Mode::kIdle;
      }
      break;
    case Mode::kBell:
      // With bell_wait = 2 the two calls after 0x48 answer {0, 1}, and the third gives bell_level
      // and ends the exchange.
      if (bell_left > 0) {
        --bell_left;
        reply.second = 1;
      } else {
        reply.first = bell_level;
        mode = Mode::kIdle;
      }
      break;
  }
  // Set last, because echo() must still see the byte of the call before: the first byte after 0x35
  // is answered with 0x35.
  previous = byte;
  return reply;
}

std::shared_ptr<BlockState> OmvrBlock(uint8_t address, std::shared_ptr<OmvrUnit> unit, uint16_t version) {
  auto s = NewBlock(address, 9, version, 0xFF);
  // The unit is shared with the caller, who can set its status or faults while the block is in
  // use.
  s->handlers[4] = [unit](BlockState&, uint8_t data) { return unit->Take(data); };
  return s;
}

}  // namespace sim
