/*
 * Runs the window that shows receivers and radio blocks on a scaled plan and estimates where the
 * blocks are. A packet goes from PushPacket through a queue and a posted message to ProcessPacket,
 * which feeds the receivers, the level graph and the list of heard devices. A timer runs the
 * estimation on every fourth tick, and FormPaint draws its result for the selected block.
 * FormCreate loads settings and map records from the ini file and FormClose writes them back. Each
 * map record owns its picture widget, so a picture goes away with its record.
 */
#include "radionet/positions/ui/radio_pos_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/picture_file.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "link/serial_log.h"
#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radionet/positions/ui/position_dialogs.h"
#include "radionet/positions/ui/position_pictures.h"

// The one open window: the constructor sets it, the destructor clears it, and ShowRadioPos tests
// it before making another.
TRadioPos* RadioPos = nullptr;

using foundation::U;
using namespace radionet_positions;

namespace {

// PushPacket posts this number and event() looks for it, so both have to use the same constant.
constexpr uint32_t kPacketMessage = 1036;
constexpr const char* kRadioPosGraphSection = "GraphRadioPos";

// The returned pointer leads into a per-thread string and holds only until the next call on that
// thread. Zero and negative values give an empty label. Larger values are capped before the cast
// to eight bits: 300 becomes 255, where the bare cast would give 44.
const char* RadioPosLevelLabel(int32_t value, int32_t) {
  thread_local std::string text;
  text = value <= 0 ? std::string() : radio::RssiToText(static_cast<uint8_t>(std::min(value, 255)), false);
  return text.c_str();
}

// Drops the fraction towards zero, so -2.7 gives -2. Converting NaN, infinity or a too large
// double to int is undefined in C++, hence the 0 for non-finite values and the limits of one
// thousand million, which fit a 32-bit int.
int Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1.0e9, 1.0e9));
}

// The plan under the pictures: the window paints it, the mouse over it
// places new receivers and blocks, its popup is the window's.
class PlanArea final : public QWidget {
 public:
  PlanArea(TRadioPos* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("Plan");
    // Without tracking, Qt sends move events only while a button is held, and the form would not
    // follow the free cursor.
    setMouseTracking(true);
    // Qt need not erase the background first, because FormPaint returns an image of the widget's
    // full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, form_->FormPaint());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    form_->SetMousePosition(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The point is handed over before the menu opens, so the form has the place of this click when
    // a menu action puts a receiver there.
    form_->SetMousePosition(e->pos().x(), e->pos().y());
    form_->PopupMenu1->popup(e->globalPos());
  }

 private:
  TRadioPos* form_;
};

// A detection circle: an outline only; the mouse passes through it.
class CircleShape final : public QWidget {
 public:
  explicit CircleShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  // Left, top and size describe the circle itself; the widget is larger by the pen width on each
  // side so that the stroke is not clipped. With left 100, size 50 and pen 2 the widget starts at
  // 98 and is 55 wide, and paintEvent draws at 2 with size 50, which is 100 on the plan again. A
  // negative size counts as 0 and a pen below 1 as 1.
  void Set(int left, int top, int size, uint32_t colour, int pen) {
    colour_ = colour;
    pen_ = std::max(pen, 1);
    const int m = pen_;
    setGeometry(left - m, top - m, std::max(size, 0) + 2 * m + 1, std::max(size, 0) + 2 * m + 1);
    show();
    // The geometry may be the same as before while the colour or pen changed, so a repaint is
    // asked for explicitly.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(foundation::WinColor(colour_), pen_));
    p.setBrush(Qt::NoBrush);
    const int m = pen_;
    p.drawEllipse(QRect(m, m, width() - 2 * m - 1, height() - 2 * m - 1));
  }

 private:
  uint32_t colour_ = 0;
  int pen_ = 1;
};

// A receiver's or block's picture on the plan, with its count label and
// circles (receivers) as the plan's children; a left press drags a
// receiver, a right press opens its popup.
class MapPicture final : public QLabel, public MapPictureView {
 public:
  // The label and the circles are made children of the plan and not of the picture, because Qt
  // clips a child to its parent and a circle can be far larger than the picture. For a block these
  // pointers stay null, and the other methods test for that. Everything starts hidden; MovePicture
  // shows the picture and its label.
  MapPicture(TRadioPos* form, QWidget* plan, bool receiver, const QString& name)
      : QLabel(plan), form_(form), receiver_(receiver) {
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    if (receiver) {
      count_ = new QLabel("0", plan);
      count_->setObjectName(name + "Count");
      QFont font = count_->font();
      font.setPointSize(8);
      count_->setFont(font);
      count_->hide();
      for (auto& c : circles_) c = new CircleShape(plan);
    }
  }
  // The label and circles are siblings of the picture, so Qt would not delete them with it.
  // Deleting the null pointers of a block does nothing.
  ~MapPicture() override {
    delete count_;
    for (auto* c : circles_) delete c;
  }
  int PictureWidth() const override { return width(); }
  int PictureHeight() const override { return height(); }
  void MovePicture(int left, int top) override {
    move(left, top);
    show();
    // The picture comes to the front first and its label after it; the other way round the picture
    // would cover the count.
    raise();
    if (count_) {
      count_->move(left + 12, top + 4);
      count_->show();
      count_->raise();
    }
  }
  void SetHint(const std::string& hint) override { setToolTip(U(hint)); }
  void SetCount(const std::string& text) override {
    if (count_) count_->setText(U(text));
  }
  // The enum value is the index into the three circles. A block has none, so the call does nothing
  // there.
  void ShowCircle(Circle which, int left, int top, int size, uint32_t colour, int pen) override {
    if (auto* c = circles_[static_cast<size_t>(which)]) c->Set(left, top, size, colour, pen);
  }
  void HideCircles() override {
    for (auto* c : circles_)
      if (c) c->hide();
  }
  // The widget takes the pixmap's size, 24 x 24 for a receiver and 20 x 20 for a block, because
  // PictureWidth and PictureHeight report the widget's own size.
  void SetPixmapKeepingSize(const QPixmap& pixmap) {
    setPixmap(pixmap);
    resize(pixmap.size());
  }
  QLabel* count() const { return count_; }
  std::array<CircleShape*, 3> circles() const { return circles_; }
  // Set by AddTdveToMap and AddBlockToMap to open the popup that belongs to the record.
  std::function<void(QMouseEvent*)> on_right;
  // Set for receivers only; gets the picture's new top left corner in plan pixels.
  std::function<void(int left, int top)> on_drop;

 protected:
  // The right button opens the popup for both sorts of picture. Any other button starts a drag,
  // but for a receiver only. The count label and the circles would stay behind during the drag, so
  // they are hidden first; MovePicture shows the label again.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) {
      if (on_right) on_right(e);
      return;
    }
    if (!receiver_) return;
    dragging_ = true;
    grab_ = e->position().toPoint();
    if (count_) count_->hide();
    form_->receivers.HideCircles();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    // The event position is relative to the picture, so it is turned into plan coordinates and the
    // grab offset taken off, which keeps the grabbed pixel under the cursor. A picture at (100,
    // 50) grabbed at (5, 5), with the cursor now at local (15, 8), moves to (110, 53).
    move(mapToParent(e->position().toPoint()) - grab_);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // The release of a right press, or of a press on a block, arrives here without a drag and must
    // not report a new position.
    if (!dragging_) return;
    dragging_ = false;
    if (on_drop) on_drop(x(), y());
  }

 private:
  TRadioPos* form_;
  bool receiver_;
  QLabel* count_ = nullptr;
  std::array<CircleShape*, 3> circles_{};
  bool dragging_ = false;
  QPoint grab_;
};

}  // namespace

// Without an ini argument the window uses ParamsIni. That may be null as well, so FormCreate and
// FormClose test ini_ before they touch it. The window deletes itself on closing, so nobody else
// may delete it after that.
TRadioPos::TRadioPos(QWidget* owner, PositionsWorkbench& bench, TFastIniFile* ini, const std::string& data_folder,
                     bool started_for_window)
    : QWidget(owner, Qt::Window), bench_(bench), ini_(ini ? ini : ParamsIni), started_for_window_(started_for_window) {
  setObjectName("RadioPos");
  setWindowTitle(U("Расположение радиоустройств"));
  setAttribute(Qt::WA_DeleteOnClose);
  // A given data_folder gets a slash appended, while DataFolder is joined as it stands and has to
  // bring its own separator.
  log_ = std::make_unique<SERIAL_LOG>((data_folder.empty() ? DataFolder : data_folder + "/") + "Radio.log");
  log_->show_characters = 1;
  // The order matters: BuildMenus attaches to the menu bar and lists made by BuildForm, and
  // FormCreate fills the widgets and switches the log made above.
  BuildForm();
  BuildMenus();
  FormCreate();
  RadioPos = this;
}

TRadioPos::~TRadioPos() {
  // Set here too for a window destroyed without a close event, so that event() drops packet
  // messages from now on.
  closing_ = true;
  Timer1->stop();
  // The records own pictures that are also children of Plan. They go now, before the QWidget
  // destructor deletes Plan with its remaining children; a picture deleted by both sides would be
  // freed twice.
  blocks.Clear();
  receivers.Clear();
  if (RadioPos == this) RadioPos = nullptr;
}

void TRadioPos::BuildForm() {
  resize(900, 640);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  outer->setMenuBar(MainMenu1);
  auto* middle = new QHBoxLayout();
  middle->setSpacing(0);
  Plan = new PlanArea(this, this);
  middle->addWidget(Plan, 1);
  PanelCtrl = new foundation::TGrayGradientPanel(this);
  PanelCtrl->setObjectName("PanelCtrl");
  PanelCtrl->setFixedWidth(81);
  auto* side = new QVBoxLayout(PanelCtrl);
  side->setContentsMargins(3, 3, 3, 3);
  ImageLed = new QLabel(PanelCtrl);
  ImageLed->setObjectName("ImageLed");
  ImageLed->setPixmap(radionet_positions_ui::LedPicture());
  side->addWidget(ImageLed);
  auto* heard_row = new QHBoxLayout();
  heard_row->addWidget(new QLabel(U("Доступны"), PanelCtrl));
  LabelIdCount = new QLabel("0", PanelCtrl);
  LabelIdCount->setObjectName("LabelIdCount");
  heard_row->addWidget(LabelIdCount);
  side->addLayout(heard_row);
  ListBoxId = new QListWidget(PanelCtrl);
  ListBoxId->setObjectName("ListBoxId");
  side->addWidget(ListBoxId, 1);
  auto* map_row = new QHBoxLayout();
  map_row->addWidget(new QLabel(U("На карте"), PanelCtrl));
  LabelMapCount = new QLabel("0", PanelCtrl);
  LabelMapCount->setObjectName("LabelMapCount");
  map_row->addWidget(LabelMapCount);
  side->addLayout(map_row);
  ListBoxMapRadioBlock = new QListWidget(PanelCtrl);
  ListBoxMapRadioBlock->setObjectName("ListBoxMapRadioBlock");
  side->addWidget(ListBoxMapRadioBlock, 1);
  // The panel is as wide as its widest row, with room for a count of four
  // digits beside its name.
  const int count_room = LabelIdCount->fontMetrics().horizontalAdvance(QStringLiteral("9999"));
  // The 6 is the sum of the layout's two side margins of 3.
  PanelCtrl->setFixedWidth(
      std::max(81, std::max(heard_row->sizeHint().width(), map_row->sizeHint().width()) + count_room + 6));
  middle->addWidget(PanelCtrl);
  outer->addLayout(middle, 1);
  PanelGraph = new QWidget(this);
  PanelGraph->setObjectName("PanelGraph");
  PanelGraph->setFixedHeight(81);
  PanelGraph->setAutoFillBackground(true);
  auto* graph_layout = new QVBoxLayout(PanelGraph);
  graph_layout->setContentsMargins(0, 0, 0, 0);
  Graph = new TFrameGraph(PanelGraph);
  Graph->setObjectName("FrameGraph");
  graph_layout->addWidget(Graph);
  outer->addWidget(PanelGraph);
  auto* status = new QWidget(this);
  status->setObjectName("StatusBar1");
  status->setFixedHeight(20);
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(2, 0, 2, 0);
  // Each number serves both as the maximum width and as the stretch factor, so the panels share a
  // narrow window in the ratio 300 : 200 : 250 : 50. StatusBar1 must not have more entries than
  // this array.
  const int widths[4] = {300, 200, 250, 50};
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(status);
    StatusBar1[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusBar1[i]->setMaximumWidth(widths[i]);
    // The Ignored policy keeps a long status text from widening the window.
    StatusBar1[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1[i]->setFrameShape(QFrame::StyledPanel);
    status_layout->addWidget(StatusBar1[i], widths[i]);
  }
  status_layout->addStretch(1);
  outer->addWidget(status);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The timer is only prepared here; FormCreate starts it when the data is loaded.
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TRadioPos::BuildMenus() {
  QMenu* file = MainMenu1->addMenu(U("&Файл"));
  file->setObjectName("mFile");
  mSetup = file->addAction(U("&Настройки"));
  mSetup->setObjectName("mSetup");
  mLink = file->addAction(U("Создать ярлык окна на рабочем столе"));
  mLink->setObjectName("mLink");
  mExit = file->addAction(U("&Выход"));
  mExit->setObjectName("mExit");
  connect(mSetup, &QAction::triggered, this, [this] { pmSetupClick(); });
  connect(mLink, &QAction::triggered, this, [this] { mLinkClick(); });
  connect(mExit, &QAction::triggered, this, [this] { close(); });
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmSetup = PopupMenu1->addAction(U("Настройки"));
  pmSetup->setObjectName("pmSetup");
  pmAddTdve = PopupMenu1->addAction(U("Добавить блок ТДВ-Э на карту"));
  pmAddTdve->setObjectName("pmAddTdve");
  connect(pmSetup, &QAction::triggered, this, [this] { pmSetupClick(); });
  connect(pmAddTdve, &QAction::triggered, this, [this] { pmAddTdveClick(); });
  PopupMenuId = new QMenu(this);
  pmAddBlock = PopupMenuId->addAction(U("Добавить "));
  pmAddBlock->setObjectName("pmAddBlock");
  connect(pmAddBlock, &QAction::triggered, this, [this] { pmAddBlockClick(); });
  // Only with this policy does the list emit customContextMenuRequested. The signal's point is
  // relative to the viewport, hence the mapping through it.
  ListBoxId->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBoxId, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuId->popup(ListBoxId->viewport()->mapToGlobal(at)); });
  PopupMenuMap = new QMenu(this);
  pmRemoveIndex = PopupMenuMap->addAction(U("Удалить"));
  pmRemoveIndex->setObjectName("pmRemoveIndex");
  pmNoSelect = PopupMenuMap->addAction(U("Отменить выбор блока"));
  pmNoSelect->setObjectName("pmNoSelect");
  pmLocate = PopupMenuMap->addAction(U("Поставить в координаты..."));
  pmLocate->setObjectName("pmLocate");
  connect(pmRemoveIndex, &QAction::triggered, this, [this] { pmRemoveIndexClick(); });
  connect(pmNoSelect, &QAction::triggered, this, [this] { pmNoSelectClick(); });
  connect(pmLocate, &QAction::triggered, this, [this] { pmLocateClick(); });
  ListBoxMapRadioBlock->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBoxMapRadioBlock, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuMap->popup(ListBoxMapRadioBlock->viewport()->mapToGlobal(at)); });
  // PaintPlan draws the grid, maxima and point of the selected block, so each change of row needs
  // a repaint.
  connect(ListBoxMapRadioBlock, &QListWidget::currentRowChanged, this, [this] { Plan->update(); });
}

// Restores the window in the order the parts depend on each other: settings first, then receivers
// and blocks, whose scale comes from the settings, then the calibration points. Without an ini
// file the settings and lists stay as constructed and only the graph kind is set.
void TRadioPos::FormCreate() {
  Graph->MaxValue = 127;
  Graph->GetLabelText = &RadioPosLevelLabel;
  if (ini_) {
    foundation::LoadForm(*ini_, "RadioPos", this);
    Graph->LoadSettings(kRadioPosGraphSection, ini_);
    // Kind 2 is the choice for a file that has no graph section yet; otherwise the loaded kind
    // stands.
    if (!ini_->SectionExists(kRadioPosGraphSection)) Graph->SetKind(2);
    // Each part with a damaged number keeps what the window starts with,
    // and the first one is reported naming the file's line.
    const std::string bytes = ini_->ToFileBytes();
    std::string refusal;
    auto check = [&]() { return foundation::SavedFileCheck(ini_->FileName(), bytes); };
    // Keeps the first error only, so several damaged parts still lead to one message box.
    auto report = [&](const foundation::SavedFileCheck& c) {
      if (!c.ok() && refusal.empty()) refusal = c.error();
    };
    foundation::SavedFileCheck settings_check = check();
    LoadRadioPosSettings(*ini_, kRadioPosSection, settings, &settings_check);
    report(settings_check);
    foundation::SavedFileCheck receivers_check = check();
    for (auto& r : MAP_TDVE_LIST::Load(*ini_, kReceiversSection, &receivers_check)) {
      // The loaded record only supplies values; AddTdveToMap builds a new one with picture and
      // mouse hooks. It is added with scale 0, and SetScale after the loop gives the real scale to
      // the whole list once the coordinates are in.
      MAP_TDVE& added = AddTdveToMap(r->info, 0);
      added.x = r->x;
      added.y = r->y;
    }
    receivers.SetScale(settings.scale);
    report(receivers_check);
    foundation::SavedFileCheck blocks_check = check();
    for (auto& b : MAP_BLOCK_LIST::Load(*ini_, kBlocksSection, &blocks_check)) {
      // As with receivers, but the last estimate and its time are carried over too, so they
      // outlive a restart of the window.
      MAP_BLOCK& added = AddBlockToMap(b->id.Value(), 0, b->kind);
      added.x = b->x;
      added.y = b->y;
      added.estimate_x = b->estimate_x;
      added.estimate_y = b->estimate_y;
      added.last_time = b->last_time;
    }
    // AddBlockToMap gives each block the plain picture; the saved show_kinds setting takes effect
    // here.
    SetBlockPictures();
    blocks.SetScale(settings.scale);
    RefreshBlockList();
    report(blocks_check);
    foundation::SavedFileCheck calibration_check = check();
    LoadCalibrationPoints(*ini_, kRadioPosSection, calibration, &calibration_check);
    report(calibration_check);
    if (!refusal.empty()) foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
  } else {
    Graph->SetKind(2);
  }
  LoadBackground();
  // Logging is off at each start, whatever the file says. The setting is cleared with it so that
  // the settings dialog shows the true state.
  log_->enable(false);
  settings.log = false;
  ApplyPanels();
  // Started last: the message box above runs its own event loop, and a tick during it would work
  // on a window not yet fully loaded.
  Timer1->start();
}

// Runs once per window, from closeEvent. The timer stops first so that no estimation moves blocks
// from here on.
void TRadioPos::FormClose() {
  Timer1->stop();
  if (ini_) {
    foundation::StoreForm(*ini_, "RadioPos", this);
    // isHidden tells whether the panel itself was switched off; isVisible would also be false
    // whenever the whole window is not shown.
    settings.show_graph = !PanelGraph->isHidden();
    settings.panel_control = !PanelCtrl->isHidden();
    SaveRadioPosSettings(*ini_, kRadioPosSection, settings);
    receivers.Save(*ini_, kReceiversSection);
    blocks.Save(*ini_, kBlocksSection);
    SaveCalibrationPoints(*ini_, kRadioPosSection, calibration);
    Graph->SaveSettings(kRadioPosGraphSection, ini_);
  }
  if (started_for_window_) bench_.RadioPosClosed();
}

// Qt can deliver more than one close event to a window; the flag makes sure that the state is
// saved and the bench told only once.
void TRadioPos::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    FormClose();
  }
  QWidget::closeEvent(event);
}

void TRadioPos::ApplyPanels() {
  PanelGraph->setVisible(settings.show_graph);
  PanelCtrl->setVisible(settings.panel_control);
}

// The old picture is dropped before loading, so an empty path or a failed load leaves none and
// PaintPlan falls back to the window colour.
void TRadioPos::LoadBackground() {
  background_.reset();
  if (settings.background.empty()) return;
  auto image = std::make_unique<QImage>();
  if (foundation::LoadPictureFile(settings.background, *image)) background_ = std::move(image);
}

// The popup of a picture, opened 32 pixels left of and 16 above the
// cursor. Its "Удалить" runs after the menu's event: the picture it deletes
// may be the one whose press opened the menu.
void TRadioPos::PicturePopup(const char* menu_name, const char* item_name, const QPoint& at,
                             std::function<void()> remove) {
  auto* menu = new QMenu(this);
  menu->setObjectName(menu_name);
  // Each right press makes a new menu, which therefore deletes itself on closing instead of piling
  // up as a child of the form.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* item = menu->addAction(U("Удалить"));
  item->setObjectName(item_name);
  connect(item, &QAction::triggered, this,
          [this, remove = std::move(remove)] { QMetaObject::invokeMethod(this, remove, Qt::QueuedConnection); });
  menu->popup(at - QPoint(32, 16));
}

// Makes the record and its picture, ties them together and puts them at (1, 1); callers then set
// the real position. It does not look for duplicates, so the caller has to check Contains first
// where that matters. The reference stays good as long as the record is in the list.
MAP_TDVE& TRadioPos::AddTdveToMap(const TTDVE& info, float scale) {
  auto record = std::make_unique<MAP_TDVE>();
  record->info = info;
  record->scale = scale;
  record->site_names = bench_.SiteNames();
  auto* picture = new MapPicture(this, Plan, true, QString("TdveImage%1").arg(++picture_counter_));
  picture->SetPixmapKeepingSize(radionet_positions_ui::TdvePicture());
  picture->setToolTip(U(radio::PacketSourceText(info, record->site_names)));
  // The hooks keep a plain pointer to the record. Moving the unique_ptr into the list leaves the
  // record at its address, and the hooks die with the picture the record owns.
  MAP_TDVE* raw = record.get();
  picture->on_right = [this, raw](QMouseEvent* e) {
    PicturePopup("PopupMenuTdve", "pmRemove", e->globalPosition().toPoint(), [this, raw] { pmRemoveClick(raw); });
  };
  picture->on_drop = [raw](int left, int top) { raw->TakeImagePosition(left, top); };
  record->view.reset(picture);
  MAP_TDVE& added = receivers.Add(std::move(record));
  added.x = 1.0f;
  added.y = 1.0f;
  added.Place();
  return added;
}

// Works like AddTdveToMap, but without a drop hook, since blocks are not dragged. The picture is
// the plain one whatever the kind, so callers run SetBlockPictures afterwards.
MAP_BLOCK& TRadioPos::AddBlockToMap(uint32_t id24, float scale, int kind) {
  auto record = std::make_unique<MAP_BLOCK>();
  record->id = BLOCK_ID::FromValue(id24);
  record->kind = kind;
  record->scale = scale;
  auto* picture = new MapPicture(this, Plan, false, QString("BlkImage%1").arg(++picture_counter_));
  picture->SetPixmapKeepingSize(radionet_positions_ui::BlockPicture(-1));
  picture->setToolTip(U(radio::BlockIdToText(record->id)));
  MAP_BLOCK* raw = record.get();
  picture->on_right = [this, raw](QMouseEvent* e) {
    PicturePopup("PopupMenuBlock", "pmRemoveBlock", e->globalPosition().toPoint(),
                 [this, raw] { pmRemoveBlockClick(raw); });
  };
  record->view.reset(picture);
  MAP_BLOCK& added = blocks.Add(std::move(record));
  added.x = 2.0f;
  added.y = 2.0f;
  added.Place();
  return added;
}

// With show_kinds off each block gets the plain picture, kind -1. With it on, a block whose kind
// is still 0 gets the picture of the default case in BlockPicture.
void TRadioPos::SetBlockPictures() {
  for (int i = 0; i < blocks.Count(); ++i) {
    MAP_BLOCK& b = *blocks.Get(i);
    auto* picture = dynamic_cast<MapPicture*>(b.view.get());
    if (picture) picture->SetPixmapKeepingSize(radionet_positions_ui::BlockPicture(settings.show_kinds ? b.kind : -1));
    b.Place();
  }
}

// Rebuilds the list so that row i is again block i, which SelectedBlock relies on; it has to run
// after each change to the blocks. The selection is kept by id text and not by row: if row 2 is
// selected and block 0 is removed, the same block is found at row 1. If the selected block itself
// is gone, nothing is selected.
void TRadioPos::RefreshBlockList() {
  const int selected = ListBoxMapRadioBlock->currentRow();
  // The noted block may be gone already: its id is the list's text.
  const std::string noted_text =
      selected >= 0 && selected < ListBoxMapRadioBlock->count() ? ListBoxMapRadioBlock->item(selected)->text().toStdString() : "";
  // Clearing and refilling would fire currentRowChanged on half-built lists; the single repaint at
  // the end replaces those signals.
  ListBoxMapRadioBlock->blockSignals(true);
  ListBoxMapRadioBlock->clear();
  int reselect = -1;
  for (int i = 0; i < blocks.Count(); ++i) {
    const std::string text = radio::BlockIdToText(blocks.Get(i)->id);
    ListBoxMapRadioBlock->addItem(U(text));
    if (!noted_text.empty() && text == noted_text) reselect = i;
  }
  ListBoxMapRadioBlock->setCurrentRow(reselect);
  ListBoxMapRadioBlock->blockSignals(false);
  LabelMapCount->setText(QString::number(blocks.Count()));
  Plan->update();
}

// Returns -1 when nothing is selected or the row has no block. Callers pass the result on to
// blocks.Get and test the pointer for null.
int TRadioPos::SelectedBlock() const {
  const int row = ListBoxMapRadioBlock->currentRow();
  return row >= 0 && row < blocks.Count() ? row : -1;
}

// The packet goes into the queue before the message is posted, so the handler finds it there.
// There is one message per packet, and ProcessPacket takes one packet per message.
void TRadioPos::PushPacket(const BUFFER_PACKET& packet) {
  queue_.Push(packet);
  foundation::PostWindowMessage(this, kPacketMessage);
}

// Window messages of any number end here and are not passed on. Once the window is closing, packet
// messages are swallowed without touching the widgets.
bool TRadioPos::event(QEvent* event) {
  if (event->type() == TWindowMessageEvent::EventType()) {
    const auto* m = static_cast<const TWindowMessageEvent*>(event);
    if (!closing_ && m->Message() == kPacketMessage) ProcessPacket();
    return true;
  }
  return QWidget::event(event);
}

void TRadioPos::ProcessPacket() {
  BUFFER_PACKET packet;
  if (!queue_.Pop(packet)) {
    StatusBar1[0]->setText(U("Ошибка выбора пакета из буфера..."));
    return;
  }
  // The LED flag and the graph react to each packet taken from the queue, even one that the
  // receivers turn down in the next step.
  packet_flag = true;
  Graph->AddValue(packet.Info.Level, frame_graph::kNoColor);
  if (!receivers.ProcessPacket(packet, LocalNowDays())) return;
  // Timer1Timer holds the estimation back until this is set.
  heard = true;
  collected_ids.clear();
  collected_kinds.clear();
  receivers.CollectDevices(collected_ids, &collected_kinds);
  // The list is rebuilt only when the ids differ, so that the operator's selection is not
  // disturbed by each packet.
  if (collected_ids != shown_ids) {
    const int noted = ListBoxId->currentRow();
    ListBoxId->clear();
    shown_ids.clear();
    for (size_t i = 0; i < collected_ids.size(); ++i) {
      ListBoxId->addItem(U(radio::BlockIdToText(BLOCK_ID::FromValue(collected_ids[i])) + " " +
                           RadioKindShortName(collected_kinds[i])));
      shown_ids.push_back(collected_ids[i]);
    }
    LabelIdCount->setText(QString::number(shown_ids.size()));
    if (noted >= 0 && noted < ListBoxId->count()) ListBoxId->setCurrentRow(noted);
  }
  bool kinds_changed = false;
  for (int i = 0; i < blocks.Count(); ++i) {
    MAP_BLOCK& b = *blocks.Get(i);
    // Only blocks of still unknown kind are filled in; a kind loaded from the file or found
    // earlier is left alone.
    if (b.kind != 0) continue;
    const auto at = std::find(shown_ids.begin(), shown_ids.end(), b.id.Value());
    if (at == shown_ids.end()) continue;
    // At this point shown_ids equals collected_ids, either compared equal or just copied, so a
    // position in the one is valid for the kinds collected with the other.
    b.kind = collected_kinds[static_cast<size_t>(at - shown_ids.begin())];
    kinds_changed = true;
  }
  if (kinds_changed) SetBlockPictures();
}

// The LED is on for a tick if a packet came since the last one. A tick without packets adds a zero
// to the graph, so the curve goes on and drops instead of standing still.
void TRadioPos::Timer1Timer() {
  if (packet_flag) {
    packet_flag = false;
    ImageLed->setVisible(true);
  } else {
    ImageLed->setVisible(false);
    Graph->AddValue(0, frame_graph::kNoColor);
  }
  // Four ticks of 500 ms make one estimation every two seconds.
  if (++tick_ < 4) return;
  tick_ = 0;
  // With both receivers and blocks on the map there is nothing to compute from until a first
  // packet has been accepted.
  if (receivers.Count() != 0 && blocks.Count() != 0 && !heard) return;
  EstimationSettings s;
  s.scale = settings.scale;
  s.cell = settings.cell;
  s.width = width();
  s.height = height();
  s.selected = SelectedBlock();
  s.mode = settings.mode;
  s.colours = settings.colours;
  s.pens = settings.pens;
  const EstimationOutcome out = EstimatePositions(receivers, blocks, calibration, s, LocalNowDays());
  if (out.status_set) StatusBar1[1]->setText(U(out.status));
  // The selected block is raised last so that other pictures at the same place do not cover it.
  if (out.moved) {
    if (const MAP_BLOCK* b = blocks.Get(s.selected))
      if (auto* w = dynamic_cast<QWidget*>(b->view.get())) w->raise();
    Plan->update();
  }
}

// Returns the image kept in plan_, which lives on between paints and follows the size of Plan. The
// reference belongs to the form, and PlanArea copies it to the screen at once.
const QImage& TRadioPos::FormPaint() {
  // A QImage of zero width or height is null and cannot be painted on, hence at least one pixel.
  const int w = std::max(Plan->width(), 1);
  const int h = std::max(Plan->height(), 1);
  if (!plan_) {
    plan_ = std::make_unique<QImage>(w, h, QImage::Format_RGB32);
    plan_->fill(palette().window().color());
  } else if (plan_->width() != w || plan_->height() != h) {
    *plan_ = plan_->copy(0, 0, w, h);
  }
  try {
    QPainter painter(plan_.get());
    PaintPlan(painter, w, h);
  } catch (...) {
    // A paint that fails leaves the plan as it was.
  }
  return *plan_;
}

// Paints in layers, each over the one before: background or grey map, grid lines, maxima,
// estimated point, signal texts. Positions are in metres and are divided by scale, the metres per
// pixel, to get pixels.
void TRadioPos::PaintPlan(QPainter& painter, int width, int height) {
  const MAP_BLOCK* selected = blocks.Get(SelectedBlock());
  // The scale is a divisor all through this method, so zero or a negative value is replaced by 1.
  const float scale = settings.scale > 0 ? settings.scale : 1.0f;
  const float cell = settings.cell;
  int cell_px = Trunc(cell / scale);
  // A cell smaller than a pixel is still drawn: 0.5 m at scale 0.25 is 2 pixels, but 0.1 m
  // truncates to 0 and becomes 1.
  if (cell_px == 0) cell_px = 1;
  if (settings.mode == 0 || settings.mode == 2) {
    if (background_)
      painter.drawImage(0, 0, *background_);
    else
      painter.fillRect(0, 0, width, height, palette().window().color());
  } else if (selected) {
    if (selected->cols && selected->rows && !selected->grid.empty() && selected->contributors) {
      size_t k = 0;
      float y = 0;
      for (int j = 0; j < selected->rows; ++j, y += cell) {
        float x = 0;
        for (int i = 0; i < selected->cols; ++i, x += cell, ++k) {
          // The cell's sum is divided by the number of contributors, capped at 255 and inverted,
          // so a high value is dark. A sum of 600 from 3 contributors gives 200 and the grey 55.
          // The index k runs along the rows, column by column.
          const int g = 255 - std::min<int>(selected->grid[k] / static_cast<int>(selected->contributors), 255);
          painter.fillRect(Trunc(x / scale), Trunc(y / scale), cell_px, cell_px, QColor(g, g, g));
        }
      }
    }
  } else {
    painter.fillRect(0, 0, width, height, palette().window().color());
  }
  if (settings.grid_spacing != 0) {
    const int step = Trunc(settings.grid_spacing / scale);
    // A spacing below one pixel, such as 0.1 m at scale 0.25, truncates to 0, and the loops below
    // would then never end.
    if (step > 0) {
      painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
      for (int y = 0; y < height; y += step) painter.drawLine(0, y, width, y);
      for (int x = 0; x < width; x += step) painter.drawLine(x, 0, x, height);
    }
  }
  // What follows belongs to the selected block's estimate and makes no sense before some receiver
  // has contributed.
  if (!selected || selected->contributors == 0) return;
  if (settings.show_maxima && selected->cols > 0) {
    for (uint32_t i = 0; i < std::min<uint32_t>(selected->contributors, 32); ++i) {
      const int m = selected->maxima[i];
      if (m <= 0) continue;
      // A maximum is a cell index counted along the rows. With 40 columns index 85 is column 5 in
      // row 2; at cell 0.5 and scale 0.25 that is pixel (10, 4). Indexes of 0 and below are
      // skipped above, and cols above 0 keeps the division valid.
      painter.fillRect(Trunc((m % selected->cols) * cell / scale), Trunc((m / selected->cols) * cell / scale), cell_px,
                       cell_px, QColor(255, 255, 0));
    }
  }
  if (settings.show_point) {
    // Centres the square on the estimate: a cell of 6 pixels gives a half of 3 and a 6 x 6 square.
    const int half = cell_px / 2;
    painter.fillRect(Trunc(selected->estimate_x / scale) - half, Trunc(selected->estimate_y / scale) - half, 2 * half,
                     2 * half, QColor(0, 255, 0));
  }
  if (settings.show_signal) {
    painter.setPen(Qt::black);
    for (int i = 0; i < receivers.Count(); ++i) {
      const MAP_TDVE& r = *receivers.Get(i);
      const RADIOPOINT* p = r.points.Find(selected->id.Value());
      const auto* picture = dynamic_cast<const QWidget*>(r.view.get());
      // A receiver that has no level for this block gets no text.
      if (!p || !picture) continue;
      const std::string text = settings.signal_db ? "Ур=" + radio::RssiToText(p->level, false) + " дБ"
                                                  : "Ур=" + std::to_string(p->level);
      painter.drawText(picture->x(), picture->y() + picture->height() + 12, U(text));
    }
  }
}

// Copies the settings into the dialog, runs it, and copies them back only when it is accepted; a
// cancel returns before anything is changed. The numeric fields come back as the dialog's own
// numbers, and those that must not be zero are checked before they are stored.
void TRadioPos::pmSetupClick() {
  radionet_positions_ui::TRadioPosSet dialog(this);
  dialog.EditScale->setText(U(FormatFloat2(settings.scale)));
  dialog.EditSetka->setText(U(FormatFloat2(settings.grid_spacing)));
  dialog.EditPodl->setText(U(settings.background));
  dialog.ShowCalibration(calibration);
  dialog.SetMode(settings.mode);
  dialog.CheckBoxShowKind->setChecked(settings.show_kinds);
  for (int i = 0; i < 3; ++i) {
    // The dialog's rows: distance, near, far.
    dialog.UpDownPen[static_cast<size_t>(i)]->setValue(settings.pens[static_cast<size_t>(i)]);
    dialog.SetColour(i, settings.colours[static_cast<size_t>(i)]);
  }
  dialog.CheckBoxShowPoint->setChecked(settings.show_point);
  dialog.CheckBoxShowMax->setChecked(settings.show_maxima);
  dialog.CheckBoxLog->setChecked(settings.log);
  dialog.EditLocSetka->setText(U(FormatFloat2(settings.cell)));
  dialog.EditVelocity->setText(U(FormatFloat2(settings.velocity)));
  dialog.CheckBoxGraph->setChecked(!PanelGraph->isHidden());
  dialog.CheckBoxPanel->setChecked(!PanelCtrl->isHidden());
  dialog.CheckBoxShowSignal->setChecked(settings.show_signal);
  dialog.CheckBoxSignalDb->setChecked(settings.signal_db);
  dialog.CheckBoxDoubleBuffered->setChecked(settings.double_buffered);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // Zero or a negative scale keeps the old one. A new scale has to reach both lists, as each
  // record places its picture with its own copy.
  if (dialog.scale > 0) {
    settings.scale = static_cast<float>(dialog.scale);
    receivers.SetScale(settings.scale);
    blocks.SetScale(settings.scale);
  }
  settings.grid_spacing = static_cast<float>(dialog.grid_spacing);
  const std::string background = dialog.EditPodl->text().toStdString();
  // The picture is read again only when its path changes.
  if (background != settings.background) {
    settings.background = background;
    LoadBackground();
  }
  settings.mode = dialog.Mode();
  settings.show_kinds = dialog.CheckBoxShowKind->isChecked();
  // Needs the new show_kinds, so it follows that assignment.
  SetBlockPictures();
  for (int i = 0; i < 3; ++i) {
    settings.pens[static_cast<size_t>(i)] = dialog.UpDownPen[static_cast<size_t>(i)]->value();
    settings.colours[static_cast<size_t>(i)] = dialog.Colour(i);
  }
  SetCalibrationPoints(calibration, dialog.points);
  if (dialog.cell > 0) settings.cell = static_cast<float>(dialog.cell);
  settings.show_point = dialog.CheckBoxShowPoint->isChecked();
  settings.show_maxima = dialog.CheckBoxShowMax->isChecked();
  // A velocity below 0.1 is replaced by 1: 0.05 is stored as 1.0.
  settings.velocity = dialog.velocity < 0.1 ? 1.0f : static_cast<float>(dialog.velocity);
  settings.log = dialog.CheckBoxLog->isChecked();
  log_->enable(settings.log);
  settings.show_graph = dialog.CheckBoxGraph->isChecked();
  settings.panel_control = dialog.CheckBoxPanel->isChecked();
  ApplyPanels();
  settings.show_signal = dialog.CheckBoxShowSignal->isChecked();
  settings.signal_db = dialog.CheckBoxSignalDb->isChecked();
  settings.double_buffered = dialog.CheckBoxDoubleBuffered->isChecked();
  Plan->update();
}

void TRadioPos::pmAddTdveClick() {
  // The list is held for the whole dialog, so the chosen row still points to the right receiver if
  // the bench hears others meanwhile.
  const std::vector<TTDVE> heard_receivers = bench_.HeardReceivers();
  if (heard_receivers.empty()) return;
  const std::vector<std::string> names = bench_.SiteNames();
  radionet_positions_ui::TFAddTdve dialog(this);
  for (const TTDVE& info : heard_receivers) dialog.ListBox1->addItem(U(radio::PacketSourceText(info, names)));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const int index = dialog.ListBox1->currentRow();
  if (index < 0 || index >= static_cast<int>(heard_receivers.size())) return;
  const TTDVE& info = heard_receivers[static_cast<size_t>(index)];
  // A receiver is identified by source and address together and may stand on the map only once.
  if (receivers.Contains(info.Source, info.Address)) return;
  MAP_TDVE& added = AddTdveToMap(info, settings.scale);
  // Plan pixels times scale give metres: pixel 200 at scale 0.25 is 50 m.
  added.SetX(static_cast<float>(mouse_x_) * settings.scale);
  added.SetY(static_cast<float>(mouse_y_) * settings.scale);
}

void TRadioPos::pmAddBlockClick() {
  const int index = ListBoxId->currentRow();
  if (index < 0 || index >= static_cast<int>(shown_ids.size())) return;
  // Rows of the list match shown_ids one to one, since ProcessPacket fills both together.
  const uint32_t id = shown_ids[static_cast<size_t>(index)];
  if (blocks.Contains(id)) {
    foundation::MessageBoxCaption(radio::BlockIdToText(BLOCK_ID::FromValue(id)), "Блок уже на карте...", MB_OK);
    return;
  }
  const auto at = std::find(collected_ids.begin(), collected_ids.end(), id);
  // An id not found among the collected ones gets kind 0, which ProcessPacket replaces when the
  // device is heard.
  const int kind = at == collected_ids.end() ? 0 : collected_kinds[static_cast<size_t>(at - collected_ids.begin())];
  // A new block stands at (2 m, 2 m) until the estimation or the operator
  // moves it.
  AddBlockToMap(id, settings.scale, kind);
  SetBlockPictures();
  RefreshBlockList();
}

// Arrives through the queued call of PicturePopup, because removing the record also deletes the
// picture whose press opened the menu.
void TRadioPos::pmRemoveClick(const MAP_TDVE* receiver) {
  receivers.Remove(receiver);
  Plan->update();
}

void TRadioPos::pmRemoveBlockClick(const MAP_BLOCK* block) {
  blocks.Remove(block);
  RefreshBlockList();
}

void TRadioPos::pmRemoveIndexClick() {
  const int index = ListBoxMapRadioBlock->currentRow();
  if (index < 0) return;
  // The row is the block's index. RefreshBlockList has to follow at once to bring the rows back in
  // step.
  blocks.Delete(index);
  RefreshBlockList();
}

void TRadioPos::pmNoSelectClick() {
  ListBoxMapRadioBlock->setCurrentRow(-1);
  // The circles are widgets of their own and not part of the painted plan, so a repaint alone
  // would leave them standing.
  receivers.HideCircles();
  Plan->update();
}

// Asks for X and then Y and moves the block only when both are given; a cancel at either question
// leaves it where it was.
void TRadioPos::pmLocateClick() {
  MAP_BLOCK* block = blocks.Get(SelectedBlock());
  if (!block) return;
  const auto ask = [](const char* caption, float current) -> std::optional<double> {
    // Repeats until the text is a number from -100000 to 100000 or the operator cancels. After a
    // refusal the field starts again from the block's current value.
    for (;;) {
      DialogRequest request;
      request.kind = "input";
      request.caption = caption;
      request.text = "Введите положение в метрах";
      request.value = FormatFloat2(current);
      const DialogAnswer answer = foundation::RunDialog(request);
      if (answer.button != IDOK) return std::nullopt;
      if (const auto value = foundation::ReadFieldDecimal(answer.value, -100000, 100000)) return value;
      foundation::MessageBoxCaption("Ошибка", foundation::FieldRangeMessage(answer.value, -100000, 100000, 2),
                                    MB_OK | MB_ICONERROR);
    }
  };
  const auto x = ask("Координата X", block->x);
  if (!x) return;
  const auto y = ask("Координата Y", block->y);
  if (!y) return;
  block->SetX(static_cast<float>(*x));
  block->SetY(static_cast<float>(*y));
  Plan->update();
}

void TRadioPos::mLinkClick() { bench_.CreateObjectShortcut("Положение радиоустройств", " -radiopos"); }

namespace radionet_positions_ui {

// Opens the window or brings the open one to the front, in which case the bench, ini and folder
// arguments have no effect.
TRadioPos* ShowRadioPos(QWidget* owner, PositionsWorkbench& bench, bool started_for_window, TFastIniFile* ini,
                        const std::string& data_folder) {
  // The result of new is not kept here, because the constructor stores the window in RadioPos and
  // the window deletes itself on closing.
  if (!RadioPos) new TRadioPos(owner, bench, ini, data_folder, started_for_window);
  RadioPos->show();
  RadioPos->raise();
  RadioPos->activateWindow();
  return RadioPos;
}

}  // namespace radionet_positions_ui
