#pragma once
// "Расположение радиоустройств": a plan of a building on which the engineer
// places floor radio blocks heard by the workbench and radio devices; every
// 2 s each device with a fresh packet is put where the rings of its levels
// around the receivers overlap most. The workbench owns the window, hands
// it a copy of every packet (its ring and message 1036) and closes it with
// itself. While it exists the program-wide RadioPos points to it.

#include <QWidget>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/received_packet.h"
#include "radionet/positions/position_map.h"
#include "radionet/positions/positions_workbench.h"

class QAction;
class QImage;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPainter;
class QPoint;
class QTimer;
class SERIAL_LOG;
class TFastIniFile;
class TFrameGraph;

class TRadioPos final : public QWidget {
 public:
  // `ini`: the per-window settings file (ParamsIni when null); `data_folder`:
  // where "Radio.log" goes; `started_for_window`: the program was started
  // with "-radiopos" (its close then closes the workbench).
  TRadioPos(QWidget* owner, radionet_positions::PositionsWorkbench& bench, TFastIniFile* ini = nullptr,
            const std::string& data_folder = {}, bool started_for_window = false);
  ~TRadioPos() override;

  // The workbench's hand-over: into the ring, then message 1036.
  void PushPacket(const BUFFER_PACKET& packet);
  // Message 1036: one packet out of the ring.
  void ProcessPacket();
  // The 500 ms tick; every fourth estimates.
  void Timer1Timer();
  // The plan as the window paints it (its size: the plan area's).
  const QImage& FormPaint();

  radionet_positions::MAP_TDVE& AddTdveToMap(const TTDVE& info, float scale);
  radionet_positions::MAP_BLOCK& AddBlockToMap(uint32_t id24, float scale, int kind);
  void RefreshBlockList();
  void SetBlockPictures();

  void pmSetupClick();
  void pmAddTdveClick();
  void pmAddBlockClick();
  void pmRemoveClick(const radionet_positions::MAP_TDVE* receiver);
  void pmRemoveBlockClick(const radionet_positions::MAP_BLOCK* block);
  void pmRemoveIndexClick();
  void pmNoSelectClick();
  void pmLocateClick();
  void mLinkClick();

  // Where the next receiver is put (the last mouse position over
  // the plan, in pixels).
  void SetMousePosition(int x, int y) { mouse_x_ = x; mouse_y_ = y; }

  radionet_positions::MAP_TDVE_LIST receivers;
  radionet_positions::MAP_BLOCK_LIST blocks;
  radio::LevelDistanceTable calibration{};
  radionet_positions::RadioPosSettings settings;
  std::vector<uint32_t> shown_ids;
  std::vector<uint32_t> collected_ids;
  std::vector<int> collected_kinds;
  bool heard = false;
  bool packet_flag = false;

  QWidget* Plan;
  QWidget* PanelCtrl;
  QLabel* ImageLed;
  QLabel* LabelIdCount;
  QListWidget* ListBoxId;
  QLabel* LabelMapCount;
  QListWidget* ListBoxMapRadioBlock;
  QWidget* PanelGraph;
  TFrameGraph* Graph = nullptr;
  std::array<QLabel*, 4> StatusBar1{};
  QTimer* Timer1;
  QMenuBar* MainMenu1;
  QAction* mSetup;
  QAction* mLink;
  QAction* mExit;
  QMenu* PopupMenu1;
  QAction* pmSetup;
  QAction* pmAddTdve;
  QMenu* PopupMenuId;
  QAction* pmAddBlock;
  QMenu* PopupMenuMap;
  QAction* pmRemoveIndex;
  QAction* pmNoSelect;
  QAction* pmLocate;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildForm();
  void BuildMenus();
  void FormCreate();
  void FormClose();
  void LoadBackground();
  void ApplyPanels();
  int SelectedBlock() const;
  void PaintPlan(QPainter& painter, int width, int height);
  void PicturePopup(const char* menu_name, const char* item_name, const QPoint& at, std::function<void()> remove);

  radionet_positions::PositionsWorkbench& bench_;
  TFastIniFile* ini_;
  bool started_for_window_;
  RECEIVED_PACKETS queue_;
  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<QImage> plan_;
  std::unique_ptr<QImage> background_;
  int tick_ = 0;
  int picture_counter_ = 0;
  int mouse_x_ = 0;
  int mouse_y_ = 0;
  bool closing_ = false;
};

// The window while it exists, else null.
extern TRadioPos* RadioPos;

namespace radionet_positions_ui {
// The workbench's "Окно положения радиоустройств": the existing window shown
// and brought to the front, or a new one owned by `owner`.
TRadioPos* ShowRadioPos(QWidget* owner, radionet_positions::PositionsWorkbench& bench, bool started_for_window,
                        TFastIniFile* ini = nullptr, const std::string& data_folder = {});
}  // namespace radionet_positions_ui
