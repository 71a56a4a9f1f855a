#pragma once
// "Устройство без ID": the generic command window of a block on the line.
// One request of address, data and command with its two answer bytes (or,
// over the ФНВ-М controllers, a long command with up to 64 data bytes),
// repeated on a fast timer on demand, with counts, link quality, request
// rate and the collision mark. Its openers hold the connection.

#include <QDialog>

#include <cstdint>
#include <span>
#include <memory>
#include <string>

#include "lines/raw_commands.h"
#include "link/controller_connection.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QStatusBar;
class QTabWidget;
class TFastTimer;

class TAllTestForm : public QDialog {
 public:
  // The fast timer's message.
  static constexpr uint32_t kTickMessage = 1032;

  TAllTestForm(QWidget* owner, uint8_t address);
  ~TAllTestForm() override;

  // Reads the identity at AddrEdit's address and sets the caption; true
  // when the device answered.
  bool ReadIdentity();
  // The bytes of a long command's text (lines::ParseLongData).
  static int ParseLongData(const std::string& text, std::span<uint8_t, lines::kLongDataMax> buffer, bool* hex,
                           std::string* refused = nullptr) {
    return lines::ParseLongData(text, buffer, hex, refused);
  }
  // "Однократный запрос" on the page shown.
  void SingleRequest();
  // "Выполнить 3000 опросов с максимальной быстротой".
  void RunBurst();
  // The track bar's position as the poll period.
  void ApplyPeriod();

  const lines::RequestCounters& counters() const { return counters_; }

  QTabWidget* PageControl = nullptr;
  QWidget* ShortPage = nullptr;
  QWidget* LongPage = nullptr;
  QLineEdit* AddrEdit = nullptr;
  QLineEdit* DataEdit = nullptr;
  QLineEdit* CmdEdit = nullptr;
  QLabel* AddrLabel = nullptr;
  QLabel* DataLabel = nullptr;
  QLabel* CmdLabel = nullptr;
  QLineEdit* D1Edit = nullptr;
  QLineEdit* D2Edit = nullptr;
  QLabel* D1HexLabel = nullptr;
  QLabel* D2HexLabel = nullptr;
  QLabel* D1BinLabel = nullptr;
  QLabel* D2BinLabel = nullptr;
  QLabel* UnsignedLabel = nullptr;
  QLabel* SignedLabel = nullptr;
  QLabel* ShapeZalip = nullptr;
  QLineEdit* EditLongAdr = nullptr;
  QLineEdit* EditLongCmd = nullptr;
  QLineEdit* EditLongData = nullptr;
  QLabel* LongAdrLabel = nullptr;
  QLabel* LongCmdLabel = nullptr;
  QLabel* LongDataLabel = nullptr;
  QLineEdit* EditLongAnswer = nullptr;
  QLabel* LabelLongAnswerHex = nullptr;
  QAction* TextItem = nullptr;
  QAction* ModbusItem = nullptr;
  QLabel* ShapeZalipLong = nullptr;
  QPushButton* OnceButton = nullptr;
  QCheckBox* AutoRepeatCheck = nullptr;
  QCheckBox* StopOnErrorCheck = nullptr;
  QSlider* TrackBar = nullptr;
  QPushButton* MinusButton = nullptr;
  QPushButton* PlusButton = nullptr;
  QLabel* PeriodLabel = nullptr;
  QLabel* QualityLabel = nullptr;
  QProgressBar* QualityBar = nullptr;
  QStatusBar* StatusBar = nullptr;
  QAction* aBurst = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void ShortRequest();
  void LongRequest();
  void ShowCounters();
  void OnTick();
  void SetAutoRepeat(bool on);
  bool FnvmFamily() const;

  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool closed_ = false;
  lines::RequestCounters counters_;
  std::unique_ptr<TFastTimer> timer_;
  QMenu* answer_menu_ = nullptr;
};

namespace lines {

// "Ручной..." of the line search and the main window's manual test: the
// window on `address`, modal, with the connection acquired and the
// controller's line poll off while it is open.
void ShowAllTestForm(QWidget* owner, uint8_t address);
// The main window's manual test: the same window on address 255 (the
// window's address edit picks the device); "Нет подключения !" without a
// connection.
void TestDeviceByHand(QWidget* owner, int site_index);

}  // namespace lines
