/*
 * Builds and serves the window of a gas-meter calibration stand with two ramps. The constructor
 * reads the settings into store_, builds the widgets, starts the hardware link and subscribes to
 * received radio packets. Packets wait in ring_ and are drained on the window's thread into run_,
 * and overrides such as SetCell and ShowStageText put text on the screen. run_->state is 0 when no
 * ramp runs and run_->ramp1 tells which ramp a run belongs to; the loaded meters sit in places_,
 * the heard ones in table_. A 500 ms timer steps the ramp work and a 1 s timer ages the
 * heard-meters list. Valve changes go to the link and to the diagram together, so that both show
 * the same output word.
 */
#include "gasstand/ui/irbas_stend.h"
#include "foundation/ui/picture_file.h"
#include "gasstand/ui/kaprium_sensors.h"
#include "gasstand/ui/kaprium_poverka.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QStyledItemDelegate>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/ui/widget_functions.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/meter_writes.h"
#include "gasstand/shown_number.h"
#include "gasstand/stand_sequence.h"
#include "gasstand/ui/stand_dialogs.h"
#include "platform/ticks.h"
#include "foundation/ui/keyboard_state.h"

using foundation::U;
using gasstand::StandGrid;

namespace gasstand_ui {

// The one open stand window, or null. OpenIrbasStend sets it and the destructor clears it, so that
// a later opening builds a new window.
TIrbasStend* IrbasStend = nullptr;

namespace {

// Columns 0 to 6 describe the loaded meter and 7 to 13 hold run results. ShowPlace writes 1 to 6
// and StartRamp clears from 7 on, so a column added or moved here needs both changed with it.
const std::vector<const char*> kRampColumns = {"№пп",      "Сер. номер", "Темп.,°C", "Объём,м3", "Qmax,%",
                                               "0.2Qmax,%", "Qmin,%",     "П",        "VQmax,л",  "Qmax,%",
                                               "V02Qmax,л", "02Qmax,%",   "VQmin,л",  "Qmin,%"};
// One list serves the three detail grids. DetailCellLook picks its colours by column index, so the
// order here is part of its contract.
const std::vector<const char*> kDetailColumns = {"№пп",        "Сер. номер", "Нач.объём,м3", "Темп.,°C",
                                                 "Кон.объём,м3", "Темп.,°C",  "П",            "Посчитано,л",
                                                 "За время,с",  "Эталон,л",   "Ошибка,л",     "*Погр.,%",
                                                 "ПМ,%",        "Погр.,%"};
// After number and serial come three blocks of five columns, 2 to 6, 7 to 11 and 12 to 16, and
// then the state in column 17. FitCorrColumns has these ranges written out and must follow a
// change here.
const std::vector<const char*> kCorrColumns = {"№пп", "Сер. номер", "До",  "*Погр", "Ожид", "ПМ",
                                               "Кор.", "До",        "*Погр", "Ожид", "ПМ",   "Кор.",
                                               "До",  "*Погр",      "Ожид", "ПМ",   "Кор.", "Состояние"};

// The places of the 82 pipe segments on the diagram: the stand picture's
// own points where they are known, a plain layout for the rest.
QLine SegmentLine(int i) {
  switch (i) {
    case 0: return QLine(288, 96, 315, 69);
    case 26: return QLine(387, 242, 395, 242);
    case 81: return QLine(866, 258, 875, 258);
    default: break;
  }
  // The plain layout puts 14 segments in a row, 62 pixels apart, with rows 45 pixels apart.
  // Segment 15 falls in column 1 of row 1 and becomes a 40 pixel line starting at (82, 75).
  const int x = 20 + (i % 14) * 62, y = 30 + (i / 14) * 45;
  return QLine(x, y, x + 40, y);
}

// The packed colour has red in the lowest byte, the reverse of Qt's RGB order: 0xFF8000 becomes
// red 0, green 128, blue 255. Passing the number straight to QColor would swap red and blue.
QColor ColorOf(uint32_t tcolor) {
  return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>((tcolor >> 8) & 0xFF),
                static_cast<int>((tcolor >> 16) & 0xFF));
}

// The grids' cells: a fading fill in the cell's colour and the text
// centred over it.
class StandCellDelegate final : public QStyledItemDelegate {
 public:
  using Look = std::function<gasstand::CellLook(int row, int column, const std::string& text, bool selected)>;
  // Drawn over the cell's text (the valve squares of the ramp grids).
  using Overlay = std::function<void(QPainter& painter, const QRect& cell, int row, int column)>;
  // Both callbacks run at paint time, so a cell shows the state of that moment, and a change of
  // state needs only a repaint. What they capture must live as long as the grid. The overlay may
  // be left empty.
  StandCellDelegate(QObject* parent, Look look, Overlay overlay = {})
      : QStyledItemDelegate(parent), look_(std::move(look)), overlay_(std::move(overlay)) {}
  // The base class is not called, so the usual selection and focus drawing is absent; a selected
  // cell differs only by what the look callback returns for it. The overlay comes last, or the
  // fill and the text would cover it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    const gasstand::CellLook look =
        look_(index.row(), index.column(), text.toStdString(), option.state & QStyle::State_Selected);
    // Pen, brush and render hints are changed here and in the overlays. Without the save and
    // restore pair they would leak into the cells painted next with the same painter.
    painter->save();
    FillRectFadingGradient(*painter, option.rect, look.background);
    painter->setPen(ColorOf(look.text));
    painter->drawText(option.rect, Qt::AlignCenter, text);
    if (overlay_) overlay_(*painter, option.rect, index.row(), index.column());
    painter->restore();
  }

 private:
  Look look_;
  Overlay overlay_;
};

// The heard-meters row's picture, 14 x 14 from `at`: a clock (a serial
// change is on its way) or a radio mast (the meter is about to leave the
// list). Both have their black centre at (7, 7).
void PaintHeardPicture(QPainter& painter, const QPoint& at, gasstand::CellPicture picture) {
  if (picture == gasstand::CellPicture::None) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Moving the origin to the cell's corner lets the coordinates below be those of the 14 x 14
  // picture. The restore at the end takes the shift back.
  painter.translate(at);
  if (picture == gasstand::CellPicture::Clock) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(0, 0, 14, 14));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(7, 7, 7, 3);
    painter.drawLine(7, 7, 10, 7);
  } else {
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(7, 4, 7, 13);
    painter.drawLine(4, 13, 10, 13);
    painter.setPen(QPen(QColor(0, 0, 160), 1));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Start 30
    // and span 120 give the upper part of the ellipse, from 30 to 150 degrees, as a wave above the
    // mast.
    painter.drawArc(QRect(2, 0, 10, 8), 30 * 16, 120 * 16);
    painter.drawArc(QRect(0, -2, 14, 12), 30 * 16, 120 * 16);
  }
  painter.restore();
}

}  // namespace

// The stand picture with the pipe segments drawn over it.
class StandDiagram final : public QWidget {
 public:
  explicit StandDiagram(QWidget* parent) : QWidget(parent) {
    setObjectName("PanelStend");
    setMinimumSize(900, 520);
  }
  QPixmap picture;
  // Filled by UpdateDiagram, one bit per segment. Assigning it does not repaint, so an update()
  // has to follow.
  std::bitset<gasstand::kPipeSegments> segments;
  // Gets the point in this widget's own coordinates, the same system in which its child valve
  // frames are placed. Both callbacks may be empty and are tested before use.
  std::function<void(int x, int y)> clicked;
  std::function<void(const QPoint& global)> menu;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture.isNull()) painter.drawPixmap(0, 0, picture);
    for (int i = 0; i < gasstand::kPipeSegments; ++i) {
      if (!segments[static_cast<size_t>(i)]) continue;
      // Segments 0 to 5 are drawn in cyan and the rest in green. They go over the picture, so the
      // bitmap itself never changes.
      painter.setPen(QPen(i <= 5 ? QColor(0, 255, 255) : QColor(0, 255, 0), 3));
      painter.drawLine(SegmentLine(i));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && clicked)
      clicked(event->position().toPoint().x(), event->position().toPoint().y());
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (menu) menu(event->globalPos());
  }
};

// The order of the steps matters: settings before the widgets that show them, widgets before the
// installers and the link, and the link before the first output word, since SetOutputWord uses
// both the link and the valve frames.
TIrbasStend::TIrbasStend(QWidget* owner, const std::string& file_name, StandOptions options)
    : QWidget(owner, Qt::Window), options_(std::move(options)), file_name_(file_name) {
  setObjectName("IrbasStend");
  // Closing deletes the object, so pointers to the window are invalid after a close. The
  // destructor then clears the global pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(U("Технологическая калибровка счетчиков \"ИРБАС-УВ\""));
  table_ = std::make_unique<gasstand::METER_TABLE>();
  // The hooks look up buttons and run_ when they are called, not when they are set. The buttons
  // are made in BuildWindow and run_ a few lines below, so hooks that reach them have meaning only
  // after that.
  gasstand::StandPlaces::Hooks hooks;
  // The ramp's Clear button doubles as the lock on its places: SetRampButtons disables it for a
  // running ramp, and the places then count as not editable. Disabling that button for another
  // reason would lock the places too.
  hooks.editable = [this](int ramp) {
    return ramp == 1 ? ButtonClearRampa1->isEnabled() : ButtonClearRampa2->isEnabled();
  };
  hooks.show_place = [this](int ramp, int n) { ShowPlace(ramp, n); };
  hooks.ramp_changed = [this](int ramp, bool start) {
    // The running ramp keeps its Start disabled; the other one may be
    // loaded and started meanwhile.
    const bool running = run_->state != 0 && run_->ramp1 == (ramp == 1);
    (ramp == 1 ? ButtonStartRampa1 : ButtonStartRampa2)->setEnabled(start && !running);
    SendPlacesToCompensation();
  };
  hooks.now = [] { return sys::GetTickCount(); };
  // The places are built on the meter table, and the run on the places, the table and this window,
  // so the three must be created in this order.
  places_ = std::make_unique<gasstand::StandPlaces>(*table_, hooks);
  run_ = std::make_unique<gasstand::StandRun>(*places_, *table_, *this);
  if (ParamsIni) {
    // A damaged number keeps the defaults the window starts with and is
    // reported naming the file's line.
    foundation::SavedFileCheck check(ParamsIni->FileName(), ParamsIni->ToFileBytes());
    if (!gasstand::ReadStandSettings(*ParamsIni, store_, &check))
      foundation::MessageBoxText(check.error(), MB_OK | MB_ICONERROR);
  }
  // Has to come before the copies into run_ below, which would otherwise still carry the
  // compensation values from the settings file.
  if (store_.settings.ClearComensationOnStart) {
    // An unwritable file is skipped; the values are cleared all the same.
    gasstand::ClearCompensationAtStart(
        store_.settings, DataFolder + "Компенсация.txt",
        QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString());
  }
  run_->settings = store_.settings;
  run_->run = store_.settings;
  places_->SetOpenValves(store_.settings.OpenClapans);
  BuildWindow();
  InstallMeterWrites();
  InstallMeterList();
  InstallWindowCommands();
  InstallCalibrationFile();
  InstallSensorsMenu();
  InstallSetupMenu();
  InstallCompensationMenu();
  InstallOperatorTools();
  InstallSequence();
  InstallCloseItem();
  // With key fobs on, a fob press starts ramp 1 from the first.
  if (store_.settings.UseBrelok) SetKeyFobTarget(ButtonStartRampa1);
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
  // Settings and the button switch are handed over before Start, so that the link does not begin
  // its work with other values.
  link_ = std::make_unique<gasstand::KapriumLink>(this, options_.make, options_.timing);
  link_->SetSettings(store_.link);
  link_->SetButtonSwitch(store_.settings.EnableKapriumButtons);
  link_->Start();
  // Brings the stand to its stopped state and, by the same call, sets the valve frames and the
  // diagram to match it.
  SetOutputWord(gasstand::kRampsStoppedWord);
  PageControl1->setCurrentIndex(0);
  ShowStageText("Рампы остановлены...");
  StatusPanels[1]->setText(U("Оператор: " + store_.settings.GetOperator()));
  // The subscriber only posts a call, whatever thread it is called on, because widgets may be
  // touched on the window's thread alone. Since the window is the context object, Qt drops calls
  // still queued when it is destroyed.
  listening_ = radio::ReceivedPacketFanOut().Subscribe(ring_, [this] {
    QMetaObject::invokeMethod(this, [this] { TakePackets(); }, Qt::QueuedConnection);
  });
  // An empty name means that the stand was opened without a file, and then the operator may have
  // to be chosen. The question is queued so that the constructor ends and OpenIrbasStend shows the
  // window before a modal dialog appears.
  if (file_name_.empty()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The test for ParamsIni is needed, since OperatorChoiceDialogs dereferences it without
          // a check of its own.
          if (!store_.settings.SelOperatorOnStart || !ParamsIni) return;
          if (!OperatorChoiceDialogs()) {
            // Without an operator the program started for the stand ends.
            if (parentWidget()) QMetaObject::invokeMethod(parentWidget(), "close", Qt::QueuedConnection);
            close();
          }
        },
        Qt::QueuedConnection);
  }
}

void TIrbasStend::InstallCloseItem() {
  // "Закрыть" ends the file menu, below the items the other installers put there.
  auto* bar = findChild<QMenuBar*>("MainMenu1");
  if (!bar) return;
  for (QAction* a : bar->actions()) {
    // The menu is found by its shown caption, not by an object name. If the caption of the file
    // menu changes, this comparison has to change too, or the item is not added.
    if (!a->menu() || a->text() != U("Файл")) continue;
    a->menu()->addSeparator();
    QAction* item = a->menu()->addAction(U("Закрыть"));
    item->setObjectName("pClose");
    connect(item, &QAction::triggered, this, &QWidget::close);
    return;
  }
}

// SelectOperator runs the choice and calls back for what it needs from the screen: the pick from a
// list, the password check and the status text. Its result is passed on; the constructor takes
// false as "no operator" and closes the window. ParamsIni must not be null.
bool TIrbasStend::OperatorChoiceDialogs() {
  gasstand::OperatorChoice choice;
  choice.choose = [this](const std::vector<std::string>& names, int current) -> std::optional<int> {
    TSelOperator dialog(this);
    for (const std::string& name : names) dialog.ListBox1->addItem(U(name));
    // A negative index means no current operator: no row is preselected and OK is not enabled
    // here.
    if (current >= 0) {
      dialog.ListBox1->setCurrentRow(current);
      dialog.ButtonOK->setEnabled(true);
    }
    // Both a cancelled dialog and an OK without a selected row give no choice, so that -1 is never
    // returned as an index.
    if (foundation::ExecModal(dialog) != kModalOk || dialog.ListBox1->currentRow() < 0) return std::nullopt;
    return dialog.ListBox1->currentRow();
  };
  choice.password_ok = [this](const std::string& expected) {
    TFormPass dialog(this);
    dialog.Password = U(expected);
    return foundation::ExecModal(dialog) == kModalOk;
  };
  choice.status = [this](const std::string& text) { StatusPanels[1]->setText(U(text)); };
  return gasstand::SelectOperator(*ParamsIni, store_.settings, choice);
}

// The subscription goes first, so that no new packet calls are posted while the window is taken
// apart. closeEvent has done the same two steps already when the window was closed, but a window
// deleted by its owner may come here without it.
TIrbasStend::~TIrbasStend() {
  listening_.Reset();
  if (link_) link_->Stop();
  if (IrbasStend == this) IrbasStend = nullptr;
}

// Only column 0 gets items, with row numbers from 1. The other cells have none until SetCell first
// writes to them, and Cell reads such a cell as an empty text. Columns are sized to the captions,
// as no values are there yet.
QTableWidget* TIrbasStend::MakeGrid(QWidget* parent, const char* name, const std::vector<const char*>& columns) {
  auto* grid = new QTableWidget(gasstand::StandRun::kRows, static_cast<int>(columns.size()), parent);
  grid->setObjectName(name);
  QStringList captions;
  for (const char* c : columns) captions << U(c);
  grid->setHorizontalHeaderLabels(captions);
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < grid->rowCount(); ++row) grid->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
  grid->resizeColumnsToContents();
  return grid;
}

// Needs store_, run_ and places_, but not the link, which is made later. The two timers are
// started here and first fire from the event loop.
void TIrbasStend::BuildWindow() {
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);

  auto* left = new QVBoxLayout;
  LabelQCnt = new QLabel(U("0"), this);
  LabelQCnt->setObjectName("LabelQCnt");
  LabelQCnt->setToolTip(U("Обнаружено счетчиков "));
  left->addWidget(LabelQCnt);
  auto* heard = new QGroupBox(U("Доступны по радио"), this);
  auto* heard_layout = new QVBoxLayout(heard);
  StringGridCnt = new QTableWidget(8, 1, heard);
  StringGridCnt->setObjectName("StringGridCnt");
  StringGridCnt->horizontalHeader()->hide();
  StringGridCnt->verticalHeader()->hide();
  StringGridCnt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  heard_layout->addWidget(StringGridCnt);
  left->addWidget(heard, 1);
  auto* show = new QGroupBox(U("Показать"), this);
  auto* show_layout = new QHBoxLayout(show);
  EditFrom = new QLineEdit(U(store_.window.From), show);
  EditFrom->setObjectName("EditFrom");
  EditTo = new QLineEdit(U(store_.window.To), show);
  EditTo->setObjectName("EditTo");
  foundation::KeepEditTextWhole(EditFrom);
  foundation::KeepEditTextWhole(EditTo);
  show_layout->addWidget(EditFrom);
  show_layout->addWidget(EditTo);
  left->addWidget(show);
  body->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* env = new QHBoxLayout;
  // The edit helper leaves the caption it made last in this variable. LabelPressIzb is taken from
  // it, so that line must directly follow the creation of EditPressIzb; another field put between
  // them would hide the wrong caption.
  QLabel* last_label = nullptr;
  auto edit = [&](const char* name, const char* label, const std::string& text) {
    last_label = new QLabel(U(label), this);
    env->addWidget(last_label);
    auto* e = new QLineEdit(U(text), this);
    e->setObjectName(name);
    // However narrow the window, the box shows its value whole.
    foundation::KeepEditTextWhole(e);
    env->addWidget(e);
    return e;
  };
  EditPartiya = edit("EditPartiya", "Партия", store_.settings.GetBatch());
  EditTemperature = edit("EditTemperature", "Токр,°C", gasstand::ShownNumber(store_.settings.Temperature, 1));
  EditPressure = edit("EditPressure", "P окр,мм рт.ст.", gasstand::ShownNumber(store_.settings.Pressure, 1));
  EditPressIzb = edit("EditPressIzb", "P изб,мм рт.ст.", gasstand::ShownNumber(store_.settings.PressureIzb, 1));
  // The excess pressure shows or hides with its caption.
  LabelPressIzb = last_label;
  LabelPressIzb->setObjectName("LabelPressIzb");
  EditPressIzb->setVisible(store_.window.ShowPressureIzb);
  LabelPressIzb->setVisible(store_.window.ShowPressureIzb);
  EditType = edit("EditType", "Тип", store_.settings.GetMeterType());
  // Until the operator has looked at the ambient values, "Задайте !" blinks.
  LabelUserData = new QLabel(U("Задайте !"), this);
  LabelUserData->setObjectName("LabelUserData");
  env->addWidget(LabelUserData);
  SpeedButtonCompensation = new QPushButton(U("Компенсация\nатм.давления"), this);
  SpeedButtonCompensation->setObjectName("SpeedButtonCompensation");
  env->addWidget(SpeedButtonCompensation);
  // textEdited fires for the user's typing but not for setText. The automatic increment in
  // IncrementBatchNumber therefore does not mark its own number as typed.
  connect(EditPartiya, &QLineEdit::textEdited, this, [this] { batch_typed_ = true; });
  right->addLayout(env);
  PanelInfo = new QLabel(this);
  PanelInfo->setObjectName("PanelInfo");
  QFont big = PanelInfo->font();
  big.setPointSize(big.pointSize() + 6);
  PanelInfo->setFont(big);
  PanelInfo->setVisible(store_.window.PanelInfo);
  auto* info_row = new QHBoxLayout;
  info_row->addWidget(PanelInfo, 1);
  PanelRest = new QLabel(U("Осталось 00:00"), this);
  PanelRest->setObjectName("PanelRest");
  PanelRest->hide();  // shown while a ramp runs
  PanelTestRepeat = new QLabel(U("Повторов"), this);
  PanelTestRepeat->setObjectName("PanelTestRepeat");
  PanelTestRepeat->hide();
  info_row->addWidget(PanelRest);
  info_row->addWidget(PanelTestRepeat);
  right->addLayout(info_row);
  PanelLoaded = new QFrame(this);
  PanelLoaded->setObjectName("PanelLoaded");
  PanelLoaded->hide();
  right->addWidget(PanelLoaded);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  const std::string ramp_text = store_.settings.GetRampText();
  // Both ramp pages come from the same code, and object names differ by the ending 1 or 2. The
  // loop ends by storing the widgets in the members of its ramp, which the rest of the class uses.
  for (int ramp = 1; ramp <= 2; ++ramp) {
    auto* page = new QWidget(PageControl1);
    page->setObjectName(ramp == 1 ? "TabSheetRampa1" : "TabSheetRampa2");
    auto* layout = new QVBoxLayout(page);
    QTableWidget* grid = MakeGrid(page, ramp == 1 ? "StringGrid1" : "StringGrid2", kRampColumns);
    layout->addWidget(grid, 1);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
      auto* b = new QPushButton(U(caption), page);
      b->setObjectName(QString(name) + QString::number(ramp));
      row->addWidget(b);
      return b;
    };
    QPushButton* start = button("ButtonStartRampa", "Старт");
    QPushButton* stop = button("ButtonStopRampa", "Стоп");
    QPushButton* clear = button("ButtonClearRampa", "Очистить");
    // Start waits for ramp_changed to report a ramp that can start, and Stop for SetRampButtons at
    // the beginning of a run.
    start->setEnabled(false);
    stop->setEnabled(false);
    auto* temp = new QGroupBox(U("Температура Рампа " + ramp_text + (ramp == 1 ? ".1" : ".2")), page);
    auto* temp_layout = new QHBoxLayout(temp);
    auto* label = new QLabel(temp);
    label->setObjectName(ramp == 1 ? "LabelTemp1" : "LabelTemp2");
    temp_layout->addWidget(label);
    row->addWidget(temp);
    auto* corr = new QCheckBox(U("Записывать коррекцию в счётчики"), page);
    corr->setObjectName(QString("CheckBoxCorrToCnt%1").arg(ramp));
    corr->setChecked(store_.settings.EnableCorrToCnt);
    row->addWidget(corr);
    (ramp == 1 ? CheckBoxCorrToCnt1 : CheckBoxCorrToCnt2) = corr;
    row->addStretch();
    layout->addLayout(row);
    PageControl1->addTab(page, U("Рампа " + ramp_text + (ramp == 1 ? ".1" : ".2")));
    // The ramp number is captured by value, because the loop variable no longer exists when the
    // button is clicked.
    connect(start, &QPushButton::clicked, this, [this, ramp] { StartRamp(ramp); });
    connect(stop, &QPushButton::clicked, this, [this, ramp] { StopRamp(ramp); });
    connect(clear, &QPushButton::clicked, this, [this, ramp] { ClearRamp(ramp); });
    for (QPushButton* b : {start, stop}) {
      b->setContextMenuPolicy(Qt::CustomContextMenu);
      // A right-button press makes the button the key-fob target.
      connect(b, &QPushButton::customContextMenuRequested, this, [this, b] { SetKeyFobTarget(b); });
    }
    if (ramp == 1) {
      TabSheetRampa1 = page, StringGrid1 = grid, LabelTemp1 = label;
      ButtonStartRampa1 = start, ButtonStopRampa1 = stop, ButtonClearRampa1 = clear;
    } else {
      TabSheetRampa2 = page, StringGrid2 = grid, LabelTemp2 = label;
      ButtonStartRampa2 = start, ButtonStopRampa2 = stop, ButtonClearRampa2 = clear;
    }
  }
  TabSheetKaprium = new QWidget(PageControl1);
  TabSheetKaprium->setObjectName("TabSheetKaprium");
  PageControl1->addTab(TabSheetKaprium, U("Стенд KAPRIUM"));
  BuildDiagram();
  TabSheetPodrobno = new QWidget(PageControl1);
  TabSheetPodrobno->setObjectName("TabSheetPodrobno");
  auto* details = new QVBoxLayout(TabSheetPodrobno);
  PageControlPodrobno = new QTabWidget(TabSheetPodrobno);
  details->addWidget(PageControlPodrobno);
  StringGridAddQmax = MakeGrid(PageControlPodrobno, "StringGridAddQmax", kDetailColumns);
  StringGridAdd02Qmax = MakeGrid(PageControlPodrobno, "StringGridAdd02Qmax", kDetailColumns);
  StringGridAddQmin = MakeGrid(PageControlPodrobno, "StringGridAddQmin", kDetailColumns);
  StringGridCorr = MakeGrid(PageControlPodrobno, "StringGridCorr", kCorrColumns);
  PageControlPodrobno->addTab(StringGridAddQmax, U("Подробно Qmax"));
  PageControlPodrobno->addTab(StringGridAdd02Qmax, U("Подробно 0,2 Qmax"));
  PageControlPodrobno->addTab(StringGridAddQmin, U("Подробно Qmin"));
  {
    // The correction grid under its group header: the sections above the
    // columns of Qmax, 0.2 Qmax and Qmin are as wide as their five columns.
    auto* page = new QWidget(PageControlPodrobno);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(0);
    HeaderControlCorrDown = new QWidget(page);
    HeaderControlCorrDown->setObjectName("HeaderControlCorrDown");
    HeaderControlCorrDown->setFixedHeight(22);
    const char* const groups[] = {"", "", "Расход Qmax,%", "Расход 0,2 Qmax,%", "Расход QMin,%"};
    // The first two labels are blank and stand over the number and the serial. The state column at
    // the right has no label above it.
    for (size_t i = 0; i < CorrGroups.size(); ++i) {
      CorrGroups[i] = new QLabel(U(groups[i]), HeaderControlCorrDown);
      CorrGroups[i]->setAlignment(Qt::AlignCenter);
      CorrGroups[i]->setFrameShape(QFrame::Panel);
    }
    layout->addWidget(HeaderControlCorrDown);
    // MakeGrid gave the grid the tab control as its parent. It moves to the new page, so that it
    // shares one layout with the header labels above it.
    StringGridCorr->setParent(page);
    layout->addWidget(StringGridCorr, 1);
    PageControlPodrobno->addTab(page, U("Коррекция"));
    connect(StringGridCorr->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { FitCorrColumns(); });
    // The signal connected above reports only later width changes, so the first alignment is done
    // by hand.
    FitCorrColumns();
  }
  auto* messages = new QWidget(PageControlPodrobno);
  auto* messages_layout = new QVBoxLayout(messages);
  LabelDebugRamp = new QLabel(messages);
  ListBoxDebug = new QListWidget(messages);
  ListBoxDebug->setObjectName("ListBoxDebug");
  messages_layout->addWidget(LabelDebugRamp);
  messages_layout->addWidget(ListBoxDebug, 1);
  PageControlPodrobno->addTab(messages, U("Сообщения"));
  PageControl1->addTab(TabSheetPodrobno, U("Подробно"));
  right->addWidget(PageControl1, 1);
  body->addLayout(right, 1);

  // Without the stand picture the diagram page is not shown.
  const bool picture = foundation::LoadPictureFile(ProgramFolder + "BMP/Kaprium.bmp", PanelStend->picture);
  // Only the tab is hidden. The valve frames and the diagram exist in either case, so
  // SetOutputWord and UpdateDiagram work without the picture.
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetKaprium), picture && store_.window.PanelKAPRIUM);
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetPodrobno), store_.window.Podrobno);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // Panel 0 carries the stage text, panel 1 the operator or a pressed stand button, and panel 2,
  // which takes the remaining width, the link's text.
  const int widths[3] = {500, 200, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[static_cast<size_t>(i)] = new QLabel(StatusBar1);
    StatusPanels[static_cast<size_t>(i)]->setMinimumWidth(widths[i]);
    StatusBar1->addWidget(StatusPanels[static_cast<size_t>(i)], i == 2 ? 1 : 0);
  }
  auto shape = [&](const char* name) {
    auto* s = new QLabel(U(name), StatusBar1);
    s->setObjectName(QString("Shape") + name);
    s->setAutoFillBackground(true);
    // Both lamps begin red, as not connected, and turn lime when PortState or ControllerState
    // reports success.
    s->setStyleSheet("background-color: red; color: white;");
    s->setToolTip(U(name));
    StatusBar1->addPermanentWidget(s);
    return s;
  };
  ShapeCom = shape("COM");
  ShapeKaprium = shape("KAPRIUM");
  outer->addWidget(StatusBar1);

  for (QTableWidget* grid : {StringGridAddQmax, StringGridAdd02Qmax, StringGridAddQmin})
    grid->setItemDelegate(new StandCellDelegate(grid, [](int, int column, const std::string& text, bool selected) {
      return gasstand::DetailCellLook(column, text, selected);
    }));
  StringGridCorr->setItemDelegate(new StandCellDelegate(StringGridCorr, [](int, int column, const std::string& text, bool selected) {
    return gasstand::CorrCellLook(column, text, selected);
  }));
  for (int ramp = 1; ramp <= 2; ++ramp) {
    QTableWidget* grid = ramp == 1 ? StringGrid1 : StringGrid2;
    grid->setItemDelegate(new StandCellDelegate(
        grid,
        [this, ramp](int row, int column, const std::string& text, bool selected) {
          // places_->Run is one set of records used for either ramp. The switched-off mark is
          // therefore shown only on the ramp that is running now; otherwise the same rows of the
          // other ramp would show it as well.
          const bool active = run_->state != 0 && run_->ramp1 == (ramp == 1);
          const bool failure = places_->Place(ramp, row).FailureMark != 0;
          return gasstand::RampCellLook(column, text, selected, failure, active && places_->Run(row).SwitchedOff);
        },
        [this, ramp](QPainter& painter, const QRect& cell, int row, int column) {
          // The square belongs to the number column, and a ramp has places 0 to 7 only, so other
          // rows must not reach Place.
          if (column != 0 || row < 0 || row > 7) return;
          PaintValveSquare(painter, cell, places_->Place(ramp, row));
        }));
  }
  StringGridCnt->setItemDelegate(new StandCellDelegate(
      StringGridCnt,
      [this](int row, int, const std::string& text, bool selected) {
        // A grid row is taken as the table record of the same index. A row outside the table falls
        // back to record 0, which keeps the index within the array.
        const gasstand::METER_RECORD& record = table_->Records[row >= 0 && row < gasstand::kMeterTableSize ? row : 0];
        return gasstand::RadioListCellLook(text, selected, record.Lifetime, record.ReplacementSerial != 0);
      },
      [this](QPainter& painter, const QRect& cell, int row, int) {
        if (row < 0 || row >= gasstand::kMeterTableSize) return;
        const gasstand::METER_RECORD& record = table_->Records[row];
        if (record.Serial == 0) return;
        // Only the picture is used from this second look; the colours came from the first
        // callback. The fixed text "-" serves just to fill the parameter.
        PaintHeardPicture(painter, cell.topLeft() + QPoint(1, 1),
                          gasstand::RadioListCellLook("-", false, record.Lifetime, record.ReplacementSerial != 0).picture);
      }));

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { TickList(); });
  Timer1->start();
  TimerRampa = new QTimer(this);
  TimerRampa->setInterval(500);
  connect(TimerRampa, &QTimer::timeout, this, [this] { TickRampa(); });
  TimerRampa->start();
  resize(1200, 760);
}

void TIrbasStend::PaintValveSquare(QPainter& painter, const QRect& cell, const gasstand::RAMP_PLACE& place) {
  // A place whose valve was commanded: green once the supply is allowed,
  // red while it is awaited.
  if (place.ValveCommandTime == 0) return;
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(place.SupplyAllowedTime != 0 ? QColor(0, 255, 0) : QColor(255, 0, 0));
  painter.drawRect(cell.left() + 2, cell.top() + 2, 8, 8);
}

void TIrbasStend::BuildDiagram() {
  auto* layout = new QVBoxLayout(TabSheetKaprium);
  PanelStend = new StandDiagram(TabSheetKaprium);
  layout->addWidget(PanelStend);
  // The pressure graph under the diagram, with its own kept settings.
  PanelGraph = new QWidget(TabSheetKaprium);
  PanelGraph->setObjectName("PanelGraph");
  auto* graph_layout = new QVBoxLayout(PanelGraph);
  graph_layout->setContentsMargins(0, 0, 0, 0);
  FrameGraph = new TFrameGraph(PanelGraph);
  FrameGraph->setObjectName("FrameGraphGazStend");
  graph_layout->addWidget(FrameGraph);
  PanelGraph->setMinimumHeight(120);
  layout->addWidget(PanelGraph);
  if (ParamsIni) FrameGraph->LoadSettings("GraphGazStend", ParamsIni);
  // The index in Valves is the bit number in the output word, and SetOutputWord, CloseValveByFrame
  // and OpenValvesAt rely on that. Frames stand eight to a row: bit 9 is put at (140, 360).
  for (int bit = 0; bit < gasstand::kValveFrames; ++bit) {
    auto* frame = new TFrameKlapan(PanelStend, U(gasstand::kValveFrameNames[static_cast<size_t>(bit)]));
    frame->move(30 + (bit % 8) * 110, 300 + (bit / 8) * 60);
    frame->SetMouseDown([this](TFrameKlapan& f, Qt::MouseButton, int, int) { CloseValveByFrame(f); });
    Valves[static_cast<size_t>(bit)] = frame;
  }
  for (int i = 0; i < 16; ++i) {
    // Ramp 1 has places 1 to 8 and ramp 2 places 21 to 28: index 7 gives 8, index 8 gives 21 and
    // index 15 gives 28. UpdateDiagram uses the same split at index 8.
    const int place = i < 8 ? i + 1 : 21 + (i - 8);
    auto* frame = new TFrameRCnt(PanelStend, place);
    frame->move(i < 8 ? 30 + i * 45 : 470 + (i - 8) * 45, 440);
    PlaceFrames[static_cast<size_t>(i)] = frame;
  }
  // Images are numbered from 1 as in their names, so element 0 is passed over. UpdateDiagram uses
  // the same range.
  for (int i = 1; i <= 13; ++i) {
    auto* image = new QLabel(QString("I%1").arg(i), PanelStend);
    image->setObjectName(QString("Image%1").arg(i));
    image->setGeometry(20 + (i - 1) * 66, 260, 30, 20);
    image->setStyleSheet("background-color: #c0c0ff;");
    Images[static_cast<size_t>(i)] = image;
  }
  ShapeKolokol = new QLabel(U("Колокол"), PanelStend);
  ShapeKolokol->setObjectName("ShapeKolokol");
  ShapeKolokol->move(700, 490);
  ShapeDD = new QLabel(U("ДД"), PanelStend);
  ShapeDD->setObjectName("ShapeDD");
  ShapeDD->move(800, 490);
  auto* popup = new QMenu(this);
  mManual = popup->addAction(U("Разрешить ручное управление"));
  mManual->setObjectName("mManual");
  mManual->setCheckable(true);
  pmProfil = popup->addMenu(U("Профили"));
  // Entry 10 is the same rest word as entry 0 and has no item of its own;
  // every item carries its entry as its tag.
  for (int entry = 0; entry < gasstand::kStandProfileCount; ++entry) {
    if (entry == gasstand::kStandProfileCount / 2) continue;
    QAction* item = pmProfil->addAction(U(gasstand::StandProfileName(entry)));
    item->setData(entry);
    connect(item, &QAction::triggered, this, [this, entry] {
      // Without the manual mode the profile items can still be clicked but leave the valves as
      // they are.
      if (mManual->isChecked()) SelectProfile(entry);
    });
  }
  PanelStend->menu = [popup](const QPoint& at) { popup->popup(at); };
  PanelStend->clicked = [this](int x, int y) { OpenValvesAt(x, y); };
}

// Sends the word to the link and shows the frames of its set bits: 0x0005 shows frames 0 and 2 and
// hides the others. UpdateDiagram comes last because it reads the valve state back from the
// frames.
void TIrbasStend::SetOutputWord(uint16_t word) {
  link_->SetOutputWord(word);
  for (int bit = 0; bit < gasstand::kValveFrames; ++bit)
    Valves[static_cast<size_t>(bit)]->setVisible((word >> bit) & 1);
  UpdateDiagram();
}

void TIrbasStend::SelectProfile(int entry) {
  // An entry that has no word leaves the outputs unchanged.
  if (const std::optional<uint16_t> word = gasstand::StandProfileWord(entry)) SetOutputWord(*word);
}

// A click on a shown valve frame closes that valve, in manual mode only. The frame is identified
// by its address, and its index gives the bit to clear.
void TIrbasStend::CloseValveByFrame(TFrameKlapan& frame) {
  if (!mManual->isChecked()) return;
  for (int bit = 0; bit < gasstand::kValveFrames; ++bit) {
    if (Valves[static_cast<size_t>(bit)] != &frame) continue;
    frame.hide();
    // Clears one bit and keeps the others: with bit 1, the word 0x0007 becomes 0x0005.
    link_->SetOutputWord(static_cast<uint16_t>(link_->OutputWord() & ~(1u << bit)));
    break;
  }
  UpdateDiagram();
}

// The counterpart of CloseValveByFrame. A hidden frame gets no mouse events, so a click on a
// closed valve reaches the diagram, and the point has to be compared with the frames here.
void TIrbasStend::OpenValvesAt(int x, int y) {
  if (!mManual->isChecked()) return;
  uint16_t word = link_->OutputWord();
  for (int bit = 0; bit < gasstand::kValveFrames; ++bit) {
    // The search does not stop at the first hit: if several frames cover the point, their bits are
    // gathered and sent as one word.
    if (!PointInControl(*Valves[static_cast<size_t>(bit)], x, y)) continue;
    Valves[static_cast<size_t>(bit)]->show();
    word = static_cast<uint16_t>(word | (1u << bit));
  }
  link_->SetOutputWord(word);
  UpdateDiagram();
}

void TIrbasStend::UpdateDiagram() {
  // The valve word is rebuilt from the frames. The test is isHidden and not isVisible, because
  // isVisible is also false for a frame whose tab page is not on screen, and the diagram would
  // then come out as if the valves were closed.
  uint16_t shown = 0;
  for (int bit = 0; bit < gasstand::kValveFrames; ++bit)
    if (!Valves[static_cast<size_t>(bit)]->isHidden()) shown = static_cast<uint16_t>(shown | (1u << bit));
  const gasstand::DiagramView view = gasstand::ComputeDiagram(shown);
  PanelStend->segments = view.segments;
  for (int i = 1; i <= 13; ++i) Images[static_cast<size_t>(i)]->setVisible(view.images[static_cast<size_t>(i)]);
  ShapeKolokol->setVisible(view.kolokol);
  ShapeDD->setVisible(view.dd);
  for (int i = 0; i < 16; ++i) PlaceFrames[static_cast<size_t>(i)]->setVisible(i < 8 ? view.ramp1_frames : view.ramp2_frames);
  // Valve frames 0 to 2, when shown, are brought in front of their sibling widgets on the diagram,
  // which might otherwise cover them.
  for (int bit = 0; bit < 3; ++bit)
    if (!Valves[static_cast<size_t>(bit)]->isHidden()) Valves[static_cast<size_t>(bit)]->raise();
  PanelStend->update();
}

void TIrbasStend::FitCorrColumns() {
  QHeaderView* header = StringGridCorr->horizontalHeader();
  auto width = [&](int from, int to) {
    int sum = 0;
    for (int c = from; c <= to; ++c) sum += header->sectionSize(c);
    return sum;
  };
  // First and last grid column under each header label. The ranges must match kCorrColumns.
  const int spans[5][2] = {{0, 0}, {1, 1}, {2, 6}, {7, 11}, {12, 16}};
  // Starts at the grid's frame width, since its columns begin inside the frame. With a frame of 1
  // and columns 0 and 1 being 30 and 80 wide, the third label starts at 111.
  int x = StringGridCorr->frameWidth();
  for (size_t i = 0; i < CorrGroups.size(); ++i) {
    const int w = width(spans[i][0], spans[i][1]);
    CorrGroups[i]->setGeometry(x, 0, w, HeaderControlCorrDown->height());
    x += w;
  }
}

// A number outside the diagram counts as not shown, and the range test keeps the bitset index
// valid.
bool TIrbasStend::SegmentShown(int segment) const {
  return segment >= 0 && segment < gasstand::kPipeSegments && PanelStend->segments[static_cast<size_t>(segment)];
}

QTableWidget* TIrbasStend::Grid(StandGrid grid) const {
  switch (grid) {
    case StandGrid::Ramp1: return StringGrid1;
    case StandGrid::Ramp2: return StringGrid2;
    case StandGrid::DetailQmax: return StringGridAddQmax;
    case StandGrid::Detail02Qmax: return StringGridAdd02Qmax;
    case StandGrid::DetailQmin: return StringGridAddQmin;
    case StandGrid::Corr: return StringGridCorr;
  }
  return StringGrid1;
}

// Takes column before row, while the Qt calls inside take row before column. A position outside
// the grid is ignored without a message; a cell without an item gets one on its first write.
void TIrbasStend::SetCell(StandGrid grid, int column, int row, const std::string& text) {
  QTableWidget* g = Grid(grid);
  if (row < 0 || row >= g->rowCount() || column < 0 || column >= g->columnCount()) return;
  if (QTableWidgetItem* item = g->item(row, column))
    item->setText(U(text));
  else
    g->setItem(row, column, new QTableWidgetItem(U(text)));
}

std::string TIrbasStend::Cell(StandGrid grid, int column, int row) const {
  const QTableWidgetItem* item = Grid(grid)->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

void TIrbasStend::ShowPlace(int ramp, int n) {
  const std::array<std::string, 7> texts = gasstand::PlaceRowTexts(places_->Place(ramp, n));
  // Column 0 is left out because it holds the row number, and columns 7 and up because they belong
  // to the run's results.
  for (int c = 1; c < 7; ++c) SetCell(ramp == 1 ? StandGrid::Ramp1 : StandGrid::Ramp2, c, n, texts[static_cast<size_t>(c)]);
}

std::string TIrbasStend::ShownFrom() const { return EditFrom->text().toStdString(); }
std::string TIrbasStend::ShownTo() const { return EditTo->text().toStdString(); }

void TIrbasStend::MeterListChanged() {
  // A small adapter through which FillMeterSerialGrid writes to the Qt table without knowing it.
  // setItem deletes the item that was in the cell, so refilling the list does not leak.
  struct Grid final : gasstand::MeterSerialGrid {
    QTableWidget* grid;
    void SetRowCount(int rows) override { grid->setRowCount(rows); }
    void SetSerialCell(int row, const std::string& text, intptr_t) override {
      grid->setItem(row, 0, new QTableWidgetItem(U(text)));
    }
  } grid;
  grid.grid = StringGridCnt;
  gasstand::FillMeterSerialGrid(*table_, grid);
  LabelQCnt->setText(QString::number(gasstand::CountMeterRecords(*table_)));
}

bool TIrbasStend::KeyFobTargetEnabled() const { return KeyFobTarget && KeyFobTarget->isEnabled(); }

void TIrbasStend::ClickKeyFobTarget() {
  // Clears the remembered Ctrl, Shift and Alt state, or StartRamp and StopRamp could take a fob
  // press for a Ctrl click that only moves the target. Qt's click() does nothing on a disabled
  // button.
  ShiftState = 0;
  if (KeyFobTarget) KeyFobTarget->click();
}

void TIrbasStend::DebugLine(const std::string& line) { ListBoxDebug->addItem(U(line)); }

void TIrbasStend::PlayPacketSound() { PlayWave("Packet.wav"); }

void TIrbasStend::KeyFobPressed(const std::string& text) {
  if (KapriumSensors) KapriumSensors->ShowKeyFobPress(text);
}

void TIrbasStend::LinkText(int, const std::string& text) {
  // The link's notifications, here and in the four methods below, are posted to the window's event
  // queue, and the widgets are touched there. The text is captured by copy, as the caller's string
  // may be gone by then.
  QMetaObject::invokeMethod(this, [this, text] { StatusPanels[2]->setText(U(text)); }, Qt::QueuedConnection);
}

void TIrbasStend::PortState(bool open) {
  QMetaObject::invokeMethod(
      this,
      [this, open] {
        ShapeCom->setStyleSheet(open ? "background-color: lime;" : "background-color: red; color: white;");
        ShapeCom->setToolTip(U(open ? "COM открыт..." : "Не удаётся открыть COM..."));
      },
      Qt::QueuedConnection);
}

void TIrbasStend::ControllerState(bool ok) {
  QMetaObject::invokeMethod(
      this,
      [this, ok] {
        ShapeKaprium->setStyleSheet(ok ? "background-color: lime;" : "background-color: red; color: white;");
        ShapeKaprium->setToolTip(U(ok ? "KAPRIUM подключен..." : "KAPRIUM недоступен..."));
      },
      Qt::QueuedConnection);
}

void TIrbasStend::StandStart(int ramp) {
  QMetaObject::invokeMethod(
      this,
      [this, ramp] {
        ShowButtonText(ramp == 1 ? "Кнопка СТАРТ1" : "Кнопка СТАРТ2");
        // Tested when the posted call runs, not when the button was pressed, so that a start
        // meanwhile counts. A running calibration makes the press show its text only, without the
        // question that StartRamp would ask.
        if (run_->state != 0) return;
        // The stand's button must start the ramp outright, so keys held at the keyboard must not
        // turn it into a target change or a request for repeats.
        ShiftState = 0;
        StartRamp(ramp);
      },
      Qt::QueuedConnection);
}

void TIrbasStend::StandStop() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        ShowButtonText("Кнопка СТОП");
        // The stand has one stop signal for both ramps; the ramp to stop is taken from the run
        // itself.
        if (run_->state != 0) StopRamp(run_->ramp1 ? 1 : 2);
      },
      Qt::QueuedConnection);
}

void TIrbasStend::ShowButtonText(const std::string& text) {
  StatusPanels[1]->setText(U(text));
  // Counted down by TickRampa at 500 ms a tick, so five ticks keep the text for about 2.5 seconds.
  button_text_ticks_ = 5;
}

void TIrbasStend::TickRampa() {
  // The first test stops the count at 0, so the panel is cleared once, on the tick from 1 to 0,
  // and texts written there later by others stay.
  if (button_text_ticks_ > 0 && --button_text_ticks_ == 0) StatusPanels[1]->clear();
  BlinkReminder();
  TimerRampaTimer();
}

void TIrbasStend::TickList() {
  // An expired record changes the rows, so the list is filled again. A meter that has only fallen
  // silent changes just the picture in its cell, for which a repaint is enough.
  if (gasstand::ExpireMeterRecord(*table_)) MeterListChanged();
  if (gasstand::MarkSilentMeters(*table_)) StringGridCnt->viewport()->update();
}

void TIrbasStend::ShowRampTemperatures(bool linked, double t1, double t2) {
  // Yellow without a link (the sequence then takes 20 °C), red outside
  // 15..25 °C, black otherwise.
  for (const auto& [label, t] : {std::pair{LabelTemp1, t1}, std::pair{LabelTemp2, t2}}) {
    // The missing link is tested first and overrides the range. Exactly 15.0 and 25.0 still count
    // as within it; 25.1 is shown red.
    const char* colour = !linked ? "#ffff00" : (t < 15.0 || t > 25.0) ? "#ff0000" : "#000000";
    label->setText(U(gasstand::ShownNumber(t, 1) + " °C"));
    label->setStyleSheet(QString("color: %1;").arg(colour));
  }
}

// Takes the ring until it is empty, as several packets may have come in before one posted call
// runs. The calls posted for the others then find nothing and return.
void TIrbasStend::TakePackets() {
  BUFFER_PACKET packet;
  while (ring_.Pop(packet)) run_->HandleMeterPacket(packet);
}

void TIrbasStend::ShowStageText(const std::string& text) {
  std::string shown = text;
  // The ramp is named only while the state is not 0, so a caller that reports a stop must reset
  // the state first.
  if (run_->state != 0) shown = (run_->ramp1 ? "Рампа 1: " : "Рампа 2: ") + text;
  StatusPanels[0]->setText(U(shown));
  StatusPanels[0]->setToolTip(QString());  // no file named there any more
  PanelInfo->setText(U(shown));
}

// Returns an empty text when all three numbers were accepted, otherwise the message for the first
// refused one. Valid fields are stored even if another is refused: with temperature "abc" and
// pressure "760" the pressure is taken and the temperature stays. StartRamp therefore tries it on
// a copy first, while closeEvent ignores the message and saves what was valid.
std::string TIrbasStend::ReadEnvironmentEdits(gasstand::STAND_SETTINGS& settings) const {
  // A value that is no number of its field is refused with its range and
  // the record keeps the value before.
  struct Field {
    QLineEdit* edit;
    double min, max;
    double* value;
  };
  const Field fields[] = {{EditTemperature, -100.0, 100.0, &settings.Temperature},
                          {EditPressure, 0.0, 2000.0, &settings.Pressure},
                          {EditPressIzb, -2000.0, 100000.0, &settings.PressureIzb}};
  std::string refusal;
  for (const Field& f : fields) {
    const std::string text = f.edit->text().trimmed().toStdString();
    if (const std::optional<double> v = foundation::ReadFieldDecimal(text, f.min, f.max))
      *f.value = *v;
    else if (refusal.empty())
      refusal = foundation::FieldRangeMessage(text, f.min, f.max, 1);
  }
  settings.SetBatch(EditPartiya->text().toStdString());
  return refusal;
}

void TIrbasStend::IncrementBatchNumber() {
  // A batch number typed by hand is left as it is for one call and the mark is dropped; the next
  // call without new typing counts up from it.
  if (batch_typed_) {
    batch_typed_ = false;
    return;
  }
  EditPartiya->setText(U(gasstand::IncrementBatchText(EditPartiya->text().toStdString())));
}

void TIrbasStend::SetKeyFobTarget(QPushButton* button) {
  // There is at most one highlight, so the old one goes before a new one is made. Deleting a null
  // pointer is allowed, which covers the first call.
  delete KeyFobShape;
  KeyFobShape = nullptr;
  KeyFobTarget = button;
  // The target is set even with key fobs off; only the highlight is left out.
  if (!button || !store_.settings.UseBrelok) return;
  KeyFobShape = new QFrame(button->parentWidget());
  KeyFobShape->setObjectName("KeyFobShape");
  // The frame stands out by 8 pixels at the sides and 4 above and below: a button of 80 x 24 at
  // (100, 50) gets a frame of 96 x 32 at (92, 46). Being a newer sibling it would cover the
  // button, hence the raise() below.
  KeyFobShape->setGeometry(button->x() - 8, button->y() - 4, button->width() + 16, button->height() + 8);
  KeyFobShape->setStyleSheet("background-color: #80ff80; border: 1px solid #008000; border-radius: 6px;");
  KeyFobShape->show();
  button->raise();
}

// Start and Clear are opposite to Stop. Clear also decides whether the places may be edited,
// through the editable hook set in the constructor.
void TIrbasStend::SetRampButtons(int ramp, bool running) {
  (ramp == 1 ? ButtonStartRampa1 : ButtonStartRampa2)->setEnabled(!running);
  (ramp == 1 ? ButtonClearRampa1 : ButtonClearRampa2)->setEnabled(!running);
  (ramp == 1 ? ButtonStopRampa1 : ButtonStopRampa2)->setEnabled(running);
}

void TIrbasStend::StartRamp(int ramp) {
  IncrementBatchNumber();
  QPushButton* start = ramp == 1 ? ButtonStartRampa1 : ButtonStartRampa2;
  // A Ctrl click starts nothing; it makes this button the one that the key fob presses. StopRamp
  // does the same for Stop.
  if (ShiftState & kCtrlBit) {
    ShiftState = 0;
    SetKeyFobTarget(start);
    return;
  }
  // A ramp with no meter in its first place does not start.
  if (places_->Place(ramp, 0).Serial == 0) return;
  {
    // The run takes the ambient values the operator typed: a refused one
    // starts nothing.
    gasstand::STAND_SETTINGS check = store_.settings;
    const std::string refusal = ReadEnvironmentEdits(check);
    if (!refusal.empty()) {
      foundation::MessageBoxCaption("Внимание", refusal, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  if (run_->state != 0) {
    DialogRequest question;
    question.caption = "Внимание";
    question.text = ramp == 1
                        ? "Сейчас выполняется калибровка...\nОтменить текущую операцию и начать калибровку на рампе 1 ?..."
                        : "Сейчас выполняется калибровка...\nОтменить текущую операцию и начать калибровку рампы 2 ?...";
    question.flags = MB_YESNO | MB_ICONQUESTION;
    if (foundation::RunDialog(question).button != IDYES) return;
    // The run in progress may be on either ramp, the same one included, so its own buttons are
    // reset and not those of the ramp being started.
    const int running = run_->ramp1 ? 1 : 2;
    run_->state = 0;
    SetOutputWord(gasstand::kRampsStoppedWord);
    SetRampButtons(running, false);
    // Sleeping here keeps the event loop from running, so neither timer nor packet handling comes
    // between the stop of the old run and the setup of the new one. The window does not respond
    // for that half second.
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 500) QThread::msleep(20);
  }
  int repeats = 0;
  // Shift and Alt held together ask for a number of repeats. The state is cleared at once, so that
  // the next start is not taken for the same request.
  if ((ShiftState & kShiftBit) && (ShiftState & kAltBit)) {
    ShiftState = 0;
    DialogRequest ask;
    ask.kind = "input";
    ask.caption = "Количество калибровок";
    ask.text = "Введите количество калибровок...";
    ask.value = "3";
    // A text that is no count is refused with the range and asked again;
    // a negative count gives 0, a cancel no repeats.
    for (;;) {
      const DialogAnswer answer = foundation::RunDialog(ask);
      if (answer.button != IDOK) break;
      const std::optional<int64_t> count = foundation::ReadFieldInteger(answer.value, -1000, 1000);
      if (count) {
        // An entry of "-5" gives 0 and "3" gives 3. A cancel leaves the loop with 0 and the
        // calibration still starts; only the repeats are dropped.
        repeats = static_cast<int>(std::max<int64_t>(0, *count));
        break;
      }
      foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, -1000, 1000), MB_OK | MB_ICONERROR);
      ask.value = answer.value;
    }
  }
  run_->ClearResults();
  // The compensation window follows the started ramp's meters afresh.
  if (KapriumPoverka) {
    for (int n = 0; n < 8; ++n) KapriumPoverka->SetPlaceSerial(n, places_->Place(ramp, n).Serial);
    KapriumPoverka->ClearResults();
  }
  ListBoxDebug->clear();
  // Clears from the first result column; the serials and meter data of columns 1 to 6 stay.
  run_->ClearGridFrom(ramp == 1 ? StandGrid::Ramp1 : StandGrid::Ramp2, 7);
  for (int n = 0; n < 8; ++n) {
    // The run keeps the low 24 bits of the serial: 0x01000005 becomes 5. The run records serve
    // both ramps, so the switched-off marks of the last run are cleared here too.
    places_->Run(n).Serial = places_->Place(ramp, n).Serial & 0xFFFFFF;
    places_->Run(n).SwitchedOff = 0;
  }
  run_->ShowRunSerials();
  // The same texts passed the check on the copy above, so the result is not looked at again. Now
  // they go into the kept settings, and the run gets its two copies from there.
  ReadEnvironmentEdits(store_.settings);
  run_->settings = store_.settings;
  run_->run = store_.settings;
  run_->ramp1 = ramp == 1;
  LabelDebugRamp->setText(U(ramp == 1 ? "Рампа 1" : "Рампа 2"));
  SetRampButtons(ramp, true);
  // The next fob press will stop this ramp, and StopRamp then aims at Start of the other one.
  // Pressing in turn thus gives start 1, stop 1, start 2, stop 2 and start 1 again.
  SetKeyFobTarget(ramp == 1 ? ButtonStopRampa1 : ButtonStopRampa2);
  sequence_->runs_left = repeats;
  sequence_->LoadRunMeters();
  // Set last: a state other than 0 marks the run as going, and by then the ramp, settings, repeats
  // and meters must be in place.
  run_->state = 1;
}

void TIrbasStend::StopRamp(int ramp) {
  if (ShiftState & kCtrlBit) {
    ShiftState = 0;
    SetKeyFobTarget(ramp == 1 ? ButtonStopRampa1 : ButtonStopRampa2);
    return;
  }
  // The valves are put to the stopped word before the state and the buttons change.
  SetOutputWord(gasstand::kRampsStoppedWord);
  run_->state = 0;
  SetRampButtons(ramp, false);
  SetKeyFobTarget(ramp == 1 ? ButtonStartRampa2 : ButtonStartRampa1);
  // Comes after the state was set to 0; earlier, ShowStageText would put the ramp's name before
  // the text.
  ShowStageText("Рампы остановлены...");
  StatusPanels[1]->clear();
  PanelTestRepeat->hide();
  // Both check boxes go back to the saved setting, so a tick changed for one run does not carry
  // over to the next.
  for (QCheckBox* check : {CheckBoxCorrToCnt1, CheckBoxCorrToCnt2}) {
    check->setChecked(store_.settings.EnableCorrToCnt);
    check->show();
  }
}

void TIrbasStend::ClearRamp(int ramp) {
  const StandGrid grid = ramp == 1 ? StandGrid::Ramp1 : StandGrid::Ramp2;
  run_->ClearGridFrom(grid, 1);
  for (int n = 0; n < 8; ++n) {
    SetCell(grid, 0, n, std::to_string(n + 1));
    // Assigning a default record empties the place, its serial and its valve times included. With
    // no meter left, Start is disabled below.
    places_->Place(ramp, n) = gasstand::RAMP_PLACE{};
  }
  (ramp == 1 ? ButtonStartRampa1 : ButtonStartRampa2)->setEnabled(false);
  PanelLoaded->hide();
}

void TIrbasStend::keyPressEvent(QKeyEvent* event) {
  // Mouse clicks on Start and Stop read the modifier keys from ShiftState, so it is refreshed at
  // each key press and release that reaches this window. F1 and F2 bring up the ramp pages, and
  // the event is still passed on.
  ShiftState = foundation::KeyboardStateBits(event->modifiers());
  if (event->key() == Qt::Key_F1) PageControl1->setCurrentWidget(TabSheetRampa1);
  if (event->key() == Qt::Key_F2) PageControl1->setCurrentWidget(TabSheetRampa2);
  QWidget::keyPressEvent(event);
}

void TIrbasStend::keyReleaseEvent(QKeyEvent* event) {
  ShiftState = foundation::KeyboardStateBits(event->modifiers());
  QWidget::keyReleaseEvent(event);
}

void TIrbasStend::closeEvent(QCloseEvent* event) {
  // The edits are read into store_ before it is written, and a refused number keeps its former
  // value without a message. Saving comes before the link is stopped, and without a settings file
  // it is left out.
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, this);
    ReadEnvironmentEdits(store_.settings);
    store_.window.From = EditFrom->text().toStdString();
    store_.window.To = EditTo->text().toStdString();
    gasstand::WriteStandSettings(*ParamsIni, store_);
    FrameGraph->SaveSettings("GraphGazStend", ParamsIni);
  }
  listening_.Reset();
  link_->Stop();
  QWidget::closeEvent(event);
}

// When a window is already open it is only brought to the front, and the file name and options
// given are not used. The pointer returned is valid until that window is closed.
TIrbasStend* OpenIrbasStend(QWidget* owner, const std::string& file_name, StandOptions options) {
  if (!IrbasStend) IrbasStend = new TIrbasStend(owner, file_name, std::move(options));
  IrbasStend->show();
  IrbasStend->raise();
  IrbasStend->activateWindow();
  return IrbasStend;
}

}  // namespace gasstand_ui
