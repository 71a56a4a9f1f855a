/*
 * Keeps a scrolling window of tiles, one for each key fob heard, fed by window messages. event()
 * sorts these into a new packet, a renumbering and a deletion; ProcessPacket finds the fob's tile
 * by number or makes one, and FormResize lays the tiles out again when their count changes. Fobs
 * holds plain pointers, which have to be dropped together with the tiles they point to. A
 * one-second timer ticks the tiles, and the window placement and acceleration mode are kept in the
 * settings file between openings.
 */
#include "radiocounters/fobs/ui/breloks_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "radiocounters/ui/cnts_test.h"
#include "radio/fobs/key_fob_tile.h"
#include "radiocounters/fobs/ui/frame_brelok.h"

// Points to the open window or is null; the constructor sets it and the destructor clears it.
TBreloks* Breloks = nullptr;

// BuildForm and BuildMenus must precede FormCreate, which starts Timer1 and checks a menu item.
// The settings may still be null after the fallback, hence the ini_ tests further on. The 1035
// given to the base is the message event() answers with TakePacket.
TBreloks::TBreloks(QWidget* owner, radio_fobs::KeyFobWorkbench& bench, TFastIniFile* ini)
    : TPacketListWindow(owner, 1035), bench_(bench), ini_(ini ? ini : ParamsIni) {
  setObjectName("Breloks");
  setWindowTitle(foundation::U("Доступные радиобрелки"));
  BuildForm();
  BuildMenus();
  FormCreate();
  Breloks = this;
}

TBreloks::~TBreloks() {
  // Set first so that messages and keys arriving during teardown are dropped.
  closing_ = true;
  if (Breloks == this) Breloks = nullptr;
}

void TBreloks::BuildForm() {
  resize(800, 440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TileArea = new QWidget();
  TileArea->setObjectName("TileArea");
  ScrollBox->setWidget(TileArea);
  // The sideways scroll bar is off: the narrowest window still holds a
  // whole tile (its left gap and the gap after it) beside the vertical bar.
  ScrollBox->setMinimumWidth(TFrameBrelok::kWidth + 8 + 2 * ScrollBox->frameWidth() +
                             ScrollBox->verticalScrollBar()->sizeHint().width());
  layout->addWidget(ScrollBox, 1);
  auto* status = new QWidget(this);
  status->setObjectName("StatusBar1");
  status->setFixedHeight(20);
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(2, 0, 2, 0);
  const int widths[2] = {400, 200};
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(status);
    StatusBar1[i]->setObjectName(QString("StatusPanel%1").arg(i));
    // Their widths, but a narrow window may squeeze them.
    StatusBar1[i]->setMaximumWidth(widths[i]);
    StatusBar1[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1[i]->setFrameShape(QFrame::StyledPanel);
    status_layout->addWidget(StatusBar1[i], widths[i]);
  }
  status_layout->addStretch(1);
  status->setMinimumWidth(0);
  layout->addWidget(status);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TBreloks::BuildMenus() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [this](const char* name, const char* caption) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  pmDelAll = item("pmDelAll", "Удалить все брелки");
  PopupMenu1->addSeparator();
  pmDigitG = item("pmDigitG", "Показывать цифровое значение ускорения");
  pmG = item("pmG", "Показывать ускорение в единицах G");
  pmDigitG->setCheckable(true);
  pmG->setCheckable(true);
  // The group is exclusive, so checking one item clears the other and pmG alone tells the mode
  // when it is saved.
  auto* group = new QActionGroup(this);
  group->addAction(pmDigitG);
  group->addAction(pmG);
  pmG->setChecked(true);
  PopupMenu1->addSeparator();
  // The link test's own entry; F5 opens it too.
  pmLinkTest = item("pmLinkTest", "Тестирование качества радиосвязи с брелками");
  pmLinkTest->setShortcut(Qt::Key_F5);
  pmLinkTest->setShortcutContext(Qt::WindowShortcut);
  // The popup is normally closed; adding the action to the window itself lets F5 work without it.
  addAction(pmLinkTest);
  pmLink = item("pmLink", "Создать ярлык окна на рабочем столе");
  connect(pmDelAll, &QAction::triggered, this, [this] { pmDelAllClick(); });
  connect(pmDigitG, &QAction::triggered, this, [this] { SetShowG(false); });
  connect(pmG, &QAction::triggered, this, [this] { SetShowG(true); });
  connect(pmLinkTest, &QAction::triggered, this, [this] { OpenLinkTest(); });
  connect(pmLink, &QAction::triggered, this, [this] { bench_.CreateObjectShortcut("Радиобрелки", " -brel"); });
}

void TBreloks::FormCreate() {
  if (ini_) {
    foundation::LoadForm(*ini_, "Breloks", this);
    SetShowG(ini_->ReadBool("Breloks", "G", true));
  }
  Timer1->start();
}

void TBreloks::FormClose() {
  Timer1->stop();
  if (ini_) {
    foundation::StoreForm(*ini_, "Breloks", this);
    ini_->WriteBool("Breloks", "G", pmG->isChecked());
  }
  bench_.KeyFobsClosed();
}

// setChecked does not emit triggered, so calling this from the menu handlers starts no loop. Later
// tiles take the mode from pmG when they are made.
void TBreloks::SetShowG(bool in_g) {
  (in_g ? pmG : pmDigitG)->setChecked(true);
  for (TFrameBrelok* f : Fobs) f->SetShowG(in_g);
}

bool TBreloks::event(QEvent* event) {
  if (event->type() == TWindowMessageEvent::EventType()) {
    if (closing_) return true;
    const auto* m = static_cast<const TWindowMessageEvent*>(event);
    // Unknown messages are consumed as well. For 1429 WParam carries the old number and LParam the
    // new one.
    switch (m->Message()) {
      case 1035: TakePacket(); return true;
      case 1429:
        RenumberFob(static_cast<uint32_t>(m->WParam()), static_cast<uint32_t>(m->LParam()));
        return true;
      case 1430: DeleteFob(static_cast<uint32_t>(m->WParam())); return true;
      default: return true;
    }
  }
  return QWidget::event(event);
}

TFrameBrelok* TBreloks::FindFob(uint32_t number) const {
  for (TFrameBrelok* f : Fobs) {
    if (f->Number() == number) return f;
  }
  return nullptr;
}

void TBreloks::ProcessPacket(const BUFFER_PACKET& packet) {
  const uint32_t number = radio_fobs::KeyFobNumberOf(packet.Bytes());
  // Handled before the status check, which would otherwise have to know this type; the packet
  // fills an existing tile but never creates one.
  if (packet.Type() == 'O') {
    if (TFrameBrelok* f = FindFob(number)) f->ShowEpromData(packet);
    return;
  }
  if (!radio_fobs::IsKeyFobStatusType(packet.Type())) {
    StatusBar1[1]->setText(foundation::U("Ошибочный пакет в буфере..."));
    return;
  }
  TFrameBrelok* tile = FindFob(number);
  if (tile) {
    tile->ShowMessage(packet);
  } else {
    tile = new TFrameBrelok(TileArea, &bench_);
    tile->setObjectName(QString("FrameBrelok%1").arg(++frame_count_));
    // A provisional place: FormResize moves the tile once it is in Fobs. Qt keeps a child added to
    // a visible parent hidden until show() is called.
    tile->move(4, 4);
    tile->SetShowG(pmG->isChecked());
    tile->ShowMessage(packet);
    Fobs.push_back(tile);
    tile->show();
    FormResize();
  }
  tile->ShowLevel(packet.Info.Level);
}

void TBreloks::RenumberFob(uint32_t old_number, uint32_t new_number) {
  if (TFrameBrelok* f = FindFob(old_number)) f->SetNumber(new_number);
}

void TBreloks::DeleteFob(uint32_t number) {
  TFrameBrelok* f = FindFob(number);
  if (!f) return;
  // The pointer leaves Fobs before the tile is freed, so FormResize meets no dead tile.
  std::erase(Fobs, f);
  delete f;
  FormResize();
}

void TBreloks::pmDelAllClick() {
  // Fobs holds dead pointers until clear(), which therefore has to come before FormResize.
  for (TFrameBrelok* f : Fobs) delete f;
  Fobs.clear();
  FormResize();
}

void TBreloks::FormResize() {
  const int client = ScrollBox->viewport()->width();
  if (Fobs.empty()) {
    TileArea->resize(client, 0);
    return;
  }
  // The first tile's size stands for all of them. A lowest tile at top 104 with height 100 gives
  // an area 212 high, the last 8 being a gap.
  const int w = Fobs.front()->width(), h = Fobs.front()->height();
  int bottom = 0;
  for (size_t i = 0; i < Fobs.size(); ++i) {
    const auto place = radio_fobs::KeyFobTilePosition(static_cast<int>(i), w, h, client, 0);
    Fobs[i]->move(place.left, place.top);
    bottom = std::max(bottom, place.top + h + 8);
  }
  TileArea->resize(std::max(client, w + 8), bottom);
}

void TBreloks::Timer1Timer() {
  for (TFrameBrelok* f : Fobs) f->Tick();
}

TCntsTest* TBreloks::OpenLinkTest() {
  if (!CntsTest) {
    // The constructor is relied on to set CntsTest, which is used right below. The mask keeps the
    // low 24 bits of a number: 0x05123456 becomes 0x123456.
    auto* test = new TCntsTest(this, ini_);
    // A fob only transmits: its block is added with sending off.
    for (TFrameBrelok* f : Fobs) test->AddBlock(f->Number() & 0xFFFFFF, false);
    bench_.CheckAutoDeleteTasks();
  }
  CntsTest->show();
  CntsTest->raise();
  CntsTest->activateWindow();
  return CntsTest;
}

void TBreloks::keyPressEvent(QKeyEvent* event) {
  if (closing_) return;
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (event->key() == Qt::Key_F5) {
    OpenLinkTest();
    return;
  }
  QWidget::keyPressEvent(event);
}

namespace radio_fobs_ui {

TBreloks* ShowKeyFobs(QWidget* owner, radio_fobs::KeyFobWorkbench& bench) {
  // The constructor stores the window in Breloks, so the result of new is not needed. With a
  // window already open, owner and bench are ignored.
  if (!Breloks) new TBreloks(owner, bench);
  Breloks->Present();
  return Breloks;
}

}  // namespace radio_fobs_ui
