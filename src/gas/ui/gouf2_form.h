#pragma once
// Tgouf2form: the window of the ГОуФ-2 gas-protection control unit. It
// shows the unit's 256 signals, its 34 control states and its status,
// switches control channels, shows and sets the unit's information, clock,
// identifier and address, searches the RS-485 line, names signals and
// channels per unit address, keeps the journal of state changes and edits
// the four automation situations. Every exchange runs on the window's
// worker (gas::gouf2_thread); the window sets requests and shows the shared
// state after each step (RefreshView). The message, error and progress
// panels and the status line are the window base's (TOrmixForm).

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "gas/gouf2_session.h"

class QAbstractButton;
class QCloseEvent;
class QFrame;
class QLabel;
class QTableWidget;
class QToolButton;
class TOrmixForm;
class device_GOUF2;
class device_transceiver;

namespace Ui {
class Gouf2Form;
}

namespace gas_ui {

// Button and panel states.
enum Gouf2State : int { kGouf2On = 0, kGouf2Off = 1, kGouf2Unknown = 2, kGouf2Nothing = 3 };

class Tgouf2form : public ormix_dialog {
 public:
  Tgouf2form(QWidget* owner, device_transceiver& transceiver, device_GOUF2& device);
  ~Tgouf2form() override;

  void RefreshView();
  void ShowSignals();
  void ShowControls();
  void LoadNames(int address);
  void SaveNames(int address);
  void ClearNames();
  void ControlButtonClick(int bit);

  // Handlers.
  void pagesChange();
  void buttonChangeIdentClick();
  void buttonSyncTimeClick();
  void buttonChangeAddressClick();
  void buttonSearchClick();
  void buttonSearchStopClick();
  void buttonActivateClick();
  void gridControlDblClick();
  void situationWriteButtonClick();
  void situationReadButtonClick();
  void situationStopButtonClick();
  void situationSaveButtonClick();
  void situationLoadButtonClick();
  void viewSituationsClick();
  void editSituationTypeSettingsClick();
  void buttonSituationDeleteClick();
  void labelSituationTrackbarChange();
  void ShowSituation(int index);
  void StoreSituation(int index);
  bool CheckSituationInput();
  void SituationChannelClick(int channel);

  // For tests: the session state and the controls.
  gas::Gouf2Session& session() { return session_; }
  Ui::Gouf2Form& ui() { return *ui_; }
  TOrmixForm& base() { return *base_; }
  QLabel* signal_panel(int n) const { return signal_panels_[static_cast<size_t>(n)]; }
  QToolButton* control_button(int n) const { return control_buttons_[static_cast<size_t>(n)]; }
  QToolButton* situation_button(int n) const { return situation_buttons_[static_cast<size_t>(n)]; }
  int names_address() const { return names_address_; }
  // Stops the worker (the close handler; also on destruction).
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void MakeControls();
  void TakeView();
  void ShowStatusPanels();
  void ShowJournal();
  void ShowSearch();
  void FollowAnsweringUnit();
  void ShowSituationPage();
  void WakeWorker();

  device_GOUF2& device_;
  std::unique_ptr<Ui::Gouf2Form> ui_;
  TOrmixForm* base_ = nullptr;
  gas::Gouf2Session session_;
  std::unique_ptr<gas::gouf2_thread> worker_;
  int names_address_ = -1;
  int selected_control_row_ = -1;
  int edited_situation_ = -1;
  bool closed_ = false;
  std::array<QLabel*, gas::kGouf2Signals> signal_panels_{};
  std::array<QToolButton*, gas::kGouf2ControlBits> control_buttons_{};
  std::array<QToolButton*, 32> situation_buttons_{};
  std::array<QFrame*, 4> status_panels_{};
};

// The window of an instrument whose show_window made its transceiver.
void ShowGouf2Window(QWidget* owner, device_GOUF2& device);

// The state text: "вкл.", "выкл.", "неизвестно", "ничего не делать".
const char* Gouf2StateText(int state);

}  // namespace gas_ui
