/*
 * Finds ФНВ-МЕ controllers, keeps their raw 63-byte answers as rows, and sends a chosen row
 * restart, version, write and refresh requests. During a search, Tick fetches a datagram and
 * TakeAnswer checks it and turns it into a row of units_. The per-row operations share another
 * path: OpenForRow opens the socket towards the row, Ask sends a frame and waits for a matching
 * reply, and the socket is closed. Command and write frames take the password and MAC from the
 * row's stored answer, so a controller must be listed before it can be commanded.
 */
#include "network/fnvme_search.h"

#include <algorithm>
#include <cstring>

#include "network/eth_block_exchange.h"
#include "network/eth_block_frames.h"
#include "platform/codepage.h"

namespace network {

namespace {

IpAddress FnvMeAddressAt(const std::array<uint8_t, kFnvMeAnswerSize>& r, size_t at) {
  IpAddress a;
  std::memcpy(a.b, &r[at], 4);
  return a;
}

}  // namespace

IpAddress FnvMeUnit::Ip() const { return FnvMeAddressAt(record, 13); }
IpAddress FnvMeUnit::Gateway() const { return FnvMeAddressAt(record, 5); }
IpAddress FnvMeUnit::Mask() const { return FnvMeAddressAt(record, 9); }

MacAddress FnvMeUnit::Mac() const {
  MacAddress m;
  std::memcpy(m.b, &record[17], 6);
  return m;
}

std::string FnvMeUnit::Text() const {
  // 255 is the letter "я" in code page 1251, so without this test a field filled with 255 would
  // show as sixteen of them.
  if (record[31] == 255) return {};
  const char* text = reinterpret_cast<const char*>(&record[31]);
  return cp::Cp1251ToUtf8(std::string(text, strnlen(text, 16)));
}

// The text, login, password, rate, serial and option bytes lie outside the compared range, so an
// answer that differs only there still counts as a repeat.
bool IsSameFnvMeAnswer(const FnvMeUnit& a, const FnvMeUnit& b) {
  // Gateway, mask, own IP and MAC (5..22), allowed network and mask (23..30).
  return std::memcmp(&a.record[5], &b.record[5], 26) == 0;
}

std::array<uint8_t, 15> BuildFnvMeCommand(char command, const FnvMeUnit& unit) {
  std::array<uint8_t, 15> frame{};
  frame[0] = static_cast<uint8_t>(command);
  // The password goes out as the raw 8 bytes of the answer, any zero padding included.
  std::memcpy(&frame[1], &unit.record[55], 8);
  std::memcpy(&frame[9], &unit.record[17], 6);
  return frame;
}

void FnvMeSearch::Start(const std::string& interface_address, const IpAddress* target) {
  uint8_t request[16];
  MakeEthFindRequest(request, '0');
  Begin(interface_address, target, request);
}

bool FnvMeSearch::Tick() {
  std::vector<uint8_t> datagram;
  return NextDatagram(&datagram) && TakeAnswer(datagram);
}

bool FnvMeSearch::TakeAnswer(std::span<const uint8_t> datagram) {
  // The size is tested first because both the read of byte 0 and the fixed-length copy below
  // depend on it.
  if (datagram.size() != kFnvMeAnswerSize) {
    Message("Ответило неизвестное устройство ...Байтов=" + std::to_string(datagram.size()) +
            " Ждали=" + std::to_string(kFnvMeAnswerSize));
    return false;
  }
  if (datagram[0] != 'I') {
    Message("Данные непонятного содержания ... (не ФНВ-МЕ) ...");
    return false;
  }
  FnvMeUnit unit;
  std::memcpy(unit.record.data(), datagram.data(), kFnvMeAnswerSize);
  unit.by_ip = by_ip_;
  // The first answer wins: a repeat leaves the listed row as it is, its by_ip flag included, even
  // when the later search ran with the other setting.
  for (const FnvMeUnit& known : units_)
    if (IsSameFnvMeAnswer(known, unit)) {
      Message("Повторный ответ от " + IpToStr(unit.Ip()) + " ...");
      return false;
    }
  units_.push_back(unit);
  Message("ФНВ-МЕ : " + MacToStr(unit.Mac()) + " добавлен в таблицу ...");
  return true;
}

std::array<uint8_t, 49> BuildFnvMeWrite(const FnvMeUnit& unit, uint8_t field, std::span<const uint8_t> data) {
  std::array<uint8_t, 49> frame{};
  frame[0] = 'W';
  std::memcpy(&frame[1], &unit.record[55], 8);
  std::memcpy(&frame[9], &unit.record[17], 6);
  // The header takes 17 bytes (1 + 8 + 6 + 1 + 1), so 32 data bytes fill the 49-byte frame
  // exactly. Byte 16 holds the length after the cut: 40 bytes given go out as 32 with a length of
  // 32.
  const size_t n = std::min<size_t>(data.size(), 32);
  frame[15] = field;
  frame[16] = static_cast<uint8_t>(n);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n) std::memcpy(&frame[17], data.data(), n);
  return frame;
}

bool FnvMeSearch::OpenForRow(const std::string& interface_address, size_t row) {
  if (row >= units_.size()) return false;
  return OpenTowards(interface_address, units_[row].Ip(), units_[row].by_ip);
}

bool FnvMeSearch::Ask(std::span<const uint8_t> frame, int wait_ms,
                      const std::function<bool(std::span<const uint8_t>)>& accept, bool* not_sent) {
  std::vector<uint8_t> reply(2048);
  devkit::DatagramExchange exchange(socket_);
  const int32_t got = exchange.Transact(frame, reply, BlockAnswerOptions(socket_, wait_ms),
                                        [&accept](std::span<const uint8_t> r, int) {
                                          return accept(r) ? devkit::DatagramVerdict::Take
                                                           : devkit::DatagramVerdict::Skip;
                                        });
  // Set on either outcome, so a caller can tell a frame that never left from a controller that
  // stayed silent; the return value is false for both.
  if (not_sent) *not_sent = exchange.fault() == devkit::DatagramFault::Send;
  return got > 0;
}

bool FnvMeSearch::Restart(const std::string& interface_address, size_t row) {
  if (row >= units_.size()) return false;
  // The && keeps Ask from running on a socket that did not open; both failures end in the same
  // message.
  const bool answered = OpenForRow(interface_address, row) &&
                        Ask(BuildFnvMeCommand('R', units_[row]), 2000, [](std::span<const uint8_t> r) { return r[0] == 'R'; });
  socket_.Close();
  Message(answered ? "Выполнен перезапуск ФНВ-МЕ ..." : "Не удалось перезапустить ФНВ-МЕ ...");
  return answered;
}

bool FnvMeSearch::WriteField(const std::string& interface_address, size_t row, uint8_t field,
                             std::span<const uint8_t> data) {
  if (row >= units_.size()) return false;
  if (!OpenForRow(interface_address, row)) return false;
  bool not_sent = false;
  const bool written = Ask(BuildFnvMeWrite(units_[row], field, data), 2000, [&](std::span<const uint8_t> r) {
    if (r.size() != kFnvMeAnswerSize || r[0] != 'I') return false;
    // The row takes over the controller's fresh answer, so the next frame built for it carries the
    // password and MAC found there. The row's by_ip flag is kept.
    std::memcpy(units_[row].record.data(), r.data(), kFnvMeAnswerSize);
    return true;
  }, &not_sent);
  socket_.Close();
  if (not_sent) {
    Message("Не удалось послать данные для записи ...");
    return false;
  }
  // The Latin "c" in "запиcать" is the controller tool's own spelling.
  if (!written) Message("Не удалось запиcать - не получен ответ от ФНВ-МЕ ...");
  return written;
}

bool FnvMeSearch::Refresh(const std::string& interface_address, size_t row) {
  if (row >= units_.size() || !OpenForRow(interface_address, row)) return false;
  uint8_t request[16];
  MakeEthFindRequest(request, '0');
  const MacAddress mac = units_[row].Mac();
  const bool answered = Ask(request, 2000, [&](std::span<const uint8_t> r) {
    // A broadcast request can be answered by several controllers, so only the answer with this
    // row's MAC is taken and Ask passes over the rest. The size test comes first because the MAC
    // is read at offset 17.
    if (r.size() != kFnvMeAnswerSize || r[0] != 'I' || std::memcmp(&r[17], mac.b, 6) != 0) return false;
    std::memcpy(units_[row].record.data(), r.data(), kFnvMeAnswerSize);
    return true;
  });
  socket_.Close();
  return answered;
}

FnvMeVersion FnvMeSearch::ReadVersion(const std::string& interface_address, size_t row) {
  FnvMeVersion version{};
  if (row >= units_.size() || !OpenForRow(interface_address, row)) return version;
  bool not_sent = false;
  Ask(BuildFnvMeCommand('V', units_[row]), 500, [&](std::span<const uint8_t> r) {
    if (r[0] != 'V') return false;
    // A reply shorter than five bytes leaves the remaining places zero, and a longer one is cut to
    // five.
    std::memcpy(version.data(), r.data(), std::min(r.size(), version.size()));
    return true;
  }, &not_sent);
  socket_.Close();
  if (not_sent) Message("Не удалось получить версию ПО ФНВ-МЕ ...");
  return version;
}

}  // namespace network
