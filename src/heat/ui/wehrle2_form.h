#pragma once
// The Wehrle "Энергоучет-2" window (form "Wehrle2") on the heat meter
// frame: the clock, battery, scan mode, eight transmitters and sixteen
// counters of a meter at two frame addresses, the password-guarded writes
// of the clock, counters and transmitter addresses, the scan mode and scan
// list ("Найденные передатчики"), the monthly values ("Месячные
// значения") and the exchange journal "Wehrle2.log".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "heat/ui/heat_meter_window.h"
#include "heat/wehrle_meter.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TWehrle2;

class TScanResult final : public QDialog {
 public:
  explicit TScanResult(TWehrle2* owner);
  ~TScanResult() override;
  void FillList(std::span<const uint8_t> answer);
  void ButtonRefreshClick();
  // "Записать в передатчик N" for the selected item.
  void WriteToTransmitter(int tag);

  QTreeWidget* ListTrans = nullptr;
  QPushButton* ButtonRefresh = nullptr;
  QMenu* PopupMenu1 = nullptr;
  std::vector<QAction*> WriteItems;

 private:
  TWehrle2* owner_;
};

class TfMonValues final : public QDialog {
 public:
  explicit TfMonValues(QWidget* owner);
  ~TfMonValues() override;
  void FillGrid(const heat::Wehrle2Session& session);
  QTableWidget* StringGrid1 = nullptr;
};

class TWehrle2 final : public heat::THeatMeterWindow {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TWehrle2(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TWehrle2() override;

  bool DataFresh() const override { return session_->DataFresh; }
  heat::Wehrle2Session& session() { return *session_; }
  void ReportError(const std::string& text) override;
  void Refresh() override;

  // True when changes are allowed: the password was accepted in this run,
  // or is typed now.
  bool CheckPassword();
  void mSetTimeClick();
  void EditCounter(int k);        // counter 1..16
  void EditTransmitter(int j);    // transmitter 1..8
  void mCntClearClick();
  void mScanClick(bool on);
  void mScanResultClick();
  void mMonValuesClick();
  // The scan list's item written as transmitter j's address.
  void SetTransmitterFromScan(int j, const std::string& address_text);
  void StringGrid1DblClick();

  QLabel* lDate = nullptr;
  QLabel* lModeScan = nullptr;
  QLabel* lBatt = nullptr;
  QAction* mRenew = nullptr;
  QMenu* mSearch = nullptr;
  QAction* mSearchStart = nullptr;
  QAction* mTo = nullptr;
  QMenu* mSet = nullptr;
  std::vector<QAction*> TransItems;   // "Установить адрес" of 1..8
  std::vector<QAction*> CounterItems;  // counters 1..16
  QAction* mCntClear = nullptr;
  QAction* mSetTime = nullptr;
  QAction* mScanOn = nullptr;
  QAction* mScanOff = nullptr;
  QAction* mScanResult = nullptr;
  QAction* mMonValues = nullptr;
  QMenu* GridMenu = nullptr;
  QAction* pmEditAdr = nullptr;
  QAction* pmEditCount = nullptr;

 protected:
  void Tick() override;
  std::vector<std::string> RowNames() const override;
  const std::vector<std::string>& RowValues() const override { return no_values_; }

 private:
  // The duplicate question for address v; false when the operator says No.
  bool DuplicateAllowed(uint32_t v, const char* question);
  void WriteTransmitterAddress(int j, uint32_t v);
  std::unique_ptr<heat::Wehrle2Session> session_;
  std::vector<std::string> no_values_;
};

// The password of the meter's settings ("Wehrle2" section, "Password"),
// accepted once per run for every window.
extern bool Wehrle2PasswordAccepted;
