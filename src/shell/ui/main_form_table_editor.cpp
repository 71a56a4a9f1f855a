// The equipment-table editor's entries in the main window's menus: each opens
// the editor of the editors library on the selected site.

#include "shell/ui/main_form_table_editor.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "editors/ui/table_editor_form.h"
#include "shell/ui/main_form.h"

namespace {

void OpenEditor(TMainForm* form, bool editable) {
  const int site = form->SelectedSiteIndex();
  if (site < 0) {
    form->SetStatusText(QString::fromUtf8("Выделите объект !"));
    return;
  }
  editors_ui::OpenTableEditor(form, editable, 0, site);
}

}  // namespace

void shell::AddTableEditorMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  if (!menu) return;
  auto* edit = new QAction(QString::fromUtf8("Редактор конфигурации ..."), form);
  edit->setObjectName("aCfgEdit");
  QObject::connect(edit, &QAction::triggered, form, [form] { OpenEditor(form, true); });
  auto* view = new QAction(QString::fromUtf8("Состояние объекта ..."), form);
  view->setObjectName("aViewObject");
  QObject::connect(view, &QAction::triggered, form, [form] { OpenEditor(form, false); });
  menu->addSeparator();
  menu->addAction(edit);
  menu->addAction(view);
}
