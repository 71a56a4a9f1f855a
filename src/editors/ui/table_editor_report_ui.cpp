// The equipment-table editor's report, gatekeeper configuration and bulk
// settings of the contact hubs.

#include <QDateTime>
#include <QTreeWidget>

#include "editors/table_editor_report.h"
#include "editors/ui/contact_filter_form.h"
#include "foundation/ui/modal_runner.h"
#include "editors/ui/table_editor_form.h"
#include "foundation/input_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "services/program_helpers.h"

// Turns the editor's table into clipboard text and applies bulk changes to it. The report follows
// the list's order on screen, while the bulk handlers change the data first and then redraw the
// list items and the device page from it.
std::string TCfgEditForm::ReportText() const {
  std::vector<int> order;
  // ShowRow stores the row number in column 0 under kRowRole, which equals Qt::UserRole; both must
  // stay the same.
  for (int i = 0; i < ListView->topLevelItemCount(); ++i)
    order.push_back(ListView->topLevelItem(i)->data(0, Qt::UserRole).toInt());
  const std::string now = QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
  return editors::TableReport(*data_, order, now);
}

void TCfgEditForm::CreateExcelReport() {
  TWaitCursor wait;
  CopyTextToClipboard(ReportText());
  OpenFileInExcel("CFG.XLS");
}

void TCfgEditForm::C1Click() {
  std::string text;
  const bool done = editors::GatekeeperConfig(*data_, [](std::string& prefix) {
    return InputString("Начальные цифры телефонного номера:", prefix, 0, false, false) == IDOK;
  }, &text);
  // A cancelled prompt or empty result leaves the clipboard untouched.
  if (!done || text.empty()) return;
  CopyTextToClipboard(text);
  ShowInfoMessage("Конфигурация помещена в буфер обмена Windows");
}

void TCfgEditForm::mAllLBNClick() {
  uint8_t filters = 0;
  // The form keeps a pointer to filters, so filters is declared first and outlives it.
  TLbnParamForm form(this, &filters);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  editors::ApplyHubFilters(*data_, filters);
  for (int i = 0; i < data_->Table.count(); ++i) ShowRowByNumber(data_->Table.at(i).number);
  // ShowRow refreshes only list items; the open device page needs its own refill.
  ShowCurrentRow();
}

void TCfgEditForm::mAllLBNChClick() {
  TLbnChForm form(this);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  editors::ApplyFireFlagByName(*data_, form.Edit->text().toStdString(), form.FireCheckBox->isChecked());
  for (int i = 0; i < data_->Table.count(); ++i) ShowRowByNumber(data_->Table.at(i).number);
  ShowCurrentRow();
}
