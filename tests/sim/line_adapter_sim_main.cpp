// Standalone simulator of the Ethernet line adapter's UDP port with the
// classic controller on the adapter's serial line, to connect the program to
// by hand (remote port kind 4, "ZIBUDP:" host and port in the site record).
//
//   line_adapter_sim [--udp PORT] [--any] [--version N] [--rows N]
//                    [--fault NAME[:COUNT]] [--late-ms MS]
//
//   --udp PORT   the adapter's UDP port (default 1030; 0 for a free port)
//   --any        listen on every interface instead of 127.0.0.1
//   --version N  the controller's 16-bit version number (default 250)
//   --rows N     fill the equipment table with N sample devices (default 8)
//   --fault F    noreply, late, short, sum or seq; COUNT answers (default
//                for ever)
//   --late-ms MS delay of the late fault (default 1500)
// Stops on Ctrl+C.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/controller_sim.h"
#include "sim/line_adapter_sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: line_adapter_sim [--udp PORT] [--any] [--version N] [--rows N]\n"
               "                        [--fault noreply|late|short|sum|seq[:COUNT]] [--late-ms MS]\n");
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
  long port = 1030, version = 250, rows = 8, late_ms = 1500, fault_count = -1;
  bool any = false;
  sim::LineAdapterSim::Fault fault = sim::LineAdapterSim::Fault::kNone;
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
      using F = sim::LineAdapterSim::Fault;
      if (f == "noreply") fault = F::kNoReply;
      else if (f == "late") fault = F::kLateReply;
      else if (f == "short") fault = F::kShortAnswer;
      else if (f == "sum") fault = F::kBadChecksum;
      else if (f == "seq") fault = F::kWrongSequence;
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
  sim::LineAdapterSim adapter(controller, static_cast<uint16_t>(port), any);
  if (!adapter.ok()) {
    std::perror("bind");
    return 1;
  }
  if (fault != sim::LineAdapterSim::Fault::kNone)
    adapter.SetFault(fault, static_cast<int>(fault_count), static_cast<uint32_t>(late_ms));
  std::printf("zibudp %u\n", static_cast<unsigned>(adapter.Port()));
  std::fflush(stdout);
  while (!g_stop) pause();
  return 0;
}
