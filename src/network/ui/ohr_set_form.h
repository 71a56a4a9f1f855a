#pragma once
// "Настройки охранных шлейфов и шлейфов "Сухой контакт"": the lower and
// upper normal bounds of the guard loops and the dry-contact threshold of
// eight loops as converter codes in a grid, with the resistance of the
// code under the track bar. The opener fills rows 1..8, columns 1..3 and
// reads them back after OK; the dialog talks to no device.

#include <QDialog>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;

class TOhrSet : public QDialog {
 public:
  explicit TOhrSet(QWidget* owner);

  // The grid's cell text (row 1..8, column 1..3 for the codes).
  QString Cell(int column, int row) const;
  // The code of a cell: one whole number 0..255 alone, else nullopt (a
  // larger number is refused, never cut to its low byte).
  static std::optional<uint8_t> CellCode(const QString& text);
  void SetCell(int column, int row, const QString& text);

  void StringGrid1Click();
  // OK: every code cell must hold a code; the first that does not is
  // refused with the range and made current, and the dialog stays open.
  // True when the dialog closed with OK.
  bool BitBtnOKClick();
  void TrackBar1Change();
  void ButtonStandartClick();

  QTableWidget* StringGrid1 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* CheckBoxAll = nullptr;
  QPushButton* ButtonStandart = nullptr;
  QPushButton* BitBtnOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
