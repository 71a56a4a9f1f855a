/*
 * Holds one maker for the whole program in a function-local static, built on first use, so it can
 * be installed even during static initialisation.
 */
#include "radio/bench/receiver_host.h"

#include <utility>

namespace radio {

namespace {
ReceiverHostMaker& InstalledReceiverHostMaker() {
  static ReceiverHostMaker maker;
  return maker;
}
}  // namespace

ReceiverHostMaker SetReceiverHostMaker(ReceiverHostMaker maker) {
  return std::exchange(InstalledReceiverHostMaker(), std::move(maker));
}

std::unique_ptr<ReceiverHost> MakeReceiverHost() {
  const auto& maker = InstalledReceiverHostMaker();
  return maker ? maker() : nullptr;
}

}  // namespace radio
