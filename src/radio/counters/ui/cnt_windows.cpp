/*
 * Builds two small Qt windows, a two-column table and a list of lines, each reachable through a
 * global pointer while it is open. The constructor sets the pointer and destruction clears it, so
 * callers test it for null before use.
 */
#include "radio/counters/ui/cnt_windows.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"

TCntInfo* CntInfo = nullptr;
TCntMsg* CntMsg = nullptr;

TCntInfo::TCntInfo(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("CntInfo");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(360, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(0, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({foundation::U("Параметр"), foundation::U("Значение")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setColumnWidth(0, 150);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(StringGrid1);
  CntInfo = this;
  // Closing deletes the window. The comparison keeps the pointer when a newer window has already
  // taken it over.
  connect(this, &QObject::destroyed, [this] {
    if (CntInfo == this) CntInfo = nullptr;
  });
}

void TCntInfo::ClearValues() {
  // The table owns its items: setItem deletes the one it replaces. Names in column 0 stay, and an
  // empty table is left as it is.
  for (int row = 0; row < StringGrid1->rowCount(); ++row) StringGrid1->setItem(row, 1, new QTableWidgetItem());
}

TCntMsg::TCntMsg(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("CntMsg");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(320, 200);
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);
  CntMsg = this;
  connect(this, &QObject::destroyed, [this] {
    if (CntMsg == this) CntMsg = nullptr;
  });
}

// Earlier lines are dropped first, so an empty vector leaves an empty list.
void TCntMsg::ShowLines(const std::vector<std::string>& lines) {
  ListBox1->clear();
  for (const std::string& line : lines) ListBox1->addItem(foundation::U(line));
}
