#pragma once
// TZdt2Tst ("Тесты ЗДТ2-Е"): the test window of one code-reader block. A
// 200-ms timer polls its state (buttons, door relay, cover, voltages,
// restarts, directions, the last key read) or, on the Ethernet loop page,
// runs the loop worker; the keys page reads the 100-key table once and
// writes single keys; the door buttons send the door command. Every
// exchange but the loop first stops the loop worker.

#include <QDialog>
#include <memory>
#include <string>

#include "network/zdt2_test.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class TUDP;

class TZdt2Tst final : public QDialog {
 public:
  TZdt2Tst(QWidget* owner, const ZIB_FIND_INFO_DRBF& record);
  ~TZdt2Tst() override;

  bool Broadcast = false;
  // The speaker (tests replace it).
  std::function<void(int hz, int ms)> Beep;

  void Timer1Timer();
  void DoorClick(int which);  // 0 relay (chosen mode), 1 entry, 2 exit, 3 clear
  void ListBoxKeysDblClick();
  void pmDelKeyClick();
  void ButtonWriteKeyClick();
  bool KeysLoaded() const { return keys_loaded_; }
  network::TZdtEthernetThread* Worker() const { return worker_.get(); }

  QTabWidget* PageControl1 = nullptr;
  QWidget *TabState = nullptr, *TabLoop = nullptr, *TabKeys = nullptr;
  QLabel *LabelCall = nullptr, *LabelOpen = nullptr, *LabelCover = nullptr, *LabelLine = nullptr,
         *LabelSupply = nullptr, *LabelRestarts = nullptr, *LabelSerial = nullptr, *LabelVersion = nullptr,
         *LabelExitCount = nullptr, *LedRelay = nullptr, *LedEntry = nullptr, *LedExit = nullptr;
  QComboBox* ComboMode = nullptr;
  QCheckBox* CheckBoxSound = nullptr;
  QLabel *LabelBlocksSent = nullptr, *LabelBlocksLost = nullptr, *LabelBlocksAnswered = nullptr,
         *LabelQuality = nullptr;
  QListWidget* ListBoxKeys = nullptr;
  QLabel *LabelKeyCount = nullptr, *LabelKeyAge = nullptr, *LedKeyDoor = nullptr, *LedInternal = nullptr,
         *LedExternal = nullptr, *LabelReader = nullptr;
  QLineEdit* EditKey = nullptr;
  QPushButton *ButtonWriteKey = nullptr, *ButtonClose = nullptr;
  std::array<QLabel*, 3> StatusPanels{};

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildPages();
  bool OpenSocket();
  void StopWorker();
  bool PollState();
  void ShowState();
  void ShowKeyState();
  void LoopTick();
  void PageShown();
  void LoadKeys();
  void WriteKey(int row, const SDs1990Key& key);

  ZIB_FIND_INFO_DRBF record_;
  std::unique_ptr<TUDP> socket_;
  std::unique_ptr<network::TZdtEthernetThread> worker_;
  network::ZdtState state_{};
  uint32_t state_count_ = 0;
  uint32_t line_accumulator_ = 0;
  bool keys_loaded_ = false;
  uint16_t restarts_ = 0;
  QTimer* timer_ = nullptr;
};

namespace network {
// "Тестирование" of a code-reader block: the test window, modal.
void ShowZdt2TestWindow(QWidget* owner, const ZIB_FIND_INFO_DRBF& record, bool broadcast);
}  // namespace network
