/*
 * Records a lift block's signals as strips of samples, shows them live and keeps them in files.
 * The core holds the strips, the group and the recording state, and the window reads them through
 * pointers, so each change to the core is followed by RefreshStrips(). The timer runs from the
 * constructor on, but a tick does nothing until Start sets the core recording. While it records,
 * the menus are off and both file commands refuse; Stop frees them again. Opening a file ends in
 * the same group switch as the menu.
 */
#include "lift/ui/sig_mon_form.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_text.h"
#include "lift/cur_dir.h"
#include "lift/sig_names.h"
#include "lift/zfr_link.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "site/site_list.h"

// Set by the constructor and cleared by whichever comes first, FormClose() or the destructor.
TSigMon* SigMon = nullptr;

namespace {

// The strip's paint box: a light green field with a black line per set
// sample and the magenta cursor.
class SigBoxPaint final : public QWidget {
 public:
  // The strip is not copied: every paint reads the core's current samples, so it has to stay in
  // place as long as the box is painted.
  SigBoxPaint(QWidget* parent, const lift::SigStrip* strip) : QWidget(parent), strip_(strip) {
    setObjectName("PaintBox");
    setFixedSize(642, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor background(188, 252, 201);
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(background);
    p.drawRect(0, 0, width() - 1, height() - 1);
    // Column i is drawn at x = i + 1, inside the one-pixel frame, so column 0 is at x = 1. An
    // unset sample is drawn in the background colour.
    for (int i = 0; i < lift::kSigColumns; ++i) {
      p.setPen(strip_->samples[static_cast<size_t>(i)] ? QColor(Qt::black) : background);
      p.drawLine(i + 1, 1, i + 1, 14);
    }
    // Drawn after the samples, so the cursor covers the one in its column. A cursor outside the
    // columns is not drawn.
    if (strip_->cursor >= 0 && strip_->cursor < lift::kSigColumns) {
      p.setPen(QColor(255, 0, 255));
      p.drawLine(strip_->cursor + 1, 1, strip_->cursor + 1, 14);
    }
  }

 private:
  const lift::SigStrip* strip_;
};

// The 100 ms tick and the status bar of four panels: the lift type's name,
// two spare panels and the poll state or the proposed name of a save.
devkit::PollWindowSetup SigMonSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar";
  setup.timer_ms = 100;
  setup.panel_widths = {200, 90, 90, 50};
  setup.panel_names = {"StatusPanel0", "StatusPanel1", "StatusPanel2", "StatusPanel3"};
  setup.error_panel = 3;
  setup.message_panel = 3;
  return setup;
}

}  // namespace

// The width 820 is the name's left edge 648, plus kNameRoom 169, plus 3 to spare, the same sum
// that SetNameRoom() uses.
TSigBox::TSigBox(QWidget* parent, const lift::SigStrip* strip) : QFrame(parent), strip_(strip) {
  setFixedSize(820, 19);
  PaintBox = new SigBoxPaint(this, strip);
  PaintBox->move(0, 1);
  Name = new QLabel(this);
  Name->setObjectName("Name");
  Name->setGeometry(648, 1, kNameRoom, 17);
}

// Measures the text now in the label, so Refresh() has to come first.
int TSigBox::NameWidth() const { return Name->sizeHint().width(); }

// Runs at every refresh, thus on each recording tick; the early return spares the layout when the
// width is unchanged. A room of 200 makes the strip 648 + 200 + 3 = 851 wide.
void TSigBox::SetNameRoom(int room) {
  if (Name->width() == room) return;
  Name->setGeometry(648, 1, room, 17);
  setFixedSize(648 + room + 3, 19);
}

void TSigBox::Refresh() {
  Name->setText(foundation::U(strip_->name));
  Name->setToolTip(foundation::U(strip_->hint));
  PaintBox->update();
}

TSigMon::TSigMon(QWidget* owner, uint8_t line_address, int32_t object_index, uint8_t lift_type)
    : devkit::TPollWindow(owner, SigMonSetup()), core_(line_address, lift_type), object_index_(object_index) {
  setObjectName("SigMon");
  setWindowTitle(foundation::U("Монитор сигналов"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  SigMon = this;

  menu_bar_ = new QMenuBar(this);
  file_menu_ = menu_bar_->addMenu(foundation::U("&Файл"));
  mOpen = file_menu_->addAction(foundation::U("&Открыть"));
  mOpen->setObjectName("mOpen");
  mSave = file_menu_->addAction(foundation::U("&Сохранить"));
  mSave->setObjectName("mSave");
  mExit = file_menu_->addAction(foundation::U("&Выход"));
  mExit->setObjectName("mExit");
  group_menu_ = menu_bar_->addMenu(foundation::U("&Группа сигналов"));
  mLift = group_menu_->addAction(foundation::U("Сигналы лифта"));
  mLift->setObjectName("mLift");
  mButtons = group_menu_->addAction(foundation::U("Кнопки и шлейфы"));
  mButtons->setObjectName("mButtons");
  // An action group is exclusive by default, so checking one group clears the other.
  auto* radio = new QActionGroup(this);
  for (QAction* a : {mLift, mButtons}) {
    a->setCheckable(true);
    radio->addAction(a);
  }
  connect(mOpen, &QAction::triggered, this, [this] { mOpenClick(); });
  connect(mSave, &QAction::triggered, this, [this] { mSaveClick(); });
  connect(mExit, &QAction::triggered, this, [this] { close(); });
  connect(mLift, &QAction::triggered, this, [this] { mLiftClick(lift::SigGroup::kLift); });
  connect(mButtons, &QAction::triggered, this, [this] { mLiftClick(lift::SigGroup::kButtons); });

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  // The marker is left out of the layout, which would otherwise fight the moves made by the tick
  // and by Clear. The spacing of 10 added below leaves height for its 8 pixels above the strips.
  Marker = new QLabel(central);
  Marker->setObjectName("Image1");
  Marker->setFixedSize(4, 8);
  Marker->setStyleSheet("background-color: #FF00FF;");
  Marker->hide();
  column->addSpacing(10);
  for (int i = 0; i < lift::kSigStripCount; ++i) {
    // Box i shows strip i for the life of the window; a group switch or a file changes the strip's
    // contents, not the pointer.
    auto* box = new TSigBox(central, &core_.strips[static_cast<size_t>(i)]);
    box->setObjectName(QString("SigBox%1").arg(i + 1));
    column->addWidget(box);
    boxes_[static_cast<size_t>(i)] = box;
  }
  auto* buttons = new QHBoxLayout;
  auto add = [buttons, central](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), central);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  SpeedButtonStart = add("SpeedButtonStart", "   Старт");
  SpeedButtonStop = add("SpeedButtonStop", "   Стоп");
  SpeedButtonClear = add("SpeedButtonClear", "Очистить");
  SpeedButtonClose = add("SpeedButtonClose", "Закрыть");
  buttons->addStretch();
  column->addLayout(buttons);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setMenuBar(menu_bar_);
  window->addWidget(central);
  window->addWidget(StatusPanels());
  // The window opens idle: Start is enabled and Stop is not, matching a core that does not record.
  SpeedButtonStop->setEnabled(false);
  connect(SpeedButtonStart, &QPushButton::clicked, this, [this] { SpeedButtonStartClick(); });
  connect(SpeedButtonStop, &QPushButton::clicked, this, [this] { SpeedButtonStopClick(); });
  connect(SpeedButtonClear, &QPushButton::clicked, this, [this] { SpeedButtonClearClick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { close(); });

  // FormCreate.
  mLift->setChecked(true);
  // setChecked() does not emit triggered, so the handler is called directly to set the group, the
  // title and the strip names.
  mLiftClick(lift::SigGroup::kLift);
  SetPanel(0, GetSignalName(lift_type, 8));

  // The placement, then the tick, which runs from the start.
  StartPolling();
}

// The pointer is cleared only if it still names this window, so a newer monitor is not lost.
TSigMon::~TSigMon() {
  if (SigMon == this) SigMon = nullptr;
}

QString TSigMon::StatusText(int panel) const {
  return QString::fromStdString(PanelText(panel));
}

void TSigMon::RefreshStrips() {
  // The names differ with the group and the lift type: every strip's name
  // column is as wide as the widest name shown.
  int room = TSigBox::kNameRoom;
  // Two passes are needed, as the widest name is known only after all boxes are refreshed. Names
  // needing 150, 210 and 180 give every strip a room of 210; if none needs more than 169, the room
  // falls back to 169.
  for (TSigBox* box : boxes_) {
    box->Refresh();
    room = std::max(room, box->NameWidth());
  }
  for (TSigBox* box : boxes_) box->SetNameRoom(room);
}

// Called with false for the length of a recording, so the group cannot be switched or a file
// loaded from the menus under a running sampling.
void TSigMon::SetMenusEnabled(bool enabled) {
  file_menu_->setEnabled(enabled);
  group_menu_->setEnabled(enabled);
  for (QAction* a : {mOpen, mSave, mExit, mLift, mButtons}) a->setEnabled(enabled);
}

bool TSigMon::ConnectionBusy() const { return lift::LinkSeriesRunning(); }

// The marker moves only when the core reports a new column, but the strips and the status are
// shown after each recording tick.
void TSigMon::Timer1Timer() {
  if (!core_.recording) return;
  const bool moved = core_.Tick();
  SetPanel(3, core_.status);
  if (moved) {
    Marker->move(core_.column + 11 + boxes_[0]->x(), Marker->y());
  }
  RefreshStrips();
}

// The controls are switched before the core starts, so the menus are already off when recording
// begins.
void TSigMon::SpeedButtonStartClick() {
  Marker->show();
  SpeedButtonStop->setEnabled(true);
  SpeedButtonStart->setEnabled(false);
  SetMenusEnabled(false);
  core_.Start();
}

// Also called by FormClose(). The core stops before the last refresh, so the strips show its final
// state.
void TSigMon::SpeedButtonStopClick() {
  SpeedButtonStart->setEnabled(true);
  SpeedButtonStop->setEnabled(false);
  core_.Stop();
  SetMenusEnabled(true);
  RefreshStrips();
}

// Allowed during a recording too. The marker goes to the place that Timer1Timer() gives column 0.
void TSigMon::SpeedButtonClearClick() {
  core_.Clear();
  Marker->move(11 + boxes_[0]->x(), Marker->y());
  RefreshStrips();
}

// Shared by the menu, the constructor and mOpenClick(), hence the check mark is set here as well.
// The caption is read after SetGroup() because it comes from the core's state.
void TSigMon::mLiftClick(lift::SigGroup group) {
  (group == lift::SigGroup::kLift ? mLift : mButtons)->setChecked(true);
  core_.SetGroup(group);
  setWindowTitle(foundation::U(core_.Caption()));
  RefreshStrips();
}

// For address 5 the name starts with "Адрес5 ", the beginning that the mask in mOpenClick() looks
// for. A short date and time may hold colons or slashes, so the stamp is made fit for a file name.
std::string TSigMon::ProposedSaveName() const {
  const QDateTime now = QDateTime::currentDateTime();
  const std::string stamp = QLocale::system().toString(now, QLocale::ShortFormat).toStdString();
  return GetObjectFilePath(object_index_, "Адрес" + std::to_string(core_.link.Address) + " ") +
         lift::MakeFileNameSafe(stamp) + ".sig";
}

void TSigMon::mSaveClick() {
  if (core_.recording) return;
  const std::string proposed = ProposedSaveName();
  DialogRequest r;
  r.kind = "savefile";
  r.caption = "Сохранение записанных сигналов";
  r.text = "Файл сигналов (*.sig)|*.sig";
  r.value = proposed;
  DialogAnswer a;
  {
    // The inner block ends the life of keep as soon as the dialog closes, before the file is
    // written.
    CURDIR keep;
    a = foundation::RunDialog(r);
  }
  // A cancelled dialog or an empty name ends the command with nothing written and no message.
  if (a.button != IDOK || a.value.empty()) return;
  SetPanel(3, proposed);
  const services::FileSave saved = services::SaveUserFile(a.value, core_.FileBytes());
  if (!saved) foundation::MessageBoxText(saved.reason, MB_OK | MB_ICONERROR);
}

void TSigMon::mOpenClick() {
  if (core_.recording) return;
  CURDIR keep;
  DialogRequest r;
  r.kind = "openfile";
  r.caption = "Чтение записанных сигналов";
  r.text = "Файл сигналов (*.sig)|*.sig";
  r.value = GetObjectFilePath(object_index_, "Адрес" + std::to_string(core_.link.Address) + "*.sig");
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK || a.value.empty()) return;
  std::string bytes;
  int code = 0;
  // The read is limited in size; a failure is explained in a box and the strips on screen stay as
  // they were.
  if (!sys::ReadWholeFile(a.value, sys::kArchiveFileLimit, bytes, &code)) {
    foundation::MessageBoxText(sys::WholeFileReadText(a.value, sys::kArchiveFileLimit, code), MB_OK | MB_ICONERROR);
    return;
  }
  // If the core does not accept the bytes, the title and the menu mark are left alone.
  if (!core_.ReadFile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))) return;
  // Brings the menu mark, the title and the names in line with the group the core holds after the
  // read.
  mLiftClick(core_.group);
}

// The recording is stopped first, while the window and its timer are still whole; the base class
// then does its own closing work.
void TSigMon::FormClose() {
  if (core_.recording) SpeedButtonStopClick();
  devkit::TPollWindow::FormClose();
  if (SigMon == this) SigMon = nullptr;
}
