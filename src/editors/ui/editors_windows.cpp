#include "editors/ui/editors_windows.h"

#include <utility>

#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "editors/ui/restore_form.h"
#include "foundation/message_log.h"

namespace {

editors::TableViewer& Viewer() {
  static editors::TableViewer viewer;
  return viewer;
}

}  // namespace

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

void editors::SetEquipmentTableViewer(TableViewer viewer) { Viewer() = std::move(viewer); }

void editors::OpenEquipmentTableViewer(QWidget* owner, int level, int site_index) {
  if (!Viewer()) {
    ShowErrorMessage("%s", "Редактор таблицы оборудования в этой версии программы недоступен.\nФайл не открыт.");
    return;
  }
  Viewer()(owner, level, site_index);
}
