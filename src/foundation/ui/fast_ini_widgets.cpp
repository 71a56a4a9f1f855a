// The window, grid and font operations of TFastIniFile on Qt widgets. The
// file work is done by the core operations of foundation/fast_ini_file.h.

#include <QColor>
#include <QFont>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/window_params.h"

namespace {

// The cells of a QTableWidget; rows and columns as the table has them.
class TableCells final : public TGridCells {
 public:
  explicit TableCells(QTableWidget* table) : table_(table) {}
  explicit TableCells(const QTableWidget* table) : table_(const_cast<QTableWidget*>(table)) {}
  int ColCount() const override { return table_->columnCount(); }
  int RowCount() const override { return table_->rowCount(); }
  void SetRowCount(int rows) override { table_->setRowCount(rows); }
  std::string Cell(int col, int row) const override {
    const QTableWidgetItem* item = table_->item(row, col);
    return item ? item->text().toStdString() : std::string();
  }
  void SetCell(int col, int row, const std::string& text) override {
    if (row < 0 || col < 0 || row >= table_->rowCount() || col >= table_->columnCount()) return;
    const QString t = QString::fromStdString(text);
    if (QTableWidgetItem* item = table_->item(row, col)) item->setText(t);
    else table_->setItem(row, col, new QTableWidgetItem(t));
  }

 private:
  QTableWidget* table_;
};

std::string OwnerSection(const QWidget* w) { return foundation::FormSectionName(w ? w->window() : nullptr); }

std::vector<int> TableWidths(const QTableWidget* grid) {
  std::vector<int> widths;
  for (int i = 0; i < grid->columnCount(); ++i) widths.push_back(grid->columnWidth(i));
  return widths;
}

std::vector<int> TreeWidths(const QTreeWidget* view) {
  std::vector<int> widths;
  for (int i = 0; i < view->columnCount(); ++i) widths.push_back(view->columnWidth(i));
  return widths;
}

// Colours are kept as 0x00BBGGRR.
int ColorToInt(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
QColor IntToColor(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

}  // namespace

void TFastIniFile::StoreForm(const std::string& section, const QWidget* form) {
  if (!form) return;
  StoreBounds(section, form->x(), form->y(), form->width(), form->height());
}

TFastIniFile& TFastIniFile::StoreForm(const QWidget* form) {
  StoreForm(foundation::FormSectionName(form), form);
  return *this;
}

void TFastIniFile::LoadForm(const std::string& section, QWidget* form) const {
  if (!form) return;
  int left = form->x(), top = form->y(), width = form->width(), height = form->height();
  if (!LoadBounds(section, left, top, width, height)) return;
  form->resize(width, height);
  form->move(left, top);
}

TFastIniFile& TFastIniFile::LoadForm(QWidget* form) {
  LoadForm(foundation::FormSectionName(form), form);
  return *this;
}

void TFastIniFile::StoreGrid(const std::string& section, const QTableWidget* grid) {
  if (!grid) return;
  StoreColumnWidths(section, grid->objectName().toStdString(), TableWidths(grid));
}

TFastIniFile& TFastIniFile::StoreGrid(const QTableWidget* grid) {
  StoreGrid(OwnerSection(grid), grid);
  return *this;
}

void TFastIniFile::LoadGrid(const std::string& section, QTableWidget* grid) const {
  if (!grid) return;
  std::vector<int> widths = TableWidths(grid);
  if (!LoadColumnWidths(section, grid->objectName().toStdString(), widths)) return;
  for (size_t i = 0; i < widths.size(); ++i) grid->setColumnWidth(static_cast<int>(i), widths[i]);
}

TFastIniFile& TFastIniFile::LoadGrid(QTableWidget* grid) {
  LoadGrid(OwnerSection(grid), grid);
  return *this;
}

void TFastIniFile::StoreListView(const std::string& section, const QTreeWidget* view) {
  if (!view) return;
  StoreColumnWidths(section, view->objectName().toStdString(), TreeWidths(view));
}

TFastIniFile& TFastIniFile::StoreListView(const QTreeWidget* view) {
  StoreListView(OwnerSection(view), view);
  return *this;
}

void TFastIniFile::LoadListView(const std::string& section, QTreeWidget* view) const {
  if (!view) return;
  std::vector<int> widths = TreeWidths(view);
  if (!LoadColumnWidths(section, view->objectName().toStdString(), widths)) return;
  for (size_t i = 0; i < widths.size(); ++i) view->setColumnWidth(static_cast<int>(i), widths[i]);
}

TFastIniFile& TFastIniFile::LoadListView(QTreeWidget* view) {
  LoadListView(OwnerSection(view), view);
  return *this;
}

void TFastIniFile::SaveGridRows(const QTableWidget* grid) {
  if (grid) SaveRows(grid->objectName().toStdString(), TableCells(grid), 1);
}

void TFastIniFile::SaveGridRowsFrom0(const QTableWidget* grid) {
  if (grid) SaveRows(grid->objectName().toStdString(), TableCells(grid), 0);
}

void TFastIniFile::LoadGridRows(QTableWidget* grid) const {
  if (!grid) return;
  TableCells cells(grid);
  LoadRows(grid->objectName().toStdString(), cells, 1);
}

void TFastIniFile::LoadGridRowsFrom0(QTableWidget* grid) const {
  if (!grid) return;
  TableCells cells(grid);
  LoadRows(grid->objectName().toStdString(), cells, 0);
}

void TFastIniFile::WriteFont(const std::string& section, const std::string& prefix,
                             const QFont& font, const QColor& color) {
  TFontInfo info;
  info.Name = font.family().toStdString();
  info.Charset = 1;  // fonts here carry no character set: the default one
  info.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  info.Color = ColorToInt(color);
  info.Bold = font.bold();
  info.Italic = font.italic();
  info.Underline = font.underline();
  info.StrikeOut = font.strikeOut();
  WriteFontInfo(section, prefix, info);
}

void TFastIniFile::ReadFont(const std::string& section, const std::string& prefix, QFont& font,
                            QColor& color) const {
  TFontInfo info;
  info.Name = font.family().toStdString();
  info.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  info.Color = ColorToInt(color);
  if (!ReadFontInfo(section, prefix, info)) return;
  font.setFamily(QString::fromStdString(info.Name));
  if (info.Size > 0) font.setPointSize(info.Size);
  else if (info.Size < 0) font.setPixelSize(-info.Size);
  color = IntToColor(info.Color);
  font.setBold(info.Bold);
  font.setItalic(info.Italic);
  font.setUnderline(info.Underline);
  font.setStrikeOut(info.StrikeOut);
}
