#include "controllers/controller_kinds.h"

#include <memory>
#include <string>

#include "controllers/fnv_m_connection.h"
#include "controllers/udp_connection.h"
#include "link/connection_kinds.h"

namespace {

// The FNV-L-4 keeps the site's line threshold.
std::unique_ptr<TZVDConnection> MakeFnvL4(const std::string& text, const SObjectRecord& record, bool remote) {
  return MakeOnSerialLine<TFNV_L_4Connection>(text, record, remote, record.Threshold);
}

// The telnet port of the gateway and of the FNV-ME.
constexpr int32_t kGatewayTelnetPort = 4000;
constexpr int32_t kFnvMETelnetPort = 23;

}  // namespace

void RegisterControllerConnectionKinds() {
  using F = ConnectionTextField;
  RegisterConnectionKind({.kind = 3, .name = "ФНВ-E/ПК", .text_field = F::kNetwork, .classic = true,
                          .reads_version_at_connect = true, .maker = &MakeTextKind<TUDPConnection>});
  RegisterConnectionKind({.kind = 5, .name = "ФНВ-М", .text_field = F::kSerial, .remote_port_offered = true,
                          .built_over_remote_port = true, .mode_two = true,
                          .maker = &MakeSerialLineKind<TFNV_MConnection>});
  RegisterConnectionKind({.kind = 8, .name = "Шлюз RUF47GW", .text_field = F::kNetwork,
                          .default_network_port = kGatewayTelnetPort, .mode_two = true,
                          .maker = &MakeTextKind<TFNV_MOverGatewayConnection>});
  RegisterConnectionKind({.kind = 9, .name = "ФНВ-Л-4", .text_field = F::kSerial, .remote_port_offered = true,
                          .built_over_remote_port = true, .mode_two = true, .maker = &MakeFnvL4});
  RegisterConnectionKind({.kind = 10, .name = "ФНВ-МЕ", .text_field = F::kNetwork,
                          .default_network_port = kFnvMETelnetPort, .mode_two = true,
                          .maker = &MakeTextKind<TFNV_MEConnection>});
  RegisterConnectionKind({.kind = 11, .name = "ФНВ-E/ПК,МЗР", .text_field = F::kNetwork, .classic = true,
                          .reads_version_at_connect = true, .maker = &MakeTextKind<TUDPMZRConnection>});
}
