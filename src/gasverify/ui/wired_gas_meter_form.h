#pragma once
// The service window of one wired IRBAS-UV G4 gas meter ("Gaz"): polls its
// current data, serial number and production date into the parameter grid,
// searches the bus for meters, writes a new address into the three address
// records, sets the clock, the production date and the flow corrections,
// opens and closes the valve, dumps the EPROM and a RAM bank (Ctrl+E,
// Ctrl+R) and keeps the exchange journal "Gaz.log". One exchange at a time,
// on the window's thread.

#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devkit/ui/poll_window.h"
#include "gasverify/ui/gaz_eprom_form.h"
#include "gasverify/wired_gas_meter.h"
#include "gasverify/wired_gas_meter_link.h"

class QAction;
class QCheckBox;
class SERIAL_LOG;
class QPushButton;
class QTableWidget;

namespace gasverify_ui {

class TGaz : public devkit::TPollWindow {
 public:
  // `address_text`: the leading decimal number is the meter address (0
  // when there is none); `port`: the COM number (1 for a converter).
  TGaz(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TGaz() override;

  // "Обновить": 'S', 'N' and EPROM[0..7]; true when all three answered.
  bool Refresh();
  // "Смена адреса": asks the serial number and writes the three records.
  void SetAddressClick();
  // "Открыть клапан" / "Закрыть клапан".
  void Valve(bool close);
  // "Иннициализация", "Текущее время", "Дату изготовления", "Коррекцию".
  bool mInitClick();
  void SpeedButtonSetTimeClick();
  void mDateFactoryClick();
  void mCorrectionClick();
  // "По адресу", "По широковещательному адресу", "По всем адресам",
  // "Начать поиск с адреса...".
  void mByAdrClick();
  void mBroadcastFindClick();
  void mFindAllClick() { StartSearch(false); }
  void mStartAdrClick() { StartSearch(true); }
  bool Searching() const { return searching_; }
  // Ctrl+E and Ctrl+R: the dump windows (the last one made stays readable).
  void EpromDump();
  void RamDump();
  TFormEprom* LastDump() const { return last_dump_; }

  uint32_t Address() const { return address_; }
  bool DataValid() const { return data_valid_; }
  gasverify::GazLink& Link() { return link_; }

  QTableWidget* StringGrid1 = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  QPushButton* SpeedButtonSetAdr = nullptr;
  QPushButton* SpeedButtonOpen = nullptr;
  QPushButton* SpeedButtonClose = nullptr;
  QPushButton* SpeedButtonExit = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QAction* mSetAdr = nullptr;
  QAction* mDateFactory = nullptr;
  QAction* mSetTime = nullptr;
  QAction* mCorrection = nullptr;
  QAction* mInit = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mBroadcastFind = nullptr;
  QAction* mFindAll = nullptr;
  QAction* mStartAdr = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StartSearch(bool from_address);
  void SearchTick();
  void EndSearch();
  // The writes in order, stopping at the first failure, which is reported
  // with `failure` of the count the meter confirmed (the plain EPROM text
  // without it).
  bool WriteEprom(const std::vector<gasverify::GazEpromWrite>& writes,
                  const std::function<std::string(size_t confirmed)>& failure = {});
  bool ReadDumpBlocks(QPointer<TFormEprom> dump, gasverify::GazCommand command, const char* journal_text,
                      const char* data_error);
  void JournalLine(const std::string& line);
  bool OpenPort();
  void ReportError(const std::string& text);
  void SetCell(int row, const std::string& text);
  bool Command(gasverify::GazCommand command, std::span<const uint8_t> params, const char* data_error);

  uint8_t port_;
  uint32_t address_ = 0;
  bool port_open_ = false;
  bool data_valid_ = false;
  bool busy_ = false;
  int reads_ = 0;
  // The corrections of the last good current-data answer and the address
  // they were read from: the correction dialog offers only these, for that
  // meter (none before a read in this visit).
  std::optional<std::array<int8_t, 3>> corrections_;
  uint32_t corrections_address_ = 0;
  std::unique_ptr<SERIAL_LOG> log_;
  bool searching_ = false;
  gasverify::GazSearch search_ = gasverify::GazSearch::AllAddresses();
  uint32_t saved_address_ = 0;
  QPointer<TFormEprom> last_dump_;
  gasverify::GazLink link_;
};

// The window opened by the main window's "Счетчик газа ИРБАС-УВ G4 ...".
std::unique_ptr<QDialog> MakeGazWindow(QWidget* owner, const std::string& address, uint8_t port);
// Joins the program: the entry of the main window's gas-meter menu.
void RegisterWiredGasMeter();

}  // namespace gasverify_ui
