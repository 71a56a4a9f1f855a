// Standalone classic controller simulator, to connect the program to by hand.
//
//   controller_sim [--pty | --udp PORT | --tcp PORT] [--any] [--version N]
//                  [--rows N] [--fault NAME[:COUNT]] [--late-ms MS]
//
//   --pty        a pseudo-terminal; its path is printed (map a COM number to
//                it in the [PORTS] section of ormix.ini: COM7=/dev/pts/5)
//   --udp PORT   raw serial bytes over UDP (as a network serial converter)
//   --tcp PORT   raw serial bytes over TCP
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    silent, late, echo, sum, drop or row; COUNT times (default
//                for ever)
// Stops on Ctrl+C.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "sim/controller_sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: controller_sim [--pty | --udp PORT | --tcp PORT] [--any] [--version N]\n"
               "                      [--rows N] [--fault silent|late|echo|sum|drop|row[:COUNT]] [--late-ms MS]\n");
  return 2;
}

bool ParseNumber(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kPty, kUdp, kTcp } transport = kPty;
  long port = 0, version = 250, rows = 8, late_ms = 700, fault_count = -1;
  bool any = false;
  sim::Fault fault = sim::Fault::kNone;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](long low, long high, long* out) { return i + 1 < argc && ParseNumber(argv[++i], low, high, out); };
    if (a == "--pty") {
      transport = kPty;
    } else if (a == "--udp" || a == "--tcp") {
      transport = a == "--udp" ? kUdp : kTcp;
      if (!next(0, 65535, &port)) return Usage();
    } else if (a == "--any") {
      any = true;
    } else if (a == "--version") {
      if (!next(0, 65535, &version)) return Usage();
    } else if (a == "--rows") {
      if (!next(0, 255, &rows)) return Usage();
    } else if (a == "--late-ms") {
      if (!next(0, 60000, &late_ms)) return Usage();
    } else if (a == "--fault" && i + 1 < argc) {
      std::string f = argv[++i];
      size_t colon = f.find(':');
      if (colon != std::string::npos) {
        if (!ParseNumber(f.c_str() + colon + 1, 0, 1000000, &fault_count)) return Usage();
        f.resize(colon);
      }
      if (f == "silent") fault = sim::Fault::kSilent;
      else if (f == "late") fault = sim::Fault::kLate;
      else if (f == "echo") fault = sim::Fault::kWrongEcho;
      else if (f == "sum") fault = sim::Fault::kWrongSum;
      else if (f == "drop") fault = sim::Fault::kDroppedByte;
      else if (f == "row") fault = sim::Fault::kWrongRow;
      else return Usage();
    } else {
      return Usage();
    }
  }

  sim::ControllerSim controller(static_cast<uint16_t>(version));
  controller.WithState([&](sim::ControllerState& s) {
    s.device_count = static_cast<uint8_t>(rows);
    for (long r = 0; r < rows; ++r)
      s.rows[r] = sim::Row{static_cast<uint8_t>(r), static_cast<uint8_t>(r + 1), 3, 0, 21, 0, 0x0F, 0};
    s.journal.push_back({0, 1, 0x01, 0, 0x12, 0x30, 0x00, 0x24, 0x05, 0x17});
    return 0;
  });
  if (fault != sim::Fault::kNone) controller.SetFault(fault, static_cast<int>(fault_count), static_cast<uint32_t>(late_ms));

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  std::unique_ptr<sim::SimPty> pty;
  std::unique_ptr<sim::SimNetServer> server;
  if (transport == kPty) {
    pty = std::make_unique<sim::SimPty>(controller);
    if (!pty->ok()) {
      std::perror("openpty");
      return 1;
    }
    std::printf("%s\n", pty->SlavePath().c_str());
  } else {
    server = std::make_unique<sim::SimNetServer>(
        controller, transport == kUdp ? sim::SimNetServer::Protocol::kUdp : sim::SimNetServer::Protocol::kTcp,
        static_cast<uint16_t>(port), any);
    if (!server->ok()) {
      std::perror("bind");
      return 1;
    }
    std::printf("%s %u\n", transport == kUdp ? "udp" : "tcp", static_cast<unsigned>(server->Port()));
  }
  std::fflush(stdout);
  while (!g_stop) pause();
  return 0;
}
