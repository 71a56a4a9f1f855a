/*
 * Asks for a password in a small modal dialog and hands the text back to the caller without
 * judging it. A single process-wide string links one dialog to the next: the constructor fills the
 * field from it and closing writes the field back.
 */
#include "engineering/ui/zib_pass_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"

namespace engineering_ui {

// The function-local static is created on first use and shared by all dialogs. It is returned by
// reference so that done() can assign to it.
std::string& TFormZibPass::Remembered() {
  static std::string text;
  return text;
}

TFormZibPass::TFormZibPass(QWidget* owner) : QDialog(owner) {
  setObjectName("FormZibPass");
  setWindowTitle(foundation::U("Пароль доступа"));
  // No title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(foundation::U("Введите пароль доступа,"), this));
  root->addWidget(new QLabel(foundation::U("заданный в настройках прибора..."), this));
  EditPass = new QLineEdit(this);
  EditPass->setObjectName("EditPass");
  EditPass->setEchoMode(QLineEdit::Password);
  EditPass->setText(foundation::U(Remembered()));
  root->addWidget(EditPass);
  CheckBoxShow = new QCheckBox(foundation::U("Показать"), this);
  CheckBoxShow->setObjectName("CheckBoxShow");
  root->addWidget(CheckBoxShow);
  auto* buttons = new QHBoxLayout;
  ButtonOK = new QPushButton(foundation::U("ОК"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  root->addLayout(buttons);
  // Only the echo mode changes, so the typed text survives switching between hidden and shown.
  connect(CheckBoxShow, &QCheckBox::toggled, this,
          [this](bool on) { EditPass->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  EditPass->setFocus();
}

std::string TFormZibPass::Text() const { return EditPass->text().toStdString(); }

// QDialog's accept() and reject() both end here, so this one override covers OK, Cancel and the
// Esc key. The text is saved before the base class finishes the dialog.
void TFormZibPass::done(int result) {
  // Kept whichever way the dialog closes.
  Remembered() = Text();
  QDialog::done(result);
}

// The password argument is overwritten on cancel too, so a caller has to look at the return value
// before using it.
bool AskZibPassword(QWidget* owner, std::string& password) {
  TFormZibPass dialog(owner);
  const int result = foundation::ExecModal(dialog);
  password = dialog.Text();
  return result == QDialog::Accepted;
}

}  // namespace engineering_ui
