#pragma once
// The serial terminals. TFormSerTerm, "SERIAL Terminal": the built-in
// terminal on the current connection's transparent port (its exchanges are
// modbus::SerialTerminal's). TSerialTerminalParamForm, "Параметры
// терминала": chooses a local port and its line format and starts the
// outside terminal program on it.

#include <QDialog>

#include <memory>
#include <string>

#include "modbus/serial_terminal.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;

class TFormSerTerm final : public QDialog {
 public:
  TFormSerTerm(QWidget* owner, int32_t port_number);
  ~TFormSerTerm() override;

  void FormCreate();
  void FormClose();
  void ButtonSendClick();
  void Timer1Timer();
  void SetSpeedIndex(int32_t index);
  void SetParityIndex(int32_t index);
  void mLogClick();
  void mClearLogClick();

  modbus::SerialTerminal& Terminal() { return *terminal_; }

  QMenuBar* MainMenu = nullptr;
  QMenu* JournalMenu = nullptr;
  QActionGroup* SpeedGroup = nullptr;
  QActionGroup* ParityGroup = nullptr;
  QAction* mLog = nullptr;
  QAction* mViewLog = nullptr;
  QAction* mClearLog = nullptr;
  QComboBox* ComboBoxSend = nullptr;
  QRadioButton* RadioText = nullptr;
  QRadioButton* RadioHex = nullptr;
  QCheckBox* CheckBoxCR = nullptr;
  QCheckBox* CheckBoxLF = nullptr;
  QPushButton* ButtonSend = nullptr;
  QCheckBox* CheckBoxText = nullptr;
  QCheckBox* CheckBoxTime = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* StatusPanel[3] = {};
  QTimer* Timer1 = nullptr;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  void ShowHistory();
  void SyncFromControls();

  std::unique_ptr<modbus::SerialTerminal> terminal_;
  bool closed_ = false;
};

class TSerialTerminalParamForm final : public QDialog {
 public:
  explicit TSerialTerminalParamForm(QWidget* owner);
  ~TSerialTerminalParamForm() override;

  // OK: starts the outside terminal program; true when the window closes.
  bool OkClick();

  QTreeWidget* ListView = nullptr;
  QComboBox* SpeedCB = nullptr;
  QComboBox* BitsCB = nullptr;
  QComboBox* ParityCB = nullptr;
  QComboBox* StopBitsCB = nullptr;
  QComboBox* FlowCB = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
};
