#pragma once
// "КЗА": the direct test of a КЗА remote control panel through a line
// adapter or on the raw serial connection (KzaDirectTest), with its
// signal, control, change and protocol pages, the automatic reads every
// 4 s and the name files saved by "О&К".

#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "lines/kza_direct_test.h"

class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace lines {

class TKZATestForm2 final : public devkit::TPollWindow {
 public:
  TKZATestForm2(QWidget* owner, const KzaDirectTest::Params& params);
  ~TKZATestForm2() override;

  KzaDirectTest& core() { return *core_; }
  void ShowAll();

  QLabel* Label12 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Shape = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* InterruptButton = nullptr;
  QLabel* S1 = nullptr;
  QLabel* S2 = nullptr;
  QLabel* S4 = nullptr;
  QLabel* S6 = nullptr;
  QTableWidget* SG = nullptr;
  QTableWidget* SG1 = nullptr;
  QTableWidget* controlSG = nullptr;
  QTableWidget* controlChangeSG = nullptr;
  QListWidget* ProtoListBox = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QAction* aAutoReadStatus = nullptr;
  QAction* aAutoReadSignal = nullptr;
  QAction* aAutoReadControl = nullptr;
  QAction* aAutoReadButton = nullptr;
  QAction* aControl = nullptr;

 protected:
  void Tick() override;
  void LoadPlacement() override;
  void FormClose() override;

 private:
  void RunRead(bool (KzaDirectTest::*read)());
  void Switch();
  void SaveAndClose();

  std::unique_ptr<KzaDirectTest> core_;
};

}  // namespace lines
