/*
 * Draws the module tiles and keeps the lists that hold them. The owner adds a tile by identifier,
 * then pushes packets, LED codes, selection and pending identifiers into it; the tile stores them
 * and paints from what it stored. Clicks go the other way: the left button raises OnSelect, the
 * right one opens the popup menu, whose actions raise the other events, and the tile itself
 * changes nothing in answer. In the lists the identifier is the key, so adding one already present
 * returns the existing tile.
 */
#include "gas/ui/gdu_radio_tiles.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/ui/qt_text.h"
#include "gas/gdu_radio_tiles.h"
#include "radio/packet_format.h"

namespace gas_ui {

namespace {

const QColor kGduTileGreen(0x00, 0x80, 0x00);
const QColor kGduTileBright(0x00, 0xFF, 0x00);

void GduLabelColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

QLabel* GduTileLabel(QWidget* owner, int pixel_size) {
  auto* l = new QLabel(owner);
  QFont f = l->font();
  f.setPixelSize(pixel_size);
  f.setBold(true);
  l->setFont(f);
  l->setAlignment(Qt::AlignCenter);
  // Lets a click on the label fall through to the tile, whose mousePressEvent handles selection
  // and the menu.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

void PaintGduTile(QWidget* w, bool selected) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(selected ? kGduTileBright : kGduTileGreen);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(w->rect().adjusted(1, 1, -1, -1), 12, 12);
}

template <class Tile>
void RaiseGduEvent(const std::function<void(Tile*)>& event, Tile* tile) {
  // Calling an empty std::function throws, so an event the window has not bound is skipped.
  if (event) event(tile);
}

}  // namespace

TFrameGd::TFrameGd(QWidget* sheet) : QWidget(sheet) {
  setFixedSize(kWidth, kHeight);
  LabelValue = GduTileLabel(this, 32);
  LabelValue->setGeometry(0, 10, kWidth, 50);
  GduLabelColour(LabelValue, Qt::red);
  LabelId = GduTileLabel(this, 19);
  LabelId->setGeometry(0, kHeight - 34, kWidth, 28);
  Popup = new QMenu(this);
  Popup->addAction(foundation::U("Проверить звук"), this, [this] { RaiseGduEvent(OnCheckSound, this); });
  Popup->addAction(foundation::U("Изменить порог срабатывания"), this, [this] { RaiseGduEvent(OnThreshold, this); });
  Popup->addAction(foundation::U("Изменить серийный номер"), this, [this] { RaiseGduEvent(OnSerial, this); });
  Popup->addAction(foundation::U("Удалить"), this, [this] { RaiseGduEvent(OnDelete, this); });
  PaintId();
}

void TFrameGd::PaintId() {
  LabelId->setText(foundation::U(radio::BlockIdToText(id)));
  // A pending identifier outranks selection: red while one waits, else black on the bright
  // selected tile and white on the dark one. A pending Value of 0 means that none waits.
  GduLabelColour(LabelId, pending.Value() != 0 ? Qt::red : selected ? Qt::black : Qt::white);
}

void TFrameGd::SetBlockId(BLOCK_ID new_id) {
  id = new_id;
  // The change is complete once the module has the awaited identifier; a different one leaves the
  // pending mark, and so the red text, in place.
  if (pending.Value() == id.Value()) pending = {};
  selected = false;
  PaintId();
  update();
}

void TFrameGd::SetPendingId(BLOCK_ID new_id) {
  pending = new_id;
  PaintId();
}

void TFrameGd::SetSelected(bool flag) {
  selected = flag;
  PaintId();
  update();
}

void TFrameGd::ShowPacket(const uint8_t* bytes20) {
  // The packet is kept even when it yields no reading to show; in that case the previous text and
  // hint stay, but the label goes back to red.
  std::copy(bytes20, bytes20 + packet.size(), packet.begin());
  const auto reading = gas::GduReadingOf(packet);
  GduLabelColour(LabelValue, reading.shown && reading.grey ? Qt::gray : Qt::red);
  if (!reading.shown) return;
  LabelValue->setText(foundation::U(reading.text));
  setToolTip(foundation::U(gas::GduTileHint(id, packet)));
}

void TFrameGd::paintEvent(QPaintEvent*) { PaintGduTile(this, selected); }

void TFrameGd::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton)
    Popup->popup(mapToGlobal(event->position().toPoint()) + QPoint(0, 16));
  else if (event->button() == Qt::LeftButton)
    RaiseGduEvent(OnSelect, this);
}

TFrameKio::TFrameKio(QWidget* sheet) : QWidget(sheet) {
  setFixedSize(kWidth, kHeight);
  LabelId = GduTileLabel(this, 14);
  LabelId->setGeometry(0, kHeight - 22, kWidth, 18);
  auto* first = GduTileLabel(this, 10);
  first->setText("1");
  first->setGeometry(8, 26, 16, 12);
  auto* last = GduTileLabel(this, 10);
  last->setText("12");
  last->setGeometry(8 + 11 * 16, 26, 16, 12);
  Popup = new QMenu(this);
  Popup->addAction(foundation::U("Изменить серийный номер"), this, [this] { RaiseGduEvent(OnSerial, this); });
  Popup->addAction(foundation::U("Удалить"), this, [this] { RaiseGduEvent(OnDelete, this); });
  PaintId();
}

void TFrameKio::PaintId() {
  LabelId->setText(foundation::U(radio::BlockIdToText(id)));
  GduLabelColour(LabelId, pending.Value() != 0 ? Qt::red : selected ? Qt::black : Qt::white);
}

void TFrameKio::SetBlockId(BLOCK_ID new_id) {
  id = new_id;
  if (pending.Value() == id.Value()) pending = {};
  selected = false;
  PaintId();
  update();
}

void TFrameKio::SetPendingId(BLOCK_ID new_id) {
  pending = new_id;
  PaintId();
}

void TFrameKio::SetSelected(bool flag) {
  selected = flag;
  PaintId();
  update();
}

void TFrameKio::SetLed(int index, uint8_t code) {
  if (index < 0 || index >= 12) return;
  // Only the low three bits are kept, so 0x0A is stored as 2. Nothing is repainted here; the new
  // code appears with the next paint, such as the one Blink requests.
  leds[index] = code & 7;
}

void TFrameKio::Blink() {
  blink_phase = !blink_phase;
  update();
}

uint32_t TFrameKio::LedColour(int index) const {
  return index >= 0 && index < 12 ? gas::KioLedColour(leds[index], blink_phase) : 0x808080;
}

void TFrameKio::paintEvent(QPaintEvent*) {
  // The background's painter is gone when this call returns, which matters because Qt allows one
  // active painter per widget at a time.
  PaintGduTile(this, selected);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::black);
  for (int k = 0; k < 12; ++k) {
    // fromRgb ignores the alpha byte, so a 0x00RRGGBB value paints opaque.
    p.setBrush(QColor::fromRgb(LedColour(k)));
    p.drawEllipse(8 + k * 16, 8, 16, 16);
  }
}

void TFrameKio::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton)
    Popup->popup(mapToGlobal(event->position().toPoint()) + QPoint(0, 16));
  else if (event->button() == Qt::LeftButton)
    RaiseGduEvent(OnSelect, this);
}

template <class Tile>
Tile* TileList<Tile>::Add(BLOCK_ID id) {
  if (Tile* t = FindById(id)) return t;
  auto* t = new Tile(sheet_);
  // The counter does not go down on Delete, so object names stay unique: after adding two tiles
  // and deleting one, the next still gets number 3.
  t->setObjectName(QString::fromLatin1(name_) + QString::number(++counter_));
  t->SetBlockId(id);
  // A child created after its parent became visible stays hidden until it is shown explicitly.
  t->show();
  tiles_.push_back(t);
  Arrange();
  return t;
}

template <class Tile>
void TileList<Tile>::Delete(int index) {
  // IndexOfId gives -1 for an unknown identifier, so DeleteById of one ends here without effect.
  // The remaining tiles keep their places until Arrange is called.
  if (index < 0 || index >= Count()) return;
  delete tiles_[index];
  tiles_.erase(tiles_.begin() + index);
}

template <class Tile>
void TileList<Tile>::Arrange() {
  if (tiles_.empty()) return;
  // Tiles of one list share a fixed size, so the first stands for all of them.
  const auto places = gas::ArrangeTiles(Count(), tiles_[0]->width(), tiles_[0]->height(), sheet_->width());
  for (int k = 0; k < Count(); ++k) tiles_[k]->move(places[k].left, places[k].top);
}

// The member templates are defined in this source file, so each tile class used elsewhere must be
// instantiated here or it will not link.
template class TileList<TFrameGd>;
template class TileList<TFrameKio>;

}  // namespace gas_ui
