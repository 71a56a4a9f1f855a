// Saving of both ini dialects: a save that fails after the temporary file
// was written leaves the previous file intact, an unchanged file is not
// rewritten, and what one program run writes the next one reads back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Counts whatever lies in the folder, whatever its name, so a temporary file is noticed without
// knowing how it is called.
int FileCount(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

// Makes the last step of a save fail as on a full disk: the new contents are already written, but
// the rename over the old file is refused. The hook is global, so the destructor takes it away for
// the tests that follow.
struct FailingRename {
  FailingRename() {
    sys::SetRenameHookForTests([](const char*, const char*) {
      errno = ENOSPC;
      return -1;
    });
  }
  ~FailingRename() { sys::SetRenameHookForTests(nullptr); }
};

// Tells a replaced file from an untouched one even when the bytes are equal, since renaming a new
// file over the old one changes the inode. Gives 0 when the file cannot be examined.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

const std::string kPrevious = "[SETUP]\r\nDebugRS232=0\r\n[OBJECT1]\r\nName=site\r\n";

TEST(IniFilesSave, InterruptedSaveOfOwnIniKeepsThePreviousFile) {
  TempDir dir;
  const std::string path = dir.File("ormix.ini");
  WriteFileBytes(path, kPrevious);
  {
    // Declared before the ini object and so destroyed after it: the save in that object's
    // destructor still meets the failing rename.
    FailingRename failing;
    TMYIniFile ini(path);
    ini.WriteInteger("SETUP", "DebugRS232", 1);
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(ini.ErrorCode(), 1);
    // The change stays pending after a failed save, so it is not lost and a later save can try
    // again.
    EXPECT_TRUE(ini.Modified());
  }  // the destructor tries again and fails quietly
  EXPECT_EQ(ReadFileBytes(path), kPrevious);
  EXPECT_EQ(FileCount(dir.path()), 1) << "no temporary file is left behind";
}

TEST(IniFilesSave, InterruptedSaveOfCachedIniKeepsThePreviousFile) {
  TempDir dir;
  const std::string path = dir.File("params.ini");
  WriteFileBytes(path, kPrevious);
  {
    FailingRename failing;
    TFastIniFile ini(path);
    ini.WriteInteger("SETUP", "DebugRS232", 1);
    EXPECT_FALSE(ini.Save());
    EXPECT_TRUE(ini.Modified());
  }
  EXPECT_EQ(ReadFileBytes(path), kPrevious);
  EXPECT_EQ(FileCount(dir.path()), 1);
}

// An ini file past the bound of a site's tables, or a pipe named as one,
// is refused unread: the object is empty and its closing save never writes
// over the file (nor puts a file in the pipe's place).
TEST(IniFilesSave, AFilePastItsBoundOrAPipeIsNeitherReadNorSavedOver) {
  TempDir dir;
  const std::string big = dir.File("big.ini");
  WriteFileBytes(big, kPrevious);
  // Sparse: no disk taken.
  std::filesystem::resize_file(big, sys::kSiteTableLimit + 1);
  const std::string pipe = dir.File("pipe.ini");
  // Opening a pipe for reading normally waits for a writer. There is none here, so an attempt to
  // read it would hang the test instead of returning the default.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {big, pipe}) {
    SCOPED_TRACE(path);
    const ino_t inode = InodeOf(path);
    {
      TMYIniFile own(path);
      EXPECT_EQ(own.ReadString("OBJECT1", "Name", "none"), "none");
      EXPECT_EQ(own.ErrorCode(), 1);
      // Without a change the destructor would have nothing to save, and the test would not show
      // that the save is refused.
      own.WriteInteger("SETUP", "DebugRS232", 1);
      TFastIniFile cached(path);
      EXPECT_EQ(cached.ReadString("OBJECT1", "Name", "none"), "none");
      cached.WriteInteger("SETUP", "DebugRS232", 1);
    }  // neither destructor saves
    EXPECT_EQ(InodeOf(path), inode);
    // The two entries are the big file and the pipe, which share the folder.
    EXPECT_EQ(FileCount(dir.path()), 2) << "no temporary file is left behind";
  }
  EXPECT_EQ(std::filesystem::file_size(big), sys::kSiteTableLimit + 1);
  // Reading back just the first bytes, together with the size above, checks the file without
  // loading all of it.
  std::string start(kPrevious.size(), '\0');
  FILE* f = std::fopen(big.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fread(start.data(), 1, start.size(), f), start.size());
  std::fclose(f);
  EXPECT_EQ(start, kPrevious);
}

TEST(IniFilesSave, UnchangedFilesAreNotRewritten) {
  TempDir dir;
  const std::string own = dir.File("ormix.ini");
  const std::string cached = dir.File("params.ini");
  // Not in the canonical form: a rewrite would show.
  const std::string odd = "junk\r\n  [SETUP]\r\n a b = 1 \r\n";
  WriteFileBytes(own, odd);
  WriteFileBytes(cached, odd);
  const ino_t own_inode = InodeOf(own);
  const ino_t cached_inode = InodeOf(cached);
  {
    TMYIniFile a(own);
    // The dialects read the line " a b = 1 " differently. This one drops the blanks inside the key
    // and before the value, giving "ab" and "1 "; the cached one keeps the blank inside the key
    // and the one before the value, giving "a b" and " 1".
    EXPECT_EQ(a.ReadString("SETUP", "ab", ""), "1 ");
    TFastIniFile b(cached);
    EXPECT_EQ(b.ReadString("SETUP", "a b", ""), " 1");
    // Listing sections, choosing the value section and reading from it must not count as changes,
    // or the destructor would rewrite the file.
    TStringList names;
    b.ReadSections(names);
    b.ValueSection = "SETUP";
    EXPECT_EQ(b.ReadValue(std::string("a b")).WholeInteger(), 1);
  }
  EXPECT_EQ(ReadFileBytes(own), odd);
  EXPECT_EQ(ReadFileBytes(cached), odd);
  EXPECT_EQ(InodeOf(own), own_inode);
  EXPECT_EQ(InodeOf(cached), cached_inode);
}

TEST(IniFilesSave, WhatOneRunWritesTheNextReadsBackIdentically) {
  TempDir dir;
  const std::string path = dir.File("params.ini");
  {  // first run
    // There is no explicit save in this test: each block's closing brace destroys the object, and
    // its destructor writes the file.
    TFastIniFile ini(path);
    ini.WriteString("MainForm", "Caption", "Диспетчерская  №2");
    ini.WriteInteger("MainForm", "Left", -20);
    ini.WriteFloat("Graph", "Scale", 0.125);
    ini.WriteBool("UPDATE", "Auto", true);
    ini.WriteString("Graph", "Empty", "");
    // Adds a second section of the same name instead of reusing the first. The order becomes
    // MainForm, Graph, UPDATE, Graph, Scanner, which is why the next run expects five sections and
    // finds "dup" at index 3.
    ini.AddSection("Graph")->WriteString("dup", "second");
    ini.ValueSection = "Scanner";
    ini.WriteValue("Mask", TIniParam(static_cast<uint32_t>(0xABCD)));
  }
  const std::string first = ReadFileBytes(path);
  {  // next run
    TFastIniFile ini(path);
    // Section and key are asked for in another letter case than they were written in, and the two
    // blanks inside the caption must survive.
    EXPECT_EQ(ini.ReadString("MAINFORM", "caption", ""), "Диспетчерская  №2");
    EXPECT_EQ(ini.ReadInteger("MainForm", "Left", 0), -20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Graph", "Scale", 0), 0.125);
    EXPECT_TRUE(ini.ReadBool("UPDATE", "Auto", false));
    EXPECT_TRUE(ini.ValueExists("Graph", "Empty"));
    EXPECT_EQ(ini.SectionCount(), 5);
    EXPECT_EQ(ini.SectionAt(3)->ReadString("dup", ""), "second");
    ini.ValueSection = "Scanner";
    EXPECT_EQ(ini.ReadValue(std::string("Mask")).WholeInteger(), 0xABCD);
    EXPECT_EQ(ini.ToFileBytes(), first);
    ini.WriteInteger("MainForm", "Left", -20);  // same value: the file is rewritten
  }
  EXPECT_EQ(ReadFileBytes(path), first);

  const std::string own = dir.File("ormix.ini");
  {
    TMYIniFile ini(own);
    // The line break inside the value would split an ordinary key line in two, so such texts are
    // written and read through their own pair of methods.
    ini.WriteMultiLineString("DEVICE1", "Comment", "строка 1\r\nстрока 2");
    ini.WriteFloat("DEVICE1", "K", 1.5);
    ini.WriteInteger("OBJECT1", "Port", 7);
  }
  const std::string own_first = ReadFileBytes(own);
  {
    TMYIniFile ini(own);
    EXPECT_EQ(ini.ReadMultiLineString("device1", "comment", ""), "строка 1\r\nстрока 2");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("DEVICE1", "K", 0), 1.5);
    EXPECT_EQ(ini.ReadInteger("OBJECT1", "Port", 0), 7);
    EXPECT_EQ(ini.ToFileBytes(), own_first);
  }
}

}  // namespace
