// The walk over the table of device writes (write_guard.h): each row of
// each family in each of its cases, and the table's own checks.

#include "write_guard.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace writeguard {

namespace {

std::vector<std::pair<std::string, FamilyRows>>& Families() {
  static std::vector<std::pair<std::string, FamilyRows>> families;
  return families;
}

struct RowCase {
  TableRow entry;
  Case c;
};

const char* CaseName(Case c) {
  switch (c) {
    case Case::kNeverAnswered: return "NeverAnswered";
    case Case::kChangedThenSilent: return "ChangedThenSilent";
    case Case::kTwoInARow: return "TwoInARow";
  }
  return "";
}

std::vector<RowCase> AllRowCases() {
  std::vector<RowCase> out;
  for (const TableRow& entry : AllRows())
    for (Case c : entry.row.cases) out.push_back({entry, c});
  return out;
}

void PrintTo(const RowCase& p, std::ostream* out) {
  *out << p.entry.family << "_" << p.entry.row.id << "_" << CaseName(p.c);
}

class WriteGuard : public ::testing::TestWithParam<RowCase> {};

TEST_P(WriteGuard, SendsOnlyWhatTheOperatorTypedOrSaw) {
  const RowCase& p = GetParam();
  const Row& row = p.entry.row;
  SCOPED_TRACE(p.entry.family + " / " + row.window + " / " + row.action + " / " + row.request);
  ASSERT_TRUE(row.run) << row.id;
  row.run(p.c);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, WriteGuard, ::testing::ValuesIn(AllRowCases()),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                           return info.param.entry.family + "_" + info.param.entry.row.id + "_" +
                                  CaseName(info.param.c);
                         });

TEST(WriteGuardTable, EveryRowIsWholeAndNamedOnce) {
  std::set<std::string> ids;
  std::map<std::string, int> per_family;
  for (const auto& [family, row] : AllRows()) {
    const std::string id = family + "_" + row.id;
    EXPECT_TRUE(ids.insert(id).second) << "two rows named " << id;
    for (char ch : std::string(row.id))
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') << id;
    EXPECT_TRUE(row.window && *row.window) << id;
    EXPECT_TRUE(row.action && *row.action) << id;
    EXPECT_TRUE(row.request && *row.request) << id;
    EXPECT_TRUE(row.run) << id;
    // Cases (a) and (b) hold for every write; (c) only adds to them.
    std::set<Case> cases(row.cases.begin(), row.cases.end());
    EXPECT_TRUE(cases.count(Case::kNeverAnswered)) << id;
    EXPECT_TRUE(cases.count(Case::kChangedThenSilent)) << id;
    ++per_family[family];
  }
  std::string lengths;
  for (const auto& [family, count] : per_family) lengths += family + "=" + std::to_string(count) + " ";
  ::testing::Test::RecordProperty("rows_per_family", lengths);
  std::printf("write guard rows per family: %s\n", lengths.c_str());
  EXPECT_FALSE(per_family.empty());
  for (const auto& [family, rows] : Families()) EXPECT_GT(per_family[family], 0) << family << " adds no rows";
}

// Every action declared with DEVKIT_WRITE_ACTION (devkit/device_write.h)
// in the C++ files under `folder`: "family_row" with the file it is in.
std::map<std::string, std::string> DeclaredWriteActions(const std::filesystem::path& folder) {
  static const std::regex kDeclared(R"re(DEVKIT_WRITE_ACTION\s*\(\s*\w+\s*,\s*"([^"]*)"\s*,\s*"([^"]*)")re");
  std::map<std::string, std::string> actions;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    if (entry.path().filename() == "device_write.h") continue;  // the macro's own example
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    if (s.find("DEVKIT_WRITE_ACTION") == std::string::npos) continue;
    for (std::sregex_iterator m(s.begin(), s.end(), kDeclared), end; m != end; ++m)
      actions.emplace((*m)[1].str() + "_" + (*m)[2].str(), entry.path().lexically_relative(folder).string());
  }
  return actions;
}

// The declared actions that have no row in `rows`.
std::vector<std::string> ActionsWithoutRow(const std::map<std::string, std::string>& actions,
                                           const std::vector<TableRow>& rows) {
  std::set<std::string> ids;
  for (const auto& [family, row] : rows) ids.insert(family + "_" + row.id);
  std::vector<std::string> missing;
  for (const auto& [id, file] : actions)
    if (!ids.count(id)) missing.push_back(id + " (" + file + ")");
  return missing;
}

// Every write a window sends goes through devkit::SendWrite under an action
// declared beside it (tools/check_device_writes holds the senders to it):
// each declared action has its row here.
TEST(WriteGuardTable, EveryDeclaredWriteActionHasItsRow) {
  const char* source = std::getenv("ORMIX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto actions = DeclaredWriteActions(std::filesystem::path(source) / "src");
  EXPECT_GE(actions.size(), 10u) << "the declarations were not found";
  for (const std::string& missing : ActionsWithoutRow(actions, AllRows()))
    ADD_FAILURE() << "a device write action without its row: " << missing;
}

// An action planted in a source tree without a row is found and named; one
// whose row is in the table is not.
TEST(WriteGuardTable, APlantedActionWithoutItsRowIsNamed) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.File("src/heat/ui"));
  std::ofstream(dir.File("src/heat/ui/planted_form.cpp"))
      << "namespace {\n"
         "DEVKIT_WRITE_ACTION(kPlanted, \"heat\", \"planted_clock\", \"Прибор\", \"Установить время\");\n"
         "DEVKIT_WRITE_ACTION(kKnown,\n    \"controllers\", \"poll_params\", \"Параметры опроса\", \"OK\");\n"
         "}  // namespace\n";
  const auto actions = DeclaredWriteActions(dir.File("src"));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(ActionsWithoutRow(actions, AllRows()),
            std::vector<std::string>{"heat_planted_clock (heat/ui/planted_form.cpp)"});
}

}  // namespace

int AddFamily(const char* family, FamilyRows rows) {
  Families().emplace_back(family, rows);
  return static_cast<int>(Families().size());
}

std::vector<TableRow> AllRows() {
  std::vector<TableRow> all;
  for (const auto& [family, rows] : Families())
    for (Row& row : rows()) all.push_back({family, std::move(row)});
  return all;
}

}  // namespace writeguard
