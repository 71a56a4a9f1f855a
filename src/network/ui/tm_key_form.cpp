#include "network/ui/tm_key_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "foundation/dialog_seam.h"
#include "platform/codepage.h"
#include "foundation/ui/qt_text.h"

TTmKeyForm::TTmKeyForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TmKeyForm");
  setWindowTitle(foundation::U("Ключ Touch Memory"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(foundation::U("Код ключа:"), this), 0, 0);
  EditKey = new QLineEdit(this);
  EditKey->setObjectName("EditKey");
  EditKey->setMaxLength(16);
  grid->addWidget(EditKey, 0, 1);
  grid->addWidget(new QLabel(foundation::U("Имя ключа:"), this), 1, 0);
  EditName = new QLineEdit(this);
  EditName->setObjectName("EditName");
  EditName->setMaxLength(63);
  EditName->setMinimumWidth(280);
  grid->addWidget(EditName, 1, 1);
  auto* buttons = new QHBoxLayout;
  BitBtnOK = new QPushButton("OK", this);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(foundation::U("Отмена"), this);
  BitBtnCancel->setObjectName("BitBtnCancel");
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTmKeyForm::SetKey(const SDs1990Key& key) {
  key_ = key;
  EditKey->setText(foundation::U(Ds1990CodeToHex(key.code)));
  const size_t length = strnlen(key.name, SDs1990Key::kNameSize);
  EditName->setText(foundation::U(cp::Cp1251ToUtf8(std::string_view(key.name, length))));
}

void SetTmKeyFormKey(TTmKeyForm& form, const SDs1990Key& key) { form.SetKey(key); }

void TTmKeyForm::BitBtnOKClick() {
  uint8_t code[8];
  if (!ParseDs1990Code(code, EditKey->text().toStdString())) {
    DialogRequest request;
    request.caption = "ВНИМАНИЕ";
    request.text = "Неверный код ключа (ошибка CRC)...";
    request.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(request);
    return;
  }
  std::copy_n(code, 8, key_.code);
  key_.SetName(EditName->text().toStdString());
  accept();
}
