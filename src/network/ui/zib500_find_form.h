#pragma once
// TFormFindZib ("Поиск ЗИБ-500"): finds the ZIB-5XX controllers on one
// chosen interface (or at one address), lists each once, shows a
// controller's network settings and its name, group and Modbus addresses
// and comment, writes them behind the controller's access password,
// restarts a controller and opens its Ethernet test.
//
// The controller family's own windows (the password dialog and the
// Ethernet test) belong to the engineering controllers; they reach this
// window through ZibWindowHooks. Without them the password is asked for
// in a masked input box and the Ethernet test is not offered.

#include <QDialog>
#include <functional>
#include <string>

#include "network/zib500_search.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace network {
struct ZibWindowHooks {
  // The password dialog: true with the entered text when confirmed.
  std::function<bool(QWidget* owner, std::string& password)> ask_password;
  // The Ethernet test window on an open socket for a MAC, modal.
  std::function<void(QWidget* owner, TUDP& socket, const MacAddress& mac)> ethernet_test;
};
ZibWindowHooks& ZibHooks();
// The "Поиск ЗИБ-500" window, modal.
void ShowZib500SearchWindow(QWidget* owner);
}  // namespace network

class TFormFindZib final : public QDialog {
 public:
  explicit TFormFindZib(QWidget* owner);
  ~TFormFindZib() override;

  void FormCreate();
  void Timer1Timer();
  void SearchClick();
  void SearchByIpClick();
  void RestartClick();
  void EthTestClick();
  void WriteNetworkClick();
  void WriteSettingsClick();
  void ShowDetails();
  int Found() const { return static_cast<int>(search_.Units().size()); }
  network::Zib500Search& Search() { return search_; }
  std::function<void()> ClearArp;

  QComboBox* ComboBox1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget *TabNet = nullptr, *TabSettings = nullptr, *TabMessages = nullptr;
  QLineEdit *EditIp = nullptr, *EditMask = nullptr, *EditGateway = nullptr, *EditDns = nullptr;
  QCheckBox* CheckBoxDhcp = nullptr;
  QLabel *LabelIp = nullptr, *LabelMask = nullptr, *LabelGateway = nullptr, *LabelDns = nullptr,
         *LabelLink = nullptr, *LabelVersion = nullptr, *LabelSerial = nullptr;
  QLineEdit *EditGroup = nullptr, *EditModbus = nullptr, *EditName = nullptr;
  QPlainTextEdit* MemoComment = nullptr;
  QPushButton *ButtonWriteNet = nullptr, *ButtonWriteSettings = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QAction* mMessages = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void AddMessage(const std::string& text);
  void ShowRow(int row);
  void PaintRow(int row);
  void UpdateWriteButtons();
  int CurrentRow() const;
  bool CheckAccess(int row);
  network::Zib500Network EditedNetwork() const;
  std::string Interface() const;
  network::Zib500Search search_;
  QTimer* timer_ = nullptr;
  bool filling_ = false;
  bool showing_ = false;
  std::string last_ip_ = "192.168.1.210";
};
