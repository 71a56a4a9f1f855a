#pragma once
// The parameter grid of the meter windows: two columns of names and values
// with the heads in row 0 (no header sections), whole-row selection,
// read-only, painted by the parameter grid painter (value cells green while
// the data are fresh), and the grid's export menu on its right click.

#include <QStyledItemDelegate>

#include <functional>
#include <string>

class QAction;
class QEvent;
class QMenu;
class QObject;
class QTableWidget;
class QToolButton;
class QWidget;

namespace devkit {

// Owner-drawn cells of a parameter grid (row 0 the heads): the parameter
// grid painter, value cells green while `fresh` says so.
class ParamCellDelegate final : public QStyledItemDelegate {
 public:
  ParamCellDelegate(QTableWidget* grid, std::function<bool()> fresh);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTableWidget* grid_;
  std::function<bool()> fresh_;
};

// A parameter grid as the meter windows show it, named "StringGrid1".
void SetUpParamGrid(QTableWidget* grid, std::function<bool()> fresh);

// The grid's export menu: "Экспорт в текстовый файл", "Экспорт в CSV -
// файл для Microsoft Excel" (or the caption given), "Экспорт в Microsoft
// Ecxel" (the sheet named `sheet_name`, or after the window when empty),
// shown on the grid's right click.
struct GridExportMenu {
  QMenu* menu = nullptr;
  QAction* to_text = nullptr;
  QAction* to_csv = nullptr;
  QAction* to_excel = nullptr;
};
GridExportMenu AddGridExportMenu(QWidget* owner, QTableWidget* grid, const std::string& sheet_name,
                                 const char* csv_caption = "Экспорт в CSV - файл для Microsoft Excel");

// A speed button of the meter windows' left panel: the caption under a
// standard icon of 32 pixels, white text on the panel's gradient, black while
// the mouse is over it; on the light part of a grey gradient panel black
// text, blue while the mouse is over it (`hover_filter` gets the button's
// events and passes them to TrackSpeedButtonHover).
QToolButton* MakeSpeedButton(QWidget* panel, const char* name, const char* caption, int standard_icon,
                             QObject* hover_filter);
// The text colour of a speed button as the mouse enters or leaves it and
// as it is placed on its panel.
void TrackSpeedButtonHover(QObject* watched, QEvent* event);

}  // namespace devkit
