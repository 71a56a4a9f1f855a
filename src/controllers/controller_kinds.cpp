/*
 * Fills the connection kinds table with six rows, each pairing a kind number with its traits, its
 * dialog layout and the maker that builds its connection object. Makers are stored as function
 * pointers, so registering a row builds no connection.
 */
#include "controllers/controller_kinds.h"

#include <memory>
#include <string>

#include "controllers/fnv_m_connection.h"
#include "controllers/udp_connection.h"
#include "link/connection_kinds.h"

namespace {

// The FNV-L-4 keeps the site's line threshold.
std::unique_ptr<TZVDConnection> MakeFnvL4(const std::string& text, const SObjectRecord& record, bool remote) {
  // The threshold taken from the site record is an extra constructor input, which is why this kind
  // has its own maker while the other rows use the shared templates.
  return link_layer::MakeOnSerialLine<TFNV_L_4Connection>(text, record, remote, record.Threshold);
}

// The telnet port of the gateway and of the FNV-ME.
constexpr int32_t kGatewayTelnetPort = 4000;
constexpr int32_t kFnvMETelnetPort = 23;

}  // namespace

void controllers::RegisterControllerConnectionKinds() {
  using F = ConnectionTextField;
  using L = ConnectionLayout;
  // Traits a row does not name keep the defaults of the row type. Designated initializers must
  // follow the order in which the members are declared.
  link_layer::RegisterConnectionKind({.kind = 3, .name = "ФНВ-E/ПК", .text_field = F::kNetwork, .classic = true,
                                      .reads_version_at_connect = true, .dialog_layout = L::kIp,
                                      .maker = &link_layer::MakeTextKind<TUDPConnection>});
  // Kinds 5 and 10 set talk and fnv_threshold_scale beside fnv_m_family. Kind 8 sets the family
  // flag alone, so that flag does not imply the other two.
  link_layer::RegisterConnectionKind({.kind = 5, .name = "ФНВ-М", .text_field = F::kSerial,
                                      .remote_port_offered = true, .built_over_remote_port = true, .mode_two = true,
                                      .fnv_m_family = true, .talk = true, .fnv_threshold_scale = true,
                                      .dialog_layout = L::kFlow,
                                      .maker = &link_layer::MakeSerialLineKind<TFNV_MConnection>});
  // The row has a maker and also a reason text, which says that the program does not know the
  // gateway's session protocol.
  link_layer::RegisterConnectionKind({.kind = 8, .name = "Шлюз RUF47GW", .text_field = F::kNetwork,
                                      .default_network_port = kGatewayTelnetPort, .mode_two = true,
                                      .fnv_m_family = true, .dialog_layout = L::kGateway,
                                      .maker = &link_layer::MakeTextKind<TFNV_MOverGatewayConnection>,
                                      .unsupported_reason = "протокол сеанса шлюза RUF47GW программе не известен"});
  // The only row here with mode_two but without fnv_m_family.
  link_layer::RegisterConnectionKind({.kind = 9, .name = "ФНВ-Л-4", .text_field = F::kSerial,
                                      .remote_port_offered = true, .built_over_remote_port = true, .mode_two = true,
                                      .dialog_layout = L::kRay, .maker = &MakeFnvL4});
  link_layer::RegisterConnectionKind({.kind = 10, .name = "ФНВ-МЕ", .text_field = F::kNetwork,
                                      .default_network_port = kFnvMETelnetPort, .mode_two = true,
                                      .fnv_m_family = true, .talk = true, .fnv_threshold_scale = true,
                                      .dialog_layout = L::kSearch,
                                      .maker = &link_layer::MakeTextKind<TFNV_MEConnection>});
  // Differs from kind 3 only in number, name, layout and connection class.
  link_layer::RegisterConnectionKind({.kind = 11, .name = "ФНВ-E/ПК,МЗР", .text_field = F::kNetwork,
                                      .classic = true, .reads_version_at_connect = true,
                                      .dialog_layout = L::kIpLineAdapter,
                                      .maker = &link_layer::MakeTextKind<TUDPMZRConnection>});
}
