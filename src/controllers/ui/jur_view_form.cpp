/*
 * Lists journal records as table rows and, for the selected row, fills a side frame with the links
 * of the device at that record's address. ShowRecords keeps a copy of the records in the order of
 * the rows, and ShowLinksOfCurrent uses the row index to get back to the record. The equipment,
 * legend and link tables come from the current-site globals at the moment of selection.
 */
#include "controllers/ui/jur_view_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>

#include "controllers/ui/trace_frame.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/trace_list.h"

namespace {
// Journal types from this code on are the controller's own events.
constexpr uint8_t kFirstControllerEvent = 200;
}  // namespace

TJurViewForm::TJurViewForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("JurViewForm");
  setWindowTitle(QString::fromUtf8("Журнал контроллера"));
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  JurList = new QTreeWidget(splitter);
  JurList->setObjectName("JurList");
  JurList->setRootIsDecorated(false);
  JurList->setHeaderLabels({QString::fromUtf8("Дата"), QString::fromUtf8("Тип"), QString::fromUtf8("Адрес"),
                            QString::fromUtf8("Состояние"), QString::fromUtf8("Флаги")});
  TraceFrame = new TTraceFrame(splitter);
  splitter->addWidget(JurList);
  splitter->addWidget(TraceFrame);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);
  connect(JurList, &QTreeWidget::currentItemChanged, this, [this] { ShowLinksOfCurrent(); });
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(splitter);
  resize(860, 400);
}

void TJurViewForm::ShowRecords(const std::vector<SJurRecord>& records) {
  JurList->clear();
  TraceFrame->Clear();
  // Replaced before rows are added: row i must stand for records_[i], so sorting or filtering the
  // list would break the lookup by index.
  records_ = records;
  for (const SJurRecord& r : records) {
    const double when = BcdToDateTime(r.stamp);
    QString date = QStringLiteral("--.--.-- --:--:--");
    // A zero time means there is no date to decode, so the dashes stay in the column.
    if (when != 0) {
      int y, mo, d, h, mi, s;
      site::DecodeDateTime(when, &y, &mo, &d, &h, &mi, &s);
      date = QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
    }
    auto* item = new QTreeWidgetItem(JurList);
    item->setText(0, date);
    item->setText(1, QString::fromStdString(GetJournalTypeName(r.type)));
    item->setText(2, QString::number(r.address));
    item->setText(3, QString::fromStdString(GetDeviceStateText(r)));
    item->setText(4, QString::fromStdString(FormatFlagLetters(r.flags)));
  }
  JurList->header()->resizeSections(QHeaderView::ResizeToContents);
}

void TJurViewForm::ShowLinksOfCurrent() {
  TraceFrame->Clear();
  const int index = JurList->indexOfTopLevelItem(JurList->currentItem());
  // With no current item the index is -1, and the frame just cleared stays empty.
  if (index < 0 || static_cast<size_t>(index) >= records_.size()) return;
  const SJurRecord& record = records_[static_cast<size_t>(index)];
  // Type 199 still goes on to the address search, while 200 and above stops here, as does a
  // missing site table.
  if (record.type >= kFirstControllerEvent || !CurrentZvdList || !CurrentLegendList || !CurrentTraceList) return;
  for (int i = 0; i < CurrentZvdList->count(); ++i) {
    const SZvdRow& row = CurrentZvdList->at(i);
    if (row.ADDR != record.address) continue;
    for (int channel : site::TraceChannelsOfRow(row))
      TraceFrame->ShowLinks(*CurrentZvdList, *CurrentLegendList, *CurrentTraceList, row.number, channel);
    // The first table row with the address wins; its channels are appended one after another to
    // the same frame.
    return;
  }
}
