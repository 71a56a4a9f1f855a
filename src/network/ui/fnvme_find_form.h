#pragma once
// TFindFNVME ("Поиск ФНВ-МЕ"): finds the ФНВ-МЕ Ethernet controllers on one
// chosen interface (or at one address), lists each once, restarts one,
// chooses broadcast or address access per row and opens the serial loop
// test of a listed controller (F5). OK hands the chosen controller's IP
// back to an opener that picks one.

#include <QDialog>
#include <string>

#include "network/fnvme_search.h"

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
  int Found() const { return static_cast<int>(search_.Units().size()); }
  const network::FnvMeSearch& Search() const { return search_; }
  // The chosen controller's IP after OK.
  std::string ResultIp;
  // Opens the serial loop test (tests replace it).
  std::function<void(const IpAddress&)> OpenRsTest;

  QComboBox* ComboBox1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton *SpeedButtonFind = nullptr, *SpeedButtonIP = nullptr, *ButtonOK = nullptr, *ButtonTest = nullptr;
  QLabel* StatusPanel0 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void AddMessage(const std::string& text);
  void ShowRow(size_t row);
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
}  // namespace network
