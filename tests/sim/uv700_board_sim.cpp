/*
 * Gathers serial bytes until a CR, cuts out one request per CR and answers it from the register
 * array, so a request split over several chunks still works. Feed holds the mutex throughout, and
 * Answer relies on that when it reads the settings and counts the fault down. Faults put in before
 * the checksum is made leave it valid; those applied afterwards damage a finished answer.
 */
#include "sim/uv700_board_sim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sim {

namespace {

// `delta` shifts the XOR result, wrapping within a byte: 0xFF with a delta of 1 prints "00".
std::string Uv700SimFcs(const std::string& text, int delta = 0) {
  unsigned fcs = 0;
  for (unsigned char c : text) fcs ^= c;
  char out[4];
  std::snprintf(out, sizeof out, "%02X", (fcs + static_cast<unsigned>(delta)) & 0xFF);
  return out;
}

}  // namespace

std::vector<uint8_t> Uv700BoardSim::Answer(const std::string& r) {
  // @ NN RR FFFF CCCC FC * CR
  if (r.size() != 17 || r[0] != '@' || r.compare(3, 2, "RR") != 0) return {};
  if (Uv700SimFcs(r.substr(0, 13)) != r.substr(13, 2)) return {};
  const int requested = std::atoi(r.substr(1, 2).c_str());
  if (requested != node) return {};
  const int first = std::atoi(r.substr(5, 4).c_str());
  const int count = std::atoi(r.substr(9, 4).c_str());
  const bool fires = fault != Fault::kNone && fault_count != 0;
  // A count of -1 never runs down; a positive one drops for a silent answer too.
  if (fires && fault_count > 0) --fault_count;
  const Fault f = fires ? fault : Fault::kNone;
  if (f == Fault::kSilent) return {};
  char head[8];
  std::snprintf(head, sizeof head, "@%02d%s", f == Fault::kWrongAddress ? (node + 1) % 100 : node,
                f == Fault::kOtherCommand ? "RD" : "RR");
  std::string text = std::string(head) + completion;
  // Words past the last register are left out: first 510, count 4 gives two words.
  for (int i = 0; i < count && first + i < static_cast<int>(registers.size()); ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "%04X", registers[static_cast<size_t>(first + i)]);
    text += f == Fault::kGarbled ? "GGGG" : word;
  }
  text += Uv700SimFcs(text, f == Fault::kWrongChecksum ? 1 : 0) + "*\r";
  if (f == Fault::kShort) text.resize(10);
  // Byte 7 is the first digit of IR226.
  if (f == Fault::kLostByte) text.erase(7, 1);
  if (f == Fault::kLostTwoBytes) text.erase(7, 2);
  if (f == Fault::kGainedByte) text.insert(7, 1, text[7]);
  if (f == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Uv700BoardSim::Feed(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<uint8_t> out;
  pending_.append(bytes.begin(), bytes.end());
  for (size_t end; (end = pending_.find('\r')) != std::string::npos;) {
    std::string request = pending_.substr(0, end + 1);
    pending_.erase(0, end + 1);
    // Starting at the last "@" drops noise or a broken-off request before it.
    const size_t at = request.rfind('@');
    if (at != std::string::npos) request.erase(0, at);
    requests.push_back(request);
    const std::vector<uint8_t> answer = Answer(request);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  // Bounds what a line without any CR can pile up.
  if (pending_.size() > 256) pending_.clear();
  return out;
}

}  // namespace sim
