/*
 * Provides two small windows that delete themselves on close and are reached through the global
 * pointers CntInfo and CntMsg. The first shows parameter names and values in a two-column grid,
 * and its export buttons hand the work to the Cnts window. The second shows a list of text lines
 * and stays on top. Both restore their placement when created and store it when closed, and both
 * clear their pointer when destroyed, so callers must test it for null.
 */
#include "radiocounters/ui/cnt_windows.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/param_grid_painter.h"

TCntInfo* CntInfo = nullptr;
TCntMsg* CntMsg = nullptr;

TCntInfo::TCntInfo(QWidget* owner, TFastIniFile* ini) : QWidget(owner, Qt::Window), ini_(ini ? ini : ParamsIni) {
  setObjectName("CntInfo");
  setWindowTitle(foundation::U("Счетчик"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(360, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(0, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({foundation::U("Параметр"), foundation::U("Значение")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setColumnWidth(0, 150);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setItemDelegate(new TParamGridPainter(StringGrid1, true, 3));
  StringGrid1->setStyleSheet("QTableWidget { background: silver; }");
  // A value cell is white while empty and green once it holds a text.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() != 1) return;
    // Setting the background makes the grid emit itemChanged again; without the blocker this
    // handler would call itself.
    const QSignalBlocker quiet(StringGrid1);
    item->setBackground(item->text().isEmpty() ? QColor(255, 255, 255) : QColor(0, 255, 0));
  });
  // With this policy Qt builds the context menu from the grid's own actions, so no QMenu is
  // needed.
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmOnTop = new QAction(foundation::U("Поверх остальных окон"), StringGrid1);
  pmOnTop->setObjectName("pmOnTop");
  pmOnTop->setCheckable(true);
  StringGrid1->addAction(pmOnTop);
  connect(pmOnTop, &QAction::toggled, this, [this](bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window, so it is shown again.
    show();
  });
  layout->addWidget(StringGrid1);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  // The lower end keeps the window visible: 63 / 255 is an opacity of about 0.25, and 255 is fully
  // opaque.
  TrackBar1->setRange(63, 255);
  TrackBar1->setValue(255);
  TrackBar1->setTickInterval(16);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setToolTip(foundation::U("Прозрачность формы"));
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int value) { setWindowOpacity(value / 255.0); });
  layout->addWidget(TrackBar1);
  auto* buttons = new QHBoxLayout();
  // The hint serves as both the caption and the tooltip. The buttons appear in the order of the
  // calls below.
  auto button = [this, buttons](const char* name, const char* hint) {
    auto* b = new QPushButton(foundation::U(hint), this);
    b->setObjectName(name);
    b->setToolTip(foundation::U(hint));
    buttons->addWidget(b);
    return b;
  };
  BitBtnExcel = button("BitBtnExcel", "Экспорт данных в Microsoft Excel");
  BitBtnCvs = button("BitBtnCvs", "Экспорт данных в файл CSV");
  BitBtnTxt = button("BitBtnTxt", "Экспорт данных в файл TXT");
  BitBtn2 = button("BitBtn2", "Экспорт данных о номерах счетчиков");
  BitBtnClose = button("BitBtnClose", "Закрыть окно параметров");
  layout->addLayout(buttons);
  connect(BitBtnExcel, &QPushButton::clicked, this, [] {
    // Cnts is tested at the moment of the click, since that window may be gone by then; the button
    // then does nothing. The other export buttons work the same way.
    if (Cnts) Cnts->FullReportToExcel();
  });
  connect(BitBtnCvs, &QPushButton::clicked, this, [this] {
    if (Cnts) Cnts->FullReportToFile(this, true);
  });
  connect(BitBtnTxt, &QPushButton::clicked, this, [this] {
    if (Cnts) Cnts->FullReportToFile(this, false);
  });
  connect(BitBtn2, &QPushButton::clicked, this, [] {
    if (Cnts) Cnts->WriteCounterReport(0);
  });
  connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
  if (ini_) {
    foundation::LoadForm(*ini_, "CntInfo", this);
    foundation::LoadGrid(*ini_, "CntInfo", StringGrid1);
  }
  // Runs after LoadForm, because a stored position may lie outside the present screen.
  KeepOnScreen();
  CntInfo = this;
  // Covers destruction without a close, for example by the owner. The handler runs while the
  // object is being torn down, so it may compare the address but must not use any members.
  connect(this, &QObject::destroyed, [this] {
    if (CntInfo == this) CntInfo = nullptr;
  });
}

// Moves the window inside the primary screen. On a 1920 x 1080 screen a 360 x 600 window at (1800,
// 700) goes to (1560, 480). The limit at 0 comes last, so a window larger than the screen still
// shows its top left corner.
void TCntInfo::KeepOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->geometry();
  int left = x(), top = y();
  left = std::min(left, room.width() - width());
  top = std::min(top, room.height() - height());
  move(std::max(left, 0), std::max(top, 0));
}

// Gives each row a new empty value item and leaves the names in column 0 alone. setItem deletes
// the item it replaces, so pointers to earlier value items must not be kept across this call.
void TCntInfo::ClearValues() {
  for (int row = 0; row < StringGrid1->rowCount(); ++row) {
    // The values are painted bold: their items measure them so.
    auto* value = new QTableWidgetItem();
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    StringGrid1->setItem(row, 1, value);
  }
}

void TCntInfo::closeEvent(QCloseEvent* event) {
  if (ini_) {
    foundation::StoreForm(*ini_, "CntInfo", this);
    foundation::StoreGrid(*ini_, "CntInfo", StringGrid1);
  }
  // Cleared at once, since the deletion comes later, and before the call to Cnts, so that code run
  // from there finds no parameter window.
  if (CntInfo == this) CntInfo = nullptr;
  if (Cnts) Cnts->ShapeToFrame(nullptr, false);
  QWidget::closeEvent(event);
}

// The placement is loaded before CntMsg is set, and CntMsg is cleared again through destroyed,
// which also covers deletion by the owner.
TCntMsg::TCntMsg(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("CntMsg");
  setWindowTitle(foundation::U("Сообщение"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(320, 200);
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);
  LoadFormParams(this);
  CntMsg = this;
  connect(this, &QObject::destroyed, [this] {
    if (CntMsg == this) CntMsg = nullptr;
  });
}

// Replaces the earlier lines; an empty vector leaves the list empty. The window is neither shown
// nor raised here.
void TCntMsg::ShowLines(const std::vector<std::string>& lines) {
  ListBox1->clear();
  for (const std::string& line : lines) ListBox1->addItem(foundation::U(line));
}

void TCntMsg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Goes through close(), so closeEvent stores the placement for Escape as well.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TCntMsg::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QWidget::closeEvent(event);
}
