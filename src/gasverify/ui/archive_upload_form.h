#pragma once
// TFormFumeVault: "Передача архивов на сервер "Fume Vault"". Holds a block
// of archive JSON, the server address and port, starts and stops the
// upload and lists its progress lines; the data can be saved to and loaded
// from a JSON file. At most one window exists (FormFumeVault).

#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace gasverify_ui {

class TFormFumeVault final : public QWidget {
 public:
  explicit TFormFumeVault(QWidget* owner);
  ~TFormFumeVault() override;

  std::string data;  // the archive objects, comma-separated, no brackets

  void ButtonStartClick();
  void ButtonStopClick();
  bool mSaveClick();
  bool mLoadClick();
  void Timer1Timer();
  // The upload's end notification (main thread): only sets the flag.
  void SetUploadEnded() { upload_ended_ = true; }
  bool Uploading() const { return worker_ != nullptr; }
  void StopUpload();

  QLineEdit* EditAdr;
  QLineEdit* EditPort;
  QPushButton* ButtonStart;
  QPushButton* ButtonStop;
  QListWidget* ListBoxInfo;
  QTimer* Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddLine(const std::string& line);
  struct Worker;
  std::unique_ptr<Worker> worker_;
  bool upload_ended_ = false;
};

// The program-wide window, null when none exists.
extern TFormFumeVault* FormFumeVault;

// Opens the window with `data`; when one exists, tells the operator to wait
// ("Дождитесь завершения отправки данных...") and brings it forward.
TFormFumeVault* OpenFumeVault(QWidget* owner, const std::string& data);

}  // namespace gasverify_ui
