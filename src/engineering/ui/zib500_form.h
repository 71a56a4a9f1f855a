#pragma once
// "ЗИБ-5XX": the service window of a ZIB heating controller on the current
// connection (a local serial port or a TCP serial converter), over Modbus
// RTU or Modbus TCP. Each poll (at once after opening, then every 10 s
// with "Автообновление") reads the identity block and either a ZIB-500
// regulator's fixed register map, with its input and output lamps, or a
// ZIB-xxx controller's own channel list into the five-column table; a
// double click writes a channel's value. Exports, copies and the exchange
// journal "Zib500.log"; the settings live in section "FormZib500".

#include <QTableWidget>

#include <array>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "engineering/zib_session.h"
#include "link/serial_log.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Ui {
class TFormZib500;
}

namespace engineering_ui {

class TFormZib500 final : public devkit::TPollWindow {
 public:
  // `slave_text`: the slave address typed by the opener; `port`: the
  // serial port number (1 for a network converter).
  TFormZib500(QWidget* owner, const std::string& slave_text, uint8_t port);
  ~TFormZib500() override;

  // Modbus TCP (forced on a TCP serial converter) or RTU.
  void SetProtocol(bool tcp);
  // "Контроллер ЗИБ-xxx" when true.
  void SetControllerType(bool zib_xxx);

  // The poll (the timer's tick) and "Обновить".
  void Timer1Timer();
  void SpeedButtonRenewClick();
  // The write of the selected row's channel.
  void StringGrid1DblClick();
  // "Таймаут".
  void mTimeOutClick();
  // The hidden service commands.
  void mReadTextClick();
  void mReadGKClick();
  void mReadChansClick();
  void mFunc0x68Click();
  void pmCopyRowClick();
  void pmCopyDescrClick();
  void mCopyTextClick();

  engineering::ZibSession& session() { return session_; }
  SERIAL_LOG& journal() { return journal_; }
  std::string Cell(int column, int row) const;
  // The hint and colour (0x00BBGGRR) of a lamp: DO1..DO11, DI1..DI10.
  std::string LampHint(bool output, int n) const;
  uint32_t LampColour(bool output, int n) const;
  // Whether "Журнал обмена" shows (a service copy, or after Ctrl+Shift+L).
  bool JournalMenuShown() const;

  Ui::TFormZib500& ui() { return *ui_; }
  QTableWidget* StringGrid1 = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QPushButton* ButtonFbd = nullptr;
  QGroupBox* RadioGroupMode = nullptr;
  QLabel* LabelModBus = nullptr;
  QSpinBox* UpDownSlave = nullptr;
  QLineEdit* EditSlave = nullptr;
  QFrame* PanelDIO = nullptr;
  std::array<QLabel*, 11> ShapeDO{};
  std::array<QLabel*, 10> ShapeDI{};
  QAction* mMODBUS = nullptr;
  QAction* mMODBUSTCP = nullptr;
  QAction* mTypeRegulatorZib500 = nullptr;
  QAction* mTypeZib = nullptr;
  std::array<QAction*, 5> mSpeed{};  // 9600 .. 115200
  QAction* mDoRead = nullptr;
  QAction* mTimeOut = nullptr;
  QAction* mStatusOnly = nullptr;
  QAction* mFBD = nullptr;
  QAction* mReadText = nullptr;
  QAction* mReadGK = nullptr;
  QAction* mReadChans = nullptr;
  QAction* mFunc0x68 = nullptr;
  QMenu* GridPopup = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;
  QAction* pmFont = nullptr;
  QAction* pmCopyRow = nullptr;
  QAction* pmCopyDescr = nullptr;
  QAction* mCopyText = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void BuildLamps();
  void LoadSettings();
  void ChooseProtocol(bool tcp);
  void TakeSettings();
  void ShowRows();
  void ShowLamps();
  void ShowError(const std::string& text);
  void SetGridFont(const QFont& font);
  void ChooseFont();

  std::unique_ptr<Ui::TFormZib500> ui_;
  engineering::ZibSession session_;
  SERIAL_LOG journal_;
  bool selection_guard_ = false;
  bool started_ = false;
  uint16_t prompt_register_ = 0;
  uint16_t prompt_signal_ = 0;
};

// The open window (null while none is shown).
extern TFormZib500* FormZib500;

// The registry's ZIB-5XX instruments and their window.
void RegisterZibInstrumentWindows();

}  // namespace engineering_ui
