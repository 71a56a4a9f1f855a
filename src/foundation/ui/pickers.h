#pragma once
// The shared pickers: the folder chooser, the date-and-time interval with
// its preset periods and the single date-and-time. Each is shown through the
// dialog seam by the calls at the end ("folder", "interval", "time").
// Date-time values are days since 1899-12-30 (local time), the fraction the
// time of day.

#include <QDateTime>
#include <QDialog>

#include <string>

#include "foundation/dialog_seam.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTreeView;
class QFileSystemModel;
class QFileIconProvider;

// "Выберите папку...": a drive (mounted volume) box over the folder list.
class TDirForm final : public QDialog {
  Q_OBJECT
 public:
  // Opens the list at `path`'s folder; a folder that does not exist gives the
  // error box and the list keeps its default folder. OK writes the chosen
  // folder back into `path`.
  TDirForm(QWidget* owner, std::string& path);
  ~TDirForm() override;
  QComboBox* DriveComboBox;
  QTreeView* DirectoryListBox;
  QLabel* DirLabel;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  // The list's current folder.
  QString Folder() const;
  void SetFolder(const QString& folder);

 private:
  // The folder pictures of the list (the style's own, whatever the desktop's
  // icon theme); it outlives the model, whose worker thread asks it.
  QFileIconProvider* icons_;
  QFileSystemModel* model_;
  std::string& path_;
};

// "Интервал времени".
class TTimeForm final : public QDialog {
  Q_OBJECT
 public:
  TTimeForm(QWidget* owner, double* start, double* end);
  QDateEdit* StartDatePicker;
  QDateEdit* EndDatePicker;
  QTimeEdit* StartTimePicker;
  QTimeEdit* EndTimePicker;
  QPushButton* PresetButtons[6];
  QPushButton* OKButton;
  QPushButton* CancelButton;

 private:
  void ShowValues();
  double* start_;
  double* end_;
};

// "Время".
class TOneTimeForm final : public QDialog {
  Q_OBJECT
 public:
  TOneTimeForm(QWidget* owner, double* value);
  QDateEdit* StartDatePicker;
  QTimeEdit* StartTimePicker;
  QPushButton* NowButton;
  QPushButton* OKButton;
  QPushButton* CancelButton;

 private:
  double* value_;
};

namespace foundation {

// The preset periods of the interval picker, in button order.
enum class TimePreset { kToday, kYesterday, kThisWeek, kLastWeek, kThisMonth, kThisYear };
// The button texts, in the same order.
extern const char* const kTimePresetTexts[6];
// The [start, end] of a preset at local time `now` (weeks start on Monday).
void PresetInterval(TimePreset preset, const QDateTime& now, QDateTime& start, QDateTime& end);

// Local date-time and its value (days since 1899-12-30).
double ToDateTimeValue(const QDateTime& time);
QDateTime FromDateTimeValue(double value);

// Shows the pickers through the dialog seam. ChooseFolder: true with the
// chosen folder on OK. ChooseInterval / ChooseTime: true on OK; a preset
// writes the values even when the dialog is then cancelled.
bool ChooseFolder(std::string& path);
bool ChooseInterval(double& start, double& end);
bool ChooseTime(double& value);

// The Qt dialog handler's part for "folder", "interval" and "time".
DialogAnswer ShowPickerDialog(const DialogRequest& request);

}  // namespace foundation
