#pragma once
// "ЛБН8": the eight-contact line block's test window -- the contacts, the
// lid, the Touch Memory contact and the line voltage. "Настройки" closes it
// with the OK result.

#include <array>
#include <cstdint>
#include <string>

#include "lines/lbn8_test.h"
#include "lines/ui/line_block_form.h"

class QLabel;
class QPushButton;

class TLbn8TestForm : public TLineBlockForm {
 public:
  TLbn8TestForm(QWidget* owner, uint8_t address);
  ~TLbn8TestForm() override;

  void TimerTimer() override;
  const lines::Lbn8Test& core() const { return core_; }

  // Names contact n (0..7) in place of "Контакт n+1".
  void SetContactCaption(int n, const std::string& text);

  std::array<QLabel*, 8> K{};  // the contact pictures
  std::array<QLabel*, 8> KCaption{};
  QPixmap ONImage;
  QPixmap OFFImage;
  QLabel* ULabel = nullptr;
  QLabel* TamperLabel = nullptr;
  QLabel* LabelTM = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  lines::Lbn8Test core_;
};

extern TLbn8TestForm* Lbn8TestForm;
