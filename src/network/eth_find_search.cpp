/*
 * Carries a search from opening the socket to its last tick for the classes derived from it. Begin
 * opens, sends the request and starts the count; the derived class then calls NextDatagram once a
 * tick until the limit is passed and Stop closes the socket.
 */
#include "network/eth_find_search.h"

#include "network/eth_block_exchange.h"

namespace network {

void EthFindSearch::Stop() {
  finished_ = true;
  socket_.Close();
}

bool EthFindSearch::Open(const std::string& interface_address, const IpAddress* target) {
  socket_.Close();
  const std::string local = interface_address.empty() ? std::string("0.0.0.0") : interface_address;
  Message("Локальный сетевой интерфейс: " + local);
  if (!target) {
    if (!socket_.OpenBound(local.c_str(), 0, "255.255.255.255", BlockPort())) {
      Message("Не удалось начать поиск... (" + socket_.GetErrorText() + ")");
      return false;
    }
    if (!socket_.SetBroadcast(true)) Message("Не удалось включить режим Broadcast...");
    return true;
  }
  const std::string address = IpToStr(*target);
  if (!socket_.Open(local.c_str(), 0, address.c_str(), BlockPort())) {
    Message("Не удалось открыть UDP порт 1030 (" + address + ")...");
    if (OnStatus) OnStatus("Не удалось открыть UDP порт 1030...");
    return false;
  }
  Message("Доступ к " + family_ + " по IP адресу: " + address);
  return true;
}

// by_ip_ is set even when the open or the send fails, but counting starts only after a successful
// send.
void EthFindSearch::Begin(const std::string& interface_address, const IpAddress* target,
                          std::span<const uint8_t> request) {
  by_ip_ = target != nullptr;
  if (!Open(interface_address, target)) return;
  if (!SendBlockBytes(socket_, request.data(), request.size())) {
    Message("Не удалось послать данные...");
    return;
  }
  Message("Выполняется поиск...");
  BeginTicks();
}

bool EthFindSearch::NextDatagram(std::vector<uint8_t>* datagram) {
  if (finished_) return false;
  // With a limit of 100, the 101st call ends the search.
  if (++ticks_ > ticks_limit_) {
    Message("Поиск завершен...");
    Stop();
    return false;
  }
  if (!socket_.IsOpen() || socket_.GetBytesAvailable() == 0) return false;
  // A failed receive leaves 2048 zero bytes here, so the content counts only when the result is
  // true.
  datagram->assign(2048, 0);
  sockaddr_in from{};
  if (!socket_.ReceiveFrom(datagram->data(), static_cast<int>(datagram->size()), &from)) return false;
  datagram->resize(socket_.GetLastReceived());
  return true;
}

bool EthFindSearch::OpenTowards(const std::string& interface_address, const IpAddress& ip, bool by_ip) {
  // Ends the collection first, so that NextDatagram does not take answers meant for the new
  // exchange.
  Stop();
  return Open(interface_address, by_ip ? &ip : nullptr);
}

}  // namespace network
