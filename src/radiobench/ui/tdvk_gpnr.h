#pragma once
// TGpnR "Блок ТДВ-Квартирный": the service window of an apartment radio
// block TDV-K on a serial port, reached through the current connection's
// pass-through. It polls the block's status byte (eight indicators), reads
// its EPROM, checks the password, opens "Настройка ТДВ-К" and writes back
// each byte changed, restarts the block and passes TRC101 command words.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "radio/bench/tdvk_eprom.h"
#include "radio/bench/tdvk_serial.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TFastIniFile;

// The RSSI strip along the bottom: one sample per column, scale 0..80.
class TGpnRStrip final : public QWidget {
 public:
  explicit TGpnRStrip(QWidget* parent);
  void Clear();
  int Columns() const { return columns_; }
  uint8_t Sample(int column) const;

  uint32_t background = 0xFFFFFF;
  uint32_t gradient = 0xFF0000;
  bool use_gradient = true;
  bool fill_below = true;
  uint32_t fill = 0x00FF00;
  int hor_lines = 4;
  int ver_lines = 1;
  int hor_texts = 3;
  int pen_width = 1;
  std::function<void(int column)> on_click;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::array<uint8_t, 1024> samples_{};
  int position_ = 0;
  int columns_ = 1023;
};

class TGpnR final : public devkit::TPollWindow {
 public:
  // `ini`: the settings file (ParamsIni when null); `data_folder`: where
  // "GPNR.log" goes (the program's data folder when empty).
  TGpnR(QWidget* owner, const std::string& password, uint8_t port_number, TFastIniFile* ini = nullptr,
        const std::string& data_folder = {});
  ~TGpnR() override;

  radio::TdvkSerialBlock& block() { return *block_; }
  const radio::TdvkEprom& Eprom() const { return eprom_; }
  bool PasswordAccepted() const { return password_ok_; }

  // Handlers.
  void ButtonRenewClick();
  void ButtonSetupClick();
  void mResetClick();
  // A TRC101 item: the words in order and each answer's list label.
  void TrcItem(std::initializer_list<std::pair<uint16_t, const char*>> words);
  void SetBaud(int baud);
  void ClearRssi();

  QPushButton* ButtonRenew;
  QPushButton* ButtonSetup;
  QPushButton* ButtonClose;
  QPushButton* ButtonTime;
  QCheckBox* CheckBoxAuto;
  QLineEdit* EditStatus;
  std::array<QLabel*, 8> Indicators{};  // bit 7 first
  QLabel* LabelRssi;
  // The received level beside LabelRssi, 0..80.
  QProgressBar* ProgressBarRssi;
  QListWidget* ListBox1;
  TGpnRStrip* PaintBoxRssi;
  QAction* mRenew;
  QAction* mSetup;
  QAction* mReset;
  QAction* mTrcStart;
  QAction* mTrcStatus;
  QAction* mTrcFifo;
  QAction* mTrcReceiver;
  QAction* mTrcConfig;
  std::array<QAction*, 7> mSpeeds{};

 protected:
  void Tick() override;
  void LoadPlacement() override;
  void SavePlacement() const override;
  void FormClose() override;

 private:
  void ShowStatusBits(uint8_t status);
  // The password check of the set-up; false when the operator cancelled.
  bool CheckPassword();

  TFastIniFile* ini_;
  std::string password_;
  bool password_ok_ = false;
  int poll_count_ = 0;
  radio::TdvkEprom eprom_{};
  std::unique_ptr<radio::TdvkSerialBlock> block_;
};

namespace radio_ui {
// The "ТДВ-К ..." tool's window on the direct connection's port.
std::unique_ptr<QDialog> MakeTdvkWindow(QWidget* owner, const std::string& password, uint8_t port);
// Registers the "ТДВ-К ..." action of the main window.
void RegisterTdvkWindow();
}  // namespace radio_ui
