#pragma once
// "Контроллер термоплетей": the service window of the TNZ heating-cable
// controller. It shows the controller's identity and the temperatures of
// its 16 lines (up to 128 sensors each) in a grid coloured by temperature,
// refreshes them on request or automatically, searches the bus for
// controllers, changes the address and the serial number, updates the
// firmware from an Intel HEX file and opens the line editor. Every exchange
// runs on the worker ThreadTnz; the window queues tasks and shows what the
// worker reports. Settings in section "FormTnz"; the journal "Tnz.log".

#include <QTableWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/poll_window.h"
#include "engineering/tnz_worker.h"
#include "link/serial_log.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QWidget;

namespace Ui {
class TFormTnz;
}

namespace engineering_ui {

class TFormDtEditor;
class TFormTnz;

// The controller window on an address text and a port (the main window's
// entry), and the registration of that entry.
std::unique_ptr<QDialog> MakeTnzWindow(QWidget* owner, const std::string& address, uint8_t port);
void RegisterTnzEntries();

// The open controller window and its line editor (or null).
extern TFormTnz* FormTnz;
extern TFormDtEditor* FormDtEditor;
// Sensor codes shown in stored byte order (setting ReversedTmCode).
extern bool ReversedTmCode;

class TFormTnz final : public devkit::TPollWindow, public engineering::TnzEvents {
 public:
  TFormTnz(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFormTnz() override;

  engineering::ThreadTnz& worker() { return *worker_; }
  SERIAL_LOG& journal() { return journal_; }
  uint8_t address() const { return address_; }

  // Refresh: identity and all temperatures.
  void Renew();
  void mChangeAddrClick();
  void mUpdatePOClick();
  void mWriteSNClick();
  void mByAdrClick();
  void mBroadcastFindClick();
  void mFindAllClick();
  void mStartAdrClick();
  void mTimeoutClick();
  void mAttClick();
  void mAutoPeriodClick();
  void mReversedTouchMemoryClick();
  void mMsgClick();
  void mShortCatClick();
  void pmEditLineClick();
  void StartControllerSearch(int first_address);
  // Takes a firmware file and queues the update (false when refused).
  bool StartUpdate(const std::string& path);

  // The message list (only while the message panel is shown).
  void AddMessage(const std::string& text);
  std::vector<std::string> Messages() const;

  // For the line editor.
  void ReadLineTable(int line);
  // The line's table as the editor made it over the table as read
  // (`as_read`, 512 registers): written only while the controller still
  // holds the table as read.
  void WriteLineTable(int line, const uint8_t* table1024, const std::vector<uint16_t>& as_read);
  void ReadLineTemperatures(int line);
  void ReadFoundTemperatures(int line);
  void FindLineSensors(int line);
  void EndSensorSearch();

  // Worker reports.
  void ShowPortState(const std::string& text) override;
  void ShowStep(const std::string& text) override;
  void ShowPanel2(const std::string& text) override;
  void ShowNote(const std::string& text) override;
  void ShowResult(const std::string& text) override;
  void ShowFailure() override;
  void ShowCaption(const std::string& text) override;
  void ShowProgress(int value) override;
  void ShowProgressRange(int value) override;
  void OnHoldingRead(uint16_t start, uint16_t count, const std::vector<uint16_t>& data) override;
  void OnInputRead(uint16_t start, uint16_t count, const std::vector<uint16_t>* data, uint8_t line) override;
  void OnWritten(uint16_t start, uint16_t count, const std::vector<uint16_t>& data) override;
  void OnControllerFound(uint8_t address) override;
  void OnSearchFinished() override;
  void OnUpdateFinished(bool success) override;

  // The grid's cell text and colour (0x00BBGGRR, -1 none).
  std::string Cell(int column, int row) const;
  long CellColour(int column, int row) const;
  uint32_t LampColour() const { return lamp_colour_; }
  bool ControlsEnabled() const;
  int AutoPeriod() const { return auto_period_; }

  QTableWidget* StringGrid1 = nullptr;
  QPushButton* ButtonRenew = nullptr;
  QPushButton* ButtonEditor = nullptr;
  QPushButton* ButtonClose = nullptr;
  QPushButton* ButtonStop = nullptr;
  QLabel* LabelAddr = nullptr;
  QLabel* LabelPO = nullptr;
  QLabel* LabelCS = nullptr;
  QLabel* LabelHWID = nullptr;
  QLabel* LabelSN = nullptr;
  QLabel* ShapeState = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QListWidget* ListBox1 = nullptr;
  QWidget* PanelMsg = nullptr;
  QWidget* PanelProgress = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QMenu* mFile = nullptr;
  QMenu* mFind = nullptr;
  QMenu* mSettings = nullptr;
  std::array<QAction*, 4> mBaud{};
  QAction* mReversedTouchMemory = nullptr;
  QAction* mMsg = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void SizeColumns();
  void LoadSettings();
  void EnableControls(bool on);
  void SetLamp(uint32_t colour);
  void FillLineColumn(int column, const uint16_t* values);
  void SetCell(int column, int row, const std::string& text, long colour);
  void ShowMessagePanel(bool on);
  // The typed whole number of min..max (the address asks with the widest
  // range and checks its own); "Неверное число" for a text that is none,
  // the range for one outside it; ok false then.
  int AskNumber(const std::string& caption, const std::string& prompt, const std::string& proposal, int max_length,
                bool* ok, int64_t min = INT32_MIN, int64_t max = INT32_MAX);

  std::unique_ptr<Ui::TFormTnz> ui_;
  SERIAL_LOG journal_;
  std::unique_ptr<engineering::ThreadTnz> worker_;
  std::string address_text_;
  uint8_t address_ = 0;
  uint8_t port_ = 1;
  int find_adr_ = 1;
  std::string update_file_;
  int auto_period_ = 30;
  int64_t last_renew_ms_ = 0;
  std::string found_;
  std::array<uint16_t, 6> identity_{};
  // The identity above came with the latest refresh's read: a refresh
  // clears it until its answer arrives, so that a controller that did not
  // answer never has its serial number proposed from an older read or from
  // nothing.
  bool identity_read_ = false;
  bool grid_has_data_ = false;
  int lamp_counter_ = 0;
  uint32_t lamp_colour_ = 0xC0C0C0;
  bool started_ = false;
};

}  // namespace engineering_ui
