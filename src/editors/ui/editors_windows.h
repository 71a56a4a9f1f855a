#pragma once
// The entries the main window's menus call to open the site-file editors on
// a site, and the seam through which the equipment-table editor offers its
// read-only view to the restore window.

#include <functional>

class QWidget;

namespace editors {

// Each opens its window, not modal, on the site's current file.
void OpenLegendEditor(QWidget* owner, int site_index);
void OpenLinkEditor(QWidget* owner, int site_index);
void OpenProgramEditor(QWidget* owner, int site_index);
// The restore window of the site.
void OpenRestoreWindow(QWidget* owner, int site_index);

// The equipment-table editor's view of a roll-back generation (OK hidden).
void OpenEquipmentTableViewer(QWidget* owner, int level, int site_index);

}  // namespace editors
