#pragma once
// Small dialogs of the talk-unit windows: the choice of a slave controller
// ("ВТИ") and the line threshold of a passenger unit ("Выбор порога УЛЗ
// ЛЗИ").

#include <QDialog>

#include <cstdint>
#include <vector>

class QListWidget;
class QPushButton;
class QRadioButton;

// "ВТИ": a list of slave controller addresses; OK with the chosen one.
class TFormSelVti final : public QDialog {
 public:
  explicit TFormSelVti(QWidget* owner);
  // "Адрес " + address for each; the preferred address selected, else the
  // first line.
  void Fill(const std::vector<uint8_t>& addresses, uint8_t preferred);
  // The selected line's address, 0 when none.
  uint8_t SelectedAddress() const;

  QListWidget* ListBox1 = nullptr;
  QPushButton* Button1 = nullptr;
};

// The threshold items: index i stands for the threshold byte 8 x i.
class TFormPorogLzi final : public QDialog {
 public:
  explicit TFormPorogLzi(QWidget* owner);
  void SetThreshold(uint8_t threshold);
  // 8 x the chosen index; "0.0" gives 24.
  uint8_t GetThreshold() const;
  int SelectedIndex() const;

  QRadioButton* Items[32] = {};
  QPushButton* ButtonSetPorog = nullptr;
};

// The threshold byte of an item index, as GetThreshold gives it.
uint8_t LziThresholdOfIndex(int index);
