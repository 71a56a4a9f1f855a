// tools/check_includes on a small tree of its own (a fake Qt header folder
// and three libraries), with one planted violation at a time, and on the
// project's own tree.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/source_files.h"
#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using Files = std::map<std::string, std::string>;

// core <- core/ui, core <- sound (wraps Qt Multimedia), app links them all;
// app/late is a module of the program that implements a header of core/ui.
Files CleanTree() {
  // The Qt headers are empty because their place carries the meaning: the folder gives the module
  // and the file name gives the header. The sources hold what must pass: a header by bare name, by
  // module path and as a whole module, a library declaration spread over three lines under a
  // comment, and a quoted name without a folder ("local.h") that exists nowhere in the tree.
  return {
      {"qt/QtCore/QString", ""},
      {"qt/QtCore/qstring.h", ""},
      {"qt/QtCore/QtCore", ""},
      {"qt/QtGui/QPixmap", ""},
      {"qt/QtGui/qpixmap.h", ""},
      {"qt/QtGui/QtGui", ""},
      {"qt/QtWidgets/QWidget", ""},
      {"qt/QtWidgets/QtWidgets", ""},
      {"qt/QtMultimedia/QSoundEffect", ""},
      {"src/CMakeLists.txt", "add_subdirectory(core)\n"},
      {"src/core/CMakeLists.txt", "ormix_library(ormix_core)\n"},
      {"src/core/core.h", "#pragma once\n#include <QString>\n#include <string>\n"},
      {"src/core/core.cpp", "#include \"core/core.h\"\n#include <QtCore/qstring.h>\n#include \"local.h\"\n"},
      {"src/core/ui/CMakeLists.txt",
       "# windows of the core\normix_library(ormix_core_ui UI\n  DEPENDS ormix_core)\n"},
      {"src/core/ui/window.cpp",
       "#include <QWidget>\n#include <QtGui/QPixmap>\n#include \"core/core.h\"\n"
       "#include \"core/ui/window.h\"\n"},
      {"src/core/ui/window.h", "#pragma once\n"},
      {"src/sound/CMakeLists.txt", "ormix_library(ormix_sound WRAPS Qt6::Multimedia DEPENDS ormix_core)\n"},
      {"src/sound/play.cpp", "#include <QSoundEffect>\n#include \"core/core.h\"\n"},
      {"src/app/CMakeLists.txt",
       "add_executable(prog main.cpp)\ntarget_link_libraries(prog PRIVATE ormix_core_ui ormix_core)\n"},
      {"src/app/main.cpp", "#include <QPixmap>\n#include <QtWidgets>\n#include \"core/ui/window.h\"\n"},
      {"src/app/late/CMakeLists.txt", "ormix_module(prog_late DEPENDS ormix_core_ui LINKS Qt6::PrintSupport)\n"},
      {"src/app/late/late.cpp", "#include <QWidget>\n#include \"core/ui/window.h\"\n"},
  };
}

using plantedtree::CheckResult;
using plantedtree::WriteTree;

// An empty qt_headers leaves the option out altogether instead of handing the tool an empty path.
CheckResult RunCheck(const std::string& src, const std::string& qt_headers) {
  std::vector<std::string> args = {"--src", src};
  if (!qt_headers.empty()) {
    args.push_back("--qt-headers");
    args.push_back(qt_headers);
  }
  return plantedtree::RunTool("check_includes", args);
}

// Both src and qt come from the same map, so a test can change a source, a CMakeLists.txt or a Qt
// header by its key. The folder lasts until the tool has finished; after that the result is all
// that a test can look at.
CheckResult CheckTree(const Files& files) {
  testsupport::TempDir dir;
  WriteTree(dir, files);
  return RunCheck(dir.File("src"), dir.File("qt"));
}

TEST(CheckIncludes, CleanTreePasses) {
  const CheckResult r = CheckTree(CleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

// One case is one file laid over the clean tree. The file's path decides which library or program
// the includes are judged for, so the same text can be right in one folder and wrong in another.
struct Planted {
  const char* what;
  const char* file;
  const char* text;
  const char* reported;  // file:line: and a word of the reason
};

TEST(CheckIncludes, EachPlantedViolationFailsWithItsPlace) {
  const Planted cases[] = {
      {"widget header in core", "src/core/bad.cpp", "#include <string>\n#include <QWidget>\n",
       "src/core/bad.cpp:2: <QWidget> is a QtWidgets header"},
      {"gui header by module path", "src/core/bad.h", "#pragma once\n#include <QtGui/QPixmap>\n",
       "src/core/bad.h:2: <QtGui/QPixmap> is a QtGui header"},
      {"gui header by file name", "src/core/bad.cpp", "#include <qpixmap.h>\n",
       "src/core/bad.cpp:1: <qpixmap.h> is a QtGui header"},
      {"whole widgets module", "src/core/bad.cpp", "  #  include <QtWidgets>\n",
       "src/core/bad.cpp:1: <QtWidgets> is a QtWidgets header"},
      {"gui header in a wrapping library", "src/sound/bad.cpp", "#include <QPixmap>\n",
       "src/sound/bad.cpp:1: <QPixmap> is a QtGui header"},
      {"unwrapped module in core", "src/core/bad.cpp", "#include <QSoundEffect>\n",
       "src/core/bad.cpp:1: <QSoundEffect> is a QtMultimedia header"},
      {"core includes a library it does not declare", "src/core/bad.cpp",
       "#include \"core/core.h\"\n#include \"sound/play.h\"\n",
       "src/core/bad.cpp:2: \"sound/play.h\" belongs to ormix_sound, which ormix_core does not declare"},
      {"core includes its own ui library", "src/core/bad.cpp", "#include \"core/ui/window.h\"\n",
       "src/core/bad.cpp:1: \"core/ui/window.h\" belongs to ormix_core_ui"},
      {"program includes what it does not link", "src/app/more.cpp", "#include <sound/play.h>\n",
       "src/app/more.cpp:1: <sound/play.h> belongs to ormix_sound, which prog does not declare"},
      {"header of a folder without a library", "src/core/bad.cpp", "#include \"core/extra/x.h\"\n",
       "src/core/bad.cpp:1: \"core/extra/x.h\" is in no library folder"},
      {"module includes what it does not declare", "src/app/late/more.cpp", "#include \"sound/play.h\"\n",
       "src/app/late/more.cpp:1: \"sound/play.h\" belongs to ormix_sound, which prog_late does not declare"},
      {"sources in a folder without a library", "src/core/extra/x.cpp", "#include <QWidget>\n",
       "src/core/extra/x.cpp:1: the folder holds no library"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = CleanTree();
    // None of the planted paths is in the clean tree, so this adds a file and leaves the sound
    // ones as they were.
    files[c.file] = c.text;
    const CheckResult r = CheckTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    // The count shows that the planted line was not reported twice and that no sound file was
    // reported along with it.
    EXPECT_NE(r.output.find("1 include rule violation"), std::string::npos) << r.output;
  }
}

TEST(CheckIncludes, UiLibraryMustDeclareItsParent) {
  Files files = CleanTree();
  files["src/core/ui/CMakeLists.txt"] = "ormix_library(ormix_core_ui UI)\n";
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/core/ui/window.cpp:3: \"core/core.h\" belongs to ormix_core, "
                          "which ormix_core_ui does not declare"),
            std::string::npos)
      << r.output;
}

TEST(CheckIncludes, UiFolderMustHoldUiLibrary) {
  Files files = CleanTree();
  files["src/core/ui/CMakeLists.txt"] = "ormix_library(ormix_core_ui DEPENDS ormix_core)\n";
  const CheckResult r = CheckTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("ormix_core_ui is in a ui/ folder but is not a UI library"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("src/core/ui/window.cpp:1: <QWidget> is a QtWidgets header"), std::string::npos)
      << r.output;
}

// foundation/ and platform/ lie below every subsystem: a library there that
// declares one of another folder fails, even when its includes match.
TEST(CheckIncludes, BaseLayersDeclareNothingAbove) {
  // The tree with both base layers is checked before anything is planted. It shows that
  // foundation/ may depend on platform/ and a ui library on its own base layer, so the failures
  // below come from the changed declaration.
  Files files = CleanTree();
  files["src/platform/CMakeLists.txt"] = "ormix_library(ormix_platform)\n";
  files["src/platform/os.h"] = "#pragma once\n";
  files["src/foundation/CMakeLists.txt"] = "ormix_library(ormix_foundation DEPENDS ormix_platform)\n";
  files["src/foundation/kit.cpp"] = "#include \"platform/os.h\"\n";
  files["src/foundation/ui/CMakeLists.txt"] =
      "ormix_library(ormix_foundation_ui UI DEPENDS ormix_foundation ormix_platform)\n";
  files["src/foundation/ui/frame.cpp"] = "#include <QWidget>\n#include \"foundation/kit.h\"\n";
  const CheckResult clean = CheckTree(files);
  EXPECT_TRUE(clean.passed) << clean.output;

  struct Case {
    const char* file;
    const char* text;
    const char* reported;
  };
  // Neither case changes an include, so the report has to come from the CMakeLists.txt line. The
  // second case also makes platform/ and foundation/ depend on each other, and that is still
  // counted as one violation, not as a loop on top of it.
  const Case cases[] = {
      {"src/foundation/ui/CMakeLists.txt", "ormix_library(ormix_foundation_ui UI DEPENDS ormix_core ormix_foundation)\n",
       "src/foundation/ui/CMakeLists.txt:1: ormix_foundation_ui is in foundation/, below every subsystem, and may "
       "not depend on ormix_core (core/)"},
      {"src/platform/CMakeLists.txt", "ormix_library(ormix_platform DEPENDS ormix_foundation)\n",
       "src/platform/CMakeLists.txt:1: ormix_platform is in platform/, below every subsystem, and may not depend "
       "on ormix_foundation (foundation/)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from its own copy; planting into files itself would carry the first bad
    // declaration into the second case and spoil its count.
    Files planted = files;
    planted[c.file] = c.text;
    const CheckResult r = CheckTree(planted);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 include rule violation"), std::string::npos) << r.output;
  }
}

// The top folders are floors: a window library beside its core that opens
// the windows of a folder built on that core makes a loop of folders, and
// every declaration on the loop is reported where it is included.
TEST(CheckIncludes, TopFoldersFormNoLoop) {
  // ormix_gauge is built on ormix_core, which gives the one direction gauge/ -> core/. That alone
  // is sound and is checked first; each case then adds the way back.
  Files files = CleanTree();
  files["src/gauge/CMakeLists.txt"] = "ormix_library(ormix_gauge DEPENDS ormix_core)\n";
  files["src/gauge/gauge.h"] = "#pragma once\n#include \"core/core.h\"\n";
  const CheckResult clean = CheckTree(files);
  EXPECT_TRUE(clean.passed) << clean.output;

  // A case may change several files, since a loop needs more than one place. The last string in
  // reported is the total, so a report beyond the listed places fails the case too.
  struct Case {
    const char* what;
    Files planted;
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {"a window library opens a folder above its core",
       {{"src/core/ui/CMakeLists.txt", "ormix_library(ormix_core_ui UI DEPENDS ormix_core ormix_gauge)\n"},
        {"src/core/ui/window.h", "#pragma once\n#include \"gauge/gauge.h\"\n"}},
       {"src/core/ui/window.h:2: \"gauge/gauge.h\" belongs to ormix_gauge (gauge/), which depends back on core/ "
        "(gauge/ -> core/, first ormix_gauge -> ormix_core)",
        "src/gauge/gauge.h:2: \"core/core.h\" belongs to ormix_core (core/), which depends back on gauge/ "
        "(core/ -> gauge/, first ormix_core_ui -> ormix_gauge)",
        "2 include rule violation"}},
      {"a loop through a third folder, declared without an include",
       {{"src/dial/CMakeLists.txt", "ormix_library(ormix_dial DEPENDS ormix_gauge)\n"},
        {"src/dial/dial.cpp", "#include \"gauge/gauge.h\"\n"},
        {"src/core/CMakeLists.txt", "ormix_library(ormix_core DEPENDS ormix_dial)\n"}},
       {"src/core/CMakeLists.txt:1: ormix_dial belongs to ormix_dial (dial/), which depends back on core/ "
        "(dial/ -> gauge/ -> core/, first ormix_dial -> ormix_gauge)",
        "src/dial/dial.cpp:1: \"gauge/gauge.h\" belongs to ormix_gauge (gauge/)",
        "src/gauge/gauge.h:2: \"core/core.h\" belongs to ormix_core (core/)", "3 include rule violation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files planted = files;
    // Some of these paths are in the tree already, such as src/core/ui/window.h; they are replaced
    // whole, not added to.
    for (const auto& [path, text] : c.planted) planted[path] = text;
    const CheckResult r = CheckTree(planted);
    EXPECT_FALSE(r.passed);
    for (const std::string& line : c.reported) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  }
}

TEST(CheckIncludes, MissingQtHeadersStopTheCheck) {
  testsupport::TempDir dir;
  WriteTree(dir, CleanTree());
  // The sources are the clean ones and only the Qt folder is absent, so a pass here would mean
  // that the check had run without knowing a single Qt header.
  const CheckResult r = RunCheck(dir.File("src"), dir.File("no-such-qt"));
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("no Qt 6 headers found"), std::string::npos) << r.output;
}

TEST(CheckIncludes, ProjectTreePasses) {
  // The project's own sources are judged against the Qt headers named by ORMIX_QT_HEADERS, not the
  // fake folder.
  const CheckResult r = RunCheck(testsupport::SourceFile("src"), ORMIX_QT_HEADERS);
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
