/*
 * Decodes the polled register block of a KIO module into texts and physical values, converts
 * serial numbers between text, BCD bytes and register words, queues register writes and edits the
 * module's name text. A block enters through KioBlockFromBytes, and the accessors then read it
 * without keeping anything. Channel accessors count from 0 and return a neutral result for a
 * channel out of range. Only the write queue is guarded by a lock; KIO_INFO is plain data.
 */
#include "gas/kio_registers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"

namespace gas {

namespace {

bool ChannelOk(int channel) { return channel >= 0 && channel < kKioChannels; }

const char* const kFlagTexts[8] = {"ВЫКЛЮЧЕН",       "Обрыв линии",  "Замыкание линии", "Пониженное Uпит",
                                   "Ошибка обмена", "Ошибка КС",    "ТРЕВОГА",         "ТРЕВОГА !!!"};

// Codes without a text give null, so JoinState adds nothing for them, although KioChannelValid
// still rejects every code but 0.
const char* SensorText(int code) {
  switch (code) {
    case 1: return "Нет ЧЭ";
    case 2: return "E1 Ошибка датчика";
    case 3: return "E2 Шум в датчике";
    case 4: return "E3 Пыль в изм.датчике";
    case 5: return "E4 Пыль в опорн.датчике";
    case 6: return "E5 Ошиб. формат запроса";
    case 7: return "E6 Ошибка КС датчика";
    case 8: return "E7 Ошибка EPROM датчика";
    case 9: return "E8 Ошибка EPROM польз.";
    case 10: return "E9 Датчик неисправен";
    case 24: return "Прогрев ЧЭ";
    default: return nullptr;
  }
}

std::string JoinState(const KioBlock& block, int channel, const char* separator) {
  if (!ChannelOk(channel)) return "Норма";
  const int flags = KioFlags(block, channel);
  // A switched-off channel reports that alone; its other flags and the sensor code are dropped.
  if (flags & 1) return kFlagTexts[0];
  std::string text;
  const auto add = [&](const char* part) {
    if (!text.empty()) text += separator;
    text += part;
  };
  // Bit 7 is taken before bit 6, so the stronger alarm text comes first when both are set.
  for (int bit : {1, 2, 3, 4, 5, 7, 6})
    if (flags & (1 << bit)) add(kFlagTexts[bit]);
  if (const char* sensor = SensorText(KioSensorCode(block, channel))) add(sensor);
  return text.empty() ? std::string("Норма") : text;
}

double Milliamps(uint16_t value) { return value * 500.0 / 65536.0; }

// Packs the last two decimal digits into one byte, tens in the high half: 78 becomes 0x78 and 345
// becomes 0x45.
uint8_t Bcd(uint32_t value) { return static_cast<uint8_t>(((value / 10) % 10) * 16 + value % 10); }

}  // namespace

int KioFlags(const KioBlock& block, int channel) {
  return ChannelOk(channel) ? block[static_cast<size_t>(channel)] & 0xFF : 0;
}

int KioSensorCode(const KioBlock& block, int channel) {
  return ChannelOk(channel) ? (block[static_cast<size_t>(channel)] >> 8) & 0x1F : 0;
}

std::string KioStateText(const KioBlock& block, int channel) { return JoinState(block, channel, ", "); }
std::string KioStateLines(const KioBlock& block, int channel) { return JoinState(block, channel, "\n"); }

bool KioChannelValid(const KioBlock& block, int channel) {
  if (!ChannelOk(channel)) return false;
  const uint16_t bit = static_cast<uint16_t>(1u << channel);
  return (block[kKioRegMaskA] & bit) == 0 && (block[kKioRegMaskB] & bit) == 0 && KioSensorCode(block, channel) == 0;
}

// An invalid channel also gives 0.0, so a caller must ask KioChannelValid to tell it from a real
// zero. The cast keeps the sign: 0xFF9C is -100, hence -1.00 %.
double KioConcentration(const KioBlock& block, int channel) {
  if (!KioChannelValid(block, channel)) return 0.0;
  return static_cast<int16_t>(block[12 + static_cast<size_t>(channel)]) * 0.01;
}

double KioVoltage(const KioBlock& block, int channel) {
  return ChannelOk(channel) ? block[24 + static_cast<size_t>(channel)] * 0.1013 : 0.0;
}
double KioCurrent(const KioBlock& block, int channel) {
  return ChannelOk(channel) ? Milliamps(block[36 + static_cast<size_t>(channel)]) : 0.0;
}
double KioLeakCurrent(const KioBlock& block, int channel) {
  return ChannelOk(channel) ? Milliamps(block[52 + static_cast<size_t>(channel)]) : 0.0;
}
double KioTapCurrent(const KioBlock& block, int channel) {
  return ChannelOk(channel) ? Milliamps(block[64 + static_cast<size_t>(channel)]) : 0.0;
}

// The high byte must be the complement of the low one: address 5 is stored as 0xFA05. An all-zero
// word fails, because the complement of 0 is 0xFF.
bool KioAddressValid(const KioBlock& block) {
  const uint16_t word = block[kKioRegAddress];
  return (word >> 8) == (~word & 0xFF);
}

// The 0 returned for a damaged word equals the broadcast address, so check KioAddressValid before
// sending anything to the result.
int KioAddressOf(const KioBlock& block) { return KioAddressValid(block) ? block[kKioRegAddress] & 0xFF : 0; }

KioSerial KioSerialOf(const KioBlock& block) {
  KioSerial serial{};
  for (size_t k = 0; k < 4; ++k) {
    serial[2 * k] = static_cast<uint8_t>(block[kKioRegSerial + k] & 0xFF);
    serial[2 * k + 1] = static_cast<uint8_t>(block[kKioRegSerial + k] >> 8);
  }
  return serial;
}

std::string KioVersionText(const KioBlock& block) {
  return std::to_string(block[kKioRegVersion] >> 8) + "." + std::to_string(block[kKioRegVersion] & 0xFF);
}

std::string KioChecksumText(const KioBlock& block) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(block[kKioRegChecksum]));
  return text;
}

// With the relay block bit set and channels 0 and 2 switched off the word is 0x4005.
// KioApplyControlWord is the reverse and ignores bits 12, 13 and 15.
uint16_t KioControlWord(const KioBlock& block) {
  uint16_t word = block[kKioRegMaskA] & 0x4000;
  for (int i = 0; i < kKioChannels; ++i)
    if (KioFlags(block, i) & 1) word = static_cast<uint16_t>(word | (1u << i));
  return word;
}

void KioApplyControlWord(KioBlock& block, uint16_t word) {
  for (int i = 0; i < kKioChannels; ++i) {
    uint16_t& reg = block[static_cast<size_t>(i)];
    reg = static_cast<uint16_t>((word >> i) & 1 ? (reg | 1u) : (reg & ~1u));
  }
  block[kKioRegMaskA] = static_cast<uint16_t>((block[kKioRegMaskA] & ~0x4000u) | (word & 0x4000u));
}

bool KioRelayBlockOn(const KioBlock& block) { return (block[kKioRegMaskA] & 0x4000) != 0; }

// Printing BCD bytes in hexadecimal yields the decimal digits, most significant byte first. Bytes
// 4 to 7 are not shown, so serials that KioSerialEqual tells apart can have the same text.
std::string KioSerialText(const KioSerial& serial) {
  if (KioSerialZero(serial)) return "-------";
  char text[16];
  std::snprintf(text, sizeof text, "%02X-%02X%02X%02X", serial[3], serial[2], serial[1], serial[0]);
  return text;
}

bool KioSerialEqual(const KioSerial& a, const KioSerial& b) { return a == b; }

bool KioSerialZero(const KioSerial& serial) {
  return std::all_of(serial.begin(), serial.end(), [](uint8_t b) { return b == 0; });
}

// Prefix 12 and number 345678 give bytes 0 to 3 as 78 56 34 12. The words 0x5678 and 0x1234 sum to
// 0x68AC, whose complement 0x9753 goes into bytes 6 and 7; bytes 4 and 5 stay zero. Higher digits
// of either argument are dropped. Packing 0 and 0 still stores the check word 0xFFFF, so the
// result is not the all-zero serial.
KioSerial KioSerialPack(uint32_t prefix, uint32_t number) {
  KioSerial serial{};
  serial[0] = Bcd(number % 100);
  serial[1] = Bcd((number / 100) % 100);
  serial[2] = Bcd((number / 10000) % 100);
  serial[3] = Bcd(prefix % 100);
  const uint32_t sum = (serial[1] * 256u + serial[0]) + (serial[3] * 256u + serial[2]);
  const uint16_t check = static_cast<uint16_t>(~sum & 0xFFFF);
  serial[6] = static_cast<uint8_t>(check & 0xFF);
  serial[7] = static_cast<uint8_t>(check >> 8);
  return serial;
}

namespace {

// The decimal number at `text`'s start (no blanks skipped): its value,
// stopped from growing past 10^9, and the characters used.
uint32_t LeadingDigits(std::string_view text, size_t* used) {
  uint64_t value = 0;
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    // Growth stops once the value reaches 10^9, while the digits are still counted. Twelve nines
    // stop at 9999999999 and are returned as 10^9, which fits 32 bits.
    if (value < 1000000000ull) value = value * 10 + static_cast<uint64_t>(text[n] - '0');
    ++n;
  }
  if (used) *used = n;
  return static_cast<uint32_t>(std::min<uint64_t>(value, 1000000000ull));
}

}  // namespace

KioSerial KioSerialParse(const std::string& text_in) {
  const std::string_view text = std::string_view(text_in).substr(0, 63);
  // A text without a digit ("" or the "-------" of an unknown serial) is
  // the all-zero serial, so a saved module list reads back as it was.
  if (text.find_first_of("0123456789") == std::string_view::npos) return KioSerial{};
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  uint32_t prefix = LeadingDigits(text.substr(at), nullptr);
  // The negative value wraps modulo 2^32 and KioSerialPack keeps its last two decimal digits: -5
  // becomes 4294967291, hence prefix 91.
  if (negative) prefix = static_cast<uint32_t>(-static_cast<int64_t>(prefix));
  uint32_t number = 0;
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    // The number after the first "-" (the sign of a negative prefix is that
    // dash: its digits count as the number too).
    std::string_view rest = text.substr(dash + 1);
    size_t skip = 0;
    while (skip < rest.size() && (rest[skip] == ' ' || rest[skip] == '\t')) ++skip;
    number = LeadingDigits(rest.substr(skip), nullptr);
  }
  return KioSerialPack(prefix, number);
}

std::array<uint16_t, 4> KioSerialRegisters(const KioSerial& serial) {
  std::array<uint16_t, 4> words{};
  for (size_t k = 0; k < 4; ++k) words[k] = static_cast<uint16_t>(serial[2 * k + 1] * 256 + serial[2 * k]);
  return words;
}

// The bytes of each word are swapped compared with KioSerialRegisters: 78 56 is written as 0x7856
// but read back as 0x5678.
std::array<uint16_t, 4> KioSerialWriteWords(const KioSerial& serial) {
  std::array<uint16_t, 4> words{};
  for (size_t k = 0; k < 4; ++k) words[k] = static_cast<uint16_t>(serial[2 * k] * 256 + serial[2 * k + 1]);
  return words;
}

// Four zero words do not pass: their sum is 0 while the complement of the last is 0xFFFF. The sum
// is cut to 16 bits, so carries are lost on purpose of the comparison.
bool KioSerialCheckOk(std::span<const uint16_t> r) {
  if (r.size() < 4) return false;
  const uint16_t sum = static_cast<uint16_t>(r[0] + r[1] + r[2]);
  return static_cast<uint16_t>(~r[3]) == sum;
}

bool KioBlockFromBytes(std::span<const uint8_t> data, KioBlock& block) {
  wire::ByteReader reader(data);
  // Decoding goes into a local block, so a short answer leaves the caller's block as it was.
  KioBlock read{};
  for (uint16_t& word : read) word = reader.U16Be();
  if (!reader.ok()) return false;
  block = read;
  return true;
}

// ---- write tasks ----

uint64_t KIO_WRITE_TASK_LIST::Push(const KIO_WRITE_TASK& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(task);
  // Numbering happens under the same lock as the insertion, so numbers follow queue order. Clear
  // does not reset the counter, so a number is not given twice, and 0 is never given to a queued
  // task.
  tasks_.back().sequence = ++last_sequence_;
  return last_sequence_;
}

// Does not wait: an empty queue returns false at once and leaves `task` unchanged.
bool KIO_WRITE_TASK_LIST::Pop(KIO_WRITE_TASK& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  task = tasks_.front();
  tasks_.pop_front();
  return true;
}

void KIO_WRITE_TASK_LIST::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

size_t KIO_WRITE_TASK_LIST::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

uint64_t KioQueueRegisterWrite(KIO_WRITE_TASK_LIST& list, int32_t address, uint16_t reg, uint16_t value) {
  KIO_WRITE_TASK task;
  task.address = address;
  task.first = reg;
  task.count = 1;
  task.values[0] = value;
  return list.Push(task);
}

bool KioQueueSerialWrite(KIO_WRITE_TASK_LIST& list, int32_t address, const KioSerial& serial) {
  if (KioSerialZero(serial)) return false;
  KIO_WRITE_TASK task;
  task.address = address;
  task.first = kKioRegNewSerial;
  task.count = 4;
  task.values = KioSerialWriteWords(serial);
  list.Push(task);
  return true;
}

// ---- information text ----

KioInfoPart KioInfoPartOf(int k) {
  KioInfoPart part;
  if (k <= 0) {
    part.first = kKioRegInfo;
    part.count = 48;
  } else {
    // Part 1 starts at 0x3040, byte 96; part 7 starts at 0x31C0, byte 864, and its 128 bytes end
    // exactly at 992. There is no upper limit on k here, so callers must stay below kKioInfoParts.
    part.first = static_cast<uint16_t>(0x3000 + 64 * k);
    part.count = 64;
  }
  part.offset = 2u * (part.first - kKioRegInfo);
  return part;
}

char KioInfoKey(int n) { return static_cast<char>('0' + std::clamp(n, 0, 12)); }

void KIO_INFO::SetText(std::string_view bytes) {
  text.fill(0);
  // The text ends at the first zero byte or after 991 bytes, whichever is sooner, which leaves
  // room for the terminator.
  const size_t end = std::min({bytes.size(), kKioInfoMaxText, bytes.find('\0')});
  std::memcpy(text.data(), bytes.data(), end);
  valid = true;
}

std::string KIO_INFO::Text() const { return std::string(text.data(), strnlen(text.data(), text.size())); }

// Returns nothing until SetText has marked the text valid. `value` receives a terminated copy of
// at most 255 bytes.
std::string KIO_INFO::GetValue(char key) {
  value.fill(0);
  if (!valid) return "";
  const std::string all = Text();
  const char pair[3] = {key, '~', 0};
  const size_t at = all.find(pair);
  if (at == std::string::npos) return "";
  std::string found = all.substr(at + 2, 255);
  const size_t tilde = found.find('~');
  // The character before the next tilde is the next entry's key, so it is cut too: in
  // "0~Pump1~Hall" the rest after "0~" is "Pump1~Hall", the tilde is at 5 and "Pump" remains.
  if (tilde != std::string::npos) found.resize(tilde == 0 ? 0 : tilde - 1);
  std::memcpy(value.data(), found.data(), found.size());
  return found;
}

void KIO_INFO::Append(std::string_view bytes) {
  const size_t length = strnlen(text.data(), text.size());
  // Needs room for two bytes and the terminator, the size of an entry's head; otherwise nothing is
  // added. Longer input is cut to the room left.
  if (kKioInfoBytes - length < 3) return;
  const size_t room = kKioInfoBytes - length - 1;
  const size_t n = std::min(bytes.size(), room);
  std::memcpy(text.data() + length, bytes.data(), n);
  text[length + n] = 0;
}

void KIO_INFO::AppendValue(char key, std::string_view value_bytes) {
  const char head[2] = {key, '~'};
  Append(std::string_view(head, 2));
  Append(value_bytes);
}

}  // namespace gas
