// Roll-back generations of the site files: which exist, and rolling chosen
// files back by the chosen number of generations.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "editors/restore_files.h"
#include "editors_site_fixture.h"
#include "services/file_backup.h"

namespace {

using editorstest::SiteFolder;

// Writes `generations` versions of the file: the oldest first, each kept by
// BackupFileToOld before the next; the current one is "v<generations>".
void MakeGenerations(const SiteFolder& site, const std::string& name, int generations) {
  for (int v = 1; v <= generations; ++v) {
    ASSERT_TRUE(BackupFileToOld(site.File(name), false));
    testsupport::WriteFileBytes(site.File(name), name + " v" + std::to_string(v));
  }
}

TEST(RestoreFiles, TableOfFilesInWindowOrder) {
  const auto& files = editors::RestoreFiles();
  EXPECT_STREQ(files[0].file_name, "object.cfg");
  EXPECT_STREQ(files[1].caption, "Легенды ФНВ");
  EXPECT_STREQ(files[4].generations[3], "Очень очень старый");
  EXPECT_STREQ(files[9].file_name, "device.ini");
  int with_view = 0;
  for (const auto& f : files) with_view += f.viewer != editors::RestoreViewer::kNone;
  EXPECT_EQ(with_view, 5);
}

TEST(RestoreFiles, OnlyExistingGenerationsAndTheChosenRollBack) {
  SiteFolder site;
  MakeGenerations(site, "object.cfg", 2);  // current and one old copy
  MakeGenerations(site, "object.leg", 4);  // current and three
  MakeGenerations(site, "object.trs", 3);
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(editors::RestoreGenerationExists(0, 0, g), g <= 1) << g;
    EXPECT_TRUE(editors::RestoreGenerationExists(0, 1, g)) << g;
    EXPECT_FALSE(editors::RestoreGenerationExists(0, 3, g)) << g;
  }
  std::array<int, editors::kRestoreFileCount> chosen{};
  chosen[1] = 2;  // legends: two generations back
  EXPECT_EQ(editors::RestoreChosenGenerations(0, chosen), 1);
  EXPECT_EQ(site.Read("object.leg"), "object.leg v2");
  EXPECT_EQ(site.Read("object.cfg"), "object.cfg v2");
  EXPECT_EQ(site.Read("object.trs"), "object.trs v3");
}

}  // namespace
