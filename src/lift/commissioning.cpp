/*
 * Holds the fields, LEDs and status texts of a lift commissioning window and moves them to and
 * from two devices: the ЛК, addressed by parameter bytes, and the КС, addressed by registers. Open
 * looks for the ЛК and fills the window through ReadAll, or reads only the КС groups without one.
 * Buttons, protections, alarms and ЛК thresholds are written through WriteChanges, which merges
 * the operator's edits, measured against the bytes last shown, into what the device holds now; the
 * other groups send their fields directly. operation_ is the prefix of the status text that
 * parameter reads and writes leave behind.
 */
#include "lift/commissioning.h"

#include <algorithm>
#include <cmath>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "lift/sig_names.h"

namespace lift {

namespace llc = devkit::line_command::lift;
namespace lc = devkit::line_command;

namespace {

// Reads compare with 90 alone, so 255 and every other byte count as off.
constexpr uint8_t kOn = 90;
constexpr uint8_t kOff = 255;
uint8_t OnOff(bool on) { return on ? kOn : kOff; }

// A measured voltage as the field shows it: one decimal, the user's
// separator (the calibration reads either separator back).
std::string Fixed(double value) {
  std::string text = foundation::FormatFixedPoint(value, 1);
  const char separator = foundation::SystemDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

// A coefficient from a calibration: the quotient cut to an integer, taken
// as the decimal arithmetic gives it (24.5 x 400 / 98 is 100, not 99.99...).
int32_t Truncated(double value) { return static_cast<int32_t>(std::floor(value + 1e-9)); }

}  // namespace

namespace {

// The field's text as the calibration compares it: no surrounding blanks,
// either decimal separator.
std::string SameVoltageText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  std::string t = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  for (char& c : t)
    if (c == ',') c = '.';
  return t;
}

}  // namespace

std::string LineVoltageText(uint32_t sample, uint8_t coefficient) {
  // (sample x 0.05) x (coefficient x 0.05), taken from the whole product:
  // the two binary factors can land just below an exact half (15 x 172
  // gives 6.4499...) and show the voltage a tenth low.
  return Fixed(static_cast<double>(sample * coefficient) / 400.0);
}
// k110 200 with sample 141 gives 28200 / 256, about 110.2 V.
std::string SupplyVoltageText(uint8_t sample, uint8_t k110) { return Fixed(k110 * sample / 256.0); }

uint8_t LineCoefficientFor(const std::string& typed, double volts, uint32_t sample, uint8_t current) {
  // An untouched text must not move the coefficient, because the field shows only one decimal.
  // Sample 98 with coefficient 101 is 24.745 V, shown as 24.7; working back from 24.7 would give
  // 100. The sample must not be 0 below, which CalibrateLine checks before calling.
  if (SameVoltageText(typed) == SameVoltageText(LineVoltageText(sample, current))) return current;
  return static_cast<uint8_t>(std::min(255, Truncated(volts * 20 * 20 / sample)));
}
uint8_t SupplyCoefficientFor(const std::string& typed, double volts, uint8_t sample, uint8_t current) {
  // The same guard: 201 with sample 141 shows 110.7, which would come back as 200. CalibrateSupply
  // keeps a zero sample out.
  if (SameVoltageText(typed) == SameVoltageText(SupplyVoltageText(sample, current))) return current;
  return static_cast<uint8_t>(std::min(255, Truncated(volts * 256 / sample)));
}

// Items 0..15 stand for themselves and item 16 for 255. Answers 16..254 are shown as item 15, so
// writing such an item back sends 15.
int ThresholdItemOf(uint8_t answer) { return answer == 255 ? 16 : answer > 15 ? 15 : answer; }
uint8_t ThresholdValueOf(int item) { return item >= 16 ? 255 : static_cast<uint8_t>(item); }

Commissioning::Commissioning(int32_t object_index, uint8_t line_address) : object_index_(object_index) {
  link.Address = line_address;
}

void Commissioning::SetGroupLed(Led led, bool on) {
  leds[led] = on;
  static constexpr std::pair<Led, Led> kTwins[] = {{LED_BTN, LED_BTN1},     {LED_ULINE, LED_ULINE1},
                                                   {LED_ALARM, LED_ALARM1}, {LED_ENABLE, LED_ENABLE1},
                                                   {LED_U110, LED_U1101},   {LED_IG, LED_IG1},
                                                   {LED_ADR, LED_ADR1}};
  // A group LED passes its state on to its twin; setting a twin directly does not change the
  // group.
  for (const auto& [group, twin] : kTwins)
    if (group == led) leds[twin] = on;
  // LED_IFGZ is derived: it is lit only while both the acceleration LED and the checksum LED are.
  // It is worked out again on every call, so change its two parts through this method and not the
  // LED itself.
  leds[LED_IFGZ] = leds[LED_RAZGON] && leds[LED_IFGZ_KS];
}

int Commissioning::GroupLedMask() const {
  // The position in this list is the bit number: LED_BTN and LED_ALARM alone give 1 + 4 = 5, all
  // seven give 127.
  static constexpr Led kBits[] = {LED_BTN, LED_ULINE, LED_ALARM, LED_ENABLE, LED_U110, LED_IG, LED_IFGZ};
  int mask = 0;
  for (int i = 0; i < 7; ++i)
    if (leds[kBits[i]]) mask |= 1 << i;
  return mask;
}

void Commissioning::SetReadStatus(bool ok) {
  status = operation_ + ": " + (ok ? "Успешно прочитано..." : "Не удается прочитать...");
}
void Commissioning::SetWriteStatus(bool ok) {
  status = operation_ + ": " + (ok ? "Успешно записано..." : "Не удается записать...");
}

std::optional<int32_t> Commissioning::FieldNumber(const std::optional<int32_t>& field, const char* caption,
                                                int32_t max) {
  // 0 and max are both accepted. An empty field is refused like one out of range, with the message
  // left in status, so a caller can stop before it sends anything.
  if (field && *field >= 0 && *field <= max) return *field;
  const std::string shown = field ? std::to_string(*field) : std::string();
  status = operation_ + ": " + caption + ": " + foundation::FieldRangeMessage(shown, 0, max);
  return std::nullopt;
}

bool Commissioning::ReadLkParam(uint8_t address, uint8_t* value) {
  // The status line is overwritten by each exchange, so after a run of reads it tells of the last
  // one only.
  const bool ok = link.ReadLkByte(address, value);
  SetReadStatus(ok);
  return ok;
}
bool Commissioning::WriteLkParam(uint8_t address, uint8_t value) {
  const bool ok = link.WriteLkByte(address, value);
  SetWriteStatus(ok);
  return ok;
}
bool Commissioning::ReadKsParam(uint8_t reg, uint8_t* value) {
  const bool ok = link.ReadKsRegister(reg, value);
  SetReadStatus(ok);
  return ok;
}
bool Commissioning::WriteKsParam(uint8_t reg, uint8_t value) {
  const bool ok = link.WriteKsRegister(reg, value);
  SetWriteStatus(ok);
  return ok;
}

void Commissioning::Open() {
  lk_present = link.IsLkPresent();
  if (lk_present) {
    uint8_t type = 0;
    // A type that is unread, 255 or beyond the known types becomes 0. It is settled before
    // ReadAll, which does not read address 127 but copies lift_type into alarms_shown_.
    if (!link.ReadLkByte(127, &type) || type == 255 || type >= LiftTypeCount) type = 0;
    values.lift_type = type;
    status = "Выполняется чтение...";
    if (repaint) repaint();
    ReadAll();
    return;
  }
  // Without an ЛК only the КС is asked. ReadKsVersion has to come before ReadPuSetting, which
  // relies on page_pu.
  ReadButtons();
  ReadLineCoefficient();
  ReadKsVersion();
  ReadPuSetting();
}

void Commissioning::ReadKsVersion() {
  if (link.Exchange(0, lc::kReadVersion, 1)) {
    ks_version = link.Answer1;
    version_ks_text = "Версия КС: " + std::to_string(ks_version);
    ks_version_red = ks_version < 3;
  } else {
    ks_version = 0;
    version_ks_text.clear();
    ks_version_red = false;
  }
  // No answer counts as version 0, so it closes both pages as well.
  page_pu = ks_version > 104;
  page_porog = ks_version > 150;
}

bool Commissioning::ReadLkGroup(std::initializer_list<uint8_t> addresses, uint8_t* out) {
  int failures = 0;
  for (uint8_t a : addresses) failures += !ReadLkParam(a, out++);
  return failures == 0;
}

bool Commissioning::ReadAll() {
  operation_.clear();
  status = "Выполняется чтение...";
  int failures = 0;
  // Reads one ЛК byte and repaints after it, whatever the outcome. Passing false for counted keeps
  // a failure out of the percentage and of the return value.
  auto lk = [&](uint8_t address, uint8_t* value, bool counted = true) {
    const bool ok = ReadLkParam(address, value);
    if (!ok && counted) ++failures;
    if (repaint) repaint();
    return ok;
  };
  // A value whose read failed is not shown: the field keeps what it showed
  // (the ИГ and ИФГЗ fields stay empty), so no write sends a made-up value.
  // ИГ.
  uint8_t stop = 0, trip = 0, r0 = 0, r4l = 0, r4h = 0, sum = 0;
  const bool stop_read = lk(11, &stop);
  if (stop_read) values.ig_stop = stop == kOn;
  const bool trip_read = lk(10, &trip);
  values.ig_trip = trip_read ? std::optional<int32_t>(trip) : std::nullopt;
  const bool r0_read = lk(3, &r0), r4l_read = lk(4, &r4l), r4h_read = lk(5, &r4h);
  // The three ИГ limits are stored as complements: byte 205 is shown as 50, and WriteIg turns it
  // back into 205.
  values.ig_zero = r0_read ? std::optional<int32_t>(255 - r0) : std::nullopt;
  values.ig_low4 = r4l_read ? std::optional<int32_t>(255 - r4l) : std::nullopt;
  values.ig_high4 = r4h_read ? std::optional<int32_t>(255 - r4h) : std::nullopt;
  // The single & evaluates every operand, so address 6 is read even after an earlier failure. With
  // && the sum would stay 0 and the comparison below would have nothing to work on.
  bool ig = stop_read & trip_read & r0_read & r4l_read & r4h_read & lk(6, &sum);
  // The checksum covers the stored bytes, not the shown complements, and wraps at 256. A mismatch
  // counts as one more failure.
  if (static_cast<uint8_t>(trip + r0 + r4l + r4h) != sum) {
    ++failures;
    ig = false;
  }
  SetGroupLed(LED_IG, ig);
  // Protections.
  bool prot = true;
  for (int i = 0; i < 3; ++i) {
    uint8_t p = 0;
    if (lk(static_cast<uint8_t>(i), &p)) values.protections[i] = p == kOn;
    else prot = false;
  }
  SetGroupLed(LED_ENABLE, prot);
  // The copy is taken only when all three bytes arrived. WriteProtections compares the fields with
  // it to find what the operator changed.
  if (prot) protections_shown_ = ProtectionBytes();
  // Buttons and loops.
  uint8_t mask = 0;
  const bool buttons = ReadKsParam(9, &mask);
  if (buttons) values.button_mask = mask;
  else ++failures;
  SetGroupLed(LED_BTN, buttons);
  if (buttons) buttons_shown_ = std::vector<uint8_t>{mask};
  // Alarms.
  uint8_t norm = 0, time = 0, delay = 0, floors = 0;
  const bool norm_read = lk(7, &norm), time_read = lk(8, &time), delay_read = lk(9, &delay);
  const bool alarms = norm_read && time_read && delay_read;
  if (norm_read) values.norm_mask = norm;
  if (time_read) values.time_mask = time;
  // The ЛК keeps the delay in steps of 5 seconds: byte 6 is shown as 30.
  if (delay_read) values.delay_s = delay * 5;
  // The floors keep what they showed when the byte gives no answer.
  if (lk(21, &floors, false)) values.floors = floors;
  SetGroupLed(LED_ALARM, alarms);
  // The copy also takes floors and lift type as the fields hold them. If the floors byte gave no
  // answer, field and copy still agree, so the next write treats it as unchanged.
  if (alarms) alarms_shown_ = AlarmBytes();
  // Line voltage.
  uint8_t coefficient = 0;
  const bool line = ReadKsParam(0, &coefficient);
  if (line) values.line_coefficient = coefficient;
  else ++failures;
  SetGroupLed(LED_ULINE, line);
  // The voltage is computed with values.line_coefficient, so the coefficient has to be read first.
  // The supply voltage further down depends on k110 in the same way.
  if (link.Exchange(0, llc::kLineVoltage, 1)) ShowLineVoltage(link.Answer1);
  // K110 and acceleration.
  uint8_t k110 = 0, acceleration = 0;
  const bool u110 = lk(18, &k110);
  if (u110) values.k110 = k110;
  SetGroupLed(LED_U110, u110);
  const bool razgon = lk(20, &acceleration);
  if (razgon) values.acceleration = acceleration;
  SetGroupLed(LED_RAZGON, razgon);
  // The returned byte alone cannot tell a failed query from a real value; link.Error has to be
  // looked at before it is used.
  const uint8_t supply = link.QueryLk(kQuerySupply);
  if (link.Error == 0) values.supply_voltage = SupplyVoltageText(supply, values.k110);
  // КС address kept in the ЛК.
  uint8_t direct = 0, inverse = 0;
  // Both bytes are read, as every other value is, whatever the first gave.
  const bool direct_read = lk(16, &direct, false);
  const bool inverse_read = lk(17, &inverse, false);
  const bool address_ok = direct_read && inverse_read;
  // The second byte must be the bitwise complement of the first: address 18 goes with 237.
  SetGroupLed(LED_ADR, address_ok && direct == link.Address && inverse == (link.Address ^ 0xFF));
  // ИФГЗ.
  uint8_t bounds[4] = {}, ks = 0;
  bool ifgz_read = true;
  for (int i = 0; i < 4; ++i) {
    const bool read = lk(static_cast<uint8_t>(32 + i), &bounds[i]);
    values.ifgz[i] = read ? std::optional<int32_t>(bounds[i] * 2) : std::nullopt;
    ifgz_read = ifgz_read && read;
  }
  // The call stands first so that the checksum byte is read even when one of the limits failed.
  ifgz_read = lk(36, &ks) && ifgz_read;
  // The sum is taken over the stored bytes, before doubling. LED_RAZGON was set earlier in this
  // run, so LED_IFGZ comes out right with this call.
  SetGroupLed(LED_IFGZ_KS,
              ifgz_read && static_cast<uint8_t>(bounds[0] + bounds[1] + bounds[2] + bounds[3]) == ks);
  // Protocol.
  operation_ = "Чтение типа протокола: ";
  uint8_t protocol = 0;
  const bool prot_read = ReadLkParam(19, &protocol);
  if (prot_read) values.protocol = protocol == kOn ? 1 : 0;
  SetLed(LED_PROT, prot_read);
  operation_.clear();
  // Has to run before the comparison with 106 and before ReadPuSetting, which both use the
  // version.
  ReadKsVersion();
  const uint8_t version = link.QueryLk(kQueryVersion);
  if (link.Error != 0) {
    version_lk_text.clear();
    lk_version = 0;
  } else {
    lk_version = version;
    version_lk_text = "Версия ЛК: " + std::to_string(version);
    if (version >= 50) page_porog_lk = true;
  }
  ReadRevisionState();
  if (ks_version < 106) {
    values.ukl_visible = values.open_visible = false;
  } else {
    uint8_t ukl = 0, open = 0;
    // Each box is visible only if its register answered, and WriteAll later writes only registers
    // whose box is visible.
    values.ukl_visible = link.ReadKsRegister(12, &ukl);
    if (values.ukl_visible) SetUseUkl(ukl == kOn);
    values.open_visible = link.ReadKsRegister(13, &open);
    if (values.open_visible) SetUseOpen(open == kOn);
  }
  ReadPuSetting();
  // The share read is what the status line shows when the read-all ends.
  status = "Прочитано " + std::to_string((25 - failures) * 100 / 25) + "% данных ...";
  // True when no counted read failed and the ИГ checksum matched. The ИФГЗ checksum, the address,
  // the protocol and the versions have no part in it. Five failures show as (25 - 5) * 100 / 25 =
  // 80%.
  return failures == 0;
}

void Commissioning::WriteAll() {
  // As the window's button: only over a window whose groups were all read
  // (or put in by hand) in this visit; a failed read leaves defaults and
  // old copies that must not go out.
  if (!SaveEnabled()) {
    status = "Записать все: не прочитано, запись не выполнена...";
    return;
  }
  // The results are not checked: a group that fails does not stop the ones after it, and the
  // status line ends with the outcome of the protocol write.
  WriteIg();
  WriteProtections();
  WriteButtons();
  WriteAlarms();
  WriteLineCoefficient();
  WriteK110();
  WriteAcceleration();
  WriteProtocol();
  // A box whose register gave no answer at the read is hidden and shows
  // nothing the block holds: its register is left alone.
  if (ks_version >= 106) {
    // These writes go straight to link and so leave the status line as WriteProtocol set it.
    if (values.open_visible) link.WriteKsRegister(13, OnOff(values.use_open));
    if (values.ukl_visible) link.WriteKsRegister(12, OnOff(values.use_ukl));
  }
}

bool Commissioning::ReadButtons() {
  operation_ = "Настройки кнопок";
  uint8_t mask = 0;
  const bool ok = ReadKsParam(9, &mask);
  if (ok) values.button_mask = mask;
  if (ok) buttons_shown_ = std::vector<uint8_t>{mask};
  SetGroupLed(LED_BTN, ok);
  return ok;
}
bool Commissioning::WriteButtons() {
  operation_ = "Настройки кнопок";
  std::vector<uint8_t> merged;
  if (!WriteChanges(true, {9}, {values.button_mask}, buttons_shown_, {true}, &merged)) return false;
  // The merged mask may contain bits that changed on the device since the last read. Taking it
  // into both the field and the copy keeps the next comparison true to what the КС holds.
  values.button_mask = merged[0];
  buttons_shown_ = merged;
  return true;
}
void Commissioning::StandardButtons() {
  // Fills the field only. buttons_shown_ stays as it is, so WriteButtons still needs an earlier
  // read and sends the difference from it.
  values.button_mask = 7;
  SetGroupLed(LED_BTN, true);
}

bool Commissioning::ReadProtections() {
  operation_ = "Настройки защит";
  // The LED goes dark first, so that an early return leaves the group marked as unread. The shown
  // copy is renewed only after the third byte.
  SetGroupLed(LED_ENABLE, false);
  for (int i = 0; i < 3; ++i) {
    uint8_t v = 0;
    if (!ReadLkParam(static_cast<uint8_t>(i), &v)) return false;
    values.protections[i] = v == kOn;
  }
  SetGroupLed(LED_ENABLE, true);
  protections_shown_ = ProtectionBytes();
  return true;
}
bool Commissioning::WriteProtections() {
  operation_ = "Настройки защит";
  std::vector<uint8_t> merged;
  if (!WriteChanges(false, {0, 1, 2}, ProtectionBytes(), protections_shown_, {false, false, false}, &merged))
    return false;
  for (size_t i = 0; i < 3; ++i) values.protections[i] = merged[i] == kOn;
  protections_shown_ = ProtectionBytes();
  return true;
}

std::vector<uint8_t> Commissioning::ProtectionBytes() const {
  return {OnOff(values.protections[0]), OnOff(values.protections[1]), OnOff(values.protections[2])};
}
std::vector<uint8_t> Commissioning::AlarmBytes() const {
  // The order must match the address list {7, 8, 9, 21, 127} in WriteAlarms. The division drops
  // the rest: 33 seconds become byte 6.
  return {values.norm_mask, values.time_mask, static_cast<uint8_t>(values.delay_s / 5),
          static_cast<uint8_t>(values.floors), values.lift_type};
}

bool Commissioning::WriteChanges(bool ks, const std::vector<uint8_t>& addresses, const std::vector<uint8_t>& wanted,
                                 const std::optional<std::vector<uint8_t>>& shown, const std::vector<bool>& bitwise,
                                 std::vector<uint8_t>* merged) {
  // Without a copy of what was shown there is no telling an edit from a default, so nothing is
  // written.
  if (!shown || shown->size() != addresses.size()) {
    status = operation_ + ": не прочитано, запись не выполнена...";
    return false;
  }
  // All bytes are read before the first one is written, so a failed read leaves the device as it
  // was.
  std::vector<uint8_t> present(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i)
    if (!(ks ? ReadKsParam(addresses[i], &present[i]) : ReadLkParam(addresses[i], &present[i]))) return false;
  *merged = present;
  for (size_t i = 0; i < addresses.size(); ++i) {
    // Bits that differ from the shown copy are the operator's edits. For a mask shown as 3, wanted
    // as 1 and now 7 on the device, changed is 2 and the result is 5: the edited bit is cleared
    // and the device's new bit 2 survives.
    const uint8_t changed = static_cast<uint8_t>(wanted[i] ^ (*shown)[i]);
    // A mask is merged bit by bit. Any other byte is a number, so an edited one replaces the
    // device's value whole and an unedited one keeps it.
    if (bitwise[i])
      (*merged)[i] = static_cast<uint8_t>((present[i] & ~changed) | (wanted[i] & changed));
    else if (changed != 0)
      (*merged)[i] = wanted[i];
  }
  // Only bytes that differ from the device are sent, and the first failure ends the run. Bytes
  // already written stay written; the callers then leave their fields and shown copies alone, so
  // the same write can be tried again.
  bool ok = true;
  for (size_t i = 0; i < addresses.size() && ok; ++i)
    if ((*merged)[i] != present[i])
      ok = ks ? WriteKsParam(addresses[i], (*merged)[i]) : WriteLkParam(addresses[i], (*merged)[i]);
  if (!ok) return false;
  // When nothing differed, the last exchange was a read, and the status line would otherwise speak
  // of reading.
  SetWriteStatus(true);
  return true;
}

bool Commissioning::ReadAlarms() {
  status.clear();
  operation_ = "Настройки аварий";
  SetGroupLed(LED_ALARM, false);
  uint8_t v = 0;
  if (!ReadLkParam(7, &v)) return false;
  values.norm_mask = v;
  if (!ReadLkParam(8, &v)) return false;
  values.time_mask = v;
  if (!ReadLkParam(9, &v)) return false;
  values.delay_s = v * 5;
  if (!ReadLkParam(21, &v)) return false;
  values.floors = v;
  // The LED covers the masks, the delay and the floors. The lift type is read after it, and the
  // shown copy waits for that byte too.
  SetGroupLed(LED_ALARM, true);
  if (!ReadLkParam(127, &v)) return false;
  // Field and copy both hold 0 for a stored 255, so a type left alone counts as unchanged and the
  // 255 is not overwritten.
  values.lift_type = v == 255 ? 0 : v;
  alarms_shown_ = AlarmBytes();
  return true;
}
bool Commissioning::WriteAlarms() {
  operation_ = "Настройки аварий";
  std::vector<uint8_t> merged;
  if (!WriteChanges(false, {7, 8, 9, 21, 127}, AlarmBytes(), alarms_shown_, {true, true, false, false, false},
                    &merged))
    return false;
  values.norm_mask = merged[0];
  values.time_mask = merged[1];
  // A delay that is not a multiple of 5 stays as typed while its byte agrees: 33 gives byte 6 and
  // remains 33. Only a different byte from the device replaces it.
  if (merged[2] != static_cast<uint8_t>(values.delay_s / 5)) values.delay_s = merged[2] * 5;
  values.floors = merged[3];
  values.lift_type = merged[4] == 255 ? 0 : merged[4];
  alarms_shown_ = AlarmBytes();
  return true;
}
void Commissioning::StandardAlarms() {
  // A damaged number of the type file changes nothing: the status line
  // names its line.
  int32_t norm = 0, time = 0, delay = 0;
  std::string error;
  if (!ReadAlarmSettings(values.lift_type, &norm, &time, &delay, &error)) {
    status = error;
    return;
  }
  // Only the fields change here. alarms_shown_ keeps the bytes last read, so WriteAlarms sees the
  // standard values as edits and sends those that differ.
  values.norm_mask = static_cast<uint8_t>(norm);
  values.time_mask = static_cast<uint8_t>(time);
  values.delay_s = delay;
  SetGroupLed(LED_ALARM, true);
}

bool Commissioning::ReadIg() {
  status.clear();
  // The fields are emptied before the first read. After a failure the unread ones stay empty, and
  // WriteIg refuses an empty field instead of sending an old number.
  values.ig_zero.reset();
  values.ig_low4.reset();
  values.ig_high4.reset();
  values.ig_trip.reset();
  operation_ = "Настройки ИГ";
  SetGroupLed(LED_IG, false);
  uint8_t v = 0, trip = 0, r[3] = {}, sum = 0;
  if (!ReadLkParam(11, &v)) return false;
  values.ig_stop = v == kOn;
  if (!ReadLkParam(10, &trip)) return false;
  values.ig_trip = trip;
  std::optional<int32_t>* fields[3] = {&values.ig_zero, &values.ig_low4, &values.ig_high4};
  for (int i = 0; i < 3; ++i) {
    if (!ReadLkParam(static_cast<uint8_t>(3 + i), &r[i])) return false;
    *fields[i] = 255 - r[i];
  }
  if (!ReadLkParam(6, &sum)) return false;
  const bool equal = static_cast<uint8_t>(trip + r[0] + r[1] + r[2]) == sum;
  status = equal ? "Контрольная сумма в норме..." : "Контрольная сумма не совпала...";
  // On a mismatch the values stay in the fields, but the LED remains dark and the method returns
  // false.
  SetGroupLed(LED_IG, equal);
  ReadRevisionState();
  return equal;
}
bool Commissioning::WriteIg() {
  operation_ = "Настройки ИГ";
  // Every field is checked before the first byte goes out.
  const auto zero = FieldNumber(values.ig_zero, "Порог нуля");
  if (!zero) return false;
  const auto low4 = FieldNumber(values.ig_low4, "Низ 4-х");
  if (!low4) return false;
  const auto high4 = FieldNumber(values.ig_high4, "Верх 4-х");
  if (!high4) return false;
  const auto trip = FieldNumber(values.ig_trip, "Время сраб. (0.1 сек)");
  if (!trip) return false;
  const uint8_t r0 = static_cast<uint8_t>(255 - *zero);
  const uint8_t r4l = static_cast<uint8_t>(255 - *low4);
  const uint8_t r4h = static_cast<uint8_t>(255 - *high4);
  // The chain stops at the first failed write, and the checksum goes last, so after an
  // interruption the old sum is still stored and the next ReadIg can notice. Shown limits 50, 105
  // and 155 with trip time 10 send 205, 150, 100 and 10; their sum 465 is stored as 209.
  return WriteLkParam(11, OnOff(values.ig_stop)) && WriteLkParam(3, r0) && WriteLkParam(4, r4l) &&
         WriteLkParam(5, r4h) && WriteLkParam(10, *trip) &&
         WriteLkParam(6, static_cast<uint8_t>(r0 + r4l + r4h + *trip));
}
void Commissioning::ReadRevisionState() {
  // Bit 1 of the state byte decides. The query does not touch the status line, so the checksum
  // verdict ReadIg has just put there remains.
  const uint8_t state = link.QueryLk(kQueryState);
  const bool on = (state & 2) != 0;
  SetLed(LEDREVIZION, on);
  values.revision_hint = on ? "ИГ включено" : "Режим РЕВИЗИЯ";
}

bool Commissioning::ReadIfgz() {
  status.clear();
  operation_ = "Настройки ИФГЗ";
  SetGroupLed(LED_IFGZ_KS, false);
  values.ifgz = {};
  uint8_t b[4] = {}, ks = 0;
  for (int i = 0; i < 4; ++i) {
    if (!ReadLkParam(static_cast<uint8_t>(32 + i), &b[i])) return false;
    // The fields show twice the stored byte, while the checksum below is taken over the stored
    // bytes.
    values.ifgz[i] = b[i] * 2;
  }
  if (!ReadLkParam(36, &ks)) return false;
  const bool equal = static_cast<uint8_t>(b[0] + b[1] + b[2] + b[3]) == ks;
  status = equal ? "Контрольная сумма в норме..." : "Контрольная сумма не совпала...";
  SetGroupLed(LED_IFGZ_KS, equal);
  return equal;
}
bool Commissioning::WriteIfgz() {
  operation_ = "Настройки ИФГЗ";
  static const char* const kCaptions[4] = {"Низ малой скорости", "Верх малой корости", "Низ большой скорости",
                                           "Верх большой корости"};
  uint8_t stored[4] = {};
  // All four fields are checked and halved before the first write, so a refused field leaves the
  // ЛК untouched.
  for (int i = 0; i < 4; ++i) {
    // The field shows twice the stored byte.
    const auto shown = FieldNumber(values.ifgz[i], kCaptions[i], kIfgzShownMax);
    if (!shown) return false;
    stored[i] = static_cast<uint8_t>(*shown / 2);
  }
  uint8_t sum = 0;
  // The sum grows only with bytes that were written and goes out last; a failure on the way
  // returns with the old checksum still stored.
  for (int i = 0; i < 4; ++i) {
    if (!WriteLkParam(static_cast<uint8_t>(32 + i), stored[i])) return false;
    sum = static_cast<uint8_t>(sum + stored[i]);
  }
  return WriteLkParam(36, sum);
}
// WriteIfgz halves these to 4, 31, 9 and 62 with checksum 106. The odd numbers lose one on the
// way: 9 reads back as 8 and 125 as 124.
void Commissioning::StandardIfgz() { values.ifgz = {9, 62, 18, 125}; }

bool Commissioning::ReadAcceleration() {
  operation_ = "Время разгона двигателя";
  // Clearing this LED also puts out LED_IFGZ until the acceleration is read again.
  SetGroupLed(LED_RAZGON, false);
  uint8_t v = 0;
  if (!ReadLkParam(20, &v)) return false;
  values.acceleration = v;
  SetGroupLed(LED_RAZGON, true);
  return true;
}
bool Commissioning::WriteAcceleration() {
  operation_ = "Время разгона двигателя";
  return WriteLkParam(20, static_cast<uint8_t>(values.acceleration));
}

bool Commissioning::ReadProtocol() {
  operation_ = "Чтение типа протокола: ";
  SetLed(LED_PROT, false);
  uint8_t v = 0;
  if (!ReadLkParam(19, &v)) return false;
  values.protocol = v == kOn ? 1 : 0;
  SetLed(LED_PROT, true);
  return true;
}
bool Commissioning::WriteProtocol() {
  operation_ = "Запись типа протокола: ";
  SetLed(LED_PROT, false);
  const bool ok = WriteLkParam(19, values.protocol == 1 ? kOn : kOff);
  // Here the LED reports the outcome of the write, so a failed write leaves the protocol marked as
  // not set.
  SetLed(LED_PROT, ok);
  return ok;
}

bool Commissioning::CheckAddress() {
  operation_ = "Руф адрес в ЛК";
  SetGroupLed(LED_ADR, false);
  uint8_t direct = 0, inverse = 0;
  // A failed read leaves the general read message in status, a mismatch its own text with both
  // numbers. The inverse byte is read only when the direct one agrees.
  if (!ReadLkParam(16, &direct)) return false;
  if (direct != link.Address) {
    status = "ОШИБКА: Прямой адрес не совпал: " + std::to_string(direct) + " вместо " + std::to_string(link.Address);
    return false;
  }
  if (!ReadLkParam(17, &inverse)) return false;
  const uint8_t expected = link.Address ^ 0xFF;
  if (inverse != expected) {
    status = "ОШИБКА: Инверсный адрес не совпал: " + std::to_string(inverse) + " вместо " + std::to_string(expected);
    return false;
  }
  status = "Адрес записан правильно...";
  SetGroupLed(LED_ADR, true);
  return true;
}
bool Commissioning::WriteAddress() {
  operation_ = "Руф адрес в ЛК";
  // Success is judged by reading both bytes back; it is this check, not the write, that lights
  // LED_ADR.
  if (!WriteLkParam(16, link.Address) || !WriteLkParam(17, link.Address ^ 0xFF)) return false;
  return CheckAddress();
}

void Commissioning::ResetLk() { status = link.ResetLk() ? "Выполнен сброс..." : "Не удалось выполнить сброс"; }
void Commissioning::PowerResetLk() {
  status = link.PowerResetLk() ? "Выполнен полный сброс..." : "Не удалось выполнить сброс";
}
void Commissioning::StopLift() { status = link.StopLift() ? "Лифт остановлен..." : "Не удалось остановить лифт"; }

void Commissioning::ReadPuSetting() {
  // The version decides first whether register 13 is asked at all. If it then gives no answer, the
  // page is withdrawn.
  if (!page_pu) return;
  uint8_t v = 0;
  if (!ReadKsParam(13, &v)) {
    page_pu = false;
    return;
  }
  SetUseOpen(v == kOn);
}
// Sends the flag even when it has not changed, which SetUseOpen does not do.
bool Commissioning::WritePu() { return WriteKsParam(13, OnOff(values.use_open)); }

void Commissioning::SetUseOpen(bool on) {
  // Stops here when nothing changes; otherwise the register is written at once and flags_changed
  // is called. Values read from the КС come through here too, so one that differs from the field
  // is sent to the register again and sets a write status.
  if (values.use_open == on) return;
  values.use_open = on;
  WriteKsParam(13, OnOff(on));
  if (flags_changed) flags_changed();
}
void Commissioning::SetUseUkl(bool on) {
  if (values.use_ukl == on) return;
  values.use_ukl = on;
  WriteKsParam(12, OnOff(on));
  if (flags_changed) flags_changed();
}

bool Commissioning::ReadLineCoefficient() {
  operation_ = "Коэффициент напряжения линии";
  uint8_t v = 0;
  const bool ok = ReadKsParam(0, &v);
  if (ok) values.line_coefficient = v;
  SetGroupLed(LED_ULINE, ok);
  return ok;
}
bool Commissioning::WriteLineCoefficient() {
  operation_ = "Коэффициент напряжения линии";
  return WriteKsParam(0, values.line_coefficient);
}
void Commissioning::ShowLineVoltage(uint32_t sample) {
  values.line_voltage = LineVoltageText(sample, values.line_coefficient);
}
void Commissioning::MeasureLine() {
  values.line_voltage.clear();
  const uint32_t a = link.MeasureLineVoltage();
  // 0 means there was no measurement, and the field stays empty.
  if (a != 0) ShowLineVoltage(a);
}
void Commissioning::CalibrateLine() {
  // A fresh measurement is taken because both the allowed range and the new coefficient depend on
  // the present sample.
  const uint32_t a = link.MeasureLineVoltage();
  if (a == 0) return;
  // The voltages that give a coefficient 0..255 with this average.
  const double top = 255.0 * a / (20 * 20);
  // The small margin admits a voltage equal to the limit despite binary rounding. With an average
  // of 98 the limit is 62.475 V, and 24.5 V gives coefficient 100.
  const auto u = foundation::ReadFieldDecimal(values.line_voltage, 0, top + 1e-9);
  if (!u) {
    status = "Напряжение линии (В): " + foundation::FieldRangeMessage(values.line_voltage, 0, top, 1);
    return;
  }
  values.line_coefficient = LineCoefficientFor(values.line_voltage, *u, a, values.line_coefficient);
}

bool Commissioning::ReadK110() {
  operation_ = "Коэффициент K110";
  SetGroupLed(LED_U110, false);
  uint8_t v = 0;
  if (!ReadLkParam(18, &v)) return false;
  values.k110 = v;
  SetGroupLed(LED_U110, true);
  return true;
}
bool Commissioning::WriteK110() {
  operation_ = "Коэффициент K110";
  return WriteLkParam(18, values.k110);
}
void Commissioning::MeasureSupply() {
  values.supply_voltage.clear();
  const uint8_t r = link.QueryLk(kQuerySupply);
  if (link.Error != 0) return;
  values.supply_voltage = SupplyVoltageText(r, values.k110);
}
void Commissioning::CalibrateSupply() {
  const uint8_t r = link.QueryLk(kQuerySupply);
  // The sample is a divisor later on, so 0 ends the calibration without a message.
  if (link.Error != 0 || r == 0) return;
  // The voltages that give a K110 of 0..255 with this sample.
  const double top = 255.0 * r / 256;
  const auto u = foundation::ReadFieldDecimal(values.supply_voltage, 0, top + 1e-9);
  if (!u) {
    status = "Напряжение питания лифта (В): " + foundation::FieldRangeMessage(values.supply_voltage, 0, top, 1);
    return;
  }
  // Only the field changes; WriteK110 sends it to the ЛК.
  values.k110 = SupplyCoefficientFor(values.supply_voltage, *u, r, values.k110);
}

void Commissioning::ReadThreshold() {
  // -1 stands for no answer, and WriteThreshold does nothing while it is set.
  values.threshold_item = -1;
  if (link.Exchange(0, llc::kReadThreshold, 1)) values.threshold_item = ThresholdItemOf(link.Answer2);
}
void Commissioning::WriteThreshold() {
  status.clear();
  if (values.threshold_item < 0) return;
  // The failure text is set first and replaced only if both the write and the identity read after
  // it are answered.
  status = "Не удалось записать порог...";
  if (link.Exchange(ThresholdValueOf(values.threshold_item), llc::kWriteThreshold, 1) &&
      link.Exchange(0, lc::kReadId, 1))
    status = "Порог успешно записан...";
}
void Commissioning::ReadLkThresholds() {
  bool all = true;
  for (int i = 0; i < 7; ++i) {
    uint8_t v = 0;
    if (ReadLkParam(static_cast<uint8_t>(37 + i), &v))
      values.lk_thresholds[i] = ThresholdStored(v);
    else
      all = false;
  }
  // Thresholds that did arrive are shown even if others failed, but the copy that permits writing
  // is taken only from a complete set.
  if (all) lk_thresholds_shown_ = std::vector<uint8_t>(values.lk_thresholds.begin(), values.lk_thresholds.end());
}
void Commissioning::WriteLkThresholds() {
  // Over the thresholds as the ЛК holds them now: a threshold the operator
  // left as shown keeps the ЛК's; never read in this visit, none is written.
  std::vector<uint8_t> merged;
  if (!WriteChanges(false, {37, 38, 39, 40, 41, 42, 43},
                    std::vector<uint8_t>(values.lk_thresholds.begin(), values.lk_thresholds.end()),
                    lk_thresholds_shown_, std::vector<bool>(7, false), &merged)) {
    // Replaces the more detailed text WriteChanges left, such as the one for thresholds never
    // read.
    status = "Не удается записать пороги в лифтовой контроллер...";
    return;
  }
  // The same conversion as in ReadLkThresholds, so the fields and the copy are compared in the
  // same form next time.
  for (size_t i = 0; i < 7; ++i) values.lk_thresholds[i] = ThresholdStored(merged[i]);
  lk_thresholds_shown_ = std::vector<uint8_t>(values.lk_thresholds.begin(), values.lk_thresholds.end());
  status = "Пороги успешно записаны в лифтовой контроллер...";
}

LiftParamSet Commissioning::GatherParamSet() const {
  LiftParamSet s;
  s.Name = "Адрес" + std::to_string(link.Address);
  s.EnableFaza = OnOff(values.protections[0]);
  s.EnableIfgz = OnOff(values.protections[1]);
  s.EnableIg = OnOff(values.protections[2]);
  s.IgStop = OnOff(values.ig_stop);
  // A field that was not read is kept as 0 (the file is saved only after a
  // complete read, or without a lift controller).
  s.PorogR0 = static_cast<uint8_t>(values.ig_zero.value_or(0));
  // The ИГ limits are kept as shown, not as complements. ApplyParamSet copies them straight back,
  // and only WriteIg inverts them.
  s.PorogR4L = static_cast<uint8_t>(values.ig_low4.value_or(0));
  s.PorogR4H = static_cast<uint8_t>(values.ig_high4.value_or(0));
  s.PorogIg = static_cast<uint8_t>(values.ig_trip.value_or(0));
  s.ANormMask = values.norm_mask;
  s.ATimeMask = values.time_mask;
  s.ATime = static_cast<uint8_t>(values.delay_s / 5);
  s.ULine = values.line_coefficient;
  s.OhrMask = values.button_mask;
  s.RazgonBs = static_cast<uint8_t>(values.acceleration);
  // These are kept as halves, the form the ЛК stores; ApplyParamSet doubles them again.
  s.MinMs = static_cast<uint8_t>(values.ifgz[0].value_or(0) / 2);
  s.MaxMs = static_cast<uint8_t>(values.ifgz[1].value_or(0) / 2);
  s.MinBs = static_cast<uint8_t>(values.ifgz[2].value_or(0) / 2);
  s.MaxBs = static_cast<uint8_t>(values.ifgz[3].value_or(0) / 2);
  // Formed over the halves and wrapped at 256, as WriteIfgz does for address 36.
  s.IfgzKs = static_cast<uint8_t>(s.MinMs + s.MaxMs + s.MinBs + s.MaxBs);
  s.LiftType = values.lift_type;
  // The two flags are kept as 1 and 0, not as the 90 and 255 used for the switches above.
  s.UseOpen = values.use_open ? 1 : 0;
  s.UseUkl = values.use_ukl ? 1 : 0;
  return s;
}

bool Commissioning::ApplyParamSet(const LiftParamSet& s) {
  values.ig_stop = s.IgStop == kOn;
  values.ig_zero = s.PorogR0;
  values.ig_low4 = s.PorogR4L;
  values.ig_high4 = s.PorogR4H;
  values.ig_trip = s.PorogIg;
  values.protections = {s.EnableFaza == kOn, s.EnableIfgz == kOn, s.EnableIg == kOn};
  values.button_mask = s.OhrMask;
  values.norm_mask = s.ANormMask;
  values.time_mask = s.ATimeMask;
  values.delay_s = s.ATime * 5;
  values.line_coefficient = s.ULine;
  values.acceleration = s.RazgonBs;
  values.ifgz = {s.MinMs * 2, s.MaxMs * 2, s.MinBs * 2, s.MaxBs * 2};
  SetGroupLed(LED_IFGZ_KS, IsIfgzChecksumValid(s));
  bool type_changed = false;
  // A type outside the known range is ignored and the present one kept. The return value tells the
  // caller whether the type really changed.
  if (s.LiftType != values.lift_type && s.LiftType < LiftTypeCount) {
    values.lift_type = s.LiftType;
    type_changed = true;
  }
  // Unlike the values above, which wait in the fields for a write, a changed flag goes to the КС
  // at once.
  SetUseOpen(s.UseOpen != 0);
  SetUseUkl(s.UseUkl != 0);
  // The groups count as filled, but the shown copies are untouched, so those written through
  // WriteChanges still need a read from the device.
  for (Led led : {LED_BTN, LED_ULINE, LED_ALARM, LED_ENABLE, LED_U110, LED_IG}) SetGroupLed(led, true);
  return type_changed;
}

void Commissioning::ManualExchange(Manual& m, uint8_t address, uint8_t command, uint8_t data) {
  // The other methods all talk to link.Address, so the manual address is lent for this one
  // exchange and the old one put back at the end.
  const uint8_t saved = link.Address;
  link.Address = address;
  m.answer1 = m.answer2 = "---";
  ++m.total;
  if (link.Exchange(data, command, 1)) {
    ++m.good;
    m.answer1 = std::to_string(link.Answer2);
    m.answer2 = std::to_string(link.Answer1);
    m.message = "Успешно прочитано...";
  } else {
    m.message = "Ошибка " + std::to_string(link.Error);
  }
  m.total_text = "Всего:" + std::to_string(m.total);
  m.good_text = "Успешно прочитано..." + std::to_string(m.good);
  // total was raised above and is at least 1 here. The quotient is cut: 2 of 3 shows as 66 %, and
  // the text is empty while nothing has succeeded.
  m.share_text = m.good ? std::to_string(m.good * 100 / m.total) + " %" : std::string();
  link.Address = saved;
}

}  // namespace lift
