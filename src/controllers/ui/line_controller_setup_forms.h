#pragma once
// Modal setup windows of the line controllers ФНВ-Т/М, ФНВ-Т2 and
// ФНВ-М/МЕ for one line address. The ФНВ-Т/М window's "     &Сканер порога"
// sets ScannerRequested and closes; its caller then opens the threshold
// scanner on the same address.

#include <QDialog>

#include <cstdint>

class QPushButton;

namespace controllers_ui {

class LineControllerSetupForm : public QDialog {
 public:
  LineControllerSetupForm(QWidget* owner, const char* model, uint32_t line_address, bool with_scanner);

  uint32_t LineAddress() const { return line_address_; }

  bool ScannerRequested = false;
  QPushButton* ScanerButton = nullptr;
  QPushButton* CloseButton = nullptr;

 private:
  uint32_t line_address_;
};

}  // namespace controllers_ui

class TFnvTMSetupForm final : public controllers_ui::LineControllerSetupForm {
 public:
  TFnvTMSetupForm(QWidget* owner, uint32_t line_address);
};

class TFnvT2SetupForm final : public controllers_ui::LineControllerSetupForm {
 public:
  TFnvT2SetupForm(QWidget* owner, uint32_t line_address);
};

class TFnvmSetupForm final : public controllers_ui::LineControllerSetupForm {
 public:
  TFnvmSetupForm(QWidget* owner, uint32_t line_address);
};
