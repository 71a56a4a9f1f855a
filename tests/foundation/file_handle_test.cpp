/*
 * Drives TFile and TAppendFile against real files in temporary folders, with Win32-style access,
 * share and disposition values. Most tests follow one path: prepare a file, open it, run
 * operations, then compare the bytes on disk with exact text. Failures are checked on two levels,
 * the returned value and the error, last_error and count fields the call leaves behind; with the
 * throw flag set, a failure also throws an int. Inner scopes matter in the sharing tests, because
 * leaving a scope ends one object's hold on the file before the next open.
 */
#include "foundation/file_handle.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/win_errors.h"
#include "support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Every ReadLine result until the end of the file.
std::vector<std::string> ReadAllLines(TFile& f, uint32_t buffer_size) {
  std::vector<std::string> lines;
  // One buffer serves all calls, since emplace_back copies the text out before the next ReadLine
  // overwrites it. The copy ends at the first zero byte, so this helper suits text content only.
  std::vector<char> buf(buffer_size);
  while (f.ReadLine(buf.data(), buffer_size)) lines.emplace_back(buf.data());
  return lines;
}

}  // namespace

TEST(TFileReadLine, SplitsLinesKeepingAtMostTwoBreakBytes) {
  struct Case {
    const char* name;
    std::string content;
    uint32_t buffer_size;
    std::vector<std::string> lines;
  };
  // A buffer of 4 holds three characters and the terminating zero, so "0123456789" comes back as
  // 012, 345, 678 and 9. In "AB\r\nC" the CR takes the third place, and the LF left behind becomes
  // a line of its own. With room to spare, a line still ends after two break bytes, so the third
  // LF of "A\n\n\nB" starts the next line.
  const Case cases[] = {
      {"crlf pairs", "AB\r\n\r\nC", 64, {"AB\r\n", "\r\n", "C"}},
      {"third break stops", "A\n\n\nB", 64, {"A\n\n", "\n", "B"}},
      {"long line in pieces", "0123456789", 4, {"012", "345", "678", "9"}},
      {"break split at buffer end", "AB\r\nC", 4, {"AB\r", "\n", "C"}},
      {"lone CR lines", "x\ry\r", 64, {"x\r", "y\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.File("t.txt"), c.content);
    TFile f(dir.File("t.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(ReadAllLines(f, c.buffer_size), c.lines);
    EXPECT_TRUE(f.error);  // the last call met the end of the file
  }
}

TEST(TFileReadLine, LeavesThePositionJustAfterTheReturnedBytes) {
  TempDir dir;
  WriteFileBytes(dir.File("t.txt"), "AB\r\n\r\nC");
  TFile f(dir.File("t.txt"), GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  char buf[64];
  ASSERT_TRUE(f.ReadLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "AB\r\n");
  EXPECT_EQ(f.GetPosition(), 4u);  // at the second CR
  // This read depends on the position checked above: if bytes looked at beyond the first line
  // stayed consumed, the empty line would be lost or cut short.
  ASSERT_TRUE(f.ReadLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "\r\n");
  ASSERT_TRUE(f.ReadLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "C");
  // Nothing is left after C, so the call returns false and sets error. The end of the file is
  // reported through the same flag as a real failure.
  EXPECT_FALSE(f.ReadLine(buf, sizeof buf));
  EXPECT_TRUE(f.error);
}

TEST(TFile, WriteReadSeekSizeAndTruncate) {
  TempDir dir;
  const std::string path = dir.File("data.bin");
  TFile f(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.last_error, 0u);
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 0, 7, 8};
  ASSERT_TRUE(f.Write(bytes, sizeof bytes));
  EXPECT_EQ(f.count, 8u);
  EXPECT_EQ(f.GetSize(), 8u);
  EXPECT_EQ(f.GetPosition(), 8u);

  // Three back from the end of 8 bytes is offset 5, where the zero byte stands, so the read gives
  // 0, 7, 8.
  ASSERT_TRUE(f.Seek(-3, FILE_END));
  uint8_t got[3] = {};
  ASSERT_TRUE(f.Read(got, 3));
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[2], 8);

  // A read across the end of the file fails with the bytes it got counted.
  ASSERT_TRUE(f.SetPosition(6));
  uint8_t tail[4] = {};
  // From offset 6 only the bytes 7 and 8 remain, so a request for 4 ends with count 2.
  EXPECT_FALSE(f.Read(tail, 4));
  EXPECT_TRUE(f.error);
  EXPECT_EQ(f.count, 2u);

  // Offset 2 plus 1 gives 3, and Truncate cuts at the current position, so bytes 1, 2 and 3
  // survive. It also shows that the failed read before does not block later calls.
  ASSERT_TRUE(f.SetPosition(2));
  EXPECT_TRUE(f.Seek(1, FILE_CURRENT));
  EXPECT_EQ(f.GetPosition(), 3u);
  EXPECT_TRUE(f.Truncate());
  EXPECT_EQ(f.GetSize(), 3u);
  // A target before the start of the file is refused with an error code instead of being moved to
  // 0.
  EXPECT_FALSE(f.Seek(-10, FILE_BEGIN));
  EXPECT_TRUE(f.error);
  EXPECT_EQ(f.last_error, win::ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(path), std::string("\x01\x02\x03", 3));
}

TEST(TFile, OperationsOnAClosedObject) {
  TFile quiet;
  EXPECT_FALSE(quiet.Close());
  EXPECT_EQ(quiet.GetPosition(), 0u);
  EXPECT_EQ(quiet.GetSize(), 0u);
  EXPECT_FALSE(quiet.Truncate());
  char buf[8];
  EXPECT_FALSE(quiet.ReadLine(buf, sizeof buf));
  EXPECT_FALSE(quiet.error);  // the quiet ones touch no flag

  const uint8_t ten[10] = {};
  // From here on come the operations that do report a missing file: Write, Seek and Read, unlike
  // the ones above.
  EXPECT_FALSE(quiet.Write(ten, 10));
  EXPECT_TRUE(quiet.error);
  EXPECT_EQ(quiet.count, 0u);

  TFile throwing(true);
  // 77 is a marker: it can only still be there afterwards if the failing calls leave last_error
  // alone.
  throwing.last_error = 77;
  // A try block is used instead of EXPECT_THROW because the thrown value, 0, is checked as well.
  try {
    throwing.Write(ten, 10);
    FAIL() << "no exception";
  } catch (int e) {
    EXPECT_EQ(e, 0);
  }
  EXPECT_TRUE(throwing.error);
  EXPECT_EQ(throwing.last_error, 77u);  // keeps its old value
  EXPECT_THROW(throwing.Seek(0, FILE_BEGIN), int);
  uint8_t b;
  EXPECT_THROW(throwing.Read(&b, 1), int);
  EXPECT_EQ(throwing.GetSize(), 0u);  // quiet even with the throw flag
}

TEST(TFile, OpenFailuresGiveWin32CodesAndRaiseWithTheThrowFlag) {
  TempDir dir;
  WriteFileBytes(dir.File("exists.txt"), "x");
  struct Case {
    const char* name;
    std::string path;
    uint32_t access, disposition, error;
  };
  // A missing last name and a missing parent folder give different codes, even when the
  // disposition would create the file. The value 9 lies outside the Win32 dispositions, which run
  // from 1 to 5.
  const Case cases[] = {
      {"missing file", dir.File("none.txt"), GENERIC_READ, OPEN_EXISTING, win::ERROR_FILE_NOT_FOUND},
      {"missing folder", dir.File("no/such.txt"), GENERIC_WRITE, CREATE_ALWAYS, win::ERROR_PATH_NOT_FOUND},
      {"create new over existing", dir.File("exists.txt"), GENERIC_WRITE, CREATE_NEW, win::ERROR_FILE_EXISTS},
      {"folder", dir.path(), GENERIC_READ, OPEN_EXISTING, win::ERROR_ACCESS_DENIED},
      {"bad disposition", dir.File("exists.txt"), GENERIC_READ, 9, win::ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFile f;
    EXPECT_FALSE(f.Open(c.path, c.access, 0, c.disposition, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.last_error, c.error);
    // The same arguments go through the constructor with the throw flag on. None of the cases
    // creates a file, so the second attempt meets the same conditions as the first.
    EXPECT_THROW(TFile(c.path, c.access, 0, c.disposition, FILE_ATTRIBUTE_NORMAL, true), int);
  }
}

TEST(TFile, SecondOpenFailsAndKeepsTheFirstFile) {
  TempDir dir;
  TFile f(dir.File("a.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_FALSE(f.Open(dir.File("b.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
  // Writing after the refused Open shows that the object still holds a.txt.
  ASSERT_TRUE(f.WriteLine("first"));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), "first\r\n");
  struct stat st {};
  // A non-zero stat result means b.txt does not exist: the refusal comes before CREATE_ALWAYS can
  // create anything.
  EXPECT_NE(::stat(dir.File("b.txt").c_str(), &st), 0);
  // Reusable after Close.
  EXPECT_TRUE(f.Open(dir.File("b.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
}

TEST(TFile, ShareModesKeepOtherOpensOut) {
  TempDir dir;
  const std::string path = dir.File("shared.txt");
  WriteFileBytes(path, "keep me");
  {
    // Share mode 0 keeps out readers as well as writers for as long as this object lives.
    TFile writer(path, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(writer.IsOpen());
    TFile other;
    EXPECT_FALSE(other.Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(other.last_error, win::ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(other.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  }
  // The refused CREATE_ALWAYS did not truncate the file.
  EXPECT_EQ(ReadFileBytes(path), "keep me");
  {
    TFile r1(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    TFile r2(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(r1.IsOpen());
    EXPECT_TRUE(r2.IsOpen());
    TFile w(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(w.IsOpen());
    // Asking for write access is not enough to be refused here: this open asks for it too while r1
    // and r2 are held, but also offers FILE_SHARE_WRITE and gets through.
    TFile open_share(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(open_share.IsOpen());
  }
}

TEST(TFile, WriteOnReadOnlyAccessIsDenied) {
  TempDir dir;
  WriteFileBytes(dir.File("r.txt"), "abc");
  TFile f(dir.File("r.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.last_error, win::ERROR_ACCESS_DENIED);
}

TEST(TFileWriteHexLine, FormatsPrefixHexAndText) {
  TempDir dir;
  const std::string path = dir.File("hex.txt");
  TFile f(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  // In the text column 0x0D, 0x80 and 0x00 turn into dots, while 0x7F and the space stay as they
  // are.
  const uint8_t abc[] = {0x41, 0x0D, 0x42, 0x7F, 0x80, 0x00, 0x20};
  ASSERT_TRUE(f.WriteHexLine("P", abc, sizeof abc));
  // The limit lies between 199 and 200 bytes. A refused call leaves error clear and writes
  // nothing, so neither X nor Z appears in the file.
  std::vector<uint8_t> big(200, 0x31);
  EXPECT_FALSE(f.WriteHexLine("X", big.data(), 200));
  EXPECT_FALSE(f.error);
  ASSERT_TRUE(f.WriteHexLine("Y", big.data(), 199));
  EXPECT_FALSE(f.WriteHexLine("Z", nullptr, 1));
  f.Close();
  std::string hex;
  for (int i = 0; i < 199; ++i) hex += "31";
  const std::string want = "P  410D427F800020  A.B\x7F.. \r\nY  " + hex + "  " + std::string(199, '1') + "\r\n";
  EXPECT_EQ(ReadFileBytes(path), want);
}

TEST(TAppendFile, CreatesOrAppendsAtTheEnd) {
  TempDir dir;
  const std::string path = dir.File("log.txt");
  {
    TAppendFile a(path);
    ASSERT_TRUE(a.IsOpen());
    EXPECT_EQ(a.GetPosition(), 0u);
    EXPECT_TRUE(a.WriteLine("one"));
  }
  {
    TAppendFile a(path);
    // 5 is "one" plus CR and LF: the position starts at the old end.
    EXPECT_EQ(a.GetPosition(), 5u);
    EXPECT_TRUE(a.WriteLine("two"));
    // No sharing: a second appender is kept out while this one is open.
    TAppendFile b(path);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.last_error, win::ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(b.WriteLine("lost"));
  }
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");

  // The file is created when missing, but its folder is not.
  TAppendFile bad(dir.File("missing/log.txt"));
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_TRUE(bad.error);
  EXPECT_EQ(bad.last_error, win::ERROR_PATH_NOT_FOUND);
}
