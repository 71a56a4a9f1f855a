#pragma once
// The two small dialogs of the Modbus variables window: "Переменная MODBUS"
// (a variable's register type, address, count and description) and
// "Запись MODBUS" (the address and value or values of a write command).
// Modal dialogs of the Modbus windows run through foundation::ExecModal
// (foundation/ui/modal_runner.h), so that a test can fill them in instead of
// entering an event loop.

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// "Переменная MODBUS". Its fields come from and go back to the section
// "ModbusAdr" of ParamsIni (on creation and on closing by either button).
class TModbusAdr final : public QDialog {
 public:
  explicit TModbusAdr(QWidget* owner);
  ~TModbusAdr() override;

  void FormCreate();
  void FormClose();
  // The label beside the address shows it in the other notation.
  void EditAdrChange();

  int RegisterType() const;
  void SetRegisterType(int type);

  QButtonGroup* RadioGroup = nullptr;
  QLineEdit* EditAdr = nullptr;
  QLabel* LabelAdr = nullptr;
  QLineEdit* EditCnt = nullptr;
  QLineEdit* EditStr = nullptr;
};

// "Запись MODBUS": the single layout (one or two values) or the multi layout
// (a memo of values).
class TFormWrModbus final : public QDialog {
 public:
  explicit TFormWrModbus(QWidget* owner);

  void SetMultiLayout();
  void ShowSecondValue();

  QLabel* LabelAdr = nullptr;
  QLineEdit* EditAdr = nullptr;
  QWidget* PanelSingle = nullptr;
  QLabel* LabelVal = nullptr;
  QLineEdit* EditVal = nullptr;
  QLabel* LabelVal1 = nullptr;
  QLineEdit* EditVal1 = nullptr;
  QWidget* PanelMulti = nullptr;
  QPlainTextEdit* Memo = nullptr;
};

// "Чтение записи файла": file number, record number and register count of a
// function 20 read. The values come from and go back to the section
// "FormFileRecord" of ParamsIni.
class TFormFileRecord final : public QDialog {
 public:
  explicit TFormFileRecord(QWidget* owner);
  ~TFormFileRecord() override;

  // The decimal values of the edits (0 for a text without digits).
  int FileNumber() const;
  int RecordNumber() const;
  int RegisterCount() const;

  QLineEdit* EditFileNum = nullptr;
  QLineEdit* EditRecNum = nullptr;
  QLineEdit* EditRegCnt = nullptr;
};
