#pragma once
// TTmKeyForm ("Ключ Touch Memory"): edits one key record, its code as 16
// hex digits (last byte first) in EditKey and its name in EditName. OK
// takes a valid code only; after it the edited record is Key().

#include <QDialog>

#include "site/ds1990_key.h"

class QLineEdit;
class QPushButton;

class TTmKeyForm final : public QDialog {
 public:
  explicit TTmKeyForm(QWidget* owner);
  void SetKey(const SDs1990Key& key);
  const SDs1990Key& Key() const { return key_; }
  void BitBtnOKClick();

  QLineEdit *EditKey = nullptr, *EditName = nullptr;
  QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;

 private:
  SDs1990Key key_;
};

// Loads the dialog with a key record: its code in the key box, its owner in
// the name box.
void SetTmKeyFormKey(TTmKeyForm& form, const SDs1990Key& key);
