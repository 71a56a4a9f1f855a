#pragma once
// "ОКВ": the ОКВ line unit's set-up window -- the transmission and the two
// outputs with their power, level, voltage, current, noise and receive
// threshold, the diagnostics, the reflection graph of a cable, the channel
// noise and the crosstalk. The unit's core (lines/okv_setup.h) does the
// exchanges; operator actions are requests the next tick carries out.

#include <array>
#include <cstdint>

#include "lines/okv_setup.h"
#include "lines/ui/line_block_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;

class TOkvSetupForm : public TLineBlockForm {
 public:
  TOkvSetupForm(QWidget* owner, uint8_t address);
  ~TOkvSetupForm() override;

  void TimerTimer() override;
  void ShowAll();
  lines::OkvSetup& core() { return core_; }

  void POWER1Click();
  void SetZeroClick();
  void NOISE1Click();
  void POR_SOS1Change(int output, int position);
  void TERMClick(QCheckBox* box);
  // The cursor readings of the graph at (x, y).
  void PaintBox1MouseMove(int x, int y);

  QTabWidget* PageControl = nullptr;
  QWidget* MainPage = nullptr;
  QWidget* ReflectionPage = nullptr;
  QWidget* QualityPage = nullptr;
  QLabel* I_TRANS = nullptr;
  QLabel* I_DIR1 = nullptr;
  QLabel* I_DIR2 = nullptr;
  QCheckBox* TRANS = nullptr;
  QCheckBox* TERM = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  std::array<QCheckBox*, 2> POWER{};
  std::array<QCheckBox*, 2> HiAMP{};
  std::array<QLabel*, 5> AD{};
  std::array<QLabel*, 2> NOISE{};
  std::array<QLabel*, 2> Val_SOS{};
  std::array<QSlider*, 2> POR_SOS{};
  std::array<QLabel*, 4> Shape{};  // yellow and lime bars of each output
  QLabel* L220 = nullptr;
  std::array<QLabel*, 8> S{};
  std::array<QLabel*, 8> LS{};
  QPushButton* SetZero = nullptr;
  QWidget* PaintBox1 = nullptr;
  QLabel* SCAN_PR = nullptr;
  QLabel* Lx = nullptr;
  QLabel* Ldist = nullptr;
  QLabel* Ly = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* BPN = nullptr;
  QPushButton* BNOISE = nullptr;
  std::array<QLabel*, 2> LpN{};
  std::array<QLabel*, 2> LN{};
  QLabel* Pilot = nullptr;
  QLabel* DBG = nullptr;
  QPushButton* BitBtn1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintGraph();
  lines::OkvSetup core_;
  bool showing_ = false;
};

extern TOkvSetupForm* OkvSetupForm;
