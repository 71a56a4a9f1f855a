#pragma once
// "Пуско-наладочные работы": the commissioning window of one lift dispatch
// block. The controls are laid out in pusko_nal_form.ui; the exchanges and
// the settings' encodings are the core's (lift::Commissioning), the window
// copies its controls into the core's values before a write and shows them
// after a read. The window is on the poll-window frame: it holds the
// connection for its whole life, its status bar has the wide message panel
// and the narrow panel of the parameter file test, and its timer is the link
// check's 10 ms poll, off until "Старт".

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "devkit/ui/poll_window.h"
#include "lift/commissioning.h"
#include "link/controller_connection.h"

class QLabel;
class TFrameLiveIg;
class TFramePorogLK;

namespace Ui {
class TPuskoNal;
}

class TPuskoNal : public devkit::TPollWindow {
  Q_OBJECT

 public:
  TPuskoNal(QWidget* owner, int32_t object_index, uint8_t line_address);
  ~TPuskoNal() override;

  lift::Commissioning& core() { return core_; }
  Ui::TPuskoNal* ui() { return ui_.get(); }
  TFrameLiveIg* LiveView() const { return live_; }

  // Controls <-> the core's values.
  void GatherValues();
  void ShowValues();
  void UpdateAlarmCaptions();
  void FillLiftTypes();

 protected:
  // A tick of the link check's poll: one manual exchange while "Стоп" is
  // enabled.
  void Tick() override;
  // However the window ends: the signal monitor closed, the live view and
  // the link check stopped, the placement saved, the connection given back.
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Connect();
  void Run(const std::function<void()>& step, bool gather = true);
  void ShowSignalType();
  // The delay field of the lift types page, or nullopt after the refusal's
  // box.
  std::optional<int32_t> TypedSignalDelay();
  // False (after its box) when the delay was refused or the file could not
  // be written.
  bool SaveSignalType();
  void ShowSignalsPage();
  void ManualExchange();
  void DumpMemory(int kind);
  void DumpFile(int kind);
  void BoardInfo(bool lk);
  void StartUpdate(uint8_t kind);
  void SetPageVisible(QWidget* page, bool visible);
  void Release();

  std::unique_ptr<Ui::TPuskoNal> ui_;
  lift::Commissioning core_;
  lift::Commissioning::Manual manual_;
  bool shown_once_ = false;
  std::string update_folder_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool borrowed_ = false;
  bool released_ = false;
  std::array<TFramePorogLK*, 7> frames_{};
  TFrameLiveIg* live_ = nullptr;
};

// The one open commissioning window (null when none).
extern TPuskoNal* PuskoNal;

namespace lift_ui {

// Shows the window modally for the block and deletes it afterwards.
int OpenCommissioningWindow(QWidget* owner, int32_t object_index, uint8_t line_address);

}  // namespace lift_ui
