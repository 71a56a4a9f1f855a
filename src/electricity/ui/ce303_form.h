#pragma once
// The CE303 window: one complete read of the meter (identification,
// address, battery, serial number, model, phase voltages, currents,
// powers, angles, power factors, frequency, energies by direction and
// tariff, clock, date, transformer ratios and temperature mode) into the
// parameter grid, once or every ten seconds; the address write; the line
// speed and the answer time-out. The exchanges are
// electricity::Ce303Session's, run on the main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "electricity/ce303_session.h"
#include "electricity/ui/ce_meter_window.h"

class QAction;
class QToolButton;
class Ce303SearchThread;

class TFCE303 final : public electricity::TCeMeterWindow {
 public:
  // The opening text: the meter address, optionally a comma and the
  // password. An address of more than 64 characters or a password of more
  // than 33 is refused (std::invalid_argument with the operator's
  // message), not cut.
  TFCE303(QWidget* owner, uint8_t channel, const std::string& opening_text);
  ~TFCE303() override;

  electricity::Ce303Session& session() { return *session_; }
  bool DataFresh() const override { return data_fresh_; }
  int ReadCount = 0;

  void Timer1Timer();
  void pmWriteAdrClick();
  void mByAdrClick() override;
  void mBroadcastFindClick() override;
  void m300Click(int index) override;
  void mTimeOutClick() override;
  // "Поиск": asks the address range and starts the search thread, which
  // reports into the device-search window; the timer then only supervises
  // it.
  void mFindAllClick();
  bool Searching() const { return SearchThread != nullptr; }
  // "Шрифт ...": the font dialog on the grid's font, kept with the window's
  // settings.
  std::string GetAddress() const { return session_->AddressText; }
  // Replaces the address; one of more than 63 characters is refused with
  // a box (false) and the address stays.
  bool SetAddress(const std::string& text);
  void ClearValues();

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;

 private:
  void Report(const std::string& text);
  void CheckBaudItem();
  void SetRow(int row, const std::string& label, const std::string& value);
  void StopSearch();

  std::unique_ptr<Ce303SearchThread> SearchThread;

  std::unique_ptr<electricity::Ce303Session> session_;
  bool data_fresh_ = false;
  bool read_busy_ = false;
};

// The CE303 window its caller has just created.
extern TFCE303* FCE303;
