/*
 * Opens the site-file windows for the menus; a negative site index opens nothing, and the first
 * three editors are started on level 0 with their OK button shown.
 */
#include "editors/ui/table_editor_form.h"
#include "editors/ui/editors_windows.h"

#include <utility>

#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "editors/ui/restore_form.h"
#include "foundation/message_log.h"

// The pointer is not kept, because TLegEditForm deletes itself when closed; until then the owner,
// as its Qt parent, would delete it too.
void editors::OpenLegendEditor(QWidget* owner, int site_index) {
  if (site_index < 0) return;
  (new TLegEditForm(owner, true, 0, site_index))->show();
}

void editors::OpenLinkEditor(QWidget* owner, int site_index) {
  if (site_index < 0) return;
  (new TTraceEditForm(owner, true, 0, site_index))->show();
}

void editors::OpenProgramEditor(QWidget* owner, int site_index) {
  if (site_index < 0) return;
  (new TProgEditForm(owner, true, 0, site_index))->show();
}

void editors::OpenRestoreWindow(QWidget* owner, int site_index) {
  if (site_index < 0) return;
  (new TCfgRestoreForm(owner, site_index))->show();
}

void editors::OpenEquipmentTableViewer(QWidget* owner, int level, int site_index) {
  if (site_index < 0) return;
  // The roll-back generation is only viewed: the editor's OK is hidden.
  editors_ui::OpenTableEditor(owner, false, level, site_index);
}
