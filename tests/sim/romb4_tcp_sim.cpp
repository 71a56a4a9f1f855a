/*
 * Serves Modbus TCP on a loopback port from one background thread, one client at a time, with
 * optional spoilt answers. Run accepts a client, reads a six-byte header and the bytes its length
 * field announces, and passes the whole frame to Answer. Answer records the request and builds the
 * reply, and Run then applies the fault setting before writing. A pipe polled beside each socket
 * lets the destructor end the thread even while it waits for a client or for the rest of a frame.
 */
#include "sim/romb4_tcp_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace sim {
namespace {

// High byte first, so 0x01 0x02 gives 258; the caller must have checked that at + 1 lies inside
// the vector.
uint16_t Romb4Be16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void Romb4Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Gathers exactly count bytes across however many reads TCP needs. False on a closed connection,
// an error or a readable wake pipe, which wins over waiting data.
bool Romb4ReadAll(int fd, uint8_t* buffer, size_t count, int wake) {
  size_t have = 0;
  while (have < count) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return false;
    const ssize_t n = read(fd, buffer + have, count - have);
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Romb4TcpSim::Romb4TcpSim(uint16_t port) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return;
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // getsockname fetches the port the system picked when 0 was asked for. The pipe is created last,
  // so a failure here leaves only the listener to close, and no thread starts.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || pipe(wake_) != 0) {
    close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

Romb4TcpSim::~Romb4TcpSim() {
  if (thread_.joinable()) {
    // Nothing reads this byte, so the pipe stays readable: it first breaks a pending Romb4ReadAll,
    // then ends Run at its next poll.
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void Romb4TcpSim::Wait() {
  if (thread_.joinable()) thread_.join();
}

std::vector<Romb4TcpSim::Request> Romb4TcpSim::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void Romb4TcpSim::Run() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    for (;;) {
      uint8_t header[6];
      if (!Romb4ReadAll(client, header, 6, wake_[0])) break;
      const size_t length = static_cast<size_t>((header[4] << 8) | header[5]);
      // The length counts the unit byte and what follows it; at least 1 guarantees that Answer can
      // read request[6].
      if (length == 0 || length > 260) break;
      std::vector<uint8_t> request(header, header + 6);
      request.resize(6 + length);
      if (!Romb4ReadAll(client, request.data() + 6, length, wake_[0])) break;
      std::vector<uint8_t> answer = Answer(request);
      Fault fault = fault_;
      // With exceptions_only_ set, normal answers go out unspoilt and do not use up the fault
      // count; the high bit of the function byte marks an exception.
      if (exceptions_only_ && !(answer.size() > 7 && (answer[7] & 0x80))) fault = Fault::kNone;
      if (fault != Fault::kNone && fault_count_ >= 0) {
        if (fault_count_ == 0) {
          fault = Fault::kNone;
        } else {
          --fault_count_;
        }
      }
      // The request is already recorded and the connection stays open for the next one.
      if (fault == Fault::kSilent) continue;
      // The length field still announces the full size, so the client is left waiting for one
      // byte.
      if (fault == Fault::kShort && !answer.empty()) answer.pop_back();
      if (fault == Fault::kGarbled && answer.size() > 7) answer[7] ^= 0x40;
      if (write(client, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
    }
    close(client);
  }
}

std::vector<uint8_t> Romb4TcpSim::Answer(const std::vector<uint8_t>& request) {
  const uint8_t unit = request[6];
  const uint8_t function = request.size() > 7 ? request[7] : 0;
  std::vector<uint8_t> pdu;
  auto refuse = [&pdu, function](uint8_t code) {
    pdu = {static_cast<uint8_t>(function | 0x80), code};
  };
  Request seen{unit, function, 0, 0, 0};
  if ((function == 2 || function == 4) && request.size() >= 12) {
    const uint16_t start = Romb4Be16(request, 8);
    const uint16_t count = Romb4Be16(request, 10);
    seen.a = start;
    seen.b = count;
    if (function == 4) {
      if (start + count > 2 || count == 0) {
        refuse(2);
      } else {
        pdu = {4, static_cast<uint8_t>(2 * count)};
        const uint16_t values[2] = {entries_, alarms_};
        for (uint16_t k = 0; k < count; ++k) Romb4Put16(pdu, values[start + k]);
      }
    } else if (count == 0 || count > 2000) {
      refuse(3);
    } else if (start + count > entries_) {
      refuse(2);
    } else {
      // One bit per entry, lowest bit first, set where the entry number divides by 3. Start 1 and
      // count 10 set k = 2, 5 and 8, giving bytes 0x24 0x01.
      pdu = {2, static_cast<uint8_t>((count + 7) / 8)};
      pdu.resize(2 + pdu[1], 0);
      for (uint16_t k = 0; k < count; ++k) {
        if ((start + k) % 3 == 0) pdu[2 + k / 8] |= static_cast<uint8_t>(1 << (k % 8));
      }
    }
  } else if (function == 20 && request.size() >= 16 && request[9] == 6) {
    const uint16_t file = Romb4Be16(request, 10);
    const uint16_t record = Romb4Be16(request, 12);
    const uint16_t words = Romb4Be16(request, 14);
    seen.a = file;
    seen.b = record;
    seen.c = words;
    std::string text;
    if (file == 1 && record < entries_ && static_cast<int>(record) != failing_record_) {
      text = "Entry " + std::to_string(record);
    } else if (file == 3 && record == 0) {
      text = "Site";
    }
    if (static_cast<int>(record) == failing_record_ && file == 1) {
      refuse(4);
    } else if (text.empty() || words == 0 || words > 120) {
      refuse(2);
    } else {
      // Text is cut or zero-padded to the requested words. "Entry 7" in 4 words fills 8 bytes, the
      // last zero, with length bytes 10 and 9 ahead of it.
      std::vector<uint8_t> data(2 * words, 0);
      for (size_t k = 0; k < text.size() && k < data.size(); ++k) data[k] = static_cast<uint8_t>(text[k]);
      pdu = {20, static_cast<uint8_t>(data.size() + 2), static_cast<uint8_t>(data.size() + 1), 6};
      pdu.insert(pdu.end(), data.begin(), data.end());
    }
  } else if (function == 43 && request.size() >= 11 && request[8] == 14) {
    seen.a = request[9];
    seen.b = request[10];
    if (request[9] != 1) {
      refuse(3);
    } else {
      pdu = {43, 14, 1, 1, 0, 0, 3};
      const char* const objects[3] = {"House", "ROMB4", "2.1"};
      for (uint8_t id = 0; id < 3; ++id) {
        const std::string value = objects[id];
        pdu.push_back(id);
        pdu.push_back(static_cast<uint8_t>(value.size()));
        pdu.insert(pdu.end(), value.begin(), value.end());
      }
    }
  } else {
    refuse(1);
  }
  {
    // Recorded before Run writes the answer, so a client holding its reply finds the request in
    // Requests().
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(seen);
  }
  // Echoes the transaction number; the length adds 1 for the unit byte. The largest reply, 2000
  // bits, makes a 252-byte pdu, so 253 still fits the low byte.
  std::vector<uint8_t> answer = {request[0], request[1], 0, 0, 0, static_cast<uint8_t>(pdu.size() + 1), unit};
  answer.insert(answer.end(), pdu.begin(), pdu.end());
  return answer;
}

}  // namespace sim
