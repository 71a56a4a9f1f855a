#pragma once
// "Обновление программы контроллера": the window that runs the firmware
// update of a lift block's controller on a worker thread and shows its
// progress, times and result.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "foundation/ui/ormix_dialog.h"
#include "lift/firmware_update.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TFUpdate : public ormix_dialog {
  Q_OBJECT

 public:
  TFUpdate(QWidget* owner, bool quiet, bool check_board_ids, const std::string& file_name, uint8_t kind,
           uint8_t line_address);
  ~TFUpdate() override;

  int32_t result() const { return result_.load(); }

  QProgressBar* Gauge = nullptr;
  QLabel* LabelAddress = nullptr;
  QLabel* LabelKind = nullptr;
  QLabel* LabelPage = nullptr;
  QLabel* LabelFile = nullptr;
  QLabel* LabelCount = nullptr;
  QLabel* LabelTime = nullptr;
  QPushButton* ButtonBreak = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Tick();
  void StopThread();

  uint8_t address_;
  uint8_t kind_;
  std::string file_name_;
  bool quiet_;
  std::atomic<int32_t> result_{0};
  uint64_t start_tick_ = 0;
  int32_t total_ = 0, position_ = 0;
  QTimer* timer_ = nullptr;
  std::unique_ptr<lift::FirmwareUpdate> update_;
  std::thread thread_;
};

// The open update window (null when none).
extern TFUpdate* UpdateWindow;
