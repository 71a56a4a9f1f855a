#pragma once
// TModbusFind, "Поиск MODBUS": the register search and the slave search of
// the Modbus tool. The scan runs in modbus::TFindModbusRegThread; its
// reports reach the window as queued calls on the window's thread. The
// window keeps its settings in the section "ModbusFind" of ParamsIni.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modbus/register_search.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class SERIAL_LOG;
class TZVDConnection;

class TModbusFind final : public QDialog {
 public:
  explicit TModbusFind(QWidget* owner);
  ~TModbusFind() override;

  // Handed over by the tool before showing.
  uint8_t slave = 1;
  bool tcp = false;
  SERIAL_LOG* journal = nullptr;
  uint8_t port_address = 1;
  int32_t baud = 19200;
  int32_t parity = 0;
  int32_t stop_bits = 0;
  TZVDConnection* connection = nullptr;  // null: the current connection
  // "Добавить в таблицу регистров": the found addresses and the register
  // type code.
  std::function<void(int32_t type, const std::vector<int32_t>& addresses)> on_add_to_table;

  void FormCreate();
  void FormClose();
  void BitBtnStartClick();
  void BitBtnSlaveStartClick();
  void BitBtnStopClick();
  void Timer1Timer();
  void Timer3Timer();
  void pmAddToTableClick();
  bool Searching() const { return worker_ != nullptr; }
  const std::vector<int32_t>& Found() const { return found_; }

  QTabWidget* PageControl1 = nullptr;
  QLineEdit* EditStart = nullptr;
  QLineEdit* EditEnd = nullptr;
  QLineEdit* EditAdd = nullptr;
  QLineEdit* EditTimeOut = nullptr;
  QComboBox* ComboBoxType = nullptr;
  QCheckBox* CheckBoxFull = nullptr;
  QCheckBox* CheckBoxHex = nullptr;
  QPushButton* BitBtnStart = nullptr;
  QPushButton* BitBtnStop = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QLineEdit* EditSlaveStart = nullptr;
  QLineEdit* EditSlaveEnd = nullptr;
  QLineEdit* EditModbusAdr = nullptr;
  QComboBox* ComboBoxSlaveType = nullptr;
  QLineEdit* EditSlaveTimeOut = nullptr;
  QPushButton* BitBtnSlaveStart = nullptr;
  QPushButton* BitBtnSlaveStop = nullptr;
  QListWidget* ListBoxSlave = nullptr;
  QLabel* LabelRegHeader = nullptr;
  QLabel* LabelSlaveHeader = nullptr;
  QLabel* LabelRegResult = nullptr;
  QLabel* LabelSlaveResult = nullptr;
  QFrame* ShapeOpen = nullptr;
  QFrame* ShapeOpen1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* StatusPanel[3] = {};
  QTimer* Timer1 = nullptr;
  QTimer* Timer3 = nullptr;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  std::unique_ptr<modbus::TFindModbusRegThread> MakeWorker(const modbus::SearchSettings& settings);
  void SetRegisterGroupsEnabled(bool on);
  void Report(modbus::TFindModbusRegThread::Report report, const std::string& text, int32_t value);

  std::unique_ptr<modbus::TFindModbusRegThread> worker_;
  std::vector<int32_t> found_;
  std::vector<QWidget*> register_groups_;
  bool closed_ = false;
};
