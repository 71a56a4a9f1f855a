#pragma once
// TFormGpneLog: "Сообщения об ошибках:", the list of the error messages the
// workbench's receivers report, each with its time and site, while the
// window is open. The workbench opens it from "Отладочное окно...".

#include <QWidget>

#include <string>

class QCheckBox;
class QListWidget;
class QPushButton;
class TFastIniFile;

class TFormGpneLog final : public QWidget {
 public:
  // `ini`: where the window keeps its placement (ParamsIni when null).
  explicit TFormGpneLog(QWidget* owner, TFastIniFile* ini = nullptr);
  ~TFormGpneLog() override;

  // Appends the line and selects it, so the newest line shows.
  void AddLine(const std::string& text);
  // "Копировать": every line ended by CR LF.
  std::string LinesText() const;

  QListWidget* ListBox1;
  QPushButton* ButtonClear;
  QPushButton* ButtonClose;
  QCheckBox* CheckBoxOnTop;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TFastIniFile* ini_;
};

// The open error list, else null.
extern TFormGpneLog* FormGpneLog;
