#pragma once
// The equipment-table editor's entries in the main window's menus
// (main_form_table_editor.cpp).

class TMainForm;

namespace shell {

// "Редактор конфигурации ..." and "Состояние объекта ..." in the site
// configuration menu: the editor on the selected site, editable or read-only.
void AddTableEditorMenuEntries(TMainForm* form);

}  // namespace shell
