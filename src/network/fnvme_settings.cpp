/*
 * Translates between a controller's 63-byte answer and the values a settings dialog edits, then
 * plans the writes. FnvMeEditFromAnswer decodes the answer, CollectFnvMeChanges encodes the edited
 * values over a copy of it and marks what changed, RebaseFnvMeChanges moves those changes onto a
 * newer answer, and PlanFnvMeWrites turns the marks into ordered steps. Nothing here sends data or
 * keeps state. Record and marks travel together in FnvMeChanges and must agree, since the plan
 * goes by the marks while the bytes to write lie in the record.
 */
#include "network/fnvme_settings.h"

#include <cstring>

#include "foundation/edited_fields.h"
#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "platform/codepage.h"

namespace network {

namespace {

// Offsets in the answer.
constexpr size_t kFnvMeOffRate = 1, kFnvMeOffFlags = 3, kFnvMeOffSerial = 4, kFnvMeOffGateway = 5, kFnvMeOffMask = 9,
                 kFnvMeOffIp = 13, kFnvMeOffMac = 17, kFnvMeOffNet = 23, kFnvMeOffNetMask = 27, kFnvMeOffText = 31,
                 kFnvMeOffLogin = 47, kFnvMeOffPassword = 55;

IpAddress FnvMeSetIpAt(const FnvMeUnit& u, size_t at) {
  IpAddress a;
  std::memcpy(a.b, &u.record[at], 4);
  return a;
}

// The constant is stored low byte first: bytes 0xD4 0x00 give 212.
uint16_t FnvMeSetRateConstant(const std::array<uint8_t, kFnvMeAnswerSize>& r) {
  return static_cast<uint16_t>(r[kFnvMeOffRate] | r[kFnvMeOffRate + 1] << 8);
}

// `text` (UTF-8) in code page 1251, at most `max_chars` bytes, into a
// zero-filled field.
void FnvMeSetPutText(std::array<uint8_t, kFnvMeAnswerSize>& r, size_t at, size_t size, const std::string& text,
                     size_t max_chars) {
  // The cut is made after the conversion, where one byte is one character; cutting the UTF-8 could
  // split a Cyrillic letter. Callers pass a max_chars one below the field size, so the zero fill
  // leaves a closing zero.
  std::string bytes = cp::Utf8ToCp1251(text);
  if (bytes.size() > max_chars) bytes.resize(max_chars);
  std::memset(&r[at], 0, size);
  std::memcpy(&r[at], bytes.data(), bytes.size());
}

// Gives the bytes unconverted, for comparing fields. Only the description text treats a leading
// 255 as empty; in a login or password it is an ordinary character. A field without a zero is read
// to its full size.
std::string FnvMeSetRawText(const std::array<uint8_t, kFnvMeAnswerSize>& r, size_t at, size_t size) {
  if (at == kFnvMeOffText && r[at] == 255) return {};
  const char* p = reinterpret_cast<const char*>(&r[at]);
  return std::string(p, strnlen(p, size));
}

// A typed address goes into the record only as a whole dotted quad: an
// octet of 300 or a letter is no address to write into the controller.
bool FnvMeSetPutIp(std::array<uint8_t, kFnvMeAnswerSize>& r, size_t at, const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  IpAddress ip;
  // A blank text stops at the npos test, before substr could be called with a bad position. On
  // failure the record is untouched, so the address already there stays.
  if (first == std::string::npos || !TryStrToIp(text.substr(first, last - first + 1), ip)) return false;
  std::memcpy(&r[at], ip.b, 4);
  return true;
}

bool FnvMeSetBit(uint8_t byte, int bit) { return (byte >> bit & 1) != 0; }

}  // namespace

// The sum is made in int, so a constant of 65535 divides by 65536 (giving 31) rather than wrapping
// to a division by zero.
int FnvMeRateOfConstant(uint16_t constant) { return 2048000 / (constant + 1); }

// Both divisions drop the remainder, so a rate need not read back as typed: 9600 gives 2048000 /
// 9600 - 1 = 212, and 212 reads back as 9615. The lower limit also keeps zero and negative rates
// out of the division.
uint16_t FnvMeConstantOfRate(int rate) {
  if (rate <= 32) rate = 33;
  return static_cast<uint16_t>(2048000 / rate - 1);
}

std::string FnvMeFieldText(const FnvMeUnit& unit, size_t offset, size_t size) {
  return cp::Cp1251ToUtf8(FnvMeSetRawText(unit.record, offset, size));
}

// The inverse of CollectFnvMeChanges, so the bit positions in the two must match. A serial byte of
// 0x65 reads as rate index 5, two stop bits and parity 1. The shown flags are left at their
// defaults, as the answer alone does not set them here.
FnvMeEdit FnvMeEditFromAnswer(const FnvMeUnit& unit) {
  const auto& r = unit.record;
  FnvMeEdit e;
  e.text = unit.Text();
  e.login = FnvMeFieldText(unit, kFnvMeOffLogin, 8);
  e.password = FnvMeFieldText(unit, kFnvMeOffPassword, 8);
  e.ip = IpToStr(FnvMeSetIpAt(unit, kFnvMeOffIp));
  e.mask = IpToStr(FnvMeSetIpAt(unit, kFnvMeOffMask));
  e.gateway = IpToStr(FnvMeSetIpAt(unit, kFnvMeOffGateway));
  e.mac = MacToStr(unit.Mac());
  e.net = IpToStr(FnvMeSetIpAt(unit, kFnvMeOffNet));
  e.net_mask = IpToStr(FnvMeSetIpAt(unit, kFnvMeOffNetMask));
  const uint8_t serial = r[kFnvMeOffSerial], flags = r[kFnvMeOffFlags];
  // With bit 4 set the low four bits are not shown; CollectFnvMeChanges takes them from the
  // controller's byte again.
  e.rate_index = FnvMeSetBit(serial, 4) ? kFnvMeNonStandardRate : serial & 0x0F;
  e.rate = FnvMeRateOfConstant(FnvMeSetRateConstant(r));
  e.parity = serial >> 6 & 3;
  e.two_stop = FnvMeSetBit(serial, 5);
  e.rs485 = FnvMeSetBit(flags, 6);
  e.broadcast = FnvMeSetBit(flags, 7);
  e.com_enabled = FnvMeSetBit(flags, 3);
  e.telnet = FnvMeSetBit(flags, 4);
  e.debug = FnvMeSetBit(flags, 5);
  e.terminator = FnvMeSetBit(flags, 2);
  e.dhcp = FnvMeSetBit(flags, 1);
  return e;
}

// Goes by the marks alone: a refused address sets no mark, so this can be false while `refused`
// holds a message.
bool FnvMeChanges::Any() const {
  for (bool m : marks)
    if (m) return true;
  return false;
}

FnvMeChanges CollectFnvMeChanges(const FnvMeUnit& controller, const FnvMeEdit& edit) {
  FnvMeChanges c;
  const auto& old = controller.record;
  auto& r = c.record;
  // Starting from the controller's own bytes means that whatever is not overwritten below goes
  // back unchanged.
  r = old;
  auto& m = c.marks;

  FnvMeSetPutText(r, kFnvMeOffText, 16, edit.text, 15);
  // Compared as text, so bytes after the zero do not count, and a field starting with 255 equals
  // an empty one.
  m[kFnvMeText] = FnvMeSetRawText(r, kFnvMeOffText, 16) != FnvMeSetRawText(old, kFnvMeOffText, 16);
  // Login and password hold at most 7 characters and a zero. One the
  // engineer left as it was stays as the controller has it: an 8-character
  // one is not cut (and so changed) behind the engineer's back.
  const struct {
    size_t at;
    const std::string* text;
    FnvMeMark mark;
  } secrets[] = {{kFnvMeOffLogin, &edit.login, kFnvMeLogin}, {kFnvMeOffPassword, &edit.password, kFnvMePassword}};
  for (const auto& f : secrets) {
    // Skipping leaves both the old bytes and the cleared mark. An untouched "ABCDEFGH" stays
    // whole, while a typed "ABCDEFGHI" becomes "ABCDEFG" and a zero and is marked.
    if (cp::Utf8ToCp1251(*f.text) == FnvMeSetRawText(old, f.at, 8)) continue;
    FnvMeSetPutText(r, f.at, 8, *f.text, 7);
    m[f.mark] = std::memcmp(&r[f.at], &old[f.at], 8) != 0;
  }

  const struct {
    size_t at;
    const std::string* text;
    FnvMeMark mark;
  } addresses[] = {{kFnvMeOffIp, &edit.ip, kFnvMeIp},         {kFnvMeOffMask, &edit.mask, kFnvMeMask},
                   {kFnvMeOffGateway, &edit.gateway, kFnvMeGateway}, {kFnvMeOffNet, &edit.net, kFnvMeNet},
                   {kFnvMeOffNetMask, &edit.net_mask, kFnvMeNetMask}};
  for (const auto& a : addresses) {
    // Only the first bad address is reported, but the loop goes on so that the valid ones are
    // still stored and marked.
    if (!FnvMeSetPutIp(r, a.at, *a.text) && c.refused.empty())
      c.refused = "Неверный IP адрес: \"" + *a.text + "\"";
    m[a.mark] = std::memcmp(&r[a.at], &old[a.at], 4) != 0;
  }
  const MacAddress mac = StrToMac(edit.mac);
  std::memcpy(&r[kFnvMeOffMac], mac.b, 6);
  m[kFnvMeMac] = std::memcmp(&r[kFnvMeOffMac], &old[kFnvMeOffMac], 6) != 0;

  if (!edit.serial_shown) return c;  // serial and option items stay the controller's

  const uint8_t old_serial = old[kFnvMeOffSerial];
  uint8_t serial = 0;
  uint16_t constant = FnvMeSetRateConstant(old);
  if (edit.rate_index == kFnvMeNonStandardRate) {
    // Keeping the old index means that switching to a non-standard rate marks only that switch:
    // 0x05 becomes 0x15, and the index bits compare equal.
    serial = static_cast<uint8_t>((old_serial & 0x0F) | 0x10);
    constant = FnvMeConstantOfRate(edit.rate);
  } else {
    serial = static_cast<uint8_t>(edit.rate_index & 0x0F);
    // Otherwise a standard rate leaves the controller's constant alone, whatever the rate field
    // shows.
    if (edit.rate_from_field) constant = FnvMeConstantOfRate(edit.rate);
  }
  // Index 5 with parity 2 and two stop bits gives 0x05 | 0x80 | 0x20 = 0xA5.
  serial = static_cast<uint8_t>(serial | (edit.parity & 3) << 6 | (edit.two_stop ? 0x20 : 0));
  r[kFnvMeOffSerial] = serial;
  r[kFnvMeOffRate] = static_cast<uint8_t>(constant & 0xFF);
  r[kFnvMeOffRate + 1] = static_cast<uint8_t>(constant >> 8);
  // Four marks describe one byte. They are kept apart here, but PlanFnvMeWrites joins them into a
  // single write.
  m[kFnvMeRateIndex] = (serial & 0x0F) != (old_serial & 0x0F);
  m[kFnvMeNonStandard] = (serial & 0x10) != (old_serial & 0x10);
  m[kFnvMeParity] = (serial & 0xC0) != (old_serial & 0xC0);
  m[kFnvMeTwoStop] = (serial & 0x20) != (old_serial & 0x20);
  m[kFnvMeRateConstant] = constant != FnvMeSetRateConstant(old);

  const uint8_t old_flags = old[kFnvMeOffFlags];
  uint8_t flags = static_cast<uint8_t>((edit.rs485 ? 0x40 : 0) | (edit.broadcast ? 0x80 : 0) |
                                       (edit.com_enabled ? 0x08 : 0) | (edit.telnet ? 0x10 : 0) |
                                       (edit.debug ? 0x20 : 0) | (edit.terminator ? 0x04 : 0));
  // A hidden DHCP box keeps the controller's bit: writing another flag
  // never switches its DHCP client off behind the engineer's back.
  if (edit.dhcp_shown ? edit.dhcp : FnvMeSetBit(old_flags, 1)) flags |= 0x02;
  // Bit 0 has no box: it stays as the controller holds it.
  flags |= static_cast<uint8_t>(old_flags & 0x01);
  r[kFnvMeOffFlags] = flags;
  const struct {
    int bit;
    FnvMeMark mark;
  } bits[] = {{6, kFnvMeKind},  {7, kFnvMeBroadcast}, {3, kFnvMeComEnabled}, {4, kFnvMeTelnet},
              {5, kFnvMeDebug}, {2, kFnvMeTerminator}, {1, kFnvMeDhcp}};
  // Runs after the byte is complete, so a hidden DHCP box, whose bit was copied from the
  // controller, compares equal and is never marked.
  for (const auto& b : bits) m[b.mark] = FnvMeSetBit(flags, b.bit) != FnvMeSetBit(old_flags, b.bit);
  return c;
}

namespace {

// Every item the dialog shows as one value, at its place in the answer: the
// serial byte's rate, non-standard, stop-bit and parity bits and the option
// byte's boxes are items of their own (bit 0 is no box's).
std::vector<foundation::EditedField> FnvMeShownFields() {
  std::vector<foundation::EditedField> f = {
      {kFnvMeOffRate, 2},    {kFnvMeOffGateway, 4}, {kFnvMeOffMask, 4},  {kFnvMeOffIp, 4},
      {kFnvMeOffMac, 6},     {kFnvMeOffNet, 4},     {kFnvMeOffNetMask, 4},
      {kFnvMeOffText, 16, 0xFF, true}, {kFnvMeOffLogin, 8, 0xFF, true}, {kFnvMeOffPassword, 8, 0xFF, true}};
  // These masks together cover the whole serial byte (0xFF), while those of the option byte add up
  // to 0xFE and leave out bit 0. A bit missing from the list would not be carried over by
  // RebaseFnvMeChanges.
  for (uint8_t bits : {0x0F, 0x10, 0x20, 0xC0}) f.push_back({kFnvMeOffSerial, 1, bits});
  for (uint8_t bit : {0x40, 0x80, 0x08, 0x10, 0x20, 0x04, 0x02}) f.push_back({kFnvMeOffFlags, 1, bit});
  return f;
}

}  // namespace

FnvMeChanges RebaseFnvMeChanges(const FnvMeChanges& edited, const FnvMeUnit& shown, const FnvMeUnit& now) {
  FnvMeChanges c = edited;
  // Only the record is rebuilt. The marks and the refusal text stay those of the edit, so an item
  // stays marked even if the controller already holds the new value.
  c.record = now.record;
  foundation::PutEditedFields(c.record, shown.record, edited.record, FnvMeShownFields());
  return c;
}

// The rate constant, texts and addresses are left out because the dialog covers their bytes whole.
bool FnvMeChangesHoldHiddenBits(const FnvMeChanges& changes) {
  const auto& m = changes.marks;
  return m[kFnvMeRateIndex] || m[kFnvMeParity] || m[kFnvMeTwoStop] || m[kFnvMeNonStandard] || m[kFnvMeKind] ||
         m[kFnvMeBroadcast] || m[kFnvMeComEnabled] || m[kFnvMeTelnet] || m[kFnvMeDebug] || m[kFnvMeTerminator] ||
         m[kFnvMeDhcp];
}

// A step holds no data, only where it belongs: the bytes lie in the record at field - 11, for
// example 42 - 11 = 31 for the text. The order of the add calls is the order of the writes.
std::vector<FnvMeWriteStep> PlanFnvMeWrites(const FnvMeChanges& changes) {
  const auto& m = changes.marks;
  std::vector<FnvMeWriteStep> plan;
  auto add = [&](bool marked, uint8_t field, uint8_t length, const char* failure, const char* success, bool restart) {
    if (marked) plan.push_back({field, length, failure, {success}, restart});
  };
  add(m[kFnvMeRateConstant], 12, 2, "Константы скорости последовательного порта НЕ ЗАПИСАНЫ! ...",
      "Константы скорости успешно записаны ...", false);
  add(m[kFnvMeText], 42, 16, "Текст НЕ ЗАПИСАН! ...", "Текст успешно записан ...", false);
  add(m[kFnvMeLogin], 58, 8, "Login НЕ ЗАПИСАН! ...", "Login успешно записан ...", false);
  add(m[kFnvMePassword], 66, 8, "Password НЕ ЗАПИСАН! ...", "Password успешно записан ...", false);
  add(m[kFnvMeIp], 24, 4, "IP адрес НЕ ЗАПИСАН! ...", "IP адрес успешно записан ...", true);
  add(m[kFnvMeMask], 20, 4, "Маска подсети НЕ ЗАПИСАНА! ...", "Маска подсети успешно записана ...", true);
  add(m[kFnvMeGateway], 16, 4, "IP адрес шлюза НЕ ЗАПИСАН! ...", "IP адрес шлюза успешно записан ...", true);
  add(m[kFnvMeNet], 34, 4, "Адрес разрешенной сети НЕ ЗАПИСАН! ...", "Адрес разрешенной сети успешно записан ...",
      true);
  add(m[kFnvMeNetMask], 38, 4, "Маска разрешенной сети НЕ ЗАПИСАНА! ...",
      "Маска разрешенной сети успешно записана ...", true);
  // All four items live in the serial byte, so one write covers them however many are marked.
  add(m[kFnvMeRateIndex] || m[kFnvMeParity] || m[kFnvMeTwoStop] || m[kFnvMeNonStandard], 15, 1,
      "Настройки последовательного порта НЕ ЗАПИСАНЫ! ...", "Настройки последовательного порта успешно записаны ...",
      false);
  FnvMeWriteStep flags{14, 1, "Флаги НЕ ЗАПИСАНЫ! ...", {}, false};
  // Read from the new configuration, so the message names the state being written, not the one
  // being replaced.
  const bool dhcp_on = (changes.record[3] & 0x02) != 0;
  const struct {
    FnvMeMark mark;
    const char* text;
    bool restart;
  } flag_texts[] = {{kFnvMeKind, "Вид интерфейса успешно записан ...", false},
                    {kFnvMeBroadcast, "Режим широковещательного поиска изменен ...", true},
                    {kFnvMeComEnabled, "Разрешение работы посл. порта изменено ...", true},
                    {kFnvMeTelnet, "Изменено разрешение работы с Telnet ...", true},
                    {kFnvMeDebug, "Изменен режим Отладка ...", true},
                    {kFnvMeTerminator, "Изменен режим терминатора ...", true},
                    {kFnvMeDhcp, dhcp_on ? "DHCP включён ..." : "DHCP отключён ...", true}};
  // The option byte is written once, with one success text for each marked box, and needs a
  // restart if any marked box does. The interface kind alone needs none; together with Telnet it
  // gives two texts and a restart.
  for (const auto& f : flag_texts) {
    if (!m[f.mark]) continue;
    flags.successes.push_back(f.text);
    flags.restart = flags.restart || f.restart;
  }
  if (!flags.successes.empty()) plan.push_back(flags);
  add(m[kFnvMeMac], 28, 6, "MAC адрес НЕ ЗАПИСАН! ...", "MAC адрес успешно записан...", true);
  return plan;
}

// A result of 0 can also be a stored zero. The range limit makes the cast to int lossless.
int FnvmeLastNumber(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  return static_cast<int>(foundation::ReadStoredNumber(ini, "FnvmeDef", "Num", 0, 0, 65535, check));
}

}  // namespace network
