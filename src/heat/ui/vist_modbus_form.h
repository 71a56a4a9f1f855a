#pragma once
// The ВИСТ heat meter over Modbus RTU (form "FormVistModbus") on the heat
// meter frame: the readings of the "Чтение" menu (common and heat-system
// characteristics, current values, archive headers and records) as
// name/value rows with bold titles, the clock correction behind the device
// password, and the address search on a worker thread reporting into the
// shared search window.

#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "heat/meter_channel.h"
#include "heat/ui/heat_meter_window.h"
#include "heat/vist_modbus.h"

class QAction;
class QActionGroup;
class TFindDevice;

namespace heat {

// The slave address a window is opened with: one whole decimal number
// 1..255, blanks around it allowed; nullopt for any other text (never
// taken as the broadcast address 255 the operator did not type). The
// window refuses such a text: no window is made.
inline constexpr uint8_t kVistModbusBroadcast = 255;
std::optional<uint8_t> VistModbusAddressFromText(const std::string& text);
// Its refusal: "Адрес: Значение «TEXT» не принято: введите число от 1 до 255".
std::string VistModbusAddressRefusal(const std::string& text);

}  // namespace heat

class TFormVistModbus final : public heat::THeatMeterWindow {
 public:
  // An address text that names no meter is refused: std::invalid_argument
  // with the operator's message (MakeWindowOrRefuse shows it).
  TFormVistModbus(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFormVistModbus() override;

  bool DataFresh() const override { return data_fresh_; }
  void ReportError(const std::string& text) override;
  // "Обновить": the meter's common parameters, read anew.
  void SpeedButtonRenewClick() override;
  void Refresh() override;

  heat::VistModbusSession& session() { return *session_; }
  int Address() const { return session_->address; }
  int RecordNumber() const { return record_; }
  bool SearchRunning() const { return search_thread_.joinable(); }
  TFindDevice* SearchWindow() const;

  // A reading selection; the poll follows 200 ms later.
  void mCurClick(QAction* item);
  // An archive record selection: asks the record number first.
  void mRec1Click(QAction* item);
  void mByAdrClick();
  void mBroadcastFindClick();
  void mCorrSecClick();
  void mFindAllClick();
  // "Шрифт": the grid's font, kept under "Font"; the rows follow its height.
  void pmFontClick();
  // "Копировать строку в буфер обмена": name ":" value of the row.
  void pmCopyRowClick();

  QMenu* N4 = nullptr;
  QAction* mSpecCommon = nullptr;
  QAction* mSpec[3] = {};
  QAction* mCur = nullptr;
  QAction* mArchHdr[3] = {};
  QAction* mRec[3] = {};
  QMenu* mWr = nullptr;
  QAction* mCorrSec = nullptr;
  QMenu* mFind = nullptr;
  QAction* mByAdr = nullptr;
  QAction* mBroadcastFind = nullptr;
  QAction* mFindAll = nullptr;
  QAction* mStatusOnly = nullptr;
  QAction* pmFont = nullptr;
  QAction* pmCopyRow = nullptr;
  QAction* mClose = nullptr;
  QToolButton* SpeedButtonTs[3] = {};
  QToolButton* SpeedButtonCur = nullptr;

 protected:
  void Tick() override;
  // The value column takes the grid's width beside the names once the
  // window is laid out, so that it starts in view.
  void showEvent(QShowEvent* event) override;

 private:
  bool widening_ = false;  // Refresh is writing the rows again after widening the window

 protected:
  std::vector<std::string> RowNames() const override { return {}; }
  const std::vector<std::string>& RowValues() const override { return values_; }
  void FormClose() override;

 private:
  bool ReadSelection();
  // Stacks the shown buttons of the left panel from the top, "Закрыть окно"
  // last, so that none covers another.
  void PlaceSpeedButtons();
  bool OpenPort();
  void StopSearch();
  int SpeedIndex() const;

  std::unique_ptr<heat::VistModbusSession> session_;
  heat::MeterChannel channel_;
  QActionGroup* readings_ = nullptr;
  QAction* current_reading_ = nullptr;
  std::vector<std::string> values_;
  bool data_fresh_ = false;
  int reads_ = 0;
  int record_ = 0;
  bool searching_ = false;
  std::thread search_thread_;
  std::atomic<bool> search_stop_{false};
  std::atomic<bool> search_finished_{false};
  QPointer<TFindDevice> search_window_;
};

extern TFormVistModbus* FormVistModbus;
