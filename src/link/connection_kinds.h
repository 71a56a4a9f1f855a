#pragma once
// The table of connection kinds: one row per kind that a site record (or,
// later, an instrument's connection string) may name, with what the rest of
// the program asks about a kind: its shown name, which text field of the site
// record it uses, whether it may sit behind a remote serial port, its default
// network port, the interface-mode and classic-controller flags, the site
// dialog's controls for its connection text, and the maker that builds its
// connection. No other code switches on a kind number.
//
// The connection layer's own kinds are in the table from the start:
//
//   kind  name                         class              text field
//   0     "ФНВ-RS/ТП"                  TRS232Connection   serial text
//   1     "ФНВ-Т,МЗР,ФНВ-RS/ТП"        TRUFConnection     line text
//   2     "Вортан 2000"                none               telephone text
//   4     "ФНВ-Т"                      TFNV_TConnection   serial text
//   6     "ФНВ-RS/ТП,МЗР,ФНВ-RS/ТП"    TRUF2Connection    line text
//   7     "Файл"                       TFILEConnection    telephone text (the file path)
//   100   (not a site kind)            TRawRS232Connection, made by the
//                                      direct connection and the instruments
//
// A subsystem that brings connection classes registers their rows from its
// own folder at start-up (the controller family: 3, 5, 8, 9, 10, 11, see
// controllers/controller_kinds.h). The table belongs to the main thread;
// rows are registered before the site list is shown.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "link/controller_connection.h"
#include "site/site_list.h"

// The text field of a site record that a kind reads its connection text from.
enum class ConnectionTextField { kSerial, kLine, kPhone, kNetwork };

// The site dialog's controls for a kind's connection text: the serial port
// (with its speed), port and line-adapter address, a free text, IP address
// with port and timeout, port with flow control and fast mode, port with
// line-adapter address and speed, the gateway (IP, gateway port, exclusive,
// fast), port and ray, IP with fast mode and the network search of the
// kind's controllers, IP with line-adapter address, port and timeout.
enum class ConnectionLayout { kSerial, kLineAdapter, kFreeText, kIp, kFlow, kSerialLineAdapter, kGateway, kRay,
                              kSearch, kIpLineAdapter };

// Builds the connection of a kind from the site record. `text` is the
// record's text field of the kind; with `over_remote_port` the connection is
// built over the record's remote serial port (remote port kind, host, port
// number). May throw; the caller owns the result.
using ConnectionMaker = std::unique_ptr<TZVDConnection> (*)(const std::string& text, const SObjectRecord& record,
                                                            bool over_remote_port);

struct SConnectionKind {
  int32_t kind = 0;
  // Shown in lists and descriptions (ObjectTypeName).
  const char* name = "";
  ConnectionTextField text_field = ConnectionTextField::kSerial;
  // A site record may name the kind; false for kinds built elsewhere (the
  // raw serial line of the instrument tools).
  bool site_kind = true;
  // The site dialog offers a remote serial port for the kind (SupportsRemotePort).
  bool remote_port_offered = false;
  // CreateObjectConnection builds the kind over the record's remote port when
  // the record names one (remote port kind above 0).
  bool built_over_remote_port = false;
  // The port a telnet command of the controller search opens (DefaultNetworkPort).
  int32_t default_network_port = 0;
  // One of the only kinds listed and accepted in program mode 2 (IsModeTwoObjectType).
  bool mode_two = false;
  // A site with an equipment table and the classic controller commands (IsClassicFnvType).
  bool classic = false;
  // The connect reads the controller's version at once (the classic kinds
  // but the recorded file, which keeps the site's stored version).
  bool reads_version_at_connect = false;
  // The controller is reached through the telephone line unit, which has no
  // line search.
  bool telephone_line = false;
  // The ФНВ-М family (ФНВ-М, the gateway, ФНВ-МЕ): the controller carries
  // long line commands and its devices' answers in its own frames.
  bool fnv_m_family = false;
  // A talk with a line device goes through the controller (ФНВ-М, ФНВ-МЕ).
  bool talk = false;
  // Line thresholds read on the controller's own scale (ФНВ-Т, ФНВ-М,
  // ФНВ-МЕ): t shows as t - 30 and t x 5 / 255 V (UsesFnvThresholdScale).
  bool fnv_threshold_scale = false;
  // The site dialog's controls for the kind (ConnectionLayoutOfKind).
  ConnectionLayout dialog_layout = ConnectionLayout::kSerial;
  // Null: the kind has no connection (CreateObjectConnection gives none).
  ConnectionMaker maker = nullptr;
  // Why the program cannot talk through the kind, when it cannot: its
  // connection refuses every step with "Данная функция не поддерживается",
  // and a failed connect names this reason after that text.
  const char* unsupported_reason = nullptr;
};

namespace link_layer {

// Adds a row, or replaces the row of the same kind.
void RegisterConnectionKind(const SConnectionKind& row);
// The row of a kind; null when no row has that kind. The pointer stays valid
// (a later registration of the same kind changes the row it points to).
const SConnectionKind* FindConnectionKind(int32_t kind);

// The connection of a kind on a serial line: over the record's remote port
// when asked (text, remote port kind, host, port number, then `extra`),
// otherwise on the local line (text, then `extra`). A remote port kind other
// than 1..4 leaves the connection without a port, and its Open fails.
template <class Connection, class... Extra>
std::unique_ptr<TZVDConnection> MakeOnSerialLine(const std::string& text, const SObjectRecord& record,
                                                 bool over_remote_port, Extra&&... extra) {
  if (over_remote_port) {
    return std::make_unique<Connection>(text, record.RemoteComType, record.RemoteComAddr, record.RemoteComPort,
                                        std::forward<Extra>(extra)...);
  }
  return std::make_unique<Connection>(text, std::forward<Extra>(extra)...);
}

// Makers of the common forms: a kind on a serial line, local or over the
// remote port (MakeOnSerialLine with the text alone), and a kind built from
// its text alone.
template <class Connection>
std::unique_ptr<TZVDConnection> MakeSerialLineKind(const std::string& text, const SObjectRecord& record,
                                                   bool over_remote_port) {
  return MakeOnSerialLine<Connection>(text, record, over_remote_port);
}

template <class Connection>
std::unique_ptr<TZVDConnection> MakeTextKind(const std::string& text, const SObjectRecord&, bool) {
  return std::make_unique<Connection>(text);
}

// ---- What the rest of the program asks about a site's kind ----

// The shown name of a site kind; "???" for a kind without a row.
std::string ObjectTypeName(int32_t kind);

}  // namespace link_layer

// The record's text field of a kind. A kind without a row reads "???" above
// the site kinds 0..11 and the serial text below them.
std::string GetObjectConnectionString(const SObjectRecord& record, int32_t kind);
// Stores at most 39 characters into the field of the record's own kind;
// nothing for a kind above 0..11 that has no row.
void SetObjectConnectionString(SObjectRecord& record, const std::string& text);

// The network text up to its first comma, for the kinds that use the network
// text; else "".
std::string ObjectNetworkAddress(const SObjectRecord& record);

// One-line description of the site's connection, e.g.
// "ФНВ-RS/ТП -> UDP:10.0.0.5:4001": without a remote port "<name>: <text>";
// with one, a kind that may sit behind it "<name> -> <prefix><host>:<port>"
// and, for kinds that do not use the serial text, "-><text>"; other kinds
// "<name>: <text>"; a kind without a row
// "Неверный тип удаленного подключения к ФНВ ! (<kind>)".
void DescribeObjectConnection(const SObjectRecord& record, std::string& text);

// The kind's flags and default port (false and 0 for a kind without a row).
bool SupportsRemotePort(int32_t kind);
int32_t DefaultNetworkPort(int32_t kind);
bool IsModeTwoObjectType(int32_t kind);
bool IsClassicFnvType(int32_t kind);
namespace link_layer {

bool ReadsVersionAtConnect(int32_t kind);
// The row's dialog_layout column; the serial layout for a kind without a row.
ConnectionLayout ConnectionLayoutOfKind(int32_t kind);
// The kind's row says the telephone line unit reaches the controller.
bool IsTelephoneLineKind(int32_t kind);
// The row's fnv_m_family column; false for a kind without a row.
bool IsFnvMFamilyKind(int32_t kind);
// The row's talk column; false for a kind without a row.
bool CarriesTalk(int32_t kind);
// The row's fnv_threshold_scale column; false for a kind without a row.
bool UsesFnvThresholdScale(int32_t kind);

}  // namespace link_layer

// CreateObjectConnection: the controller connection of a site record's kind,
// the one way the shell's connect command makes its current connection. Null
// when the kind has no row or no connection (the shell then shows
// kConnectionKindUnavailableText). A site marked damaged (LoadRefusal) gets
// none: std::runtime_error with the refusal's text, which names the file and
// the line. A constructor's exception passes on;
// nothing half-built is left behind. The caller owns the result.
std::unique_ptr<TZVDConnection> CreateObjectConnection(const SObjectRecord& record);

// What the shell shows when the factory gives no connection.
inline constexpr char kConnectionKindUnavailableText[] = "Указанный тип подключения недоступен";
