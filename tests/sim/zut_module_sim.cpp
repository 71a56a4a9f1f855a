/*
 * Plays a radio module with a gas-measuring element behind it. Transmitted checks a packet from
 * the air, updates the state and builds an answer under the mutex, then releases it before Send,
 * which locks again to take a fault. Send also fills in the length and checksum and passes the
 * packet to the receiver. Messages for the element arrive in segments and go to ElementAnswer once
 * complete; the reply is kept and fetched piece by piece through polls.
 */
#include "sim/zut_module_sim.h"

#include <cstring>

#include "sim/radio_air_sim.h"

namespace sim {

namespace {

constexpr size_t kZutSegment = 34;
constexpr uint8_t kZutDateTable = 40;
// Four bytes a record, so the table covers EPROM bytes 40 to 167.
constexpr int kZutDateRecords = 32;

std::string ZutText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A DYNAMENT data frame: 0x10 0x1A L, the data with every 0x10 doubled,
// 0x10 0x1F and the 16-bit sum of all before, high byte first.
std::vector<uint8_t> ZutDynamentDataFrame(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> doubled;
  for (uint8_t b : data) {
    doubled.push_back(b);
    if (b == 0x10) doubled.push_back(b);
  }
  // The length counts the doubled bytes. Data of a single 0x10 gives 10 1A 02 10 10 10 1F, then
  // the sum 00 7B.
  std::vector<uint8_t> frame = {0x10, 0x1A, static_cast<uint8_t>(doubled.size())};
  frame.insert(frame.end(), doubled.begin(), doubled.end());
  frame.push_back(0x10);
  frame.push_back(0x1F);
  uint16_t sum = 0;
  for (uint8_t b : frame) sum = static_cast<uint16_t>(sum + b);
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  return frame;
}

// Copies the digits without the terminating zero; the record must already be long enough, as
// nothing is checked here.
void ZutPut(std::vector<uint8_t>& record, size_t at, const char* digits) {
  for (size_t k = 0; digits[k]; ++k) record[at + k] = static_cast<uint8_t>(digits[k]);
}

}  // namespace

ZutRadioModule::ZutRadioModule(uint16_t number, uint8_t year, Element element) : element_(element) {
  state_.number = number;
  state_.year = year;
  state_.eprom.fill(0xFF);
  state_.eprom[33] = 50;
}

void ZutRadioModule::SetReading(float percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.reading = percent;
}

void ZutRadioModule::SetEprom(uint8_t address, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bytes past the end of the EPROM are dropped, whereas a write by radio wraps to address 0.
  for (size_t i = 0; i < bytes.size() && address + i < state_.eprom.size(); ++i) state_.eprom[address + i] = bytes[i];
}

// Byte 0 is left for Send to fill with the length. Reads the state without locking, so the caller
// holds the mutex.
std::vector<uint8_t> ZutRadioModule::Header(uint8_t type) const {
  return {0, type, static_cast<uint8_t>(state_.number & 0xFF), static_cast<uint8_t>(state_.number >> 8), state_.year,
          0};
}

std::vector<uint8_t> ZutRadioModule::DataPacket() const {
  std::vector<uint8_t> p = Header('Y');
  p[5] = static_cast<uint8_t>(element_);
  // Bytes not set below stay zero, and the last of the 21 is the place for the checksum.
  p.resize(21, 0);
  p[10] = state_.version_or_code & 0xFF, p[11] = state_.version_or_code >> 8;
  p[12] = state_.element_state & 0xFF, p[13] = state_.element_state >> 8;
  std::memcpy(&p[14], &state_.reading, 4);
  p[18] = state_.eprom[33];
  return p;
}

// The packet is built under the lock but sent after it is released, because Send takes the same
// non-recursive mutex.
void ZutRadioModule::Report() {
  std::vector<uint8_t> p;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    p = DataPacket();
  }
  Send(std::move(p));
}

// The packet must end with a spare byte, which the checksum overwrites. A fault applies to the
// next `fault_count_` packets, silent ones included.
void ZutRadioModule::Send(std::vector<uint8_t> packet) {
  Fault fault = Fault::kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
  }
  if (fault == Fault::kSilent) return;
  // Removes the last byte before the checksum place. Length and checksum are computed later, so
  // the packet is valid but one byte short; acknowledgements of 8 bytes pass whole.
  if (fault == Fault::kShort && packet.size() > 8) packet.erase(packet.end() - 2);
  if (fault == Fault::kGarbled)
    for (size_t k = 5; k + 1 < packet.size(); ++k) packet[k] = static_cast<uint8_t>(~packet[k]);
  // Flips bits in the low byte of the module number, under a checksum that still matches.
  if (fault == Fault::kWrongAddress) packet[2] ^= 0x55;
  if (fault == Fault::kEmptySegment && packet.size() > 8 && packet[1] == 'X' && (packet[6] == 4 || packet[6] == 5))
    packet.resize(8);
  // Done after the faults above so that both bytes fit the altered packet; only the wrong-checksum
  // fault comes later.
  packet[0] = static_cast<uint8_t>(packet.size());
  packet.back() = RadioAirCrc(packet.data(), packet.size() - 1);
  if (fault == Fault::kWrongChecksum) packet.back() ^= 0xFF;
  // The receiver is held weakly: once it is gone, the packet is dropped.
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(packet), 120);
}

// Called with the mutex held. Every message is recorded, even one the element does not understand.
std::vector<uint8_t> ZutRadioModule::ElementAnswer(const std::vector<uint8_t>& message) {
  state_.element_messages.push_back(message);
  if (element_ == Element::kMipex) {
    const std::string text = ZutText(message);
    std::string answer = "?\r";
    if (text == "F\r") {
      std::vector<uint8_t> record(72, ' ');
      record[0] = '$';
      ZutPut(record, 1, "2000");
      ZutPut(record, 7, "10234");
      ZutPut(record, 13, "31000");
      ZutPut(record, 19, "32000");
      ZutPut(record, 25, "10100");
      ZutPut(record, 31, "10050");
      ZutPut(record, 38, "9990");
      ZutPut(record, 43, "0012");
      ZutPut(record, 49, "0015");
      ZutPut(record, 56, "00");
      ZutPut(record, 61, "123456");
      // The check byte is the XOR of bytes 1 to 69, leaving out the leading '$'.
      uint8_t x = 0;
      for (size_t k = 1; k < 70; ++k) x ^= record[k];
      record[70] = x;
      record[71] = '\r';
      return record;
    }
    if (text == "ZERO2\r") {
      ++state_.zero_calibrations;
      answer = "ZERO2 OK\r";
    } else if (text.rfind("CALB ", 0) == 0) {
      // Keeps the command without its closing carriage return.
      state_.last_span = text.substr(0, text.size() - 1);
      answer = "CALB OK\r";
    } else if (text.rfind("AZERO", 0) == 0) {
      answer = "AZERO ON\r";
    }
    return std::vector<uint8_t>(answer.begin(), answer.end());
  }
  // DYNAMENT: a read request for a variable, or a write (zero, span).
  if (message.size() >= 3 && message[0] == 0x10 && message[1] == 0x13) {
    std::vector<uint8_t> data(message[2] == 0 ? 78 : 20, 0);
    data[0] = 0x23, data[1] = 0x01;
    if (message[2] == 0) std::memcpy(&data[2], "MSH-G", 5);
    return ZutDynamentDataFrame(data);
  }
  if (message.size() >= 5 && message[0] == 0x10 && message[1] == 0x15) {
    if (message[4] == 2) ++state_.zero_calibrations;
    // The span is the four characters at offset 10. A shorter message is still acknowledged but
    // leaves the last span as it was.
    if (message[4] == 3 && message.size() >= 16) state_.last_span = std::string(message.begin() + 10, message.begin() + 14);
    return {0x10, 0x16};
  }
  return {0x10, 0x19, 1};
}

void ZutRadioModule::Transmitted(const std::vector<uint8_t>& packet) {
  // A packet whose length byte or checksum does not match is ignored without an answer.
  if (packet.size() < 6 || packet[0] != packet.size()) return;
  if (RadioAirCrc(packet.data(), packet.size() - 1) != packet.back()) return;
  std::vector<uint8_t> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Number and year all zero address any module, so a search is answered before the check for
    // this module's own address.
    const bool search = packet[1] == 'y' && packet[2] == 0 && packet[3] == 0 && packet[4] == 0;
    const bool mine =
        packet[2] == (state_.number & 0xFF) && packet[3] == (state_.number >> 8) && packet[4] == state_.year;
    if (search && packet.size() >= 8 && packet[6] == 0) {
      ++state_.searches;
      out = DataPacket();
    } else if (!mine) {
      return;
    } else if (packet[1] == 'y' && packet.size() >= 8) {
      if (packet[6] == 2) ++state_.gas_simulations;
      if (packet[6] == 3) ++state_.sound_checks;
      return;
    } else if (packet[1] == 'e' && packet.size() >= 13) {
      const uint8_t address = packet[10], count = packet[11];
      out = Header('O');
      out.push_back(address);
      out.push_back(count);
      // The address wraps at 256: 10 bytes from 250 are 250 to 255, then 0 to 3.
      for (unsigned k = 0; k < count; ++k) out.push_back(state_.eprom[(address + k) & 0xFF]);
      out.push_back(0);
    } else if (packet[1] == 'E' && packet.size() >= 13 && 12u + packet[11] < packet.size()) {
      const uint8_t address = packet[10], count = packet[11];
      for (unsigned k = 0; k < count; ++k) state_.eprom[(address + k) & 0xFF] = packet[12 + k];
      const uint8_t* r = &state_.eprom[2];
      // A four-byte write at address 2 renames the module if its last byte is the complement of
      // the sum of the others. Number 0x1234 and year 20 come as 34 12 14 A5. The acknowledgement
      // below is built afterwards and so carries the new number.
      if (address == 2 && count == 4 && static_cast<uint8_t>(~(r[0] + r[1] + r[2])) == r[3]) {
        state_.number = static_cast<uint16_t>(r[0] | r[1] << 8);
        state_.year = r[2];
      }
      out = Header('+');
      out.push_back('E');
      out.push_back(0);
    } else if (packet[1] == 'P' && packet.size() >= 16) {
      if (packet[10] == 253) {
        for (int slot = 0; slot < kZutDateRecords; ++slot) {
          uint8_t* rec = &state_.eprom[kZutDateTable + slot * 4];
          // The first record of four 0xFF bytes is free. With the table full nothing is stored,
          // yet the answer is the same.
          if (rec[0] == 0xFF && rec[1] == 0xFF && rec[2] == 0xFF && rec[3] == 0xFF) {
            std::memcpy(rec, &packet[11], 4);
            break;
          }
        }
      }
      out = Header('+');
      out.push_back('P');
      out.push_back(0);
    } else if (packet[1] == 'x' && packet.size() >= 12) {
      const uint8_t control = packet[10];
      // The low seven bits are the segment code and the top bit marks the last segment: 0x81 is a
      // message of one segment.
      const uint8_t code = control & 0x7F;
      const std::vector<uint8_t> data(packet.begin() + 11, packet.end() - 1);
      if (code >= 1 && code <= 3) {
        if (code == 1) {
          message_.clear();
          last_toggle_ = -1;
        }
        // A segment sent again after a lost acknowledgement is taken once.
        if (code == 1 || code != last_toggle_) message_.insert(message_.end(), data.begin(), data.end());
        // Codes 1, 2, 2, 3 add the second segment once. A repeated code 1 starts the message
        // afresh, so it adds nothing twice either.
        last_toggle_ = code;
        if (control & 0x80) {
          answer_ = ElementAnswer(message_);
          answer_segment_ = 0;
          // No poll seen yet, so the first one gets segment 0 whichever code it uses.
          answer_parity_ = -1;
        }
        out = Header('X');
        out.push_back(code);
        out.push_back(0);
      } else if (code == 4 || code == 5) {
        const int parity = code - 4;
        ++state_.polls;
        // The other toggle: the segment before was taken.
        if (answer_parity_ >= 0 && parity != answer_parity_) ++answer_segment_;
        // A poll with the same code gets the same segment again. A 72-byte record polled with 4,
        // 5, 4 comes as 34, 34 and 4 bytes; the next 5 gets an empty segment.
        answer_parity_ = parity;
        out = Header('X');
        out.push_back(code);
        const size_t from = answer_segment_ * kZutSegment;
        for (size_t k = from; k < answer_.size() && k < from + kZutSegment; ++k) out.push_back(answer_[k]);
        out.push_back(0);
      } else {
        return;  // 0x7F: the exchange is closed.
      }
    } else {
      return;
    }
  }
  // Reached with the mutex released, as Send needs; packets that call for no answer have returned
  // above.
  Send(std::move(out));
}

}  // namespace sim
