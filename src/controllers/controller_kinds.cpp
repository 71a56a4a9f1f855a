#include "controllers/controller_kinds.h"

#include <memory>
#include <string>

#include "controllers/fnv_m_connection.h"
#include "controllers/udp_connection.h"
#include "link/connection_kinds.h"

namespace {

std::unique_ptr<TZVDConnection> MakeUdp(const std::string& text, const SObjectRecord&, bool) {
  return std::make_unique<TUDPConnection>(text);
}

std::unique_ptr<TZVDConnection> MakeFnvM(const std::string& text, const SObjectRecord& record, bool remote) {
  return MakeOnSerialLine<TFNV_MConnection>(text, record, remote);
}

std::unique_ptr<TZVDConnection> MakeGateway(const std::string& text, const SObjectRecord&, bool) {
  return std::make_unique<TFNV_MOverGatewayConnection>(text);
}

std::unique_ptr<TZVDConnection> MakeFnvL4(const std::string& text, const SObjectRecord& record, bool remote) {
  return MakeOnSerialLine<TFNV_L_4Connection>(text, record, remote, record.Threshold);
}

std::unique_ptr<TZVDConnection> MakeFnvME(const std::string& text, const SObjectRecord&, bool) {
  return std::make_unique<TFNV_MEConnection>(text);
}

std::unique_ptr<TZVDConnection> MakeUdpMzr(const std::string& text, const SObjectRecord&, bool) {
  return std::make_unique<TUDPMZRConnection>(text);
}

// The telnet port of the gateway and of the FNV-ME.
constexpr int32_t kGatewayTelnetPort = 4000;
constexpr int32_t kFnvMETelnetPort = 23;

}  // namespace

void RegisterControllerConnectionKinds() {
  using F = ConnectionTextField;
  RegisterConnectionKind({.kind = 3, .name = "ФНВ-E/ПК", .text_field = F::kNetwork, .classic = true,
                          .reads_version_at_connect = true, .maker = &MakeUdp});
  RegisterConnectionKind({.kind = 5, .name = "ФНВ-М", .text_field = F::kSerial, .remote_port_offered = true,
                          .built_over_remote_port = true, .mode_two = true, .maker = &MakeFnvM});
  RegisterConnectionKind({.kind = 8, .name = "Шлюз RUF47GW", .text_field = F::kNetwork,
                          .default_network_port = kGatewayTelnetPort, .mode_two = true, .maker = &MakeGateway});
  RegisterConnectionKind({.kind = 9, .name = "ФНВ-Л-4", .text_field = F::kSerial, .remote_port_offered = true,
                          .built_over_remote_port = true, .mode_two = true, .maker = &MakeFnvL4});
  RegisterConnectionKind({.kind = 10, .name = "ФНВ-МЕ", .text_field = F::kNetwork,
                          .default_network_port = kFnvMETelnetPort, .mode_two = true, .maker = &MakeFnvME});
  RegisterConnectionKind({.kind = 11, .name = "ФНВ-E/ПК,МЗР", .text_field = F::kNetwork, .classic = true,
                          .reads_version_at_connect = true, .maker = &MakeUdpMzr});
}
