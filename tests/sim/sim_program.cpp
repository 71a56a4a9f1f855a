/*
 * Carries the simulator programs from their command line to their end. The option parsers move the
 * caller's index past each value they take, so the caller's loop goes on at the next option.
 * Stopping works in two ways: after StopOnSignals a handler sets a flag that ServeOnPty and
 * WaitForStop look at between short waits, while WaitForStopSignal blocks the signals and takes
 * one directly.
 */
#include "sim/sim_program.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace sim {

namespace {

// Nothing sets this back to 0, so after one signal every later wait on it in the same process ends
// at once.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

bool ParseNumber(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // With "12x" the parse stops at the x and the text is refused; text without digits leaves end at
  // its start.
  if (end == text || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

OptionResult TakeCommonOption(int argc, char** argv, int& i, SimOptions& options,
                              const std::function<bool(const std::string& name)>& take_fault) {
  const std::string a = argv[i];
  auto next = [&](long low, long high, long* out) {
    return i + 1 < argc && ParseNumber(argv[++i], low, high, out) ? OptionResult::kTaken : OptionResult::kBad;
  };
  if (a == "--udp") return next(0, 65535, &options.port);
  if (a == "--any") {
    options.any = true;
    return OptionResult::kTaken;
  }
  if (a == "--version") return next(0, 65535, &options.version);
  if (a == "--rows") return next(0, 255, &options.rows);
  if (a == "--late-ms") return next(0, 60000, &options.late_ms);
  if (a == "--fault") {
    if (i + 1 >= argc) return OptionResult::kBad;
    std::string word;
    // "short:3" leaves "short" in word and 3 in fault_count; a plain "short" keeps the count set
    // before.
    if (!SplitFaultSwitch(argv[++i], &word, &options.fault_count)) return OptionResult::kBad;
    return take_fault(word) ? OptionResult::kTaken : OptionResult::kBad;
  }
  return OptionResult::kNotCommon;
}

int ServeOnPty(const std::function<void(const char* path)>& announce,
               const std::function<std::vector<uint8_t>(int master, const uint8_t* data, size_t size)>& feed) {
  termios raw{};
  // Raw mode turns off echo and newline translation, which would change binary frames or send
  // answers back as if they were requests.
  cfmakeraw(&raw);
  // The slave end stays open throughout the loop, so the master sees no hang-up when a client
  // closes the terminal.
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The path alone comes first, for copying into [PORTS]; the program's
  // own line with its device's details follows.
  std::printf("%s\n", name);
  announce(name);
  std::fflush(stdout);
  StopOnSignals();
  uint8_t buf[512];
  // A signal that lands outside the poll (while an answer is made or
  // waits out its delay) ends the loop at its next turn.
  while (!g_stop) {
    pollfd p{master, POLLIN, 0};
    // A signal arriving just before the poll does not interrupt it; the timeout lets the loop see
    // the flag within 200 ms.
    const int ready = ::poll(&p, 1, 200);
    if (ready < 0) break;  // Ctrl+C, or the terminal failed
    if (ready == 0 || !(p.revents & POLLIN)) continue;
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) continue;
    const std::vector<uint8_t> out = feed(master, buf, static_cast<size_t>(n));
    if (!out.empty()) (void)!::write(master, out.data(), out.size());
  }
  ::close(slave);
  ::close(master);
  return 0;
}

void FillSampleRows(ControllerState& s, long rows) {
  // The count is kept in one byte, so rows must not exceed 255, the limit --rows sets; the last
  // row then holds 254 and 255.
  s.device_count = static_cast<uint8_t>(rows);
  for (long r = 0; r < rows; ++r)
    s.rows[r] = Row{static_cast<uint8_t>(r), static_cast<uint8_t>(r + 1), 3, 0, 21, 0, 0x0F, 0};
}

void StopOnSignals() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

void WaitForStop() {
  // Not pause(): the signal may come just before it, or go to one of the
  // simulator's own threads, and nothing would wake it again.
  while (!g_stop) {
    const timespec tick{0, 50 * 1000 * 1000};
    ::nanosleep(&tick, nullptr);
  }
}

void WaitForStopSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before sigwait: an unblocked signal would take its default action and end the
  // process without the caller's cleanup.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int signal_number = 0;
  sigwait(&set, &signal_number);
}

}  // namespace sim

sim::OptionResult sim::TakeControllerFaultOption(int argc, char** argv, int& i, ControllerFaultOptions& options) {
  const std::string a = argv[i];
  if (a == "--late-ms") {
    if (i + 1 >= argc || !ParseNumber(argv[++i], 0, 60000, &options.late_ms)) return OptionResult::kBad;
    return OptionResult::kTaken;
  }
  if (a != "--fault") return OptionResult::kNotCommon;
  std::string word;
  if (i + 1 >= argc || !SplitFaultSwitch(argv[++i], &word, &options.count)) return OptionResult::kBad;
  const std::optional<Fault> found = ControllerFaultWords().Find(word);
  if (!found) return OptionResult::kBad;
  options.fault = *found;
  return OptionResult::kTaken;
}

int sim::ServeControllerOnPty(ControllerSim& controller, const ControllerFaultOptions& faults) {
  if (faults.fault != Fault::kNone)
    controller.SetFault(faults.fault, static_cast<int>(faults.count), static_cast<uint32_t>(faults.late_ms));
  // Set before the path is printed, so a signal sent as soon as the path is read already ends the
  // wait in the normal way.
  StopOnSignals();
  SimPty pty(controller);
  if (!pty.ok()) {
    std::perror("openpty");
    return 1;
  }
  std::printf("%s\n", pty.SlavePath().c_str());
  std::fflush(stdout);
  WaitForStop();
  return 0;
}
