#pragma once
// TFindDRBF: the search window of one family of Ethernet blocks (line
// adapters, I/O controllers, code-reader blocks). It broadcasts or sends to
// one address the family's find request, lists the blocks that answer and
// reports everything in its message list. The search itself is
// network::EthBlockSearch; the window shows it and drives its 50-ms timer.

#include <QDialog>
#include <string>

#include "network/eth_block_search.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

class TFindDRBF final : public QDialog {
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

  network::EthBlockSearch search_;
  std::string last_ip_ = "192.168.1.210";
  int attempts_ = 3;
  bool filling_ = false;
};

namespace network {

// Opens the search window modally for a block name and family.
void ShowBlockSearchWindow(QWidget* owner, const std::string& block_name, int family);

}  // namespace network
