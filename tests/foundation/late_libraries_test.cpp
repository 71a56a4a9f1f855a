// The outside libraries that nothing before the main window needs (libcurl,
// libxlsxwriter, Qt Multimedia with the module of late sound, QtKeychain with
// the module of the late keyring) are loaded by their first use, not at the
// start of the program.

#include <gtest/gtest.h>


#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/excel/excel.h"
#include "foundation/excel/xlsxwriter_loader.h"
#include "foundation/https/curl_loader.h"
#include "foundation/https/http_get.h"
#include "foundation/program_globals.h"
#include "foundation/secret_store.h"
#include "foundation/secrets/keyring.h"
#include "foundation/secrets/late_keyring.h"
#include "foundation/sound/late_sound.h"
#include "foundation/sound/wave_playback.h"
#include "support/mapped_libraries.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "tone_wave.h"

namespace {

// Port 9 of the loopback address: refused, or nothing answers in time. The
// request must fail with its reason.
bool FirstRequest() {
  const SHttpGetResult result = foundation::HttpGetText("http://127.0.0.1:9/", 1024, 2000);
  return https::CurlAvailable() && !result.ok && !result.error.empty();
}

// A workbook of one cell, saved: it must be there afterwards.
bool FirstWorkbook() {
  testsupport::TempDir dir;
  const std::string name = dir.File("first.xlsx");
  TExcel excel(1);
  excel.Open(1, "");
  excel.WriteTextCell(1, 1, "Адрес", -1, false);
  excel.Close(true, name);
  return foundation::XlsxWriterAvailable() && std::filesystem::exists(name);
}

// The stands' first signal: a short wave file in the program folder, asked
// for by name; the module takes it (its sound exists, whether the machine
// has an output or not).
bool FirstSound() {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  ProgramFolder = dir.path();
  testsupport::WriteFileBytes(dir.File("Run.wav"), testsupport::ToneWave());
  PlayWaveFile("Run.wav");
  return foundation::LateSoundLoaded() && foundation::WavePlaybackStatus() != WavePlaybackState::None;
}

// The first password asked for, with the desktop's keyring installed as
// the program installs it at start (which opens nothing). The session bus is
// one that is not there, so the keyring answers at once that it cannot be
// reached; the module that asked it is open.
bool FirstPassword() {
  testsupport::EnsureApp();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ormix-test-bus", 1);
  foundation::InstallDesktopKeyring();
  if (foundation::LateKeyringLoaded()) return false;
  const foundation::SecretLookup lookup = foundation::ReadSecret("test/first");
  return foundation::LateKeyringLoaded() && lookup.found == foundation::SecretFound::kNoKeyring && !lookup.why.empty();
}

struct LateLibrary {
  const char* library;
  std::function<bool()> first_use;
};

const LateLibrary kLateLibraries[] = {
    {"libcurl", FirstRequest},
    {"libxlsxwriter", FirstWorkbook},
    {"libQt6Multimedia", FirstSound},
    {"libqt6keychain", FirstPassword},
};

// Runs in a fresh process (the test program started again for this test
// only), so no earlier test has used the library. Exit 2: mapped at start;
// 3: the first use failed; 4: not mapped after it.
[[noreturn]] void CheckLoadedOnFirstUse(const LateLibrary& late) {
  if (testsupport::LibraryMapped(late.library)) std::exit(2);
  if (!late.first_use()) std::exit(3);
  if (!testsupport::LibraryMapped(late.library)) std::exit(4);
  std::exit(0);
}

TEST(LateLibraries, TheProgramStartsWithoutThemAndTheFirstUseLoadsThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const LateLibrary& late : kLateLibraries) {
    SCOPED_TRACE(late.library);
    EXPECT_EXIT(CheckLoadedOnFirstUse(late), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
