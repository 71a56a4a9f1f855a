#pragma once
// The workbench's receivers: the worker of its own TDV-E, the workers of the
// extra TDV-E blocks on other sites and the clients of remote radio packet
// servers, behind the workbench's receiver seam. InstallTdveReceivers()
// makes them the program's receivers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "radio/bench/receiver_host.h"

class TZVDConnection;

namespace radio_tdve {

class TThreadTdvE;

// Opens the connection of a site for an extra receiver (null when it has
// none). The program's maker builds the site record's connection kind.
using TdveConnectionMaker = std::function<std::unique_ptr<TZVDConnection>(int site_index)>;

// Options of the workers a host starts.
struct TdveHostOptions {
  TdveConnectionMaker open_site;
  // Line command attempts (the program's TestOpros when 0).
  int32_t attempts = 0;
};

std::unique_ptr<radio::ReceiverHost> MakeTdveReceiverHost(TdveHostOptions options);

// Installs the maker of the hosts above as the workbench's receivers.
void InstallTdveReceivers();

// The worker of a host's source index (tests look at its state); null when
// the host has none. `host` must come from MakeTdveReceiverHost.
TThreadTdvE* TdveWorkerOf(radio::ReceiverHost& host, uint8_t source);

}  // namespace radio_tdve
