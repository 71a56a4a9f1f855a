#pragma once
// "Сервер радиопакетов: <name>": a test connection to a radio packet
// server entry: the lines it sends, the login answered with the entry's
// account, lines typed to it, and the connection's state in the status bar.
// The name the server reports goes into the window's copy of the entry.

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "radio/receiver_lists.h"
#include "radio/server/radio_client.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QShowEvent;
class QWidget;

namespace radio_server {
class TClientTestThread;
}

class TRadioServerTest final : public QDialog {
 public:
  explicit TRadioServerTest(QWidget* owner);
  ~TRadioServerTest() override;

  void Setup(const radio::RADIOCLIENT_ENTRY& entry);
  const radio::RADIOCLIENT_ENTRY& entry() const { return entry_; }
  // Stops the connection (the window's close does it too).
  void StopTest();

  QListWidget* ListBox1;
  std::array<QLabel*, 3> StatusBar1{};
  QWidget* PanelSend;
  QLineEdit* EditSend;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void AddLine(const std::string& text);

  radio::RADIOCLIENT_ENTRY entry_;
  std::unique_ptr<radio_server::TClientTestThread> thread_;
};

// The open test window, null while none is.
extern TRadioServerTest* RadioServerTest;

namespace radio_server_ui {
// The list editor's "Проверить": the test window on `entry`, modal; the
// entry's name becomes the one the server reported.
void TestRadioServer(QWidget* owner, radio::RADIOCLIENT_ENTRY& entry);
}  // namespace radio_server_ui
