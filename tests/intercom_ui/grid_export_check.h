#pragma once
// Runs a grid's export actions of the talk-unit window as the operator
// would: the file exports answered with a file name (and "no" to opening
// the file), the workbook handed to a recording opener and read back with
// openpyxl (sheet title, then one line per filled cell).

#include <gtest/gtest.h>

#include <QAction>

#include <fstream>
#include <string>

#include "foundation/dialog_seam.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace testsupport {

// The file the text (csv false) or CSV export wrote to `path`.
inline std::string ExportedFile(QAction* action, const std::string& path, bool csv) {
  ScriptedDialogs dialogs;
  dialogs.Expect(csv ? "*.csv" : "*.txt", IDOK, path);
  dialogs.Expect(csv ? "Отчет сохранен в виде файла" : "Отчет сохранен в виде текстового файла", IDOK);
  dialogs.Expect("Открыть сохраненный файл ?", IDNO);
  action->trigger();
  EXPECT_EQ(dialogs.Shown().size(), 3u);
  return ReadFileBytes(path);
}

// The workbook the export handed to the desktop: "title\n" and one line
// "A1 'text'" (or the number) per filled cell.
inline std::string ExportedWorkbook(QAction* action, const TempDir& dir) {
  const std::string opener = dir.File("opener.sh");
  WriteShellScript(opener, RecordArgumentsScript(dir.File("args.txt")));
  ScopedEnv env("ORMIX_OPENER", opener);
  action->trigger();
  const auto args = ReadRecordedArguments(dir.File("args.txt"));
  if (!args || args->empty()) {
    ADD_FAILURE() << "no workbook was handed to the desktop";
    return std::string();
  }
  const std::string script = dir.File("read.py");
  std::ofstream(script) << R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title)
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print(c.coordinate, repr(c.value))
)";
  const std::string out = dir.File("workbook.txt");
  EXPECT_TRUE(RunProgram({"/usr/bin/python3", script, args->at(0)}, out));
  std::remove(args->at(0).c_str());
  return ReadFileBytes(out);
}

}  // namespace testsupport
