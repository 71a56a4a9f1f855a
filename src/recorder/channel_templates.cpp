/*
 * Stores channel rows as ';'-separated lines under a "block=name" header and turns such lines back
 * into rows of a channel table. Saving builds the text from the rows and appends it to what the
 * file already holds. Inserting finds the header, checks the address offsets of its rows in a
 * first pass and changes the table in a second, so a damaged offset leaves the table untouched.
 * Both passes work on one copy of the file's bytes. Text is converted between UTF-8 and code page
 * 1251 on the way in and out.
 */
#include "recorder/channel_templates.h"

#include <algorithm>
#include <cerrno>

#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace recorder {

namespace {

// The next ';'-separated field of `rest`, trimmed; false when no ';' ends it.
bool NextField(std::string_view& rest, std::string& field) {
  // On false neither `rest` nor `field` is changed, so a caller's cell keeps its earlier value.
  const size_t semicolon = rest.find(';');
  if (semicolon == std::string_view::npos) return false;
  field = cp::Cp1251ToUtf8(TrimText(rest.substr(0, semicolon)));
  rest.remove_prefix(semicolon + 1);
  return true;
}

bool IsHeader(std::string_view line) {
  // An '=' counts when it stands before the first ';' or when there is no ';' at all, npos being
  // the largest value. An expression cell such as "=x*2" follows a ';' and does not make its row a
  // header.
  const size_t equals = line.find('=');
  return equals != std::string_view::npos && equals < line.find(';');
}

// "x3[1]" with the number 12 gives "x12[1]": the digits right before the
// first '[' are replaced, when the subtype ends with ']' and a digit stands
// right before the '[' at the second position or later.
bool CarriesDeviceNumber(const std::string& subtype, size_t& digits_begin, size_t& bracket) {
  if (subtype.empty() || subtype.back() != ']') return false;
  bracket = subtype.find('[');
  if (bracket == std::string::npos || bracket < 1) return false;
  if (subtype[bracket - 1] < '0' || subtype[bracket - 1] > '9') return false;
  // Walks back over the whole run of digits, so in "x12[1]" both digits are replaced: digits_begin
  // = 1, bracket = 3. The two results are meant for use after a true return.
  digits_begin = bracket;
  while (digits_begin > 0 && subtype[digits_begin - 1] >= '0' && subtype[digits_begin - 1] <= '9') --digits_begin;
  return true;
}

}  // namespace

std::string TemplateFilePath() { return "Template.txt"; }

std::string TemplateText(const std::string& block, const std::string& name, const std::vector<ChannelRow>& rows) {
  bool offsets = !rows.empty();
  std::vector<GKADRINFO> addresses(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    addresses[i].Parse(rows[i].address);
    // One incomplete address turns offsets off for the whole template, so its rows either all
    // carry one or none does.
    offsets = offsets && addresses[i].IsComplete();
  }
  const auto file = [](const std::string& utf8) { return cp::Utf8ToCp1251(TrimText(utf8)); };
  std::string text = file(block) + "=" + file(name) + "\r\n";
  text += cp::Utf8ToCp1251(offsets ? ";Формат: Тип;Подтип;Режим;Выражение;Название;+A4;"
                                   : ";Формат: Тип;Подтип;Режим;Выражение;Название;");
  text += "\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ChannelRow& r = rows[i];
    for (const std::string* cell : {&r.type, &r.subtype, &r.mode, &r.expression, &r.name}) text += file(*cell) + ";";
    // The offset is the distance from the first row's A4: channels 20, 23 and 18 give +0, +3 and
    // +-2. The other three levels are not stored; at insertion they come from the start address.
    if (offsets) text += std::string("+") + std::to_string(int{addresses[i].A4} - int{addresses.front().A4}) + ";";
    text += "\r\n";
  }
  text += "\r\n";
  return text;
}

bool SaveTemplate(const std::string& path, const std::string& block, const std::string& name,
                  const std::vector<ChannelRow>& rows) {
  std::string bytes;
  int error = 0;
  // A missing file counts as empty and is created by the write. After any other read failure
  // nothing is written, as the rewrite would replace the existing templates with the new one
  // alone.
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes, &error) && error != ENOENT) return false;
  return sys::WriteFileAtomically(path, bytes + TemplateText(block, name, rows));
}

std::optional<std::vector<std::string>> LoadTemplateNames(const std::string& path, const std::string& block) {
  TextLines lines;
  if (!lines.Open(path)) return std::nullopt;
  // The '=' belongs to the prefix, so a block type does not match a longer one that begins with
  // the same letters.
  const std::string prefix = cp::Utf8ToCp1251(block) + "=";
  std::vector<std::string> names;
  std::string line;
  while (lines.Next(line)) {
    if (StartsWithNoCase(line, prefix)) names.push_back(cp::Cp1251ToUtf8(line.substr(prefix.size())));
  }
  return names;
}

TemplateInsertion InsertTemplate(const std::string& path, ChannelTable& table, const std::string& header,
                                 const std::string& addition, const GKADRINFO& start, int after,
                                 const DeviceNumberQuestion& ask_device_number) {
  TemplateInsertion result;
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) return result;
  result.file_opened = true;
  const std::string header_bytes = cp::Utf8ToCp1251(header);
  TextLines lines = TextLines::Borrow(bytes);
  std::string line;
  int line_number = 0;
  while (lines.Next(line)) {
    ++line_number;
    // The first equal header wins. `lines` then stands just past it, which is where the inserting
    // pass goes on.
    if (EqualsNoCase(line, header_bytes)) {
      result.found = true;
      break;
    }
  }
  if (!result.found) return result;
  {
    // Every row's offset is checked before a row goes in: one that is no
    // whole number the program writes (the distance of two 16-bit channel
    // numbers) refuses the template, never its leading digits, 0 or its low
    // 16 bits.
    foundation::SavedFileCheck check(path, bytes);
    // A second reader is used so that `lines` keeps its place; it skips the lines up to and
    // including the header.
    TextLines rows = TextLines::Borrow(bytes);
    for (int skipped = 0; skipped < line_number && rows.Next(line); ++skipped) {
    }
    for (int number = line_number + 1; rows.Next(line) && !IsHeader(line); ++number) {
      if (line.empty() || line.front() == ';') continue;
      std::string_view rest = line;
      std::string field;
      bool complete = true;
      // Steps over type, subtype, mode, expression and name; what is left begins with '+' when the
      // row has an offset.
      for (int i = 0; i < 5 && complete; ++i) complete = NextField(rest, field);
      if (!complete || rest.empty() || rest.front() != '+') continue;
      const size_t end = rest.find(';');
      check.LineInteger(number, rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1),
                        -kMaxAddressLevel, kMaxAddressLevel);
      if (!check.ok()) {
        result.error = check.error();
        return result;
      }
    }
  }
  int row = std::clamp(after, 0, table.Count());
  result.first_row = row + 1;
  GKADRINFO running = start;
  std::optional<int> device_number;
  bool refused = false;
  while (lines.Next(line)) {
    if (IsHeader(line)) break;
    if (!line.empty() && line.front() == ';') continue;
    if (line.find(';') == std::string::npos) continue;
    row = table.InsertRowAfter(row);
    // Taken anew after each insertion, because growing the vector can invalidate earlier
    // references.
    ChannelRow& r = table.Row(row);
    if (running.IsComplete()) {
      r.address = running.ToText();
      running.NextA4();
    }
    std::string_view rest = line;
    std::string field;
    // The row is already in the table, so a line with too few fields leaves a row with its
    // remaining cells empty.
    if (!NextField(rest, r.type)) continue;
    if (!NextField(rest, r.subtype)) continue;
    size_t digits_begin = 0;
    size_t bracket = 0;
    if (!refused && CarriesDeviceNumber(r.subtype, digits_begin, bracket)) {
      if (!device_number) {
        // The answer serves all later subtypes of this insertion. Without a question function the
        // number is 0.
        device_number = ask_device_number ? ask_device_number() : std::optional<int>(0);
        if (!device_number) refused = true;
      }
      if (device_number && *device_number >= 0) {
        r.subtype = r.subtype.substr(0, digits_begin) + std::to_string(*device_number) + r.subtype.substr(bracket);
      } else if (device_number) {
        device_number.reset();  // asked again at the next such subtype
      }
    }
    if (!NextField(rest, r.mode)) continue;
    if (!NextField(rest, r.expression)) continue;
    if (!NextField(rest, field)) continue;
    r.name = addition + field;
    if (!rest.empty() && rest.front() == '+') {
      GKADRINFO address = start;
      // The offset was checked above; the sum wraps within the 16-bit
      // channel number.
      const size_t end = rest.find(';');
      const std::optional<int64_t> offset = foundation::ReadFieldInteger(
          rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1), -kMaxAddressLevel,
          kMaxAddressLevel);
      address.A4 = static_cast<uint16_t>(int64_t{start.A4} + offset.value_or(0));
      // Replaces the running address given above. If the sum comes out as 0, the address is
      // incomplete and the running one stays.
      if (address.IsComplete()) r.address = address.ToText();
    }
  }
  result.last_row = row;
  if (result.last_row < result.first_row) return result;
  const int before = table.Count();
  table.DropEmptyFirstRow();
  if (table.Count() < before) {
    // Dropping row 1 moves the inserted rows up: rows 2..4 become 1..3. The lower bound of 1
    // matters when insertion began at row 1 and the dropped row was itself an inserted one.
    result.first_row = std::max(1, result.first_row - 1);
    result.last_row -= 1;
  }
  // Comes after the drop, since the duplicate marks are kept by row position.
  table.MarkDuplicateAddresses();
  return result;
}

}  // namespace recorder
