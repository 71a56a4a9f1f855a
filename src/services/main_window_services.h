#pragma once
// What windows of every subsystem ask of the main window, as one interface:
// the status line's text, the sites of its list, the serial ports the
// windows offer, the text viewer, the table description document and the
// program-write request. The shell installs its main window's services once
// at start-up; without them (tests of a single window, command-line tools)
// every request has the default written at it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/string_list.h"

class QWidget;
struct SObjectRecord;

// WM_USER+101: compile the site's "object.src" and write the program into
// the controller. Posted by the program editor and the program generator
// after they saved a changed program; both parameters 0.
inline constexpr uint32_t kWriteProgramMessage = 0x0400 + 101;

namespace services {

class MainWindowServices {
 public:
  virtual ~MainWindowServices() = default;

  // The text of the main window's status line (its first panel). Default:
  // empty.
  virtual std::string StatusText() { return std::string(); }
  // The site indices of the main window's list, in its order; false when
  // there is no list (the caller takes every site). Default: false.
  virtual bool ListedSites(std::vector<int>& sites);
  // The serial ports the windows offer: text the device path, object the
  // COM number, sorted by number; false when the list cannot be read.
  // Default: every serial port of the computer (GetComPortList).
  virtual bool UsablePorts(TStringList& list);
  // Opens the text viewer window (modeless, owned by `owner`) on a file
  // with the caption; false when there is no viewer (the caller hands the
  // file to the desktop's program). Default: false.
  virtual bool ShowTextFile(QWidget* owner, const std::string& path, const std::string& caption);
  // A site's files were saved with changes (the equipment-table editor):
  // the main window refreshes the site's row and connection text. Default:
  // nothing.
  virtual void SiteFilesSaved(int /*site_index*/) {}
  // Opens the table description document. Default: nothing.
  virtual void OpenSourceTableGuide() {}
  // Queues kWriteProgramMessage for the main window and returns at once;
  // false when the request goes nowhere. Default: false.
  virtual bool RequestProgramWrite() { return false; }
  // Instruments were appended to the program's instrument list (a search
  // window): the list window shows them and the program settings are saved
  // with a roll-back copy. Default: nothing.
  virtual void InstrumentsAdded() {}
  // Adds a site to the list (its log folder made, its parameters and the
  // list saved, the new site selected); false when it was not added (the
  // main window said why). Default: false.
  virtual bool AddSite(const SObjectRecord& /*record*/) { return false; }
  // Runs the main window's disconnect command: refused while the current
  // connection is busy, otherwise the connection is deleted and the window
  // shows itself disconnected. False when there is no main window to run
  // it (the caller then disconnects by the same rule itself). Default:
  // false.
  virtual bool Disconnect() { return false; }
};

// Installs the main window's services (nullptr removes them); returns the
// previous ones. The caller keeps ownership.
MainWindowServices* InstallMainWindowServices(MainWindowServices* services);
// The installed services; null when none are installed.
MainWindowServices* InstalledMainWindowServices();
// The installed services, or the defaults when none are installed.
MainWindowServices& MainWindow();

// MainWindow().RequestProgramWrite(): the program editor's and the
// generator's request after they saved a changed program.
bool PostProgramWriteRequest();

}  // namespace services
