// The main window's read of the equipment table: the controller menu entry
// and the command. The file and exchange work is in
// siteio/equipment_table_read.h.

#include <QAction>
#include <QMenu>

#include <string>

#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "siteio/equipment_table_read.h"
#include "shell/ui/main_form.h"

void TMainForm::BuildTableReadActions() {
  aReadTable = new QAction(QString::fromUtf8("Чтение таблицы оборудования"), this);
  aReadTable->setObjectName("aReadTable");
  connect(aReadTable, &QAction::triggered, this, [this] { aReadTableExecute(); });
  FnvMenu = TopMenu(kFnvMenu);
  FnvMenu->addAction(aReadTable);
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
  const STableReadResult result = siteio::ReadEquipmentTableOfSite(
      *connection, ConnectedSiteIndex,
      [](const std::string& path) { ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)", path.c_str()); });
  SetStatusText(QString::fromStdString(result.status));
}
