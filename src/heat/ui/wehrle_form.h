#pragma once
// The Wehrle "Энергоучет-1" window (form "Wehrle") on the heat meter frame:
// the poll of the clock, counters and class into 28 rows, the clock set
// from the computer, the counter, correction and class edits written to
// the meter, the speed kept for the next opening, the address search and
// the exchange journal "Wehrle.log"; and the search window "Поиск
// приборов Wehrle" with its probing thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QTimer>

#include "foundation/ui/ormix_dialog.h"
#include "foundation/ui/wait_cursor.h"
#include "heat/ui/heat_meter_window.h"
#include "heat/wehrle_meter.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class TFWhFind final : public ormix_dialog {
 public:
  TFWhFind(QWidget* owner, TZVDConnection* connection);
  ~TFWhFind() override;

  heat::WehrleSearch& Search() { return *search_; }
  // The thread's progress into the gauge and the label; closes the window
  // once "Прервать" was pressed and the thread has ended.
  void Timer1Timer();
  void BitBtnBreakClick();
  void pmSaveClick();

  QLabel* Label1 = nullptr;
  QProgressBar* CGauge1 = nullptr;
  QLabel* LabelCurAdr = nullptr;
  QListWidget* ListBoxFound = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmSave = nullptr;
  QPushButton* BitBtnBreak = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<heat::WehrleSearch> search_;
};

// "Начать  поиск с адреса...": asks the start (the address + 1), then
// shows the search window over 5001 addresses with the time-out (below 50
// it becomes 200, in the window too); the poll timer rests meanwhile.
void WehrleSearchFrom(QWidget* owner, uint32_t address, int* timeout, QTimer* poll_timer);

// The frame setup both Wehrle windows share, for the form and section
// `name` ("Wehrle", "Wehrle2"): caption, speeds, time-out, export sheet and
// journal "<name>.log".
heat::HeatWindowSetup WehrleWindowSetup(const std::string& name, const std::string& address_text);
// A Wehrle window's error report: the poll timer stopped, the text on
// panel 1 and in a box.
void ReportWehrleError(heat::THeatMeterWindow& window, const std::string& text);
// A typed value of a Wehrle edit: a decimal number of 0..0xFFFFFFFF; any
// other text is refused in a box ("'…' не является целым числом").
bool WehrleTypedNumber(const std::string& text, uint32_t* value);
// Asks a value under `caption` with `prompt`, `current` shown; false when
// the question is cancelled or the answer refused.
bool AskWehrleNumber(const std::string& caption, const char* prompt, uint32_t current, uint32_t* value);
// "Таймаут": asks the exchange time-out; a number below 50 becomes 200, no
// number or one above 100000 leaves it as it is.
void AskWehrleTimeOut(int* timeout);

// One poll tick of a Wehrle window, never two at once among the windows
// sharing `busy`: the timer stopped, the panels, the values marked stale and
// `stale()` shown, the poll at the checked speed (4800 when none), then
// `polled(ok)`; the next tick comes 6 s on while "Автообновление" keeps the
// timer running, 1 s otherwise.
template <class Session, class Stale, class Polled>
void PollWehrleTick(heat::THeatMeterWindow& window, Session& s, bool* busy, const char* request, Stale stale,
                    Polled polled) {
  if (*busy) return;
  *busy = true;
  TWaitCursor wait;
  window.Timer1->stop();
  s.ExchangeTimeOut = window.ExchangeTimeOut;
  ++s.ReadCount;
  window.SetPanel(0, "Чтение номер " + std::to_string(s.ReadCount));
  window.SetPanel(1, request);
  window.SetPanel(2, "Номер: " + std::to_string(s.Address));
  s.DataFresh = false;
  stale();
  const bool ok = s.OpenPort(window.CheckedSpeed(heat::kSpeed4800)) && s.Poll();
  if (ok) {
    window.SetPanel(1, "Данные получены...  Повторов: 0");
    if (window.CheckBoxAuto->isChecked()) window.Timer1->start();
  }
  polled(ok);
  window.Timer1->setInterval(window.Timer1->isActive() ? 6000 : 1000);
  *busy = false;
}

class TWehrle final : public heat::THeatMeterWindow {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TWehrle(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TWehrle() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::WehrleSession& session() { return *session_; }
  // The report: the journal, panel 1, the timer stopped and the box.
  void ReportError(const std::string& text) override;

  void SpeedButtonSetTimeClick();
  void EditCounter(int tag);
  void mCntClearClick();
  void mSetCntClick();
  void mCor1Click(int tag);
  void mChClassClick();
  void mSaveCorClick();
  void mSearchStartClick();
  void mToClick();

  QToolButton* SpeedButtonSetTime = nullptr;
  QMenu* mSearch = nullptr;
  QAction* mSearchStart = nullptr;
  QAction* mTo = nullptr;
  QMenu* mSet = nullptr;
  QAction* mCntClear = nullptr;
  std::vector<QAction*> CounterItems;
  QAction* mSetCnt = nullptr;
  std::vector<QAction*> CorrectionItems;
  QAction* mSaveCor = nullptr;
  QAction* mChClass = nullptr;
  QAction* mSaveClass = nullptr;
  QMenu* mSpeed = nullptr;
  // The search window while it is open.
  TFWhFind* FWhFind = nullptr;

 protected:
  void Tick() override;
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return session_->Texts; }

 private:
  std::unique_ptr<heat::WehrleSession> session_;
};
