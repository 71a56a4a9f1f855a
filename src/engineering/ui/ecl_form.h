#pragma once
// "Теплорегулятор ECL COMFORT": the service window of an ECL Comfort
// 210/310 heating regulator on the current connection's serial
// pass-through. Each read cycle reads the parameters of the application
// chosen in "Приложение ECL" one register at a time into the grid beside
// their factory defaults (at once after opening, then every 6 s with
// "Автообновление"); a double click writes one register; "Время" reads and
// sets the regulator's clock. Journal "Ecl210.log"; settings in section
// "FComfort210".

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/poll_window.h"
#include "engineering/ecl_session.h"
#include "link/serial_log.h"

class QAction;
class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace Ui {
class TFComfort210;
class TFormEclTime;
}  // namespace Ui

namespace engineering_ui {

// "Время в контроллере ECL": the clock's fields with the read and write
// callbacks of its owner.
class TFormEclTime final : public QDialog {
 public:
  // `read` gives false when any field of the clock went unread.
  TFormEclTime(QWidget* owner, std::function<bool(engineering::EclClock*)> read,
               std::function<void(const engineering::EclClock&)> write);
  ~TFormEclTime() override;

  void ButtonReadClick();
  void ButtonWriteClick();
  void ButtonPcTimeClick();
  engineering::EclClock Fields() const;

  QSpinBox* UpDownHour = nullptr;
  QSpinBox* UpDownMin = nullptr;
  QSpinBox* UpDownDate = nullptr;
  QSpinBox* UpDownMonth = nullptr;
  QSpinBox* UpDownYear = nullptr;
  QCheckBox* CheckBoxSummer = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TFormEclTime> ui_;
  std::function<bool(engineering::EclClock*)> read_;
  std::function<void(const engineering::EclClock&)> write_;
  bool shown_ = false;
  // The fields as the last read filled them: a field the operator left so
  // takes the regulator's present value at the write.
  engineering::EclClock read_fields_;
};

class TFComfort210 final : public devkit::TPollWindow {
 public:
  // `address_text`: the slave address typed by the opener; `port`: the
  // serial port number, 1 for a network converter, or the line adapter's
  // line address.
  TFComfort210(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFComfort210() override;

  // The read cycle (the timer's tick).
  void Timer1Timer();
  void SpeedButtonRenewClick();
  void StringGrid1DblClick();
  void mTimeOutClick();
  void ChooseApplication(int index);
  void ChooseParity(int code);
  void SpeedButtonTimeClick();
  // The clock dialog's callbacks.
  bool ReadClock(engineering::EclClock* clock);
  void WriteClock(const engineering::EclClock& clock);

  engineering::EclSession& session() { return session_; }
  SERIAL_LOG& journal() { return journal_; }
  std::string Cell(int column, int row) const;
  bool RowRead(int row) const;
  int Application() const;
  int ReadCounter() const { return read_counter_; }
  bool JournalMenuShown() const;

  QTableWidget* StringGrid1 = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QPushButton* SpeedButtonClose = nullptr;
  QPushButton* SpeedButtonRenew = nullptr;
  QPushButton* SpeedButtonTime = nullptr;
  std::array<QAction*, 8> mApp{};
  QAction* mModbus = nullptr;
  QAction* mModbusTcp = nullptr;
  std::array<QAction*, 3> mSpeed{};   // 9600, 19200, 38400
  std::array<QAction*, 5> mParity{};  // Tags 0..4
  QAction* mTimeOut = nullptr;
  QAction* mTime = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void LoadSettings();
  void ShowError(const std::string& text);
  void ClearRows();
  void SetCell(int row, int column, const std::string& text);
  void UpdateCaption();
  // "Регистр", "Параметр", "Значение", "Default": 20, 50, 15 and 15 % of
  // the grid's width.
  void FitColumns();

  std::unique_ptr<Ui::TFComfort210> ui_;
  engineering::EclSession session_;
  SERIAL_LOG journal_;
  std::vector<bool> read_marks_;
  int read_counter_ = 0;
  bool started_ = false;
  bool used_ = false;
};

}  // namespace engineering_ui

namespace engineering_ui {

// The main window's entry "ECL COMFORT 210/310 ..." and the line search's
// instrument behind a line adapter.
void RegisterEclWindows();

}  // namespace engineering_ui
