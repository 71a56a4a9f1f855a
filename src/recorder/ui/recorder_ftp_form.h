#pragma once
// TFDiFTP, the window "FTP": the recorder's address, login, password and
// time-out, the local-copy box and the remembered connections of
// "DrAdr.txt".

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TFDiFTP;
}

namespace recorder {

class TFDiFTP : public QDialog {
  Q_OBJECT

 public:
  // `connections_file`: the path of "DrAdr.txt".
  TFDiFTP(QWidget* owner, bool local_mode, const std::string& connections_file);
  ~TFDiFTP() override;

  void ShowLocalBox(bool show);
  std::string Host() const;
  std::string User() const;
  std::string Password() const;
  // The typed time-out in seconds (1..60; OK lets nothing else through).
  int TimeOutSeconds() const;
  bool LocalCopy() const;
  const std::vector<std::string>& RememberedLines() const { return lines_; }
  Ui::TFDiFTP& Form() { return *ui_; }

  // OK: remembers the connection when asked, then ends with OK.
  void ButtonOKClick();

 private:
  void FillFromLine(const std::string& line);
  void UpdateOkButton();

  std::unique_ptr<Ui::TFDiFTP> ui_;
  std::string connections_file_;
  std::vector<std::string> lines_;
};

}  // namespace recorder
