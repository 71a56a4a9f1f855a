#pragma once
// TFnvmeDef ("Заводские установки ФНВ-МЕ"): proposes a controller's serial
// number (the last one used + 1, or the number just taken from the FTP
// registry, which must be used) and its IP address; OK keeps both as the
// last used ones (section "FnvmeDef": Num, IP).

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TFnvmeDef final : public QDialog {
 public:
  // number: one taken from the FTP registry, 0 for none.
  TFnvmeDef(QWidget* owner, uint16_t number);
  void FormCreate();
  void BitBtnOKClick();
  void UpDownIpClick(bool up);
  int Number() const;
  std::string Ip() const;

  QLabel* LabelPrev = nullptr;
  QSpinBox* EditNum = nullptr;
  QLineEdit* EditIp = nullptr;
  QToolButton *UpIp = nullptr, *DownIp = nullptr;
  QPushButton* BitBtnOK = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  uint16_t number_;
};
