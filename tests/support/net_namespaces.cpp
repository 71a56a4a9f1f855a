/*
 * Gives tests networks apart from the machine's. NetNamespaces makes named namespaces with the ip
 * command and runs functions inside them on a separate thread; Create comes first, and later calls
 * find the namespace by the same suffix. OwnLoopbackNetwork instead moves the calling thread into
 * a new unnamed namespace and back again when destroyed.
 */
#include "support/net_namespaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <thread>

#include "platform/process.h"

namespace testsupport {

NetNamespaces::NetNamespaces(std::string tag) : tag_(std::move(tag)) {}

NetNamespaces::~NetNamespaces() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    std::string ignored;
    Ip({"netns", "del", *it}, &ignored);
  }
}

std::string NetNamespaces::Name(const std::string& suffix) const {
  // The process id keeps test programs running side by side apart: tag "net", process 42 and
  // suffix "a" give ormix_net_42_a.
  return "ormix_" + tag_ + "_" + std::to_string(::getpid()) + "_" + suffix;
}

bool NetNamespaces::Ip(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  int code = -1;
  int rc = sys::RunAndCapture(argv, 20000, &output, &code);
  // rc tells whether the command could be run and code is its exit status; success needs both to
  // be 0.
  if (rc == 0 && code == 0) return true;
  if (error) {
    *error = "ip";
    for (const auto& a : args) *error += " " + a;
    *error += rc != 0 ? " could not run (errno " + std::to_string(rc) + ")"
                      : " failed with code " + std::to_string(code);
  }
  return false;
}

bool NetNamespaces::AddSilentNeighbour(const std::string& suffix, const std::string& local_cidr,
                                       const std::string& silent_address, std::string* error) const {
  const std::string n = Name(suffix);
  // The permanent neighbour entry spares the ARP query, so packets for silent_address leave
  // through sil0 towards a hardware address that nothing here is given.
  return Ip({"-n", n, "link", "add", "sil0", "type", "veth", "peer", "name", "sil1"}, error) &&
         Ip({"-n", n, "addr", "add", local_cidr, "dev", "sil0"}, error) &&
         Ip({"-n", n, "link", "set", "sil0", "up"}, error) && Ip({"-n", n, "link", "set", "sil1", "up"}, error) &&
         Ip({"-n", n, "neigh", "add", silent_address, "lladdr", "02:00:00:00:00:07", "dev", "sil0", "nud", "permanent"},
            error);
}

bool NetNamespaces::Create(const std::string& suffix, std::string* error) {
  const std::string name = Name(suffix);
  if (!Ip({"netns", "add", name}, error)) return false;
  // Noted before the loopback is brought up, so the destructor deletes the namespace even if that
  // step fails.
  created_.push_back(name);
  return Ip({"-n", name, "link", "set", "lo", "up"}, error);
}

bool NetNamespaces::RunInside(const std::string& suffix, const std::function<void()>& fn) const {
  const std::string path = "/run/netns/" + Name(suffix);
  bool entered = false;
  // setns moves only the calling thread, so the caller stays in its own network and the move ends
  // with the worker.
  std::thread worker([&] {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    if (entered) fn();
  });
  worker.join();
  return entered;
}

OwnLoopbackNetwork::OwnLoopbackNetwork() {
  machine_network_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (machine_network_ < 0) {
    why_ = std::string("the network namespace cannot be opened: ") + std::strerror(errno);
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    why_ = std::string("a network namespace of its own cannot be made (needs root): ") + std::strerror(errno);
    return;
  }
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  }
  // Saved because close may change errno.
  const int error = errno;
  if (probe >= 0) ::close(probe);
  if (!up) {
    why_ = std::string("the loopback of the new network namespace cannot be brought up: ") + std::strerror(error);
    return;
  }
  ok_ = true;
}

OwnLoopbackNetwork::~OwnLoopbackNetwork() {
  // Must run on the thread that constructed the object, as only that thread was moved.
  if (machine_network_ < 0) return;
  (void)::setns(machine_network_, CLONE_NEWNET);
  ::close(machine_network_);
}

}  // namespace testsupport
