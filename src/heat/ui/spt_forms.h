#pragma once
// The SPT941 (form "FSpt941") and SPT943 (form "FSpt943") heat calculator
// windows on the heat meter frame: the speed negotiated with the meter and
// its ten-second fall-back ("Timer2"), the exchange journal, and on the
// SPT941 the archive records and the network number search.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/spt_polls.h"
#include "heat/ui/heat_meter_window.h"

class QAction;

namespace heat {

// What the two windows share beyond the frame.
class TSptWindow : public THeatMeterWindow, public SptView {
 public:
  TSptWindow(QWidget* owner, HeatWindowSetup setup);

  // SptView (the frame keeps the status, the caption and the grid).
  void ReportError(const std::string& text) override { THeatMeterWindow::ReportError(text); }
  void SetStatus(int panel, const std::string& text) override { SetPanel(panel, text); }
  void SetCaption(const std::string& text) override { THeatMeterWindow::SetCaption(text); }
  void Refresh() override;
  void MeterMessage(const std::string& caption, const std::string& text) override;

  // The speed code of the checked item (2400 when none).
  int WantedCode() const;

  QTimer* Timer2 = nullptr;
  QAction* m2400 = nullptr;
  QAction* m4800 = nullptr;
  QAction* m9600 = nullptr;
  QAction* m19200 = nullptr;

 protected:
  virtual SptSession& Session() = 0;
  // The speed items after the channel's own speed; Timer2.
  void SetUpSpeedAndCountdown();
};

}  // namespace heat

class TFSpt941 final : public heat::TSptWindow {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TFSpt941(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFSpt941() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::Spt941Session& session() { return *session_; }
  void ReportError(const std::string& text) override;

  void mSelArchClick();
  void mFindClick();
  void mFindBreakClick();
  void mNTClick();

  QToolButton* SpeedButtonArchiv = nullptr;
  QMenu* mArch = nullptr;
  QAction* mSelArch = nullptr;
  QMenu* mSearch = nullptr;
  QAction* mFind = nullptr;
  QAction* mFindBreak = nullptr;
  QAction* mNT = nullptr;
  QAction* mPause = nullptr;

 protected:
  void Tick() override;
  heat::SptSession& Session() override { return *session_; }
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return session_->Values; }
  void FormClose() override;
  // Outside an archive record a resize puts the parameter names back.
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<heat::Spt941Session> session_;
};

class TFSpt943 final : public heat::TSptWindow {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TFSpt943(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFSpt943() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::Spt943Session& session() { return *session_; }

 protected:
  void Tick() override;
  heat::SptSession& Session() override { return *session_; }
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return session_->Values; }

 private:
  std::unique_ptr<heat::Spt943Session> session_;
};

extern TFSpt941* FSpt941;
extern TFSpt943* FSpt943;
