#pragma once
// The CE6827M1 (and CE6828) meter window, reached through a USPD data
// concentrator on the current connection's byte channel (2400 baud, two
// stop bits): pages of identification, present values, monthly sums,
// configuration with the clock, address, password, subscriber and serial
// number writes, the twelve monthly tariff programs and the event log.
// Every exchange runs on the main thread; one command at a time (a command
// started while another waits for the meter is ignored).

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "electricity/ce6827_meter.h"
#include "electricity/uspd_link.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidgetItem;

namespace devkit {
class ExchangeInputHold;
}

namespace Ui {
class TFormCe6827;
}

class TFormCe6827 final : public QDialog {
 public:
  // The owner is the main window; `link_port` the serial port number (1 for
  // a network converter) or the line adapter's address.
  TFormCe6827(QWidget* owner, uint8_t link_port, uint8_t address, uint8_t password);
  ~TFormCe6827() override;

  Ui::TFormCe6827& ui() { return *ui_; }
  electricity::TUspdConnection& link() { return *Link; }
  electricity::ce6827::EnergyMeter& meter() { return *Meter; }
  std::string PanelText(int panel) const;

  // The pages' reads.
  void ReadInfo();
  void ReadValues();
  void ReadSums();
  void ReadLog();
  // The configuration page's writes.
  void WriteConfigClick();
  void SetAddressClick();
  void SetPasswordClick();
  void WriteSubscriberClick();
  void WriteSerialClick();
  void SetClockClick();
  void SetClockFromPcClick();

  // The tariff program page.
  void ReadPrograms();
  void WritePrograms();
  bool ProgramsLoaded() const { return Programs != nullptr; }
  // Whether month m (0..11) was read completely by the last read.
  bool MonthRead(int month) const { return month_read_[static_cast<size_t>(month)]; }
  electricity::RateProgramCe6827::RateProgram* Program(int month);
  void ProgramTreeChange(QTreeWidgetItem* item);
  void AddPoint1Click();
  void DeletePoint1Click();
  void ClearPoints1Click();
  void ComboBox1Change(int index);
  void ComboBox2Change(int index);
  void AddPoint2Click();
  void DeletePoint2Click();
  void ClearPoints2Click();
  void ComboBox3Change(int index);
  void ComboBox4Change(int index);
  bool Cancelled = false;

  QTimer* StartTimer = nullptr;
  QTimer* Timer1 = nullptr;
  QMenu* LogPopup = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  // The meter's port opened for this window's exchanges, opened again when
  // it was lost since; false (the failure shown) when it does not open.
  bool LinkOpen();
  void ShowStep(const std::string& text);
  void TakeEvents();
  void ShowError(const std::string& text);
  void ShowMeterError();
  void StartTimerTimer();
  void Timer1Timer();
  void AutoUpdateClick(bool checked);
  // Runs a command unless one runs already.
  template <class F>
  void RunCommand(F command);
  void WriteClock(const QDate& date, const QTime& time, const char* step);
  // The four configuration choices of the page.
  struct ConfigChoices {
    int tariff = -1;
    bool external = false;
    bool program = false;
    bool daylight = false;
    bool operator==(const ConfigChoices&) const = default;
  };
  ConfigChoices PageConfig() const;
  // Puts the meter's configuration copy into the page and takes it as what
  // the page shows.
  void ShowConfig();
  bool WriteNumberBox(const char* step, bool serial);

  void BuildProgramTree();
  void ShowSchedule(int half_hour);
  void ShowSpecialDates(int day);
  void ProgramList1Select(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void ProgramList2Select(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void ApplyPointSelection(QTreeWidgetItem* item);
  void ApplyDateSelection(QTreeWidgetItem* item);
  void PageMessage(const char* text);

  std::unique_ptr<Ui::TFormCe6827> ui_;
  QLabel* panels_[3] = {};
  std::unique_ptr<electricity::TUspdConnection> Link;
  std::unique_ptr<electricity::ce6827::EnergyMeter> Meter;
  uint8_t LinkPort = 0;
  bool busy_ = false;
  bool connection_held_ = false;
  // This window opened the port (link_layer::AdapterPortHeld).
  bool port_open_ = false;
  // The window ended: a command under way gives up, none starts.
  bool closing_ = false;
  devkit::ExchangeInputHold* input_hold_ = nullptr;
  // The choices as the page last showed them from the meter: a
  // configuration write takes from the page only the choices the operator
  // changed since (all of them while the page never showed the meter's).
  std::optional<ConfigChoices> shown_config_;

  std::unique_ptr<std::array<electricity::RateProgramCe6827::RateProgram, 12>> Programs;
  std::array<bool, 12> month_read_{};
  // The programs as the last read gave them: a write sends only the parts
  // the operator changed since.
  std::unique_ptr<std::array<electricity::RateProgramCe6827::RateProgram, 12>> ProgramsRead;
  electricity::RateProgramCe6827::RatePoints* CurrentSchedule = nullptr;
  electricity::RateProgramCe6827::SpecialDates* CurrentDates = nullptr;
  int CurrentDayType = 0;
  int CurrentMonth = 0;
};

// The CE6827M1 window while it exists.
extern TFormCe6827* FormCe6827;
