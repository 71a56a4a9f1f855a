#pragma once
// A site for the equipment-table editor's tests: the golden site files of
// tests/site/data in a fresh data folder as site 0 "Дом", the operator log
// in that folder.

#include <string>

#include "foundation/program_globals.h"
#include "platform/folders.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace testsupport {

class EditorSite {
 public:
  EditorSite() {
    DataFolder = data_.path();
    PositionFileName = data_.File("position.ini");
    OperatorLogFileName = data_.File("operator.log");
    ProgramFolder = data_.path();
    sys::MakeFolders(Folder());
    for (const char* name : {"object.cfg", "object.leg", "object.trs"})
      WriteFileBytes(Folder() + name, ReadFileBytes(SourceFile(std::string("tests/site/data/") + name)));
    ResetObjectSetup(SiteRecords[0]);
    SiteRecords[0].Name = "Дом";
    SiteRecords[0].Folder = Folder();
    SiteCount = 1;
  }
  ~EditorSite() {
    SiteCount = 0;
  }
  EditorSite(const EditorSite&) = delete;
  EditorSite& operator=(const EditorSite&) = delete;

  std::string Folder() const { return data_.File("site1/"); }
  std::string File(const std::string& name) const { return Folder() + name; }
  std::string Golden(const std::string& name) const { return SourceFile("tests/site/data/" + name); }
  TempDir& data() { return data_; }
  const TempDir& data() const { return data_; }

 private:
  TempDir data_;
  ScopedDataFolder saved_folders_;
};

}  // namespace testsupport
