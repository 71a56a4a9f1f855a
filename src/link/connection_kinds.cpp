/*
 * Keeps the table of connection kinds and answers questions about a kind from its row. The table
 * fills itself with the link layer's own rows on first use, and later registrations add to it or
 * replace rows. Lookups come in two strengths: FindConnectionKind sees each row, while
 * FindSiteKind hides those a site record may not name. Names, text fields, descriptions and the
 * building of a connection go through the stricter one; the flag questions use the plain one.
 */
#include "link/connection_kinds.h"

#include <map>
#include <stdexcept>

#include "foundation/text_buffer.h"
#include "link/fnv_t_connection.h"
#include "link/mzr_connection.h"
#include "link/raw_serial_connection.h"
#include "link/recorded_file_connection.h"
#include "link/serial_controller_connection.h"

namespace {

// A column not named in a row keeps its default from SConnectionKind: flags false, serial text,
// serial layout, no maker, but site_kind true. A kind that sites must not name therefore has to
// say so.
std::map<int32_t, SConnectionKind> LinkKinds() {
  using F = ConnectionTextField;
  using L = ConnectionLayout;
  std::map<int32_t, SConnectionKind> rows;
  // The key is taken from the row itself, so the two cannot disagree. A second row with the same
  // number would replace the first.
  auto add = [&rows](const SConnectionKind& row) { rows[row.kind] = row; };
  add({.kind = 0, .name = "ФНВ-RS/ТП", .text_field = F::kSerial, .remote_port_offered = true,
       .built_over_remote_port = true, .classic = true, .reads_version_at_connect = true,
       .maker = &link_layer::MakeSerialLineKind<TRS232Connection>});
  // Built over a remote port but not offered one: SupportsRemotePort(1) is false, yet a record of
  // kind 1 with RemoteComType above 0 still gets a remote connection.
  add({.kind = 1, .name = "ФНВ-Т,МЗР,ФНВ-RS/ТП", .text_field = F::kLine, .built_over_remote_port = true,
       .classic = true, .reads_version_at_connect = true, .dialog_layout = L::kLineAdapter,
       .maker = &link_layer::MakeSerialLineKind<TRUFConnection>});
  // The telephone computer: offered behind a remote port, but no connection.
  add({.kind = 2, .name = "Вортан 2000", .text_field = F::kPhone, .remote_port_offered = true, .classic = true,
       .reads_version_at_connect = true, .telephone_line = true, .dialog_layout = L::kFreeText});
  add({.kind = 4, .name = "ФНВ-Т", .text_field = F::kSerial, .built_over_remote_port = true, .mode_two = true,
       .fnv_threshold_scale = true, .maker = &link_layer::MakeSerialLineKind<TFNV_TConnection>});
  add({.kind = 6, .name = "ФНВ-RS/ТП,МЗР,ФНВ-RS/ТП", .text_field = F::kLine, .remote_port_offered = true,
       .built_over_remote_port = true, .classic = true, .reads_version_at_connect = true,
       .dialog_layout = L::kSerialLineAdapter, .maker = &link_layer::MakeSerialLineKind<TRUF2Connection>});
  // A recorded file has no version to tell: the site keeps its stored one.
  add({.kind = TFILEConnection::kKind, .name = "Файл", .text_field = F::kPhone, .classic = true,
       .dialog_layout = L::kFreeText, .maker = &link_layer::MakeTextKind<TFILEConnection>});
  // The bare serial line of the instrument tools: made by the direct
  // connection and the instrument list, never from a site record.
  add({.kind = TRawRS232Connection::kKind, .site_kind = false});
  return rows;
}

// The static is made on the first call, so a registration finds the starting rows in place however
// early it runs. A std::map does not move its elements on insertion, which keeps row pointers
// handed out earlier valid.
std::map<int32_t, SConnectionKind>& Table() {
  static std::map<int32_t, SConnectionKind> table = LinkKinds();
  return table;
}

// The row of a kind a site record may name.
const SConnectionKind* FindSiteKind(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->site_kind ? row : nullptr;
}

using TextMember = std::string SObjectRecord::*;

// Gives a pointer to member instead of a string, so one lookup serves both reading from and
// writing to a record.
TextMember FieldOf(ConnectionTextField field) {
  switch (field) {
    case ConnectionTextField::kLine:
      return &SObjectRecord::LineText;
    case ConnectionTextField::kPhone:
      return &SObjectRecord::PhoneText;
    case ConnectionTextField::kNetwork:
      return &SObjectRecord::NetworkText;
    case ConnectionTextField::kSerial:
      break;
  }
  return &SObjectRecord::SerialText;
}

// The field of a kind. A kind without a row: none above the site kinds; the
// serial text below them (negative kinds), as the list has always read them.
TextMember FieldOfKind(int32_t kind) {
  // A kind up to kMaxObjectType without a usable row, such as -1, falls back to the serial text.
  // Kind 100 has a row but is no site kind and lies above the limit, so it gives null, which
  // callers must test before use.
  if (const SConnectionKind* row = FindSiteKind(kind)) return FieldOf(row->text_field);
  return kind > kMaxObjectType ? nullptr : &SObjectRecord::SerialText;
}

// The kind may be reached through a remote serial port.
bool SitsBehindRemotePort(const SConnectionKind& row) { return row.remote_port_offered || row.built_over_remote_port; }

}  // namespace

// Assigns into the existing element when the kind is already present, so holders of its pointer
// see the new values.
void link_layer::RegisterConnectionKind(const SConnectionKind& row) { Table()[row.kind] = row; }

const SConnectionKind* link_layer::FindConnectionKind(int32_t kind) {
  const auto& table = Table();
  const auto it = table.find(kind);
  return it == table.end() ? nullptr : &it->second;
}

std::string link_layer::ObjectTypeName(int32_t kind) {
  const SConnectionKind* row = FindSiteKind(kind);
  return row != nullptr ? row->name : "???";
}

std::string GetObjectConnectionString(const SObjectRecord& record, int32_t kind) {
  // The kind is a separate argument and need not be the record's own, so a caller can read the
  // text that another kind would use.
  const TextMember field = FieldOfKind(kind);
  return field != nullptr ? record.*field : "???";
}

void SetObjectConnectionString(SObjectRecord& record, const std::string& text) {
  const TextMember field = FieldOfKind(record.ConnectionKind);
  // Longer text is cut without any report to the caller.
  if (field != nullptr) record.*field = foundation::CutToBufferSize(text, kObjectTextSize);
}

std::string ObjectNetworkAddress(const SObjectRecord& record) {
  const SConnectionKind* row = FindSiteKind(record.ConnectionKind);
  if (row == nullptr || row->text_field != ConnectionTextField::kNetwork) return std::string();
  return record.NetworkText.substr(0, record.NetworkText.find(','));
}

void DescribeObjectConnection(const SObjectRecord& record, std::string& text) {
  const int32_t kind = record.ConnectionKind;
  const std::string name = link_layer::ObjectTypeName(kind);
  if (record.RemoteComType <= 0) {
    text = name + ": " + GetObjectConnectionString(record, kind);
    return;
  }
  const SConnectionKind* row = FindSiteKind(kind);
  if (row == nullptr) {
    text = "Неверный тип удаленного подключения к ФНВ ! (" + std::to_string(kind) + ")";
    return;
  }
  // FieldOf, unlike FieldOfKind, never gives null, so the field can be used without a test.
  const std::string& own_text = record.*FieldOf(row->text_field);
  if (!SitsBehindRemotePort(*row)) {
    text = name + ": " + own_text;
    return;
  }
  // Kind 0 ends after the port number. Kind 1 goes on with "->" and its line text.
  text = name + " -> " + RemoteComTypePrefix(record) + record.RemoteComAddr + ":" +
         std::to_string(record.RemoteComPort);
  // The serial text names the port the remote port replaces; the others
  // name what lies behind it.
  if (row->text_field != ConnectionTextField::kSerial) text += "->" + own_text;
}

bool SupportsRemotePort(int32_t kind) {
  // Looks up the plain table, as the flag questions below do, so a row that is no site kind is
  // answered from its own columns too.
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->remote_port_offered;
}

int32_t DefaultNetworkPort(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr ? row->default_network_port : 0;
}

bool IsModeTwoObjectType(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->mode_two;
}

bool link_layer::IsTelephoneLineKind(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->telephone_line;
}

bool link_layer::IsFnvMFamilyKind(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->fnv_m_family;
}

bool link_layer::CarriesTalk(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->talk;
}

bool link_layer::UsesFnvThresholdScale(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->fnv_threshold_scale;
}

bool IsClassicFnvType(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->classic;
}

bool link_layer::ReadsVersionAtConnect(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr && row->reads_version_at_connect;
}

ConnectionLayout link_layer::ConnectionLayoutOfKind(int32_t kind) {
  const SConnectionKind* row = link_layer::FindConnectionKind(kind);
  return row != nullptr ? row->dialog_layout : ConnectionLayout::kSerial;
}

// The refusal is tested before the kind, so a damaged site throws even when its kind would have
// given null.
std::unique_ptr<TZVDConnection> CreateObjectConnection(const SObjectRecord& record) {
  // A site whose file was refused holds the defaults, not its settings.
  if (!record.LoadRefusal.empty()) throw std::runtime_error(record.LoadRefusal);
  const SConnectionKind* row = FindSiteKind(record.ConnectionKind);
  // Kind 2 has a row but no maker and ends here, as does kind 100, which FindSiteKind hides.
  if (row == nullptr || row->maker == nullptr) return nullptr;
  // Both conditions are needed: kind 7 with RemoteComType 1 is still built from its text alone,
  // because its row does not allow a remote port.
  const bool over_remote_port = row->built_over_remote_port && record.RemoteComType > 0;
  return row->maker(record.*FieldOf(row->text_field), record, over_remote_port);
}
