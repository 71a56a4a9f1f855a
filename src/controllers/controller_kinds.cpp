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
  //   kind name               text field    site  offered built  port              mode2  classic maker
  RegisterConnectionKind({3, "ФНВ-E/ПК", F::kNetwork, true, false, false, 0, false, true, &MakeUdp});
  RegisterConnectionKind({5, "ФНВ-М", F::kSerial, true, true, true, 0, true, false, &MakeFnvM});
  RegisterConnectionKind(
      {8, "Шлюз RUF47GW", F::kNetwork, true, false, false, kGatewayTelnetPort, true, false, &MakeGateway});
  RegisterConnectionKind({9, "ФНВ-Л-4", F::kSerial, true, true, true, 0, true, false, &MakeFnvL4});
  RegisterConnectionKind({10, "ФНВ-МЕ", F::kNetwork, true, false, false, kFnvMETelnetPort, true, false, &MakeFnvME});
  RegisterConnectionKind({11, "ФНВ-E/ПК,МЗР", F::kNetwork, true, false, false, 0, false, true, &MakeUdpMzr});
}
