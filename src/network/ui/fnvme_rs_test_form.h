#pragma once
// TFnvMeRSTst ("Тест RS-232 (RS-485) блока ФНВ-МЕ"): the serial port of an
// ФНВ-МЕ is closed on itself (jumper or test stand) and every 300 ms one
// byte goes out over its TCP port 3001 and must come back. With "Закрыть
// если исправно" the window closes itself after more than ten good echoes.

#include <QDialog>
#include <cstdint>
#include <functional>

#include "foundation/tcp_client.h"
#include "network/ip_address.h"

class QAction;
class QLabel;
class QPushButton;
class QTimer;

class TFnvMeRSTst final : public QDialog {
 public:
  TFnvMeRSTst(QWidget* owner, const IpAddress& ip);
  ~TFnvMeRSTst() override;

  void FormCreate();
  void Timer1Timer();
  void FormClose();

  // The controller's port (3001; tests move it).
  uint16_t Port = 3001;
  // Tones (Hz, ms); the bell of the desktop by default.
  std::function<void(int, int)> Beep;

  QLabel *Label1 = nullptr, *LabelStat = nullptr, *Label2 = nullptr, *Label3 = nullptr;
  QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;
  QAction *mSound = nullptr, *mAuto = nullptr;
  QPushButton* ButtonExit = nullptr;
  int Sent() const { return sent_; }
  int Matched() const { return matched_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  IpAddress ip_;
  TTCPClient client_{false};
  QTimer* timer_ = nullptr;
  bool created_ = false;
  bool closed_ = false;
  uint8_t last_ = 0;
  int sent_ = 0, matched_ = 0;
};
