/*
 * Serves Modbus TCP clients from one background thread, which polls a wake pipe, the listener and
 * the connected clients. A single libmodbus context is shared by all connections, so it is pointed
 * at a client's socket before each receive. Run logs a request under the mutex, waits out any
 * delay with the mutex released, then answers under it again. The public accessors take the same
 * mutex, because a client's write changes the mapping while it is being answered.
 */
#include "sim/modbus_tcp_slave_sim.h"

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace sim {
namespace {

modbus_t* Ctx(void* p) { return static_cast<modbus_t*>(p); }
modbus_mapping_t* Map(void* p) { return static_cast<modbus_mapping_t*>(p); }

// Gives 100 coils, 100 discrete inputs, 200 holding registers and 100 input registers, all from
// address 0. The limits in the accessors and in the constructor's fill loops must follow these
// sizes.
modbus_mapping_t* NewMapping() { return modbus_mapping_new_start_address(0, 100, 0, 100, 0, 200, 0, 100); }

// A copy of the map's values as they are now.
modbus_mapping_t* CopyMapping(const modbus_mapping_t* map) {
  modbus_mapping_t* copy = NewMapping();
  if (copy == nullptr) return nullptr;
  std::copy_n(map->tab_bits, map->nb_bits, copy->tab_bits);
  std::copy_n(map->tab_input_bits, map->nb_input_bits, copy->tab_input_bits);
  std::copy_n(map->tab_registers, map->nb_registers, copy->tab_registers);
  std::copy_n(map->tab_input_registers, map->nb_input_registers, copy->tab_input_registers);
  return copy;
}

}  // namespace

ModbusTcpSlaveSim::ModbusTcpSlaveSim(uint16_t port) {
  ctx_ = modbus_new_tcp("127.0.0.1", port);
  modbus_mapping_t* map = NewMapping();
  mapping_ = map;
  // An early return leaves listener_ negative, so ok() is false and no thread is started.
  if (ctx_ == nullptr || map == nullptr) return;
  for (int i = 0; i < 100; ++i) {
    map->tab_bits[i] = i % 2 == 0;
    map->tab_input_bits[i] = i % 3 == 0;
    map->tab_input_registers[i] = static_cast<uint16_t>(2000 + i);
  }
  for (int i = 0; i < 200; ++i) map->tab_registers[i] = static_cast<uint16_t>(1000 + i);
  listener_ = modbus_tcp_listen(Ctx(ctx_), 8);
  if (listener_ < 0) return;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // With port 0 the system picks the port, so the real number has to be read back from the socket.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  if (pipe(wake_) != 0) {
    close(listener_);
    listener_ = -1;
    return;
  }
  // Started last, because Run uses the listener, the pipe and the mapping from its first round.
  thread_ = std::thread([this] { Run(); });
}

ModbusTcpSlaveSim::~ModbusTcpSlaveSim() {
  if (thread_.joinable()) {
    // One byte on the pipe ends the endless poll in Run. The join must come before the descriptors
    // are closed and the context and mapping freed, since Run uses them until it returns.
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
  if (mapping_) modbus_mapping_free(Map(mapping_));
  if (ctx_) modbus_free(Ctx(ctx_));
}

void ModbusTcpSlaveSim::Wait() {
  if (thread_.joinable()) thread_.join();
}

std::vector<ModbusTcpSlaveSim::Request> ModbusTcpSlaveSim::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ModbusTcpSlaveSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

size_t ModbusTcpSlaveSim::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

uint16_t ModbusTcpSlaveSim::HoldingRegister(uint16_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return address < 200 ? Map(mapping_)->tab_registers[address] : 0;
}

bool ModbusTcpSlaveSim::Coil(uint16_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return address < 100 && Map(mapping_)->tab_bits[address] != 0;
}

void ModbusTcpSlaveSim::SetInputRegister(uint16_t address, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address < 100) Map(mapping_)->tab_input_registers[address] = value;
}

// Called with mutex_ held, as the library reads or changes the mapping while it builds the answer.
void ModbusTcpSlaveSim::SendSpoilt(int fd, const uint8_t* query, int length, void* map, Fault fault) {
  // The library answers into one end of a socket pair; the answer read from
  // the other end goes to the client spoilt.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
  modbus_set_socket(Ctx(ctx_), pair[0]);
  const int sent = modbus_reply(Ctx(ctx_), query, length, static_cast<modbus_mapping_t*>(map));
  // Points the context back at the client before the pair is closed, so that it does not keep a
  // closed descriptor.
  modbus_set_socket(Ctx(ctx_), fd);
  std::vector<uint8_t> answer(sent > 0 ? static_cast<size_t>(sent) : 0);
  size_t got = 0;
  while (got < answer.size()) {
    const ssize_t n = recv(pair[1], answer.data() + got, answer.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(pair[0]);
  close(pair[1]);
  answer.resize(got);
  // The function code is byte 7, after the seven header bytes, so anything shorter has no byte to
  // garble.
  if (answer.size() < 8) return;
  if (fault == Fault::kShort) answer.pop_back();
  // Function 0x03 becomes 0x43 and exception 0x83 becomes 0xC3.
  if (fault == Fault::kGarbled) answer[7] ^= 0x40;
  send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
}

void ModbusTcpSlaveSim::Run() {
  std::vector<int> clients;
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    // Rebuilt each round because clients come and go. A client accepted below is not in this list
    // yet and is first served in the next round.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (int fd : clients) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd >= 0) {
        clients.push_back(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        ++connections_;
      }
    }
    for (size_t k = 2; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      const int fd = fds[k].fd;
      modbus_set_socket(Ctx(ctx_), fd);
      const int rc = modbus_receive(Ctx(ctx_), query);
      if (rc <= 0) {
        if (rc < 0) {
          close(fd);
          // Erasing here does not disturb the loop, which walks fds and not clients.
          clients.erase(std::find(clients.begin(), clients.end(), fd));
        }
        continue;
      }
      uint32_t delay = 0;
      modbus_mapping_t* held = nullptr;  // the values a late read answer holds
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Address and count arrive high byte first: 0x00 0x6B gives 107. For a single write, the
        // last field holds the value written instead of a count.
        requests_.push_back({query[6], query[7], static_cast<uint16_t>(query[8] << 8 | query[9]),
                             static_cast<uint16_t>(query[10] << 8 | query[11])});
        if (fault_ == Fault::kSilent) continue;
        // The exchange takes the one-time delay and clears it in one step, so it hits one request
        // only. A silenced request has already left above and does not use it up.
        const uint32_t late = next_answer_delay_us_.exchange(0);
        delay = answer_delay_us_ + late;
        // Only the read functions 1 to 4 get a copy; a write must reach the live mapping or its
        // change would be lost. If the copy fails, held stays null and the live values are used.
        if (late > 0 && query[7] >= 1 && query[7] <= 4) held = CopyMapping(Map(mapping_));
      }
      if (delay > 0) {
        // 1500000 us becomes 1 s and 500000000 ns. When a signal interrupts the sleep, nanosleep
        // stores the time left in pause, so the loop sleeps only the remainder.
        timespec pause{static_cast<time_t>(delay / 1000000), static_cast<long>(delay % 1000000) * 1000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      const Fault fault = fault_;
      if (fault == Fault::kShort || fault == Fault::kGarbled) {
        SendSpoilt(fd, query, rc, held ? held : Map(mapping_), fault);
      } else {
        modbus_reply(Ctx(ctx_), query, rc, held ? held : Map(mapping_));
      }
      if (held) modbus_mapping_free(held);
    }
  }
  for (int fd : clients) close(fd);
}

}  // namespace sim
