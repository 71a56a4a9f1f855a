#pragma once
// "Тестирование качества радиосвязи с блоками": the radio link-quality test
// window. Its blocks are added with AddBlock; with sending on, each block is
// sent the harmless valve-open command through the workbench's task queue
// (directly or through the retransmitter entered), again every 3 s and at
// once after each answer. The workbench hands it the acknowledgements
// (OnPacket, direct; OnRetransPacket, relayed) and the key-fob packets
// (OnBlockAnswer); each answer records the level the block was heard at and
// the level it reports hearing the command at. When every block has its
// count the test stops and says so; the results can be appended to
// "TestRes.csv" of the program folder and exported.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "radio/counters/link_test.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTimer;
class TFastIniFile;

namespace radio {
class RadioTaskQueue;
}

class TCntsTest final : public QWidget {
 public:
  // `ini`: the settings file (ParamsIni when null).
  explicit TCntsTest(QWidget* owner, TFastIniFile* ini = nullptr);
  ~TCntsTest() override;

  // The workbench's task queue the test commands go into (null: none).
  void SetTasks(radio::RadioTaskQueue* tasks) { tasks_ = tasks; }
  // A block (number in bits 0..15, year in 16..23) gets its grid row; with
  // `send` a test command is queued for it at once.
  void AddBlock(uint32_t id, bool send);
  // A direct acknowledgement ('+') received live.
  void OnPacket(const BUFFER_PACKET& packet);
  // A relayed packet ('R'), received or replayed.
  void OnRetransPacket(const BUFFER_PACKET& packet);
  // A key-fob packet ('8'..';'), received or replayed.
  void OnBlockAnswer(const BUFFER_PACKET& packet);
  int BlockCount() const { return static_cast<int>(tests_.size()); }
  const radio_counters::BLOCKTEST& Block(int index) const { return *tests_[static_cast<size_t>(index)]; }
  void ShowRow(int row);
  // Queues the test command of grid row `row` (from 0) when it may.
  void SendTestPacket(int row);
  void Timer1Timer();
  void pmStopClick();
  void pmStartClick();
  void pmRestartClick();
  void BitBtnAddResClick();
  // The grid's columns: number, block, count, the two means and the battery
  // as wide as their sample texts; the two level lists share the rest.
  void FormResize();
  // The retransmitter the commands go through and the relayed answers come
  // from.
  const radio::RETRANS_ADDR& RetransAddr() const { return retrans_; }

  QTableWidget* StringGrid1;
  QMenu* PopupMenu1;
  QAction* pmShowDb;
  QAction* pmUseMax;
  QAction* pmUseBrelok;
  QAction* pmRSSI_FNVPK;
  QAction* pmStop;
  QAction* pmStart;
  QAction* pmRestart;
  QAction* pmSend;
  QSpinBox* UpDownMax;
  QLineEdit* EditRetransId;
  QCheckBox* CheckBoxUseRetrans;
  QSpinBox* UpDownZona;
  QLineEdit* EditBattery;
  QLineEdit* EditComment;
  QPushButton* BitBtnStop;
  QPushButton* BitBtnStart;
  QPushButton* BitBtn2;
  QPushButton* BitBtnAddRes;
  QPushButton* BitBtn4;
  QPushButton* BitBtnExcel;
  QPushButton* BitBtnCvs;
  QPushButton* BitBtnTxt;
  QPushButton* BitBtn1;
  QSlider* TrackBar1;
  QTimer* Timer1;
  bool stopped = false;
  int max_packets = 10;
  // Where "TestRes.csv" lies (the program folder unless set).
  std::string results_folder;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The grid's columns follow its size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StoreAnswer(const BUFFER_PACKET& packet, uint8_t rx, bool key_fob);
  void SetStopped(bool on);
  void ExportExcel();

  TFastIniFile* ini_;
  radio::RadioTaskQueue* tasks_ = nullptr;
  radio::RETRANS_ADDR retrans_{};
  // The retransmitter is in use but its typed name is no whole block name:
  // the test packets wait (the field is marked) rather than going through
  // the block its leading digits name.
  bool retrans_refused_ = false;
  std::vector<std::unique_ptr<radio_counters::BLOCKTEST>> tests_;
};

// The link test window while it exists, else null.
extern TCntsTest* CntsTest;
