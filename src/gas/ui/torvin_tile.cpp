/*
 * Shows each sensor as a tile with its last register block, a status badge and a context menu, and
 * keeps the tiles of one panel in a list. A block enters through UpdateFromRegisters, is stored in
 * the tile and is decoded again by the accessors whenever a value is needed. User actions leave
 * through the On... handlers, which the list's on_new_tile hook can attach before a tile is shown.
 * The badge and the serial's colour carry the state of changes that were requested but not yet
 * seen. The pressure unit is one value shared by all tiles.
 */
#include "gas/ui/torvin_tile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"

namespace gas_ui {

namespace {

// 0 is mm Hg, 1 mbar and 2 kPa. Tiles read it while they write their labels, so a tile already on
// screen keeps the old unit until its next register block.
int g_torvin_pressure_unit = 0;

// Colours are stored as 0xBBGGRR, with red in the lowest byte. 0x00FFFF therefore gives red 255,
// green 255, blue 0, which is yellow, and 0xFF0000 is blue, not red.
QColor TorvinColour(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

// A number with `decimals` places and the user's decimal separator.
std::string TorvinFixed(double value, int decimals) {
  std::string out = foundation::FormatFixedPoint(value, decimals);
  std::replace(out.begin(), out.end(), '.', foundation::SystemDecimalSeparator());
  return out;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr uint32_t kTileGreen = 0xEAFFEA;
constexpr uint32_t kBadgeGreen = 0x00FF00;
constexpr uint32_t kBadgeYellow = 0x00FFFF;
constexpr uint32_t kBadgeRed = 0x0000FF;
constexpr uint32_t kSelectedBlue = 0xFF0000;

}  // namespace

int TorvinDPressureUnit() { return g_torvin_pressure_unit; }
void SetTorvinDPressureUnitForWindow(int unit) { g_torvin_pressure_unit = unit == 1 || unit == 2 ? unit : 0; }

// ---- shape ----

TorvinShape::TorvinShape(QWidget* parent) : QWidget(parent) {}

void TorvinShape::SetBrush(uint32_t colour) {
  brush_ = colour;
  update();
}

void TorvinShape::SetPen(uint32_t colour, int width) {
  pen_ = colour;
  pen_width_ = width;
  update();
}

void TorvinShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(TorvinColour(pen_), pen_width_));
  painter.setBrush(TorvinColour(brush_));
  // The pen is centred on the outline, so half its width would fall outside the widget and be cut
  // off. A pen of 2 moves the rectangle in by 1 on every side.
  const qreal inset = pen_width_ / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
}

// ---- tile ----

TFrameTorvinD::TFrameTorvinD(QWidget* parent) : QFrame(parent) {
  setFixedSize(kWidth, kHeight);
  Shape1 = new TorvinShape(this);
  Shape1->setObjectName("Shape1");
  Shape1->setGeometry(0, 0, kWidth, kHeight);
  Shape1->SetBrush(kTileGreen);
  const auto label = [this](const char* name, int x, int y, int w, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 17);
    // A label covers part of the tile and gets the mouse press first; the filter lets the tile see
    // it there.
    l->installEventFilter(this);
    return l;
  };
  LabelSerNum = label("LabelSerNum", 10, 6, 150, "");
  LabelDsTemperature = label("LabelDsTemperature", 10, 28, 226, "");
  LabelPressure = label("LabelPressure", 10, 48, 130, "");
  LabelHumidity = label("LabelHumidity", 10, 68, 130, "");
  LabelPressureT = label("LabelPressureT", 146, 48, 92, "");
  LabelHumidityT = label("LabelHumidityT", 146, 68, 92, "");
  ShapeSlave = new TorvinShape(this);
  ShapeSlave->setObjectName("ShapeSlave");
  ShapeSlave->setGeometry(186, 4, 54, 22);
  ShapeSlave->SetBrush(kBadgeGreen);
  LabelSlave = new QLabel(QStringLiteral("---"), this);
  LabelSlave->setObjectName("LabelSlave");
  LabelSlave->setGeometry(186, 4, 54, 22);
  LabelSlave->setAlignment(Qt::AlignCenter);
  LabelSlave->setCursor(Qt::PointingHandCursor);
  LabelSlave->installEventFilter(this);
  LabelVerPO = label("LabelVerPO", 10, 92, 100, "---");
  // Labels lie on the shapes: the shapes are created first.
  for (QLabel* l : {LabelSerNum, LabelDsTemperature, LabelPressure, LabelHumidity, LabelPressureT, LabelHumidityT,
                    LabelVerPO, LabelSlave})
    l->raise();

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Takes the handler by reference, because the On... members may still be empty while the menu is
  // built. The member is looked up when the item is chosen, so a handler attached or replaced
  // later is the one that runs; a copy taken here would stay empty.
  const auto raise = [this](std::function<void(TFrameTorvinD&)>& handler) {
    return [this, &handler] {
      if (handler) handler(*this);
    };
  };
  const auto graph = [this](int kind) {
    return [this, kind] {
      if (OnGraph) OnGraph(*this, kind);
    };
  };
  AddItem("pmShow", QString::fromUtf8("Включить светодиод \"Внимание\""), raise(OnShowLed));
  PopupMenu1->addSeparator();
  AddItem("pmGraphT", QString::fromUtf8("График температуры"), graph(0));
  AddItem("pmGtaphP", QString::fromUtf8("График давления"), graph(2));
  AddItem("pmGraphH", QString::fromUtf8("График влажности"), graph(1));
  AddItem("pmGraphQ", QString::fromUtf8("График качества связи"), graph(3));
  PopupMenu1->addSeparator();
  AddItem("pmSerNum", QString::fromUtf8("Изменить серийный номер..."), raise(OnSerNum));
  AddItem("pmAdr", QString::fromUtf8("Изменить сетевой адрес..."), raise(OnAdr));
  AddItem("pmErrorInd", QString::fromUtf8("Управление индикацией ошибок..."), raise(OnErrorInd));
  AddItem("pmInterval", QString::fromUtf8("Настроить интервалы измерения..."), raise(OnInterval));
  AddItem("pmCorr", QString::fromUtf8("Коррекция показаний..."), raise(OnCorr));
  PopupMenu1->addSeparator();
  AddItem("pmUpdatePO", QString::fromUtf8("Обновление ПО"), raise(OnUpdatePO));
  AddItem("pmRestartPO", QString::fromUtf8("Запуск обновления ПО"), raise(OnRestartPO));
  AddItem("pmRestart", QString::fromUtf8("Перезапуск"), raise(OnRestart));
  PopupMenu1->addSeparator();
  AddItem("pmDel", QString::fromUtf8("Удалить"), raise(OnDel));
  PopupMenu1->addSeparator();
  AddItem("pmReadPO", QString::fromUtf8("Прочитать ПО"), raise(OnReadPO));
  AddItem("pmReadInfo", QString::fromUtf8("Прочитать регистр"), raise(OnReadInfo));
  SetSelected(false);
}

// The object name matters: PrepareMenu finds items by it, so renaming one here without changing it
// there leaves that item's visibility or enabled state unmanaged. The action belongs to the menu,
// which is why a search among the menu's children finds it.
QAction* TFrameTorvinD::AddItem(const char* name, const QString& caption, std::function<void()> raise) {
  QAction* action = PopupMenu1->addAction(caption);
  action->setObjectName(name);
  QObject::connect(action, &QAction::triggered, this, [raise] { raise(); });
  return action;
}

void TFrameTorvinD::PrepareMenu() {
  for (const char* name : {"pmSerNum", "pmReadPO", "pmReadInfo", "pmRestartPO"})
    if (QAction* a = PopupMenu1->findChild<QAction*>(name)) a->setVisible(service_menus);
  if (QAction* corr = PopupMenu1->findChild<QAction*>("pmCorr"))
    corr->setEnabled((registers[gas::kTorvinRegVersion] & 0xFF) > 1);
}

void TFrameTorvinD::contextMenuEvent(QContextMenuEvent* event) {
  // Done at each opening, since the service flag and the version register can change between two
  // openings.
  PrepareMenu();
  PopupMenu1->popup(event->globalPos());
}

void TFrameTorvinD::mousePressEvent(QMouseEvent* event) {
  if (OnSelectTile) OnSelectTile(*this, event->button());
  QFrame::mousePressEvent(event);
}

bool TFrameTorvinD::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // A left press on the address badge asks for a new address and is consumed here, so it does
    // not raise OnSelectTile. Other buttons are passed on to the label.
    if (watched == LabelSlave) {
      if (press->button() == Qt::LeftButton && OnAdr) OnAdr(*this);
      return press->button() == Qt::LeftButton;
    }
    if (OnSelectTile) OnSelectTile(*this, press->button());
  }
  return QFrame::eventFilter(watched, event);
}

void TFrameTorvinD::SetSerialColour(uint32_t colour) {
  QPalette palette = LabelSerNum->palette();
  palette.setColor(QPalette::WindowText, TorvinColour(colour));
  LabelSerNum->setPalette(palette);
}

void TFrameTorvinD::UpdateFromRegisters(const gas::TorvinStatusBlock& block) {
  // Must come first: the error checks, readings, serial and version used below are all decoded
  // from this stored copy, not from the argument.
  registers = block;
  // System ticks, unlike stamp in AddTile, which is wall-clock time; the two cannot be compared
  // with each other.
  last_update = sys::GetTickCount64();
  // The address sits in the low byte of its register: 0x0105 gives 5. It replaces the tile's
  // address, so FindByAddress follows a sensor that answers with a new one.
  address = static_cast<uint8_t>(block[gas::kTorvinRegAddress] & 0xFF);
  LabelSlave->setText(QString::number(address));
  // A received block counts as an answer, so green replaces both the red of MarkNoAnswer and the
  // yellow of a pending address. The pending address itself is not cleared here.
  ShapeSlave->SetBrush(kBadgeGreen);
  LabelSerNum->setText(Q("S/N: " + gas::NibblesToHexText(SerialFromRegisters())));
  if (IsDs18b20Error()) {
    LabelDsTemperature->setText(Q("DS18B20: " + Ds18b20ErrorText()));
  } else {
    const double t = Ds18b20Temperature();
    // Values outside the DS18B20 range of -55 to 125 °C are shown as a question mark; both limits
    // themselves are still shown as numbers.
    LabelDsTemperature->setText(t < -55 || t > 125 ? QStringLiteral("?") : Q("T=" + TorvinFixed(t, 2) + " °C"));
  }
  if (IsMs5540cError()) {
    LabelPressure->setText(Q("MS5540C: " + Ms5540cErrorText()));
    // The chip's own temperature is hidden along with the failed pressure, so no old value stays
    // beside the error text. The other branch shows the label again.
    LabelPressureT->hide();
  } else {
    const int unit = TorvinDPressureUnit();
    if (unit == 1)
      LabelPressure->setText(Q("P=" + TorvinFixed(PressureMbar(), 1) + " мБар"));
    else if (unit == 2)
      LabelPressure->setText(Q("P=" + TorvinFixed(PressureKpa(), 2) + " кПа"));
    else
      LabelPressure->setText(Q("P=" + TorvinFixed(PressureMmHg(), 1) + " мм.рт.ст"));
    LabelPressureT->setText(Q("T=" + TorvinFixed(Ms5540cTemperature(), 2) + " °C"));
    LabelPressureT->show();
  }
  if (IsCc2d23sError()) {
    LabelHumidity->setText(Q("CC2D23S: " + Cc2d23sErrorText()));
    LabelHumidityT->hide();
  } else {
    LabelHumidity->setText(Q("H=" + TorvinFixed(Humidity(), 1) + " %"));
    LabelHumidityT->setText(Q("T=" + TorvinFixed(Cc2d23sTemperature(), 2) + " °C"));
    LabelHumidityT->show();
  }
  LabelVerPO->setText(Q("v " + VersionText()));
}

void TFrameTorvinD::SetSerial(const gas::TorvinSerial& cells) {
  serial = cells;
  // Once the sensor has the requested serial the request is fulfilled, and all zeros stand for no
  // pending serial. A different serial leaves the request in place.
  if (gas::NibblesEqual(pending_serial, cells)) pending_serial = {};
  LabelSerNum->setText(Q(gas::NibblesToHexText(cells)));
  selected = false;
  SetSerialColour(0x000000);
}

void TFrameTorvinD::SetPendingSerial(const gas::TorvinSerial& cells) {
  pending_serial = cells;
  // Red marks a serial that is waiting to be taken over. All-zero cells store the empty request
  // and leave the present colour alone.
  if (std::any_of(cells.begin(), cells.end(), [](uint8_t c) { return c != 0; })) SetSerialColour(kBadgeRed);
}

void TFrameTorvinD::SetPendingAddress(int new_address) {
  // An address outside the permitted range is ignored, and an earlier pending address and the
  // badge stay as they were. An accepted one leaves the current address untouched until a block
  // reports it.
  if (new_address < gas::kTorvinLowestAddress || new_address > gas::kTorvinHighestAddress) return;
  pending_address = static_cast<uint8_t>(new_address);
  ShapeSlave->SetBrush(kBadgeYellow);
}

void TFrameTorvinD::ShowAddress() { LabelSlave->setText(QString::number(address)); }

void TFrameTorvinD::MarkNoAnswer() { ShapeSlave->SetBrush(kBadgeRed); }

void TFrameTorvinD::SetSelected(bool flag) {
  selected = flag;
  Shape1->SetPen(flag ? kSelectedBlue : 0x000000, flag ? 2 : 1);
  const bool pending = std::any_of(pending_serial.begin(), pending_serial.end(), [](uint8_t c) { return c != 0; });
  // A pending serial outranks the selection: the text stays red on a selected tile, and only the
  // outline shows that it is selected.
  SetSerialColour(pending ? kBadgeRed : flag ? kSelectedBlue : 0x000000);
}

// The state text serves as the error flag: a register that decodes to a text is an error,
// otherwise it holds a reading. The pressure and humidity accessors below follow the same rule, so
// check the error before using a value.
bool TFrameTorvinD::IsDs18b20Error() const { return gas::Ds18b20StateText(registers[3]).has_value(); }
double TFrameTorvinD::Ds18b20Temperature() const { return gas::Ds18b20Celsius(registers[3]); }
std::string TFrameTorvinD::Ds18b20ErrorText() const { return gas::Ds18b20StateText(registers[3]).value_or(""); }
bool TFrameTorvinD::IsMs5540cError() const { return gas::Ms5540cStateText(registers[4]).has_value(); }
double TFrameTorvinD::PressureMbar() const { return gas::PressureInUnit(registers[4], 1); }
double TFrameTorvinD::PressureKpa() const { return gas::PressureInUnit(registers[4], 2); }
double TFrameTorvinD::PressureMmHg() const { return gas::PressureInUnit(registers[4], 0); }
double TFrameTorvinD::PressureInUnit(int unit) const { return gas::PressureInUnit(registers[4], unit); }
std::string TFrameTorvinD::Ms5540cErrorText() const { return gas::Ms5540cStateText(registers[4]).value_or(""); }
// Needs the pressure register as well as its own, so both must come from the same block.
double TFrameTorvinD::Ms5540cTemperature() const { return gas::PressureChipCelsius(registers[4], registers[5]); }
bool TFrameTorvinD::IsCc2d23sError() const { return gas::Cc2d23sStateText(registers[6]).has_value(); }
std::string TFrameTorvinD::Cc2d23sErrorText() const { return gas::Cc2d23sStateText(registers[6]).value_or(""); }
double TFrameTorvinD::Humidity() const { return gas::HumidityPercent(registers[6]); }
double TFrameTorvinD::Cc2d23sTemperature() const { return gas::HumidityChipCelsius(registers[6], registers[7]); }
gas::TorvinSerial TFrameTorvinD::SerialFromRegisters() const { return gas::TorvinSerialOf(registers); }
std::string TFrameTorvinD::VersionText() const { return gas::TorvinVersionText(registers[8]); }

// ---- list ----

TORVIND_LIST::TORVIND_LIST(QWidget* panel) : panel_(panel) {}

// The panel must still exist here, because it is the parent of the tiles and would have deleted
// them with itself, leaving these pointers dangling.
TORVIND_LIST::~TORVIND_LIST() { Clear(); }

TFrameTorvinD* TORVIND_LIST::GetTile(int index) const {
  return index >= 0 && index < Count() ? tiles_[static_cast<size_t>(index)] : nullptr;
}

int TORVIND_LIST::IndexOfSerial(const gas::TorvinSerial& cells) const {
  for (int i = 0; i < Count(); ++i)
    if (gas::NibblesEqual(tiles_[static_cast<size_t>(i)]->serial, cells)) return i;
  return -1;
}

void TORVIND_LIST::DeleteAt(int index) {
  if (index < 0 || index >= Count()) return;
  // The tile may be deleting itself from its own menu: it goes once the
  // menu's signal is over.
  TFrameTorvinD* tile = tiles_[static_cast<size_t>(index)];
  // The tile leaves the list at once, so no search or selection finds it while it waits to be
  // deleted.
  tiles_.erase(tiles_.begin() + index);
  tile->hide();
  tile->deleteLater();
}

// An unknown serial gives index -1, which DeleteAt ignores.
void TORVIND_LIST::DeleteBySerial(const gas::TorvinSerial& cells) { DeleteAt(IndexOfSerial(cells)); }

void TORVIND_LIST::Clear() {
  while (!tiles_.empty()) DeleteAt(Count() - 1);
}

TFrameTorvinD* TORVIND_LIST::FindByAddress(int address) const {
  for (TFrameTorvinD* tile : tiles_)
    if (tile->address == address) return tile;
  return nullptr;
}

TFrameTorvinD* TORVIND_LIST::FindByPendingAddress(int address) const {
  for (TFrameTorvinD* tile : tiles_)
    if (tile->pending_address == address) return tile;
  return nullptr;
}

TFrameTorvinD* TORVIND_LIST::AddTile(int address) {
  TFrameTorvinD* tile = FindByAddress(address);
  // An address already present returns its tile with a fresh stamp, so repeated search hits make
  // no second tile.
  if (tile == nullptr) {
    tile = new TFrameTorvinD(panel_);
    tile->setObjectName(QStringLiteral("FrameTorvinD%1").arg(++counter_));
    tile->address = static_cast<uint8_t>(address);
    tile->ShowAddress();
    tile->SetServiceMenus(service_menus_);
    tiles_.push_back(tile);
    // The hook runs before the tile is placed and shown, so its handlers are attached before the
    // user can click it.
    if (on_new_tile) on_new_tile(*tile);
    Arrange();
    tile->show();
  }
  tile->stamp = QDateTime::currentMSecsSinceEpoch();
  return tile;
}

void TORVIND_LIST::Arrange() {
  // Without tiles there is no size to lay out with, since the first tile's size is used for all of
  // them.
  if (tiles_.empty() || panel_ == nullptr) return;
  const int w = tiles_[0]->width();
  const int h = tiles_[0]->height();
  // At least one column is kept, because a panel narrower than a tile would give 0 and the
  // division below would fail. With 3 columns the tile at index 4 lands in column 4 % 3 = 1, row 4
  // / 3 = 1.
  const int columns = std::max(1, (panel_->contentsRect().width() - 16) / w);
  for (size_t j = 0; j < tiles_.size(); ++j) {
    const int column = static_cast<int>(j) % columns;
    const int row = static_cast<int>(j) / columns;
    tiles_[j]->move(8 + column * (w + 8), 8 + row * (h + 8));
  }
}

void TORVIND_LIST::Select(TFrameTorvinD* tile) {
  // Visits every tile, so at most one stays selected; a null pointer clears the selection.
  for (TFrameTorvinD* t : tiles_) t->SetSelected(t == tile);
}

bool TORVIND_LIST::SaveToFile(const std::string& path) const {
  std::vector<gas::TorvinListEntry> entries;
  for (const TFrameTorvinD* tile : tiles_) entries.push_back({tile->address, tile->serial});
  return gas::SaveTorvinList(path, entries);
}

bool TORVIND_LIST::LoadFromFile(const std::string& path, std::string* error) {
  std::vector<gas::TorvinListEntry> entries;
  // The file is read into a local list first, so a failed load leaves the present tiles untouched.
  if (!gas::LoadTorvinList(path, &entries, error)) return false;
  Clear();
  for (const gas::TorvinListEntry& entry : entries) {
    // If the file repeats an address, AddTile returns the tile made before and the later serial
    // replaces the earlier one.
    TFrameTorvinD* tile = AddTile(entry.address);
    tile->serial = entry.serial;
  }
  return true;
}

void TORVIND_LIST::SetServiceMenus(bool flag) {
  // Kept for tiles that AddTile creates later; the loop covers those already here.
  service_menus_ = flag;
  for (TFrameTorvinD* tile : tiles_) tile->SetServiceMenus(flag);
}

}  // namespace gas_ui
