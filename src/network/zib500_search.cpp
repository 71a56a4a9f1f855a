/*
 * Finds controllers by UDP and keeps one row for each, holding the raw 130-byte answer that the
 * accessors decode on demand. Start sends the request and Tick passes at most one datagram to
 * TakeAnswer, which adds or refreshes a row. The write and restart commands address a row by its
 * index, take the MAC from its record, open the shared socket towards it, run one exchange and
 * close the socket again. A successful write replaces the row's record with the controller's
 * reply, so the accessors then show what the controller reports.
 */
#include "network/zib500_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "network/eth_block_exchange.h"
#include "platform/codepage.h"

namespace network {

namespace {

// How long a write or the restart waits for the controller's answer.
constexpr int kZib500AnswerMs = 2000;

// A text that fills its whole field has no closing zero, so the length is bounded by the field
// size as well as by the first zero.
std::string Zib500Field(const std::array<uint8_t, kZib500AnswerSize>& r, size_t at, size_t size) {
  const char* p = reinterpret_cast<const char*>(&r[at]);
  return cp::Cp1251ToUtf8(std::string(p, strnlen(p, size)));
}

// Returns the two's complement of the byte sum. If the bytes add up to 0x157, the low byte is 0x57
// and the seal is 0xA9, which brings the total to 0x200 with a low byte of 0.
uint8_t Zib500Seal(uint8_t* frame, size_t before) {
  uint8_t sum = 0;
  for (size_t i = 0; i < before; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  return static_cast<uint8_t>(-sum);
}

void Zib500PutText(uint8_t* at, size_t size, const std::string& utf8) {
  std::string bytes = cp::Utf8ToCp1251(utf8);
  // The cut is made after conversion because the field size counts code page bytes, not UTF-8
  // bytes. A text of exactly the field size is stored without a closing zero.
  if (bytes.size() > size) bytes.resize(size);
  std::memset(at, 0, size);
  std::memcpy(at, bytes.data(), bytes.size());
}

}  // namespace

std::string Zib500Unit::Type() const { return Zib500Field(record, 0, 8); }

MacAddress Zib500Unit::Mac() const {
  MacAddress m;
  std::memcpy(m.b, &record[8], 6);
  return m;
}

// The caller must keep offset + 4 within the 130-byte record; nothing is checked here.
IpAddress Zib500Unit::At(size_t offset) const {
  IpAddress a;
  std::memcpy(a.b, &record[offset], 4);
  return a;
}

std::string Zib500Unit::Version() const { return std::to_string(record[32]) + "." + std::to_string(record[33]); }

std::string Zib500Unit::Serial() const {
  // The last part is a 16-bit number, low byte first: bytes 0x34 and 0x12 give 0x1234, shown as
  // 4660.
  return std::to_string(record[34]) + "-" + std::to_string(record[35]) + "-" +
         std::to_string(record[36] | record[37] << 8);
}

std::string Zib500Unit::Name() const { return record[40] == 0xFF ? std::string() : Zib500Field(record, 40, 16); }
std::string Zib500Unit::Comment() const { return Zib500Field(record, 56, 48); }

std::string Zib500Unit::LinkText() const {
  static const char* const kLinks[5] = {"NO LINK", "Half Duplex 10 Mb", "Full Duplex 10 Mb", "Half Duplex 100 Mb",
                                        "Full Duplex 100 Mb"};
  // A link code above 4 gives an empty text instead of reading past the table.
  return record[120] < 5 ? kLinks[record[120]] : "";
}

std::string Zib500Password(const Zib500Unit& unit, const std::array<uint8_t, 9>& mask) {
  // The tenth byte stays zero, so a password using all nine characters is still terminated.
  char plain[10] = {};
  for (size_t i = 0; i < 9; ++i) plain[i] = static_cast<char>(unit.record[121 + i] ^ mask[i]);
  return std::string(plain, strnlen(plain, 9));
}

std::array<uint8_t, 9> Zib500MaskFromText(const std::string& hex) {
  std::array<uint8_t, 9> mask{};
  // Length and digits are checked first because std::stoi throws on text it cannot convert. A text
  // starting "0A1B" then gives 10 and 27 as the first two mask bytes.
  if (hex.size() != 18 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return mask;
  for (size_t i = 0; i < 9; ++i) mask[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return mask;
}

std::array<uint8_t, 28> BuildZib500NetworkWrite(const Zib500Unit& unit, const Zib500Network& net) {
  std::array<uint8_t, 28> f{};
  f[0] = 'W';
  std::memcpy(&f[1], &unit.record[8], 6);
  // Byte 7 counts the bytes between itself and the seal: 8 to 26 here, which is 19, and 8 to 80 in
  // the settings frame, which is 73. It must change with the layout.
  f[7] = 19;
  f[8] = 0x81;
  std::memcpy(&f[9], net.ip.b, 4);
  std::memcpy(&f[13], net.mask.b, 4);
  std::memcpy(&f[17], net.gateway.b, 4);
  std::memcpy(&f[21], net.dns.b, 4);
  f[25] = net.dhcp ? 1 : 0;
  f[27] = Zib500Seal(f.data(), 27);
  return f;
}

std::array<uint8_t, 82> BuildZib500SettingsWrite(const Zib500Unit& unit, uint8_t group, uint8_t modbus,
                                                 const std::string& name, const std::string& comment) {
  std::array<uint8_t, 82> f{};
  f[0] = 'W';
  std::memcpy(&f[1], &unit.record[8], 6);
  f[7] = 73;
  f[8] = 0x82;
  // Version and serial number go back just as the controller reported them; only the fields after
  // them carry edited values.
  std::memcpy(&f[9], &unit.record[32], 6);
  f[15] = group;
  f[16] = modbus;
  Zib500PutText(&f[17], 16, name);
  Zib500PutText(&f[33], 48, comment);
  f[81] = Zib500Seal(f.data(), 81);
  return f;
}

std::array<uint8_t, 9> BuildZib500Restart(const Zib500Unit& unit) {
  std::array<uint8_t, 9> f{};
  f[0] = 'R';
  std::memcpy(&f[1], &unit.record[8], 6);
  f[8] = Zib500Seal(f.data(), 8);
  return f;
}

// The list is not emptied here, so rows from an earlier search remain and keep their indexes.
void Zib500Search::Start(const std::string& interface_address, const IpAddress* target) {
  static const uint8_t kRequest[12] = {'Z', 'I', 'B', '-', '5', '0', '0', '_', 'F', 'I', 'N', 'D'};
  Begin(interface_address, target, kRequest);
}

int Zib500Search::Tick() {
  std::vector<uint8_t> datagram;
  return NextDatagram(&datagram) ? TakeAnswer(datagram) : -1;
}

int Zib500Search::TakeAnswer(std::span<const uint8_t> datagram, bool* added) {
  if (added) *added = false;
  // The size is checked before anything is read, since the header test and the copy below rely on
  // a full record.
  if (datagram.size() != kZib500AnswerSize) {
    Message("Ответило неизвестное устройство ...Байтов=" + std::to_string(datagram.size()) + " Ждали=130");
    return -1;
  }
  if (std::memcmp(datagram.data(), "ZIB", 3) != 0) {
    Message("Данные непонятного содержания ... (не ЗИБ-xxx) ...");
    return -1;
  }
  Zib500Unit unit;
  std::memcpy(unit.record.data(), datagram.data(), kZib500AnswerSize);
  for (size_t row = 0; row < units_.size(); ++row) {
    // Same MAC (8..13) and configured IP, mask and gateway (14..25).
    if (std::memcmp(&units_[row].record[8], &unit.record[8], 18) != 0) continue;
    Message("Повторный ответ от " + MacToStr(unit.Mac()) + " ...");
    // Only the record is replaced: the row keeps its access flag and the way it was first found. A
    // controller that answers with a new address, mask or gateway does not match and gets a row of
    // its own.
    units_[row].record = unit.record;
    return static_cast<int>(row);
  }
  unit.by_ip = by_ip_;
  units_.push_back(unit);
  Message(unit.Type() + ": " + MacToStr(unit.Mac()) + " добавлен в таблицу ...");
  if (added) *added = true;
  return static_cast<int>(units_.size() - 1);
}

bool Zib500Search::OpenForRow(const std::string& interface_address, size_t row) {
  if (row >= units_.size()) return false;
  return OpenTowards(interface_address, units_[row].Ip(), units_[row].by_ip);
}

bool Zib500Search::Write(const std::string& interface_address, size_t row, const uint8_t* frame, size_t size) {
  if (!OpenForRow(interface_address, row)) return false;
  // The answer is the controller's fresh record; other datagrams are passed over.
  devkit::DatagramOptions options = BlockAnswerOptions(socket_, kZib500AnswerMs);
  options.size = kZib500AnswerSize;
  std::array<uint8_t, kZib500AnswerSize> reply{};
  devkit::DatagramExchange exchange(socket_);
  const int32_t got = exchange.Transact(std::span<const uint8_t>(frame, size), reply, options,
                                        [](std::span<const uint8_t> r, int) {
                                          return std::memcmp(r.data(), "ZIB", 3) == 0 ? devkit::DatagramVerdict::Take
                                                                                       : devkit::DatagramVerdict::Skip;
                                        });
  // The socket is closed before the result is looked at, so success and both kinds of failure
  // leave it closed.
  socket_.Close();
  if (got > 0) {
    // The next command towards a row found by address uses the IP in this fresh record.
    units_[row].record = reply;
    return true;
  }
  if (exchange.fault() == devkit::DatagramFault::Send) {
    Message("Не удалось послать данные для записи ...");
    return false;
  }
  // The Latin "c" in "запиcать" is the tool's own spelling.
  Message("Не удалось запиcать - не получен ответ от ЗИБ-ХХХ ...");
  return false;
}

bool Zib500Search::WriteNetwork(const std::string& interface_address, size_t row, const Zib500Network& net) {
  // The index is checked here as well as in OpenForRow because the frame is built from the row
  // before the socket is opened.
  if (row >= units_.size()) return false;
  const auto frame = BuildZib500NetworkWrite(units_[row], net);
  if (Write(interface_address, row, frame.data(), frame.size())) return true;
  Message("Сетевые настройки НЕ ЗАПИСАНЫ! ...");
  return false;
}

bool Zib500Search::WriteSettings(const std::string& interface_address, size_t row, uint8_t group, uint8_t modbus,
                                 const std::string& name, const std::string& comment) {
  if (row >= units_.size()) return false;
  const auto frame = BuildZib500SettingsWrite(units_[row], group, modbus, name, comment);
  if (Write(interface_address, row, frame.data(), frame.size())) return true;
  Message("Настройки НЕ ЗАПИСАНЫ! ...");
  return false;
}

bool Zib500Search::Restart(const std::string& interface_address, size_t row) {
  if (row >= units_.size() || !OpenForRow(interface_address, row)) return false;
  const auto frame = BuildZib500Restart(units_[row]);
  // Any answer that begins with 'R'.
  uint8_t reply[2048];
  devkit::DatagramExchange exchange(socket_);
  const int32_t got = exchange.Transact(frame, reply, BlockAnswerOptions(socket_, kZib500AnswerMs),
                                        [](std::span<const uint8_t> r, int) {
                                          return r[0] == 'R' ? devkit::DatagramVerdict::Take
                                                             : devkit::DatagramVerdict::Skip;
                                        });
  socket_.Close();
  if (got > 0) {
    Message("Выполнен перезапуск ...");
    return true;
  }
  // The two texts differ only in the script of the letters after the hyphen: Cyrillic for a failed
  // send, Latin when no fitting answer came.
  Message(exchange.fault() == devkit::DatagramFault::Send ? "Не удалось перезапустить ЗИБ-ХХХ ..."
                                                          : "Не удалось перезапустить ЗИБ-XXX ...");
  return false;
}

}  // namespace network
