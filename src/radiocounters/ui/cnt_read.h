#pragma once
// "Текущее состояние счетчиков": reads a master block's table of counter
// records one by one through the workbench (the request for record n, then
// n + 1 when its answer is in, repeated every 4 s until it is), one grid row
// per record, until the master's count has arrived or a record without a
// block comes; exports to a workbook, CSV, text and the XML document
// "CntData". While it exists the program-wide CntRead points to it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "radio/counters/counter_read.h"
#include "radio/received_packet.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;
class TFastIniFile;

class TCntRead final : public QWidget {
 public:
  explicit TCntRead(QWidget* owner, TFastIniFile* ini = nullptr);
  ~TCntRead() override;

  // Set by the creator before the window is shown.
  uint32_t MasterIp = 0;
  void SetTotal(uint16_t total) { reading_ = radio_counters::CounterReading(total); }
  // The workbench's request for record `record` of the master at `ip`
  // (null: no workbench, nothing is sent).
  std::function<void(uint16_t record, uint32_t ip)> SendRequest;

  // Starts the reading (what showing the window does).
  void StartReading();
  // A received packet of type byte 2.
  void AddPacket(const BUFFER_PACKET& packet);
  void RequestNext();
  void Timer1Timer();
  // Writes the XML document to `path`; false (errno set) when it failed.
  bool WriteXml(const std::string& path) const;
  void ExportXml();
  // The columns as wide as their sample texts; the four counter values
  // share the rest.
  void FormResize();

  const radio_counters::CounterReading& Reading() const { return reading_; }
  const std::vector<radio_counters::CounterRecordAnswer>& Records() const { return records_; }
  double ReadTime = 0;

  QTableWidget* StringGrid1;
  QGroupBox* GroupBoxRead;
  QProgressBar* Gauge1;
  QLabel* Label1;
  QPushButton* BitBtnExcel;
  QPushButton* BitBtnCsv;
  QPushButton* BitBtnTxt;
  QPushButton* BitBtnXml;
  QPushButton* BitBtnDb;
  QPushButton* BitBtnClose;
  QSlider* TrackBar1;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The grid's columns follow its size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StopReading();

  TFastIniFile* ini_;
  radio_counters::CounterReading reading_;
  std::vector<radio_counters::CounterRecordAnswer> records_;
  int countdown_ = 0;
  bool started_ = false;
};

extern TCntRead* CntRead;

namespace radio_counters_ui {
// "Получить сводный отчет" of a master tile: the existing window shown, or
// a new one owned by `owner` for the master at `ip` with `total` counters.
TCntRead* ShowCounterRead(QWidget* owner, uint32_t ip, int total,
                          std::function<void(uint16_t record, uint32_t ip)> send_request);
}  // namespace radio_counters_ui
