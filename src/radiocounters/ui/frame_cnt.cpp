/*
 * Shows one meter's record as a tile of child widgets and lets the user act on it. Refresh copies
 * the record into the widgets, so a change of the record is seen only after it is called. In the
 * other direction the receiver menu writes the chosen block into the record, and a press on the
 * message sign clears its flag there and posts a message to the window. Events of the children
 * pass the tile's event filter first. The command menu and the operator exist only after SetBench.
 */
#include "radiocounters/ui/frame_cnt.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/tile_layout.h"
#include "radiocounters/ui/tile_menu.h"
#include "radio/levels.h"

namespace {

// A round LED picture.
QPixmap TileLedPicture(uint32_t color) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::darkGray);
  painter.setBrush(foundation::WinColor(color));
  // One pixel stays free on each side, so the smoothed outline is not cut off at the picture's
  // edge.
  painter.drawEllipse(1, 1, 10, 10);
  return pixmap;
}

// A small square sign with a letter (pending commands, message).
QPixmap TileSignPicture(uint32_t color, const char* letter) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.setBrush(foundation::WinColor(color));
  // A one-pixel pen draws the right and bottom lines at 15, the last pixel of the 16.
  painter.drawRect(0, 0, 15, 15);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, foundation::U(letter));
  return pixmap;
}

void TileLabelColor(QLabel* label, uint32_t color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, foundation::WinColor(color));
  label->setPalette(palette);
}

// Shows a value line within the tile: a text wider than `room` is drawn a
// point or two smaller, and what still does not fit ends in "…" (the
// tile's hint holds the whole line).
void TileValueText(QLabel* label, const std::string& text, const QFont& tile_font, int room) {
  // Starts from the tile's font on each call, so a label shrunk for a long text grows back for a
  // short one. The font loses at most 3 points and is not shrunk below 6: a 10-point tile stops at
  // 7, an 8-point one at 6.
  const QString shown = foundation::U(text);
  QFont font = tile_font;
  const int smallest = std::max(tile_font.pointSize() - 3, 6);
  while (QFontMetrics(font).horizontalAdvance(shown) > room && font.pointSize() > smallest)
    font.setPointSize(font.pointSize() - 1);
  label->setFont(font);
  label->setText(QFontMetrics(font).elidedText(shown, Qt::ElideRight, room));
}

}  // namespace

// The text is drawn twice at the same place: black on the white box, then again inside the bar's
// pixmap, which clips it to the bar's width. The text so changes colour exactly where the bar
// ends.
void TTileLevelBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, w - 1, h - 1);
  const QString text = foundation::U(radio::RssiToText(Level, false) + " дб");
  const QFontMetrics metrics(font());
  // A text wider than the box starts at the left edge instead of being cut on both sides.
  const int x = std::max(0, (w - metrics.horizontalAdvance(text)) / 2);
  const int y = (h - metrics.height()) / 2;
  painter.drawText(QRect(x, y, w, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
  const int bar = radio_counters::LevelBarWidth(Level, w);
  // No bar to show, or no room between the frame lines; a pixmap of such a size would be null and
  // could not be painted on.
  if (bar <= 0 || h <= 2) return;
  QPixmap filled(bar, h - 2);
  {
    // The inner block ends this painter before the pixmap is drawn onto the widget.
    QPainter bar_painter(&filled);
    FillRectFadingGradient(bar_painter, QRect(0, 0, bar, h - 2), radio::LevelColor(Level));
    bar_painter.setPen(Level <= 110 ? Qt::white : Qt::black);
    bar_painter.setFont(font());
    // Shifted by one pixel because the pixmap is placed at (1, 1), inside the frame; otherwise the
    // two copies of the text would not meet.
    bar_painter.drawText(QRect(x - 1, y - 1, w, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
  }
  painter.drawPixmap(1, 1, filled);
}

// Measures in the application's default font at 10 points, not in the font of a particular tile.
bool TileIdFits(const std::string& caption) {
  QFont font;
  font.setPointSize(10);
  return QFontMetrics(font).horizontalAdvance(foundation::U(caption)) <= 136;
}

TFrameCnt::TFrameCnt(QWidget* owner, radio_counters::MeterTile& data) : QWidget(owner), data_(data) {
  setAutoFillBackground(true);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(foundation::U(text), this);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
  };
  LabelId = label("LabelId", "---");
  LabelVolume = label("LabelVolume", "-");
  LabelTemp = label("LabelTemp", "-");
  ImageLedGray = new QLabel(this);
  ImageLedGray->setObjectName("ImageLedGray");
  ImageLedGray->setPixmap(TileLedPicture(0x808080));
  ImageLed = new QLabel(this);
  ImageLed->setObjectName("ImageLed");
  ImageLed->setPixmap(TileLedPicture(0x00C000));
  // Both lamps lie on the same spot; Refresh shows one of them or neither.
  ImageLedGray->setGeometry(3, 3, 12, 12);
  ImageLed->setGeometry(3, 3, 12, 12);
  PaintBox1 = new TTileLevelBox(this);
  PaintBox1->setObjectName("PaintBox1");
  LabelBlockRssiCnt = label("LabelBlockRssiCnt", "");
  QFont bold = LabelBlockRssiCnt->font();
  bold.setBold(true);
  LabelBlockRssiCnt->setFont(bold);
  LabelBlockRssiCnt->setToolTip(foundation::U("Количество ТДВ-Э, \"видящих\" счетчик"));
  ImageOK = new QLabel(this);
  ImageOK->setObjectName("ImageOK");
  ImageOK->setPixmap(TileSignPicture(0x00FFFF, "?"));
  ImageInfo = new QLabel(this);
  ImageInfo->setObjectName("ImageInfo");
  ImageInfo->setPixmap(TileSignPicture(0xFFC080, "i"));
  ImageInfo->setCursor(Qt::PointingHandCursor);
  // Has to follow the creation of the labels and the level box, as only children existing now get
  // the filter. The menu is made afterwards and stays outside it.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  receiver_group_ = new QActionGroup(PopupMenu1);
  receiver_group_->setExclusive(true);
  // The tag is what goes into ReceiverChoice: -1 and -2 for the two fixed items, while the items
  // added for receivers carry an index from 0.
  const auto fixed = [this](const char* name, const char* caption, int tag) {
    QAction* item = PopupMenu1->addAction(foundation::U(caption));
    item->setObjectName(name);
    item->setCheckable(true);
    item->setData(tag);
    receiver_group_->addAction(item);
    // Bound to `triggered`, not `toggled`: the setChecked calls that prepare the menu do not write
    // into the record.
    connect(item, &QAction::triggered, this, [this, item] { pmMaxClick(item); });
    return item;
  };
  pmAnyTdve = fixed("pmAnyTdve", "Любой ТДВ-Э", -1);
  pmMax = fixed("pmMax", "Выбирать с наибольшим уровнем сигнала", -2);
  // A right click on the count opens the receiver menu instead of the tile's command menu.
  LabelBlockRssiCnt->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LabelBlockRssiCnt, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu1Popup();
    PopupMenu1->popup(LabelBlockRssiCnt->mapToGlobal(at));
  });
  Refresh();
}

// Rebuilds the receiver items on each opening, since the list of receivers may have changed. The
// old ones leave the group and the menu at once and are freed later by the event loop.
void TFrameCnt::PopupMenu1Popup() {
  for (QAction* item : receiver_items_) {
    receiver_group_->removeAction(item);
    PopupMenu1->removeAction(item);
    item->deleteLater();
  }
  receiver_items_.clear();
  const int32_t choice = data_.ReceiverChoice;
  pmAnyTdve->setChecked(choice == -1);
  pmMax->setChecked(choice == -2);
  const std::vector<std::string> sites = bench ? bench->SiteNames() : std::vector<std::string>{};
  for (size_t i = 0; i < data_.Receivers.size(); ++i) {
    const TTDVE& receiver = data_.Receivers[i];
    std::string caption = radio::PacketSourceText(receiver, sites);
    bool unavailable = receiver.Restricted != 0;
    // A block with source 254 is reached through a named server, so it also needs a workbench that
    // has a client of that name. strnlen keeps the read inside the array when the name fills it
    // without a terminating zero.
    if (!unavailable && receiver.Source == 254) {
      const std::string server(receiver.ServerName, strnlen(receiver.ServerName, sizeof receiver.ServerName));
      unavailable = !bench || !bench->HasRadioClient(server);
    }
    if (unavailable) caption += " (недоступен)";
    // Qt menus show what follows the tab in the shortcut column, which lines the levels up.
    caption += "\tУровень=" + radio::RssiToText(receiver.Level, false) + " дб";
    QAction* item = PopupMenu1->addAction(foundation::U(caption));
    item->setCheckable(true);
    item->setData(static_cast<int>(i));
    receiver_group_->addAction(item);
    item->setChecked(static_cast<int32_t>(i) == choice);
    connect(item, &QAction::triggered, this, [this, item] { pmMaxClick(item); });
    receiver_items_.push_back(item);
  }
}

// Stores the tag as the choice. The index is checked against the list again because the receivers
// may have changed while the menu was open. Only a restricted block falls back to -1; one marked
// unavailable for want of a client stays chosen.
void TFrameCnt::pmMaxClick(QAction* item) {
  item->setChecked(true);
  const int tag = item->data().toInt();
  data_.ReceiverChoice = tag;
  // A block of a read-only packet server account cannot send: any block.
  if (tag >= 0 && static_cast<size_t>(tag) < data_.Receivers.size() &&
      data_.Receivers[static_cast<size_t>(tag)].Restricted != 0)
    data_.ReceiverChoice = -1;
}

void TFrameCnt::Refresh() {
  const radio_counters::MeterTile& d = data_;
  const radio_counters::TileLayout l = radio_counters::TileLayoutFor(d.Kind, d.Large != 0);
  // The children inherit this font. The value labels have a font of their own from TileValueText,
  // which is why it is handed `f`.
  QFont f = font();
  f.setPointSize(l.font_size);
  setFont(f);
  resize(l.width, l.height);
  Image1->setGeometry(0, 0, l.width, l.height);
  // For an unknown kind the picture already shown stays.
  if (pictures && d.Kind != radio_counters::kKindUnknown) Image1->setPixmap(pictures(d.Kind, d.Large != 0));
  ImageOK->move(l.ok_left, l.ok_top);
  PaintBox1->setGeometry(l.paint_box.left, l.paint_box.top, l.paint_box.width, l.paint_box.height);
  PaintBox1->Level = d.Level;
  LabelBlockRssiCnt->move(l.rssi_left, l.rssi_top);
  LabelBlockRssiCnt->resize(24, 18);
  LabelId->setGeometry(l.id_left, l.id_top, l.id_width, 18);
  LabelVolume->setGeometry(l.value_left, l.volume_top, l.value_width, 18);
  LabelTemp->setGeometry(l.value_left, l.temp_top, l.value_width, 18);
  LabelVolume->setVisible(l.values_visible);
  LabelTemp->setVisible(l.values_visible);
  LabelId->setText(foundation::U(d.LabelId.text));
  LabelId->setVisible(d.LabelIdVisible);
  TileLabelColor(LabelId, l.id_color);
  // The value lines stay inside the tile.
  const int room = std::min(l.value_width, l.width - l.value_left);
  TileValueText(LabelVolume, d.LabelVolume.text, f, room);
  TileLabelColor(LabelVolume, d.LabelVolume.color);
  TileValueText(LabelTemp, d.LabelTemp.text, f, room);
  TileLabelColor(LabelTemp, d.LabelTemp.color);
  ImageLed->setVisible(d.Led == radio_counters::TileLed::kGreen);
  ImageLedGray->setVisible(d.Led == radio_counters::TileLed::kGray);
  LabelBlockRssiCnt->setText(QString::number(d.Receivers.size()));
  LabelBlockRssiCnt->setVisible(d.ShowsReceiverCount);
  ImageOK->setVisible(d.ImageOK);
  ImageInfo->setVisible(d.ImageInfo);
  ImageInfo->raise();
  setToolTip(foundation::U(d.Hint));
  Image1->setToolTip(foundation::U(d.Hint));
  // The picture covers the whole tile and has to lie under the other children, or it would hide
  // them and take their clicks.
  Image1->lower();
  update();
}

// The record may already be gone (the window's list dies before its
// children): the tile does not touch it here.
TFrameCnt::~TFrameCnt() = default;

// The menu and the operator are built on the first call only; later calls just exchange the
// workbench and the settings. The menu comes first because the operator is handed pmUseRetrans.
// The record receives a bare pointer to the operator, which the tile owns, so it is valid only as
// long as the tile lives.
void TFrameCnt::SetBench(radio_counters::CounterWorkbench* workbench, TFastIniFile* ini) {
  bench = workbench;
  if (!CntMenu1) CntMenu1 = BuildTileMenu(*this);
  if (!op_) op_ = std::make_unique<TTileOperator>(*this, pmUseRetrans);
  op_->bench = workbench;
  op_->ini = ini;
  data_.Operator = op_.get();
}

void TFrameCnt::contextMenuEvent(QContextMenuEvent* event) {
  // Before SetBench there is no menu, and a right click does nothing.
  if (!CntMenu1) return;
  CntMenu1Popup(*this);
  CntMenu1->popup(event->globalPos());
}

void TFrameCnt::mousePressEvent(QMouseEvent* event) {
  if (selected) selected(this);
  QWidget::mousePressEvent(event);
}

bool TFrameCnt::eventFilter(QObject* watched, QEvent* event) {
  // The receiver count keeps its press to itself: it does not select.
  if (event->type() == QEvent::MouseButtonPress && watched == LabelBlockRssiCnt) return true;
  // Qt sends an ordinary press before the double click, so the tile is already selected when the
  // action runs.
  if (event->type() == QEvent::MouseButtonDblClick && watched == Image1 && CntMenu1) {
    Image1DblClick(*this);
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == ImageInfo && parentWidget()) {
      // Cleared in the record as well as on screen; otherwise the next Refresh would show the sign
      // again.
      data_.ImageInfo = false;
      ImageInfo->hide();
      // The message of the meter, shown by the counters window.
      foundation::PostWindowMessage(window(), 1434, static_cast<intptr_t>(data_.IdValue()));
    }
    // The press goes on to the tile, which selects itself.
  }
  return QWidget::eventFilter(watched, event);
}
