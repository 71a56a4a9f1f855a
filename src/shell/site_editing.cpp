/*
 * Turns a site's connection text into dialog fields and back, checks what was typed, and maintains
 * the global site list and the dispatch names. ParseConnectionText and BuildConnectionText both
 * switch on LayoutOfKind, so the field order of a layout in one must match the other.
 * CheckObjectInput tests the period and the serial port with the same functions that convert them,
 * so what it passes also converts. AppendObject and RemoveObject change SiteRecords and SiteCount
 * together; the other functions work on their arguments and the folder globals.
 */
#include "shell/site_editing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>

#include "foundation/ini_text.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/text_buffer.h"
#include "foundation/typed_number.h"
#include "link/connection_kinds.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/site_list.h"

namespace siteedit {

namespace {

// An empty text gives no fields, and a comma at the very end adds no empty one: "1,2," gives two
// fields, while "1,,2" gives three with the middle one empty.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// A field of the text is a whole number; a missing or damaged one ("13x")
// keeps the default, never shown as its leading digits.
int FieldInt(const std::vector<std::string>& fields, size_t i, int fallback) {
  if (i >= fields.size()) return fallback;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(fields[i], INT32_MIN, INT32_MAX);
  return value ? static_cast<int>(*value) : fallback;
}

// Without a comma, find gives npos and the whole text is the address. Unlike taking the first
// field of SplitFields, this also works on an empty text.
std::string IpPart(const std::string& text) { return text.substr(0, text.find(',')); }

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
  return text;
}

// Port and timeout of the network kinds: empty texts take their defaults.
void DefaultPortAndTimeout(SConnectionFields& fields) {
  if (fields.port_text.empty()) fields.port_text = "2001";
  if (fields.timeout_text.empty()) fields.timeout_text = "1000";
}

// Compares the texts, not the numbers, so "02001" does not count as the default and is written
// out. Call it after DefaultPortAndTimeout, or an empty text counts as changed.
bool DefaultPortAndTimeoutKept(const SConnectionFields& fields) {
  return fields.port_text == "2001" && fields.timeout_text == "1000";
}

// Digits alone (the text goes into the connection text as typed) making one
// number of low..high.
bool IsDecimalNumber(const std::string& text, long low, long high) {
  // all_of is true for an empty text, so that case is refused separately.
  if (text.empty()) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return foundation::ReadFieldInteger(text, low, high).has_value();
}

}  // namespace

ConnectionLayout LayoutOfKind(int32_t kind) { return link_layer::ConnectionLayoutOfKind(kind); }

bool LayoutTakesSerialPort(ConnectionLayout layout) {
  switch (layout) {
    case ConnectionLayout::kSerial:
    case ConnectionLayout::kLineAdapter:
    case ConnectionLayout::kFlow:
    case ConnectionLayout::kSerialLineAdapter:
    case ConnectionLayout::kRay:
      return true;
    // The remaining layouts carry free text or start with an IP address.
    default:
      return false;
  }
}

// Damaged fields fall back to defaults one by one, so one bad field does not spoil its neighbours.
SConnectionFields ParseConnectionText(int32_t kind, const std::string& text) {
  SConnectionFields f;
  const std::vector<std::string> v = SplitFields(text);
  switch (LayoutOfKind(kind)) {
    case ConnectionLayout::kSerial:
      f.port = FieldInt(v, 0, 1);
      // Only 115200 selects index 1; a missing speed or another number shows as index 0. "3,19200"
      // therefore reads as port 3, index 0, which BuildConnectionText writes back as plain "3".
      f.speed_index = FieldInt(v, 1, 0) == 115200 ? 1 : 0;
      break;
    case ConnectionLayout::kLineAdapter:
      f.port = FieldInt(v, 0, 1);
      f.mzr_address = FieldInt(v, 1, 1);
      break;
    case ConnectionLayout::kFreeText:
      // Taken from the whole text, not from the split fields, so commas inside it survive.
      f.free_text = text;
      break;
    case ConnectionLayout::kIp:
      f.ip = IpPart(text);
      // Passing through FieldInt normalises the text: a damaged port shows as "2001" instead of
      // what was stored.
      f.port_text = v.size() > 1 ? std::to_string(FieldInt(v, 1, 2001)) : "2001";
      f.timeout_text = v.size() > 2 ? std::to_string(FieldInt(v, 2, 1000)) : "1000";
      break;
    case ConnectionLayout::kFlow:
      f.port = FieldInt(v, 0, 1);
      f.flow = FieldInt(v, 1, 0) != 0 ? 1 : 0;
      f.fast = FieldInt(v, 2, 0) != 0 ? 1 : 0;
      break;
    case ConnectionLayout::kSerialLineAdapter:
      f.port = FieldInt(v, 0, 1);
      f.mzr_address = FieldInt(v, 1, 1);
      f.speed_index = FieldInt(v, 2, 0) == 115200 ? 1 : 0;
      break;
    case ConnectionLayout::kGateway:
      f.ip = IpPart(text);
      f.gateway_port = std::to_string(FieldInt(v, 1, 1));
      f.exclusive = FieldInt(v, 2, 1) != 0 ? 1 : 0;
      f.fast = FieldInt(v, 3, 0) != 0 ? 1 : 0;
      break;
    case ConnectionLayout::kRay:
      f.port = FieldInt(v, 0, 1);
      f.ray = FieldInt(v, 1, 1);
      break;
    case ConnectionLayout::kSearch:
      f.ip = IpPart(text);
      f.fast = FieldInt(v, 1, 0) != 0 ? 1 : 0;
      break;
    case ConnectionLayout::kIpLineAdapter:
      f.ip = IpPart(text);
      f.mzr_address = FieldInt(v, 1, 1);
      // The adapter address takes position 1, so port and timeout sit one place further on than in
      // the kIp layout.
      f.port_text = v.size() > 2 ? std::to_string(FieldInt(v, 2, 2001)) : "2001";
      f.timeout_text = v.size() > 3 ? std::to_string(FieldInt(v, 3, 1000)) : "1000";
      break;
  }
  // Runs for every layout, since the defaults of 1 pass unchanged. A stored address of 0 becomes 1
  // and 300 becomes 255; a ray of 9 becomes 4.
  f.mzr_address = std::clamp(f.mzr_address, 1, 255);
  f.ray = std::clamp(f.ray, 1, 4);
  return f;
}

// The fields are taken by value, because the network layouts fill in empty texts and the caller's
// copy must not change.
std::string BuildConnectionText(int32_t kind, SConnectionFields f, const std::vector<std::string>& gateway_ports) {
  if (kind < 0 || kind > kMaxObjectType) return std::string();
  const std::string port = std::to_string(f.port);
  switch (LayoutOfKind(kind)) {
    case ConnectionLayout::kSerial:
      // Index 0 leaves the speed out, so the text is just the port, such as "3"; index 1 gives
      // "3,115200". kSerialLineAdapter below writes its speed in both cases.
      return f.speed_index == 0 ? port : Join({port, f.speed_index == 1 ? "115200" : "19200"});
    case ConnectionLayout::kLineAdapter:
      return Join({port, std::to_string(f.mzr_address)});
    case ConnectionLayout::kFreeText:
      return f.free_text;
    case ConnectionLayout::kIp:
      DefaultPortAndTimeout(f);
      return DefaultPortAndTimeoutKept(f) ? f.ip : Join({f.ip, f.port_text, f.timeout_text});
    case ConnectionLayout::kFlow:
      return Join({port, std::to_string(f.flow), std::to_string(f.fast)});
    case ConnectionLayout::kSerialLineAdapter:
      return Join({port, std::to_string(f.mzr_address), f.speed_index == 1 ? "115200" : "19200"});
    case ConnectionLayout::kGateway: {
      std::string gateway = f.gateway_port;
      // An empty port text must not leave an empty field.
      if (gateway.empty()) gateway = gateway_ports.empty() ? std::string("1") : gateway_ports.front();
      return Join({f.ip, gateway, std::to_string(f.exclusive), std::to_string(f.fast)});
    }
    case ConnectionLayout::kRay:
      return Join({port, std::to_string(f.ray)});
    case ConnectionLayout::kSearch:
      return Join({f.ip, std::to_string(f.fast)});
    case ConnectionLayout::kIpLineAdapter:
      DefaultPortAndTimeout(f);
      if (DefaultPortAndTimeoutKept(f)) return Join({f.ip, std::to_string(f.mzr_address)});
      return Join({f.ip, std::to_string(f.mzr_address), f.port_text, f.timeout_text});
  }
  return std::string();
}

std::string FolderFromText(const std::string& text) {
  // The extra 1 is room for the terminator that a buffer size includes, leaving kFolderChars
  // characters of text.
  std::string folder = foundation::CutToBufferSize(text, kFolderChars + 1);
  // An empty text stays empty, since a slash alone would name the root folder.
  if (!folder.empty()) AddTrailingBackslash(folder);
  return folder;
}

bool OkEnabled(const std::string& folder_text, bool group) {
  if (group) return true;
  // The typed text gets the same trailing slash that the global folders carry, so leaving the
  // slash out does not make the program folder look different.
  const std::string folder = FolderFromText(folder_text);
  return !initext::SameTextLocale(folder, ProgramFolder) && !initext::SameTextLocale(folder, DataFolder);
}

// No separator is put between the two parts, so the record's folder must already end in one:
// "/data/" and "Ab" give "/data/Ab/".
std::string AutoFolderText(const std::string& record_folder, const std::string& name) {
  return record_folder + name + "/";
}

bool IsIpv4Text(const std::string& text) {
  // Dots become commas in a copy, so that SplitFields can do the cutting.
  const std::vector<std::string> parts = SplitFields([&] {
    std::string t = text;
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
  }());
  // SplitFields drops an empty last field, so "1.2.3.4." also has four parts and its final dot
  // needs its own test. back() is reached only with four parts, hence never on an empty text.
  if (parts.size() != 4 || text.back() == '.') return false;
  // The length limit refuses "0001" although its value is in range. An empty part, as in "1..2.3",
  // fails in IsDecimalNumber.
  return std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return p.size() <= 3 && IsDecimalNumber(p, 0, 255); });
}

// Tests run in a fixed order and the first failure is returned, so the dialog shows one message at
// a time.
std::string CheckObjectInput(const SObjectInput& in) {
  if (!in.group) {
    // Characters no file name may hold on either system the site folders move between.
    static const char kBadNameChars[] = "/\\:*?\"<>|";
    for (char c : in.name) {
      // The cast matters where char is signed: bytes of Cyrillic letters in UTF-8 are 0x80 and
      // above, and would otherwise compare as negative and be refused as control characters. The
      // count 9 leaves out the array's terminator.
      if (static_cast<unsigned char>(c) < 0x20 || std::char_traits<char>::find(kBadNameChars, 9, c) != nullptr) {
        return "Название объекта не может содержать символы \\ / : * ? \" < > |";
      }
    }
    if (in.folder.find('\0') != std::string::npos || in.folder.empty())
      return "Неверная директория для файлов объекта";
  }
  if (in.checks_ip && !IsIpv4Text(in.ip)) return "Неверный IP адрес: \"" + in.ip + "\"";
  if (in.checks_port && !IsDecimalNumber(in.port_text, 1, 65535))
    return "Неверный номер порта: \"" + in.port_text + "\" (допустимо 1..65535)";
  // Without a remote type the port is not looked at, so leftover text there does not block OK.
  if (in.remote_type > 0 && !IsDecimalNumber(in.remote_port_text, 1, 65535))
    return "Неверный номер порта: \"" + in.remote_port_text + "\" (допустимо 1..65535)";
  if (in.checks_serial_port && !SerialPortOfText(in.serial_port_text))
    return "Неверный последовательный порт: \"" + in.serial_port_text + "\" (допустимо COM" +
           std::to_string(kFirstSerialPort) + "..COM" + std::to_string(kLastSerialPort) + ")";
  // This tests whether there is a value, not what it is, so a period of 0 passes.
  if (in.checks_period && !PeriodOfText(in.period_text))
    return foundation::FieldRangeMessage(in.period_text, 0, INT32_MAX);
  return std::string();
}

std::optional<int32_t> PeriodOfText(const std::string& text) {
  if (const std::optional<int64_t> ms = foundation::ReadFieldInteger(text, 0, INT32_MAX))
    return static_cast<int32_t>(*ms);
  // Reached when the text is not one whole number in range. No digits at all means nothing was
  // entered and gives 0; "500x" has digits and is refused.
  if (!foundation::ParseTypedNumber(text, foundation::NumberRules{}).digits) return 0;
  return std::nullopt;
}

std::optional<int32_t> SerialPortOfText(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // Setting bit 0x20 turns an ASCII capital into its small letter, so "COM", "com" and "Com" all
  // match. The prefix is optional.
  if (rest.size() >= 3 && (rest[0] | 0x20) == 'c' && (rest[1] | 0x20) == 'o' && (rest[2] | 0x20) == 'm')
    rest.remove_prefix(3);
  // The number alone follows: no sign, no blank between "COM" and it.
  if (rest.empty() || rest.front() < '0' || rest.front() > '9') return std::nullopt;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(rest, kFirstSerialPort, kLastSerialPort);
  if (!number) return std::nullopt;
  return static_cast<int32_t>(*number);
}

int32_t RemotePortOfText(const std::string& text) {
  // 0 stands both for a typed 0 and for an unreadable text such as "70000"; CheckObjectInput
  // refuses both while a remote type is chosen.
  return static_cast<int32_t>(foundation::ReadFieldInteger(text, 0, 65535).value_or(0));
}

SObjectRecord NewObjectRecord() {
  SObjectRecord record;
  // OkEnabled refuses the data folder itself, so OK stays closed for a new record until its folder
  // text changes, for example through AutoFolderText.
  record.Folder = DataFolder;
  // Built as strings first: GCC 12 warns falsely on assigning short literals.
  record.SerialText = std::string("1");
  record.LineText = std::string("1,1");
  record.PhoneText = std::string("1,123-45-67,0,600,240");
  record.NetworkText = std::string("192.168.1.1");
  return record;
}

std::string TooManyObjectsText() {
  char text[64];
  // Cyrillic letters take two bytes each in UTF-8: 48 bytes of letters, 7 of blanks and the mark,
  // 2 digits and the terminator use 58 of the 64.
  std::snprintf(text, sizeof text, "Объектов не может быть более %d !", kMaxObjects);
  return text;
}

int AppendObject(const SObjectRecord& record) {
  if (SiteCount < 0 || SiteCount >= kMaxObjects) return -1;
  SiteRecords[static_cast<size_t>(SiteCount)] = record;
  // Returns the new record's index, which is the count before it was raised.
  return SiteCount++;
}

bool RemoveObject(int index) {
  if (index < 0 || index >= SiteCount || index >= kMaxObjects) return false;
  // With five sites and index 1, records 2 to 4 move to 1 to 3 and slot 4 is left over. For the
  // last site the range is empty and nothing moves.
  std::move(SiteRecords.begin() + index + 1, SiteRecords.begin() + SiteCount, SiteRecords.begin() + index);
  --SiteCount;
  // SiteCount is already lowered, so it now indexes the slot just vacated, which must not keep old
  // data.
  ResetObjectSetup(SiteRecords[static_cast<size_t>(SiteCount)]);
  // The sections of the settings file follow at the next save.
  site::NoteSiteRemoved(index);
  return true;
}

void ApplyGroupValues(const SObjectRecord& edited, SObjectRecord& target) {
  // The layout of the text depends on the kind, so a text of another kind would be read into the
  // wrong fields.
  if (target.ConnectionKind == edited.ConnectionKind) {
    SetObjectConnectionString(target, GetObjectConnectionString(edited, edited.ConnectionKind));
  }
  target.RemoteComType = edited.RemoteComType;
  target.RemoteComAddr = edited.RemoteComAddr;
  target.RemoteComPort = edited.RemoteComPort;
  target.Address = edited.Address;
  target.GKClearLog = edited.GKClearLog;
  target.GKPeriod = edited.GKPeriod;
  target.GKWriteLog = edited.GKWriteLog;
  target.GKWriteTraffic = edited.GKWriteTraffic;
  target.GKDisableNoiseProof = edited.GKDisableNoiseProof;
}

std::vector<std::string> DefaultDispatchNames() {
  std::vector<std::string> names;
  // Gives "0." to "31.".
  for (int i = 0; i < 32; ++i) names.push_back(std::to_string(i) + ".");
  return names;
}

std::vector<std::string> ParseDispatchNames(const std::string& bytes, std::string* error) {
  constexpr size_t kMaxLines = 1000;
  // Each failure returns the complete built-in list, so a partly read one never gets out.
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return DefaultDispatchNames();
  };
  if (bytes.size() > kMaxDispatchBytes) return fail("слишком большой файл");
  if (bytes.find('\0') != std::string::npos) return fail("это не текстовый файл");
  // A file typed in a UTF-8 editor is taken as it is; otherwise it is CP1251.
  const std::string text = cp::IsValidUtf8(bytes) ? bytes : cp::Cp1251ToUtf8(bytes);
  std::vector<std::string> names;
  std::istringstream lines(text);
  std::string line;
  // Blank lines stay as empty names, keeping each name at its line's position. An empty file gives
  // an empty list, not the built-in one.
  while (std::getline(lines, line)) {
    // Files with CRLF line ends would otherwise leave a carriage return on each name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    names.push_back(line);
    // Tested after adding, so 1000 lines pass and the 1001st fails.
    if (names.size() > kMaxLines) return fail("слишком много строк");
  }
  return names;
}

std::vector<std::string> LoadDispatchNames(const std::string& path, std::string* error) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, kMaxDispatchBytes, bytes, &code)) {
    // A file that does not exist is a normal case and gives the built-in names without a message.
    if (code != ENOENT && error) *error = sys::WholeFileReadText(path, kMaxDispatchBytes, code);
    return DefaultDispatchNames();
  }
  // Kept apart from the caller's pointer, so the path can be put before the reason; on success the
  // caller's text is left untouched.
  std::string why;
  std::vector<std::string> names = ParseDispatchNames(bytes, &why);
  if (!why.empty() && error) *error = "Файл \"" + path + "\" не прочитан: " + why;
  return names;
}

}  // namespace siteedit
