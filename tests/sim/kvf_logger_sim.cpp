/*
 * Plays the logger's side of the serial link. Take collects incoming bytes, cuts them into whole
 * requests by the letter's length, drops those with a bad sum and hands the rest to Answer. Answer
 * reads or changes the public state and builds its reply through Fixed or Variable, which add the
 * checksum and apply the frame faults; silence and delay are applied afterwards in Take. Modem and
 * server replies are queued by ModemCommand and ServerData until later V, R and T requests fetch
 * them. Nothing here locks, so calls and state changes must not overlap between threads.
 */
#include "sim/kvf_logger_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

namespace {

uint8_t KvfSimSum(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Low byte first whatever the host's order: 19200 (0x4B00) is stored as 00 4B 00 00.
void KvfSimPut32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t KvfSimGet32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// Clears the whole field and copies at most size - 1 characters, so a terminating zero always
// remains. The size must be at least 1, since size - 1 would wrap at 0.
void KvfSimText(uint8_t* at, size_t size, const char* text) {
  std::memset(at, 0, size);
  std::memcpy(at, text, std::min(std::strlen(text), size - 1));
}

// The request length by its letter (0: not known yet, -1: no such command).
int KvfSimRequestLength(const std::vector<uint8_t>& bytes) {
  // Reads the first byte unchecked, so the caller must not pass an empty buffer.
  switch (bytes[0]) {
    case 'C': case 'D': case 'E': case 'J': case 'Q': case 'R': case 'S': case 'T':
      return 2;
    case 'M': case 'V':
      return 3;
    case 'H':
      return 6;
    case 'Z':
      return 7;
    case 'F':
      return 10;
    case 'U':
      return 79;
    case 'X':
      return 98;
    case 'A':
      return 132;
    case 'W':
      return 242;
    // Five data bytes make a length of 8. A length of 3 means no data, and anything smaller could
    // not hold the frame itself.
    case 'L': case 'N': case 'P': case 'Y':
      // The length byte counts the letter, itself and the checksum.
      return bytes.size() < 2 ? 0 : bytes[1] < 3 ? -1 : bytes[1];
    default:
      return -1;
  }
}

}  // namespace

KvfLogger::KvfLogger() {
  uint8_t* m = main_block.data();
  KvfSimPut32(m + 0, 100234);                                      // serial number
  KvfSimPut32(m + 4, 0xFFFFFFFFu);                                 // production date not set
  KvfSimPut32(m + 8, 0xFFFFFFFFu);                                 // period erased
  KvfSimPut32(m + 12, 3000);
  KvfSimText(m + 16, 16, "Kvf");
  KvfSimText(m + 32, 64, "gks.example.org");
  KvfSimText(m + 96, 40, "logger7");
  KvfSimText(m + 136, 20, "s3cret");
  KvfSimPut32(m + 156, 0x00150081u);
  const uint8_t types[8] = {253, 254, 251, 255, 250, 247, 252, 247};
  std::memcpy(m + 160, types, 8);
  const uint8_t attribs[8] = {1, 6, 0, 0, 0, 0, 4, 0};
  std::memcpy(m + 168, attribs, 8);
  const float an[8] = {1241.0f, 1.5f, 200.0f, 150.0f, 100.0f, 10.0f, 1.0f, 0.5f};
  std::memcpy(m + 180, an, sizeof an);
  m[176] = 12;  // zero of U1
  m[212] = 120; // analog period
  // The value 1000, low byte first.
  m[214] = 0xE8, m[215] = 0x03;
  // The second value is signed: -5 is stored as 0xFB.
  m[216] = 50, m[217] = static_cast<uint8_t>(-5), m[218] = 25, m[219] = 10;
  m[220] = 60, m[222] = 20;
  const float mul[2] = {0.01f, 1.0f};
  std::memcpy(m + 224, mul, sizeof mul);
  m[232] = 255, m[233] = 255;
  for (int i = 234; i < 240; ++i) m[i] = static_cast<uint8_t>(0xA0 + i);
  uint8_t* x = interface_block.data();
  x[0] = 1;                      // MODBUS-RTU
  KvfSimPut32(x + 4, 19200);
  KvfSimPut32(x + 8, 14400);
  KvfSimPut32(x + 12, 17);
  for (int i = 80; i < 96; ++i) x[i] = static_cast<uint8_t>(i);
  for (auto& channel : channels) channel.fill(0xFF);
  // Channel 0 alone is set up; the other fifteen stay filled with 0xFF.
  uint8_t* c = channels[0].data();
  std::memset(c, 0, 76);
  c[0] = 0x10, c[2] = 0x26, c[3] = 0x2D;
  KvfSimText(c + 4, 8, "Temp1");
  KvfSimText(c + 12, 32, "supply");
  KvfSimText(c + 44, 8, "C");
  KvfSimText(c + 52, 16, "0.0");
  const double mul0 = 0.1;
  std::memcpy(c + 68, &mul0, 8);
  // Each pin record is the type, one further byte and a four-byte float. Here i only fills the
  // float's lowest byte, which gives each pin a different bit pattern.
  for (int i = 0; i < 8; ++i) pins[static_cast<size_t>(i)] = {types[i], 0, static_cast<uint8_t>(i), 0, 0, 0};
  const float volts = 4.25f;
  std::memcpy(&pins[0][2], &volts, 4);
  pins[2][1] = 1;
}

// Asking uses the fault up: with a count of 2 it fires twice, then switches itself off. A count of
// 0 or less never runs out. Call it only where the fault would really take effect, or a count is
// lost.
bool KvfLogger::FaultNow(Fault which) {
  if (fault != which) return false;
  if (fault_count > 0 && --fault_count == 0) fault = Fault::kNone;
  return true;
}

std::vector<uint8_t> KvfLogger::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (!pending_.empty()) {
    const int length = KvfSimRequestLength(pending_);
    // Drops one byte and tries again from the next, so the stream finds its way back to a command
    // letter after noise.
    if (length < 0 || length == 1) {
      pending_.erase(pending_.begin());
      continue;
    }
    // The rest of the request has not arrived; what is here stays in pending_ for the next call.
    if (length == 0 || pending_.size() < static_cast<size_t>(length)) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    // The whole frame is already removed, so its inner bytes are not searched for another request.
    if (KvfSimSum(request.data(), request.size()) != 0) continue;  // a broken request is not answered
    heard.push_back(request);
    std::vector<uint8_t> answer = Answer(request);
    if (answer.empty()) continue;
    // Answer has already run, so a silenced request is still recorded and its changes stay in
    // force.
    if (FaultNow(Fault::kSilent)) continue;
    // Blocks the calling thread. Answers gathered from the same chunk are returned together, so
    // they all wait, and several late ones add their delays.
    if (FaultNow(Fault::kLate)) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

std::vector<uint8_t> KvfLogger::Fixed(std::vector<uint8_t> frame) {
  // The negated sum brings the frame to 0 modulo 256: a lone Z (0x5A) gets 0xA6. The faults come
  // after this step so that the checksum does not cover up the damage.
  frame.push_back(static_cast<uint8_t>(0u - KvfSimSum(frame.data(), frame.size())));
  if (FaultNow(Fault::kWrongChecksum)) frame.back() = static_cast<uint8_t>(frame.back() + 1);
  if (FaultNow(Fault::kShort)) frame.pop_back();
  return frame;
}

std::vector<uint8_t> KvfLogger::Variable(uint8_t letter, const std::string& data) {
  // The total counts the letter, two length bytes and the checksum: 24 data bytes give 28, sent as
  // 1C 00.
  const size_t total = data.size() + 4;
  std::vector<uint8_t> frame{letter, static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
  frame.insert(frame.end(), data.begin(), data.end());
  // Done before the checksum is computed, so the frame still sums to 0 and only its announced
  // length is wrong.
  if (FaultNow(Fault::kGarbled)) {
    frame[1] = 0x05;  // 1029
    frame[2] = 0x04;
  }
  frame.push_back(static_cast<uint8_t>(0u - KvfSimSum(frame.data(), frame.size())));
  if (FaultNow(Fault::kWrongChecksum)) frame.back() = static_cast<uint8_t>(frame.back() + 1);
  return frame;
}

std::vector<uint8_t> KvfLogger::Answer(const std::vector<uint8_t>& r) {
  const uint8_t letter = r[0];
  switch (letter) {
    case 'C': {
      std::vector<uint8_t> frame{letter};
      frame.insert(frame.end(), main_block.begin(), main_block.end());
      return Fixed(frame);
    }
    case 'E': {
      std::vector<uint8_t> frame{letter};
      frame.insert(frame.end(), interface_block.begin(), interface_block.end());
      return Fixed(frame);
    }
    case 'M': {
      // A channel number past the sixteen records gets a question mark and the number back instead
      // of a record.
      if (r[1] >= 16) return Fixed({'?', r[1]});
      std::vector<uint8_t> frame{letter, r[1]};
      frame.insert(frame.end(), channels[r[1]].begin(), channels[r[1]].end());
      return Fixed(frame);
    }
    case 'S': {
      std::vector<uint8_t> frame{letter};
      for (const auto& pin : pins) frame.insert(frame.end(), pin.begin(), pin.end());
      return Fixed(frame);
    }
    case 'D':
      return Fixed({letter, static_cast<uint8_t>(adc1), static_cast<uint8_t>(adc1 >> 8), static_cast<uint8_t>(adc2),
                    static_cast<uint8_t>(adc2 >> 8), 0, 0, static_cast<uint8_t>(supply_mv),
                    static_cast<uint8_t>(supply_mv >> 8)});
    case 'J':
      return Fixed({letter, static_cast<uint8_t>(battery_mv), static_cast<uint8_t>(battery_mv >> 8),
                    static_cast<uint8_t>(supply_mv), static_cast<uint8_t>(supply_mv >> 8)});
    case 'H': {
      const uint32_t address = KvfSimGet32(&r[1]);
      std::vector<uint8_t> frame{letter, r[1], r[2], r[3], r[4]};
      for (uint32_t n = 0; n < 256; ++n) frame.push_back(static_cast<uint8_t>(address + n));
      return Fixed(frame);
    }
    case 'V': {
      // Only version reads use up the restart's silence; other requests are answered meanwhile.
      // The empty result makes Take send nothing and leaves the fault count alone.
      if (r[1] == 255 && restarting && restart_silent > 0) {
        --restart_silent;
        return {};
      }
      uint32_t value = 0;
      switch (r[1]) {
        case 2:
          value = (modem_powered ? 1u : 0u) | (modem_powered ? 4u : 0u);
          // Moves one held line to the readable queue, and does it before bit 3 is worked out, so
          // the same answer already announces it. A powered modem then gives 1 + 4 + 8 = 13.
          if (release_later_ && !modem_later_.empty()) {
            modem_out_.push_back(modem_later_.front());
            modem_later_.pop_front();
            release_later_ = false;
          }
          if (!modem_out_.empty()) value |= 8u;
          break;
        case 4:
          value = clock;
          break;
        case 5:
          value = sim_value;
          break;
        case 254:
          value = static_cast<uint32_t>(tcp_state);
          break;
        case 255:
          value = static_cast<uint32_t>(ver_minor) | static_cast<uint32_t>(ver_major) << 8 |
                  static_cast<uint32_t>(board_number) << 16 | static_cast<uint32_t>(board_kind) << 24;
          break;
        default:
          break;
      }
      // The shifted index wraps, so a read of 255 is answered as 0.
      std::vector<uint8_t> frame{letter, FaultNow(Fault::kWrongAddress) ? static_cast<uint8_t>(r[1] + 1) : r[1], 0,
                                 0, 0, 0};
      KvfSimPut32(&frame[2], value);
      return Fixed(frame);
    }
    case 'Z': {
      const uint32_t argument = KvfSimGet32(&r[2]);
      sets.emplace_back(r[1], argument);
      if (r[1] == 2) modem_powered = argument != 0;
      if (r[1] == 4) clock = argument;
      if (r[1] == 5) sim_value = argument;
      // Any other argument is acknowledged as well, but does not count as a save.
      if (r[1] == 253 && argument == save_word) ++flash_writes;
      return Fixed({letter});
    }
    case 'W':
      std::memcpy(main_block.data(), &r[1], main_block.size());
      return Fixed({letter});
    case 'X':
      std::memcpy(interface_block.data(), &r[1], interface_block.size());
      return Fixed({letter});
    case 'U':
      // An index of 16 or more stores nothing, yet is acknowledged like a valid one.
      if (r[1] < 16) std::memcpy(channels[r[1]].data(), &r[2], 76);
      return Fixed({letter});
    case 'N':
      // Skips the letter and length byte in front and the checksum at the end.
      ModemCommand(std::string(r.begin() + 2, r.end() - 1));
      return Fixed({letter});
    case 'Y':
      ServerData(std::vector<uint8_t>(r.begin() + 2, r.end() - 1));
      return Fixed({letter});
    case 'R': {
      std::string text;
      if (!modem_out_.empty()) {
        text = modem_out_.front();
        modem_out_.pop_front();
        // Reading the last queued answer is what allows a held line to appear at the next read of
        // value 2.
        if (modem_out_.empty()) release_later_ = true;
      }
      // The closing zero is sent even when nothing waits, so an empty queue gives a five-byte
      // frame.
      return Variable(letter, text + std::string(1, '\0'));
    }
    case 'T': {
      const std::string data = tcp_waiting;
      tcp_waiting.clear();
      return Variable(letter, data);
    }
    case 'Q': {
      const std::string data(rs_waiting.begin(), rs_waiting.end());
      rs_waiting.clear();
      return Variable(letter, data);
    }
    case 'P': {
      const std::vector<uint8_t> bytes(r.begin() + 2, r.end() - 1);
      // Without a device the bytes are acknowledged and dropped.
      if (rs_device) {
        const std::vector<uint8_t> back = rs_device(bytes);
        rs_waiting.insert(rs_waiting.end(), back.begin(), back.end());
      }
      return Fixed({letter});
    }
    case 'L': {
      std::vector<uint8_t> bytes(r.begin() + 2, r.end() - 1);
      // An index of -1 or one past the data leaves the bytes as sent.
      if (loop_byte.first >= 0 && static_cast<size_t>(loop_byte.first) < bytes.size())
        bytes[static_cast<size_t>(loop_byte.first)] = loop_byte.second;
      rs_waiting.insert(rs_waiting.end(), bytes.begin(), bytes.end());
      return Fixed({letter});
    }
    case 'A':
      firmware_blocks.emplace_back(static_cast<uint16_t>(r[1] | r[2] << 8), std::vector<uint8_t>(r.begin() + 3, r.end() - 1));
      return Fixed({letter});
    case 'F':
      finishes.emplace_back(KvfSimGet32(&r[1]), KvfSimGet32(&r[5]));
      restarting = true;
      return Fixed({letter});
    default:
      return {};
  }
}

// Records the command even with the modem off, but queues no reply then.
void KvfLogger::ModemCommand(const std::string& text) {
  modem_commands.push_back(text);
  if (!modem_powered) return;
  const auto answer = [this](const std::string& line) { modem_out_.push_back(line); };
  // Clearing the flag keeps the new line back until the answer queued before it has been read.
  const auto later = [this](const std::string& line) {
    modem_later_.push_back(line);
    release_later_ = false;
  };
  if (text == "ATE0I\r") {
    answer("SIM800 R14.18\r\n\r\nOK\r\n");
  } else if (text == "AT+CPIN?\r") {
    answer(sim_ready ? "\r\n+CPIN: READY\r\n\r\nOK\r\n" : "\r\n+CME ERROR: SIM NOT INSERTED\r\n");
  } else if (text == "AT+CREG=2\r") {
    answer("\r\nOK\r\n");
    if (!creg_line.empty()) later(creg_line);
  } else if (text == "AT+CSQ\r") {
    answer("\r\n+CSQ: 17,0\r\n\r\nOK\r\n");
  } else if (text == "AT+CIMI\r") {
    answer("\r\n" + imsi + "\r\n\r\nOK\r\n");
  } else if (text == "AT+CIFSR\r") {
    answer("\r\n10.145.3.77\r\n");
  } else if (text.rfind("AT+CIPSTART=", 0) == 0) {
    answer("\r\nOK\r\n");
    // With connect_fails at 2, two attempts fail and the third connects.
    if (connect_fails > 0) {
      --connect_fails;
      later("\r\nCONNECT FAIL\r\n");
    } else {
      later("\r\nCONNECT OK\r\n");
      // Set at once, so V 254 reports the new state before the CONNECT OK line has been read.
      tcp_state = 6;
    }
  } else if (text == "AT+CIPRXGET=4\r") {
    answer("\r\n+CIPRXGET: 4," + std::to_string(tcp_waiting.size()) + "\r\n\r\nOK\r\n");
  } else if (text == "AT+CIPCLOSE=0\r") {
    answer("\r\nCLOSE OK\r\n");
    tcp_state = 8;
  } else {
    answer("\r\nOK\r\n");
  }
}

// Replies are appended to tcp_waiting, so several pile up until T takes them all in one frame.
void KvfLogger::ServerData(const std::vector<uint8_t>& bytes) {
  tcp_sent.push_back(bytes);
  if (bytes.empty()) return;
  if (bytes[0] == 42) {
    std::string reply(24, '\0');
    reply[0] = 43;
    // A refused login carries identifier 0 in bytes 1 to 4 and the refusal code in byte 20.
    const int32_t id = refusal != 0 ? 0 : client_id;
    std::memcpy(&reply[1], &id, 4);
    reply[14] = static_cast<char>(server_major);
    reply[15] = static_cast<char>(server_minor);
    reply[20] = static_cast<char>(refusal);
    tcp_waiting += reply;
  } else if (bytes[0] == 44) {
    tcp_waiting += std::string(1, static_cast<char>(100)) + std::string(4, '\0');
  }
}

}  // namespace sim
