/*
 * Checks and parses the address texts of the instruments and steps their addresses. Where an
 * address is parsed, the text first goes to the base class, then through a pattern and a numeric
 * range, and only then do the parsed numbers change; a failure marks the field through Refuse and
 * leaves them alone. Stepping starts from the parsed numbers, builds a new text and sends it
 * through the same check, so a step can be refused too. The rest opens windows: one on a
 * connection of its own, one through a tool registered by type.
 */
#include "instruments/meter_devices.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/regex_layer.h"
#include "instruments/device_list_rules.h"
#include "instruments/device_types.h"
#include "instruments/device_windows.h"
#include "link/controller_connection.h"

namespace {

constexpr const char* kDecimal = "^[[:digit:]]+$";

const number_address_rule kTem106Rule{kDecimal, 10, 0, 99, "Адрес должен быть десятичным числом от 0 до 99\r\n",
                                      "1", "99"};
const number_address_rule kKm5Rule{"^[[:xdigit:]]{1,8}$", 16, 0, 0xFFFFFFFFll,
                                   "Cерийный номер прибора должен состоять из 1-8 шестнадцатеричных цифр\r\n", "0",
                                   "ffffffff"};
const number_address_rule kVktRule{kDecimal, 10, 0, 99, "Адрес должен быть числом от 0 до 99\r\n", "1", "99"};
// Accepts values up to 99999999, while the suggested range stops at 999999, the highest number a
// Mercury 200 frame carries: frame_address sends 12345678 as 345678. The Mercury 203 shares this
// rule and sends the whole number.
const number_address_rule kMerc200Rule{kDecimal, 10, 0, 99999999,
                                       "Серийный номер должен быть числом от 0 до 99999999\r\n", "0", "999999"};
// Any run of digits that fits the unsigned 32-bit number the instrument has.
const number_address_rule kSku02Rule{kDecimal, 10, 0, 0xFFFFFFFFll, "Серийный номер должен быть десятичным числом\r\n",
                                     "0", "4294967295"};
const number_address_rule kSa94Rule{kDecimal, 10, 0, 999999,
                                    "Номер должен быть десятичным числом от 0 до 999999\r\n", "0", "999999"};
const number_address_rule kSptRule{kDecimal, 10, 0, 255, "Адрес должен быть числом от 0 до 255\r\n", "0", "255"};
const number_address_rule kCc101Rule{kDecimal, 10, 0, 255, "Адрес должен быть десятичным числом от 0 до 255\r\n",
                                     "1", "255"};

// A run of digits as a number; false when it does not fit 64 bits.
bool ReadNumber(const std::string& text, int base, int64_t& out) {
  // Succeeds only when the whole text was consumed; a number too large for 64 bits sets ec and
  // leaves out as it was.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

void Refuse(device_field& field, const char* message) {
  field.valid = false;
  field.error += message;
}

}  // namespace

void number_address_device::set_addr(const std::string& text) {
  rs_device::set_addr(text);
  // An empty text is no error here: the rule is skipped and number keeps its last value.
  if (text.empty()) return;
  int64_t value = 0;
  // The pattern keeps out a minus sign, which the parser alone would take. For the TEM-106, 100
  // passes the pattern and the parse but exceeds 99, so it is refused and number stays unchanged.
  if (!RegexScan(text.c_str(), rule_.pattern, "_") || !ReadNumber(text, rule_.base, value) || value < rule_.min ||
      value > rule_.max) {
    Refuse(addr_, rule_.message);
    return;
  }
  number = value;
}

void number_address_device::addr_range(std::string* first, std::string* last) const {
  if (first) *first = rule_.range_first;
  if (last) *last = rule_.range_last;
}

void number_address_device::step_addr(int n) {
  const int64_t next = number + n;
  if (rule_.base == 16) {
    char text[24];
    // Cut to 32 bits, so hexadecimal addresses wrap: ffffffff plus 1 gives 0, and 0 less 1 gives
    // ffffffff.
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(next) & 0xFFFFFFFFull);
    set_addr(text);
  } else {
    // No wrap here: a step below 0 gives a text such as -1, which the digit pattern refuses, and
    // number stays.
    set_addr(std::to_string(next));
  }
}

// The base class keeps a reference to the rule, not a copy, so a rule must outlive its devices;
// the constants above do.
device_TEM_106::device_TEM_106() : number_address_device(kTem106Rule) {}
device_KM5::device_KM5() : number_address_device(kKm5Rule) {}
device_VKT::device_VKT() : number_address_device(kVktRule) {}
device_MERC200::device_MERC200() : number_address_device(kMerc200Rule) {}
device_SKU02::device_SKU02() : number_address_device(kSku02Rule) {}
device_SA94::device_SA94() : number_address_device(kSa94Rule) {}
device_SPT943::device_SPT943() : number_address_device(kSptRule) {}
device_SPT9411X::device_SPT9411X() : number_address_device(kSptRule) {}
device_CC101::device_CC101() : number_address_device(kCc101Rule) {}

void device_VIST::set_addr(const std::string& text) {
  rs_device::set_addr(text);
  if (text.empty()) return;
  // Blanks are allowed around both numbers, so 12 : 3 passes and a lone 12 does not.
  if (!RegexScan(text.c_str(),
                 "^[[:space:]]*[[:digit:]]+[[:space:]]*:[[:space:]]*[[:digit:]]+[[:space:]]*$", "_")) {
    Refuse(addr_, "Вы должны ввести сетевой и виртуальный номер, разделенные двоеточием\r\n");
  }
}

void device_VKT::show_window() {
  int32_t line = 0;
  std::string text;
  const std::unique_ptr<TZVDConnection> own(open_connection(&line, &text));
  if (!own) {
    ShowErrorMessage("%s", text.c_str());
    return;
  }
  // Declared after own, so it is destroyed before the connection it refers to.
  link_layer::ConnectionUse use(*own);
  use.Begin();
  window_connection = own.get();
  show_registered_window(false);
  window_connection = nullptr;
}

void device_APCSUPS::set_addr(const std::string&) {
  addr_.valid = true;
  addr_.error.clear();
}

namespace {

// Each password character is a Latin letter or a digit (one byte, its code
// goes to the meter) or a backslash escape. The character classes of a
// Russian desktop's locale also take Cyrillic letters, which are more than
// one byte here: those are refused as in any other locale.
bool PasswordCharsAreLatin(const char* const (&chars)[6]) {
  for (const char* text : chars) {
    if (!text || !text[0] || text[0] == '\\') continue;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const bool latin = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!latin || text[1]) return false;
  }
  return true;
}

}  // namespace

// The meter's factory level-2 password: six bytes of value 2.
const int32_t device_MERC230::kDefaultPassword[6] = {2, 2, 2, 2, 2, 2};

device_MERC230::device_MERC230() {
  for (int i = 0; i < 6; ++i) password_values[i] = kDefaultPassword[i];
}

void device_MERC230::set_addr(const std::string& text) {
  rs_device::set_addr(text);
  if (text.empty()) return;
  const char* chars[6] = {};
  // The password is all six characters or absent. From 15,\02AB1\0Fz come the number 15 and the
  // values 2, 65, 66, 49, 15, 122. The format has one letter for the whole match and one for each
  // group; the underscores skip the match, the digits and the comma group.
  const int matched = RegexScan(
      text.c_str(),
      "^([[:digit:]]+)(,(\\\\[[:xdigit:]]{2}|[[:alnum:]])(\\\\[[:xdigit:]]{2}|[[:alnum:]])"
      "(\\\\[[:xdigit:]]{2}|[[:alnum:]])(\\\\[[:xdigit:]]{2}|[[:alnum:]])(\\\\[[:xdigit:]]{2}|[[:alnum:]])"
      "(\\\\[[:xdigit:]]{2}|[[:alnum:]]))?$",
      "___ssssss", &chars[0], &chars[1], &chars[2], &chars[3], &chars[4], &chars[5]);
  if (!matched || !PasswordCharsAreLatin(chars)) {
    Refuse(addr_,
           "Адрес должен быть представлен в форме <cетевой адрес>[,<пароль буквами или hex цирами ``\\02''>]\r\n");
    return;
  }
  // The digits before the comma.
  int64_t value = 0;
  const size_t comma = text.find(',');
  if (!ReadNumber(text.substr(0, comma), 10, value) || value < 1 || value > 240) {
    Refuse(addr_, "Адрес должен быть числом от 1 до 240\r\n");
    return;
  }
  int32_t values[6];
  for (int i = 0; i < 6; ++i) {
    const std::string c = chars[i] ? chars[i] : "";
    if (c.empty()) {
      // An address without a password puts the default back; it does not keep the previous
      // password.
      values[i] = kDefaultPassword[i];
    } else if (c[0] == '\\') {
      values[i] = static_cast<int32_t>(std::stoi(c.substr(1, 2), nullptr, 16));
    } else {
      // The character's code, not its digit value: a plain 2 gives 50, while the escape \02 gives
      // 2.
      values[i] = static_cast<unsigned char>(c[0]);
    }
  }
  number = static_cast<int32_t>(value);
  for (int i = 0; i < 6; ++i) password_values[i] = values[i];
}

std::string device_MERC230::window_address_text() const {
  char text[96];
  std::snprintf(text, sizeof text, "%d,x%x x%x x%x x%x x%x x%x", number, static_cast<unsigned>(password_values[0]),
                static_cast<unsigned>(password_values[1]), static_cast<unsigned>(password_values[2]),
                static_cast<unsigned>(password_values[3]), static_cast<unsigned>(password_values[4]),
                static_cast<unsigned>(password_values[5]));
  return text;
}

void device_MERC230::addr_range(std::string* first, std::string* last) const {
  if (first) *first = "1";
  if (last) *last = "240";
}

void device_MERC230::step_addr(int n) {
  std::string suffix;
  bool is_default = true;
  for (int i = 0; i < 6; ++i) is_default = is_default && password_values[i] == kDefaultPassword[i];
  // The password has to travel in the text, because set_addr restores the default when there is
  // none. Stepping 15 with the values 2, 65, 66, 49, 15, 122 by 1 sends 16,\02AB1\0fz; a step from
  // 240 to 241 is refused and number stays 240.
  if (!is_default) {
    suffix = ",";
    for (int32_t v : password_values) {
      // A character the address rule takes as itself is written plainly;
      // any other (a comma, a blank, a sign) as its hexadecimal escape, so
      // that the stepped address is accepted again.
      const bool plain = (v >= '0' && v <= '9') || (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z');
      char item[8];
      if (plain) {
        std::snprintf(item, sizeof item, "%c", static_cast<char>(v));
      } else {
        std::snprintf(item, sizeof item, "\\%02x", static_cast<unsigned>(v) & 0xFFu);
      }
      suffix += item;
    }
  }
  set_addr(std::to_string(number + n) + suffix);
}

void device_A6827::set_addr(const std::string& text) {
  rs_device::set_addr(text);
  if (text.empty()) return;
  const char* first = nullptr;
  const char* second = nullptr;
  int64_t address = -1, pass = -1;
  // The order matters: the two pointers are filled by the match, so the parse must not run before
  // it has succeeded.
  const bool ok =
      RegexScan(text.c_str(),
                "^[[:space:]]*([[:digit:]]+)[[:space:]]*,[[:space:]]*([[:digit:]]+)[[:space:]]*$", "_ss", &first,
                &second) &&
      ReadNumber(first, 10, address) && ReadNumber(second, 10, pass);
  if (!ok || address < 0 || address > 255 || pass < 0 || pass > 255) {
    Refuse(addr_, "Адрес и пароль должны быть десятичными числами от 0 до 255, разделенными запятой\r\n");
    return;
  }
  number = static_cast<int32_t>(address);
  password_number = static_cast<int32_t>(pass);
}

void device_LBNE::configure() {
  // The settings window is looked up by type at run time; with none registered the operator gets a
  // message box naming the type, or its number when it has no name.
  if (const instruments::DeviceToolOpener* setup = instruments::FindDeviceToolOpener(instruments::DeviceTool::kSetup, type)) {
    try {
      (*setup)(*this, 0);
    } catch (...) {
      // The window's own failure ends only the window.
    }
    return;
  }
  const char* type_name = GetDeviceTypeName(type);
  foundation::MessageBoxText(instruments::UnregisteredWindowText(type_name ? type_name : std::to_string(type)),
                             MB_OK | MB_ICONINFORMATION);
}
