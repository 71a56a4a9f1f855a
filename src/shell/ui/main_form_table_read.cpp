// The main window's read of the equipment table: the controller menu entry
// and the command. The file and exchange work is in
// shell/equipment_table_read.h.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>

#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "shell/equipment_table_read.h"
#include "shell/ui/main_form.h"

void TMainForm::BuildTableReadActions() {
  aReadTable = new QAction(QString::fromUtf8("Чтение таблицы оборудования"), this);
  aReadTable->setObjectName("aReadTable");
  connect(aReadTable, &QAction::triggered, this, [this] { aReadTableExecute(); });
  // "Файл" has the first letter: this menu takes the second ("Ф&НВ",
  // "F&NV" from the English "&FNV").
  QString caption = QString::fromUtf8("Ф&НВ");
  if (EnglishUi) {
    std::string text;
    LoadEnglishString(text, 3);
    caption = QString::fromStdString(text).remove('&');
    if (caption.size() > 1) caption.insert(1, '&');
  }
  FnvMenu = new QMenu(caption, this);
  FnvMenu->setObjectName("FnvMenu");
  FnvMenu->addAction(aReadTable);
  // Between "Файл" and "Помощь".
  if (HelpMenu)
    menuBar()->insertMenu(HelpMenu->menuAction(), FnvMenu);
  else
    menuBar()->addMenu(FnvMenu);
}

void TMainForm::aReadTableExecute() {
  TZVDConnection* connection = CurrentConnection;
  if (connection == nullptr || ConnectedSiteIndex < 0) {
    SetStatusText(QString::fromStdString(ErrorText(zvderr::kNotConnected)));
    return;
  }
  // A second read while one runs (the progress window lets messages run).
  if (connection->busy()) return;
  SetStatusText(QString::fromUtf8("Чтение таблицы оборудования..."));
  const STableReadResult result = shell::ReadEquipmentTableOfSite(
      *connection, ConnectedSiteIndex,
      [](const std::string& path) { ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)", path.c_str()); });
  SetStatusText(QString::fromStdString(result.status));
}
