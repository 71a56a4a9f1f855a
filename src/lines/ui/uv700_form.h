#pragma once
// "Плата UV700": the state of a UV700 lift controller board read over a
// serial link, as six register words of bit lamps (TFrameWord), a picture
// of the lift's state with its hint, and an exchange journal.

#include <QGroupBox>

#include <array>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "lines/uv700_board.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lines {

// One register word: sixteen lamps Led15..Led0 with their labels; a press
// on a lamp toggles its bit.
class TFrameWord final : public QGroupBox {
 public:
  TFrameWord(QWidget* parent, const char* name, const QString& caption);
  void SetValue(uint16_t value);
  uint16_t Value() const { return value_; }
  bool GetBit(int n) const { return (value_ >> n) & 1; }
  void SetBit(int n, bool on);
  void ShowBits();
  void SetBitName(int n, const char* name);
  QLabel* Led(int n) const { return leds_[static_cast<size_t>(n)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  uint16_t value_ = 0;
  std::array<QLabel*, 16> leds_{};
  std::array<QLabel*, 16> names_{};
};

// The longest answer time-out and repeat interval taken (ten minutes).
inline constexpr int64_t kUv700MaxTimeOutMs = 600000;
inline constexpr int64_t kUv700MaxAutoTimeMs = 600000;

class TFUV700 final : public devkit::TPollWindow {
 public:
  TFUV700(QWidget* owner, const std::string& text, uint8_t port_address);
  ~TFUV700() override;

  Uv700Board& board() { return *board_; }
  void Renew();
  // The picture tick (every 500 ms).
  void ShowPicture();
  // "Номер узла" and "Таймаут обмена": a text that is not one whole number
  // in the setting's range is refused with a box that tells the range.
  void AskNode();
  void AskTimeOut();
  // The repeat interval typed into "EditAutoTime", taken when its editing
  // ends; a refused text gives way to the interval in force.
  void TakeAutoTime();
  int auto_time_ms() const { return auto_time_ms_; }
  int picture_index() const { return picture_index_; }
  const std::string& picture_hint() const { return picture_hint_; }

  std::array<TFrameWord*, kUv700Words> Frames{};
  QLabel* Image1 = nullptr;
  QLabel* Led1 = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QLineEdit* EditAutoTime = nullptr;
  QAction* mSkipNoAnswer = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;

 private:
  void SetLiftPicture(int index);

  std::unique_ptr<Uv700Board> board_;
  QTimer* picture_timer_ = nullptr;
  int picture_index_ = -1;
  std::string picture_hint_;
  bool blink_ = false;
  bool green_ = false;
  int auto_time_ms_ = 200;
};

}  // namespace lines
