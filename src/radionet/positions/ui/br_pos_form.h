#pragma once
// "Положение объектов": follows a person who wears a radio key fob on a
// hard hat. The window runs its own TDV-E worker on the current controller
// connection, which polls exactly the line addresses of the floor radio
// blocks placed on its plan and hands over every packet they heard; from
// the levels at which they hear the chosen key fob the window estimates
// where it is and moves a hard-hat picture towards it at a limited speed,
// turned by the fob's acceleration. Opened modally by the line search's
// test of a TDV-E with Ctrl and Alt held; while it exists the program-wide
// BrPos points to it.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "radio/levels.h"
#include "radio/received_packet.h"
#include "radionet/positions/object_positions.h"

class QImage;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPainter;
class QPushButton;
class QTimer;
class SERIAL_LOG;
class TFastIniFile;
class TFrameGraph;
class TZVDConnection;
namespace radio_tdve {
class TThreadTdvE;
}

class TBrPos final : public QDialog {
 public:
  // `connection`: the current connection when null; `ini`: ParamsIni when
  // null; `data_folder`: where "ТДВ-Э.log" goes (the data folder when
  // empty); `poll_period_ms`: the worker's poll period.
  TBrPos(QWidget* owner, int site_index, TZVDConnection* connection = nullptr, TFastIniFile* ini = nullptr,
         const std::string& data_folder = {}, uint32_t poll_period_ms = 1000);
  ~TBrPos() override;

  // One line command to the window's own address (0); the link quality
  // follows it.
  bool LineCommand(uint8_t data, uint8_t command);
  // Message 1025: one packet out of the queue.
  void ProcessPacket();
  // Message 1032: the end of a poll cycle.
  void TakeKeyFobRecords();
  void Timer1Timer();
  // The plan as the paint box shows it (estimates first).
  QImage RenderPlan();
  void pmSetupClick();
  void SpeedButtonCloseClick() { close(); }
  void ListBoxBrelokIdClick();
  // Arrow keys with the mouse at (x, y) of the paint box.
  bool MoveReceiverUnderMouse(int key, int mouse_x, int mouse_y);
  void SetPollAddresses();

  radionet_positions::TDVE_LIST receivers;
  radionet_positions::ObjectSettings settings;
  radionet_positions::ObjectEstimator estimator;
  radio::LevelDistanceTable calibration{};
  std::vector<uint32_t> listed_keys;
  float link_quality = 0;
  bool packet_flag = false;
  // The hat picture of the last paint (-1: none drawn).
  int hat_picture = -1;
  radio_tdve::TThreadTdvE* worker() const { return worker_.get(); }
  SERIAL_LOG* log() const { return log_.get(); }

  QWidget* PaintBox1;
  QWidget* PanelCtrl;
  QLabel* ImageLed;
  QListWidget* ListBoxBrelokId;
  QPushButton* SpeedButtonSetup;
  QPushButton* SpeedButtonClose;
  QWidget* PanelGraph;
  TFrameGraph* Graph = nullptr;
  std::array<QLabel*, 4> StatusBar1{};
  QTimer* Timer1;
  QMenu* PopupMenu1;
  QAction* pmSetup;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void FormCreate();
  void FormClose();
  void LoadBackground();
  void PaintBox1Paint(QPainter& painter, int width, int height);
  std::optional<uint32_t> ChosenKey() const;

  int site_index_;
  TZVDConnection* connection_;
  TFastIniFile* ini_;
  uint32_t poll_period_ms_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool marked_busy_ = false;
  uint8_t answer_[2] = {0, 0};
  RECEIVED_PACKETS queue_;
  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<QImage> background_;
  std::unique_ptr<radio_tdve::TThreadTdvE> worker_;
  bool closed_ = false;
};

// The window while it exists, else null.
extern TBrPos* BrPos;

namespace radionet_positions_ui {
// The line search's test of a TDV-E with Ctrl and Alt held: the window
// shown modally on the current connection; its modal result.
int ShowObjectPositions(QWidget* owner, int32_t site_index, uint8_t line_address);
}  // namespace radionet_positions_ui
