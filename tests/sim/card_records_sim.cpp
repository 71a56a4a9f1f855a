/*
 * Puts a simulated card behind a controller: Install hooks command 225, whose handler parks the
 * card's answer in pending_, and Feed sends it on behind the controller's own bytes. Answer builds
 * the reply from the stored headers, the computed talk bytes or the two numbers, then applies the
 * fault. mutex_ guards the shared state and is not recursive, so methods that take it are called
 * only while it is free. Install must come before Feed for card requests to be answered.
 */
#include "sim/card_records_sim.h"

#include <algorithm>

namespace sim {
namespace {

// Slot n has its header at sector n * 9375 and its talk in the sectors after it.
constexpr uint32_t kSlot = 9375;

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t Sum(const std::vector<uint8_t>& bytes, size_t from) {
  uint8_t s = 0;
  for (size_t i = from; i < bytes.size(); ++i) s = static_cast<uint8_t>(s + bytes[i]);
  return s;
}

}  // namespace

void CardRecordsSim::Install(ControllerSim& controller) {
  CommandSpec spec;
  spec.kind = CommandSpec::Kind::kWrite;
  spec.length = 5;
  // Runs inside the controller's Feed, before the acknowledgement has been returned, hence the
  // parking. Answer locks mutex_ itself and so comes before the lock here. The handler holds this,
  // so the object must outlive the controller's use of the command.
  spec.write = [this](ControllerState&, const std::vector<uint8_t>& data) {
    auto answer = Answer(data);
    std::lock_guard lock(mutex_);
    pending_ = std::move(answer);
  };
  controller.SetCommand(225, spec);
}

std::vector<uint8_t> CardRecordsSim::Feed(ControllerSim& controller, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  // One byte at a time, so a card answer lands right after the acknowledgement of its own request;
  // with a whole chunk, a second request would overwrite pending_ first.
  for (const uint8_t b : bytes) {
    const auto answer = controller.Feed({b});
    out.insert(out.end(), answer.begin(), answer.end());
    std::lock_guard lock(mutex_);
    if (!pending_.empty()) {
      out.insert(out.end(), pending_.begin(), pending_.end());
      pending_.clear();
    }
  }
  return out;
}

void CardRecordsSim::SetFault(Fault fault, int count) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

void CardRecordsSim::SetSize(uint32_t sectors) {
  std::lock_guard lock(mutex_);
  size_ = sectors;
}

void CardRecordsSim::SetCount(uint32_t count) {
  std::lock_guard lock(mutex_);
  count_ = count;
}

int CardRecordsSim::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void CardRecordsSim::PutRecord(uint32_t slot, uint16_t sectors, uint32_t start_seconds, const std::string& subscriber,
                               const std::string& panel) {
  // Numbers are low byte first: 150 sectors are stored as 96 00. Both names take 16 bytes, cut or
  // padded with spaces, and unset bytes stay 0. Putting a record in a used slot replaces its
  // header.
  std::vector<uint8_t> header(512, 0);
  std::copy_n("AUDIORECORD", 11, header.begin());
  header[12] = static_cast<uint8_t>(sectors);
  header[13] = static_cast<uint8_t>(sectors >> 8);
  for (int i = 0; i < 4; ++i) header[14 + i] = static_cast<uint8_t>(start_seconds >> (8 * i));
  for (int i = 0; i < 16; ++i) {
    header[18 + i] = i < int(subscriber.size()) ? static_cast<uint8_t>(subscriber[i]) : ' ';
    header[34 + i] = i < int(panel.size()) ? static_cast<uint8_t>(panel[i]) : ' ';
  }
  std::lock_guard lock(mutex_);
  headers_[slot] = header;
}

std::vector<uint8_t> CardRecordsSim::Sector(uint32_t sector) {
  std::lock_guard lock(mutex_);
  // Sector 9377 is slot 1, within 2, so its talk bytes start at offset 512. Talk is computed for
  // any slot, with or without a record; a missing header reads as zeros.
  const uint32_t slot = sector / kSlot;
  const uint32_t within = sector % kSlot;
  if (within == 0) {
    const auto it = headers_.find(slot);
    return it != headers_.end() ? it->second : std::vector<uint8_t>(512, 0);
  }
  std::vector<uint8_t> bytes(512);
  const uint32_t first = (within - 1) * 512;
  for (uint32_t i = 0; i < 512; ++i) bytes[i] = static_cast<uint8_t>((first + i) * 7);
  return bytes;
}

std::vector<uint8_t> CardRecordsSim::Answer(const std::vector<uint8_t>& request) {
  if (request.size() != 5) return {};
  const uint8_t what = request[0];
  // Low byte first: 9F 24 00 00 is 9375, the header of slot 1. The last byte is widened before the
  // shift, as it could overflow an int.
  const uint32_t value = request[1] | (request[2] << 8) | (request[3] << 16) | (uint32_t(request[4]) << 24);
  std::vector<uint8_t> out;
  if (what == 1) {
    const auto bytes = Sector(value);
    out = {1, 2};
    PutLe32(out, value);
    out.insert(out.end(), bytes.begin(), bytes.end());
    // Starts at index 2, leaving out the two marker bytes: 4 bytes of sector number and 512 of
    // data.
    out.push_back(Sum(out, 2));
  } else if (what == 254 || what == 3) {
    uint32_t number = 0;
    {
      // The inner block frees the mutex before it is taken again below.
      std::lock_guard lock(mutex_);
      number = what == 254 ? size_ : count_;
    }
    out = {what};
    PutLe32(out, number);
    out.push_back(Sum(out, 1));
  } else {
    return {};
  }
  std::lock_guard lock(mutex_);
  // Counts answers that a fault then silences; a request of the wrong size or kind has already
  // returned, without using up a fault.
  ++requests_;
  if (fault_ != Fault::kNone && fault_count_ != 0) {
    if (fault_count_ > 0) --fault_count_;
    switch (fault_) {
      case Fault::kSilent: return {};
      case Fault::kWrongChecksum: out.back() = static_cast<uint8_t>(out.back() + 1); break;
      case Fault::kWrongAddress:
        // A sector answer gets the low byte of its echoed number changed; the others echo no
        // address, so their marker changes, 254 to 255 or 3 to 2.
        if (what == 1) out[2] = static_cast<uint8_t>(out[2] + 1);
        else out[0] ^= 0x01;
        break;
      case Fault::kShort: out.pop_back(); break;
      case Fault::kGarbled: out[0] ^= 0x80; break;
      case Fault::kNone: break;
    }
  }
  return out;
}

}  // namespace sim
