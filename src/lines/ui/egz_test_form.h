#pragma once
// The ЕГЗ detectors' windows: "ЕГЗ" of the pair detector (TEgzTestForm) and
// of the later two-channel sensor (TEgz2sTst) -- both channels and their
// thresholds on a scrolling chart, the thresholds set with vertical track
// bars, the trigger lamps, temperature and line voltage; the two-channel
// window adds the DC offsets, the poll log with the event history, and the
// digital gain setting.

#include <cstdint>

#include "lines/egz_test.h"
#include "lines/ui/level_chart.h"
#include "lines/ui/line_block_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

class TEgzFormBase : public TLineBlockForm {
 public:
  void TimerTimer() override;
  const lines::EgzTest& core() const { return core_; }
  lines::EgzTest& core() { return core_; }

  lines::LevelChart* OpdChart = nullptr;
  QLabel* TempLabel = nullptr;
  QLabel* ULabel = nullptr;  // "ULINE" in the two-channel window
  QLabel* LALabel = nullptr;
  QLabel* LCLabel = nullptr;
  QLabel* RALabel = nullptr;
  QLabel* RCLabel = nullptr;
  QLabel* LPorogLabel = nullptr;
  QLabel* RPorogLabel = nullptr;
  QLabel* SL = nullptr;  // "srL" in the two-channel window
  QLabel* SR = nullptr;  // "srR"
  QSlider* LTrackBar = nullptr;
  QSlider* RTrackBar = nullptr;

 protected:
  TEgzFormBase(QWidget* owner, uint8_t address, bool two_channel);
  // The channel and threshold widgets in a layout of the state page.
  QWidget* BuildStatePanel(QWidget* parent);
  // The block's opening read and the caption it gives.
  void OpenTakingEvents();
  virtual void Show();
  void ShowThresholds();
  lines::EgzTest core_;

 private:
  uint32_t thresholds_shown_ = 0;
};

class TEgzTestForm : public TEgzFormBase {
 public:
  TEgzTestForm(QWidget* owner, uint8_t address);
  ~TEgzTestForm() override;
  QCheckBox* CB3D = nullptr;
};

class TEgz2sTst : public TEgzFormBase {
 public:
  TEgz2sTst(QWidget* owner, uint8_t address);
  ~TEgz2sTst() override;

  void READClick();
  void SAVE_ZUMClick();

  QTabWidget* Pages = nullptr;
  QLabel* UDC1 = nullptr;
  QLabel* UDC2 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QCheckBox* STOP = nullptr;
  QPushButton* READ = nullptr;
  lines::LevelChart* HistoryChart = nullptr;
  QGroupBox* ZUM = nullptr;
  QRadioButton* ZumItems[3] = {};
  QCheckBox* SV = nullptr;
  QPushButton* SAVE_ZUM = nullptr;

 protected:
  void Show() override;

 private:
  void ShowGain();

  uint64_t log_shown_ = 0;  // the core's lines written when the list was last filled
};

extern TEgzTestForm* EgzTestForm;
extern TEgz2sTst* Egz2sTst;
