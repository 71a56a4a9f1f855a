#pragma once
// The R-DMX window's firmware update driver: the update's worker thread
// (lighting/rdmx_update.h) with its reports carried to the window's thread
// (message list, status panel 1, the progress bar and the "Остановить"
// button), and the window's 100 ms timer that sees the worker done, lets it
// go and enables the controls again (reading the controller after a
// success).

#include <QObject>

#include <memory>

#include "devkit/fw4087_update.h"

class QTimer;

namespace lighting {
class RdmxUpdate;
}

namespace lighting_ui {

class TDmxForm;

class RdmxUpdateDriver final : public QObject {
 public:
  RdmxUpdateDriver(TDmxForm* form, const devkit::Fw4087Image& image, int32_t length);
  ~RdmxUpdateDriver() override;

  void Start();
  void Stop();
  bool Running() const { return update_ != nullptr; }
  // The outcome of the last run (kRunning while one runs).
  devkit::Fw4087Update::Outcome outcome() const { return outcome_; }
  int error() const { return error_; }

 private:
  void Check();

  TDmxForm* form_;
  std::unique_ptr<lighting::RdmxUpdate> update_;
  QTimer* timer_ = nullptr;
  devkit::Fw4087Update::Outcome outcome_ = devkit::Fw4087Update::Outcome::kRunning;
  int error_ = 0;
};

}  // namespace lighting_ui
