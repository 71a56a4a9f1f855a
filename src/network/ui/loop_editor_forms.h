#pragma once
// The editors of one contact loop of the I/O controller: TFEditR for
// controllers up to minor version 3 (five loop types) and TFEditR2 from
// minor version 4 (seven types, with a page of typical settings). Both show
// the code axis as a graph of state bands that the mouse edits; the caller
// reads lower, upper, middle and type after OK.

#include <QDialog>
#include <cstdint>
#include <functional>

class QProgressBar;
class QTimer;

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TLoopGraph;

class TLoopEditorBase : public QDialog {
 public:
  uint8_t Lower() const { return lower_; }
  uint8_t Upper() const { return upper_; }
  uint8_t Middle() const { return middle_; }
  uint8_t Type() const { return type_; }
  bool NewScheme() const { return new_scheme_; }

  void SetLower(uint8_t value);
  void SetUpper(uint8_t value);
  void SetMiddle(uint8_t value);
  // A press on the graph y pixels below its top with the left (or another)
  // button.
  void GraphPress(int y, bool left);
  virtual void StandardClick() = 0;

  QWidget* PaintBox1 = nullptr;
  QLabel* LabelHint = nullptr;
  QSpinBox *UpDownMax = nullptr, *UpDownMid = nullptr, *UpDownMin = nullptr;
  QLabel *LabelMax = nullptr, *LabelMid = nullptr, *LabelMin = nullptr;
  QPushButton* ButtonStandard = nullptr;
  QComboBox* RadioGroupShType = nullptr;
  QPushButton* ButtonOK = nullptr;

 protected:
  TLoopEditorBase(QWidget* owner, bool new_scheme, uint8_t lower, uint8_t upper, uint8_t middle, uint8_t type);
  // The graph and the threshold boxes in one panel.
  QWidget* MakeAdvancedPanel();
  virtual void ThresholdSet() {}
  void Refresh();

  uint8_t lower_, upper_, middle_, type_;
  uint8_t painted_type_;
  bool new_scheme_;
  bool quiet_ = false;
};

class TFEditR final : public TLoopEditorBase {
 public:
  TFEditR(QWidget* owner, uint8_t lower, uint8_t upper, uint8_t middle, uint8_t type);
  void StandardClick() override;
};

class TFEditR2 final : public TLoopEditorBase {
 public:
  TFEditR2(QWidget* owner, uint8_t lower, uint8_t upper, uint8_t middle, uint8_t type);
  void StandardClick() override;
  void TypicalClick(int type);
  int LoopIndex = 0;
  // The loop's measured code now (0..255), or below 0 when there is none:
  // set by the I/O controller test window, whose loops are measured live;
  // the bar of the advanced page then follows it every 300 ms.
  std::function<int(int loop)> LiveCode;
  QProgressBar* ProgressBarLive = nullptr;
  QTimer* TimerLive = nullptr;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabTypical = nullptr;
  QWidget* TabAdvanced = nullptr;
  QComboBox* RadioGroupTypical = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  void ThresholdSet() override;
};
