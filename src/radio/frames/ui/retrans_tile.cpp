#include "radio/frames/ui/retrans_tile.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "radio/levels.h"

namespace {

QLabel* RetransTileLabel(QWidget* owner, const char* name) {
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  return label;
}

}  // namespace

TFrameRtr::TFrameRtr(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setFixedSize(kWidth, kHeight);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(4, 2, 4, 2);
  box->setSpacing(0);
  LabelId = RetransTileLabel(this, "LabelId");
  QFont bold = LabelId->font();
  bold.setBold(true);
  LabelId->setFont(bold);
  LabelZona = RetransTileLabel(this, "LabelZona");
  LabelFon = RetransTileLabel(this, "LabelFon");
  LabelCount = RetransTileLabel(this, "LabelCount");
  LabelNeighbour = RetransTileLabel(this, "LabelNeighbour");
  LabelNo220 = RetransTileLabel(this, "LabelNo220");
  LabelNo220->setText(foundation::U("Нет ~220"));
  LabelNo220->setStyleSheet("color: red;");
  LabelDgb = RetransTileLabel(this, "LabelDgb");
  for (QLabel* l : {LabelId, LabelZona, LabelFon, LabelCount, LabelNeighbour, LabelNo220, LabelDgb}) box->addWidget(l);
  box->addStretch();
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  for (const char* item :
       {"Запросить таблицу ретрансляции", "Изменить серийный номер", "Изменить настройки радиоинтерфейса",
        "Изменить настройки", "Запросить количество перезапусков", "Электросчётчики", "Включить реле (замкнуть)",
        "Выключить реле (разомкнуть)", "Перезапуск ретранслятора",
        "Обновление ПО", "Запуск обновления ПО", "Удалить"}) {
    const std::string text = item;
    if (text == "Электросчётчики") {
      QMenu* meters = PopupMenu1->addMenu(foundation::U(text));
      meters->setObjectName("pmEMeters");
      for (const char* meter_item : {"Изменить настройки электросчётчиков", "Записать настройки электросчётчиков",
                                      "Включить реле электросчётчика", "ВЫКЛЮЧИТЬ реле электросчётчика"}) {
        const std::string meter_text = meter_item;
        QAction* action = meters->addAction(foundation::U(meter_text));
        connect(action, &QAction::triggered, this, [this, meter_text] {
          if (Command) Command(this, meter_text);
        });
      }
      continue;
    }
    QAction* action = PopupMenu1->addAction(foundation::U(text));
    connect(action, &QAction::triggered, this, [this, text] {
      if (Command) Command(this, text);
    });
  }
}

void TFrameRtr::SetTile(const radio::RetransTile& tile) {
  id_ = tile.id;
  setObjectName(QString::fromStdString(tile.name));
  LabelId->setText(foundation::U("Ретр. " + radio::BlockIdToText(tile.id)));
  LabelZona->setText(foundation::U("Зона " + std::to_string(tile.zone)));
  const bool has_table = tile.HasTable();
  LabelFon->setVisible(has_table);
  LabelCount->setVisible(has_table);
  if (has_table) {
    LabelFon->setText(foundation::U("Фон " + radio::RssiToText(tile.table[7], false) + " дБ"));
    LabelCount->setText(foundation::U("Доступно: " + std::to_string(tile.Entries().size())));
  }
  LabelNeighbour->setVisible(tile.marked);
  LabelNeighbour->setText(foundation::U(tile.neighbour_text));
  LabelNo220->setVisible(tile.mains_failure);
  LabelDgb->setVisible(!tile.dgb_title.empty());
  LabelDgb->setText(foundation::U(tile.dgb_title));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, tile.marked ? QColor(0xFF, 0xFF, 0xC0)
                                     : has_table ? QColor(0xD0, 0xFF, 0xD0)
                                                 : QColor(0xF0, 0xF0, 0xF0));
  setPalette(palette);
  setLineWidth(tile.marked ? 3 : 1);
}

void TFrameRtr::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && InfoClicked && !LabelDgb->isHidden() &&
      LabelDgb->geometry().contains(event->position().toPoint())) {
    InfoClicked(this);
    return;
  }
  if (event->button() == Qt::LeftButton && Clicked) Clicked(this);
  QFrame::mousePressEvent(event);
}

void TFrameRtr::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
