#pragma once
// Window, grid and font operations of a TFastIniFile on Qt widgets. A form's
// section is its object name (class name when it has none); a grid's or list
// view's column widths go into its window's section; grid rows into the
// grid's own section. Rows are the table's rows, row 0 the first.

#include <string>

#include "foundation/fast_ini_file.h"

class QColor;
class QFont;
class QTableWidget;
class QTreeWidget;
class QWidget;

namespace foundation {

void StoreForm(TFastIniFile& ini, const std::string& section, const QWidget* form);
void StoreForm(TFastIniFile& ini, const QWidget* form);
void LoadForm(const TFastIniFile& ini, const std::string& section, QWidget* form);
void LoadForm(const TFastIniFile& ini, QWidget* form);
void StoreGrid(TFastIniFile& ini, const std::string& section, const QTableWidget* grid);
void StoreGrid(TFastIniFile& ini, const QTableWidget* grid);
void LoadGrid(const TFastIniFile& ini, const std::string& section, QTableWidget* grid);
void LoadGrid(const TFastIniFile& ini, QTableWidget* grid);
void StoreListView(TFastIniFile& ini, const std::string& section, const QTreeWidget* view);
void StoreListView(TFastIniFile& ini, const QTreeWidget* view);
void LoadListView(const TFastIniFile& ini, const std::string& section, QTreeWidget* view);
void LoadListView(const TFastIniFile& ini, QTreeWidget* view);
// One key per grid row, from row 1 (the row after the titles) or from row 0.
void SaveGridRows(TFastIniFile& ini, const QTableWidget* grid);
void SaveGridRowsFrom0(TFastIniFile& ini, const QTableWidget* grid);
void LoadGridRows(const TFastIniFile& ini, QTableWidget* grid);
void LoadGridRowsFrom0(const TFastIniFile& ini, QTableWidget* grid);
// Font and colour under `prefix` in `section` (colour as 0x00BBGGRR). The
// section's other entries stay.
void WriteFont(TFastIniFile& ini, const std::string& section, const std::string& prefix, const QFont& font,
               const QColor& color);
void ReadFont(const TFastIniFile& ini, const std::string& section, const std::string& prefix, QFont& font,
              QColor& color);

}  // namespace foundation
