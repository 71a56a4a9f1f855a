/*
 * Carries window bounds, column widths, table rows and fonts between Qt widgets and an ini file.
 * The overloads without a section work it out from the widget's window and hand over to those that
 * take one. Loading starts from the widget's present state and changes nothing when the ini file
 * reports no stored entry, so a first start keeps the built-in layout. Table rows pass through a
 * small adapter that lets the ini code work without knowing Qt's table.
 */
#include "foundation/ui/fast_ini_widgets.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ini_text.h"
#include "foundation/ui/window_params.h"

namespace {

// The cells of a QTableWidget; rows and columns as the table has them.
class TableCells final : public TGridCells {
 public:
  explicit TableCells(QTableWidget* table) : table_(table) {}
  // The const is cast away so that one adapter serves saving and loading. Code that saves must not
  // call SetRowCount or SetCell through it, or a grid promised as const would change.
  explicit TableCells(const QTableWidget* table) : table_(const_cast<QTableWidget*>(table)) {}
  int ColCount() const override { return table_->columnCount(); }
  int RowCount() const override { return table_->rowCount(); }
  void SetRowCount(int rows) override { table_->setRowCount(rows); }
  std::string Cell(int col, int row) const override {
    // A table has no item for a cell that was never filled; such a cell reads as empty text.
    const QTableWidgetItem* item = table_->item(row, col);
    return item ? item->text().toStdString() : std::string();
  }
  void SetCell(int col, int row, const std::string& text) override {
    // Text for a cell outside the table is dropped, so the row count has to be set before the rows
    // are filled.
    if (row < 0 || col < 0 || row >= table_->rowCount() || col >= table_->columnCount()) return;
    const QString t = QString::fromStdString(text);
    // An existing item is reused and keeps its font, colours and flags; a new one passes into the
    // table's ownership.
    if (QTableWidgetItem* item = table_->item(row, col)) item->setText(t);
    else table_->setItem(row, col, new QTableWidgetItem(t));
  }

 private:
  QTableWidget* table_;
};

// The section belongs to the top-level window, so a grid nested in panels or frames still shares
// the section of the form around it.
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
// Red sits in the lowest byte: 0xFFD7AE gives red 0xAE, green 0xD7 and blue 0xFF.
QColor IntToColor(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

}  // namespace

namespace foundation {

void StoreForm(TFastIniFile& ini, const std::string& section, const QWidget* form) {
  if (!form) return;
  // The position counts the window frame and the size does not. LoadForm's move and resize take
  // them in the same sense, so a window does not creep from one session to the next.
  ini.StoreBounds(section, form->x(), form->y(), form->width(), form->height());
}

void StoreForm(TFastIniFile& ini, const QWidget* form) { StoreForm(ini, FormSectionName(form), form); }

void LoadForm(const TFastIniFile& ini, const std::string& section, QWidget* form) {
  if (!form) return;
  int left = form->x(), top = form->y(), width = form->width(), height = form->height();
  if (!ini.LoadBounds(section, left, top, width, height)) return;
  form->resize(width, height);
  form->move(left, top);
}

void LoadForm(const TFastIniFile& ini, QWidget* form) { LoadForm(ini, FormSectionName(form), form); }

void StoreGrid(TFastIniFile& ini, const std::string& section, const QTableWidget* grid) {
  if (!grid) return;
  ini.StoreColumnWidths(section, grid->objectName().toStdString(), TableWidths(grid));
}

void StoreGrid(TFastIniFile& ini, const QTableWidget* grid) { StoreGrid(ini, OwnerSection(grid), grid); }

void LoadGrid(const TFastIniFile& ini, const std::string& section, QTableWidget* grid) {
  if (!grid) return;
  std::vector<int> widths = TableWidths(grid);
  // The column's object name is the key, so renaming a grid in the program loses its stored
  // widths.
  if (!ini.LoadColumnWidths(section, grid->objectName().toStdString(), widths)) return;
  for (size_t i = 0; i < widths.size(); ++i) grid->setColumnWidth(static_cast<int>(i), widths[i]);
}

void LoadGrid(const TFastIniFile& ini, QTableWidget* grid) { LoadGrid(ini, OwnerSection(grid), grid); }

void StoreListView(TFastIniFile& ini, const std::string& section, const QTreeWidget* view) {
  if (!view) return;
  ini.StoreColumnWidths(section, view->objectName().toStdString(), TreeWidths(view));
}

void StoreListView(TFastIniFile& ini, const QTreeWidget* view) { StoreListView(ini, OwnerSection(view), view); }

void LoadListView(const TFastIniFile& ini, const std::string& section, QTreeWidget* view) {
  if (!view) return;
  std::vector<int> widths = TreeWidths(view);
  if (!ini.LoadColumnWidths(section, view->objectName().toStdString(), widths)) return;
  for (size_t i = 0; i < widths.size(); ++i) view->setColumnWidth(static_cast<int>(i), widths[i]);
}

void LoadListView(const TFastIniFile& ini, QTreeWidget* view) { LoadListView(ini, OwnerSection(view), view); }

void SaveGridRows(TFastIniFile& ini, const QTableWidget* grid) {
  // The last argument is the first row concerned; saving and loading must use the same one, or the
  // rows come back shifted.
  if (grid) ini.SaveRows(grid->objectName().toStdString(), TableCells(grid), 1);
}

void SaveGridRowsFrom0(TFastIniFile& ini, const QTableWidget* grid) {
  if (grid) ini.SaveRows(grid->objectName().toStdString(), TableCells(grid), 0);
}

void LoadGridRows(const TFastIniFile& ini, QTableWidget* grid) {
  if (!grid) return;
  TableCells cells(grid);
  ini.LoadRows(grid->objectName().toStdString(), cells, 1);
}

void LoadGridRowsFrom0(const TFastIniFile& ini, QTableWidget* grid) {
  if (!grid) return;
  TableCells cells(grid);
  ini.LoadRows(grid->objectName().toStdString(), cells, 0);
}

void WriteFont(TFastIniFile& ini, const std::string& section, const std::string& prefix, const QFont& font,
               const QColor& color) {
  TFontInfo info;
  info.Name = font.family().toStdString();
  info.Charset = 1;  // fonts here carry no character set: the default one
  // Qt holds a font's size in points or in pixels and answers -1 for the other. The sign tells
  // them apart here: 10 points is stored as 10, 13 pixels as -13.
  info.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  info.Color = ColorToInt(color);
  info.Bold = font.bold();
  info.Italic = font.italic();
  info.Underline = font.underline();
  info.StrikeOut = font.strikeOut();
  // The windows keep other settings in the section of their font (a device
  // password, a record number): the font's own keys are written afresh, so
  // that a style the font lost goes, and every other entry stays as it was.
  std::vector<std::pair<std::string, std::string>> others;
  // The other entries are copied as text before WriteFontInfo rewrites the section; the loop after
  // it appends them behind the font's keys.
  if (const TIniSection* kept = ini.FindSection(section)) {
    static const char* const kFontKeys[] = {"_Name",   "_Charset", "_Size",      "_Color",
                                            "_Bold",   "_Italic",  "_Underline", "_StrikeOut"};
    for (int i = 0; i < kept->Count(); ++i) {
      const TIniParam* entry = kept->ParamAt(i);
      bool font_key = false;
      // Only names under this very prefix count as font keys: with prefix "Font", "Font_Bold" is
      // left out and "Title_Bold" is kept, so two fonts can share a section.
      for (const char* key : kFontKeys) font_key = font_key || initext::SameTextAscii(entry->Name(), prefix + key);
      if (!font_key) others.emplace_back(entry->Name(), entry->AsString());
    }
  }
  ini.WriteFontInfo(section, prefix, info);
  // The section is looked up again, since the pointer from before the rewriting may no longer
  // hold.
  if (TIniSection* written = ini.FindSection(section)) {
    for (auto& [name, value] : others) {
      auto entry = std::make_unique<TIniParam>(value);
      entry->SetName(name);
      written->Add(std::move(entry));
    }
  }
}

void ReadFont(const TFastIniFile& ini, const std::string& section, const std::string& prefix, QFont& font,
              QColor& color) {
  // Name, size and colour are preset from the caller's font. The styles are not: they start from
  // the defaults of TFontInfo, not from what the font has now.
  TFontInfo info;
  info.Name = font.family().toStdString();
  info.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  info.Color = ColorToInt(color);
  if (!ini.ReadFontInfo(section, prefix, info)) return;
  font.setFamily(QString::fromStdString(info.Name));
  // Undoes the sign rule of WriteFont. A size of 0 is passed over, as Qt accepts only sizes above
  // zero.
  if (info.Size > 0) font.setPointSize(info.Size);
  else if (info.Size < 0) font.setPixelSize(-info.Size);
  color = IntToColor(info.Color);
  font.setBold(info.Bold);
  font.setItalic(info.Italic);
  font.setUnderline(info.Underline);
  font.setStrikeOut(info.StrikeOut);
}

}  // namespace foundation
