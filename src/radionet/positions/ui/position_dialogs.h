#pragma once
// The settings dialogs of the two position windows ("Настройки": the
// plan, the detection display, the level-distance calibration with its
// ".tdve" files; the object positions window's also its receivers) and the
// dialog that picks a floor radio block heard by the workbench
// ("Добавить блок ТДВ-Э на карту"). Each window fills its dialog, shows it
// modally and reads it back after OK; OK is refused, with the field's
// range, while a typed number is not one.

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "radionet/positions/calibration_file.h"
#include "radionet/positions/object_positions.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;
class SERIAL_LOG;

namespace radionet_positions_ui {

// What both settings dialogs share; `object_window` picks the object
// positions window's variant (centimetres, its texts, colour dialogs, the
// log buttons, "Удалить строку").
class TPositionSettings : public QDialog {
 public:
  TPositionSettings(QWidget* owner, bool object_window);

  // The calibration grid: rows 1..100 (row r is the table's row r - 1).
  void ClearGrid();
  void ShowCalibration(const radio::LevelDistanceTable& table);
  void ShowPoints(const std::vector<radionet_positions::CalibrationPoint>& points);
  // The grid's points up to the first level 0; nothing (and the refusal
  // shown) when a cell is not a number of its column.
  std::optional<std::vector<radionet_positions::CalibrationPoint>> TakePoints(bool show_refusal = true);
  void BitBtnSaveKalibClick();
  void BitBtnLoadKalibClick();
  void ButtonNoSetkaClick();
  void BitBtn1Click();
  void pmDelStrClick();
  void SetColour(int circle, uint32_t colour);
  uint32_t Colour(int circle) const { return colours_[static_cast<size_t>(circle)]; }
  // Circle 0 distance, 1 near, 2 far: the colour dialog (object window).
  void ShapeColorMouseDown(int circle);

  QTabWidget* PageControl1;
  QLineEdit* EditScale;
  QLineEdit* EditSetka;
  QPushButton* ButtonNoSetka;
  QLineEdit* EditPodl;
  QPushButton* BitBtn1;
  QCheckBox* CheckBoxLog;
  QPushButton* ButtonShowLog;
  QPushButton* ButtonClearLog;
  QCheckBox* CheckBoxGraph;
  QCheckBox* CheckBoxPanel;
  std::array<QRadioButton*, 3> RadioMode{};
  QLineEdit* EditLocSetka;
  std::array<QLabel*, 3> ShapeColor{};
  std::array<QSpinBox*, 3> UpDownPen{};
  QLineEdit* EditVelocity;
  QCheckBox* CheckBoxShowMax;
  QCheckBox* CheckBoxShowPoint;
  // "Показывать типы радиоустройств" / "Показывать объект на карте".
  QCheckBox* CheckBoxShowKind;
  QCheckBox* CheckBoxShowSignal;
  QCheckBox* CheckBoxSignalDb;
  QCheckBox* CheckBoxDoubleBuffered = nullptr;
  QTableWidget* StringGrid1;
  QPushButton* BitBtnSaveKalib;
  QPushButton* BitBtnLoadKalib;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
  QMenu* PopupMenuGrid = nullptr;
  QAction* pmDelStr = nullptr;
  // The open window's reception log ("Показать", "Очистить").
  SERIAL_LOG* log = nullptr;

  int Mode() const;
  void SetMode(int mode);

 protected:
  // The typed numbers, read on OK; false (the dialog stays) on a refusal.
  virtual bool TakeFields() = 0;
  void done(int result) override;
  // Reads a decimal field; an empty text is `empty_value` when given.
  std::optional<double> Decimal(QLineEdit* edit, double min, double max, std::optional<double> empty_value = {});
  std::optional<int64_t> Integer(QLineEdit* edit, int64_t min, int64_t max, std::optional<int64_t> empty_value = {});

  bool object_window_;
  std::array<uint32_t, 3> colours_{};
};

// "Настройки" of "Расположение радиоустройств" (metres).
class TRadioPosSet final : public TPositionSettings {
 public:
  explicit TRadioPosSet(QWidget* owner);

  // Read on OK.
  double scale = 0;
  double grid_spacing = 0;
  double cell = 0;
  double velocity = 0;
  std::vector<radionet_positions::CalibrationPoint> points;

 protected:
  bool TakeFields() override;
};

// "Настройки" of "Положение объектов" (centimetres) with its receivers.
class TBrPoSet final : public TPositionSettings {
 public:
  explicit TBrPoSet(QWidget* owner);

  // The receivers' copy: filled by the window before the dialog is shown,
  // taken back after OK.
  radionet_positions::TDVE_LIST receivers;
  void ShowReceivers();
  void ListBox1Click();
  void EditNameChange();
  void BitBtnToTdveClick();
  void BitBtnAddTdveClick();
  void BitBtnDelClick();

  QListWidget* ListBox1;
  QWidget* GroupBoxParams;
  QLineEdit* EditName;
  QLineEdit* EditX;
  QLineEdit* EditY;
  QLineEdit* EditAddress;
  QPushButton* BitBtnToTdve;
  QPushButton* BitBtnAddTdve;
  QPushButton* BitBtnDel;

  // Read on OK.
  int scale = 0;
  int grid_spacing = 0;
  int cell = 0;
  int velocity = 0;
  std::vector<radionet_positions::CalibrationPoint> points;

 protected:
  bool TakeFields() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool filling_ = false;
};

// "Добавить блок ТДВ-Э на карту".
class TFAddTdve final : public QDialog {
 public:
  explicit TFAddTdve(QWidget* owner);
  QListWidget* ListBox1;
  QPushButton* ButtonAdd;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace radionet_positions_ui
