/*
 * Runs the far end of a pseudo-terminal line for tests. A peer thread polls the master, stores
 * each chunk under the mutex, wakes waiters, then writes the responder's answer back. One byte on
 * the stop pipe ends that thread, which is joined before another starts or the descriptors close.
 * Both ends of the pair stay open for the object's whole life.
 */
#include "support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_device.h"

namespace testsupport {

PtyPair::PtyPair() {
  struct termios raw {};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B19200);
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
    // A master of -1 makes ok() false, and StartResponder() then starts no thread.
    master_ = slave_ = -1;
    return;
  }
  slave_path_ = name;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2 failed";
}

PtyPair::~PtyPair() {
  // The peer must be joined first, since it polls and reads the descriptors closed below.
  StopPeer();
  if (mapped_) sys::SetComPortMap(saved_map_);
  for (int fd : {master_, slave_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) ::close(fd);
}

void PtyPair::MapAsCom(int com_number) {
  std::map<int, std::string> map = sys::GetComPortMap();
  // Only the first call saves the map; a later call would otherwise save this object's own entry
  // as the one to restore.
  if (!mapped_) {
    saved_map_ = map;
    mapped_ = true;
  }
  map[com_number] = slave_path_;
  sys::SetComPortMap(std::move(map));
}

void PtyPair::StartEcho() {
  StartResponder([](const std::vector<uint8_t>& chunk) { return chunk; });
}

void PtyPair::StartSilent() {
  StartResponder([](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; });
}

void PtyPair::StartResponder(Responder responder) {
  StopPeer();
  if (!ok()) return;
  peer_ = std::thread([this, r = std::move(responder)]() mutable { Run(std::move(r)); });
}

void PtyPair::StopPeer() {
  if (!peer_.joinable()) return;
  const char stop = 1;
  (void)!::write(stop_pipe_[1], &stop, 1);
  peer_.join();
  // Takes the stop byte back out, or the next peer would see it and return at once. The pipe is
  // non-blocking, so the loop ends when it is empty.
  char drain[16];
  while (::read(stop_pipe_[0], drain, sizeof drain) > 0) {
  }
}

void PtyPair::Run(Responder responder) {
  uint8_t buf[4096];
  for (;;) {
    struct pollfd p[2] = {{master_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    const int rc = ::poll(p, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    // Stop is checked before data, so bytes not yet read when both are ready stay in the line.
    if (rc < 0 || (p[1].revents & POLLIN) != 0) return;
    if ((p[0].revents & POLLIN) == 0) {
      // A hang-up cannot happen while the slave stays open; guard anyway.
      if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ::poll(&p[1], 1, 10);
      continue;
    }
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    std::vector<uint8_t> chunk(buf, buf + n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.insert(received_.end(), chunk.begin(), chunk.end());
    }
    // Waiters wake before the answer is written, so WaitReceived() returning true does not mean
    // the answer has been sent.
    received_cv_.notify_all();
    const std::vector<uint8_t> answer = responder(chunk);
    if (!answer.empty()) SendFromPeer(answer);
  }
}

bool PtyPair::SendFromPeer(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    // A full line gives EAGAIN: wait up to a second for room, then go on from `done`. On false,
    // part of the bytes may already have been sent.
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    struct pollfd p {master_, POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
  }
  return true;
}

std::vector<uint8_t> PtyPair::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool PtyPair::WaitReceived(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return received_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return received_.size() >= n; });
}

void PtyPair::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

}  // namespace testsupport
