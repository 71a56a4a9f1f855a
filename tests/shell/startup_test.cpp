#include "shell/startup.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "foundation/program_globals.h"
#include "platform/folders.h"
#include "support/temp_dir.h"

TEST(Startup, MarkerBesideTheProgramMakesItTheDataFolder) {
  testsupport::TempDir prog;
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  InitProgramFolders(prog.path());
  EXPECT_EQ(ProgramFolder, prog.path());
  EXPECT_EQ(DataFolder, prog.path());
  EXPECT_EQ(ProgramLogFileName, prog.path() + "ormix.log");
  EXPECT_EQ(PositionFileName, prog.path() + "position.ini");
}

TEST(Startup, WithoutMarkerTheXdgDataFolderIsCreated) {
  testsupport::TempDir prog;
  testsupport::TempDir xdg;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
  InitProgramFolders(prog.path());
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataFolder, xdg.path() + "ormix/");
  EXPECT_TRUE(sys::FolderExists(DataFolder));
  EXPECT_EQ(ProgramLogFileName, DataFolder + "ormix.log");
}
