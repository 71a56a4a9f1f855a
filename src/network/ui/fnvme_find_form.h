#pragma once
// TFindFNVME ("Поиск ФНВ-МЕ"): finds the ФНВ-МЕ Ethernet controllers on one
// chosen interface (or at one address), lists each once, restarts one,
// chooses broadcast or address access per row, opens the serial loop test
// of a listed controller (F5), clears the ARP cache (F6) and changes a
// controller's settings (double click, "&Изменить"): its version, a
// factory serial number from the FTP registry for a controller on the
// default MAC, its own login check, the settings window and the writes of
// every changed item in their fixed order, then a restart when a network
// item changed. OK hands the chosen controller's IP back to an opener that
// picks one.

#include <QDialog>
#include <string>

#include "foundation/https/ftp_transfer.h"

#include "network/fnvme_search.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

class TFindFNVME final : public QDialog {
 public:
  explicit TFindFNVME(QWidget* owner);
  ~TFindFNVME() override;

  void FormCreate();
  void Timer1Timer();
  void SpeedButtonFindClick();
  void SpeedButtonIPClick();
  void pmResetClick();
  void pmByIPClick(bool by_ip);
  void mTestRS232Click();
  void ButtonOKClick();
  void mARPdClick();
  void pmNameNaladchikClick();
  void pmFtpPasswordClick();
  // True when the settings window was confirmed.
  bool ChangeSettings(int row);
  // The next factory number from the registry on the maker's FTP server
  // (the registry updated); 0 on any failure.
  int GetNumberFromFtp();
  // The modifier keys of the last mouse press or release on the table and
  // of the last key press in the window.
  Qt::KeyboardModifiers MouseModifiers, KeyModifiers;
  // The FTP connection: host and account are settings (section "FTP": Host,
  // User; else those of the Ethernet block search), the password is asked
  // for and kept for this run only.
  std::string FtpHost, FtpUser, FtpPassword;
  std::string Naladchik;
  // Clears the computer's ARP cache (tests replace it).
  std::function<void()> ClearArp;
  int Found() const { return static_cast<int>(search_.Units().size()); }
  const network::FnvMeSearch& Search() const { return search_; }
  // The chosen controller's IP after OK.
  std::string ResultIp;
  // Opens the serial loop test (tests replace it).
  std::function<void(const IpAddress&)> OpenRsTest;

  QComboBox* ComboBox1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton *SpeedButtonFind = nullptr, *SpeedButtonIP = nullptr, *SpeedButtonClear = nullptr, *ButtonOK = nullptr, *ButtonTest = nullptr;
  QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;
  QAction* pmFtpPassword = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The columns shared out over the grid's width: the number column fits
  // "099990", the text, MAC and IP columns take 40, 30 and 30 per cent.
  void FitColumns();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void AddMessage(const std::string& text);
  void ShowRow(size_t row);
  bool CheckLogin(const network::FnvMeUnit& unit);
  void OfferFactoryNumber(class TFnvMESet& settings, bool serial_controls);
  void FtpMessage(const std::string& caption, const std::string& text);
  void PaintRow(size_t row);
  std::string Interface() const;
  network::FnvMeSearch search_;
  QTimer* timer_ = nullptr;
  bool filling_ = false;
  std::string last_ip_ = "192.168.1.210";
};

namespace network {
// The main window's "Поиск ФНВ-МЕ ...".
void ShowFnvMeSearchWindow(QWidget* owner);
// The search as a picker (the site dialog's "Поиск"): the chosen
// controller's IP address after OK.
bool PickFnvMe(QWidget* owner, std::string* ip);
}  // namespace network
