/*
 * Replaces the program's one controller connection. A new connection is built, opened and
 * identified in a local owner, and becomes the shared CurrentConnection only once all of that has
 * succeeded, so a half-open one never shows there. The old connection is deleted before the new
 * one is built, so a failed attempt leaves none to fall back on. CurrentConnection is a raw
 * pointer that owns its object, and ConnectedSiteIndex changes together with it.
 */
#include "siteio/site_connection.h"

#include <exception>
#include <memory>

#include "foundation/message_log.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "site/site_list.h"

namespace {

// The connection for the record, or null with the reason in `failure`.
std::unique_ptr<TZVDConnection> BuildConnection(const SObjectRecord& record, std::string& failure) {
  std::unique_ptr<TZVDConnection> connection;
  try {
    connection = CreateObjectConnection(record);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
  }
  // Covers a null result without an exception, an exception that is not a std::exception, and an
  // empty what().
  if (!connection && failure.empty()) failure = kConnectionKindUnavailableText;
  return connection;
}

// Open, Connect, EndUse; then the stored version and, for a classic kind,
// the version read from the controller.
bool OpenAndIdentify(TZVDConnection& connection, const SObjectRecord& record) {
  bool ok = connection.Open() && connection.Connect();
  // Runs before the result is looked at, so the early return cannot skip it. When Open fails,
  // Connect is not tried.
  connection.EndUse();
  if (!ok) return false;
  connection.SetVersionNumber(record.Version.version_number);
  if (link_layer::ReadsVersionAtConnect(record.ConnectionKind)) {
    ok = connection.BeginUse() && connection.ReadId(nullptr);
    connection.EndUse();
  }
  return ok;
}

// `started` is true because on_begin has run and the old connection is gone by now.
SConnectResult Failed(const SObjectRecord& record, const std::string& text) {
  WriteLog("ERROR\tОшибка подключения к объекту \"%s\": %s", record.Name.c_str(), text.c_str());
  SConnectResult result;
  result.started = true;
  result.status = text;
  return result;
}

}  // namespace

bool siteio::CurrentConnectionBusy() { return CurrentConnection != nullptr && CurrentConnection->busy(); }

void siteio::DeleteCurrentConnection() {
  TZVDConnection* old = CurrentConnection;
  // Both globals are cleared before the delete, so code reached from the destructor finds no
  // current connection. With none present the delete does nothing.
  CurrentConnection = nullptr;
  ConnectedSiteIndex = -1;
  delete old;
}

bool siteio::DisconnectFromSite() {
  if (siteio::CurrentConnectionBusy()) return false;
  siteio::DeleteCurrentConnection();
  return true;
}

SConnectResult siteio::ConnectToSite(int site_index, const std::function<void()>& on_begin) {
  // The index must lie within both the list's count and the table's capacity. The negative check
  // also keeps the cast to size_t below from wrapping.
  if (site_index < 0 || site_index >= SiteCount || site_index >= kMaxObjects) return SConnectResult();
  if (siteio::CurrentConnectionBusy()) return SConnectResult();
  const SObjectRecord& record = SiteRecords[static_cast<size_t>(site_index)];
  // A site whose file was refused holds the defaults, not its own
  // settings: no connection is made with them until the file is mended.
  if (!record.LoadRefusal.empty()) {
    WriteLog("ERROR\tОшибка подключения к объекту \"%s\": %s", record.Name.c_str(), record.LoadRefusal.c_str());
    SConnectResult refused;
    refused.started = true;
    refused.status = record.LoadRefusal;
    return refused;
  }
  if (on_begin) on_begin();
  siteio::DeleteCurrentConnection();

  std::string failure;
  std::unique_ptr<TZVDConnection> connection = BuildConnection(record, failure);
  if (!connection) return Failed(record, failure);
  if (!OpenAndIdentify(*connection, record)) {
    // The text comes from the connection itself, so it is copied before the reset below destroys
    // it.
    std::string text = connection->GetLastErrorTextNamingPort();
    const SConnectionKind* kind = link_layer::FindConnectionKind(record.ConnectionKind);
    if (connection->GetLastError() == zvderr::kNotSupported && kind != nullptr && kind->unsupported_reason != nullptr)
      text += std::string(": ") + kind->unsupported_reason + ".";
    connection.reset();
    return Failed(record, text);
  }
  // Ownership passes to the global here; without release() the local owner would delete the
  // connection on return.
  CurrentConnection = connection.release();
  ConnectedSiteIndex = site_index;
  SConnectResult result;
  result.started = true;
  result.ok = true;
  result.status = CurrentConnection->GetLastErrorText();
  result.version = CurrentConnection->GetVersionString(kVersionTextSize);
  return result;
}
