#pragma once
// TFindDRBF: the search window of one family of Ethernet blocks (line
// adapters, I/O controllers, code-reader blocks). It broadcasts or sends to
// one address the family's find request, lists the blocks that answer and
// reports everything in its message list. The search itself is
// network::EthBlockSearch; the window shows it and drives its 50-ms timer.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "network/eth_block_search.h"
#include "network/eth_firmware_update.h"

class QAction;
class TDrbfESet;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

class TFindDRBF final : public ormix_dialog {
 public:
  TFindDRBF(QWidget* owner, const std::string& block_name, int family);
  ~TFindDRBF() override;

  network::EthBlockSearch& Search() { return search_; }

  void FormCreate();
  void FormClose();
  void Timer1Timer();
  void pmNewFindClick();
  void mFindByIpClick();
  void pmClearClick();
  void mClearListClick();
  void mAttemptsClick();
  void mTimeOutClick();
  void StringGrid1Click();
  void ComboBox1Change();
  // "Настройка": reads what the settings window needs, shows it and
  // writes every changed item.
  void StringGrid1DblClick();
  // Description files of the found blocks.
  void mSaveAsClick();
  void pmCompareClick();
  void pmCompareAllClick();
  // The DIN-rail adapter's window, the access password and the write.
  void EditDinSettings(int row);
  // "Тестирование" of an I/O controller: the link and its relay block, then
  // the test window.
  void TestClick();
  // "Обновить прошивку...": the firmware file of the current row's block,
  // then StartFirmwareUpdate.
  void pmProgClick();
  // "Обновить прошивку по IP адресу...": the row is addressed by its IP first.
  void pmProgIPClick();
  // Prepares a loaded image (`length` bytes, the rest 0xFF) and starts the
  // update thread towards the row's block; false (after its box) when the
  // block or the image is refused.
  bool StartFirmwareUpdate(int row, std::vector<uint8_t> image, uint32_t length);
  network::TUpdateUDPThread* UpdateThread() const { return update_.get(); }

  // List operations.
  void mSaveListClick();
  void mLoadListClick();
  void SaveListTo(const std::string& path);
  void LoadListFrom(const std::string& path);
  void pmCheckClick();
  void mTestCurClick();
  void mRestartClick();
  void pmNaladchikClick();
  void pmFtpPasswordClick();
  void pmARPDClick();
  void PopupMenu1Popup();
  void button_exportClick();
  // The next production serial number of the family from the maker's FTP
  // server, the server's list updated; 0 on any failure.
  int TakeNextSerialFromFtp(int family);
  // A block still on the factory MAC (bytes 4 and 5 zero) is offered a new
  // serial number from the FTP list and the factory dialog; on OK its text,
  // MAC, IP, debug flag and interface kind go into the settings window.
  void OfferFactorySerial(TDrbfESet& settings, const ZIB_FIND_INFO_DRBF& found);
  // The FTP connection's settings (section "FindDRBF": FtpHost, FtpUser).
  std::string FtpHost, FtpUser, FtpPassword;
  std::string Naladchik;
  QAction* pmByIp = nullptr;
  QAction* pmProgIP = nullptr;
  QAction* pmByBroadcast = nullptr;
  QAction* pmFtpPassword = nullptr;
  QAction* pmFtpPasswordTable = nullptr;  // the same under the table's "Наладка"

  void AddMessage(const std::string& text);
  void ShowFoundRow(int row);
  int Attempts() const { return attempts_; }

  QListWidget* ListBox1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* ButtonNewFind = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonFindByIp = nullptr;
  QPushButton* ButtonSettings = nullptr;
  QPushButton* ButtonProg = nullptr;
  QPushButton* ButtonTest = nullptr;
  QPushButton* SpeedButtonClose = nullptr;
  QPushButton* ButtonCheck = nullptr;
  QPushButton* button_export = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QAction* pmNewFind = nullptr;
  QAction* pmUnknown = nullptr;
  QAction* pmShowBlock = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void EnsureRows(int count);
  // The update thread's progress into the progress window, the operator's
  // Esc back, and its end.
  void WatchUpdate();
  void EnableRowButtons(bool on);
  void FtpError(const std::string& text);
  void SetRowByIp(bool by_ip);

  network::EthBlockSearch search_;
  std::string last_ip_ = "192.168.1.210";
  int attempts_ = 3;
  bool filling_ = false;
  std::unique_ptr<network::TUpdateUDPThread> update_;
  network::FirmwareProgress shown_progress_;
};

namespace network {

// Opens the search window modally for a block name and family.
void ShowBlockSearchWindow(QWidget* owner, const std::string& block_name, int family);

}  // namespace network
