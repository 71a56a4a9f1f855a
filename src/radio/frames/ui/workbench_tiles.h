#pragma once
// The workbench's tiles: TFrameTask shows one queued radio command and
// offers its context menu; TFrameMaster shows one master radio block and
// sends master commands. The workbench creates, places and frees them and
// gives them its side through the hooks.

#include <QFrame>
#include <QGroupBox>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radio/task_queue.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

class TFrameTask final : public QGroupBox {
  Q_OBJECT
 public:
  explicit TFrameTask(QWidget* parent);

  // The workbench's side.
  std::function<radio::RF_TASK*(TFrameTask*)> FindTaskOfFrame;
  std::function<const radio::TTDVE_LIST*()> Receivers;
  std::vector<std::string> SiteNames;
  std::function<std::optional<radio::RETRANS_ADDR>(const radio::RETRANS_ADDR&)> ChooseRetrans;
  std::function<void(radio::RF_TASK&)> SendTaskPacket;
  // Message 1433: the workbench deletes the task and this tile.
  std::function<void(TFrameTask*)> DeleteTaskTile;
  std::function<void(radio::RF_TASK&)> ShowTaskPacket;

  QLabel* Image1;
  QLabel* LabelBlockId;
  QLabel* ImageResult;
  QLabel* LabelInfo;
  QProgressBar* ProgressBar1;
  QMenu* PopupMenu1;
  QAction* pmDelTask;
  QMenu* pmRetrans;
  QAction* pmChangeRetrans;
  QAction* pmTimeOut;
  QAction* pmAnyTdve;

  // Rebuilds the menu for the task as it is now (PopupMenu1Popup).
  void PopupMenu1Popup();
  // A receiver item (tag -1: any receiver).
  void pmTdveClick(int tag);
  void pmChangeRetransClick();
  void pmTimeOutClick();
  void pmDelTaskClick();
  void ImageResultClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QAction*> receiver_items_;
};

class TFrameMaster final : public QFrame {
  Q_OBJECT
 public:
  explicit TFrameMaster(QWidget* parent);

  std::function<void(uint8_t kind, uint8_t value, uint32_t ip)> SendMasterCommand;
  std::function<void(uint32_t ip, int counters)> ShowCounters;

  uint8_t ActiveState = 0;
  uint32_t MasterIp = 0;
  std::string MasterIdText;
  std::string FirmwareText;
  int CounterCount = 0;

  void SetActive(uint8_t state);
  void UpdateInfo();
  // "Деактивировать на время...".
  void pmDeActivateTimeClick();

  QFrame* ShapeMaster;
  QLabel* LabelIp;
  QLabel* LabelInfo;
  QMenu* PopupMenu1;

 private:
  void Command(uint8_t kind, uint8_t value);
};
