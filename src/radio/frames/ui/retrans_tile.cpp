/*
 * Draws one retransmitter as a fixed-size tile and passes clicks and menu commands to its owner
 * through hooks. SetTile copies the network's state into labels and into the brush and pen fields,
 * and paintEvent later draws the frame from those fields, red while selected_ is set. The firmware
 * version kept by SetTile decides which menu items PopupMenu1Popup shows when the menu opens. A
 * press on the information mark goes to InfoClicked, other left presses go to Clicked.
 */
#include "radio/frames/ui/retrans_tile.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/ui/qt_text.h"
#include "radio/levels.h"

namespace {

// Places a label at fixed pixels inside the tile; there is no layout, so the coordinates must fit
// kWidth by kHeight. The object name lets the label be found from outside.
QLabel* RetransTileLabel(QWidget* owner, const char* name, int x, int y, int w, int h, const char* text) {
  auto* label = new QLabel(foundation::U(text), owner);
  label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  return label;
}

// A label whose font is taller than its designed height grows about its
// middle, so no text of it is cut.
void RetransTileFitHeight(QLabel* label) {
  // Example: a font 20 high in a label at y 24 with height 17 gives (20 - 17 + 1) / 2 = 2, so the
  // label moves to y 22 with height 20. A font that fits changes nothing.
  const int needed = label->fontMetrics().height();
  const QRect at = label->geometry();
  if (needed <= at.height()) return;
  label->setGeometry(at.x(), at.y() - (needed - at.height() + 1) / 2, at.width(), needed);
}

// The size is in pixels, like the tile's fixed geometry, so the text does not scale with the
// screen's point size.
QFont RetransTileFont(const QFont& base, int pixels) {
  QFont font = base;
  font.setFamily("Tahoma");
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// The items of the tile's menu in their order; a submenu lists its items.
struct RetransTileItem {
  // The name becomes the object name of the action or submenu. An empty sub makes a plain command;
  // otherwise the caption is the submenu's title and does not reach the Command hook.
  const char* name;
  const char* caption;
  std::initializer_list<std::pair<const char*, const char*>> sub;
};

// A command's caption is also the text given to the Command hook, so a changed caption changes
// what the owner receives. The constructor finds pmAskDgb, pmWakeUp and pmDgbUpdatePO by name
// among the submenu items, and PopupMenu1Popup uses those pointers without a null check, so these
// names must stay here.
const RetransTileItem kRetransTileItems[] = {
    {"pmRtrChSN", "Изменить серийный номер", {}},
    {"pmRetrRadioParams", "Изменить настройки радиоинтерфейса", {}},
    {"pmRetransSetup", "Изменить настройки", {}},
    {"pmAskRestarts", "Запросить количество перезапусков", {}},
    {"pmEMeters",
     "Электросчётчики",
     {{"pmMercSetup", "Изменить настройки электросчётчиков"},
      {"pmMercSetupWrite", "Записать настройки электросчётчиков"},
      {"pmEMetertReleOn", "Включить реле электросчётчика"},
      {"pmEMetertReleOff", "ВЫКЛЮЧИТЬ реле электросчётчика"}}},
    {"pmRele", "Реле", {{"pmReleOn", "Включить реле (замкнуть)"}, {"pmReleOff", "Выключить реле (разомкнуть)"}}},
    {"pmAskTable", "Запросить таблицу ретрансляции", {}},
    {"pmDel", "Удалить", {}},
    {"pmRetrUpdatePO", "Обновление ПО", {}},
    {"pmU", "Запуск обновления ПО", {}},
    {"pmRtrRestart", "Перезапуск ретранслятора", {}},
    {"pmRetrWakeUp", "Выполнить однократное считывание данных", {}},
    {"pmRetrWakeUpId", "Считывание данных с одного радиоблока", {}},
    {"H1",
     "ДГБ Kenit",
     {{"pmAskDgb", "Запросить состояние ДГБ Kenit"},
      {"pmWakeUp", "однократное считывание данных ДГБ Kenit"},
      {"pmDgbUpdatePO", "Обновление ПО ДГБ Kenit"}}},
};

}  // namespace

TFrameRtr::TFrameRtr(QWidget* parent) : QFrame(parent) {
  setFixedSize(kWidth, kHeight);
  Label1 = RetransTileLabel(this, "Label1", 32, 3, 100, 17, "Ретранслятор");
  LabelId = RetransTileLabel(this, "LabelId", 24, 24, 97, 17, "00-00000");
  LabelId->setAlignment(Qt::AlignCenter);
  LabelId->setFont(RetransTileFont(font(), 17));
  LabelFon = RetransTileLabel(this, "LabelFon", 32, 47, 81, 17, "---");
  LabelFon->setAlignment(Qt::AlignCenter);
  LabelRtrCnt = RetransTileLabel(this, "LabelRtrCnt", 32, 67, 81, 17, "---");
  LabelRtrCnt->setAlignment(Qt::AlignCenter);
  // The zone stands in a circle in the top left corner (drawn with the frame).
  LabelZona = RetransTileLabel(this, "LabelZona", 3, 7, 26, 17, "--");
  LabelZona->setAlignment(Qt::AlignCenter);
  LabelZona->setFont(RetransTileFont(font(), 13));
  // Lies over LabelFon and LabelRtrCnt (y 54 to 82 against 47 to 64 and 67 to 84), so SetTile
  // shows either this label or those two.
  LabelInfo = RetransTileLabel(this, "LabelInfo", 40, 54, 81, 28, "");
  LabelInfo->setAlignment(Qt::AlignCenter);
  LabelInfo->setFont(RetransTileFont(font(), 20));
  LabelInfo->setStyleSheet("color: red;");
  LabelInfo->hide();
  // The activity mark, the number of blocks relayed, tamper and case.
  ImageLed = RetransTileLabel(this, "ImageLed", 4, 34, 16, 16, "");
  ImageLed->setText(QString::fromUtf8("\u25CF"));
  ImageLed->setStyleSheet("color: #00C000;");
  ImageLed->hide();
  LabelCnts = RetransTileLabel(this, "LabelCnts", 8, 68, 24, 16, "0");
  // Makes a hidden one-letter mark at the right edge (134 + 12 = 146, the tile's width). The two
  // marks of a pair share one place, so at most one of them may be visible.
  const auto mark = [this](const char* name, const char* text, const char* hint, int top, const char* colour) {
    QLabel* l = RetransTileLabel(this, name, 134, top, 12, 16, text);
    l->setToolTip(foundation::U(hint));
    l->setStyleSheet(QString("color: %1; font-weight: bold;").arg(colour));
    l->hide();
    return l;
  };
  ImageExTamper0 = mark("ImageExTamper0", "Т", "Внешний тампер замкнут", 32, "#008000");
  ImageExTamper1 = mark("ImageExTamper1", "Т", "Внешний тампер разомкнут", 32, "#FF0000");
  ImageInTamper0 = mark("ImageInTamper0", "К", "Блок закрыт", 54, "#008000");
  ImageInTamper1 = mark("ImageInTamper1", "К", "Блок открыт", 54, "#FF0000");
  // The ДГБ unit's information: a click opens its lines.
  ImageInfo = RetransTileLabel(this, "ImageInfo", 127, 2, 16, 16, "i");
  ImageInfo->setAlignment(Qt::AlignCenter);
  ImageInfo->setStyleSheet("background-color: #0000FF; color: white; font-weight: bold; border-radius: 8px;");
  ImageInfo->setCursor(Qt::PointingHandCursor);
  ImageInfo->hide();
  // Comes after the fonts are set, because the needed height is measured from each label's own
  // font.
  for (QLabel* l : {Label1, LabelId, LabelFon, LabelRtrCnt, LabelZona, LabelInfo, LabelCnts}) RetransTileFitHeight(l);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // The caption is captured by value because the handler runs long after the constructor. Command
  // is tested at the time of the click, so the owner may set the hook after creating the tile.
  const auto add = [this](QMenu* menu, const char* name, const char* caption) {
    const std::string text = caption;
    QAction* action = menu->addAction(foundation::U(text));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, text] {
      if (Command) Command(this, text);
    });
    return action;
  };
  for (const RetransTileItem& item : kRetransTileItems) {
    if (item.sub.size() == 0) {
      add(PopupMenu1, item.name, item.caption);
      continue;
    }
    QMenu* sub = PopupMenu1->addMenu(foundation::U(item.caption));
    sub->setObjectName(item.name);
    for (const auto& [name, caption] : item.sub) {
      QAction* action = add(sub, name, caption);
      if (std::string(name) == "pmAskDgb") pmAskDgb = action;
      if (std::string(name) == "pmWakeUp") pmWakeUp = action;
      if (std::string(name) == "pmDgbUpdatePO") pmDgbUpdatePO = action;
    }
  }
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TFrameRtr::PopupMenu1Popup);
  // Applies the starting version 0, which hides the three version-bound items until SetTile brings
  // a version.
  PopupMenu1Popup();
}

// Version 25, for example, shows pmWakeUp alone; from 60 on all three items show.
void TFrameRtr::PopupMenu1Popup() {
  pmWakeUp->setVisible(version_ >= 20);
  pmAskDgb->setVisible(version_ >= 60);
  pmDgbUpdatePO->setVisible(version_ >= 60);
}

// Safe to repeat with an unchanged tile: the labels get the same values and the red frame stays.
void TFrameRtr::SetTile(const radio::RetransTile& tile) {
  id_ = tile.id;
  version_ = tile.firmware;
  setObjectName(QString::fromStdString(tile.name));
  LabelId->setText(foundation::U(radio::BlockIdToText(tile.id)));
  LabelZona->setText(QString::number(tile.zone));
  const bool has_table = tile.HasTable();
  // The noise text: "---" until the first table, "Нет ~220" while the mains
  // failure shows, empty after it until the next table.
  std::string fon = "---";
  // The order sets the priority: a mains failure hides the noise level even when a table is there,
  // and table[7] is read only once HasTable has confirmed a table.
  if (tile.mains_failure) fon = "Нет ~220";
  else if (tile.noise_cleared) fon.clear();
  else if (has_table) fon = "Фон " + radio::RssiToText(tile.table[7], false) + " дБ";
  LabelFon->setText(foundation::U(fon));
  LabelRtrCnt->setText(has_table ? foundation::U("Доступно: " + std::to_string(tile.Entries().size()))
                                 : QStringLiteral("---"));
  ImageInfo->setVisible(!tile.dgb_title.empty() && !tile.dgb_seen);
  ImageLed->setVisible(tile.activity > 0);
  LabelCnts->setText(QString::number(tile.heard.size()));
  setToolTip(tile.heard.empty() ? QString() : foundation::U(tile.HeardHint()));
  // State 1 shows the green mark and 2 the red one; with any other value neither is visible. The
  // same holds for output2.
  ImageExTamper0->setVisible(tile.output1 == 1);
  ImageExTamper1->setVisible(tile.output1 == 2);
  ImageInTamper0->setVisible(tile.output2 == 1);
  ImageInTamper1->setVisible(tile.output2 == 2);
  // Light yellow until the first table, then light green; grey while the
  // mains failure shows; white with a thick green frame while marked.
  const QColor colour = tile.mains_failure                      ? QColor(0xC0, 0xC0, 0xC0)
                        : has_table || tile.noise_cleared ? QColor(0xD0, 0xFF, 0xD0)
                                                                : QColor(0xFF, 0xFF, 0xB9);
  // Marking overrides the state colour, including the grey of a mains failure.
  const QColor brush = tile.marked ? QColor(0xFF, 0xFF, 0xFF) : colour;
  const QColor pen = tile.marked ? QColor(0, 0xFF, 0) : QColor(0, 0, 0);
  const int width = tile.marked ? 3 : 1;
  // A new look (marks cleared or set, another colour) takes the red frame
  // of a click away.
  if (tile.mark_serial != shown_mark_serial_ || brush != brush_ || pen != pen_ || width != pen_width_)
    selected_ = false;
  // Kept for the next comparison. The serial counts on its own, so a new marking drops the red
  // frame even if this tile's colours stay the same.
  shown_mark_serial_ = tile.mark_serial;
  brush_ = brush;
  pen_ = pen;
  pen_width_ = width;
  LabelInfo->setText(foundation::U(tile.neighbour_text));
  LabelInfo->setVisible(tile.marked);
  LabelFon->setVisible(!tile.marked);
  LabelRtrCnt->setVisible(!tile.marked);
  update();
}

void TFrameRtr::ShowSelected() {
  selected_ = true;
  update();
}

// Draws the background and the zone circle; the labels are child widgets and appear on top.
void TFrameRtr::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int width = ShapePenWidth();
  painter.setPen(QPen(ShapePen(), width));
  painter.setBrush(brush_);
  // A pen is centred on its path, so half its width is taken off each side: 1.5 for the red frame
  // of width 3. Without it the outer half would be cut at the widget's edge.
  const qreal inset = width / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
  painter.setPen(QPen(QColor(0, 0, 0), 1));
  painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
  painter.drawEllipse(QRectF(3.5, 3.5, 24, 24));
}

// The labels do not handle mouse presses, so Qt passes them up to the tile in tile coordinates. A
// hidden ImageInfo keeps its geometry, hence the isHidden test before the position counts.
void TFrameRtr::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !ImageInfo->isHidden() &&
      ImageInfo->geometry().contains(event->position().toPoint())) {
    // The mark goes at once, without waiting for the owner; the next SetTile decides again from
    // dgb_title and dgb_seen.
    ImageInfo->hide();
  for (QLabel* l : {Label1, LabelId, LabelFon, LabelRtrCnt, LabelZona, LabelInfo, LabelCnts}) RetransTileFitHeight(l);
    if (InfoClicked) InfoClicked(this);
    return;
  }
  // The workbench marks the neighbours first; the red frame comes after.
  if (event->button() == Qt::LeftButton && Clicked) Clicked(this);
  // If Clicked leads to SetTile with a new look, selected_ is cleared there, so selecting earlier
  // would lose the red frame.
  ShowSelected();
  QFrame::mousePressEvent(event);
}

// popup returns without waiting for a choice; aboutToShow runs PopupMenu1Popup before the menu is
// seen.
void TFrameRtr::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
