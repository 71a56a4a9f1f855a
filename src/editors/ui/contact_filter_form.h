#pragma once
// TLbnParamForm ("Для всех ЛБН"): the contact filter and the smoke filter
// chosen once for all contact hubs of an equipment table; the caller applies
// the byte to its hub rows.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPushButton;

class TLbnParamForm : public QDialog {
  Q_OBJECT

 public:
  // The boxes start from the bits of `*filters` (0x20 contact filter, 0x40
  // smoke filter); OK writes the ticked bits back, Cancel leaves it alone.
  TLbnParamForm(QWidget* owner, uint8_t* filters);

  void OkClick();

  QCheckBox* ContactBox = nullptr;
  QCheckBox* SmokeBox = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  uint8_t* filters_;
};
