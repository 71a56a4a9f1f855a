#pragma once
// The update check: the update list the program fetches, the comparison of
// its version with the program's, when the automatic check starts, and what
// the engineer is told. The check never downloads or runs an installer: it
// says that a newer version exists and where to get it.
//
// The update list is a small text of "key=value" lines (letter case of the
// keys ignored, other lines skipped):
//   Version=1.2.3                 the newest version
//   Download=https://.../         where to get it
// Its address is [UPDATE] "Url" of "params.ini"; [UPDATE] "Auto"=1 starts
// the check once, nine seconds after start.

#include <cstdint>
#include <string>

struct SUpdateInfo {
  std::string version;
  std::string download;
};

namespace shell {

// False when the text has no version of digits and points.
bool ParseUpdateList(const std::string& text, SUpdateInfo& info);
// <0, 0, >0 as version a is older than, equal to or newer than b (dotted
// numbers; a missing part counts as 0).
int CompareVersionTexts(const std::string& a, const std::string& b);

}  // namespace shell

// The automatic check: once, when the clock has reached kUpdateDelayMs.
inline constexpr int64_t kUpdateDelayMs = 9000;
class TUpdateSchedule {
 public:
  explicit TUpdateSchedule(bool automatic) : automatic_(automatic) {}
  // Called every second with the time since start; true exactly once.
  bool Due(int64_t ms_since_start);

 private:
  bool automatic_;
  bool started_ = false;
};

namespace shell {

// "Доступна новая версия программы 1.2.3 (установлена 1.0.0).\nЗагрузить ее
// можно здесь:\n<download>"; empty when the list's version is not newer.
std::string NewerVersionText(const SUpdateInfo& info, const std::string& installed);

}  // namespace shell
