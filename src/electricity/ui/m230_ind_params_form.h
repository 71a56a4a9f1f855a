#pragma once
// "Параметры индикации" of the Mercury 230 window: four display masks (A+
// and R+ in the automatic and the manual mode), each a frame of six check
// boxes (sum, tariffs 1..4, losses; check box k is mask bit k), and the
// four display times 0..255. The dialog only shows and returns the values.

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QGroupBox;

namespace Ui {
class TM230IParams;
}

class TFrameM230pi final : public QWidget {
 public:
  explicit TFrameM230pi(QWidget* parent = nullptr);
  // Check box k := bit k, k = 0..5.
  void SetMask(uint8_t mask);
  // Bit k := check box k; bits 6 and 7 are 0.
  uint8_t GetMask() const;

  QGroupBox* GroupBox1 = nullptr;
  std::array<QCheckBox*, 6> CheckBoxes{};
};

class TM230IParams final : public QDialog {
 public:
  explicit TM230IParams(QWidget* owner);
  ~TM230IParams() override;

  // The frames in the order of the mask bytes 0, 2, 4, 6 and the four
  // up-down controls in the order of the time bytes.
  std::array<TFrameM230pi*, 4> Frames() const;
  std::array<int, 4> Positions() const;
  void SetPositions(const std::array<uint8_t, 4>& times);
  Ui::TM230IParams& ui() { return *ui_; }

 private:
  std::unique_ptr<Ui::TM230IParams> ui_;
};

// The dialog while the command runs.
extern TM230IParams* M230IParams;
