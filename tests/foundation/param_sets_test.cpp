/*
 * Exercises a settings store kept in an ini file. Written values stay in memory and reach the disk
 * on Flush(), when another file is set, or when the store is destroyed; reads convert the stored
 * text through a variant. The tests therefore end the first store in an inner block before they
 * look at the file. They compare raw bytes, which fixes the encoding, the line ends and the order
 * of keys as well as the values.
 */
#include "foundation/param_sets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/convert_error.h"
#include "foundation/my_ini_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(ParamSets, NewSetReadsDefaultsAndCreatesTheFileWhenDestroyed) {
  TempDir dir;
  const std::string path = dir.File("device.prm");
  {
    // With false the store keeps what the file already holds; a file that does not exist yet is no
    // error.
    TSaveParamsINI set(path, false);
    EXPECT_EQ(set.CurrentSection, "default");
    EXPECT_EQ(set.MinimumColumnWidth, 0);
    EXPECT_EQ(set.File(), path);
    EXPECT_EQ(set.ReadInteger("Params", "Speed", 9600), 9600);
    EXPECT_EQ(set.ReadString("Params", "Port", "COM1"), "COM1");
    EXPECT_TRUE(set.ReadBool("Params", "Echo", true));
    // Reading with a default stores nothing, so the section is still absent after three reads.
    EXPECT_FALSE(set.SectionExists("Params"));
    set.WriteInteger("Params", "Speed", 19200);
    set.WriteBool("Params", "Echo", true);
    set.WriteBool("Params", "Log", false);
    set.WriteString("DATA", "Name", "Счётчик");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // Sections and keys stand in the order they were first written. The name goes to the file in
  // Windows-1251, one byte per letter, though the program holds it as UTF-8.
  EXPECT_EQ(ReadFileBytes(path), "[Params]\r\nSpeed=19200\r\nEcho=True\r\nLog=False\r\n"
                                 "[DATA]\r\nName=\xD1\xF7\xB8\xF2\xF7\xE8\xEA\r\n");
  TSaveParamsINI set(path, false);
  // Each default here differs from the stored value, so a read that missed the file would show.
  EXPECT_EQ(set.ReadInteger("Params", "Speed", 0), 19200);
  EXPECT_TRUE(set.ReadBool("Params", "Echo", false));
  EXPECT_FALSE(set.ReadBool("Params", "Log", true));
  EXPECT_EQ(set.ReadString("DATA", "Name", ""), "Счётчик");
  // Section and key names match without regard to case.
  EXPECT_TRUE(set.ValueExists("params", "speed"));
}

TEST(ParamSets, TextWithLineBreaksIsStoredOnOneLine) {
  TempDir dir;
  const std::string path = dir.File("keys.prm");
  {
    TSaveParamsINI set(path, false);
    set.WriteString("Keys", "List", "A1\r\n\r\nB2");
  }
  // Each line break becomes a backslash, and the empty line between two breaks becomes a space.
  // The space stays on reading, so the text does not come back exactly as it was written.
  EXPECT_EQ(ReadFileBytes(path), "[Keys]\r\nList=A1\\ \\B2\r\n");
  TSaveParamsINI set(path, false);
  EXPECT_EQ(set.ReadString("Keys", "List", ""), "A1\r\n \r\nB2");
}

TEST(ParamSets, StoredValuesConvertLikeVariants) {
  TempDir dir;
  const std::string path = dir.File("p.prm");
  WriteFileBytes(path, "[S]\r\nempty=\r\nletters=abc\r\nhex=$10\r\nflag=true\r\nnum=0\r\n");
  TSaveParamsINI set(path, false);
  // The key exists, so the default 5 is not used; the unassigned value converts to 0, to false and
  // to an empty string.
  EXPECT_EQ(set.ReadInteger("S", "empty", 5), 0) << "an empty value is unassigned";
  EXPECT_FALSE(set.ReadBool("S", "empty", true));
  EXPECT_EQ(set.ReadString("S", "empty", "x"), "");
  EXPECT_THROW(set.ReadInteger("S", "letters", 0), EConvertError);
  EXPECT_THROW(set.ReadBool("S", "letters", false), EConvertError);
  // A leading $ marks hexadecimal: $10 is 16.
  EXPECT_EQ(set.ReadInteger("S", "hex", 0), 16);
  EXPECT_TRUE(set.ReadBool("S", "flag", false));
  EXPECT_FALSE(set.ReadBool("S", "num", true));
  // A default with backslashes comes back unchanged.
  EXPECT_EQ(set.ReadString("S", "missing", "a\\b"), "a\\b");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(set.ReadValue("S", "empty", 7)));
}

TEST(ParamSets, VariantConversions) {
  EXPECT_EQ(foundation::VariantToInteger(TParamVariant()), 0);
  // True converts to -1, not 1, and the text "-1" reads as true further down.
  EXPECT_EQ(foundation::VariantToInteger(TParamVariant(true)), -1);
  EXPECT_EQ(foundation::VariantToInteger(TParamVariant(std::string(" 42"))), 42);
  // Halves go to the even neighbour: 2.5 gives 2, while 3.5 gives 4.
  EXPECT_EQ(foundation::VariantToInteger(TParamVariant(std::string("2.5"))), 2);
  EXPECT_EQ(foundation::VariantToInteger(TParamVariant(std::string("3.5"))), 4);
  EXPECT_THROW(foundation::VariantToInteger(TParamVariant(std::string("12abc"))), EConvertError);
  EXPECT_TRUE(foundation::VariantToBool(TParamVariant(std::string("TRUE"))));
  EXPECT_TRUE(foundation::VariantToBool(TParamVariant(std::string("-1"))));
  EXPECT_EQ(foundation::VariantToString(TParamVariant(false)), "False");
  EXPECT_EQ(foundation::VariantToString(TParamVariant(-3)), "-3");
}

TEST(ParamSets, ValuesAndValuesByIndexUseCurrentSection) {
  TempDir dir;
  TSaveParamsINI set(dir.File("v.prm"), false);
  set.SetValues("a", TParamVariant(1));
  // The section is looked up at each call, so "a" stays in "default" while the indexed value goes
  // to "Table", under the key index3.
  set.CurrentSection = "Table";
  set.SetValuesByIndex(3, TParamVariant(std::string("x")));
  EXPECT_EQ(foundation::VariantToString(set.ValuesByIndex(3)), "x");
  EXPECT_EQ(set.ReadString("Table", "index3", ""), "x");
  EXPECT_EQ(set.ReadInteger("default", "a", 0), 1);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(set.Values("absent")));
}

TEST(ParamSets, AssigningFileWritesTheChangedOldFileFirst) {
  TempDir dir;
  const std::string first = dir.File("first.prm");
  const std::string second = dir.File("second.prm");
  WriteFileBytes(second, "[S]\r\nk=2\r\n");
  TSaveParamsINI set(first, false);
  set.WriteInteger("S", "k", 1);
  // The change to k is saved under the old name before the new file is loaded. The 1 must not
  // carry over: k then reads 2.
  set.SetFile(second);
  EXPECT_EQ(ReadFileBytes(first), "[S]\r\nk=1\r\n");
  EXPECT_EQ(set.File(), second);
  EXPECT_EQ(set.ReadInteger("S", "k", 0), 2);
  EXPECT_TRUE(set.Flush()) << "nothing changed";
}

TEST(ParamSets, CreateNewFileDropsTheKeysAlreadyInTheFile) {
  TempDir dir;
  const std::string path = dir.File("new.prm");
  WriteFileBytes(path, "[Old]\r\nk=1\r\n");
  {
    TSaveParamsINI set(path, true);
    // The old k=1 is not seen, so the default comes back, and the next write replaces the whole
    // file.
    EXPECT_EQ(set.ReadInteger("Old", "k", 5), 5);
    set.WriteInteger("New", "k", 2);
    EXPECT_TRUE(set.Flush());
  }
  EXPECT_EQ(ReadFileBytes(path), "[New]\r\nk=2\r\n");
}

TEST(ParamSets, UnwritableFileIsSilent) {
  // The folder does not exist, so nothing can be saved. The value can still be read from memory,
  // and Flush() alone reports the failure.
  TSaveParamsINI set("/nonexistent-folder-ormix/x.prm", false);
  set.WriteInteger("S", "k", 1);
  EXPECT_EQ(set.ReadInteger("S", "k", 0), 1);
  EXPECT_FALSE(set.Flush());
}

}  // namespace
