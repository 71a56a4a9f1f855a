#pragma once
// TSigMon, "Монитор сигналов": ten strips (TSigBox) of a lift block's
// signals sampled every 100 ms while recording, saved to and read from
// signal files. The sampling, the ring of columns and the file are the
// core's (lift::SigMonitor); the window paints and runs the commands. It is
// a modeless window on the poll-window frame: the commissioning window that
// opens it holds the connection, so a tick waits only while one of that
// window's operations runs on the link.

#include <QFrame>

#include <array>
#include <cstdint>

#include "devkit/ui/poll_window.h"
#include "lift/sig_monitor.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

class TSigBox : public QFrame {
  Q_OBJECT

 public:
  explicit TSigBox(QWidget* parent, const lift::SigStrip* strip);
  void Refresh();  // repaints the paint box, sets the name and hint
  // The least width of the name column; the width the shown name needs;
  // the name column (and the strip) made `room` wide.
  static constexpr int kNameRoom = 169;
  int NameWidth() const;
  void SetNameRoom(int room);
  QWidget* PaintBox = nullptr;
  QLabel* Name = nullptr;

 private:
  const lift::SigStrip* strip_;
};

class TSigMon : public devkit::TPollWindow {
  Q_OBJECT

 public:
  TSigMon(QWidget* owner, uint8_t line_address, int32_t object_index, uint8_t lift_type);
  ~TSigMon() override;

  lift::SigMonitor& core() { return core_; }
  QTimer* Timer1() const { return PollTimer(); }
  TSigBox* SigBox(int index) const { return boxes_[static_cast<size_t>(index)]; }
  QString StatusText(int panel) const;

  // One tick: a sample of every strip while recording.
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
  void Tick() override { Timer1Timer(); }
  // The commissioning window's operations on the link come first.
  bool ConnectionBusy() const override;
  // However the window ends (Закрыть, Escape, &Выход): a recording is
  // stopped, the placement saved and SigMon cleared.
  void FormClose() override;

 private:
  void RefreshStrips();
  void SetMenusEnabled(bool enabled);

  lift::SigMonitor core_;
  int32_t object_index_;
  std::array<TSigBox*, lift::kSigStripCount> boxes_{};
  QMenuBar* menu_bar_ = nullptr;
  QMenu* file_menu_ = nullptr;
  QMenu* group_menu_ = nullptr;
};

// The open monitor (null when none).
extern TSigMon* SigMon;
