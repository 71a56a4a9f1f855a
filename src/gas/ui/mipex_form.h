#pragma once
// "Датчик MIPEX": the bench window of a MIPEX sensing element on a serial
// port of the computer. It polls the element's status record (at once on
// opening, then every 2 s while "Обновлять" is on), shows its fields and
// sends the zero, span, auto-zero and query commands. Everything runs on
// the main thread on the program's current connection.

#include <QColor>
#include <QDialog>

#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "gas/mipex_link.h"

namespace foundation {
class TimeChart;
}
class QAction;
class SERIAL_LOG;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class TZVDConnection;

namespace gas_ui {

class TFormMipex : public ormix_dialog {
 public:
  TFormMipex(QWidget* owner, int port, TZVDConnection* connection = nullptr);
  ~TFormMipex() override;

  // One poll now (the timer's step).
  void Poll();
  // "ПГС": span calibration with the field's value.
  void SendSpan();
  // A plain command with its heading line in the list (may be empty).
  void SendPlain(const std::string& heading, std::string_view command);

  // "Установки" / "Таймаут...": the reply time-out typed by the operator.
  void SetTimeout();
  int timeout_ms() const { return link_.timeout_ms(); }

  int good_polls() const { return good_polls_; }
  // The poll lamp: dark and bright green in turn after good polls, red and
  // light red after failed ones; no colour before the first poll.
  QColor lamp() const { return lamp_; }
  int polls() const { return polls_; }

  QLabel* LabelTemperature = nullptr;
  QLabel* LabelRatio = nullptr;
  QLabel* LabelWork = nullptr;
  QLabel* LabelReference = nullptr;
  QLabel* LabelSt = nullptr;
  QLabel* LabelStz0 = nullptr;
  QLabel* LabelStz = nullptr;
  QLabel* LabelFactory = nullptr;
  QLabel* LabelUser = nullptr;
  QLabel* LabelStatus = nullptr;
  QLabel* LabelSerial = nullptr;
  QLabel* StatusPort = nullptr;
  QLabel* StatusResult = nullptr;
  QLabel* StatusPanel2 = nullptr;
  QLabel* ShapeState = nullptr;
  QCheckBox* CheckAuto = nullptr;
  QLineEdit* EditPgs = nullptr;
  // The command panel beside the readings; its width is kept as "Panel".
  QWidget* PanelCommands = nullptr;
  QListWidget* ListBoxMsg = nullptr;
  QPushButton* ButtonZero = nullptr;
  QPushButton* ButtonPgs = nullptr;
  QAction* MenuErrors = nullptr;  // "Сообщения об ошибке"
  // Series 0 "Польз." (operator-calibrated), 1 "Завод." (factory), 2 "Смесь"
  // (span gas value).
  foundation::TimeChart* Chart = nullptr;
  QAction* MenuShowPgs = nullptr;  // chart "Поверочная смесь"
  QAction* MenuLegend = nullptr;   // chart "Легенда" (setting "Leg")
  // "Журнал обмена" (shown in a service copy only): the exchange log
  // "Mipex.log" in the data folder.
  QMenu* MenuLog = nullptr;
  QAction* MenuLogOn = nullptr;
  SERIAL_LOG& log() { return *log_; }
  // Chart "Очистить": the concentration series emptied, the span gas kept.
  void ClearChart();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool OpenPort();
  void ReportError(const std::string& text);
  void ShowFailed();
  void FitChart(double now);
  void Message(const std::string& text);

  int port_;
  TZVDConnection* connection_;
  gas::MipexLink link_;
  std::unique_ptr<SERIAL_LOG> log_;
  QTimer* timer_ = nullptr;
  int good_polls_ = 0;
  int polls_ = 0;
  bool settings_written_ = false;
  // The stored width of the command panel, given to it at the first show
  // (0: the layout's own width).
  int stored_panel_width_ = 0;
  QColor lamp_;
  bool lamp_phase_ = false;
};

// Registers "Датчик MIPEX ..." in the devices menu.
void RegisterMipexWindow();

}  // namespace gas_ui
