// Standalone RS2UDP converter simulator with the classic controller on its
// serial line, to connect the program to by hand (remote port kind 1,
// "RS2UDP:" host and port in the site record).
//
//   rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]
//              [--fault NAME[:COUNT]] [--late-ms MS]
//
//   --udp PORT   the converter's UDP port (default 0: a free port, printed)
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    noreply, late, short, seq, stale or status; COUNT answers
//                (default for ever)
//   --late-ms MS delay of the late fault (default 2000)
// Stops on Ctrl+C.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/controller_sim.h"
#include "sim/rs2udp_sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: rs2udp_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
               "                  [--fault noreply|late|short|seq|stale|status[:COUNT]] [--late-ms MS]\n");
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
  long port = 0, version = 250, rows = 8, late_ms = 2000, fault_count = -1;
  bool any = false;
  sim::Rs2UdpSim::Fault fault = sim::Rs2UdpSim::Fault::kNone;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](long low, long high, long* out) { return i + 1 < argc && ParseNumber(argv[++i], low, high, out); };
    if (a == "--udp") {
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
      using F = sim::Rs2UdpSim::Fault;
      if (f == "noreply") fault = F::kNoReply;
      else if (f == "late") fault = F::kLateReply;
      else if (f == "short") fault = F::kShortAnswer;
      else if (f == "seq") fault = F::kWrongSequence;
      else if (f == "stale") fault = F::kStaleAnswer;
      else if (f == "status") fault = F::kBadStatus;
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
    return 0;
  });

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim::Rs2UdpSim converter(controller, static_cast<uint16_t>(port), any);
  if (!converter.ok()) {
    std::perror("bind");
    return 1;
  }
  if (fault != sim::Rs2UdpSim::Fault::kNone)
    converter.SetFault(fault, static_cast<int>(fault_count), static_cast<uint32_t>(late_ms));
  std::printf("rs2udp %u\n", static_cast<unsigned>(converter.Port()));
  std::fflush(stdout);
  while (!g_stop) pause();
  return 0;
}
