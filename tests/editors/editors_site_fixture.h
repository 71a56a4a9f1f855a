#pragma once
// A site of the site list in a temporary folder, with the golden site files
// of tests/site/data copied in on request, and the operator log in the same
// folder. The site list, the program's folders and the names of its files
// (ScopedDataFolder) are put back afterwards.

#include <string>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "services/file_backup.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace editorstest {

class SiteFolder {
 public:
  SiteFolder() : saved_site_(SiteRecords[0]), saved_count_(SiteCount) {
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Name = "Дом на линии";
    SiteRecords[0].Folder = dir.path();
    SiteCount = 1;
    OperatorLogFileName = dir.File("operator.log");
  }
  ~SiteFolder() {
    SiteRecords[0] = saved_site_;
    SiteCount = saved_count_;
  }
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;

  static std::string Golden(const std::string& name) {
    return testsupport::ReadFileBytes(testsupport::SourceFile("tests/site/data/" + name));
  }
  void CopyGolden(const std::string& name) const { testsupport::WriteFileBytes(File(name), Golden(name)); }
  std::string File(const std::string& name) const { return dir.File(name); }
  // Roll-back generation `level` of a site file.
  std::string Old(const std::string& name, int level) const { return services::RollBackCopyPath(File(name), level); }
  std::string Read(const std::string& name) const { return testsupport::ReadFileBytes(File(name)); }
  std::string OperatorLog() const { return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(File("operator.log"))); }

  testsupport::TempDir dir;

 private:
  SObjectRecord saved_site_;
  int saved_count_;
  testsupport::ScopedDataFolder folders_;
};

}  // namespace editorstest
