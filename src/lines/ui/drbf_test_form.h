#pragma once
// "Тест ДРБФ": the line adapter's test window -- model, buffers, port lamps
// and line voltage; serial parameters, interface and receiver threshold;
// the RS-232 and RS-485 loop tests; bytes and packets sent and received by
// hand; switching times; reference pictures; serial number; the heat-meter
// variant's state. The poll follows the page on show; the gauge shows the
// link quality. The layout is drbf_test_form.ui. TDRBFParamForm edits a
// caller's serial parameter byte (drbf_param_form.ui).

#include <cstdint>
#include <memory>

#include "devkit/ui/poll_window.h"
#include "lines/drbf_test.h"

namespace Ui {
class TDrbfTestForm;
class TDRBFParamForm;
}

class TDrbfTestForm : public devkit::TPollWindow {
 public:
  TDrbfTestForm(QWidget* owner, uint8_t address);
  ~TDrbfTestForm() override;

  Ui::TDrbfTestForm& ui() { return *ui_; }
  lines::DrbfTest& core() { return core_; }
  void BtnWriteClick();
  void BtnPacketClick();

 protected:
  void Tick() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowSettings();
  void ShowPoll();
  void ShowList();
  void PageShown(int index);

  std::unique_ptr<Ui::TDrbfTestForm> ui_;
  lines::DrbfTest core_;
};

extern TDrbfTestForm* DrbfTestForm;

class TDRBFParamForm : public QDialog {
 public:
  TDRBFParamForm(QWidget* owner, uint8_t* params, uint8_t address);
  ~TDRBFParamForm() override;
  Ui::TDRBFParamForm& ui() { return *ui_; }

 private:
  std::unique_ptr<Ui::TDRBFParamForm> ui_;
  uint8_t* params_;
};
