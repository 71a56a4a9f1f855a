#pragma once
// "Состояние датчиков": the stand controller's three analog sensors live
// (code and the value of its table) and their calibration tables edited,
// imported and exported one at a time; a fourth page shows the stand's
// buttons and the last key-fob press. One window at most (KapriumSensors),
// owned by the stand window; the tables are the stand window's.

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QTabWidget;
class QTableWidget;
class QPushButton;
class QTimer;

namespace gasstand {
class KALIBPARAM;
}

namespace gasstand_ui {

class TIrbasStend;

class TKapriumSensors final : public QWidget {
 public:
  // The sensors in page order.
  enum Sensor { kPress = 0, kTemp1 = 1, kTemp2 = 2 };

  explicit TKapriumSensors(TIrbasStend* stand);
  ~TKapriumSensors() override;

  void ShowKeyFobPress(const std::string& text);
  // Every 500 ms: the live codes, their values and the indicators.
  void Timer1Timer();
  // The table editor's commands of one sensor.
  void AddRowClick(int sensor);
  void DeleteRowClick(int sensor);
  void AdcClick(int sensor);
  void ApplyClick(int sensor);
  void ExportClick(int sensor);
  void ImportClick(int sensor);
  // The editor's rows as "code=value" lines.
  std::vector<std::string> EditorRows(int sensor) const;

  struct Page {
    QLabel *Adc = nullptr, *Value = nullptr;
    QTableWidget* Editor = nullptr;
    QPushButton* Apply = nullptr;
  };
  std::array<Page, 3> Pages{};
  QTabWidget* PageControl1 = nullptr;
  QLabel *ShapeStart1 = nullptr, *ShapeStart2 = nullptr, *ShapeStop = nullptr, *ShapeBrelok = nullptr,
         *LabelBrelok = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  gasstand::KALIBPARAM& Table(int sensor) const;
  uint16_t Code(int sensor) const;
  void Refill(int sensor);

  TIrbasStend* stand_;
  QTimer* Timer1 = nullptr;
  int brelok_ticks_ = 0;
};

// The one sensors window (null when none is open).
extern TKapriumSensors* KapriumSensors;
// Shows the window, creating it owned by the stand window when absent.
TKapriumSensors* OpenKapriumSensors(TIrbasStend* stand);

}  // namespace gasstand_ui
