#pragma once
// The archive selection dialog (form "FArchSel"): a date, the archive type
// (hourly, daily, monthly) and, for the hourly archive, the hour interval.
// The last choice is kept in "params.ini", also when the dialog is
// cancelled.

#include <QDate>
#include <QDialog>

#include <memory>

class QButtonGroup;
class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QLabel;

namespace Ui {
class TFArchSel;
}

class TFArchSel final : public QDialog {
 public:
  explicit TFArchSel(QWidget* owner);
  ~TFArchSel() override;

  // What the caller reads after OK.
  QDate Date() const;
  int TypeIndex() const;
  int HourIndex() const;

  QCalendarWidget* MonthCalendar1 = nullptr;
  QLabel* LabelDate = nullptr;
  QGroupBox* RGType = nullptr;
  QButtonGroup* RGTypeItems = nullptr;
  QLabel* LabelHour = nullptr;
  QComboBox* ComboBoxHour = nullptr;

  void done(int result) override;

 private:
  void ShowDate();
  void RGTypeClick();
  void FormClose();

  std::unique_ptr<Ui::TFArchSel> ui;
  bool closed_ = false;
};
