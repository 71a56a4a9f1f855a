#pragma once
// 'Модуль "LRG-DIN"': the service window of an LRG-DIN module on the
// current connection at 19200 baud. It polls the module (first one second
// after opening, then on "Обновить" or every 1..10 s with
// "Автообновление"), shows its 15, 21 or 37 parameter rows, updates its
// firmware from a HEX file in timer steps under the progress window (Esc
// cancels) and makes its desktop shortcut.

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

#include "devkit/ui/fw4087_window.h"
#include "engineering/lrg_io_module.h"
#include "link/serial_log.h"

class QAction;
class QCheckBox;
class QListWidget;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;

namespace engineering_ui {

class TLrgGraphForm;
class TLrgSetupForm;

class TLrgForm final : public devkit::TFw4087PollWindow {
 public:
  TLrgForm(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TLrgForm() override;

  // One poll and the grid filled from it.
  bool PollModule();
  // "Обновление ПО..." with the file chosen: the checks (boxes), then the
  // update's timer. False when it did not start.
  bool StartUpdate(const std::string& path);
  // One tick of the update timer.
  // "Создать ярлык окна на рабочем столе".
  void mShortcutClick();
  // "Смена адреса MODBUS" and "Изменить серийный номер" (the latter shown
  // after Ctrl+Shift+S).
  void mChangeAddressClick();
  void mSerialClick();
  // "Прочитать информацию" (after Ctrl+Shift+S): registers 4085 and 4086
  // shown and put on the clipboard.
  void mInfoClick();
  // "Таймаут обмена" (1..5000 ms) and "Количество попыток" (1..50); a
  // value outside its range is refused with the range.
  void mTimeoutClick();
  void mAttemptsClick();
  // "Настройки": a new setup window filled from the last poll.
  TLrgSetupForm* SetupClick();
  // "График": the one graphs window, shown and brought to the front.
  TLrgGraphForm* GraphClick();
  // One tick of the graph and setup refresh (every second): nothing during
  // an update, nor unless the graphs window exists or a setup window shows
  // a calibration page.
  void RefreshSetup();

  engineering::LrgSession& session() { return session_; }
  std::string Cell(int column, int row) const;
  int Rows() const;

  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBoxMsg = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  QPushButton* SpeedButtonClose = nullptr;
  QPushButton* SpeedButtonSetup = nullptr;
  QPushButton* SpeedButtonGraph = nullptr;
  QTimer* Timer2 = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QSlider* TrackBar1 = nullptr;
  QAction* mShortcut = nullptr;
  QAction* mUpdatePO = nullptr;
  QAction* mMessages = nullptr;
  QAction* mChangeAddress = nullptr;
  QAction* pmSerial = nullptr;
  QAction* pmInfo = nullptr;
  QAction* mTimeout = nullptr;
  QAction* mAttempts = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus(class QMenuBar* bar);
  void FillGrid();
  void ShowUpdateMessage(const std::string& text) override;
  void EnableControls(bool on) override;
  void Fw4087Finished() override { PollModule(); }

  engineering::LrgSession session_;
  SERIAL_LOG journal_;
  QPointer<TLrgSetupForm> setup_;
  QPointer<TLrgGraphForm> graph_;
  std::string update_file_;
  std::string address_text_;
  int find_address_ = 1;
  bool used_ = false;
  bool started_ = false;
  QAction* menu_file_ = nullptr;
  QAction* menu_settings_ = nullptr;
};

void RegisterLrgWindows();

}  // namespace engineering_ui
