/*
 * Fills the two point lists, their values and the input/output block through the session, and
 * writes single set points back. The descriptions must be read first, because ReadValues takes the
 * amount to fetch from the list's length and WriteSetPoint rejects an index outside `set`. A read
 * or write clears `error` before it starts, so a failure for want of a session leaves that text
 * empty. The accessors at the end decode the last stored `io` block and send nothing.
 */
#include "engineering/fbd_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engineering/zib_session.h"

namespace engineering {

// The old points go first, even when there is no session, so item pointers taken from the list do
// not survive this call.
template <class List, size_t N>
bool FbdState::ReadPoints(List& list, uint8_t count_sub, uint8_t item_sub, const char* count_error) {
  list.Clear();
  error.clear();
  if (!zib) return false;
  uint8_t count_bytes[4] = {};
  if (!zib->QueryUserData(count_sub, count_bytes, 4)) {
    error = count_error;
    return false;
  }
  const uint32_t count = uint32_t{count_bytes[0]} | (uint32_t{count_bytes[1]} << 8) |
                         (uint32_t{count_bytes[2]} << 16) | (uint32_t{count_bytes[3]} << 24);
  // The point number travels in 16 bits.
  if (count > 0xFFFF) {
    error = std::string(count_error);
    return false;
  }
  for (uint32_t k = 0; k < count; ++k) {
    std::array<uint8_t, N> bytes{};
    if (!zib->QueryUserDataParam(item_sub, static_cast<uint16_t>(k), bytes.data(), static_cast<uint8_t>(N))) {
      error = zib->last_error;
      // ReadValues trusts Count, so a half-read list would pass for a complete one.
      list.Clear();
      return false;
    }
    list.Add(bytes);
  }
  return true;
}

bool FbdState::ReadControlPoints() {
  return ReadPoints<WP_FBD_LIST, kWpFbdBytes>(control, 2, 4, "Не удалось прочитать количество точек контроля...");
}

bool FbdState::ReadSetPoints() {
  return ReadPoints<SP_FBD_LIST, kSpFbdBytes>(set, 3, 5, "Не удалось прочитать количество точек регулирования...");
}

template <class List>
bool FbdState::ReadValues(List& list, uint16_t first_register) {
  error.clear();
  if (!zib) return false;
  for (int first = 0; first < list.Count(); first += kFbdBlockPoints) {
    const int n = std::min(kFbdBlockPoints, list.Count() - first);
    // Two registers a point: the second block of control points starts at 8192 + 2 * 30 = 8252.
    const uint32_t start = first_register + 2u * static_cast<uint32_t>(first);
    if (start + 2u * n > 0x10000u) {
      error = "Номер регистра вне диапазона 0..65535";
      return false;
    }
    std::vector<uint8_t> bytes(4u * static_cast<size_t>(n));
    // Blocks read before a failing one have already stored their values, so after false the list
    // may mix new and old ones.
    if (!zib->ReadRegistersOpen(static_cast<uint16_t>(start), static_cast<uint16_t>(2 * n), bytes.data())) {
      error = zib->last_error;
      return false;
    }
    for (int k = 0; k < n; ++k) std::memcpy(&list.Get(first + k)->value, &bytes[4u * k], 4);
  }
  return true;
}

bool FbdState::ReadControlValues() { return ReadValues(control, kFbdControlValues); }
bool FbdState::ReadSetValues() { return ReadValues(set, kFbdSetValues); }

bool FbdState::ReadIo() {
  error.clear();
  if (!zib) return false;
  // A local buffer keeps the previous `io` intact when the request fails.
  std::array<uint8_t, kFbdIoBytes> bytes{};
  if (!zib->ReadRegistersOpen(0, 41, bytes.data())) {
    error = zib->last_error;
    return false;
  }
  io = bytes;
  return true;
}

// The list's own value is not changed here; `set` shows the new one after the next ReadSetValues.
bool FbdState::WriteSetPoint(int k, float value) {
  error.clear();
  if (!zib || k < 0 || k >= set.Count()) return false;
  if (!zib->tcp) {
    error = "MODBUS RTU не поддерживается...";
    return false;
  }
  ZibWritePlan plan;
  plan.registers = 2;
  std::memcpy(plan.bytes.data(), &value, 4);  // little-endian host: low byte first
  const uint32_t reg = kFbdSetValues + 2u * static_cast<uint32_t>(k);
  if (reg + 2 > 0x10000u) return false;
  if (zib->WriteRegisters(static_cast<uint16_t>(reg), plan, true) != ZibSession::WriteResult::kOk) {
    error = zib->last_error;
    return false;
  }
  return true;
}

uint16_t FbdState::Outputs() const { return static_cast<uint16_t>(io[0] | (io[1] << 8)); }
uint16_t FbdState::Inputs() const { return static_cast<uint16_t>(io[2] | (io[3] << 8)); }

// An offset whose four bytes would pass the end of the block gives 0; the last usable one is 78.
float FbdState::Float(size_t byte) const {
  float value = 0;
  if (byte + 4 <= io.size()) std::memcpy(&value, &io[byte], 4);
  return value;
}

std::string FbdState::DateText() const {
  char text[32];
  // The last field is 16 bits, low byte first: 0xE8, 0x07 prints as 2024.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", io[70], io[71], io[72] | (io[73] << 8));
  return text;
}

std::string FbdState::TimeText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", io[76] | (io[77] << 8), io[75], io[74]);
  return text;
}

}  // namespace engineering
