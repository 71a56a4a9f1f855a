/*
 * Keeps a map tile's look in step with its device record. Data comes in through the setters or,
 * from a map file, through LoadFromIni and ApplyRecord; the setters rewrite the labels and refit
 * them to the tile. SetViewMode does the layout, which depends on both mode and device kind, so a
 * change of kind runs it again. Colour passes through SetColorState to the shape behind the
 * labels, and selection is one of the colour states. Links are held by weak pointers because their
 * Qt parent is another widget, which may destroy them first.
 */
#include "radionet/map/ui/radio_block_tile.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>

#include <algorithm>

#include "radio/packet_format.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_link.h"
#include "radionet/map/ui/map_window.h"

namespace {

// Colours are 0x00BBGGRR, so the low byte is red: 0x0000FF gives pure red, not blue.
QColor TileRgb(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// The tiles' fonts, made once (a map holds thousands of tiles).
const QFont& ArialOf(int point_size) {
  static const auto make = [](int size) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(size);
    return font;
  };
  static const QFont six = make(6), seven = make(7), eight = make(8);
  // Sizes other than 6 and 7 get the 8 point font.
  return point_size == 6 ? six : point_size == 7 ? seven : eight;
}

}  // namespace

TMapTileShape::TMapTileShape(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Shape")); }

void TMapTileShape::SetColor(uint32_t color) {
  color_ = color;
  update();
}

void TMapTileShape::SetCircle(bool circle) {
  circle_ = circle;
  update();
}

void TMapTileShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(TileRgb(color_));
  // The one-pixel pen is centred on the path, so the half-pixel inset keeps the outline inside the
  // widget: a width of 50 is drawn from 0.5 to 49.5.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (circle_)
    painter.drawEllipse(r);
  else
    painter.drawRoundedRect(r, 6, 6);
}

TFrameRadioBlock::TFrameRadioBlock(QWidget* owner) : QFrame(owner) {
  resize(50, 43);
  // Created before the labels, so it is stacked below them as the background.
  Shape = new TMapTileShape(this);
  Shape->setGeometry(0, 0, 50, 43);
  Image = new QLabel(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->move(15, 3);
  Image->setAttribute(Qt::WA_TranslucentBackground);
  LabelId = new QLabel(QStringLiteral("00-00000"), this);
  LabelId->setObjectName(QStringLiteral("LabelId"));
  LabelId->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  LabelId->setGeometry(0, 27, 50, 14);
  LabelZona = new QLabel(QStringLiteral("0"), this);
  LabelZona->setObjectName(QStringLiteral("LabelZona"));
  LabelZona->setFont(ArialOf(7));
  LabelZona->setGeometry(40, 4, 12, 12);
  LabelZona->hide();
  // Goes to the shape directly, since SetColorState returns early for the state the tile already
  // has.
  Shape->SetColor(radionet::ColorOfState(ColorState));
  SetViewMode(radionet::MapSetup().BlockSize);
}

// The links are children of the link layer or of the tile's parent, not of the tile, so Qt would
// not destroy them along with it.
TFrameRadioBlock::~TFrameRadioBlock() { ClearLinks(); }

void TFrameRadioBlock::ShowPicture() {
  QPixmap picture;
  if (FormMap) picture = FormMap->TilePicture(DeviceType).copy();
  Image->setPixmap(picture);
  Image->resize(picture.isNull() ? QSize(0, 0) : picture.size());
}

void TFrameRadioBlock::SetDeviceType(uint8_t kind) {
  if (kind == DeviceType) return;
  DeviceType = kind;
  if (FormMap) {
    ShowPicture();
    if (kind == radionet::kKindRetransmitter) {
      LabelZona->setText(QString::number(Zona));
      FitZonaText();
    }
  }
  // Size and shape depend on the kind (in mode 1 an ordinary tile is 30x14, another 16x16).
  // Resetting to 255 gets past the same-mode check in SetViewMode and forces a new layout.
  ViewMode = 255;
  SetViewMode(radionet::MapSetup().BlockSize);
}

void TFrameRadioBlock::SetBlockId(uint32_t packed) {
  if (packed == BlockId.Value()) return;
  BlockId = BLOCK_ID::FromValue(packed);
  LabelId->setText(QString::fromStdString(radio::BlockIdToText(BlockId)));
  FitIdText();
}

// For a TDV-E the number replaces the identifier text in the same label, so the kind must be set
// before this call and the identifier before the number.
void TFrameRadioBlock::SetMasterIndex(uint8_t number) {
  MasterIndex = number;
  if (DeviceType == radionet::kKindTdve) {
    LabelId->setText(QStringLiteral("ТДВ-Э ") + QString::number(number));
    FitIdText();
  }
}

void TFrameRadioBlock::FitIdText() {
  // The number whole in the tile: a number wider than the tile, or taller
  // than the room under the picture, at the view mode's font is written in
  // a smaller one. The label is as tall as its font draws (a desktop's
  // "Arial" may be a taller face than the one the tile was drawn for).
  if (ViewMode == 0 || ViewMode == 1) {
    // Goes back to the mode's full size first, so a shorter text can grow again after a longer one
    // had shrunk the font.
    const QFont& base = ArialOf(ViewMode == 0 ? 8 : 6);
    if (LabelId->font() != base) LabelId->setFont(base);
  }
  // In mode 0 this is 43 - 27 = 16 pixels.
  const int room = height() - LabelId->y();
  const auto fits = [&] {
    const QSize need = LabelId->sizeHint();
    return need.width() <= width() && need.height() <= room;
  };
  // Only ever shrinks: from 8 points it tries 7, then 6; in mode 1 the font is already 6 and
  // stays. Nothing smaller is tried, even if the text still does not fit.
  for (int points : {7, 6}) {
    if (fits()) break;
    if (LabelId->font().pointSize() > points) LabelId->setFont(ArialOf(points));
  }
  LabelId->resize(width(), std::min(std::max(LabelId->height(), LabelId->sizeHint().height()), room));
}

void TFrameRadioBlock::FitZonaText() {
  // The zone number as large as its font draws it, inside the tile.
  const QSize need = LabelZona->sizeHint();
  LabelZona->resize(std::max(12, need.width()), std::max(12, need.height()));
  // Moves only left or up: a label 14 wide at x 40 in a 50-wide tile goes to 36. It never moves
  // back by itself; SetViewMode restores the starting position.
  LabelZona->move(std::min(LabelZona->x(), std::max(0, width() - LabelZona->width())),
                  std::min(LabelZona->y(), std::max(0, height() - LabelZona->height())));
}

void TFrameRadioBlock::SetZona(uint8_t zone) {
  Zona = zone;
  LabelZona->setText(QString::number(zone));
  FitZonaText();
  LabelZona->setVisible(!radionet::IsOrdinaryKind(DeviceType));
}

void TFrameRadioBlock::SetReceivers(const std::string& receivers, const std::string& levels, const std::string& times,
                                    const std::string& counts) {
  radionet::SetReceivers(Receivers, receivers, levels, times, counts, QDateTime::currentDateTime());
}

// Being selected is itself a colour state, so setting another state here also ends the selection.
void TFrameRadioBlock::SetColorState(uint8_t state) {
  if (state == ColorState) return;
  ColorState = state;
  Shape->SetColor(radionet::ColorOfState(state));
  update();
}

void TFrameRadioBlock::UpdateColor() { SetColorState(radionet::StatusColorState(*this)); }

void TFrameRadioBlock::UpdateHint() {
  UpdateColor();
  // The text is made when the hint is about to show: a map loads thousands
  // of tiles whose hints are never looked at.
  hint_shown_ = true;
  hint_made_ = false;
}

QString TFrameRadioBlock::Hint() const {
  if (!hint_shown_) return QString();
  QStringList lines;
  for (const std::string& line : radionet::HintLines(*this)) lines << QString::fromStdString(line);
  return lines.join(QLatin1Char('\n'));
}

bool TFrameRadioBlock::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && hint_shown_ && !hint_made_) {
    // The text must be in place before the base class handles the event, because that is what
    // shows the tooltip.
    setToolTip(Hint());
    hint_made_ = true;
  }
  return QFrame::event(event);
}

void TFrameRadioBlock::FillInfoList(QListWidget* list) const {
  if (!list) return;
  list->clear();
  for (const std::string& line : radionet::InfoLines(*this)) list->addItem(QString::fromStdString(line));
  if (list->count() > 0) list->setCurrentRow(0);
}

void TFrameRadioBlock::SaveToIni(TIniSection& section) const { radionet::WriteTileSection(section, *this, x(), y()); }

bool TFrameRadioBlock::LoadFromIni(const TIniSection& section) {
  radionet::RadioBlockRecord record;
  int left = x();
  int top = y();
  const bool whole = radionet::ReadTileSection(section, record, left, top);
  // Applied even when the section was not read whole; the result only tells the caller so.
  ApplyRecord(record, left, top);
  return whole;
}

void TFrameRadioBlock::ApplyRecord(const radionet::RadioBlockRecord& r, int left, int top) {
  SetDeviceType(r.DeviceType);
  SetBlockId(r.BlockId.Value());
  SetMasterIndex(r.MasterIndex);
  Receivers = r.Receivers;
  Snr = r.Snr;
  // Fields of one kind are copied only for that kind; on other tiles they keep their previous
  // values.
  if (r.DeviceType == radionet::kKindRetransmitter) {
    Version = r.Version;
    SetZona(r.Zona);
    Noise = r.Noise;
    RtrStatus = r.RtrStatus;
    RtrLevelText = r.RtrLevelText;
    RtrLastTime = r.RtrLastTime;
    RtrTable = r.RtrTable;
  } else if (r.DeviceType == radionet::kKindTdve) {
    Adr = r.Adr;
    Vcc = r.Vcc;
    PacketCnt = r.PacketCnt;
    ErrorCrcCnt = r.ErrorCrcCnt;
    OverloadCnt = r.OverloadCnt;
    ExchangeCnt = r.ExchangeCnt;
    ErrorExchangeCnt = r.ErrorExchangeCnt;
    MasterState = r.MasterState;
  }
  Channels = r.Channels;
  // A plain move: unlike MoveTo, it does not clamp the stored position to the map.
  move(left, top);
  UpdateHint();
}

void TFrameRadioBlock::SetViewMode(uint8_t mode) {
  if (mode == ViewMode) return;
  ViewMode = mode;
  const bool ordinary = radionet::IsOrdinaryKind(DeviceType);
  switch (mode) {
    case 0:
      resize(50, 43);
      Shape->SetCircle(false);
      Image->move(15, 3);
      Image->show();
      if (LabelId->font() != ArialOf(8)) LabelId->setFont(ArialOf(8));
      LabelId->setGeometry(0, 27, 50, 14);
      LabelId->show();
      LabelZona->move(40, 4);
      break;
    case 1:
      if (ordinary) {
        resize(30, 14);
        Shape->SetCircle(false);
      } else {
        resize(16, 16);
        Shape->SetCircle(true);
      }
      Image->hide();
      if (LabelId->font() != ArialOf(6)) LabelId->setFont(ArialOf(6));
      // Uses the width just set by the resize above: 30 or 16.
      LabelId->setGeometry(0, 1, width(), 12);
      LabelId->setVisible(ordinary);
      LabelZona->move(5, 1);
      break;
    case 2:
      resize(16, 16);
      // The reverse of mode 1: here the ordinary tiles are circles and the others are not.
      Shape->SetCircle(ordinary);
      Image->hide();
      LabelId->hide();
      LabelZona->move(5, 1);
      break;
    case 3:
      resize(60, 60);
      Shape->SetCircle(false);
      Image->move(20, 4);
      Image->show();
      LabelId->setGeometry(0, 27, 60, 14);
      LabelId->show();
      LabelZona->move(50, 4);
      break;
    default:
      break;
  }
  // These steps need the tile's final size and label positions, so they follow the switch; the
  // links are updated last, once the tile has its new size.
  Shape->setGeometry(0, 0, width(), height());
  FitIdText();
  FitZonaText();
  LabelZona->setVisible(!ordinary);
  update();
  UpdateLinks();
}

void TFrameRadioBlock::MoveTo(int x, int y) {
  if (FormMap) {
    // The lower bound is applied last, so a map smaller than the tile gives 0. With a map 800 wide
    // and a tile of 50, x 790 becomes 750 and -5 becomes 0.
    x = std::max(std::min(x, FormMap->MapWidth() - width()), 0);
    y = std::max(std::min(y, FormMap->MapHeight() - height()), 0);
  }
  move(x, y);
  update();
}

// The whole tile must lie within the rectangle, touching edges included. The caller must pass left
// <= right and top <= bottom; a reversed rectangle holds no tile.
bool TFrameRadioBlock::IsInside(int left, int top, int right, int bottom) const {
  return left <= x() && top <= y() && x() + width() <= right && y() + height() <= bottom;
}

void TFrameRadioBlock::SetSelected(bool selected) {
  // Without this check, selecting twice would save the selected colour as the one to restore.
  if (selected == IsSelected()) return;
  if (selected) {
    SavedColorState = ColorState;
    SetColorState(radionet::kColorSelected);
  } else {
    SetColorState(SavedColorState);
  }
}

// The link runs from `other` to this tile. One that already joins the pair in this direction is
// updated in place, so repeated calls do not stack duplicates.
void TFrameRadioBlock::AddLink(TFrameRadioBlock* other, const QString& text, uint32_t color, float level) {
  for (const QPointer<TMapLink>& link : Links) {
    if (link && link->FromTile == other && link->ToTile == this) {
      link->SetTextColor(color);
      link->SetFromTo(other, this, text, level);
      return;
    }
  }
  // On the map the links lie on their layer; elsewhere on the tile's owner.
  QWidget* owner = FormMap && parentWidget() == FormMap->TabSheetMap ? FormMap->LinkLayer : parentWidget();
  auto* link = new TMapLink(owner);
  link->SetTextColor(color);
  if (radionet::MapSetup().LinksBold) link->SetPenWidth(2);
  link->SetFromTo(other, this, text, level);
  Links.emplace_back(link);
}

void TFrameRadioBlock::UpdateLinks() {
  for (const QPointer<TMapLink>& link : Links)
    if (link) link->UpdateFromTo();
}

void TFrameRadioBlock::RepaintLinks() {
  for (const QPointer<TMapLink>& link : Links)
    if (link) {
      link->UpdateBounds();
      link->update();
    }
}

void TFrameRadioBlock::ClearLinks() {
  std::vector<QPointer<TMapLink>> links;
  // The list is emptied before any link is destroyed, so nothing reached during the deletions sees
  // a half-cleared list. Entries already null are harmless to delete.
  links.swap(Links);
  for (const QPointer<TMapLink>& link : links) delete link.data();
}

void TFrameRadioBlock::ClearLinksFrom(const TFrameRadioBlock* other) {
  std::vector<QPointer<TMapLink>> kept;
  for (const QPointer<TMapLink>& link : Links) {
    // Entries whose link was destroyed elsewhere are dropped from the list on the way.
    if (!link) continue;
    if (link->FromTile == other)
      delete link.data();
    else
      kept.push_back(link);
  }
  Links.swap(kept);
}

// Null for an index out of range, and also for a valid one whose link has been destroyed, since
// LinkCount still counts such entries.
TMapLink* TFrameRadioBlock::GetLink(int index) const {
  if (index < 0 || index >= LinkCount()) return nullptr;
  return Links[static_cast<size_t>(index)].data();
}
