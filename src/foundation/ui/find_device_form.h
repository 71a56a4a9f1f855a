#pragma once
// "Поиск приборов": the progress window of the device searches of the meter
// windows. The search code sets the texts and polls break_requested between
// its steps; the window frees itself when closed.

#include <QWidget>

#include <string>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

class TFindDevice final : public QWidget {
  Q_OBJECT
 public:
  explicit TFindDevice(QWidget* owner);
  ~TFindDevice() override;

  void SetHeader(const std::string& text);
  // Gauge position and the number in LabelPos.
  void SetProgress(int position);
  void SetParams(const std::string& text);
  void AddFound(const std::string& text);
  // Finished: the button reads "Закрыть" and is enabled.
  void SetFinished(bool flag);
  // The result lines, each followed by a blank, as the copy command puts
  // them on the clipboard.
  QString ResultText() const;
  void CopyResults() const;

  QLabel* LabelHeader;
  QProgressBar* CGauge1;
  QLabel* LabelPos;
  QLabel* LabelParams;
  QLabel* LabelSteps;
  QListWidget* ListBox1;
  QPushButton* BitBtnBreak;
  QTimer* Timer1;
  bool finished = false;
  bool break_requested = false;
};
extern TFindDevice* FindDevice;
