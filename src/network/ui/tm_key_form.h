#pragma once
// TTmKeyForm ("Ключ TOUCH MEMORY"): enters or changes one touch-memory key,
// its code as 16 hex digits (last byte first) in EditKey and its owner in
// EditName. Every change of an edit goes into the key record at once; the
// lamp beside the code is lime and OK enabled only while the code is a
// valid key code. The opener fills the dialog with SetKey and reads Key()
// after OK; nothing is exchanged with a device here.

#include <QDialog>

#include "site/ds1990_key.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TTmKeyForm final : public QDialog {
 public:
  // The key record starts cleared.
  explicit TTmKeyForm(QWidget* owner);
  // The opener's key into the record and both edits (which runs the two
  // change handlers, so the lamp and OK show that key's state at once).
  void SetKey(const SDs1990Key& key);
  const SDs1990Key& Key() const { return key_; }
  // OK: closes with the record when the code is valid (the button is
  // disabled otherwise).
  void BitBtnOKClick();

  // The handlers, by their names in the dialog's design.
  void EditKeyChange();
  void EditNameChange();
  void FormResize();

  // True while the lamp shows a valid code.
  bool CodeValid() const { return valid_; }

  QLineEdit *EditKey = nullptr, *EditName = nullptr;
  QWidget* ShapeOK = nullptr;  // the lamp: lime for a valid code, red otherwise
  QLabel* Image1 = nullptr;
  QWidget* ButtonPanel = nullptr;
  QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SDs1990Key key_;
  bool valid_ = false;
};

// Loads the dialog with a key record: its code in the key box, its owner in
// the name box.
void SetTmKeyFormKey(TTmKeyForm& form, const SDs1990Key& key);
