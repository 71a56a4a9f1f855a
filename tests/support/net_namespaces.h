#pragma once
// Network namespaces for tests of broadcasts, adapters and unanswered
// echoes: the test makes them with iproute2 ("ip netns add", veth pairs),
// runs code inside them on a thread that entered the namespace, and they are
// deleted when the object goes, whatever the outcome. Names carry the
// process id, so parallel test runs never meet. Needs root (CAP_SYS_ADMIN);
// where namespaces cannot be made, Create() fails and the test skips.

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class NetNamespaces {
 public:
  // `tag` distinguishes the tests of one program ("bcast", "ping").
  explicit NetNamespaces(std::string tag);
  ~NetNamespaces();
  NetNamespaces(const NetNamespaces&) = delete;
  NetNamespaces& operator=(const NetNamespaces&) = delete;

  // The full name of a namespace of this set: "ormix_<tag>_<pid>_<suffix>".
  std::string Name(const std::string& suffix) const;

  // Makes the namespace with its loopback up; false and *error on failure.
  bool Create(const std::string& suffix, std::string* error);

  // Runs "ip" with the arguments; false and *error (its output) on failure.
  static bool Ip(const std::vector<std::string>& args, std::string* error);

  // Gives the namespace a link where an address has a neighbour entry but
  // nobody behind it: a veth pair (both ends inside) with `local_cidr`
  // ("10.83.0.1/24") on one end and a fixed hardware address for
  // `silent_address`, so that an echo or datagram to it leaves and is never
  // answered. False and *error on failure.
  bool AddSilentNeighbour(const std::string& suffix, const std::string& local_cidr,
                          const std::string& silent_address, std::string* error) const;

  // Runs fn on a new thread inside the namespace (sockets it makes stay in
  // that namespace); false when the namespace could not be entered.
  bool RunInside(const std::string& suffix, const std::function<void()>& fn) const;

 private:
  std::string tag_;
  std::vector<std::string> created_;
};

// A network of the test's own for the thread that makes it: a fresh
// network namespace with only its loopback, up. What the thread does while
// the object lives (its sockets, the threads and programs it starts) is
// there, so a README command that binds the literal port of its example
// meets nothing else on the machine, and a second run beside it meets
// nothing of this one. The thread goes back to the machine's network when
// the object goes. Needs root (CAP_SYS_ADMIN); otherwise ok() is false and
// why() says so, for the test's skip message.
class OwnLoopbackNetwork {
 public:
  OwnLoopbackNetwork();
  ~OwnLoopbackNetwork();
  OwnLoopbackNetwork(const OwnLoopbackNetwork&) = delete;
  OwnLoopbackNetwork& operator=(const OwnLoopbackNetwork&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  int machine_network_ = -1;  // the namespace to go back to
  bool ok_ = false;
  std::string why_;
};

}  // namespace testsupport
