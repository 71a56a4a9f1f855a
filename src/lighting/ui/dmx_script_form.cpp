/*
 * Builds and runs a modal editor for DMX scripts, shown as a grid with one column per frame and
 * one row per channel. Pressing a cell records the clicked position and, in a frame column, the
 * current frame; menus, keys, palette and typed text then act on those two. The frame list holds
 * the script and the grid is a view of it, so a flag keeps the program's own cell changes from
 * being taken for typing. A 20 ms timer drives the player, which reaches the controller through
 * the session of the open controller window. FormCreate must follow construction to restore the
 * layout, palette and last script, which are stored again when the window closes.
 */
#include "lighting/ui/dmx_script_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "foundation/color_maths.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "lighting/rdmx_session.h"
#include "lighting/ui/dmx_chan_edit_form.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/dmx_type_form.h"

namespace lighting_ui {

// Points at the editor only while ShowDmxScriptEditor runs it, and is null otherwise.
TFormDmxScript* FormDmxScript = nullptr;

namespace {

constexpr const char* kScriptSection = "FormDmxScript";
constexpr const char* kScriptFilter = "DMX скрипт (*.dst)|*.dst";
constexpr const char* kPaletteFilter = "Файл палитры (*.pal)|*.pal";
// The position in this table is the frame's action code: item k is checked when Action equals k,
// and choosing it passes k to FrameTypeClick. Reordering the texts would attach them to the wrong
// actions.
constexpr const char* kTypeNames[5] = {
    "SET - Применить кадр и выдержать паузу", "TIME - Применить кадр в заданное время",
    "PAUSE - Выдержать паузу и применить кадр", "FADER - Эффект плавного перехода к кадру за время",
    "GOTO - Перейти к другому кадру"};

// Colours are packed with red in the lowest byte, then green, then blue, so 0x0000FF is pure red.
// Colour unpacks that order for Qt and Rgb packs it; Rgb does not clamp, so each component must
// already be 0..255.
QColor Colour(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

// The current frame's column stands out by 32 per component.
uint32_t Shifted(uint32_t c) {
  // Each component moves down by 32 when it is above 32 and up otherwise, so no byte can overflow
  // into its neighbour. The pale yellow 255, 255, 204 becomes 223, 223, 172, while black becomes
  // 32, 32, 32 and so still differs from its unmarked form.
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    int v = int((c >> (8 * k)) & 0xFF);
    v = v > 32 ? v - 32 : v + 32;
    out |= uint32_t(v) << (8 * k);
  }
  return out;
}

int ScriptBox(const std::string& caption, const std::string& text, unsigned flags) {
  DialogRequest box;
  box.caption = caption;
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

// Returns an empty string when the dialog is cancelled, which callers take as "do nothing".
std::string AskFile(const char* kind, const char* filter, const char* extension) {
  DialogRequest request;
  request.kind = kind;
  request.text = filter;
  request.value = extension;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return std::string();
  std::string path = answer.value;
  // The dot is looked for only after the last slash, so a dot in a directory name does not count:
  // "/a.b/show" becomes "/a.b/show.dst". Without any slash rfind gives npos, and npos + 1 wraps to
  // 0, so the whole name is searched. A name that already has a dot is kept as typed.
  if (!path.empty() && std::string(kind) == "savefile" && path.find('.', path.rfind('/') + 1) == std::string::npos)
    path += std::string(".") + extension;
  return path;
}

// The colour travels through the dialog as decimal text, so pure red goes in as "255". The
// caller's value is written only after the answer has been confirmed and read as a number; on
// false it is unchanged.
bool AskColour(uint32_t* colour) {
  DialogRequest request;
  request.kind = "color";
  request.value = std::to_string(*colour & 0xFFFFFF);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  // The limit keeps the result to three colour bytes, matching the mask applied on the way in.
  const std::optional<int64_t> n = foundation::ReadFieldInteger(answer.value, 0, 0xFFFFFF);
  if (!n) return false;
  *colour = static_cast<uint32_t>(*n);
  return true;
}

}  // namespace

TFormDmxScript::TFormDmxScript(QWidget* owner, const std::string& file_name) : ormix_dialog(owner), FileName(file_name) {
  setObjectName("FormDmxScript");
  setWindowTitle(foundation::U("Редактор DMX сценария"));
  // The script starts with one frame so that there is something to show and edit even when no file
  // is loaded.
  Frames.Add();
  // A zero length marks the copy buffer as empty; pasting is refused until a frame has been
  // copied.
  CopyFrame.Len = 0;
  Palette = lighting::DmxResourcePalette();
  // The palette has to be filled before this call, because BuildWindow ends by painting the
  // palette buttons. The player callbacks set below use the labels and grid created here.
  BuildWindow();
  Player.now_ms = [] {
    // The clock is static, so all editors opened in one run share it, and it starts at the first
    // call. The cast keeps 32 bits, so the count wraps after about 49.7 days.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return static_cast<uint32_t>(clock.elapsed());
  };
  // Time of day is given as a fraction of 24 hours: 06:00 is 21600000 ms of 86400000, which gives
  // 0.25.
  Player.time_of_day = [] { return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0; };
  // Without an open controller window nothing is sent and the player gets false; the fader
  // callback below follows the same rule.
  Player.write_frame = [](const lighting::DMX512FRAME& f) { return DmxForm && DmxForm->session().WriteFrame(f); };
  Player.start_fader = [](const lighting::DMX512FRAME& f, uint16_t ms) {
    return DmxForm && DmxForm->session().StartFader(f, ms);
  };
  Player.on_status = [this](const std::string& text) { SetStatus(0, text); };
  Player.on_marker = [this](int step) {
    // A negative step means there is no frame to mark.
    if (step < 0) {
      ImagePlay->hide();
      return;
    }
    // Adds up the widths of the columns before the step's own, plus 32 to land near the middle of
    // a 60 pixel frame column. For step 0 that is 32 + 44 + 100 + 24 = 200 before the scroll bar
    // value is taken off.
    int left = 32;
    for (int c = 0; c <= step + 2 && c < StringGrid1->columnCount(); ++c) left += StringGrid1->columnWidth(c);
    ImagePlay->move(left - StringGrid1->horizontalScrollBar()->value(), 0);
    ImagePlay->show();
  };
  RefreshGrid();
}

TFormDmxScript::~TFormDmxScript() {
  // The pointer is cleared only if it names this editor, so destroying one instance cannot drop
  // the pointer to another.
  if (FormDmxScript == this) FormDmxScript = nullptr;
}

// Creates the widgets, menus and connections once. Objects given a parent, directly or through a
// layout, are deleted by Qt with the window, so the destructor frees none of them.
void TFormDmxScript::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  connect(file->addAction(foundation::U("Новый сценарий...")), &QAction::triggered, this, [this] { NewScriptClick(); });
  connect(file->addAction(foundation::U("Загрузить сценарий...")), &QAction::triggered, this, [this] { OpenClick(); });
  connect(file->addAction(foundation::U("Сохранить сценарий...")), &QAction::triggered, this, [this] { SaveClick(); });
  connect(file->addAction(foundation::U("Сохранить сценарий как...")), &QAction::triggered, this,
          [this] { SaveAsClick(); });
  connect(file->addAction(foundation::U("&Выход")), &QAction::triggered, this, [this] { close(); });
  QMenu* view = bar->addMenu(foundation::U("&Вид"));
  mPalitra = view->addAction(foundation::U("&Палитра"));
  mPalitra->setCheckable(true);
  mPalitra->setChecked(true);
  mTools = view->addAction(foundation::U("Панель инструментов"));
  mTools->setCheckable(true);
  mTools->setChecked(true);
  QMenu* setup = bar->addMenu(foundation::U("&Настройка"));
  connect(setup->addAction(foundation::U("Количество каналов")), &QAction::triggered, this,
          [this] { ChannelCountClick(); });
  QMenu* control = bar->addMenu(foundation::U("&Управление"));
  mPlay = control->addAction(foundation::U("&Воспроизведение"));
  mPlay->setShortcut(QKeySequence(Qt::Key_F5));
  mStop = control->addAction(foundation::U("&Останов"));
  mStop->setShortcut(QKeySequence(Qt::Key_F6));
  connect(mPlay, &QAction::triggered, this, [this] { PlayClick(); });
  connect(mStop, &QAction::triggered, this, [this] { StopClick(); });

  PanelTools = new QWidget(this);
  PanelTools->setObjectName("PanelTools");
  auto* tools = new QHBoxLayout(PanelTools);
  tools->setContentsMargins(2, 2, 2, 2);
  const auto tool = [this, tools](const char* text, const char* hint, auto slot) {
    auto* b = new QPushButton(foundation::U(text), PanelTools);
    b->setToolTip(foundation::U(hint));
    // A focused push button with auto-default on would take the Enter key as a click; with it off
    // the key goes on to the dialog, where keyPressEvent redraws the grid.
    b->setAutoDefault(false);
    tools->addWidget(b);
    connect(b, &QPushButton::clicked, this, slot);
  };
  tool("Пуск", "Запустить сценарий", [this] { PlayClick(); });
  tool("Стоп", "Остановить сценарий", [this] { StopClick(); });
  tool("F8", "Применить текущий кадр", [this] { ApplyFrameClick(); });
  tool("Сохр.", "Сохранить сценарий...", [this] { SaveClick(); });
  tool("Загр.", "Загрузить сценарий...", [this] { OpenClick(); });
  tool("+", "Вставить новый кадр после текущего", [this] { InsertFrameClick(); });
  tool("-", "Удалить текущий кадр", [this] { DeleteFrameClick(); });
  tools->addStretch(1);
  layout->addWidget(PanelTools);
  connect(mTools, &QAction::toggled, PanelTools, &QWidget::setVisible);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(16);
  ImagePlay = new QLabel(QString::fromUtf8("\xE2\x96\xBC"), Panel1);
  ImagePlay->setObjectName("ImagePlay");
  ImagePlay->hide();
  left->addWidget(Panel1);
  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  // No gesture opens a cell editor by itself. CellDoubleClicked decides which cells may be edited
  // and starts the editor explicitly.
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  left->addWidget(StringGrid1, 1);
  body->addLayout(left, 1);
  // This signal does not tell which button was pressed, so it is handled as a plain selection. A
  // right click gets its menu from the context menu request below, which calls CellPressed again
  // with right set to true.
  connect(StringGrid1, &QTableWidget::cellPressed, this, [this](int row, int column) {
    CellPressed(row, column, false);
  });
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = StringGrid1->indexAt(at);
    if (index.isValid()) CellPressed(index.row(), index.column(), true);
  });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { CellDoubleClicked(r, c); });
  // itemChanged is also raised when the program sets text, flags or colours, so whatever changes
  // items must hold refreshing_ true meanwhile, or its change would be stored as typed input.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!refreshing_) CellTyped(item->row(), item->column(), item->text().toStdString());
  });

  PanelPalitra = new QWidget(this);
  PanelPalitra->setObjectName("PanelPalitra");
  PanelPalitra->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* palette = new QGridLayout(PanelPalitra);
  palette->setSpacing(2);
  ShapeRGB = new QPushButton(PanelPalitra);
  ShapeRGB->setObjectName("ShapeRGB");
  ShapeRGB->setFixedSize(88, 40);
  palette->addWidget(ShapeRGB, 0, 0, 1, 4);
  connect(ShapeRGB, &QPushButton::clicked, this, [this] { SwatchClick(); });
  for (int i = 0; i < lighting::kDmxPaletteSize; ++i) {
    auto* shape = new QPushButton(PanelPalitra);
    shape->setObjectName(QString("ShapeColor%1").arg(i));
    shape->setFixedSize(20, 20);
    // With its own context menu policy each colour button handles the right click itself, to pick
    // a new colour, and the panel's palette menu does not open over it.
    shape->setContextMenuPolicy(Qt::CustomContextMenu);
    ShapeColor[static_cast<size_t>(i)] = shape;
    // Buttons fill rows of four below the swatch, which takes row 0: button 5 goes to row 1 + 5 /
    // 4 = 2, column 5 % 4 = 1.
    palette->addWidget(shape, 1 + i / 4, i % 4);
    connect(shape, &QPushButton::clicked, this, [this, i] { PaletteClick(i, false); });
    connect(shape, &QWidget::customContextMenuRequested, this, [this, i] { PaletteClick(i, true); });
  }
  palette->setRowStretch(1 + lighting::kDmxPaletteSize / 4, 1);
  auto* palette_menu = new QMenu(this);
  connect(palette_menu->addAction(foundation::U("Загрузить палитру...")), &QAction::triggered, this,
          [this] { LoadPaletteClick(); });
  connect(palette_menu->addAction(foundation::U("Сохранить палитру...")), &QAction::triggered, this,
          [this] { SavePaletteClick(); });
  palette_menu->addSeparator();
  connect(palette_menu->addAction(foundation::U("Установить стандартные цвета")), &QAction::triggered, this,
          [this] { StandardColoursClick(); });
  connect(PanelPalitra, &QWidget::customContextMenuRequested, this,
          [this, palette_menu](const QPoint& at) { palette_menu->popup(PanelPalitra->mapToGlobal(at)); });
  body->addWidget(PanelPalitra);
  connect(mPalitra, &QAction::toggled, PanelPalitra, &QWidget::setVisible);
  layout->addLayout(body, 1);

  auto* status = new QWidget(this);
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(2, 0, 2, 0);
  for (size_t k = 0; k < status_.size(); ++k) {
    status_[k] = new QLabel(status);
    status_[k]->setObjectName(QString("StatusPanel%1").arg(k));
    // The first panel keeps its 200 pixels and wraps a longer message (a
    // refused value with its range) onto more lines rather than cut it.
    if (k == 0) {
      status_[k]->setFixedWidth(200);
      status_[k]->setWordWrap(true);
    }
    status_layout->addWidget(status_[k], k == 1 ? 1 : 0);
  }
  layout->addWidget(status);

  FrameMenu = new QMenu(this);
  connect(FrameMenu->addAction(foundation::U("Копировать кадр")), &QAction::triggered, this,
          [this] { CopyFrameClick(); });
  mPaste = FrameMenu->addAction(foundation::U("Вставить кадр"));
  // Starts disabled because nothing has been copied yet; CellPressed sets the state again each
  // time it prepares the menu.
  mPaste->setEnabled(false);
  connect(mPaste, &QAction::triggered, this, [this] { PasteFrameClick(); });
  connect(FrameMenu->addAction(foundation::U("Вставить новый кадр после ")), &QAction::triggered, this,
          [this] { InsertFrameClick(); });
  connect(FrameMenu->addAction(foundation::U("Удалить кадр")), &QAction::triggered, this,
          [this] { DeleteFrameClick(); });
  connect(FrameMenu->addAction(foundation::U("Редактор кадра")), &QAction::triggered, this,
          [this] { FrameEditorClick(); });
  FrameMenu->addSeparator();
  QMenu* types = FrameMenu->addMenu(foundation::U("Тип кадра"));
  type_group_ = new QActionGroup(this);
  for (int k = 0; k < 5; ++k) {
    QAction* item = types->addAction(foundation::U(kTypeNames[k]));
    item->setCheckable(true);
    item->setData(k);
    type_group_->addAction(item);
    mType[static_cast<size_t>(k)] = item;
    connect(item, &QAction::triggered, this, [this, k] { FrameTypeClick(k); });
  }
  FrameMenu->addSeparator();
  mApply = FrameMenu->addAction(foundation::U("Применить кадр"));
  mApply->setShortcut(QKeySequence(Qt::Key_F8));
  connect(mApply, &QAction::triggered, this, [this] { ApplyFrameClick(); });
  ChannelMenu = new QMenu(this);
  connect(ChannelMenu->addAction(foundation::U("Одиночный диммер")), &QAction::triggered, this,
          [this] { SingleDimmerClick(); });
  connect(ChannelMenu->addAction(foundation::U("Диммер RGB")), &QAction::triggered, this,
          [this] { RgbDimmerClick(); });

  // The timer runs for the whole life of the window, whether or not a script is playing, and it is
  // what moves playback forward.
  Timer1 = new QTimer(this);
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  for (int i = 0; i < lighting::kDmxPaletteSize; ++i) PaintShape(i);
  resize(900, 600);
}

// Restores the stored window state; called once after construction and before the window is shown.
// Without a settings file both panels are visible and the palette from the constructor stays.
void TFormDmxScript::FormCreate() {
  bool palette_shown = true, tools_shown = true;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    foundation::LoadForm(ini, kScriptSection, this);
    palette_shown = ini.ReadBool(kScriptSection, "Palitra", true);
    tools_shown = ini.ReadBool(kScriptSection, "Tools", true);
    // A file name given to the constructor wins over the one remembered from the last session.
    if (FileName.empty()) FileName = ini.ReadString(kScriptSection, "FileName", "");
    lighting::ReadPaletteSettings(ini, kScriptSection, Palette);
  }
  mPalitra->setChecked(palette_shown);
  // Visibility is set directly as well, because toggled is not emitted when the action already has
  // the requested state.
  PanelPalitra->setVisible(palette_shown);
  mTools->setChecked(tools_shown);
  PanelTools->setVisible(tools_shown);
  if (!FileName.empty()) LoadScript();
  // BuildWindow painted the buttons before the stored palette was read, so they are painted again.
  for (int i = 0; i < lighting::kDmxPaletteSize; ++i) PaintShape(i);
}

void TFormDmxScript::closeEvent(QCloseEvent* event) {
  // Declining the question leaves the window open before anything is touched, so playback goes on
  // and no settings are written.
  if (Modified &&
      ScriptBox("ВНИМАНИЕ", "Сценарий не сохранён...\nДействительно выйти?", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    event->ignore();
    return;
  }
  // Playback ends before the window goes away, since the player's callbacks write to its labels
  // and grid.
  Player.StopPlay();
  if (ParamsIni) {
    TFastIniFile& ini = *ParamsIni;
    foundation::StoreForm(ini, kScriptSection, this);
    ini.WriteBool(kScriptSection, "Palitra", mPalitra->isChecked());
    ini.WriteBool(kScriptSection, "Tools", mTools->isChecked());
    ini.WriteString(kScriptSection, "FileName", FileName);
    lighting::WritePaletteSettings(ini, kScriptSection, Palette);
  }
  QDialog::closeEvent(event);
}

void TFormDmxScript::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // FrameMenu is a pop-up that is not in the menu bar, so F8 is handled here for use while that
    // menu is closed.
    case Qt::Key_F8: ApplyFrameClick(); return;
    case Qt::Key_Delete: DeleteFrameClick(); return;
    case Qt::Key_Insert: InsertFrameClick(); return;
    case Qt::Key_Return:
    // Enter is consumed here and never reaches QDialog, which would press the default button.
    case Qt::Key_Enter: RefreshGrid(); return;
    // Escape goes through close(), so closeEvent can ask about unsaved changes first.
    case Qt::Key_Escape: close(); return;
    default: QDialog::keyPressEvent(event);
  }
}

// The result can be null, so callers test it before use.
lighting::DMX512FRAME* TFormDmxScript::Current() { return Frames.Get(CurFrame); }

void TFormDmxScript::SetStatus(int panel, const std::string& text) {
  if (panel >= 0 && panel < 2) status_[static_cast<size_t>(panel)]->setText(foundation::U(text));
}

std::string TFormDmxScript::StatusText(int panel) const {
  return panel >= 0 && panel < 2 ? status_[static_cast<size_t>(panel)]->text().toStdString() : std::string();
}

std::string TFormDmxScript::Cell(int row, int column) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Rebuilds the whole grid from Frames. Row 0 holds frame numbers, row 1 actions, row 2 the time,
// pause or target, and channel i is on row 3 + i. Columns 0 to 2 hold the channel number, name and
// lamp letter, and frame j is in column 3 + j. This offset of 3 is what the other methods subtract
// from rows and columns.
void TFormDmxScript::RefreshGrid() {
  // The former value is put back at the end rather than false, so a refresh nested in another
  // guarded change does not lift the guard early.
  const bool was = refreshing_;
  refreshing_ = true;
  const int channels = Frames.GetLen();
  StringGrid1->setColumnCount(Frames.Count() + 3);
  StringGrid1->setRowCount(channels + 3);
  StringGrid1->setColumnWidth(0, 44);
  StringGrid1->setColumnWidth(1, 100);
  StringGrid1->setColumnWidth(2, 24);
  const auto put = [this](int row, int column, const std::string& text) {
    QTableWidgetItem* item = StringGrid1->item(row, column);
    // Cells added by a larger grid have no item yet; existing items are reused.
    if (!item) {
      item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      StringGrid1->setItem(row, column, item);
    }
    // Resetting the flags also withdraws the editable flag that a double click may have left on
    // the cell.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setText(foundation::U(text));
    item->setTextAlignment(column == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment(Qt::AlignCenter));
  };
  put(0, 0, "");
  put(1, 0, "");
  put(2, 0, "");
  put(0, 1, "Кадр");
  put(1, 1, "Действие");
  put(2, 1, "Время/Кадр");
  static constexpr const char* kLampLetters[4] = {"", "R", "G", "B"};
  for (int i = 0; i < channels; ++i) {
    put(3 + i, 0, std::to_string(i + 1));
    const std::string name = Frames.GetName(i);
    put(3 + i, 1, name.empty() ? "Канал " + std::to_string(i + 1) : name);
    const uint8_t mark = Frames.GetLamp(i);
    // Marks 1 to 3 show R, G and B. Mark 0 shows nothing, and the test keeps a larger mark from
    // reading past the table.
    put(3 + i, 2, mark <= 3 ? kLampLetters[mark] : "");
  }
  for (int j = 0; j < Frames.Count(); ++j) {
    const lighting::DMX512FRAME& f = *Frames.Get(j);
    StringGrid1->setColumnWidth(3 + j, 60);
    put(0, 3 + j, std::to_string(j + 1));
    put(1, 3 + j, f.GetActionName());
    put(2, 3 + j, f.GetParamText());
    // A GOTO frame only jumps, so its channel cells are left blank instead of showing zeros.
    for (int i = 0; i < channels; ++i)
      put(3 + i, 3 + j,
          f.Action == lighting::kDmxGoto ? std::string() : std::to_string(f.Value[static_cast<size_t>(i)]));
  }
  // Colours come last because they are applied to the items that exist by now.
  MarkCurrentColumn();
  refreshing_ = was;
}

// The row colours; the current frame's column moved by 32 per component.
void TFormDmxScript::MarkCurrentColumn() {
  // Background and text colour changes raise itemChanged too, so they need the same guard as the
  // texts.
  const bool was = refreshing_;
  refreshing_ = true;
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    uint32_t row_colour = Rgb(255, 255, 255);
    if (r == 1 || r == 2) row_colour = Rgb(255, 255, 204);
    if (r > 2) {
      // Channel rows are tinted by lamp mark: pale red, green or blue for 1, 2 and 3, and white
      // for an unmarked channel.
      switch (Frames.GetLamp(r - 3)) {
        case 1: row_colour = Rgb(255, 213, 213); break;
        case 2: row_colour = Rgb(213, 255, 213); break;
        case 3: row_colour = Rgb(215, 235, 255); break;
        default: break;
      }
    }
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      if (!item) continue;
      uint32_t base = row_colour;
      if (c == 0 || r == 0) {
        base = 0xE0E0E0;
      } else if (c > 2 && r > 2) {
        // A channel cell in a frame column shows the frame's own colour for that channel instead
        // of the row tint.
        if (const lighting::DMX512FRAME* f = Frames.Get(c - 3)) base = f->GetColor(r - 3);
      }
      // The shift covers the full column, header included: its grey 0xE0 turns into 0xC0 for the
      // current frame.
      if (c > 2 && c - 3 == CurFrame) base = Shifted(base);
      item->setBackground(Colour(base));
      // The text contrast is worked out from the colour after the shift, so it fits what is really
      // painted.
      item->setForeground(Colour(c == 0 || r == 0 ? 0 : GetContrastColor(base)));
    }
  }
  refreshing_ = was;
}

// Shows the clicked channel of the current frame in the swatch. Without a lamp mark the level is
// drawn as grey, so 128 gives 128, 128, 128; with no frame or channel selected the swatch is
// white.
void TFormDmxScript::ShowChannelColor() {
  uint32_t colour = Rgb(255, 255, 255);
  const int channel = ClickRow - 3;
  const lighting::DMX512FRAME* f = Current();
  if (f && channel >= 0 && channel < lighting::kDmxChannels) {
    if (Frames.GetLamp(channel) != 0) {
      colour = f->GetColor(channel);
    } else {
      const int v = f->Value[static_cast<size_t>(channel)];
      colour = Rgb(v, v, v);
    }
  }
  // The property keeps the packed number next to the style text, and SwatchClick reads it as the
  // starting colour of its dialog.
  ShapeRGB->setProperty("colour", colour);
  ShapeRGB->setStyleSheet(QString("background-color: %1").arg(Colour(colour).name()));
}

void TFormDmxScript::PaintShape(int shape) {
  ShapeColor[static_cast<size_t>(shape)]->setStyleSheet(
      QString("background-color: %1").arg(Colour(Palette[static_cast<size_t>(shape)]).name()));
}

// Records the click for the later menu and palette actions, then selects the frame if the column
// has one: column 5 is frame index 2. With popup false the menu items are prepared but no menu
// opens.
void TFormDmxScript::CellPressed(int row, int column, bool right, bool popup) {
  ClickCol = column;
  ClickRow = row;
  // The channel number column changes neither the current frame nor the swatch, though the click
  // position is already stored.
  if (column == 0) return;
  if (column > 2) {
    CurFrame = column - 3;
    MarkCurrentColumn();
    ShowChannelColor();
    if (right) {
      mPaste->setEnabled(CopyFrame.Len > 0);
      const lighting::DMX512FRAME* f = Current();
      // With exclusivity off each mark follows the frame's action alone, so all stay clear when
      // there is no frame. setChecked does not emit triggered, so FrameTypeClick is not run by
      // this.
      type_group_->setExclusive(false);
      for (int k = 0; k < 5; ++k) mType[static_cast<size_t>(k)]->setChecked(f && f->Action == k);
      type_group_->setExclusive(true);
      if (popup) FrameMenu->popup(QCursor::pos());
    }
    return;
  }
  // The lamp menu opens only over a channel name, so ClickRow is a channel row when one of its
  // items is chosen.
  if (right && column == 1 && row > 2 && popup) ChannelMenu->popup(QCursor::pos());
}

void TFormDmxScript::CellDoubleClicked(int row, int column) {
  if (!Current()) return;
  // The action row is edited in a dialog, while the other editable cells open an editor in place.
  if (row == 1 && column > 2) {
    CurFrame = column - 3;
    lighting::DMX512FRAME* f = Current();
    if (!f) return;
    TFormDmxType dialog(this);
    dialog.Time = f->Time;
    dialog.Pause = f->Pause;
    dialog.Target = f->Target;
    dialog.SetStepType(f->Action);
    // The dialog lives on the stack, so the global pointer is set only for the modal run and
    // cleared straight after it.
    FormDmxType = &dialog;
    const int result = foundation::ExecModal(dialog);
    FormDmxType = nullptr;
    // The frame is looked up again because the dialog ran its own event loop, and the earlier
    // pointer is not relied on past it.
    if (result == QDialog::Accepted && Current()) {
      lighting::DMX512FRAME& g = *Current();
      g.Time = dialog.Time;
      g.Pause = dialog.Pause;
      g.Target = dialog.Target;
      g.Action = static_cast<uint8_t>(dialog.StepType());
      // A GOTO step carries no levels, so its channel values are cleared.
      if (g.Action == lighting::kDmxGoto) g.Value.fill(0);
    }
    RefreshGrid();
    return;
  }
  // In frame columns the parameter row and the channel rows can be typed into; in column 1 only
  // the channel names can, not the three captions above them.
  const bool frame_cell = column > 2 && row >= 2;
  const bool name_cell = column == 1 && row > 2;
  if (!frame_cell && !name_cell) return;
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (!item) return;
  // Changing the flags raises itemChanged, which without the guard would reach CellTyped before
  // the user has typed anything.
  refreshing_ = true;
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  refreshing_ = false;
  StringGrid1->editItem(item);
}

// Stores finished typing according to the cell: row 2 is the frame's parameter, lower rows in
// frame columns are channel levels, and column 1 holds channel names. A refused entry puts its
// reason in the status bar and the grid is redrawn, which brings back the stored value.
void TFormDmxScript::CellTyped(int row, int column, const std::string& text) {
  if (QTableWidgetItem* item = StringGrid1->item(row, column)) {
    // Editing was granted for this one entry, so the flag is taken off again, guarded because this
    // too raises itemChanged.
    refreshing_ = true;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    refreshing_ = false;
  }
  if (column > 2 && row == 2) {
    CurFrame = column - 3;
    if (lighting::DMX512FRAME* f = Current()) {
      std::string refusal;
      if (lighting::DmxScriptSetParamText(*f, text, &refusal)) Modified = true;
      if (!refusal.empty()) {
        SetStatus(0, refusal);
        RefreshGrid();
      }
    }
  } else if (column > 2 && row > 2) {
    CurFrame = column - 3;
    if (lighting::DMX512FRAME* f = Current()) {
      std::string refusal;
      // Only kChanged marks the script as modified; an entry that is neither a change nor a
      // refusal leaves everything as it was.
      switch (lighting::DmxScriptSetValueText(*f, row - 3, text, &refusal)) {
        case lighting::DmxCellEdit::kChanged: Modified = true; break;
        case lighting::DmxCellEdit::kRefused:
          SetStatus(0, refusal);
          RefreshGrid();
          break;
        default: break;
      }
    }
  } else if (column == 1 && row > 2) {
    Frames.SetName(row - 3, text);
    Modified = true;
  }
  ShowChannelColor();
}

void TFormDmxScript::CopyFrameClick() {
  if (const lighting::DMX512FRAME* f = Current()) CopyFrame = *f;
}

void TFormDmxScript::PasteFrameClick() {
  // The target is the column last clicked, so ClickCol - 3 has no frame after a click in the first
  // three columns, and the null test ends the paste.
  lighting::DMX512FRAME* target = Frames.Get(ClickCol - 3);
  if (CopyFrame.Len == 0 || !target) return;
  *target = CopyFrame;
  // The channel count may have been altered since the frame was copied, so channels are
  // synchronised before the redraw reads every frame up to the common length.
  Frames.SyncChannels();
  Modified = true;
  RefreshGrid();
}

void TFormDmxScript::InsertFrameClick() {
  // The place comes from the clicked column, whereas deletion below works on the current frame.
  lighting::DmxScriptInsertFrame(Frames, ClickCol - 3, CopyFrame);
  Modified = true;
  RefreshGrid();
}

void TFormDmxScript::DeleteFrameClick() {
  // CurFrame is passed by address so it can be adjusted along with the deletion; false means
  // nothing was removed and the script is not marked as modified.
  if (!lighting::DmxScriptDeleteFrame(Frames, &CurFrame)) return;
  Modified = true;
  RefreshGrid();
}

void TFormDmxScript::FrameEditorClick() {
  if (!Current()) return;
  // The channel editor works on a copy, so the list is not touched until it returns. The script
  // then counts as modified whether or not a value was altered.
  lighting::DMX512FRAME copy = *Current();
  ShowDmxChanEditor(this, copy);
  if (!Current()) return;
  // Names and lamp marks apply to the whole script, so they go to frame 0 as well as to the frame
  // being edited. When the current frame is frame 0, the assignment below simply overwrites it
  // with the same copy.
  lighting::DMX512FRAME& first = *Frames.Get(0);
  first.CopyNames(copy);
  first.CopyLamps(copy);
  *Current() = copy;
  Modified = true;
  RefreshGrid();
}

void TFormDmxScript::FrameTypeClick(int action) {
  lighting::DMX512FRAME* f = Current();
  if (!f) return;
  std::string refusal;
  // A refusal without text is passed over silently; one with text is shown, and in both cases the
  // grid is not redrawn.
  if (!lighting::DmxScriptSetAction(*f, action, &refusal)) {
    if (!refusal.empty()) ScriptBox("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  RefreshGrid();
}

void TFormDmxScript::SingleDimmerClick() {
  // The channel index comes from the clicked row, so row 3 is channel 0.
  lighting::DmxScriptSingleDimmer(Frames, ClickRow - 3);
  RefreshGrid();
}

void TFormDmxScript::RgbDimmerClick() {
  lighting::DmxScriptRgbDimmer(Frames, ClickRow - 3);
  RefreshGrid();
}

void TFormDmxScript::ApplyColor(uint32_t color) {
  lighting::DMX512FRAME* f = Current();
  // Rows 0 to 2 are captions and frame data, so a colour chosen while one of them is selected has
  // no channel to go to.
  if (!f || ClickRow < 3) return;
  lighting::DmxScriptApplyColor(*f, ClickRow - 3, color);
}

void TFormDmxScript::PaletteClick(int shape, bool right) {
  if (shape < 0 || shape >= lighting::kDmxPaletteSize) return;
  // This is a reference into the palette, so a confirmed choice in AskColour replaces the entry
  // itself. A right click redefines the colour and a left click applies it to the clicked channel.
  uint32_t& colour = Palette[static_cast<size_t>(shape)];
  if (right) {
    if (AskColour(&colour)) PaintShape(shape);
    return;
  }
  ApplyColor(colour);
  Modified = true;
  ShowChannelColor();
  RefreshGrid();
}

void TFormDmxScript::SwatchClick() {
  uint32_t colour = ShapeRGB->property("colour").toUInt();
  if (!AskColour(&colour)) return;
  ShapeRGB->setProperty("colour", colour);
  ApplyColor(colour);
  Modified = true;
  // The swatch is recalculated from the frame, so it ends up showing what the channel holds rather
  // than the colour that was picked.
  ShowChannelColor();
  RefreshGrid();
}

void TFormDmxScript::StandardColoursClick() {
  lighting::DmxSetStandardColours(Palette);
  // The buttons do not follow the palette array by themselves, so any change to it must be
  // followed by PaintShape.
  for (int i = 0; i < lighting::kDmxPaletteSize; ++i) PaintShape(i);
}

void TFormDmxScript::LoadPaletteClick() {
  const std::string path = AskFile("openfile", kPaletteFilter, "pal");
  if (path.empty()) return;
  std::string error;
  if (!lighting::LoadDmxPalette(path, Palette, &error)) {
    if (!error.empty()) ScriptBox("ВНИМАНИЕ", error, MB_OK | MB_ICONERROR);
    return;
  }
  for (int i = 0; i < lighting::kDmxPaletteSize; ++i) PaintShape(i);
}

void TFormDmxScript::SavePaletteClick() {
  const std::string path = AskFile("savefile", kPaletteFilter, "pal");
  if (path.empty()) return;
  if (!lighting::SaveDmxPalette(path, Palette))
    ScriptBox("ВНИМАНИЕ", "Не удалось записать файл \"" + path + "\" !", MB_OK | MB_ICONERROR);
}

void TFormDmxScript::NewScriptClick() {
  std::string text = std::to_string(Frames.GetLen());
  if (InputString("Введите количество каналов сценария...", text, 3, true, false) != 1) return;
  std::string refusal;
  // The count is checked before the current script is cleared, so a refused number leaves the
  // frames as they were.
  const std::optional<uint16_t> count = lighting::DmxScriptChannelCount(text, &refusal);
  if (!count) {
    ScriptBox("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  Frames.Clear();
  // The length is set on the empty list, before its first frame is added.
  Frames.SetLen(*count);
  Frames.Add();
  CurFrame = 0;
  RefreshGrid();
}

void TFormDmxScript::ChannelCountClick() {
  std::string text = std::to_string(Frames.GetLen());
  if (InputString("Введите количество каналов сценария...", text, 3, true, false) != 1) return;
  std::string refusal;
  const std::optional<uint16_t> count = lighting::DmxScriptChannelCount(text, &refusal);
  if (!count) {
    ScriptBox("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  // Unlike NewScriptClick this keeps the frames and changes only how many channels they have.
  Frames.SetLen(*count);
  RefreshGrid();
}

bool TFormDmxScript::LoadScript() {
  if (FileName.empty()) return false;
  lighting::DMX512FRAME_LIST loaded;
  // A file that cannot be read or holds a damaged number changes nothing.
  std::string error;
  if (!lighting::LoadScriptFile(FileName, loaded, &error)) {
    if (!error.empty()) ScriptBox("ВНИМАНИЕ", error, MB_OK | MB_ICONERROR);
    return false;
  }
  SetStatus(1, "Файл: " + FileName);
  // The file was read into a separate list, so the shown script is replaced only after the whole
  // read has succeeded.
  Frames = std::move(loaded);
  // A script file without frames still leaves one frame to edit.
  if (Frames.Count() == 0) Frames.Add();
  // The old index might lie beyond the end of the new list, so selection returns to the first
  // frame.
  CurFrame = 0;
  RefreshGrid();
  Modified = false;
  return true;
}

// Returns false without a file name or when writing fails; Modified then stays as it was, so
// closing still asks about unsaved changes.
bool TFormDmxScript::SaveScript() {
  if (FileName.empty()) return false;
  if (!lighting::SaveScriptFile(FileName, Frames)) {
    ScriptBox("ВНИМАНИЕ", "Не удалось записать файл \"" + FileName + "\" !", MB_OK | MB_ICONERROR);
    return false;
  }
  SetStatus(1, "Файл: " + FileName);
  Modified = false;
  return true;
}

void TFormDmxScript::OpenClick() {
  const std::string path = AskFile("openfile", kScriptFilter, "dst");
  if (path.empty()) return;
  // The script shown keeps its own file when the chosen one is not read:
  // a later save must not write it over the file that was refused.
  const std::string shown = FileName;
  FileName = path;
  if (!LoadScript()) FileName = shown;
}

void TFormDmxScript::SaveAsClick() {
  const std::string path = AskFile("savefile", kScriptFilter, "dst");
  if (path.empty()) return;
  // The chosen file becomes the script's own, so later plain saves go there without asking.
  FileName = path;
  SaveScript();
}

void TFormDmxScript::SaveClick() {
  // A script that has no file yet is sent through the file dialog first.
  if (FileName.empty())
    SaveAsClick();
  else
    SaveScript();
}

void TFormDmxScript::PlayClick() { Player.Start(Frames); }

void TFormDmxScript::StopClick() { Player.StopPlay(); }

void TFormDmxScript::ApplyFrameClick() {
  if (const lighting::DMX512FRAME* f = Current()) Player.ApplyFrame(*f);
}

// The list being edited is handed over on each tick, so the player is always given the frames as
// they are now.
void TFormDmxScript::Timer1Timer() { Player.Tick(Frames); }

// Blocks until the editor is closed. The settings and script are loaded before the global pointer
// is set, and the pointer is cleared before the local editor is destroyed.
void ShowDmxScriptEditor(QWidget* owner, const std::string& file_name) {
  TFormDmxScript editor(owner, file_name);
  editor.FormCreate();
  FormDmxScript = &editor;
  foundation::ExecModal(editor);
  FormDmxScript = nullptr;
}

}  // namespace lighting_ui
