#pragma once
// TSigMon, "Монитор сигналов": ten strips (TSigBox) of a lift block's
// signals sampled every 100 ms while recording, saved to and read from
// signal files. The sampling, the ring of columns and the file are the
// core's (lift::SigMonitor); the window paints and runs the commands.

#include <QFrame>
#include <QMainWindow>

#include <array>
#include <cstdint>

#include "lift/sig_monitor.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

class TSigBox : public QFrame {
  Q_OBJECT

 public:
  explicit TSigBox(QWidget* parent, const lift::SigStrip* strip);
  void Refresh();  // repaints the paint box, sets the name and hint
  QWidget* PaintBox = nullptr;
  QLabel* Name = nullptr;

 private:
  const lift::SigStrip* strip_;
};

class TSigMon : public QMainWindow {
  Q_OBJECT

 public:
  TSigMon(QWidget* owner, uint8_t line_address, int32_t object_index, uint8_t lift_type);
  ~TSigMon() override;

  lift::SigMonitor& core() { return core_; }
  QTimer* Timer1() const { return timer_; }
  TSigBox* SigBox(int index) const { return boxes_[static_cast<size_t>(index)]; }
  QString StatusText(int panel) const;

  void Timer1Timer();
  void SpeedButtonStartClick();
  void SpeedButtonStopClick();
  void SpeedButtonClearClick();
  void mLiftClick(lift::SigGroup group);
  void mSaveClick();
  void mOpenClick();
  // The proposed name of a save, for the present time.
  std::string ProposedSaveName() const;

  QPushButton* SpeedButtonStart = nullptr;
  QPushButton* SpeedButtonStop = nullptr;
  QPushButton* SpeedButtonClose = nullptr;
  QPushButton* SpeedButtonClear = nullptr;
  QAction* mLift = nullptr;
  QAction* mButtons = nullptr;
  QAction* mOpen = nullptr;
  QAction* mSave = nullptr;
  QAction* mExit = nullptr;
  QLabel* Marker = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void RefreshStrips();
  void SetMenusEnabled(bool enabled);

  lift::SigMonitor core_;
  int32_t object_index_;
  QTimer* timer_ = nullptr;
  std::array<TSigBox*, lift::kSigStripCount> boxes_{};
  std::array<QLabel*, 4> panels_{};
  QMenu* file_menu_ = nullptr;
  QMenu* group_menu_ = nullptr;
  bool busy_ = false;
};

// The open monitor (null when none).
extern TSigMon* SigMon;
