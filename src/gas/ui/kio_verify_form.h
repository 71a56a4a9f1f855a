#pragma once
// "Поверка": the verification window of one channel of a ГДУ-31 KIO
// module. The operator supplies a gas mixture of known concentration; the
// window records the channel's readings after every poll, finds the settled
// reading (five equal ones), shows its error against the mixture and the
// rise and fall times, and gathers the protocol's texts on the "Отчёт" page,
// which it saves to and loads from protocol files and prints. The KIO
// window keeps the open ones in a KIO_TEST_LIST.

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "gas/kio_protocol.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace gas_ui {

class TFrameKioTest;

inline constexpr int KioTestTag(int address, int channel) { return 0x55 * 65536 + address * 256 + channel; }

class TFormKioTest : public ormix_dialog {
 public:
  TFormKioTest(QWidget* owner, int channel, int address);
  ~TFormKioTest() override;

  // One concentration reading of the channel (% vol).
  void TakeReading(float value);
  void ShowResult(int k);
  void Start();
  void Stop();
  // The report page's derived texts, filled each time it is shown.
  void FillReport();
  // Results as the labels show them: tests set them like a finished record.
  void SetShownResults(float value, float error, float rise, float fall);
  void SaveProtocol();
  void LoadProtocol();
  void PrintProtocol();
  // The report page's texts in the protocol file's order.
  gas::KioProtocolTexts ProtocolTexts() const;
  void SetProtocolTexts(const gas::KioProtocolTexts& texts);

  int address() const { return address_; }
  int channel() const { return channel_; }
  int Tag() const { return KioTestTag(address_, channel_); }
  std::string kio_serial;
  std::string zut_serial;
  // Called from the closing steps (not when the list destroys the window).
  std::function<void(TFormKioTest*)> on_close;

  TFrameKioTest* frame = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheetReport = nullptr;
  QLineEdit* EditMixValue = nullptr;
  QPushButton* BtnStart = nullptr;
  QPushButton* BtnStop = nullptr;
  QPushButton* BitBtnLeft = nullptr;
  QPushButton* BitBtnRight = nullptr;
  QLabel* LabelOnValue = nullptr;
  QLabel* LabelOnError = nullptr;
  QLabel* LabelOnTime = nullptr;
  QLabel* LabelOffTime = nullptr;
  QLabel* PanelInfo = nullptr;
  std::array<QLabel*, 3> StatusBar1{};
  // The report page's edits in the protocol file's order, then EditResult.
  std::array<QLineEdit*, gas::kKioProtocolFields> protocol_edits{};
  QLineEdit* EditResult = nullptr;
  QLineEdit* Edit(const char* name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A window that opens on the report page fills its derived texts then.
  void showEvent(QShowEvent* event) override;

 private:
  void MixValueLeft();
  void PlotMouseMove(int x);
  void Info(const char* text, const QColor& colour);

  int address_;
  int channel_;
  float mix_value_ = 2.11f;
  // The results shown in the labels (0 while a label is empty).
  float shown_value_ = 0.0f;
  float shown_error_ = 0.0f;
  float shown_rise_ = 0.0f;
  float shown_fall_ = 0.0f;
};

class KIO_TEST_LIST {
 public:
  explicit KIO_TEST_LIST(QWidget* owner) : owner_(owner) {}
  ~KIO_TEST_LIST() { Clear(); }
  KIO_TEST_LIST(const KIO_TEST_LIST&) = delete;
  KIO_TEST_LIST& operator=(const KIO_TEST_LIST&) = delete;

  int Count() const { return static_cast<int>(windows_.size()); }
  TFormKioTest* Get(int index) const;
  int IndexOf(const TFormKioTest* window) const;
  TFormKioTest* Find(int address, int channel) const;
  void DeleteAt(int index);
  void Remove(TFormKioTest* window);
  void Clear();
  TFormKioTest* Open(int address, int channel);
  std::function<void(TFormKioTest*)> on_close;

 private:
  QWidget* owner_;
  std::vector<TFormKioTest*> windows_;
  int counter_ = 0;
};

}  // namespace gas_ui
