// The walk over the table of device writes (write_guard.h): each row of
// each family in each of its cases, and the table's own checks.

#include "write_guard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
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
