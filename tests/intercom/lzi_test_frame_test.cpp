// The passenger talk-unit test record and its results file.

#include <gtest/gtest.h>

#include <string>

#include <QLocale>

#include "foundation/fast_ini_file.h"
#include "intercom/lzi_test_frame.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

TEST(LziTestResults, AFailedStepMakesTheUnitUnfitAndOnlyTheLastSaveStays) {
  testsupport::TempDir dir;
  intercom::LZI_TEST_RESULTS record;
  record.Reset();
  record.Adjuster = "Иванов";
  // Steps are numbered from 1 and each value is ten times its number, so a shifted index would
  // show on loading: step 4 must come back as "40".
  for (int n = 1; n <= 10; ++n) record.Steps[n] = {1, std::to_string(n * 10)};
  // The value of step 11 is the unit's serial number, which the file also carries under SN, even
  // when the step failed.
  record.Steps[11] = {0, "21-3456"};
  const std::string file = dir.File("lzi.ini");
  // A section left from an earlier file shows whether saving replaces the content or merges into
  // it; OLD must be gone afterwards.
  ASSERT_TRUE(sys::WriteFileAtomically(file, "[OLD]\r\nX=1\r\n"));
  ASSERT_TRUE(record.SaveToFile(file));
  {
    TFastIniFile ini(file);
    // Ten passed steps do not outweigh one failed step.
    EXPECT_EQ(ini.ReadString("DATA", "RESULT", ""), "НЕПРИГОДНО");
    EXPECT_EQ(ini.ReadString("DATA", "R11", ""), "0");
    EXPECT_EQ(ini.ReadString("DATA", "R10", ""), "1");
    EXPECT_EQ(ini.ReadString("DATA", "SN", ""), "21-3456");
    EXPECT_EQ(ini.ReadString("DATA", "NALAD", ""), "Иванов");
    EXPECT_FALSE(ini.SectionExists("OLD"));
  }
  // Only this flag changes between the two saves, so the new verdict can come from nothing else.
  record.Steps[11].passed = 1;
  ASSERT_TRUE(record.SaveToFile(file));
  TFastIniFile ini(file);
  EXPECT_EQ(ini.ReadString("DATA", "RESULT", ""), "ГОДНО");

  intercom::LZI_TEST_RESULTS back;
  ASSERT_TRUE(back.LoadFromFile(file));
  EXPECT_EQ(back.Adjuster, "Иванов");
  EXPECT_EQ(back.Steps[4].value, "40");
  EXPECT_EQ(back.Steps[11].passed, 1);
  // Compared in whole seconds, because the date in the file has no milliseconds.
  EXPECT_EQ(back.DateTime.toSecsSinceEpoch(), record.DateTime.toSecsSinceEpoch());
}

// The desktop's locale while it lives.
class ScopedDefaultLocale {
 public:
  // saved_ is built before this body runs, so it takes the default locale as it was before the
  // change.
  explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedDefaultLocale() { QLocale::setDefault(saved_); }

 private:
  // A default-constructed QLocale is a copy of the current default, which the destructor puts
  // back.
  QLocale saved_;
};

// A results file made under one locale (by this program, or by an earlier
// copy that wrote the locale's own date) loads its test date under the
// other; the file's date is one form whatever the locale.
TEST(LziTestResults, TheTestDateLoadsUnderEitherLocale) {
  testsupport::TempDir dir;
  const QDateTime when(QDate(2024, 3, 15), QTime(13, 5, 9));
  const QLocale locales[] = {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()};
  // Two writers, two readers and two files for each writer make eight loads.
  for (const QLocale& writer : locales) {
    SCOPED_TRACE(writer.name().toStdString());
    const std::string made = dir.File("made.ini");
    const std::string old = dir.File("old.ini");
    {
      // The block ends the writer's locale before a reader's is set, so the two never nest.
      ScopedDefaultLocale desktop(writer);
      intercom::LZI_TEST_RESULTS record;
      record.Reset();
      record.DateTime = when;
      ASSERT_TRUE(record.SaveToFile(made));
      // The text must be the same under both writers, which is what makes the file independent of
      // the desktop.
      EXPECT_EQ(TFastIniFile(made).ReadString("DATA", "DT", ""), "15.03.2024 13:05:09");
      TFastIniFile earlier(old, true);
      earlier.WriteDateTime("DATA", "DT", when);
      ASSERT_TRUE(earlier.Save());
    }
    for (const QLocale& reader : locales) {
      SCOPED_TRACE(reader.name().toStdString());
      ScopedDefaultLocale desktop(reader);
      for (const std::string& file : {made, old}) {
        intercom::LZI_TEST_RESULTS back;
        ASSERT_TRUE(back.LoadFromFile(file));
        EXPECT_EQ(back.DateTime.date(), when.date()) << testsupport::ReadFileBytes(file);
        EXPECT_EQ(back.DateTime.time(), when.time()) << testsupport::ReadFileBytes(file);
      }
    }
  }
}

TEST(LziTestResults, MissingKeysAndFilesGiveTheDefaults) {
  testsupport::TempDir dir;
  const std::string file = dir.File("partial.ini");
  ASSERT_TRUE(sys::WriteFileAtomically(file, "[DATA]\r\nR1=1\r\nV1=ok\r\nDT=not a date\r\n"));
  intercom::LZI_TEST_RESULTS record;
  // The record is filled beforehand to show that loading clears a step whose keys the file lacks,
  // rather than keeping the old result.
  record.Steps[3] = {1, "stale"};
  ASSERT_TRUE(record.LoadFromFile(file));
  EXPECT_EQ(record.Steps[1].passed, 1);
  EXPECT_EQ(record.Steps[3].passed, 0);
  EXPECT_EQ(record.Steps[3].value, "");
  // A date that cannot be read gives the epoch, not an error: the load itself still succeeds.
  EXPECT_EQ(record.DateTime.toMSecsSinceEpoch(), 0);
  // Missing keys are filled with defaults, but a missing file makes the load fail.
  EXPECT_FALSE(record.LoadFromFile(dir.File("missing.ini")));
  EXPECT_EQ(intercom::LziStepName(11), "Запись серийного номера");
  EXPECT_EQ(intercom::LziStepName(12), "?");
}

}  // namespace
