// tools/check_dialog_close on a small tree of its own: a dialog with a
// closeEvent outside ormix_dialog, directly or through a base of ours, and a
// class under the door that ends past it, each fail with their place; the
// project's own tree passes.

#include <gtest/gtest.h>

#include <string>

#include "tools/planted_tree.h"

namespace {

// The tests write a small source tree into a temporary folder, run the tool on it and read back
// whether it passed and what it printed; the last one runs on the project's own sources instead.
// CheckWithPlanted lays down the door header and the sound classes and adds one planted header
// when it is given text, and RunDialogCloseCheck writes that tree and runs the tool. The sound
// tree has a test of its own, so a failure with a planted header can be put down to that header
// alone.
const char kDialogDoor[] =
    "#pragma once\n"
    "#include <QDialog>\n"
    "class ormix_dialog : public QDialog {\n"
    " public:\n"
    "  void done(int result) override;\n"
    " protected:\n"
    "  bool event(QEvent* event) override;\n"
    "};\n";

// A window under the door, a base of ours under it, a plain dialog without
// closing work and a widget (not a dialog) with a closeEvent: all sound.
const char kSoundDialogs[] =
    "#pragma once\n"
    "#include \"foundation/ui/ormix_dialog.h\"\n"
    "class TPoll : public ormix_dialog {\n"
    " protected:\n"
    "  void closeEvent(QCloseEvent* event) override;\n"
    "  void done(int result) override { Stop(); ormix_dialog::done(result); }\n"
    "};\n"
    "class TMeter final : public TPoll {\n"
    "  void closeEvent(QCloseEvent* event) override;\n"
    "};\n"
    "class TAsk : public QDialog {\n"
    "  void Ask() { done(Accepted); }\n"
    "};\n"
    "class TTool : public QWidget {\n"
    "  void closeEvent(QCloseEvent* event) override;\n"
    "};\n";

// The keys of files are paths from the temporary folder, so they must begin with src/ to lie under
// the folder the tool is pointed at. The folder is a local and stays alive until the tool has run.
plantedtree::CheckResult RunDialogCloseCheck(const plantedtree::Files& files) {
  testsupport::TempDir dir;
  plantedtree::WriteTree(dir, files);
  return plantedtree::RunTool("check_dialog_close", {"--src", dir.File("src")});
}

plantedtree::CheckResult CheckWithPlanted(const std::string& planted) {
  plantedtree::Files files = {{"src/foundation/ui/ormix_dialog.h", kDialogDoor}, {"src/meter/ui/forms.h", kSoundDialogs}};
  // An empty text adds no file at all, which is how the sound tree is checked. A planted header
  // sits beside forms.h, so its classes can derive from TPoll and TMeter there.
  if (!planted.empty()) files["src/meter/ui/planted.h"] = planted;
  return RunDialogCloseCheck(files);
}

TEST(CheckDialogClose, SoundTreePasses) {
  const auto r = CheckWithPlanted("");
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

struct PlantedDialogPlace {
  const char* what;
  const char* text;
  const char* reported;
};

TEST(CheckDialogClose, EachPlantedPlaceFailsWithItsPlace) {
  const PlantedDialogPlace cases[] = {
      {"a QDialog with a closeEvent",
       "class TFind : public QDialog {\n  void closeEvent(QCloseEvent* e) override;\n};\n",
       "src/meter/ui/planted.h:2: outside: TFind"},
      {"through a base of ours that has none",
       "class TBase : public QDialog {};\nclass TFind final : public TBase {\n  void closeEvent(QCloseEvent*);\n};\n",
       "src/meter/ui/planted.h:3: outside: TFind"},
      {"a Qt dialog class", "class TWait : public QProgressDialog {\n  void closeEvent(QCloseEvent*);\n};\n",
       "src/meter/ui/planted.h:2: outside: TWait"},
      {"an inline done() past the door",
       "class TEnd : public TPoll {\n  void done(int r) override { QDialog::done(r); }\n};\n",
       "src/meter/ui/planted.h:2: bypass: TEnd"},
      {"an out-of-line done() past the door",
       "class TEnd : public TPoll {\n  void done(int r) override;\n};\nvoid TEnd::done(int r) {\n  QDialog::done(r);\n}\n",
       "src/meter/ui/planted.h:5: bypass: TEnd::done"},
      {"an event() past the door",
       "class TEnd : public TMeter {\n  bool event(QEvent* e) override;\n};\nbool TEnd::event(QEvent* e) { return QDialog::event(e); }\n",
       "src/meter/ui/planted.h:4: bypass: TEnd::event"},
  };
  for (const PlantedDialogPlace& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = CheckWithPlanted(c.text);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

TEST(CheckDialogClose, AMissingDoorFails) {
  // TAsk has no closeEvent, so the absent door is the one thing here to fail on.
  plantedtree::Files files = {{"src/meter/ui/forms.h", "class TAsk : public QDialog {};\n"}};
  const auto r = RunDialogCloseCheck(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("door: ormix_dialog"), std::string::npos) << r.output;
}

TEST(CheckDialogClose, ProjectTreePasses) {
  const auto r = plantedtree::RunTool("check_dialog_close", {"--src", testsupport::SourceFile("src")});
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
