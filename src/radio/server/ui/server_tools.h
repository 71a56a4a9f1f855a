#pragma once
// The workbench's radio packet server: made from params.ini's settings and
// started when enabled, served every 100 ms on the window's thread, its
// clients' "SEND=" blocks handed to the workbench; its settings dialog and
// the log window of distant servers' notices.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QTimer;
class QWidget;
class TFastIniFile;

namespace radio_server {
class RADIOSERVER;
}

namespace radio_server_ui {

class WorkbenchServer final : public QObject {
 public:
  // `owner` owns the dialogs (not this object); `ini`: params.ini (the
  // program's when null); `log_folder`: where RadioServer.log goes;
  // `handle_block`: the workbench's handling of a client's block.
  WorkbenchServer(QWidget* owner, TFastIniFile* ini, const std::string& log_folder,
                  std::function<void(const std::string&)> handle_block);
  ~WorkbenchServer() override;

  radio_server::RADIOSERVER& server() { return *server_; }
  bool Running() const;
  void SendToAll(const std::string& line);
  // The settings dialog on page 0 "Настройка", 1 "Доступ" or 2 "Клиенты";
  // OK applies a change (restart, settings stored). True when the dialog
  // was accepted.
  bool OpenSettings(int page);
  // A distant server's notice into the log window.
  void ShowNotice(const std::string& text);

 private:
  QWidget* owner_;
  TFastIniFile* ini_;
  std::unique_ptr<radio_server::RADIOSERVER> server_;
  QTimer* timer_;
};

}  // namespace radio_server_ui
