/*
 * Keeps a list box as a running log that cannot grow without end, and gives it a popup menu acting
 * on the whole list, not just the selected line.
 */
#include "heat/ui/proto_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>

namespace heat {

void AppendProtoLine(QListWidget* list, QStatusBar* status, const std::string& text) {
  const QString line = QString::fromStdString(text);
  if (status) status->showMessage(line);
  // The count is tested before the line is added, so the list can reach 1001 lines; the next call
  // empties it and leaves only the new line.
  if (list->count() > 1000) list->clear();
  list->addItem(line);
  list->setCurrentRow(list->count() - 1);
}

ProtoMenu AddProtoMenu(QWidget* owner, QListWidget* list) {
  ProtoMenu menu;
  menu.menu = new QMenu(owner);
  menu.menu->setObjectName("ProtoPM");
  menu.copy = menu.menu->addAction("Копировать в буфер обмена");
  menu.copy->setObjectName("N8");
  QObject::connect(menu.copy, &QAction::triggered, list, [list] {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    QApplication::clipboard()->setText(lines.join("\r\n"));
  });
  menu.clear = menu.menu->addAction("Очистить");
  menu.clear->setObjectName("mClearProto");
  QObject::connect(menu.clear, &QAction::triggered, list, &QListWidget::clear);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QMenu* popup = menu.menu;
  // The list reports the click in viewport coordinates, so the viewport, not the list, converts it
  // to a screen position.
  QObject::connect(list, &QWidget::customContextMenuRequested, list,
                   [list, popup](const QPoint& at) { popup->popup(list->viewport()->mapToGlobal(at)); });
  return menu;
}

}  // namespace heat
