// Standalone house recorder, to try the DEVICE.INI editor's FTP work and
// the recorder's restart by hand (the FTP window's address
// "127.0.0.1:PORT", the user and password below):
//
//   recorder_ftp_sim [--port N] [--http-port N] [--root FOLDER]
//                    [--user NAME] [--password TEXT] [--late-ms N]
//                    [--fault WORD[:COUNT]]
//
//   --port N         the FTP port (default 2121; 0: a free port, printed)
//   --http-port N    the HTTP port of the restart request (default 8080;
//                    0: a free port, printed); the editor sends the restart
//                    to its FTP address, so type "127.0.0.1:HTTPPORT" there
//                    for it
//   --root FOLDER    the recorder's files: FOLDER/mnt/dos/ini/device.ini is
//                    "/mnt/dos/ini/device.ini"; a stored file is written
//                    back there. Without it: a small built-in DEVICE.INI and
//                    DEVICE.TXT, kept in memory
//   --user, --password  the login (default root / secret)
//   --fault          silent, late, short, garbled (sim/sim_fault.h, mapped
//                    to FTP as sim/recorder_ftp_sim.h says); COUNT: the
//                    first COUNT connections only
// Each transfer prints one line: the command, the path and its bytes.
// Stops on Ctrl+C.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/recorder_ftp_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using F = sim::RecorderFtpSim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent},
                                   {sim::FaultWord::kLate, F::kLate},
                                   {sim::FaultWord::kShort, F::kShort},
                                   {sim::FaultWord::kGarbled, F::kGarbled}},
                                  {}};
  long port = 2121;
  long http_port = 8080;
  long late_ms = 1000;
  long fault_count = -1;
  std::string root;
  std::string user = sim::RecorderFtpSim::kDefaultUser;
  std::string password = sim::RecorderFtpSim::kDefaultPassword;
  F fault = F::kNone;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--port") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 65535, &port);
    } else if (!std::strcmp(argv[i], "--http-port") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 65535, &http_port);
    } else if (!std::strcmp(argv[i], "--late-ms") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 600000, &late_ms);
    } else if (!std::strcmp(argv[i], "--root") && has_value) {
      root = argv[++i];
      bad = root.empty();
    } else if (!std::strcmp(argv[i], "--user") && has_value) {
      user = argv[++i];
      bad = user.empty();
    } else if (!std::strcmp(argv[i], "--password") && has_value) {
      password = argv[++i];
    } else if (!std::strcmp(argv[i], "--fault") && has_value) {
      std::string word;
      bad = !sim::SplitFaultSwitch(argv[++i], &word, &fault_count) || !faults.Find(word);
      if (!bad) fault = *faults.Find(word);
    } else {
      bad = true;
    }
  }
  if (bad) {
    std::fprintf(stderr,
                 "usage: recorder_ftp_sim [--port N] [--http-port N] [--root FOLDER] [--user NAME] "
                 "[--password TEXT] [--late-ms N] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  // The serving threads leave Ctrl+C and SIGTERM to the main thread's wait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  sim::RecorderFtpSim recorder(static_cast<uint16_t>(port), static_cast<uint16_t>(http_port));
  if (!recorder.ok()) {
    std::fprintf(stderr, "recorder_ftp_sim: cannot listen on 127.0.0.1:%ld and 127.0.0.1:%ld\n", port, http_port);
    return 1;
  }
  if (!root.empty()) {
    if (!recorder.LoadFolder(root)) {
      std::fprintf(stderr, "recorder_ftp_sim: cannot read the folder %s\n", root.c_str());
      return 1;
    }
    recorder.SetWriteBackFolder(root);
  }
  recorder.SetLogin(user, password);
  recorder.SetLateMs(static_cast<uint32_t>(late_ms));
  if (fault != F::kNone) recorder.SetFault(fault, fault_count);
  recorder.SetTransferHook([](const sim::RecorderFtpSim::Transfer& t) {
    if (t.command == "GET")
      std::printf("GET %s: %zu%s\n", t.path.c_str(), t.bytes, t.complete ? "" : ", answer spoilt");
    else
      std::printf("%s %s: %zu bytes%s\n", t.command.c_str(), t.path.c_str(), t.bytes, t.complete ? "" : ", cut short");
    std::fflush(stdout);
  });
  std::printf("recorder FTP on 127.0.0.1:%u, HTTP on 127.0.0.1:%u\n", recorder.FtpPort(), recorder.HttpPort());
  std::fflush(stdout);
  sim::WaitForStopSignal();
  return 0;
}
