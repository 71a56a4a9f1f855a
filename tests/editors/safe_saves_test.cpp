// Every save of a site or settings file, with a disk that fills up half-way
// through the write: the current file stays byte for byte, a roll-back copy
// of it is in "OLD/", no temporary file is left, and the operator is told why
// (a box, or the error result the caller shows).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor_site.h"
#include "editors/program_editor_text.h"
#include "editors/program_generator.h"
#include "editors/special_editor.h"
#include "editors/table_editor_data.h"
#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "panels/uvl_pages.h"
#include "services/file_backup.h"
#include "shell/settings.h"
#include "site/equipment_table.h"
#include "site/program_templates.h"
#include "site/site_list.h"
#include "siteio/equipment_table_read.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"
#include "support/write_fault.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// One saver: the file it writes, how to run it, and the box it shows on a
// failure (nullptr when it gives the reason as its result instead). `run`
// returns the reason it gave ("" for a box).
struct Saver {
  const char* name;
  const char* file;  // in the site's folder; "ormix.ini" is in the data folder
  const char* box;
  std::function<std::string(int site)> run;
};

std::string SpecialEditorSave(const char* modified) {
  editors::SpecialEditorData data{0};
  data.Load();
  const std::string file = modified;
  if (file == "object.cfg") data.Table.SetModified(true);
  if (file == "object.leg") data.Legends.SetModified(true);
  if (file == "object.trs") data.Links.SetModified(true);
  if (file == "object.ohr") data.Zones.SetModified(true);
  data.Save();
  return std::string();
}

std::string TableEditorSave(bool legends) {
  editors::TableEditorData data{0, 0, true};
  data.Load();
  if (legends) {
    data.Legends.SetModified(true);
  } else {
    data.Table.SetModified(true);
  }
  const auto outcome = data.Save();
  if (legends) {
    EXPECT_TRUE(outcome.legends_failed);
  } else {
    EXPECT_EQ(outcome.result, editors::TableEditorData::SaveResult::kWriteFailed);
  }
  return outcome.reason;
}

const std::vector<Saver>& Savers() {
  static const std::vector<Saver> savers = {
      {"program generator", "object.src", "Ошибка записи полученной программы !",
       [](int site) {
         TZVDList table(256);
         TProgTemplateList macros(256);
         EXPECT_FALSE(editors::GenerateProgram(site, table, macros, false));
         return std::string();
       }},
      {"program editor, source", "object.src", "Ошибка записи в файл",
       [](int site) {
         EXPECT_FALSE(editors::WriteProgramSource(site, std::string(3000, ';')));
         return std::string();
       }},
      {"program editor, binary", "object.prg", "Ошибка записи в файл",
       [](int site) {
         std::vector<SProgCommand> commands(400);
         EXPECT_FALSE(editors::WriteProgramBinary(site, commands.data(), 400));
         return std::string();
       }},
      {"panel window, messages page", "object.msg", nullptr,
       [](int site) {
         panels::UvlPageStore store(panels::UvlPage::kMessages);
         const services::FileSave saved = store.Save(GetObjectFilePath(site, "object.msg", 0), false);
         EXPECT_FALSE(saved.ok);
         return saved.reason;
       }},
      {"panel window, fire page", "object.01", nullptr,
       [](int site) {
         panels::UvlPageStore store(panels::UvlPage::kFire);
         return store.Save(GetObjectFilePath(site, "object.01", 0), false).reason;
       }},
      {"table editor, table", "object.cfg", nullptr, [](int) { return TableEditorSave(false); }},
      {"table editor, legends", "object.leg", nullptr, [](int) { return TableEditorSave(true); }},
      {"controller and panel editor, table", "object.cfg", "Ошибка записи конфигурации в файл",
       [](int) { return SpecialEditorSave("object.cfg"); }},
      {"controller and panel editor, legends", "object.leg", "Ошибка записи легенд",
       [](int) { return SpecialEditorSave("object.leg"); }},
      {"controller and panel editor, links", "object.trs", "Ошибка записи связей",
       [](int) { return SpecialEditorSave("object.trs"); }},
      {"controller and panel editor, panel table 01", "object.01", "Ошибка записи таблицы УВЛ 01",
       [](int) { return SpecialEditorSave(""); }},
      {"controller and panel editor, panel table 02", "object.02", "Ошибка записи таблицы УВЛ 02",
       [](int) { return SpecialEditorSave(""); }},
      {"controller and panel editor, panel messages", "object.msg", "Ошибка записи таблицы сообщений УВЛ",
       [](int) { return SpecialEditorSave(""); }},
      {"controller and panel editor, zones", "object.ohr", "Ошибка записи охранных зон",
       [](int) { return SpecialEditorSave("object.ohr"); }},
      {"table read from the controller", "object.cfg", nullptr,
       [](int site) {
         std::string reason;
         EXPECT_FALSE(siteio::WriteSiteTableFile(GetObjectFilePath(site, "", 0), GetObjectFilePath(site, "object.cfg", 0),
                                                reason));
         return reason;
       }},
      {"site settings", "object.par", nullptr,
       [](int site) {
         std::string reason;
         EXPECT_FALSE(SaveObjectPar(SiteRecords[static_cast<size_t>(site)], std::string(), &reason));
         return reason;
       }},
      {"program settings", "ormix.ini", nullptr,
       [](int) {
         std::string reason;
         EXPECT_FALSE(shell::SaveProgramSettings(false, &reason));
         return reason;
       }},
  };
  return savers;
}

class SafeSaves : public ::testing::TestWithParam<Saver> {
 protected:
  std::string PathOf(const std::string& name) const {
    return name == "ormix.ini" ? shell::ProgramSettingsFileName() : site_.File(name);
  }
  // Every site file the savers write, with contents of its own.
  void FillSite() {
    for (const char* name : {"object.src", "object.prg", "object.msg", "object.01", "object.02", "object.ohr",
                             "object.par", "ormix.ini"}) {
      // The zone file as its reader takes it (lines after ';' are comment).
      const bool zones = std::string(name) == "object.ohr";
      std::string bytes = std::string(zones ? "; " : "") + "[SETUP]\r\n" + (zones ? "; " : "") + "NAME=" + name + "\r\n";
      while (bytes.size() < 7105) bytes += "; the current contents of the file, kept byte for byte\r\n";
      WriteFileBytes(PathOf(name), bytes);
    }
  }
  // Names in the file's folder that begin with the file's name and are not
  // the file itself: temporary files left behind.
  std::vector<std::string> Leftovers(const std::string& path) const {
    const std::filesystem::path target(path);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name != target.filename().string() && name.rfind(target.filename().string(), 0) == 0) names.push_back(name);
    }
    return names;
  }

  testsupport::EditorSite site_;
};

TEST_P(SafeSaves, AWriteFailingHalfWayKeepsTheFileAndTellsWhy) {
  const Saver& saver = GetParam();
  FillSite();
  const std::string path = PathOf(saver.file);
  const std::string before = ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  std::string told;
  {
    testsupport::ScopedWriteFault full_disk(path, 100);
    testsupport::ScriptedDialogs dialogs;
    if (saver.box) dialogs.Expect(std::string(saver.box), IDOK);
    told = saver.run(0);
    if (saver.box) {
      ASSERT_FALSE(dialogs.Shown().empty());
      told = dialogs.Shown().back().text;
    }
  }
  EXPECT_EQ(ReadFileBytes(path), before) << saver.name;
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(path, 1)), before) << saver.name;
  EXPECT_NE(told.find("Файл \"" + path + "\" не записан"), std::string::npos) << saver.name << ": " << told;
  EXPECT_NE(told.find("Недостаточно места на диске."), std::string::npos) << saver.name << ": " << told;
  EXPECT_TRUE(Leftovers(path).empty()) << saver.name;
}

INSTANTIATE_TEST_SUITE_P(EverySaver, SafeSaves, ::testing::ValuesIn(Savers()),
                         [](const ::testing::TestParamInfo<Saver>& info) { return "Saver" + std::to_string(info.index); });

// The generator writes its program; the compiled program that belonged to
// the old source goes to "OLD/" only then, and stays when the source could
// not be written.
TEST(SafeSavesGenerator, TheCompiledProgramStaysWhenTheSourceIsNotWritten) {
  testsupport::EditorSite site;
  WriteFileBytes(site.File("object.src"), "MOV A, 1\r\nEND\r\n");
  WriteFileBytes(site.File("object.prg"), "PRG");
  TZVDList table(256);
  TProgTemplateList macros(256);
  {
    testsupport::ScopedWriteFault full_disk(site.File("object.src"), 4);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка записи полученной программы !", IDOK);
    EXPECT_FALSE(editors::GenerateProgram(0, table, macros, false));
  }
  EXPECT_EQ(ReadFileBytes(site.File("object.prg")), "PRG");
  ASSERT_TRUE(editors::GenerateProgram(0, table, macros, false));
  EXPECT_FALSE(sys::FileExists(site.File("object.prg")));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(site.File("object.prg"), 1)), "PRG");
}

// A saved table gives its row count to the site record, which the main
// window's site line shows.
TEST(TableEditorSave, StoresTheDeviceCountInTheSiteRecord) {
  testsupport::EditorSite site;
  editors::TableEditorData data{0, 0, true};
  ASSERT_TRUE(data.Load());
  ASSERT_GT(data.Table.count(), 1);
  SiteRecords[0].DeviceCount = 0;
  int row = -1;
  ASSERT_TRUE(data.Table.AddDevice(1, 200, 0, 0, &row));
  const int rows = data.Table.count();
  ASSERT_EQ(data.Save().result, editors::TableEditorData::SaveResult::kSaved);
  EXPECT_EQ(SiteRecords[0].DeviceCount, rows);
  // A save that fails stores nothing.
  ASSERT_TRUE(data.Table.DeleteRow(row));
  SiteRecords[0].DeviceCount = 7;
  {
    testsupport::ScopedWriteFault full_disk(site.File("object.cfg"), 0);
    EXPECT_EQ(data.Save().result, editors::TableEditorData::SaveResult::kWriteFailed);
  }
  EXPECT_EQ(SiteRecords[0].DeviceCount, 7);
}

}  // namespace
