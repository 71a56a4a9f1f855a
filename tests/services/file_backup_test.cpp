/*
 * Checks the backup chain behind saving a user's file, on real files in a temporary folder. Before
 * a file is replaced, its old contents go into the OLD subfolder twice: as roll-back generation 1,
 * which pushes older generations up, and as a dated copy that stays when a generation drops out.
 * The first tests fix how copies are named and follow contents such as "v1" through backup and
 * restore. The last ones run SaveUserFile, which makes the copy before it writes, and look at the
 * file after success and after a failure at either step.
 */
#include "services/file_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Files in OLD/ whose names do not end in "_.cfg": the dated copies.
std::vector<std::string> DatedCopies(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator throws if OLD does not exist, so a backup must have made the folder first. Its
  // order is unspecified, so callers search all the names.
  for (const auto& entry : std::filesystem::directory_iterator(folder + "OLD")) {
    const std::string name = entry.path().filename().string();
    // A roll-back name has its underscores right before the extension, as in "object_.cfg". A copy
    // without an extension, such as "README__", would pass as dated.
    if (name.find("_.") == std::string::npos) names.push_back(name);
  }
  return names;
}

// The number of underscores is the generation, and 0 is the file itself. Only the last dot starts
// the extension.
TEST(RollBackCopies, PathsInsertUnderscoresBeforeTheExtension) {
  EXPECT_EQ(services::RollBackCopyPath("/s/object.cfg", 0), "/s/object.cfg");
  EXPECT_EQ(services::RollBackCopyPath("/s/object.cfg", 1), "/s/OLD/object_.cfg");
  EXPECT_EQ(services::RollBackCopyPath("/s/object.cfg", 3), "/s/OLD/object___.cfg");
  EXPECT_EQ(services::RollBackCopyPath("/s/README", 2), "/s/OLD/README__");
  EXPECT_EQ(services::RollBackCopyPath("/s/a.b.txt", 1), "/s/OLD/a.b_.txt");
  EXPECT_EQ(services::JoinPath("/s/", "/x"), "/s/x");
  EXPECT_EQ(services::JoinPath("/s", "x"), "/s/x");
}

TEST(RollBackCopies, FourSavesKeepThreeGenerationsAndADatedCopyEach) {
  TempDir dir;
  const std::string file = dir.File("object.cfg");
  // Save 1 finds no file; saves 2..4 and a fifth keep the previous contents.
  EXPECT_TRUE(BackupFileToOld(file, true));
  EXPECT_FALSE(sys::FolderExists(dir.path() + "OLD"));
  for (int version = 1; version <= 4; ++version) {
    // Version 1 has nothing to back up, so the loop's backups hold v1, v2 and v3.
    if (version > 1) ASSERT_TRUE(BackupFileToOld(file, true));
    WriteFileBytes(file, "v" + std::to_string(version));
  }
  ASSERT_TRUE(BackupFileToOld(file, false));  // the fifth save moves the file
  EXPECT_FALSE(sys::FileExists(file));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(file, 1)), "v4");
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(file, 2)), "v3");
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(file, 3)), "v2");
  // v1 was generation 3 until the fifth save pushed it out; there is no fourth.
  EXPECT_FALSE(sys::FileExists(dir.path() + "OLD/object____.cfg"));
  // One dated copy per save that found a file, all distinct, v1 among them.
  const std::vector<std::string> dated = DatedCopies(dir.path());
  ASSERT_EQ(dated.size(), 4u);
  bool has_v1 = false;
  for (const auto& name : dated) {
    EXPECT_EQ(name.rfind("object_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".cfg") << name;
    has_v1 |= ReadFileBytes(dir.path() + "OLD/" + name) == "v1";
  }
  EXPECT_TRUE(has_v1);
}

TEST(RollBackCopies, RestoreRollsBackAndKeepsTheCurrentFile) {
  TempDir dir;
  const std::string file = dir.File("object.leg");
  for (int version = 1; version <= 4; ++version) {
    ASSERT_TRUE(BackupFileToOld(file, true));
    WriteFileBytes(file, "v" + std::to_string(version));
  }
  // Here the file is v4 and generations 1 to 3 are v3, v2 and v1. With true as the last argument
  // nothing moves: the real restore below still finds v2 at generation 2.
  EXPECT_TRUE(RestoreFileFromOld(file, 3, true));
  EXPECT_FALSE(RestoreFileFromOld(file, 4, true));
  EXPECT_FALSE(RestoreFileFromOld(file, 0, false));
  ASSERT_TRUE(RestoreFileFromOld(file, 2, false));
  EXPECT_EQ(ReadFileBytes(file), "v2");
  // Restoring generation 2 closes the gap: v2 becomes the file and v1 moves from 3 to 1, leaving 2
  // and 3 empty.
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(file, 1)), "v1");
  EXPECT_FALSE(RestoreFileFromOld(file, 2, true));
  // The replaced v4 is in no generation, so it must turn up among the dated copies.
  bool kept_v4 = false;
  for (const auto& name : DatedCopies(dir.path())) kept_v4 |= ReadFileBytes(dir.path() + "OLD/" + name) == "v4";
  EXPECT_TRUE(kept_v4);
  EXPECT_FALSE(RestoreFileFromOld(file, 3, false));  // a missing generation
  EXPECT_EQ(ReadFileBytes(file), "v2");
}

TEST(RollBackCopies, NamesDifferingInCaseAreFound) {
  TempDir dir;
  WriteFileBytes(dir.File("ZA12.TXT"), "x");
  EXPECT_EQ(services::ResolveFileNameCase(dir.File("za12.txt")), dir.File("ZA12.TXT"));
  EXPECT_EQ(services::ResolveFileNameCase(dir.File("missing.txt")), dir.File("missing.txt"));
}

// The one safe save of a user's file: roll-back copy, temporary file, rename.
TEST(SafeSave, KeepsTheRollBackCopyThenReplacesTheFile) {
  TempDir dir;
  const std::string file = dir.File("object.leg");
  WriteFileBytes(file, "old legends");
  const services::FileSave saved = services::SaveUserFile(file, "new legends");
  EXPECT_TRUE(saved.ok);
  EXPECT_TRUE(saved.reason.empty());
  EXPECT_EQ(ReadFileBytes(file), "new legends");
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(file, 1)), "old legends");
  // A new file needs no copy.
  EXPECT_TRUE(services::SaveUserFile(dir.File("object.trs"), "links").ok);
  EXPECT_EQ(ReadFileBytes(dir.File("object.trs")), "links");
}

TEST(SafeSave, AFailedWriteKeepsTheFileAndSaysWhy) {
  TempDir dir;
  const std::string file = dir.File("object.src");
  WriteFileBytes(file, "program");
  // Set after the first contents are written, and in force for both saves below.
  testsupport::ScopedWriteFault full_disk(file, 3);
  // Through the bytes and through a writer of the file's own type.
  const services::FileSave by_bytes = services::SaveUserFile(file, std::string(5000, 'x'));
  const services::FileSave by_writer = services::SaveUserFile(
      file, [](const std::string& path) { return sys::WriteFileAtomically(path, std::string(5000, 'y')); });
  for (const services::FileSave& saved : {by_bytes, by_writer}) {
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.reason.find("Файл \"" + file + "\" не записан"), std::string::npos) << saved.reason;
    EXPECT_NE(saved.reason.find("Недостаточно места на диске."), std::string::npos) << saved.reason;
  }
  EXPECT_EQ(ReadFileBytes(file), "program");
  // Both saves made their copy before the write failed, so generation 1 holds the unchanged
  // contents.
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(file, 1)), "program");
}

TEST(SafeSave, StopsWithTheReasonWhenTheRollBackCopyCannotBeMade) {
  TempDir dir;
  const std::string file = dir.File("object.cfg");
  WriteFileBytes(file, "table");
  // A plain file takes the folder's name, so no copy can be made and the save must end before it
  // touches the table.
  WriteFileBytes(dir.File("OLD"), "a file where the folder belongs");
  const services::FileSave saved = services::SaveUserFile(file, "new table");
  EXPECT_FALSE(saved.ok);
  EXPECT_NE(saved.reason.find("Не удалось сохранить копию файла \"" + file + "\" в папке OLD"), std::string::npos)
      << saved.reason;
  EXPECT_EQ(ReadFileBytes(file), "table");
}

}  // namespace
