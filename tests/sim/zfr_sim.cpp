/*
 * Answers the line commands of a lift dispatch block from one shared ZfrState. ZfrDevice puts a
 * handler on every command byte; each locks the state's mutex and calls Handle, which reads or
 * changes the state. Commands 20 and 21 pass their byte on to LkTakes, which gathers bytes into
 * sequences across calls, so the outcome of a transfer depends on those before it. An empty reply
 * stands for no answer.
 */
#include "sim/zfr_sim.h"

#include <utility>

namespace sim {

namespace {

// Looks up with find, since operator[] would insert a zero word at each address read and spoil the
// 0xFFFF of absent words.
uint16_t Word(const std::map<uint16_t, uint16_t>& words, uint16_t at) {
  const auto it = words.find(at);
  return it == words.end() ? 0xFFFF : it->second;
}

// One byte into the ЛК's command sequences; the byte it outputs.
uint8_t LkTakes(ZfrState& s, uint8_t in) {
  // The usual output is the byte of the transfer before; the branches below replace it where a
  // sequence returns data. F1 02 41 on the usual block outputs the previous byte, F1, then 90.
  uint8_t out = s.last_in;
  std::vector<uint8_t>& q = s.sequence;
  if (q.empty()) {
    if (in == 0xF1 || in == 0xF0 || in == 0xF5 || in == 0xF6 || in == 0xF4) q.push_back(in);
  } else {
    q.push_back(in);
    const uint8_t head = q.front();
    if (head == 0xF1 && q.size() == 3) {
      out = s.params[q[1]];
      q.clear();
    } else if (head == 0xF0 && q.size() == 2 && (in == 0xFA || in == 0xFB)) {
      if (in == 0xFA) ++s.lk_resets;
      else ++s.lift_stops;
      q.resize(1);  // F0 FA FA FA: each FA again
    } else if (head == 0xF0 && q.size() == 5 && in == 0xF3) {
      out = 0;
    } else if (head == 0xF0 && q.size() == 7) {
      if (in == 0x41) s.params[q[1]] = q[5];
      q.clear();
    } else if (head == 0xF5 && q.size() == 5) {
      // Five bytes are enough for the address, but the sequence stays open until the seventh for
      // the high byte. F5 00 F8 01 F9 FF 41 on the usual block outputs 0x0A at F9 and 0x12 at 41.
      s.selected_word = static_cast<uint16_t>(q[1] << 8 | q[3]);
      out = static_cast<uint8_t>(Word(s.lk_words, s.selected_word));
    } else if (head == 0xF5 && q.size() == 7) {
      out = static_cast<uint8_t>(Word(s.lk_words, s.selected_word) >> 8);
      q.clear();
    } else if (head == 0xF6 && q.size() == 4) {
      s.lk_words[s.selected_word] = static_cast<uint16_t>(q[1] | q[3] << 8);
      q.clear();
    } else if (head == 0xF4 && q.size() == 5) {
      s.outputs = q[1];
      s.lk_queries[127] = q[1];
      q.clear();
    }
  }
  s.last_in = in;
  return out;
}

LineReply Handle(ZfrState& s, uint8_t command, uint8_t data) {
  // Zero is tested before the countdown, so a value of 2 lets two commands through and then
  // silences all; a negative value is left alone and never runs out.
  if (s.answers_left == 0) return {};
  if (s.answers_left > 0) --s.answers_left;
  ++s.taken;
  switch (command) {
    case 255: return Answer(0, s.id);
    case 248: return Answer(s.ks_version, 0);
    case 100:
      if (const auto lost = s.lost_register_reads.find(data); lost != s.lost_register_reads.end() && lost->second > 0) {
        // Returning before the selection changes means a 101 sent next still writes the register
        // selected earlier.
        --lost->second;
        return {};
      }
      s.selected_register = data;
      return Answer(0, s.registers[data]);
    case 101:
      s.registers[s.selected_register] = data;
      return Answer(0, data);
    case 120:
      // Replaces the high half only; 121 then sets the low half and reads, so 120 with 0 and 121
      // with 3 answer 0x05 and 0x39 on the usual block.
      s.ks_selected_word = static_cast<uint16_t>(data << 8 | (s.ks_selected_word & 0xFF));
      return Answer(0, 0);
    case 121: {
      s.ks_selected_word = static_cast<uint16_t>((s.ks_selected_word & 0xFF00) | data);
      const uint16_t w = Word(s.ks_words, s.ks_selected_word);
      return Answer(static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8));
    }
    case 122:
      s.ks_value_high = data;
      return Answer(0, 0);
    case 123:
      s.ks_words[s.ks_selected_word] = static_cast<uint16_t>(s.ks_value_high << 8 | data);
      return Answer(0, 0);
    case 7: return Answer(s.line_sample, 0);
    case 1:
      return Answer(s.inputs1, static_cast<uint8_t>((s.inputs2 & ~0x02) | (s.lk_present ? 0x02 : 0)));
    case 2: return Answer(s.event, static_cast<uint8_t>(s.temperature));
    case 5: return Answer(s.alarms1, s.alarms2);
    case 10: return Answer(s.speed1, s.speed2);
    case 11: return Answer(s.ig_raw, s.ig_flags);
    case 14: return data < 6 ? Answer(s.ukl[data].first, s.ukl[data].second) : Answer(0, 255);
    case 17: return Answer(s.ukl_divisor, 0);
    case 18:
      s.ukl_divisor = data;
      s.controls.emplace_back(command, data);
      return Answer(0, 0);
    case 16:
      if (data < 4) return Answer(s.touch_key[2 * data], s.touch_key[2 * data + 1]);
      if (data == 4) return Answer(s.touch_crc, 0);
      if (data <= 8) {
        const size_t i = data - 5;
        // Answer 1 of data 5 is also the reader number of the last touch.
        return Answer(s.touch_code[2 * i], s.touch_code[2 * i + 1]);
      }
      return {};
    case 8:
      s.test_kind = data & 1;
      s.controls.emplace_back(command, data);
      return Answer(0, 0);
    case 13: return s.measure_fails ? Answer(255, 0) : Answer(0, s.test_levels[s.test_kind]);
    case 57: return Answer(0, 0);
    case 22:
      s.talk = data;
      return Answer(0, 0);
    case 23: return Answer(s.talk, 0);
    case 9:
    case 15:
    case 58:
    case 56:
      s.controls.emplace_back(command, data);
      return Answer(0, 0);
    case 52:
      // Recorded before the lost answer, so a call that gets no reply is in controls too, and its
      // repeat adds a second entry.
      s.controls.emplace_back(command, data);
      if (s.busy_call_answers > 0) {
        --s.busy_call_answers;
        return {};
      }
      return Answer(0, 0);
    case 244: return Answer(0, s.threshold);
    case 245:
      s.threshold = data;
      return Answer(0, 0);
    case 3:
      if (data == 0) ++s.power_restarts;
      return Answer(0, 0);
    case 247:
      ++s.ks_restarts;
      return Answer(0, 0);
    case 4: {
      if (!s.lk_present) return Answer(0, 0);
      uint8_t value = 0;
      switch (data) {
        case 65: value = 0xAA; break;
        case 101: value = s.lk_version; break;
        case 108: value = s.lk_state; break;
        case 109: value = s.supply_sample; break;
        default: {
          const auto it = s.lk_queries.find(data);
          if (it != s.lk_queries.end()) value = it->second;
          break;
        }
      }
      return Answer(value, 1);
    }
    case 19:
      s.last_channel_command = 0;
      // Drops a half-sent sequence so the next byte can be a head; last_in stays, so the first
      // transfer still outputs the last byte of the earlier channel.
      s.sequence.clear();
      return Answer(0, 0);
    case 20:
    case 21: {
      if (!s.lk_present) return Answer(0, 0);
      // The same command again is the transfer repeated: its answer again.
      const uint8_t out = LkTakes(s, data);
      s.last_channel_command = command;
      return Answer(out, 1);
    }
    case 129:
      if (s.ks_version < 100) return {};
      s.load_address = 0x2100;
      s.reading_back = !s.loaded.empty();
      s.read_back = 0;
      return Answer(0, 0);
    case 130:
    case 131: {
      s.loaded.push_back(data);
      ++s.load_address;
      // A spoiled answer takes the byte and the address step back, so the sender can repeat the
      // byte without a gap or duplicate. Normally the first byte is answered 0x01, 0x21 for
      // 0x2101.
      if (s.wrong_load_answers > 0) {
        --s.wrong_load_answers;
        s.loaded.pop_back();
        --s.load_address;
        return Answer(0, 0);
      }
      return Answer(static_cast<uint8_t>(s.load_address), static_cast<uint8_t>(s.load_address >> 8));
    }
    case 132:
    case 133: {
      auto at = [&](size_t i) -> uint8_t { return i < s.loaded.size() ? s.loaded[i] : 0xFF; };
      uint8_t low = at(s.read_back), high = at(s.read_back + 1);
      if (s.corrupt_read_back && s.read_back == 0) low ^= 0x5A;
      s.read_back += 2;
      return Answer(low, high);
    }
    default: return {};
  }
}

}  // namespace

LineDevice ZfrDevice(std::shared_ptr<ZfrState> state) {
  LineDevice d;
  // Copied once, so the ID and version must be set in the state before this call.
  d.id = state->id;
  d.version = state->ks_version;
  // An int counter, as a uint8_t would wrap at 255 and never end the loop. Unknown commands get a
  // handler too; Handle counts them and leaves them unanswered.
  for (int c = 0; c < 256; ++c) {
    const uint8_t command = static_cast<uint8_t>(c);
    d.commands[command] = [state, command](uint8_t data) {
      std::lock_guard<std::mutex> lock(state->mutex);
      return Handle(*state, command, data);
    };
  }
  return d;
}

std::shared_ptr<ZfrState> UsualZfr(uint8_t address) {
  auto s = std::make_shared<ZfrState>();
  s->params.fill(0);
  s->params[0] = 90;
  s->params[1] = 255;
  s->params[2] = 90;
  // The thresholds 240, 71 and 54 are held as complements 15, 184 and 201. With the trip time 5
  // they sum to 405, whose low byte 149 is the checksum in byte 6.
  s->params[3] = 15;
  s->params[4] = 184;
  s->params[5] = 201;
  s->params[10] = 5;
  s->params[6] = 149;
  s->params[7] = 0xDC;
  s->params[8] = 0xF0;
  s->params[9] = 60;
  s->params[11] = 90;
  s->params[16] = address;
  s->params[17] = static_cast<uint8_t>(address ^ 0xFF);
  s->params[18] = 140;
  s->params[19] = 255;
  s->params[20] = 20;
  s->params[21] = 12;
  s->params[32] = 9;
  s->params[33] = 62;
  s->params[34] = 18;
  s->params[35] = 125;
  s->params[36] = static_cast<uint8_t>(9 + 62 + 18 + 125);
  for (int i = 37; i <= 43; ++i) s->params[i] = 100;
  s->params[127] = 1;
  s->registers[0] = 100;
  s->registers[9] = 7;
  s->registers[12] = 255;
  s->registers[13] = 255;
  s->lk_words[1] = 0x120A;
  s->lk_words[3] = 0x3005;
  s->ks_words[1] = 0x120A;
  s->ks_words[3] = 0x3905;
  return s;
}

}  // namespace sim
