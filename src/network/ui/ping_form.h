#pragma once
// TPingForm, "ping <host>": pings one host once a second through the
// program-wide ping object and logs the results, with counters of requests,
// answers and the answer rate. One window at a time, modeless.

#include <QWidget>
#include <cstdint>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;

class TPingForm final : public QWidget {
 public:
  TPingForm(QWidget* owner, const std::string& host);
  ~TPingForm() override;

  // One tick: one echo (blocks up to the ping time-out), the log line and
  // the counters.
  void Timer1Timer();
  void ClearClick();
  void OnlyChangesClick();

  QPlainTextEdit* Memo1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* mClear = nullptr;
  QAction* mOnlyChanges = nullptr;
  QLabel* StatusPanel[3] = {nullptr, nullptr, nullptr};
  QTimer* Timer1 = nullptr;

  uint32_t Requests() const { return requests_; }
  uint32_t Answers() const { return answers_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string host_;
  int last_state_ = -1;
  uint32_t requests_ = 0;
  uint32_t answers_ = 0;
};

// The open ping window; null when none.
extern TPingForm* PingForm;

namespace network {
// Opens a ping window for the host, closing the one open before.
TPingForm* ShowPingWindow(QWidget* owner, const std::string& host);
// The main menu's ping command: asks for the host (a dotted address or a
// name; the last one offered again) and opens the window. Nothing without
// the program-wide ping object.
void OpenPingWindow(QWidget* owner);
}  // namespace network
