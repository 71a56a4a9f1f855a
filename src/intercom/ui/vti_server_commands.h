#pragma once
// The talk-unit window's commands that connect the train to the outside:
// the dispatch link with its window and the server's talk requests, the
// packet statistics, the train configuration received from the server and
// the playback of a PC sound file through the controller. The menu
// "Выполнить" of the window carries them.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "intercom/central_dispatch.h"
#include "intercom/train_config.h"
#include "intercom/vti_thread.h"

class QAction;
class QTimer;
class VtiPlaybackChart;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;
class QDialog;
class QMenu;
class TFormVti;
class TFormPackStat;
namespace audio {
class MLAWFILE;
}

class VtiServerCommands final : public QObject, public intercom::CdpWindow {
 public:
  explicit VtiServerCommands(TFormVti* form);
  ~VtiServerCommands() override;
  // The window closes: the link stops, its windows close and the panel list
  // is kept in "Default.srv".
  void Close();

  // intercom::CdpWindow (the link thread)
  void Synchronize(const std::function<void()>& call) override;
  void ShowCdpText(const std::string& text) override;
  void HandleCdpMessage(const std::string& text) override;
  void SendPositionToCdp() override;
  void CdpLinkFinished() override;

  // The worker's side.
  void PostCdpLine(const std::string& line);
  bool CdpWindowOpen() const;

  void StartCdpLink();
  void StopCdpLink();
  void mFromServerClick();
  void ShowStatistic(bool received);
  void mPlayMlawClick();
  void StartVtiPlayback();
  // SpeedButtonPlayChart: the loaded sound, or the stored file, else the
  // file choice.
  void PlayChartClick();
  void mStopPlayMLawClick();
  // "Воспроизвести звуковой файл на ЛЗИ ...": the units chosen, job 38.
  void mPlaySoundOnLziClick();
  // Job 38 started (3) or ended (4): the playback window opens or closes.
  void OnPlaybackState(int code);
  void SetPlaybackControl(int code);
  // A talk recording's level (0..255) with the recorded time; -1 ends it and
  // hides both.
  void ShowRecordLevel(int level);
  // The sound-test panel: SD playback of `number` on the ticked outputs
  // (0x80 an SD file, 0x40 the public-address system, 0x20 the cab); 0, 0
  // stops it.
  void PlaySd(uint16_t number);
  void StopSd();
  // "Дистанционный разговор...": the settings dialog; after OK the talk
  // settings go into the worker.
  void mDistSpeakSetupClick();
  // "Начать дистанционный разговор" with the unit of the grid's row (0: the
  // controller of the leading cab): job 39 and its talk window.
  void StartDistSpeak(int row);
  // The settings dialog, then its values into the worker after OK.
  void ApplySetupDialog();
  // Runs a modal dialog (tests answer it).
  std::function<int(QDialog&)> RunModal;
  // The controller's firmware minor number is known: the dispatch link and
  // the packet statistics are offered from 25 on.
  void EnableServerMenus(uint8_t minor);
  // "Начать дистанционный разговор" joins the unit list's pop-up menu after
  // `after`.
  void AddToUnitMenu(QMenu* popup, QAction* after);
  // The train's panel list goes into (41) or comes from (42) the controller
  // at `address` (0: the one on the serial line).
  void WritePanelList(uint8_t address);
  void ReadPanelList(uint8_t address);
  // The worker has written (`written`) or read the list: the configuration
  // window shows the controller (and a read list), a box the result.
  void OnPanelListDone(uint8_t address, bool ok, bool written);
  std::vector<uint8_t> ListSlaveVtis() const;

  intercom::VTI_TRAIN_PU_LIST TrainPanels;
  std::shared_ptr<audio::MLAWFILE> SoundFile;
  // The last sound file played (setting "MLawFile" of "FormVti"): offered
  // by the file dialog and played by the chart's play button until another
  // one is loaded.
  std::string MLawFileName;
  std::unique_ptr<intercom::TVtiCdpThread> CdpLink;
  TFormPackStat* PackStat = nullptr;
  // The server's ports (tests point them at a simulator).
  uint16_t CdpPort = intercom::kCdpTcpPort;
  uint16_t TalkPort = intercom::kVtiTalkUdpPort;

  QMenu* mRun = nullptr;
  QAction* mDistSpeakSetup = nullptr;
  QAction* mPlaySoundOnLzi = nullptr;
  QAction* mPanelSound = nullptr;
  QAction* mStartDistSpeak = nullptr;
  QAction *mCdpServer = nullptr, *mStatPackets = nullptr;
  QAction* pmChart = nullptr;
  VtiPlaybackChart* PanelChart = nullptr;
  QTimer* ChartTimer = nullptr;
  QWidget* PanelSound = nullptr;
  QWidget* PanelRec = nullptr;
  QProgressBar* ProgressBarSound = nullptr;
  QLabel* LabelRec = nullptr;
  QPushButton *BitBtnPlay500 = nullptr, *BitBtnNoise = nullptr, *BitBtnPlaySdFile = nullptr,
              *BitBtnStopPlay = nullptr;
  QSpinBox* EditFileNum = nullptr;
  QCheckBox *CheckBoxSoundToRTR = nullptr, *CheckBoxSoundToKabina = nullptr;
  QAction *mPlayMlaw = nullptr, *mStopPlayMLaw = nullptr, *mCdpStart = nullptr, *mCdpStop = nullptr,
          *mStatRx = nullptr, *mStatTx = nullptr, *mFromServer = nullptr;

 private:
  TFormVti* form_;
  std::unique_ptr<intercom::VtiSyncGate> gate_;
  bool closed_ = false;
};
