#pragma once
// The windows of the registry heat meters ТЭМ-104, СВ-200 and ВТ-200: one
// layout (the pages "Текущие значения" and "Архив", the archive buttons and
// labels) on the window base TOrmixForm, whose background operation reads
// the active page through the instrument's transceiver; the UI step shows
// what was read and, after eight failing cycles in a row, the error panel.

#include <QDate>
#include <QDialog>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "heat/sv200_meter.h"
#include "heat/tem104_meter.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TOrmixForm;
class device_transceiver;
class rs_device;

namespace heat {

class RegistryMeterForm : public ormix_dialog {
 public:
  RegistryMeterForm(QWidget* owner, const char* form_name, const char* caption, rs_device& device,
                    device_transceiver& transceiver, int current_rows, int archive_rows);
  // Each window stops the reader in its own destructor, before its members
  // go (the worker reads them).
  ~RegistryMeterForm() override;

  TOrmixForm& base() { return *base_; }
  // UI steps run so far by the background operation.
  uint64_t Cycles() const { return cycles_.load(); }
  bool Polling() const;
  // Stops the background operation (also on closing); the transceiver's
  // waits are cut short.
  void StopPolling();

  QTabWidget* pages = nullptr;
  QTableWidget* gridCurrent = nullptr;
  QTableWidget* gridArchive = nullptr;
  QPushButton* buttonArchLeftPlus = nullptr;
  QPushButton* buttonArchLeft = nullptr;
  QPushButton* buttonArchRight = nullptr;
  QPushButton* buttonArchRightPlus = nullptr;
  QLabel* labelArchNum = nullptr;
  QLabel* labelArchiveDate = nullptr;
  QLabel* labelArchiveLoading = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

  virtual void PollWorker() = 0;
  // `cycle`: after a worker cycle (the error rule counts it), else after a
  // button.
  virtual void PollShow(bool cycle) = 0;
  // -10, -1, +1, +10.
  virtual void ArchiveStep(int step) = 0;

  bool CurrentPageActive() const { return current_active_.load(); }
  // Sleeps up to `ms` unless the window is closing.
  void Rest(int ms);
  // The error panel rule on the text a cycle left.
  void ShowCycleError(const std::string& error);
  void SetCell(QTableWidget* grid, int row, int column, const std::string& text);

  rs_device& device_;
  device_transceiver& transceiver_;
  std::atomic<bool> stopping_{false};
  std::mutex data_mutex_;

 private:
  TOrmixForm* base_ = nullptr;
  std::atomic<bool> current_active_{false};
  std::atomic<uint64_t> cycles_{0};
  int error_cycles_ = 0;
};

class TformTem104 : public RegistryMeterForm {
 public:
  TformTem104(QWidget* owner, device_TEM104& device, device_transceiver& transceiver);
  ~TformTem104() override { StopPolling(); }

  int shown_index() const { return shown_.load(); }
  bool record_loaded(int index) const;
  void buttonArchLeftClick() { ArchiveStep(-1); }
  void buttonArchRightClick() { ArchiveStep(1); }
  void buttonArchLeftPlusClick() { ArchiveStep(-10); }
  void buttonArchRightPlusClick() { ArchiveStep(10); }
  void ShowArchive();

 protected:
  void PollWorker() override;
  void PollShow(bool cycle) override;
  void ArchiveStep(int step) override;

 private:
  struct Row {
    TEM104_PARAM param;
    int block = 0;
    bool shown = false;
    std::string value;
  };
  struct CacheEntry {
    std::array<uint8_t, kTem104RecordSize> bytes{};
    std::atomic<bool> loaded{false};
  };
  device_TEM104& meter_;
  std::vector<Row> current_;
  std::array<uint8_t, 512> mem2k_{};
  std::array<uint8_t, 256> ram_{};
  std::array<CacheEntry, kTem104ArchiveRecords> cache_;
  std::atomic<int> shown_{-1};
  std::atomic<int> next_{-1};
  bool archive_changed_ = true;
  std::vector<bool> archive_shown_;
  std::vector<std::string> archive_values_;
  std::string cycle_error_;
};

class TformSV200 : public RegistryMeterForm {
 public:
  TformSV200(QWidget* owner, device_SV200& device, device_transceiver& transceiver);
  ~TformSV200() override { StopPolling(); }

  int archive_index() const { return index_.load(); }

 protected:
  void PollWorker() override;
  void PollShow(bool cycle) override;
  void ArchiveStep(int step) override;

 private:
  device_SV200& meter_;
  std::array<uint16_t, 20> current_{};
  bool current_valid_ = false;
  std::atomic<int> index_{0};
  std::array<uint16_t, 18> archive_{};
  std::atomic<bool> archive_valid_{false};
  std::string cycle_error_;
};

class TformVT200 : public RegistryMeterForm {
 public:
  TformVT200(QWidget* owner, device_VT200& device, device_transceiver& transceiver);
  ~TformVT200() override { StopPolling(); }

  QDate archive_date() const { return QDate::fromJulianDay(date_.load()); }

 protected:
  void PollWorker() override;
  void PollShow(bool cycle) override;
  void ArchiveStep(int step) override;

 private:
  void FillGrid(const Vt200Registers* regs, std::span<const VT200_PARAM> table, QTableWidget* grid);

  device_VT200& meter_;
  Vt200Registers current_;
  bool current_valid_ = false;
  std::atomic<qint64> date_{0};
  Vt200Registers archive_;
  std::atomic<bool> archive_valid_{false};
  std::string cycle_error_;
};

// The registry's opener of the three windows (types 28, 29, 30).
void OpenRegistryHeatMeter(QWidget* main_window, rs_device& device);

}  // namespace heat
