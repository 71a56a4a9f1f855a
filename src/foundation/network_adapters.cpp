/*
 * Lists the computer's network adapters as records to choose from, makes one of them the outlet
 * for broadcasts, and turns system error codes into message text. Both adapter functions take a
 * fresh listing on each call and keep none of it. When the listing fails, its errno value is
 * mapped to a Win32 code and worded by FormatSystemError.
 */
#include "foundation/network_adapters.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/net_adapters.h"
#include "platform/win_errors.h"

namespace {

// The Win32 or Winsock code of an errno value; 0 when neither table knows it.
uint32_t CodeOfErrno(int err) {
  // ERROR_GEN_FAILURE marks an errno value the first table lacks, so the Winsock table is asked
  // next. WSAEINVAL plays the same part there and counts as a real answer only for EINVAL itself.
  uint32_t code = win::ErrnoToWin32(err);
  if (code != win::ERROR_GEN_FAILURE) return code;
  code = win::ErrnoToWsa(err);
  if (code != win::WSAEINVAL || err == EINVAL) return code;
  return 0;
}

// Falls back from the IPv4 addresses to the hardware address and then to the name, so an adapter
// without an address still gets a description.
std::string DescriptionOf(const sys::NetAdapter& adapter) {
  std::string text;
  for (const auto& ip : adapter.ipv4) {
    if (!text.empty()) text += ", ";
    text += sys::Ipv4AddressText(ip);
  }
  if (text.empty()) text = adapter.hardware_address;
  if (text.empty()) text = adapter.name;
  return text;
}

}  // namespace

bool Load(List<NetworkInterfaceId>& list, std::string* error) {
  std::vector<sys::NetAdapter> adapters;
  int err = 0;
  if (!sys::ListNetAdapters(&adapters, &err)) {
    if (error) *error = FormatSystemError(win::ErrnoToWin32(err), std::string());
    return false;
  }
  for (const auto& a : adapters) {
    auto* id = new NetworkInterfaceId;
    id->InterfaceIndex = a.index;
    id->AdapterName = a.name;
    id->DisplayText = a.name + " (" + DescriptionOf(a) + ")";
    list.Add(id);
  }
  return true;
}

bool SetBroadcastRouteInterface(const std::string& adapter_name, std::string* error) {
  std::vector<sys::NetAdapter> adapters;
  int err = 0;
  if (!sys::ListNetAdapters(&adapters, &err)) {
    if (error) *error = FormatSystemError(win::ErrnoToWin32(err), std::string());
    return false;
  }
  for (const auto& a : adapters) {
    // The second test keeps an empty name from matching, even if an adapter were listed without a
    // name.
    if (a.name != adapter_name || adapter_name.empty()) continue;
    // An adapter without an IPv4 address has no route for a broadcast to
    // leave by; the choice stays as it was.
    if (a.ipv4.empty()) {
      if (error) *error = "Не удалось найти подходящую запись в таблице маршрутизации";
      return false;
    }
    sys::SetBroadcastInterface(adapter_name);
    return true;
  }
  if (error) *error = "Интерфейс на найден: " + adapter_name;
  return false;
}

std::string FormatSystemError(int64_t code, const std::string& module_name) {
  (void)module_name;
  std::string text;
  if (code == -1) {
    // errno is copied first, because the calls that follow may change it.
    int err = errno;
    uint32_t mapped = CodeOfErrno(err);
    text = mapped ? win::SystemMessageText(mapped) : std::string(std::strerror(err));
    if (err == 0) text = win::SystemMessageText(0);
  } else if (code >= 0 && code <= 0xFFFFFFFFll) {
    text = win::SystemMessageText(static_cast<uint32_t>(code));
  }
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}
