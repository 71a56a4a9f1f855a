#include "support/net_namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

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
  return "ormix_" + tag_ + "_" + std::to_string(::getpid()) + "_" + suffix;
}

bool NetNamespaces::Ip(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  int code = -1;
  int rc = sys::RunAndCapture(argv, 20000, &output, &code);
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
  return Ip({"-n", n, "link", "add", "sil0", "type", "veth", "peer", "name", "sil1"}, error) &&
         Ip({"-n", n, "addr", "add", local_cidr, "dev", "sil0"}, error) &&
         Ip({"-n", n, "link", "set", "sil0", "up"}, error) && Ip({"-n", n, "link", "set", "sil1", "up"}, error) &&
         Ip({"-n", n, "neigh", "add", silent_address, "lladdr", "02:00:00:00:00:07", "dev", "sil0", "nud", "permanent"},
            error);
}

bool NetNamespaces::Create(const std::string& suffix, std::string* error) {
  const std::string name = Name(suffix);
  if (!Ip({"netns", "add", name}, error)) return false;
  created_.push_back(name);
  return Ip({"-n", name, "link", "set", "lo", "up"}, error);
}

bool NetNamespaces::RunInside(const std::string& suffix, const std::function<void()>& fn) const {
  const std::string path = "/run/netns/" + Name(suffix);
  bool entered = false;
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

}  // namespace testsupport
