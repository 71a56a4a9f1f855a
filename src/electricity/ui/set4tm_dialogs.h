#pragma once
// The two dialogs of the SET-4TM02.2 window: "Настройка интерфейса
// электросчетчика" (speed, parity check and channel of the meter's
// interface; OK only when a speed and a parity are chosen) and "Параметры
// поиска" (start address, answer time-out, the speeds and parities a
// search tries).

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class TSet4Par;
class TSet4FindPar;
}  // namespace Ui

class TSet4Par final : public QDialog {
 public:
  explicit TSet4Par(QWidget* owner);
  ~TSet4Par() override;
  // The item index chosen in each group (-1: none).
  int BaudIndex() const;
  int ParityIndex() const;
  int ChannelIndex() const;
  void SelectBaud(int index);
  void SelectParity(int index);
  void SelectChannel(int index);
  Ui::TSet4Par& ui() { return *ui_; }

 private:
  void UpdateOk();
  std::unique_ptr<Ui::TSet4Par> ui_;
};

class TSet4FindPar final : public QDialog {
 public:
  explicit TSet4FindPar(QWidget* owner);
  ~TSet4FindPar() override;
  // Tick exactly the items whose bit is set (bit i for item i).
  void SetBaudMask(uint8_t mask);
  void SetParityMask(uint8_t mask);
  uint8_t GetBaudMask() const;
  uint8_t GetParityMask() const;
  // "Стандартные настройки".
  void ButtonStandartClick();
  Ui::TSet4FindPar& ui() { return *ui_; }

 private:
  std::unique_ptr<Ui::TSet4FindPar> ui_;
};

extern TSet4Par* Set4Par;
extern TSet4FindPar* Set4FindPar;
