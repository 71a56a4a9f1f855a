#pragma once
// The main window's write of a site's control program into its controller,
// run when the program editor or the generator asks for it after saving a
// changed program (services::PostProgramWriteRequest):
//   1. the site's "object.src" is compiled (CompileObjectProgram; a compile
//      error is shown in an error box and nothing is written);
//   2. a program without commands is not written;
//   3. the connection is marked busy for the exchange and the commands are
//      written as program records from index 0 under the progress window
//      (Esc cancels);
//   4. the operator log gets the result; a failure is also shown in an error
//      box and written to the program log.
// The result carries the status-line text; the window shows it.

#include <string>

class TZVDConnection;

struct SProgramWriteResult {
  bool ok = false;
  // Commands written into the controller.
  int written = 0;
  // Text for the main window's status line.
  std::string status;
};

namespace shell {

// Compiles the program of site `site_index` and writes it through
// `connection`, which must reach that site's controller. Main thread only.
SProgramWriteResult WriteSiteProgram(TZVDConnection& connection, int site_index);

}  // namespace shell
