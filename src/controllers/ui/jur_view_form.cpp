#include "controllers/ui/jur_view_form.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "site/controller_identity.h"

TJurViewForm::TJurViewForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("JurViewForm");
  setWindowTitle(QString::fromUtf8("Журнал контроллера"));
  JurList = new QTreeWidget(this);
  JurList->setObjectName("JurList");
  JurList->setRootIsDecorated(false);
  JurList->setHeaderLabels({QString::fromUtf8("Дата"), QString::fromUtf8("Тип"), QString::fromUtf8("Адрес"),
                            QString::fromUtf8("Состояние"), QString::fromUtf8("Флаги")});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(JurList);
  resize(640, 400);
}

void TJurViewForm::ShowRecords(const std::vector<SJurRecord>& records) {
  JurList->clear();
  for (const SJurRecord& r : records) {
    const double when = BcdToDateTime(r.stamp);
    QString date = QStringLiteral("--.--.-- --:--:--");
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
