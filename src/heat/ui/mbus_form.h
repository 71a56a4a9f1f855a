#pragma once
// The M-Bus master tool (form "FMbus", caption "M-BUS") on the heat meter
// frame: reads any M-Bus slave by its primary address, its identification
// number (secondary address, FDh after a selection) or the broadcast
// address FEh, every telegram of the answer into a four-column grid (with
// the byte-by-byte analysis in "Mbus.log" when asked), sends the link and
// application resets, changes a slave's primary address, sends free
// long-frame requests and searches the bus on a thread of its own. The left
// panel holds "Обновить", "Запрос", "Поиск" and "Закрыть".

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heat/mbus_exchange.h"
#include "heat/mbus_search.h"
#include "heat/ui/heat_meter_window.h"

class QActionGroup;

class TFMbus final : public heat::THeatMeterWindow {
 public:
  TFMbus(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFMbus() override;

  bool DataFresh() const override { return data_fresh_; }
  // The error report: into the journal; while a search runs nothing more,
  // otherwise the timer stops, status panel 1 shows the text and, unless
  // only status messages are wanted, the box "ВНИМАНИЕ".
  void ReportError(const std::string& text) override;

  bool ParseAddress(const std::string& text);
  bool OpenPort(int speed_index, int parity_index);
  bool SendReset(uint8_t address);
  void AddAddress(const std::string& text);
  void RemoveAddress(const std::string& text);
  void ClearGrid();
  void NextRow(int* row);
  void ShowTelegram(int* row);
  void LogAnalysis();
  void CheckPortMenus();

  // Menu handlers.
  void mComStartClick();
  void mResetClick();
  void mReadUD2Click();
  void pmChangeAdrClick();
  void mMasterToSlaveClick();
  void pmAskAdrClick();
  void mByAdrClick();
  void mBroadcastFindClick();
  void mFindAllClick();
  void mApplicationResetParamClick();
  void mTimeOutClickMbus();
  void pmFontClick();
  void pmToClipboardClick();
  void pmCopyValueClick();

  heat::MbusLink& Link() { return *link_; }
  heat::TMBusSearchThread* SearchThread() const { return search_.get(); }

  uint8_t Address = 1;
  std::array<uint8_t, 4> Identification{};
  int SpeedIndex = 3;
  int ParityIndex = 1;
  int ResetParam = 0x10;
  bool Fcb = false;
  bool SkipReset = false;
  bool SearchRunning = false;
  int BaudMask = 8;
  int ParityMask = 2;
  int ReadCount = 0;
  bool PortOpen = false;
  std::vector<std::string> Addresses;

  QAction* mClose = nullptr;
  QMenu* mParity = nullptr;
  std::vector<QAction*> ParityItems;
  QMenu* mStart = nullptr;
  QAction* mSND_NKE = nullptr;
  QAction* mApplicationReset = nullptr;
  QAction* mApplicationResetParam = nullptr;
  QAction* mStatusOnly = nullptr;
  QMenu* mRun = nullptr;
  QAction* N11 = nullptr;
  QAction* mComStart = nullptr;
  QAction* mReset = nullptr;
  QAction* mReadUD2 = nullptr;
  QAction* pmChangeAdr = nullptr;
  QAction* mMasterToSlave = nullptr;
  QAction* pmAskAdr = nullptr;
  QMenu* mSearch = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mBroadcastFind = nullptr;
  QAction* mFindAll = nullptr;
  QAction* mParser = nullptr;
  QAction* pmFont = nullptr;
  QAction* pmToClipboard = nullptr;
  QAction* pmCopyValue = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButtonFind = nullptr;

 protected:
  void Tick() override;
  std::vector<std::string> RowNames() const override { return {}; }
  const std::vector<std::string>& RowValues() const override { return no_values_; }
  void SpeedItemClicked() override;
  void FormClose() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Read();
  void FinishSearch();
  void StopSearch();
  bool EnsurePort();
  bool ExchangeRequest(heat::MBUS_FRAME request);
  void WriteLog(const std::string& line);
  void SetCell(int row, int column, const std::string& text);
  void ShowCaption();
  std::string ResetParamCaption() const;

  std::unique_ptr<heat::MbusLink> link_;
  std::unique_ptr<heat::TMBusSearchThread> search_;
  TZVDConnection* connection_ = nullptr;
  uint8_t port_ = 0;
  bool data_fresh_ = false;
  bool busy_ = false;
  std::vector<std::string> no_values_;
};

// The window while it is open (set by its opener).
extern TFMbus* FMbus;
