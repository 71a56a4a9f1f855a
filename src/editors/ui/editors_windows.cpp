#include "editors/ui/table_editor_form.h"
#include "editors/ui/editors_windows.h"

#include <utility>

#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "editors/ui/restore_form.h"
#include "editors/ui/source_table_form.h"
#include "editors/ui/special_edit_form.h"
#include "editors/ui/visard_form.h"
#include "foundation/message_log.h"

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

void editors::OpenSourceTableEditor(QWidget* owner, int site_index) {
  if (site_index < 0) return;
  (new TTreskForm(owner, site_index))->show();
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

void editors::OpenSpecialEditor(QWidget* owner, int site_index, bool zones_only) {
  if (site_index < 0) return;
  (new TSpecialEditForm(owner, zones_only, site_index))->show();
}

void editors::OpenProgramGenerator(QWidget* owner, int site_index) {
  if (site_index < 0) return;
  (new TVisardForm(owner, site_index))->show();
}
