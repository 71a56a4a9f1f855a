/*
 * Turns a device's answer, a run of type, length and value records, into typed fields, and keeps
 * the devices in a list searched by MAC. Parse walks the records and ParseRecord checks each
 * length, converts the value and marks the field as reported. The getters for texts, names and
 * option bits give empty or false until that mark is set. Nothing here locks, so one list and its
 * devices belong to one thread at a time.
 */
#include "network/find2_device.h"

#include <QString>
#include <chrono>
#include <cstring>

#include "foundation/byte_reader.h"
#include "platform/codepage.h"

namespace {

// A text ends at its first zero byte, if it has one.
std::string_view CutAtZero(const uint8_t* value, size_t n) {
  // The result points into the input bytes and is valid only as long as they are. Without a zero
  // byte all n bytes count.
  const auto* chars = reinterpret_cast<const char*>(value);
  size_t length = 0;
  while (length < n && chars[length] != '\0') ++length;
  return {chars, length};
}

// Device UTF-8 as valid UTF-8 (malformed sequences become U+FFFD).
std::string DecodeUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// Called only once a value has been accepted, so a record of the wrong length leaves the earlier
// value and both marks alone.
void Store(FIND2_BASE& p) {
  p.Reported = 1;
  p.Changed = 0;
}

}  // namespace

// With Options 5 (binary 101), bits 0 and 2 are true and the others false.
bool FIND2_HWCFG::GetBit(int index) const {
  if (!Reported || index < 0 || index > 7) return false;
  return (Options >> index) & 1;
}

// From Options 5, switching bit 1 on gives 7 and switching bit 0 off gives 4. Changed is not
// touched here.
void FIND2_HWCFG::SetBit(int index, bool on) {
  if (!Reported || index < 0 || index > 7) return;
  if (on)
    Options = static_cast<uint8_t>(Options | (1u << index));
  else
    Options = static_cast<uint8_t>(Options & ~(1u << index));
}

std::string FIND2_HWCFG::GetName(int index) const {
  if (!Reported || index < 0 || index > 7) return {};
  size_t start = 0;
  // Skips one newline per line before the wanted one. For "A\nB\nC" and index 1, start becomes 2
  // and the next newline is at 3, which yields "B"; index 3 runs out of newlines and yields an
  // empty text.
  for (int line = 0; line < index; ++line) {
    size_t end = Names.find('\n', start);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  size_t end = Names.find('\n', start);
  return Names.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string FIND2_TEST::StateText() const {
  if (!Reported) return "Тестирование не поддерживается";
  // The mark takes precedence over State, so a state received meanwhile stays hidden until the
  // mark is cleared.
  if (CommandSent) return "Послана команда \"Начать тест\"";
  switch (State) {
    case 0: return "Готово к тесту";
    case 1: return "Тест выполняется";
    case 2: return "Тест завершён без ошибок";
    case 3: return "Тест завершён с ошибками";
    default: return "Состояние неизвестно";
  }
}

FIND2_DEVICE::FIND2_DEVICE() {
  // The position in this array is the record type: 29 entries take the types 0 to 28. A field
  // inserted or moved here shifts the types of those after it, which must match the cases in
  // ParseRecord.
  FIND2_BASE* fields[] = {&Param0, &Flags, &Param2, &CurrentIp, &CurrentMask, &Param5, &Param6, &Param7,
                          &Dhcp,   &Ip,    &Mask,   &Gateway,   &Dns1,        &Dns2,   &Mac,    &Version,
                          &Name,   &NetName, &Description, &Location, &Ntp1, &Ntp2, &TimeZone, &Clock,
                          &ProductionTime, &Password, &SerialNumber, &HwConfig, &CertState};
  uint8_t type = 0;
  for (FIND2_BASE* f : fields) f->Type = type++;
  // Set by hand because 254 lies outside the unbroken run above.
  Test.Type = 254;
}

void FIND2_DEVICE::Parse(const uint8_t* data, size_t length) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  Parse(data, length, now);
}

void FIND2_DEVICE::Parse(const uint8_t* data, size_t length, int64_t utc_now) {
  // Null data is read as length 0, so nothing is parsed and the fields keep their values.
  wire::ByteReader reader(data, data ? length : 0);
  // A record whose value would run past the end ends the walk: nothing of
  // it, and nothing after it, is read.
  while (reader.remaining() >= 2) {
    const uint8_t type = reader.U8();
    const size_t n = reader.U8();
    // For the bytes 08 01 01 0F 05 31, type 8 gets its one byte; type 15 then claims 5 bytes with
    // 1 left, and the walk stops with Dhcp already stored.
    if (n > reader.remaining()) break;
    const std::span<const uint8_t> value = reader.Take(n);
    ParseRecord(type, value.data(), n, utc_now);
  }
}

// Numbers, addresses and the MAC need their exact length, otherwise the record is ignored. Plain
// texts take any length, and length 0 stores an empty but reported text. When a type comes twice,
// the last valid record wins.
void FIND2_DEVICE::ParseRecord(uint8_t type, const uint8_t* v, size_t n, int64_t utc_now) {
  auto take_ip = [&](FIND2_IP& p) {
    if (n != 4) return;
    std::memcpy(p.Value.b, v, 4);
    Store(p);
  };
  auto take_byte = [&](FIND2_BYTE& p) {
    if (n != 1) return;
    p.Value = v[0];
    Store(p);
  };
  // Tells the caller whether the value was taken, so the drift is computed only from a clock just
  // received.
  auto take_time = [&](FIND2_TIME& p) {
    if (n != 4) return false;
    p.Value = wire::ByteReader(v, 4).U32Le();
    Store(p);
    return true;
  };
  auto take_utf8 = [&](FIND2_UTF8& p) {
    p.Value = DecodeUtf8(CutAtZero(v, n));
    Store(p);
  };
  auto take_string = [&](FIND2_STRING& p) {
    p.Value = cp::Cp1251ToUtf8(CutAtZero(v, n));
    Store(p);
  };
  // Indexed by type minus the first type of the group: type 5 gives ips[2], Param5, and type 11
  // gives config[2], Gateway. The order must follow the case labels below.
  FIND2_IP* ips[] = {&CurrentIp, &CurrentMask, &Param5, &Param6, &Param7};
  FIND2_IP* config[] = {&Ip, &Mask, &Gateway, &Dns1, &Dns2};
  switch (type) {
    case 0:
      if (n != 2) return;
      Param0.Value = wire::ByteReader(v, 2).U16Le();
      Store(Param0);
      return;
    case 1: take_byte(Flags); return;
    case 2: take_utf8(Param2); return;
    case 3: case 4: case 5: case 6: case 7: take_ip(*ips[type - 3]); return;
    case 8: take_byte(Dhcp); return;
    case 9: case 10: case 11: case 12: case 13: take_ip(*config[type - 9]); return;
    case 14:
      if (n != 6) return;
      std::memcpy(Mac.Value.b, v, 6);
      Store(Mac);
      return;
    case 15: take_utf8(Version); return;
    case 16: take_utf8(Name); return;
    case 17: take_string(NetName); return;
    case 18: take_utf8(Description); return;
    case 19: take_utf8(Location); return;
    case 20: take_string(Ntp1); return;
    case 21: take_string(Ntp2); return;
    case 22: take_string(TimeZone); return;
    case 23:
      // Subtracted as signed 64-bit, so a slow clock gives a negative drift: device 1000 against
      // 1010 gives -10. Unsigned arithmetic would wrap.
      if (take_time(Clock)) ClockDrift = static_cast<int32_t>(static_cast<int64_t>(Clock.Value) - utc_now);
      return;
    case 24: take_time(ProductionTime); return;
    case 25: take_utf8(Password); return;
    case 26: take_string(SerialNumber); return;
    case 27:
      // At least the option byte must be there: v[0] is read, and n - 1 would wrap to a huge
      // length for n = 0. With n = 1 the names become empty.
      if (n < 1) return;
      HwConfig.Options = v[0];
      HwConfig.Names = DecodeUtf8(CutAtZero(v + 1, n - 1));
      Store(HwConfig);
      return;
    case 28: take_byte(CertState); return;
    case 254:
      if (n < 1) return;
      Test.State = v[0];
      // The report is kept as sent; a cut last letter is handled where it is shown.
      Test.Text.assign(CutAtZero(v + 1, n - 1));
      Store(Test);
      return;
    // An unknown type is skipped by its length, and the walk goes on with the next record.
    default: return;
  }
}

std::string FIND2_DEVICE::IpText(const FIND2_IP& p) { return p.Reported ? IpToStr(p.Value) : std::string(); }
std::string FIND2_DEVICE::MacText(const FIND2_MAC& p) { return p.Reported ? MacToStr(p.Value) : std::string(); }
std::string FIND2_DEVICE::Text(const FIND2_STRING& p) { return p.Reported ? p.Value : std::string(); }
std::string FIND2_DEVICE::Utf8Text(const FIND2_UTF8& p) { return p.Reported ? p.Value : std::string(); }

FIND2_DEVICE* FIND2_DEVICE_LIST::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// Compares addresses only and never looks into device, so a pointer to an already deleted entry is
// harmless to pass.
int FIND2_DEVICE_LIST::IndexOf(const FIND2_DEVICE* device) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == device) return i;
  return -1;
}

// Destroys the device, so pointers to it from Get, Add or the Find methods become invalid, and
// later indexes drop by one.
void FIND2_DEVICE_LIST::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void FIND2_DEVICE_LIST::Clear() { items_.clear(); }

// The key is the current Mac.Value, not a copy made by Add. A type 14 record with another address
// therefore changes what finds this device.
FIND2_DEVICE* FIND2_DEVICE_LIST::FindByMac(const MacAddress& mac) const {
  for (const auto& d : items_)
    if (d->Mac.Value == mac) return d.get();
  return nullptr;
}

FIND2_DEVICE* FIND2_DEVICE_LIST::FindByNewMac(const MacAddress& mac) const {
  // NewMacSet is checked first, since without it NewMac holds no address that was written.
  for (const auto& d : items_)
    if (d->NewMacSet && d->NewMac == mac) return d.get();
  return nullptr;
}

// Adding a known MAC returns the existing device with its values, so repeated answers make no
// duplicates. Returned pointers survive later additions, because the vector moves only the owning
// pointers.
FIND2_DEVICE* FIND2_DEVICE_LIST::Add(const MacAddress& mac) {
  if (FIND2_DEVICE* found = FindByMac(mac)) return found;
  auto device = std::make_unique<FIND2_DEVICE>();
  device->Mac.Value = mac;
  device->Mac.Reported = 1;
  items_.push_back(std::move(device));
  return items_.back().get();
}
