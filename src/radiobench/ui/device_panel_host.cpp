// The workbench's polling by the list of extra receivers and its device
// panel: the tiles of the receivers, of the line addresses they poll and of
// the remote radio packet server clients, with the clients' menu.

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QToolButton>

#include "foundation/ui/qt_text.h"
#include "radio/bench/device_panel.h"
#include "radiobench/ui/gpne_form.h"

namespace {

// The tile's look: the round shape in its colour (0x00BBGGRR) with the
// picture's sign over it.
QString DevicePanelStyle(uint32_t color) {
  // The lowest byte is red, so 0x000080FF turns into rgb(255,128,0): the arguments go in from the
  // low byte up, the reverse of how the number reads.
  return QString("background-color: rgb(%1,%2,%3); border: 1px solid black; border-radius: 6px;")
      .arg(color & 0xFF)
      .arg((color >> 8) & 0xFF)
      .arg((color >> 16) & 0xFF);
}

// There is no default label, so that a compiler can warn when a new tile kind has no sign here.
const char* DevicePanelSign(radio::DeviceTileKind kind) {
  switch (kind) {
    case radio::DeviceTileKind::Receiver: return "О";
    case radio::DeviceTileKind::Address: return "~";
    case radio::DeviceTileKind::Client: return "S";
  }
  // Reached only by a value that is none of the listed kinds; the tile then shows its colour
  // without a sign.
  return "";
}

// The radio packet server's glyph: a globe, in colour while the server is
// enabled, grey while it is not.
QPixmap DevicePanelGlobe(const QColor& sea, const QColor& lines) {
  QPixmap globe(16, 16);
  // A new pixmap starts with undefined contents; without the fill the corners outside the circle
  // would show garbage.
  globe.fill(Qt::transparent);
  QPainter painter(&globe);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(lines, 1));
  painter.setBrush(sea);
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.setBrush(Qt::NoBrush);
  // The outer circle runs from 1.5 to 14.5, so its centre is 8. This narrower ellipse spans 5 to
  // 11 around the same centre, where the two straight lines also cross.
  painter.drawEllipse(QRectF(5, 1.5, 6, 13));
  painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  painter.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
  return globe;
}

}  // namespace

// Needs PanelTasks and mOprosTdve to exist already, because the buttons are placed in the one and
// wired to the other.
void TGpnE::InstallTaskPanelButtons() {
  ImageGlobe16 = DevicePanelGlobe(QColor(0x30, 0x80, 0xE0), QColor(0x00, 0x60, 0x00));
  ImageGlobe16Gray = DevicePanelGlobe(QColor(0xC0, 0xC0, 0xC0), QColor(0x60, 0x60, 0x60));
  auto* row = new QHBoxLayout();
  row->setSpacing(2);
  const auto button = [this, row](const char* name, const char* hint) {
    auto* b = new QToolButton(PanelTasks);
    b->setObjectName(name);
    b->setToolTip(foundation::U(hint));
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
  };
  SpeedButtonRadioServer = button("SpeedButtonRadioServer", "Сервер радиопакетов...");
  SpeedButtonRadioServer->setIcon(ImageGlobe16Gray);
  connect(SpeedButtonRadioServer, &QToolButton::clicked, this, [this] { ShowRadioServerDialog(0); });
  SpeedButtonOprosTdve = button("SpeedButtonOprosTdve", "Запуск/остановка опроса по списку дополнительных блоков ТДВ-Э");
  SpeedButtonOprosTdve->setText(foundation::U("ТДВ-Э"));
  SpeedButtonOprosTdve->setCheckable(true);
  // The button is down exactly while the menu item is checked; a press works
  // as the menu item.
  connect(SpeedButtonOprosTdve, &QToolButton::clicked, this, [this] { mOprosTdve->trigger(); });
  // Following toggled and not triggered also catches a change made by code, such as the setChecked
  // in pmStopThreadsClick. It cannot loop, since setChecked on the button does not emit clicked.
  connect(mOprosTdve, &QAction::toggled, SpeedButtonOprosTdve, &QToolButton::setChecked);
  SpeedButtonTdveList = button("SpeedButtonTdveList", "Дополнительные блоки ТДВ-Э...");
  SpeedButtonTdveList->setText("...");
  connect(SpeedButtonTdveList, &QToolButton::clicked, this, [this] { mTdveListClick(); });
  row->addStretch();
  if (auto* column = qobject_cast<QBoxLayout*>(PanelTasks->layout())) column->insertLayout(0, row);
}

// The panel's own right-click menu is simply its list of actions. The clients' menu is separate
// and is opened by DevicePanelMouseDown.
void TGpnE::InstallDevicePanel() {
  PanelDevice->setFixedWidth(40);
  PanelDevice->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmStopThreads = new QAction(foundation::U("Прекратить опрос по списку блоков ТДВ-Э"), PanelDevice);
  pmStopThreads->setObjectName("pmStopThreads");
  PanelDevice->addAction(pmStopThreads);
  connect(pmStopThreads, &QAction::triggered, this, [this] { pmStopThreadsClick(); });
  PopupMenuClient = new QMenu(this);
  PopupMenuClient->setObjectName("PopupMenuClient");
  pmServerLog = PopupMenuClient->addAction(foundation::U("Сообщения сервера"));
  pmServerLog->setObjectName("pmServerLog");
  pmServerLog->setCheckable(true);
  // Must stay on triggered: DevicePanelMouseDown sets the mark before it opens the menu, and on
  // toggled that would already count as the operator's choice.
  connect(pmServerLog, &QAction::triggered, this, [this] { pmServerLogClick(); });
}

// Also works with no receivers_, when it only clears what was heard and takes the panel down.
void TGpnE::StopListPolling() {
  if (receivers_) receivers_->StopListPolling();
  receive_.ClearHeard();
  ShowDevicePanel(false);
}

void TGpnE::mOprosTdveClick() {
  // The menu item has toggled its mark already.
  settings_.opros_tdve = mOprosTdve->isChecked();
  // Runs before a start too, so polling begins with no earlier run, no earlier receptions and no
  // old tiles.
  StopListPolling();
  if (settings_.opros_tdve) StartListPolling();
}

// setChecked emits toggled but not triggered, so the setting and the stop are handled here and do
// not wait for a triggered handler.
void TGpnE::pmStopThreadsClick() {
  mOprosTdve->setChecked(false);
  settings_.opros_tdve = false;
  StopListPolling();
}

// Rebuilds the tiles from scratch, or with false removes them and hides the panel. The labels and
// device_tiles_ must always be replaced together, since each label finds its entry by index.
void TGpnE::ShowDevicePanel(bool show) {
  // No tile is ever in its own event here (the panel is rebuilt by the
  // timer and the menus), so the old ones go at once.
  qDeleteAll(PanelDevice->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
  device_tiles_.clear();
  // The remembered client number belongs to the old layout. At -1 a choice from a menu that is
  // still open is ignored by pmServerLogClick.
  client_tile_ = -1;
  if (show && receivers_) {
    device_tiles_ = radio::LayoutDevicePanel(receivers_->PanelReceivers(), receivers_->PanelClients());
    for (size_t i = 0; i < device_tiles_.size(); ++i) {
      const radio::DeviceTile& t = device_tiles_[i];
      auto* tile = new QLabel(foundation::U(DevicePanelSign(t.kind)), PanelDevice);
      tile->setObjectName(QString("DeviceTile%1").arg(t.tag));
      tile->setAlignment(Qt::AlignCenter);
      tile->setGeometry(t.left, t.top, radio::kDeviceTileSize, radio::kDeviceTileSize);
      // This index is the only link from a label to its entry; ShowDeviceTiles and
      // DevicePanelMouseDown both look it up.
      tile->setProperty("gpneTile", static_cast<qulonglong>(i));
      if (t.kind == radio::DeviceTileKind::Client) tile->installEventFilter(this);
      // A child added to a parent that is already visible stays hidden until it is shown itself,
      // which matters on a rebuild.
      tile->show();
    }
    ShowDeviceTiles();
  }
  PanelDevice->setVisible(show);
}

void TGpnE::ShowDeviceTiles() {
  for (QLabel* tile : PanelDevice->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QVariant index = tile->property("gpneTile");
    // An invalid property would convert to 0 and pass for the first tile, hence the separate
    // validity test.
    if (!index.isValid() || index.toULongLong() >= device_tiles_.size()) continue;
    const radio::DeviceTile& t = device_tiles_[index.toULongLong()];
    tile->setStyleSheet(DevicePanelStyle(t.color));
    tile->setToolTip(foundation::U(t.hint));
  }
}

void TGpnE::RefreshDevicePanel() {
  // isHidden tells whether the panel itself was hidden; it stays false when only the window around
  // it is not visible, so the tiles are kept current then.
  if (PanelDevice->isHidden() || !receivers_) return;
  // Changed addresses alter which tiles there are, so the layout is redone; otherwise the existing
  // labels are just recoloured.
  if (receivers_->TakeAddressesChanged()) {
    ShowDevicePanel(true);
    return;
  }
  RefreshDeviceTiles();
}

void TGpnE::RefreshDeviceTiles() {
  if (!receivers_ || device_tiles_.empty()) return;
  // Both lists are fetched once, so all the tiles are refreshed from the same state.
  const auto receivers = receivers_->PanelReceivers();
  const auto clients = receivers_->PanelClients();
  for (radio::DeviceTile& t : device_tiles_) radio::RefreshDeviceTile(t, receivers, clients);
  ShowDeviceTiles();
}

// Returns true only after it has opened the clients' menu; for any other object or tile it changes
// nothing and returns false.
bool TGpnE::DevicePanelMouseDown(QObject* watched) {
  auto* tile = qobject_cast<QLabel*>(watched);
  if (!tile || tile->parent() != PanelDevice) return false;
  const QVariant index = tile->property("gpneTile");
  if (!index.isValid() || index.toULongLong() >= device_tiles_.size()) return false;
  const radio::DeviceTile& t = device_tiles_[index.toULongLong()];
  if (!(t.tag & radio::kClientTileBit)) return false;
  // The low 16 bits of the tag are the client's place in PanelClients: low bits 0x0003 mean
  // clients[3]. The number is kept in a member because popup returns at once and the choice
  // arrives later, in pmServerLogClick.
  client_tile_ = static_cast<int>(t.tag & 0xFFFF);
  const auto clients = receivers_ ? receivers_->PanelClients() : std::vector<radio::ClientPanelState>{};
  // The client list may be shorter than when the tiles were laid out, or empty without receivers_;
  // the mark is then off.
  pmServerLog->setChecked(client_tile_ < static_cast<int>(clients.size()) && clients[client_tile_].log);
  PopupMenuClient->popup(tile->mapToGlobal(QPoint(tile->width(), 0)));
  return true;
}

void TGpnE::pmServerLogClick() {
  // The item has toggled its mark already.
  if (client_tile_ < 0 || !receivers_) return;
  receivers_->SetClientLog(static_cast<size_t>(client_tile_), pmServerLog->isChecked());
}
