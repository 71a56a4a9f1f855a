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
  // The marks along the right edge: activity, relayed blocks, tamper, case.
  ImageLed = RetransTileLabel(this, "ImageLed");
  ImageLed->setText(QString::fromUtf8("\u25CF"));
  ImageLed->setStyleSheet("color: #00C000;");
  ImageLed->setGeometry(kWidth - 22, 4, 16, 16);
  ImageLed->hide();
  LabelCnts = RetransTileLabel(this, "LabelCnts");
  LabelCnts->setText("0");
  LabelCnts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LabelCnts->setGeometry(kWidth - 46, kHeight - 20, 40, 16);
  const auto mark = [this](const char* name, const char* text, const char* hint, int top, const char* colour) {
    QLabel* l = RetransTileLabel(this, name);
    l->setText(foundation::U(text));
    l->setToolTip(foundation::U(hint));
    l->setStyleSheet(QString("color: %1; font-weight: bold;").arg(colour));
    l->setGeometry(kWidth - 22, top, 18, 16);
    l->hide();
    return l;
  };
  ImageExTamper0 = mark("ImageExTamper0", "Т", "Внешний тампер замкнут", 26, "#008000");
  ImageExTamper1 = mark("ImageExTamper1", "Т", "Внешний тампер разомкнут", 26, "#FF0000");
  ImageInTamper0 = mark("ImageInTamper0", "К", "Блок закрыт", 46, "#008000");
  ImageInTamper1 = mark("ImageInTamper1", "К", "Блок открыт", 46, "#FF0000");
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  for (const char* item :
       {"Запросить таблицу ретрансляции", "Изменить серийный номер", "Изменить настройки радиоинтерфейса",
        "Изменить настройки", "Запросить количество перезапусков", "Электросчётчики", "Включить реле (замкнуть)",
        "Выключить реле (разомкнуть)", "Перезапуск ретранслятора", "Выполнить однократное считывание данных",
        "Считывание данных с одного радиоблока", "ДГБ Kenit", "Обновление ПО", "Запуск обновления ПО", "Удалить"}) {
    const std::string text = item;
    if (text == "ДГБ Kenit") {
      QMenu* dgb = PopupMenu1->addMenu(foundation::U(text));
      dgb->setObjectName("H1");
      for (const char* dgb_item :
           {"Запросить состояние ДГБ Kenit", "однократное считывание данных ДГБ Kenit", "Обновление ПО ДГБ Kenit"}) {
        const std::string dgb_text = dgb_item;
        QAction* action = dgb->addAction(foundation::U(dgb_text));
        connect(action, &QAction::triggered, this, [this, dgb_text] {
          if (Command) Command(this, dgb_text);
        });
        if (dgb_text == "Запросить состояние ДГБ Kenit") pmAskDgb = action;
        if (dgb_text == "однократное считывание данных ДГБ Kenit") pmWakeUp = action;
        if (dgb_text == "Обновление ПО ДГБ Kenit") pmDgbUpdatePO = action;
      }
      continue;
    }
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
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TFrameRtr::PopupMenu1Popup);
  PopupMenu1Popup();
}

void TFrameRtr::PopupMenu1Popup() {
  pmWakeUp->setVisible(version_ >= 20);
  pmAskDgb->setVisible(version_ >= 60);
  pmDgbUpdatePO->setVisible(version_ >= 60);
}

void TFrameRtr::SetTile(const radio::RetransTile& tile) {
  id_ = tile.id;
  version_ = tile.firmware;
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
  LabelDgb->setVisible(!tile.dgb_title.empty() && !tile.dgb_seen);
  LabelDgb->setText(foundation::U(tile.dgb_title));
  ImageLed->setVisible(tile.activity > 0);
  LabelCnts->setText(QString::number(tile.heard.size()));
  setToolTip(tile.heard.empty() ? QString() : foundation::U(tile.HeardHint()));
  ImageExTamper0->setVisible(tile.output1 == 1);
  ImageExTamper1->setVisible(tile.output1 == 2);
  ImageInTamper0->setVisible(tile.output2 == 1);
  ImageInTamper1->setVisible(tile.output2 == 2);
  // Light yellow until the first table, then light green; grey while the
  // mains failure shows; white with a thick green frame while marked.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, tile.marked          ? QColor(0xFF, 0xFF, 0xFF)
                                     : tile.mains_failure ? QColor(0xC0, 0xC0, 0xC0)
                                     : has_table          ? QColor(0xD0, 0xFF, 0xD0)
                                                          : QColor(0xFF, 0xFF, 0xB9));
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
