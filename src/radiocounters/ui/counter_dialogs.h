#pragma once
// The small windows of the meter tiles' commands: the parameter/value list
// of an answer (TFormParVal), the pressure-correction display (TFormPCorr),
// and the modal choosers of date and time (TFormSelDateTime), of a date
// interval (TSelDate) and of a retransmitter (TSelRetrans).

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "radio/packet_format.h"

class QCalendarWidget;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QTimer;
class TFastIniFile;
class TFrameRetrans;

// A list of named values read from a meter. Frees itself when closed.
class TFormParVal final : public QWidget {
 public:
  // `on_top`: the window stays on top exactly when its creator does.
  TFormParVal(QWidget* owner, bool on_top, TFastIniFile* ini = nullptr);
  ~TFormParVal() override;

  // The meter whose values these are (number + year x 65536).
  uint32_t CounterId = 0;
  // Fills row 1 while it is the only, empty row; else appends a row.
  // `colour` 0x00BBGGRR, 0 shows white.
  void AddValue(const std::string& name, const std::string& value, uint32_t colour);
  // Column 0 the widest name + 32 pixels, column 1 the rest.
  void FormResize();
  QTableWidget* StringGrid1;
  QTimer* Timer1;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TFastIniFile* ini_;
};

// The open parameter-value window of a meter, or null.
TFormParVal* FindParValForm(uint32_t id);

// "Коэффициент коррекции по давлению" of a meter; at most one exists.
class TFormPCorr final : public QWidget {
 public:
  explicit TFormPCorr(QWidget* owner);
  ~TFormPCorr() override;
  QLabel* LabelSerNum;
  QLabel* LabelKP;
};
extern TFormPCorr* FormPCorr;
// Shows the window (a new one, the old one closed) with the meter's
// identifier and its factor.
TFormPCorr* ShowPressureCorrectionWindow(QWidget* owner, const std::string& serial, const std::string& factor);

// "Установить время".
class TFormSelDateTime final : public QDialog {
 public:
  explicit TFormSelDateTime(QWidget* owner);
  // Second (0), minute, hour, day, month, year.
  std::array<uint16_t, 6> GetDateTime() const;
  QSpinBox* UpDownYear;
  QComboBox* ComboBoxMonth;
  QCalendarWidget* MonthCalendar1;
  QSpinBox* UpDownHour;
  QSpinBox* UpDownMin;

 private:
  void MoveCalendar();
};

// "Выбор интервала": two calendars; a double click on either is OK.
class TSelDate final : public QDialog {
 public:
  explicit TSelDate(QWidget* owner);
  // Local TDateTime values (whole days).
  void SetDates(double from, double to);
  double From() const;
  double To() const;
  QCalendarWidget* MonthCalendarFrom;
  QCalendarWidget* MonthCalendarTo;
};

// "Выбор ретранслятора".
class TSelRetrans final : public QDialog {
 public:
  TSelRetrans(QWidget* owner, const radio::RETRANS_ADDR& address, TFastIniFile* ini = nullptr);
  // Empty when "Послать через ретранслятор" is clear.
  radio::RETRANS_ADDR GetRetransAddr() const;
  TFrameRetrans* FrameRetrans1;

 protected:
  void accept() override;
};

// TDateTime <-> QDate.
double DateToTDateTime(const class QDate& date);
