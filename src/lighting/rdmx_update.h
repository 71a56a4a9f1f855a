#pragma once
// The R-DMX firmware update: the checks of the loaded image against the
// controller as last read (length 4096..8192, hardware identifier, version)
// made before anything is sent, and the transfer on a worker thread through
// the window's register operations (the shared 4087..4089 protocol with the
// fixed data address 0x2200), which then waits up to ten rounds of 600 ms
// for the controller to answer with its new version. "Остановить" stops it
// after the current 4-byte step; destroying it while it runs ends the
// thread at its next look and joins it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "devkit/fw4087_update.h"

namespace lighting {

class RdmxSession;

// Verdict text of a length refusal: "Ошибочная длина (макс=8192): " + length
// (a message line, no box); of an identifier refusal and of the version
// question: the texts of the boxes.
devkit::Fw4087Verdict CheckRdmxImage(const devkit::Fw4087Image& image, int32_t length, const RdmxSession& session);
// "Версия ПО файла: " + major "." minor.
std::string RdmxImageVersionText(const devkit::Fw4087Image& image);

class RdmxUpdate {
 public:
  // The reports are called on the worker thread; the window passes them on
  // to its own thread.
  RdmxUpdate(RdmxSession& session, const devkit::Fw4087Image& image, int32_t length, devkit::Fw4087Reports reports);
  ~RdmxUpdate();

  void Start();
  void Stop() { engine_.RequestStop(); }
  bool Done() const { return done_; }
  // Valid once Done().
  devkit::Fw4087Update::Outcome outcome() const { return engine_.outcome(); }
  int error() const { return engine_.error(); }
  const devkit::Fw4087Update& engine() const { return engine_; }

 private:
  devkit::Fw4087Update engine_;
  std::atomic<bool> done_{false};
  std::atomic<bool> terminate_{false};
  std::thread thread_;
};

}  // namespace lighting
