#pragma once
// Connecting to a site and disconnecting, as core routines that the main
// window calls (and the auto-read runner will call without a window).
//
// ConnectToSite replaces the current connection by one for the site:
//   1. nothing happens when the index is outside the list or the current
//      connection is busy (a connection in use is never pulled away);
//   2. a site marked damaged (its "object.par" or list section refused,
//      LoadRefusal) is refused before anything changes: the result has the
//      refusal's text (naming the file and the line) and the current
//      connection stays;
//   3. `on_begin` runs (the window shows "Соединяемся... Ждите.");
//   4. the current connection is deleted (CurrentConnection empty,
//      ConnectedSiteIndex -1);
//   5. CreateObjectConnection from the site record, then Open, Connect and
//      EndUse;
//   6. the connection gets the site's stored version number; a kind whose
//      row says so (ReadsVersionAtConnect: the classic kinds but the
//      recorded file) reads the controller's version at once;
//   7. on success it becomes CurrentConnection and ConnectedSiteIndex the
//      site; on any failure it is deleted, the pointer stays empty and the
//      program log gets "ERROR\tОшибка подключения к объекту ...".
// Main thread only.

#include <functional>
#include <string>

struct SConnectResult {
  // False: refused before anything changed (step 1; a damaged site, step 2,
  // is started and not ok, so that its text is shown).
  bool started = false;
  bool ok = false;
  // Text for the status line: the new connection's last error text ("ОК")
  // on success; the failure's text otherwise (the last error text, or
  // "Указанный тип подключения недоступен" when the factory gave none).
  std::string status;
  // The controller's version text (GetVersionString), on success.
  std::string version;
};

// Size of the text buffer the version string is cut to.
inline constexpr size_t kVersionTextSize = 200;

namespace siteio {

SConnectResult ConnectToSite(int site_index, const std::function<void()>& on_begin = nullptr);

// Deletes the current connection: CurrentConnection empty, ConnectedSiteIndex
// -1. Does nothing and gives false while the connection is busy.
bool DisconnectFromSite();

// Deletes the current connection whatever its state (the program's end).
void DeleteCurrentConnection();

// True while the current connection exists and its busy marker is set.
bool CurrentConnectionBusy();

}  // namespace siteio
