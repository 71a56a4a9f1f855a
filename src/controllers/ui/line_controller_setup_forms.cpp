/*
 * Builds the setup dialogs of three controller models from one base class, which lays out the
 * caption, an optional scanner button and a close button. The derived classes only supply the
 * model text and an object name. The dialog does not open the scanner itself: it leaves a flag for
 * the caller to read once the dialog has ended.
 */
#include "controllers/ui/line_controller_setup_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace controllers_ui {

LineControllerSetupForm::LineControllerSetupForm(QWidget* owner, const char* model, uint32_t line_address,
                                                 bool with_scanner)
    : QDialog(owner), line_address_(line_address) {
  setWindowTitle(QString::fromUtf8("Настройка %1, адрес %2").arg(QString::fromUtf8(model)).arg(line_address));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(windowTitle(), this);
  caption->setObjectName("CaptionLabel");
  layout->addWidget(caption);
  auto* buttons = new QHBoxLayout;
  if (with_scanner) {
    // Created only on request, so ScanerButton stays null in a dialog made without the scanner.
    ScanerButton = new QPushButton(QString::fromUtf8("     &Сканер порога"), this);
    ScanerButton->setObjectName("ScanerButton");
    connect(ScanerButton, &QPushButton::clicked, this, [this] {
      // Set before accept() ends the dialog, so the caller finds it ready. Closing goes through
      // reject() and leaves it false.
      ScannerRequested = true;
      accept();
    });
    buttons->addWidget(ScanerButton);
  }
  buttons->addStretch();
  CloseButton = new QPushButton(QString::fromUtf8("Закрыть"), this);
  CloseButton->setObjectName("CloseButton");
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
}

}  // namespace controllers_ui

TFnvTMSetupForm::TFnvTMSetupForm(QWidget* owner, uint32_t line_address)
    : LineControllerSetupForm(owner, "ФНВ-Т/М", line_address, true) {
  setObjectName("FnvTMSetupForm");
}

TFnvT2SetupForm::TFnvT2SetupForm(QWidget* owner, uint32_t line_address)
    : LineControllerSetupForm(owner, "ФНВ-Т2", line_address, true) {
  setObjectName("FnvT2SetupForm");
}

TFnvmSetupForm::TFnvmSetupForm(QWidget* owner, uint32_t line_address)
    : LineControllerSetupForm(owner, "ФНВ-М/МЕ", line_address, true) {
  setObjectName("FnvmSetupForm");
}
