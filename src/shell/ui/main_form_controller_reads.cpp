// The main window's reads of what the connected controller holds besides
// its equipment table, its checksum view and its channel-file import. The
// exchange and file work is in siteio.

#include "shell/ui/main_form_controller_reads.h"

#include <QAction>
#include <QMenu>

#include <string>

#include "editors/ui/source_table_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "shell/channel_file_import.h"
#include "shell/ui/checksum_view_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "siteio/checksum_view.h"
#include "siteio/controller_reads.h"
#include "site/site_list.h"

namespace {

using SiteRead = SControllerReadResult (*)(TZVDConnection&, int);

// The connection for a read, or nullptr with the status line saying why.
TZVDConnection* ReadConnection(TMainForm* form) {
  TZVDConnection* connection = CurrentConnection;
  // Both are needed: the exchange runs on the connection, and its result goes to the site at
  // ConnectedSiteIndex, which is negative when there is none.
  if (connection == nullptr || ConnectedSiteIndex < 0) {
    form->SetStatusText(QString::fromStdString(ErrorText(zvderr::kNotConnected)));
    return nullptr;
  }
  // A second exchange while one runs (the progress window lets messages run).
  if (connection->busy()) return nullptr;
  return connection;
}

// Works on the connected site, whichever one is selected in the list. The progress text stays
// until the read returns, then the result's own text replaces it, on success as well as on
// failure.
void RunRead(TMainForm* form, const char* status, SiteRead read) {
  TZVDConnection* connection = ReadConnection(form);
  if (!connection) return;
  form->SetStatusText(QString::fromUtf8(status));
  const SControllerReadResult result = read(*connection, ConnectedSiteIndex);
  form->SetStatusText(QString::fromStdString(result.status));
  if (!result.ok) ShowErrorMessage("%s", result.status.c_str());
}

}  // namespace

// The flag governs only the box for a failed read. The status line is written either way, and
// without a usable connection the answer is false with no box at all.
bool shell::ReadLinkStatisticsCommand(TMainForm* form, bool boxes) {
  TZVDConnection* connection = ReadConnection(form);
  if (!connection) return false;
  form->SetStatusText(QString::fromUtf8("Чтение статистики по качеству связи..."));
  const SControllerReadResult result = siteio::ReadLinkStatsOfSite(*connection, ConnectedSiteIndex);
  form->SetStatusText(QString::fromStdString(result.status));
  if (!result.ok && boxes) ShowErrorMessage("%s", result.status.c_str());
  return result.ok;
}

void shell::ShowChecksumViewCommand(TMainForm* form) {
  const int site_index = form->SelectedSiteIndex();
  if (site_index < 0) {
    form->SetStatusText(QString::fromUtf8("Выделите объект !"));
    return;
  }
  // The controller is asked when the program is connected to this site.
  TZVDConnection* connection = CurrentConnection;
  // Being connected to another site does not count: with site 2 connected and site 5 selected this
  // is false, and the view is built without a controller.
  const bool connected = connection != nullptr && ConnectedSiteIndex == site_index;
  if (connected && connection->busy()) return;
  const SChecksumView view = siteio::BuildChecksumView(site_index, connected ? connection : nullptr);
  if (!view.ok) {
    form->SetStatusText(QString::fromStdString(view.status));
    ShowErrorMessage("%s", view.status.c_str());
    return;
  }
  // Only checksums just read from the controller are stored. This happens before the window opens,
  // so they are kept however it is closed.
  if (view.read_now) form->SaveObjectChecksums(site_index, view.checksums, view.zone_stamp);
  TChecksumViewForm window(form, SiteRecords[static_cast<size_t>(site_index)].Name, view);
  shell::ExecModal(window);
}

void shell::ImportChannelFileCommand(TMainForm* form) {
  const int site_index = form->SelectedSiteIndex();
  if (site_index < 0) {
    form->SetStatusText(QString::fromUtf8("Выделите объект !"));
    return;
  }
  DialogRequest choose;
  choose.kind = "openfile";
  choose.caption = "Импорт таблицы оборудования из файла каналов";
  choose.text = "Файлы каналов|*.tr|Все файлы|*";
  // The dialog starts at "Zivodeve.tr" in the selected site's own folder; the operator may pick
  // another file.
  choose.value = GetObjectFilePath(site_index, "Zivodeve.tr");
  const DialogAnswer chosen = foundation::RunDialog(choose);
  // A cancelled dialog and an empty path both end the import quietly, with the status line
  // unchanged.
  if (chosen.button != IDOK || chosen.value.empty()) return;
  const std::string path = chosen.value;
  SChannelFileController controller;
  std::string reason;
  // The file is read before any question is asked, because the first question names the controller
  // found in it and its address.
  if (!shell::ReadChannelFileController(path, &controller, &reason)) {
    ShowErrorMessage("Ошибка при чтении файла \"%s\"\n[%s]", path.c_str(), reason.c_str());
    return;
  }
  if (!AskYesNo("Найден ФНВ %s по адресу %d.\nИмпортировать его таблицу оборудования ?", controller.name.c_str(),
                controller.address)) {
    return;
  }
  // Second consent, this time to overwriting the selected site's configuration. The import below
  // runs only after both questions are answered yes and the options dialog is accepted.
  if (!AskYesNo("%s", "Конфигурация текущего объекта будет перезаписана !\nПродолжить ?")) return;
  TImportTRForm options(form);
  if (shell::ExecModal(options) != QDialog::Accepted) return;
  // The outcome goes to the status line only; this function adds no box for a failed import.
  const bool imported = ImportConfigFile(site_index, path);
  form->SetStatusText(QString::fromUtf8(imported ? "Таблица оборудования импортирована"
                                                 : "Таблица оборудования не импортирована"));
}

void shell::AddControllerReadEntries(TMainForm* form) {
  // Without a controller menu only the reads and the checksum view are left out; the import entry
  // below is still made.
  if (form->FnvMenu) {
    // The entry keeps the status pointer, not a copy of the text, and uses it at each trigger.
    // Pass string literals, or text that outlives the menu entry.
    auto add = [form](const char* name, const char* caption, const char* status, SiteRead read) {
      form->AddMenuAction(form->FnvMenu, name, QString::fromUtf8(caption),
                          [form, status, read] { RunRead(form, status, read); });
    };
    add("aReadTrace", "Чтение связей", "Чтение связей...", siteio::ReadLinksOfSite);
    add("aReadProgram", "Чтение программы автоуправления", "Чтение программы автоуправления...",
        siteio::ReadProgramOfSite);
    add("aReadLegends", "Чтение легенд", "Чтение легенд...", siteio::ReadLegendsOfSite);
    form->AddMenuAction(form->FnvMenu, "aReadStat", QString::fromUtf8("Чтение статистики по качеству связи"),
                        [form] { ReadLinkStatisticsCommand(form, true); });
    form->AddMenuAction(form->FnvMenu, "aViewKS", QString::fromUtf8("Контрольные суммы ..."),
                        [form] { ShowChecksumViewCommand(form); });
  }
  // The menu may be null here: AddMenuAction then still creates the action, just without placing
  // it in a menu.
  form->AddMenuAction(form->TopMenu(TMainForm::kConfigMenu), "aImportTR",
                      QString::fromUtf8("Импорт таблицы оборудования из файла каналов ..."),
                      [form] { ImportChannelFileCommand(form); });
}
