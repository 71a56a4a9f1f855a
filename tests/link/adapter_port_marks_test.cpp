// A window's or session's own "port opened" mark must not keep a dead port:
// every test of such a mark in the sources goes through
// link_layer::AdapterPortHeld (or a channel's Held(), which calls it), so
// that the next action after a pulled adapter opens the port again by its
// name. A mark tested bare fails here unless it is listed below with the
// reason it is no opening.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/source_files.h"
#include "support/temp_dir.h"

namespace adapter_port_marks {

// The names the sources give such marks.
const std::regex kBareMarkTest(
    R"re(\bif\s*\(\s*!?\s*(?:[A-Za-z_]\w*(?:\.|->|\(\)->))?(port_open_?|port_ready_?|ChannelOpen|channel_open_?|PortOpen|port_opened_?)\b)re");

// file: line text (trimmed) -> why the test is no opening of the port.
const std::map<std::string, std::string>& Allowed() {
  static const std::map<std::string, std::string> allowed = {
      {"src/gasstand/ui/gpt79804_form.cpp:if (!port_ready_) {",
       "after the set-up above, which opens a lost port again: a command before any set-up is refused"},
      {"src/engineering/tnz_worker.cpp:if (!port_open_) return std::string();", "the caption's text, no opening"},
      {"src/heat/ui/magika_form.cpp:if (channel_open) CurrentToolButtonClick();",
       "the result of the opening just made, passed in"},
      {"src/radiobench/ui/charger_form.cpp:if (!port_open_) {", "the result of the opening just made"},
      {"src/electricity/ui/ce6827_form.cpp:if (!port_open_)",
       "the result of the opening just made, after AdapterPortHeld above: its failure is shown"},
      {"src/radiobench/ui/charger_form.cpp:if (port_open_ && port_->AdapterPortLost()) OpenComPort();",
       "the reopening of a lost port itself"},
  };
  return allowed;
}

// A cheap look before the pattern (which is slow over the whole tree).
bool MayTestAMark(const std::string& line) {
  if (line.find("if") == std::string::npos) return false;
  for (const char* name : {"port_open", "port_ready", "ChannelOpen", "channel_open", "PortOpen"})
    if (line.find(name) != std::string::npos) return true;
  return false;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

TEST(AdapterPortMarks, EveryTestOfAPortOpenedMarkAsksWhetherThePortWasLost) {
  const std::filesystem::path src(testsupport::SourceFile("src"));
  ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
  std::set<std::string> seen_allowed;
  size_t held = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string relative = "src/" + std::filesystem::relative(entry.path(), src).generic_string();
    std::istringstream in(testsupport::ReadFileBytes(entry.path().string()));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line.find("AdapterPortHeld(") != std::string::npos || line.find(".Held()") != std::string::npos) ++held;
      if (!MayTestAMark(line) || !std::regex_search(line, kBareMarkTest)) continue;
      const std::string key = relative + ":" + Trim(line);
      if (Allowed().count(key)) {
        seen_allowed.insert(key);
        continue;
      }
      ADD_FAILURE() << relative << ":" << number << ": a port-opened mark tested without "
                    << "link_layer::AdapterPortHeld: " << Trim(line);
    }
  }
  // The scan found the marks it guards.
  EXPECT_GE(held, 20u);
  for (const auto& [key, why] : Allowed()) EXPECT_TRUE(seen_allowed.count(key)) << "stale entry: " << key;
}

// The scan's pattern catches the forms the marks are tested in.
TEST(AdapterPortMarks, ThePatternCatchesEveryFormOfABareTest) {
  for (const char* line : {"  if (port_open_) return true;", "if (!port_open) {", "  if (!Channel.port_open && !OpenPort())",
                           "if (session_->ChannelOpen) {", "if (PortOpen) return true;", "if (!port_ready) {"}) {
    EXPECT_TRUE(std::regex_search(std::string(line), kBareMarkTest)) << line;
  }
  for (const char* line : {"if (link_layer::AdapterPortHeld(port_open_, c)) return true;", "port_open_ = true;",
                           "if (!Channel.Held()) {"}) {
    EXPECT_FALSE(std::regex_search(std::string(line), kBareMarkTest)) << line;
  }
}

}  // namespace adapter_port_marks
