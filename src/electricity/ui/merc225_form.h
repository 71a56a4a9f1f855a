#pragma once
// The Mercury 225.11 PLC concentrator window "Концентратор PLC-1  Меркурий
// 225.11": one read asks the concentrator's address, configuration, clock,
// billing day and firmware, then every meter of its network, into the
// two-column grid (once, or every ten seconds with auto-refresh); the read
// of the last-packets buffer; the setting commands (clock, address, UART
// speed, billing day, network size, transparent mode, PLC interface, zero
// threshold) and the choice of the concentrator's address. The exchanges
// are electricity::Merc225Session's, run on the main thread; a long meter
// table can be broken off with Esc.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "electricity/merc225_session.h"
#include "electricity/ui/meter_window.h"

class QAction;
class QToolButton;

class TFormMerc225 final : public electricity::TMeterWindow {
 public:
  // `address_text`: the concentrator address as hexadecimal digits (empty:
  // the broadcast address 2FFF).
  TFormMerc225(QWidget* owner, uint8_t port, const std::string& address_text);
  ~TFormMerc225() override;

  electricity::Merc225Session& session() { return *session_; }
  bool DataFresh() const override { return true; }
  // Set while the last packets are shown (their own cell colour).
  bool LastPacketsShown() const { return last_packets_; }
  bool Reading() const { return reading_; }

  void Timer1Timer();
  void mReadLastClick();
  void mSetTimeClick();
  void mSetAdrClick();
  void mSet38400Click(int code);
  void mSetDayClick();
  void mSetNetSizeClick();
  void mTranspOnClick(bool on);
  void mPLCOnClick();
  void mZeroPorogOnClick(bool on);
  void mByAdrClick();
  void mFindAllClick();
  void m9600Click(int index);
  void mTimeOutClick();
  bool CheckConfigRead();
  void ReportError(const std::string& text);

  std::string AddressText;
  int ReadCount = 0;
  int NetworkSize = 0;
  uint8_t Config = 0;
  int8_t BillingDay = 0;

  QToolButton* SpeedButtonRenew = nullptr;
  QAction* mClose = nullptr;
  QAction* mTimeOut = nullptr;
  std::array<QAction*, 3> BaudItems{};  // m9600, m19200, m38400
  QAction* mEcho = nullptr;
  QAction* mStatusOnly = nullptr;
  QAction* N11 = nullptr;
  QAction* mSetTime = nullptr;
  QAction* mSetAdr = nullptr;
  QAction* mSetNetSize = nullptr;
  QAction* mSetDay = nullptr;
  QAction* mTranspOn = nullptr;
  QAction* mTranspOff = nullptr;
  std::array<QAction*, 3> SetBaudItems{};  // mSet9600, mSet19200, mSet38400
  QAction* mPLCOn = nullptr;
  QAction* mZeroPorogOn = nullptr;
  QAction* mZeroPorogOff = nullptr;
  QAction* mReadLast = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mFindAll = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FontChosen() override;
  void Read(bool last_packets);
  // The meter table of command `code` from grid row `row` on; false when it
  // was broken off.
  bool ReadMeterTable(uint8_t code, int& row);
  void ClearGrid();
  void SetRow(int row, const std::string& name, const std::string& value);
  void CheckBaudItem();
  void ApplyRowHeight();
  // Sends a setting command and checks its answer's length (that of the
  // request); the journal line first.
  bool Command(const char* journal, std::initializer_list<uint8_t> data);
  bool WriteConfig(uint8_t config, int size);
  // Request 0x80: the network size and configuration byte as the
  // concentrator holds them now, into NetworkSize and Config; false (the
  // failure reported) when they did not come.
  bool ReadPresentConfig();
  // The bits of `mask` set to `bits` over the byte just read, written with
  // the size just read; false when the read or the write failed.
  bool ChangeConfigBits(uint8_t mask, uint8_t bits);
  void ReadEnded();

  std::unique_ptr<electricity::Merc225Session> session_;
  bool last_packets_ = false;
  bool reading_ = false;
  bool cancel_ = false;
};

// The concentrator window its caller has just created.
extern TFormMerc225* FormMerc225;
