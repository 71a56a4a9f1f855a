#pragma once
// The R-DMX DMX-512 controller window ("R-DMX-DIN" on a serial port or a
// network serial converter): the parameter block in a two-column grid, the
// address change, the address search one address per 100 ms tick, the
// Modbus speed, time-out and attempts, the DMX timing dialog, the message
// panel and the exchange journal "Dmx.log"; settings in section
// "DmxForm". It keeps the frame store that the lighting editors work on.

#include <QTableWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "devkit/ui/poll_window.h"
#include "lighting/dmx_frame.h"
#include "lighting/rdmx_session.h"
#include "link/serial_log.h"

class QAction;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;

namespace lighting_ui {

class RdmxUpdateDriver;

// The module address typed when the window is opened: one whole number
// 0..247 (0 the broadcast address); anything else is refused with the range
// in an error message and no window is opened.
std::optional<uint8_t> DmxOpeningAddress(const std::string& text);

class TDmxForm final : public devkit::TPollWindow {
 public:
  TDmxForm(QWidget* owner, uint8_t port, const std::string& address_text);
  ~TDmxForm() override;

  bool ReadParameters();
  void SpeedButtonRenewClick();
  void ButtonChangeAddressClick();
  void StartSearch(uint8_t start);
  void ButtonStopClick();
  void mFindAdrClick();
  void mFindBroadcastClick();
  void mFindFromClick();
  void mTimeOutClick();
  void mAttemptsClick();
  void mDmxSetupClick();
  void ShowMessageLine(const std::string& text);
  void EnableControls(bool enabled);
  void SetMessagePanel(bool shown);
  // "Обновление ПО...": the file chosen, then StartUpdate.
  void mUpdatePOClick();
  // The image checked against the controller as last read (messages, boxes),
  // then the update's worker started; false when it did not start.
  bool StartUpdate(const std::string& path);
  bool Updating() const;

  lighting::RdmxSession& session() { return session_; }
  lighting::DMX512FRAME& frame() { return frame_; }
  SERIAL_LOG& journal() { return journal_; }
  std::string Cell(int column, int row) const;
  bool JournalMenuShown() const;

  QTableWidget* StringGrid1 = nullptr;
  QPushButton* ButtonRenew = nullptr;
  QPushButton* ButtonChangeAddress = nullptr;
  QPushButton* ButtonClose = nullptr;
  QPushButton* ButtonStop = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QListWidget* ListMessages = nullptr;
  std::array<QAction*, 5> mSpeed{};  // 9600, 19200, 38400, 57600, 115200
  QAction* mMessages = nullptr;
  QAction* mChanEdit = nullptr;  // "Редактор каналов" on the window's frame
  QAction* mScript = nullptr;    // "Редактор сценария" (F5)
  QPushButton* ButtonScript = nullptr;
  QAction* mCalendar = nullptr;  // "Редактор календаря" (F6)
  QAction* mFtp = nullptr;       // "FTP объекты" (Ctrl+F)
  QMenu* FileMenu = nullptr;
  QMenu* FindMenu = nullptr;
  QMenu* SetupMenu = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void LoadSettings();
  void ShowRows();

  lighting::RdmxSession session_;
  lighting::DMX512FRAME frame_;
  SERIAL_LOG journal_;
  int find_address_ = 1;
  std::string update_path_;
  // The firmware update's worker: destroyed (and joined) before the
  // session it uses.
  std::unique_ptr<RdmxUpdateDriver> update_;
  bool shown_once_ = false;
};

extern TDmxForm* DmxForm;

}  // namespace lighting_ui
