#pragma once
// "Сервер радиопакетов": the radio packet server's settings (enabled, port,
// client limit, the read-only and the full-access account) and the list of
// its connected clients. OK applies, Esc closes without applying.

#include <QDialog>

#include <memory>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace Ui {
class TFormPackServer;
}

namespace radio_server {
class RADIOSERVER;
}

class TFormPackServer final : public QDialog {
 public:
  explicit TFormPackServer(QWidget* owner);
  ~TFormPackServer() override;

  void ShowServer(const radio_server::RADIOSERVER& server);
  void ApplyServer(radio_server::RADIOSERVER& server) const;

  QTabWidget* PageAccess;
  QWidget* TabSheetSetup;
  QWidget* TabSheet1;
  QWidget* TabSheetConnections;
  QCheckBox* CheckBoxEnabled;
  QLineEdit* EditPort;
  QSpinBox* UpDownMaxClients;
  QLineEdit* EditLogin;
  QLineEdit* EditPassword;
  QLineEdit* EditLoginFull;
  QLineEdit* EditPasswordFull;
  QListWidget* ListBox1;
  QPushButton* Button1;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TFormPackServer> ui_;
};

// The open settings dialog, null while none is.
extern TFormPackServer* FormPackServer;
