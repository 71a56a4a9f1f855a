/*
 * Turns remembered connection lines into fields and back, and reads and writes the list of them. A
 * line read by ReadConnectionFile is split by ParseConnectionLine; on the way back ConnectionLine
 * builds it, RememberConnection orders the list and WriteConnectionFile stores it.
 */
#include "recorder/recorder_connections.h"

#include <sys/stat.h>

#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/device_ini.h"

namespace recorder {

void KeepPrivate(const std::string& path) { ::chmod(path.c_str(), S_IRUSR | S_IWUSR); }

std::optional<RecorderConnection> ParseConnectionLine(const std::string& line) {
  const std::string text(Utf8Head(line, 79));
  if (text.find(',') == std::string::npos) return std::nullopt;
  RecorderConnection connection;
  // Fields are filled in this order: "h,u,,30" gives host "h", user "u", an empty password and
  // time-out "30". Text after a fourth comma is dropped.
  std::string* fields[] = {&connection.host, &connection.user, &connection.password, &connection.timeout};
  size_t start = 0;
  for (std::string* field : fields) {
    const size_t comma = text.find(',', start);
    *field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return connection;
}

std::string ConnectionLine(const RecorderConnection& connection) {
  const auto trimmed = [](const std::string& text) { return std::string(TrimText(text)); };
  return trimmed(connection.host) + "," + trimmed(connection.user) + ",," +
         std::to_string(IntegerValue(TrimText(connection.timeout)));
}

std::string PasswordName(const RecorderConnection& connection) {
  return "ftp/" + std::string(TrimText(connection.user)) + "@" + std::string(TrimText(connection.host));
}

bool RememberConnection(std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != line) continue;
    if (i == 0) return false;
    // A swap, not a move: when C is remembered again, the list A, B, C becomes C, B, A.
    std::swap(lines[0], lines[i]);
    return true;
  }
  lines.insert(lines.begin(), line);
  return true;
}

std::vector<std::string> ReadConnectionFile(const std::string& path) {
  std::vector<std::string> lines;
  TextLines input;
  if (!input.Open(path)) return lines;
  std::string line;
  while (input.Next(line)) {
    if (!line.empty()) lines.push_back(cp::Cp1251ToUtf8(line));
  }
  return lines;
}

bool WriteConnectionFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  // Lines are UTF-8 in memory, so each is converted back here; CR LF ends every line, the last one
  // too.
  for (const std::string& line : lines) bytes += cp::Utf8ToCp1251(line) + "\r\n";
  if (!sys::WriteFileAtomically(path, bytes)) return false;
  KeepPrivate(path);
  return true;
}

}  // namespace recorder
