/*
 * Runs the radio map window: a tab of movable tiles joined by links, tables of devices and a
 * message list. One event filter receives the mouse events of the tab, its layers and the tiles,
 * converts them to map coordinates and passes them to the tile or selection handlers. Deleted
 * tiles wait in RecycleList until the next deletion, while links are thrown away and made again
 * from the tiles' data. ShowRadioMap keeps the order the rest relies on: build, join the dialogs,
 * load the map, run.
 */
#include "radionet/map/ui/map_window.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/picture_file.h"
#include "foundation/ui/wait_cursor.h"
#include "radio/packet_format.h"
#include "radionet/map/map_files.h"
#include "radionet/map/map_link_geometry.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_dialogs.h"
#include "radionet/map/ui/map_link.h"
#include "radionet/map/ui/radio_block_tile.h"

// Null while the constructor runs: ShowRadioMap sets it afterwards, and the destructor clears it
// if it still points to that window. Links test it before passing on their mouse events.
TFormMap* FormMap = nullptr;

namespace {

constexpr const char* kSection = "FormMap";
constexpr const char* kWarning = "ВНИМАНИЕ";

QString U(const char* text) { return QString::fromUtf8(text); }
QString U(const std::string& text) { return QString::fromStdString(text); }

// Red is in the low byte, so 0xFF0000 here is blue and 0x8080FF a light red.
QColor FormRgb(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

struct Column {
  const char* title;
  int width;
};
using Columns = std::vector<Column>;

// The number is the table's index in BuildTables. The radio block table and the table of unknown
// blocks share kBlocks through the default branch.
const Columns& TableColumns(int table) {
  static const Columns kTdve = {{"№пп", 48},      {"Номер ТДВ-Э", 67}, {"Адрес", 61},
                                {"Версия ПО", 57}, {"Состояние", 78},   {"VCC", 77},
                                {"Обменов/ошибок", 91}, {"Пакетов/Ошибок CRC/Переполнений", 205}, {"Шум", 189}};
  static const Columns kBlocks = {{"№пп", 48},  {"ТДВ-Э", 77},   {"Блок", 82},         {"Тип", 93},
                                  {"Уровень MAX/AVG/MIN/LAST", 200}, {"Лучший приемник", 119},
                                  {"SNR, дБ", 81}, {"Время посл.", 107}, {"Пакетов", 60}};
  static const Columns kRetransmitters = {{"№пп", 48},       {"ТДВ-Э", 77},  {"Номер", 82},
                                          {"Версия ПО", 93}, {"Зона", 66},   {"Уровень MAX/AVG/MIN/LAST", 191},
                                          {"SNR, дБ", 81},   {"Время посл.", 107}, {"Шум", 60},
                                          {"Cтатус", 48}};
  static const Columns kChannels = {{"№пп", 48},       {"Имя", 228},     {"Тип", 82},  {"Активность", 74},
                                    {"Состояние", 80}, {"Значение", 78}, {"sc", 81},   {"Примечание", 207}};
  switch (table) {
    case TFormMap::kTdveTable: return kTdve;
    case TFormMap::kRetransmitterTable: return kRetransmitters;
    case TFormMap::kChannelTable: return kChannels;
    default: return kBlocks;
  }
}

// The tables' painter: centred text, heading cells 0xEFEFEF, body cells in
// the row's colour (white when none), a selected cell blue with white text;
// the standard drawing while the map's colouring is off.
class MapCellDelegate final : public QStyledItemDelegate {
 public:
  MapCellDelegate(TFormMap* form, QTableWidget* grid) : QStyledItemDelegate(grid), form_(form), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!form_->UseColor) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int row = index.row();
    const int column = index.column();
    // Qt's own headers are hidden and the titles are ordinary cells of row 0. Headings are
    // therefore told by position, and the first cell of a selected row is still painted as a
    // heading.
    const bool heading = row == 0 || column == 0;
    const bool selected = !heading && (option.state & QStyle::State_Selected);
    QColor back = FormRgb(0xEFEFEF);
    QColor text = Qt::black;
    if (selected) {
      back = FormRgb(0xFF0000);
      text = Qt::white;
    } else if (!heading) {
      const QTableWidgetItem* first = grid_->item(row, 0);
      // The whole row takes its colour from its first cell, where SetRowColor stores it. Zero
      // means that no colour was set, so black cannot serve as a row colour.
      const uint32_t color = first ? first->data(Qt::UserRole + 1).toUInt() : 0;
      back = FormRgb(color ? color : 0xFFFFFF);
    }
    painter->save();
    painter->fillRect(option.rect, back);
    painter->setPen(text);
    const QString value = index.data().toString();
    const QFontMetrics metrics(option.font);
    // Centres the text but never starts left of the cell: with a cell 60 wide and a text of 80 the
    // offset would be -10, and max() brings it back to the edge, so the beginning of the text
    // stays visible.
    const int x = std::max(option.rect.left(), option.rect.left() + (option.rect.width() - metrics.horizontalAdvance(value)) / 2);
    const int y = std::max(option.rect.top(), option.rect.top() + (option.rect.height() - metrics.height()) / 2);
    painter->drawText(QRect(x, y, option.rect.right() - x + 1, option.rect.bottom() - y + 1),
                      Qt::AlignLeft | Qt::AlignTop, value);
    painter->restore();
  }

 private:
  TFormMap* form_;
  QTableWidget* grid_;
};

// The small pictures of the tile kinds: a device body with a letter.
QPixmap KindPicture(const QColor& body, const QString& letter) {
  QPixmap picture(20, 22);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(body);
  painter.drawRoundedRect(QRectF(1.5, 1.5, 17, 19), 3, 3);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 20, 22), Qt::AlignCenter, letter);
  return picture;
}

QPixmap PinPicture() {
  QPixmap picture(20, 40);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(10, 16, 10, 39);
  painter.setBrush(Qt::red);
  painter.drawEllipse(QRectF(3, 2, 14, 14));
  return picture;
}

// Climbs through the parents, so that an event on a tile's label or picture leads to the tile
// itself. Null when no ancestor is a tile.
TFrameRadioBlock* TileOf(QObject* object) {
  for (QObject* o = object; o; o = o->parent())
    if (auto* tile = dynamic_cast<TFrameRadioBlock*>(o)) return tile;
  return nullptr;
}

// Callers compare the result with IDYES, so any other way of leaving the box counts as a refusal.
int AskYesNo(const std::string& text) {
  DialogRequest request;
  request.caption = kWarning;
  request.text = text;
  request.flags = MB_YESNO | MB_ICONWARNING;
  return foundation::RunDialog(request).button;
}

}  // namespace

// Tag depends on the marker. For the selection frame 0 is idle, 1 being stretched and 2 being
// moved; for the find circle it is the number of timer ticks left before it hides.
TMapMarker::TMapMarker(QWidget* parent, bool circle) : QWidget(parent), circle_(circle) {
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void TMapMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (circle_) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(FormRgb(0x8080FF));
    // Half of the 3-pixel pen lies outside the outline, so the ellipse is drawn 1.5 pixels inside
    // the widget to avoid being cut off.
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  } else {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the given width and height; without
    // the correction the right and bottom sides would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// The order of building matters: BuildMenus fills the toolbar that BuildMapTab makes, and
// LoadSettings restores column widths into the grids from BuildTables.
TFormMap::TFormMap(QWidget* owner) : QDialog(owner) {
  setObjectName(kSection);
  setWindowTitle(U("Карта"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  resize(980, 680);
  pictures_[radionet::kKindIrbas] = KindPicture(QColor(255, 230, 150), QStringLiteral("Г"));
  pictures_[radionet::kKindOtld] = KindPicture(QColor(220, 220, 255), QStringLiteral("К"));
  pictures_[radionet::kKindTdvk] = pictures_[radionet::kKindOtld];
  pictures_[radionet::kKindMercury230] = pictures_[radionet::kKindOtld];
  pictures_[radionet::kKindRetransmitter] = KindPicture(QColor(200, 255, 200), QStringLiteral("Р"));
  pictures_[radionet::kKindTdve] = KindPicture(QColor(255, 200, 200), QStringLiteral("Э"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl, 1);
  BuildMapTab();
  BuildTables();
  auto* status = new QStatusBar(this);
  const int widths[3] = {250, 150, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(status);
    // The last panel takes the rest of the bar: a state text longer than
    // its least width ("Данные получены") is shown whole.
    if (i == 2)
      StatusPanels[i]->setMinimumWidth(widths[i]);
    else
      StatusPanels[i]->setFixedWidth(widths[i]);
    status->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(status);
  BuildMenus();
  layout->setMenuBar(menuBar_);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { TimerTick(); });
  Timer1->start();

  LoadSettings();
  // The map tab's size is known before the window is first shown, so that a
  // map loaded before showing places its tiles in the real area.
  layout->activate();
  QCoreApplication::sendPostedEvents(PageControl, QEvent::Resize);
  PageControl->widget(0)->resize(PageControl->currentWidget()->size());
  // A widget that has not been shown gets its resize event only on showing, so the layout that
  // eventFilter would start is called directly.
  LayOutMapTab();
}

// The tiles go while the tab and the link layer still exist, since Qt deletes the child widgets
// only after this body. When the window was closed through done(), both lists are already empty
// and the calls do nothing.
TFormMap::~TFormMap() {
  Timer1->stop();
  DestroyTiles(TileList);
  DestroyTiles(RecycleList);
  if (FormMap == this) FormMap = nullptr;
}

// Qt stacks children in the order of creation, later ones on top: the picture and the link layer
// come first, the markers and the pin after them.
void TFormMap::BuildMapTab() {
  TabSheetMap = new QWidget;
  TabSheetMap->setObjectName(QStringLiteral("TabSheetMap"));
  PageControl->addTab(TabSheetMap, U("Карта"));
  Image1 = new QLabel(TabSheetMap);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->hide();
  NewLinkLayer();
  ToolBar1 = new QToolBar(TabSheetMap);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setOrientation(Qt::Vertical);
  ToolBar1->setIconSize(QSize(24, 24));
  ShapeSelect = new TMapMarker(TabSheetMap, false);
  ShapeSelect->setObjectName(QStringLiteral("ShapeSelect"));
  ShapeFind = new TMapMarker(TabSheetMap, true);
  ShapeFind->setObjectName(QStringLiteral("ShapeFind"));
  ShapeFind->resize(60, 60);
  ImagePin = new QLabel(TabSheetMap);
  ImagePin->setObjectName(QStringLiteral("ImagePin"));
  ImagePin->setPixmap(PinPicture());
  ImagePin->resize(20, 40);
  ImagePin->hide();
  // LinkLayer is not in this list because NewLinkLayer installs the filter on each layer it makes.
  for (QWidget* w : {TabSheetMap, static_cast<QWidget*>(Image1), static_cast<QWidget*>(ShapeSelect),
                     static_cast<QWidget*>(ShapeFind)})
    w->installEventFilter(this);
}

void TFormMap::BuildTables() {
  // The three arrays run in the order of the table numbers. The same t also chooses the columns
  // and is what the context menu later gives to Grid(), so a new table must take the same place in
  // all of them.
  QTableWidget** grids[kTableCount] = {&StringGridTdve, &StringGrid1, &StringGrid2, &StringGrid3, &StringGrid4};
  const char* names[kTableCount] = {"StringGridTdve", "StringGrid1", "StringGrid2", "StringGrid3", "StringGrid4"};
  const char* tabs[kTableCount] = {"Таблица ТДВ-Э", "Таблица радиоблоков", "Таблица ретрансляторов",
                                   "Неизвестные радиоблоки", "Каналы"};
  for (int t = 0; t < kTableCount; ++t) {
    auto* grid = new QTableWidget;
    *grids[t] = grid;
    grid->setObjectName(U(names[t]));
    const Columns& columns = TableColumns(t);
    grid->setColumnCount(static_cast<int>(columns.size()));
    // Row 0 holds the titles and row 1 is an empty body row; ResetTables returns to the same
    // state.
    grid->setRowCount(2);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setItemDelegate(new MapCellDelegate(this, grid));
    for (size_t c = 0; c < columns.size(); ++c) {
      grid->setColumnWidth(static_cast<int>(c), columns[c].width);
      grid->setItem(0, static_cast<int>(c), new QTableWidgetItem(U(columns[c].title)));
    }
    // Heads and texts whole: the columns grow to them, never narrower than
    // designed; the grid scrolls sideways.
    foundation::KeepColumnsFitted(grid);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, t](QPoint pos) { TableContextMenu(t, pos); });
    PageControl->addTab(grid, U(tabs[t]));
  }
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  PageControl->addTab(ListBox1, U("Сообщения"));
}

QTableWidget* TFormMap::Grid(int table) const {
  switch (table) {
    case kTdveTable: return StringGridTdve;
    case kBlockTable: return StringGrid1;
    case kRetransmitterTable: return StringGrid2;
    case kUnknownTable: return StringGrid3;
    case kChannelTable: return StringGrid4;
    default: return nullptr;
  }
}

void TFormMap::BuildMenus() {
  menuBar_ = new QMenuBar(this);
  QMenu* file = menuBar_->addMenu(U("Файл"));
  // With a menu the action is put into it; without one it belongs to the window and the caller
  // places it, as tool() does on the toolbar. The object name is fixed here, the caption is what
  // the user sees.
  const auto add = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
    QAction* a = menu ? menu->addAction(U(caption)) : new QAction(U(caption), this);
    a->setObjectName(U(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  aSaveAs = add(file, "aSaveAs", "Сохранить карту как...", [this] { SaveMapAs(); });
  aOpenMap = add(file, "aOpenMap", "Открыть карту...", [this] { OpenMap(); });
  aClearMap = add(file, "aClearMap", "Очистить карту", [this] { ClearMap(); });
  aOpenPicture = add(file, "aOpenPicture", "Открыть подложку...", [this] { OpenPicture(); });
  file->addSeparator();
  aStatistics = add(file, "aStatistics", "Получить статистику ФНВ-ПК-RF...", [] {});
  aOpenXml = add(file, "aOpenXml", "Открыть XML файл...", [] {});
  file->addSeparator();
  aSettings = add(file, "aSettings", "Настройки...", [] {});
  file->addSeparator();
  aExit = add(file, "aExit", "Выход", [this] { close(); });
  // The map's dialogs and the statistics join these commands (disabled
  // until then).
  for (QAction* a : {aStatistics, aOpenXml, aSettings}) a->setEnabled(false);

  const QStyle* s = style();
  const auto tool = [&](const char* name, const char* caption, QStyle::StandardPixmap icon, auto slot) {
    QAction* a = add(nullptr, name, caption, slot);
    a->setIcon(s->standardIcon(icon));
    ToolBar1->addAction(a);
    return a;
  };
  // These two tool buttons run the menu's commands and are enabled with them.
  const auto follow = [](QAction* button, QAction* command) {
    // Copied once now and again whenever the command changes, so a command that is enabled later
    // enables its button too.
    button->setEnabled(command->isEnabled());
    connect(command, &QAction::changed, button, [button, command] { button->setEnabled(command->isEnabled()); });
  };
  follow(tool("tbStatistics", "Обновить...[F6]", QStyle::SP_BrowserReload, [this] { aStatistics->trigger(); }),
         aStatistics);
  follow(tool("tbSettings", "Настройки...[F12]", QStyle::SP_FileDialogDetailedView, [this] { aSettings->trigger(); }),
         aSettings);
  ToolBar1->addSeparator();
  tbMove = tool("tbMove", "Двигать объекты [F2]", QStyle::SP_ArrowUp, [this] { SetMode(Mode::kMove); });
  tbDelete = tool("tbDelete", "Удалять объекты", QStyle::SP_TrashIcon, [this] { SetMode(Mode::kDelete); });
  tbLinks = tool("tbLinks", "Показать связи радиоблока [F3]", QStyle::SP_ArrowRight, [this] { SetMode(Mode::kLink); });
  tbRtrLinks = tool("tbRtrLinks", "Показать связи ретрансляторов [F4]", QStyle::SP_ArrowLeft,
                    [this] { SetMode(Mode::kRetransmitter); });
  // A click toggles the button before SetMode runs. SetMode then unchecks all four and checks the
  // current one, so clicking the active mode again leaves it pressed.
  for (QAction* a : {tbMove, tbDelete, tbLinks, tbRtrLinks}) a->setCheckable(true);
  ToolBar1->addSeparator();
  tbFind = tool("tbFind", "Поиск...[Ctrl+F]", QStyle::SP_FileDialogContentsView, [] {});
  tbAllLinks = tool("tbAllLinks", "Показать/убрать все связи", QStyle::SP_DialogApplyButton, [this] { ToggleAllLinks(); });
  tbAutoRtr = tool("tbAutoRtr", "Авторасстановка ретрансляторов [Ctrl+R]", QStyle::SP_ComputerIcon, [] {});
  tbAutoBlocks = tool("tbAutoBlocks", "Авторасстановка блоков [Ctrl+B]", QStyle::SP_DriveHDIcon, [] {});
  for (QAction* a : {tbFind, tbAutoRtr, tbAutoBlocks}) a->setEnabled(false);

  PopupMap = new QMenu(this);
  PopupMap->setObjectName(QStringLiteral("PopupMap"));
  pmPlaceHere = add(PopupMap, "pmPlaceHere", "Расположить в этой точке ...", [this] { PlaceHere(); });
  pmPlaceHere->setEnabled(false);
  pmHideLinks = add(PopupMap, "pmHideLinks", "Убрать все связи", [this] { HideAllLinks(); });
  pmShowLinks = add(PopupMap, "pmShowLinks", "Показать все связи", [this] { ShowAllLinks(); });
  pmShowBlockLinks = add(PopupMap, "pmShowBlockLinks", "Показать все связи радиоблоков", [this] { ShowBlockLinks(); });
}

void TFormMap::keyPressEvent(QKeyEvent* event) {
  // Keys the map does not use go on to QDialog; Esc among them closes the window by way of done().
  if (!HandleKey(event->key(), event->modifiers())) QDialog::keyPressEvent(event);
}

// Returns true when the key belongs to the map, even if its command is disabled, so that nothing
// else acts on it. Plain and Ctrl keys have separate lists: Ctrl+F2 does not switch to moving but
// is reported as unknown.
bool TFormMap::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
  const auto run = [](QAction* action) {
    if (action->isEnabled()) action->trigger();
    return true;
  };
  if (!ctrl) {
    switch (key) {
      case Qt::Key_F2: return run(tbMove);
      case Qt::Key_F3: return run(tbLinks);
      case Qt::Key_F4: return run(tbRtrLinks);
      case Qt::Key_F5: return run(tbAllLinks);
      case Qt::Key_F6: return run(aStatistics);
      case Qt::Key_F12: return run(aSettings);
      case Qt::Key_Delete:
        // Delete and, below, Ctrl+Z change tiles, so on the other tabs they are left unhandled.
        if (PageControl->currentWidget() != TabSheetMap) return false;
        DeleteSelectedAsked();
        return true;
      default: return false;
    }
  }
  switch (key) {
    case Qt::Key_F: return run(tbFind);
    case Qt::Key_R: return run(tbAutoRtr);
    case Qt::Key_B: return run(tbAutoBlocks);
    case Qt::Key_Z:
      if (PageControl->currentWidget() != TabSheetMap) return false;
      RestoreDeleted();
      return true;
    default: return false;
  }
}

// The window, the tables and the map's file name come from ParamsIni and are skipped without it;
// the look of the map has a file of its own and is read in both cases. The name is only remembered
// here: LoadMap reads the map later.
void TFormMap::LoadSettings() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kSection, this);
    for (int t = 0; t < kTableCount; ++t) foundation::LoadGrid(*ParamsIni, kSection, Grid(t));
    UseColor = ParamsIni->ReadBool(kSection, "UseColor", true);
    MapFileName = ParamsIni->ReadString(kSection, "MapFileName", "");
  }
  // A damaged number keeps the map's present look and is reported.
  std::string damaged;
  radionet::MapSetup() = radionet::LoadMapIni(radionet::MapIniPath(), radionet::MapSetup(), &damaged);
  if (!damaged.empty()) foundation::MessageBoxText(damaged, MB_OK | MB_ICONERROR);
}

void TFormMap::StoreSettings() {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kSection, this);
    for (int t = 0; t < kTableCount; ++t) foundation::StoreGrid(*ParamsIni, kSection, Grid(t));
    ParamsIni->WriteBool(kSection, "UseColor", UseColor);
    ParamsIni->WriteString(kSection, "MapFileName", MapFileName);
  }
  const std::string path = radionet::MapIniPath();
  if (!radionet::SaveMapIni(path, radionet::MapSetup()))
    Report("Не удалось записать файл " + path + ": " + std::strerror(errno));
}

void TFormMap::NewLinkLayer() {
  LinkLayer = new QWidget(TabSheetMap);
  LinkLayer->setObjectName(QStringLiteral("LinkLayer"));
  LinkLayer->setAttribute(Qt::WA_NoSystemBackground);
  LinkLayer->setGeometry(0, 0, TabSheetMap->width(), TabSheetMap->height());
  LinkLayer->installEventFilter(this);
  // Both are sent to the bottom, the picture last, which gives the order picture, links, tiles. A
  // layer made anew while tiles exist would otherwise cover them and take their clicks.
  LinkLayer->lower();
  Image1->lower();
  // Qt keeps a child hidden when it is created after its parent was shown, so the layer needs its
  // own show().
  LinkLayer->show();
}

void TFormMap::DropLinks() {
  // All the link controls go with their layer at once (one by one, each
  // would search its parent's list of children).
  delete LinkLayer;
  NewLinkLayer();
  // The tiles hold their links in QPointers, which became null when the layer was deleted, so the
  // lists can be cleared afterwards without touching dead widgets.
  for (TFrameRadioBlock* tile : TileList) tile->ClearLinks();
}

// The toolbar takes the right edge at the width it asks for. The link layer and the picture extend
// under it over the whole tab, so their coordinates are those of the tab.
void TFormMap::LayOutMapTab() {
  const int w = TabSheetMap->width();
  const int h = TabSheetMap->height();
  LinkLayer->setGeometry(0, 0, w, h);
  const int bar = ToolBar1->sizeHint().width();
  ToolBar1->setGeometry(w - bar, 0, bar, h);
  Image1->setGeometry(0, 0, w, h);
}

// The toolbar's left edge limits the area for tiles: a tab 900 wide with a bar of 40 gives 860.
// The value is right only after LayOutMapTab has placed the bar.
int TFormMap::MapWidth() const { return ToolBar1->x(); }
int TFormMap::MapHeight() const { return TabSheetMap->height(); }

QPixmap TFormMap::TilePicture(uint8_t kind) const {
  // A kind outside 1 to 6 gets an empty picture instead of being used as an index.
  return kind >= 1 && kind <= 6 ? pictures_[kind] : QPixmap();
}

// A row outside the table is ignored. The first cell is created when it is missing, because the
// colour of the row has no other place.
void TFormMap::SetRowColor(int table, int row, uint32_t color) {
  QTableWidget* grid = Grid(table);
  if (!grid || row < 0 || row >= grid->rowCount()) return;
  QTableWidgetItem* item = grid->item(row, 0);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, 0, item);
  }
  item->setData(Qt::UserRole + 1, color);
}

uint32_t TFormMap::RowColor(int table, int row) const {
  const QTableWidget* grid = Grid(table);
  const QTableWidgetItem* item = grid ? grid->item(row, 0) : nullptr;
  return item ? item->data(Qt::UserRole + 1).toUInt() : 0;
}

void TFormMap::ResetTables() {
  for (int t = 0; t < kTableCount; ++t) {
    QTableWidget* grid = Grid(t);
    grid->setRowCount(2);
    // takeItem() gives the cell to the caller, hence the delete. Removing the cell of column 0
    // also removes the row's colour, which is stored in it.
    for (int c = 0; c < grid->columnCount(); ++c) delete grid->takeItem(1, c);
  }
}

// The text goes into the message list before the box is shown, so it can still be read on that tab
// after the box is closed.
void TFormMap::Report(const std::string& text) {
  ListBox1->addItem(U(text));
  foundation::MessageBoxCaption(kWarning, text, MB_OK | MB_ICONWARNING);
}

// ---- tiles

void TFormMap::DestroyTiles(std::vector<TFrameRadioBlock*>& tiles) {
  // Only tiles of the list own links: they all go with the list.
  if (&tiles == &TileList && !TileList.empty() && LinkLayer) DropLinks();
  // Swapping empties the list before anything is deleted, so the loops below over both lists meet
  // only tiles that stay.
  std::vector<TFrameRadioBlock*> doomed;
  doomed.swap(tiles);
  if (doomed.empty()) return;
  const std::unordered_set<const TFrameRadioBlock*> gone(doomed.begin(), doomed.end());
  // A drag under way on one of these tiles is given up; the next mouse move would otherwise use a
  // deleted tile.
  if (gone.count(dragged_)) dragged_ = nullptr;
  // The links of the tiles that stay and end at a doomed tile go first.
  for (std::vector<TFrameRadioBlock*>* list : {&TileList, &RecycleList}) {
    for (TFrameRadioBlock* other : *list) {
      // The ends are collected first and the links removed after the loop, so that walking Links
      // does not depend on what ClearLinksFrom does to that list.
      std::vector<const TFrameRadioBlock*> from;
      for (const QPointer<TMapLink>& link : other->Links)
        if (link && gone.count(link->FromTile)) from.push_back(link->FromTile);
      for (const TFrameRadioBlock* tile : from) other->ClearLinksFrom(tile);
    }
  }
  // All doomed tiles drop their links before the first one is deleted, since a link may end at
  // another tile of the same list.
  for (TFrameRadioBlock* tile : doomed) tile->ClearLinks();
  for (TFrameRadioBlock* tile : doomed) delete tile;
}

void TFormMap::EmptyRecycle() { DestroyTiles(RecycleList); }

TFrameRadioBlock* TFormMap::AddTile() {
  auto* tile = new TFrameRadioBlock(TabSheetMap);
  tile->setObjectName(QStringLiteral("FrameRadioBlock") + QString::number(++tile_counter_));
  const int w = tile->width();
  const int h = tile->height();
  // New tiles fill rows from the top left. With a map 860 wide and a tile of 60 by 40 there are
  // 860 / 64 = 13 columns, so the fifteenth tile (n = 14) gets column 1, row 1 and lands at 68,
  // 48. On a very narrow map max() keeps one column, without which n % columns would divide by
  // zero.
  const int columns = std::max(MapWidth() / (w + 4), 1);
  const int n = static_cast<int>(TileList.size());
  tile->move((w + 4) * (n % columns) + 4, (h + 4) * (n / columns) + 4);
  // Qt delivers a mouse event to the innermost widget under the cursor, so the parts of the tile
  // need the filter as well as the tile.
  for (QWidget* part : {static_cast<QWidget*>(tile->Shape), static_cast<QWidget*>(tile->Image),
                        static_cast<QWidget*>(tile->LabelId), static_cast<QWidget*>(tile->LabelZona),
                        static_cast<QWidget*>(tile)})
    part->installEventFilter(this);
  tile->show();
  TileList.push_back(tile);
  // Also set while a map is being loaded; LoadMap clears it once its tiles are in place.
  Modified = true;
  return tile;
}

// Both ways give the first tile with the identifier, or null. The index is in use only while
// ShowAllLinks or ShowBlockLinks is making links.
TFrameRadioBlock* TFormMap::FindTileById(BLOCK_ID id) const {
  if (link_index_) {
    const auto found = link_index_->by_id.find(id.Value());
    return found == link_index_->by_id.end() ? nullptr : found->second;
  }
  for (TFrameRadioBlock* tile : TileList)
    if (tile->BlockId.Value() == id.Value()) return tile;
  return nullptr;
}

// Number 0 asks for the first ТДВ-Э tile whatever its own number is; the index keeps that tile in
// tdve[0], so both ways agree.
TFrameRadioBlock* TFormMap::FindTdveTile(uint8_t number) const {
  if (link_index_) return link_index_->tdve[number];
  for (TFrameRadioBlock* tile : TileList)
    if (tile->DeviceType == radionet::kKindTdve && (number == 0 || tile->MasterIndex == number)) return tile;
  return nullptr;
}

// Address 0 matches the first ТДВ-Э tile. The index has no addresses, so this one always scans the
// list.
TFrameRadioBlock* TFormMap::FindTdveTileByAddress(uint8_t address) const {
  for (TFrameRadioBlock* tile : TileList)
    if (tile->DeviceType == radionet::kKindTdve && (address == 0 || tile->Adr == address)) return tile;
  return nullptr;
}

// ---- the map file

void TFormMap::ShowMapPicture(bool show) {
  // A request to show is ignored while no picture is loaded. Lowering again keeps the picture
  // beneath the link layer.
  Image1->setVisible(show && !background_.isNull());
  Image1->lower();
}

void TFormMap::LoadMap() {
  radionet::MapFileContent content;
  if (MapFileName.empty()) return;
  TWaitCursor wait;
  // A damaged number refuses the file before the map shown is cleared.
  std::string refusal;
  if (!radionet::ReadMapFile(MapFileName, content, &refusal)) {
    if (!refusal.empty()) Report(refusal);
    return;
  }
  // From here on the file is known to be readable. The old tiles go first, so that AddTile counts
  // places from the top left again.
  DestroyTiles(TileList);
  MAPSETUP& setup = radionet::MapSetup();
  // The whole settings structure is replaced, so the link type and LinksVisible now come from the
  // map file, not from the values LoadSettings read.
  setup = content.setup;
  background_ = QPixmap();
  if (setup.Picture.empty()) {
    setup.ShowPicture = 0;
  } else if (foundation::LoadPictureFile(setup.Picture, background_)) {
    Image1->setPixmap(background_);
  } else {
    // A picture that cannot be loaded is also forgotten in the settings, so the next save writes
    // the map without it.
    setup.Picture.clear();
    setup.ShowPicture = 0;
  }
  ShowMapPicture(setup.ShowPicture != 0);
  for (const radionet::MapFileTile& read : content.tiles) {
    TFrameRadioBlock* tile = AddTile();
    if (read.read_whole) {
      tile->ApplyRecord(read.record, read.left, read.top);
    } else {
      // A record that was not read whole has no position to rely on, so the tile stays in the
      // place AddTile gave it.
      tile->ApplyRecord(read.record, tile->x(), tile->y());
      setWindowTitle(QStringLiteral("Load"));
    }
  }
  Modified = false;
  // Done after the loop, because a link can be made only when the tiles at both its ends are in
  // TileList.
  if (setup.LinksVisible == 1) ShowAllLinks();
}

// Writes to MapFileName, which the caller must have set. Modified is cleared only after a
// successful write, so after a failure closing asks again.
bool TFormMap::SaveMap() {
  TWaitCursor wait;
  std::vector<radionet::MapTileRef> tiles;
  tiles.reserve(TileList.size());
  for (const TFrameRadioBlock* tile : TileList) tiles.push_back({tile, tile->x(), tile->y()});
  if (!radionet::WriteMapFile(MapFileName, radionet::MapSetup(), tiles)) {
    Report("Не удалось записать карту в файл " + MapFileName + ": " + std::strerror(errno));
    return false;
  }
  Modified = false;
  return true;
}

bool TFormMap::SaveMapAs() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = std::string(radionet::kMapFileFilter) + "|*.rmap";
  request.value = MapFileName.empty() ? std::string("rmap") : MapFileName;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return false;
  // Taken over before the write, because SaveMap has no name of its own to write to.
  MapFileName = answer.value;
  return SaveMap();
}

// False means that the user refused; an empty map is cleared without a question. The file name is
// forgotten as well, so a later save asks for a name and does not overwrite the old file with an
// empty map.
bool TFormMap::AskAndRemoveTiles() {
  if (!TileList.empty() && AskYesNo("Все объекты карты будут удалены!...Продолжить?") != IDYES) return false;
  UpdateSelection(false);
  DestroyTiles(TileList);
  MapFileName.clear();
  radionet::MapSetup().ShowPicture = 0;
  ShowMapPicture(false);
  return true;
}

void TFormMap::OpenMap() {
  // Clearing comes before the file dialog, so cancelling that dialog leaves an empty map without a
  // name.
  if (!AskAndRemoveTiles()) return;
  DialogRequest request;
  request.kind = "openfile";
  request.text = std::string(radionet::kMapFileFilter) + "|*.rmap";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  MapFileName = answer.value;
  LoadMap();
}

void TFormMap::ClearMap() { AskAndRemoveTiles(); }

void TFormMap::OpenPicture() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Рисунки (*.bmp *.png *.jpg *.jpeg *.gif)|*.bmp *.png *.jpg *.jpeg *.gif|Все файлы (*.*)|*";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // Loaded into a local picture first: when the file cannot be read, the present background and
  // settings stay as they are.
  QPixmap picture;
  std::string error;
  if (!foundation::LoadPictureFile(answer.value, picture, &error)) {
    Report(error);
    return;
  }
  background_ = picture;
  Image1->setPixmap(background_);
  MAPSETUP& setup = radionet::MapSetup();
  setup.Picture = answer.value;
  setup.ShowPicture = 1;
  ShowMapPicture(true);
  Modified = true;
}

// ---- closing

void TFormMap::done(int result) {
  // QDialog brings Esc, the window's close button and close() here. The flag makes the saving and
  // clean-up below run once, even if done() is called again.
  if (!closing_) {
    if (Modified && AskYesNo("Сохранить карту?") == IDYES) {
      // A map that could not be written keeps the window open, so that the
      // engineer can save it elsewhere; a cancelled dialog saves nothing.
      if (MapFileName.empty()) {
        DialogRequest request;
        request.kind = "savefile";
        request.text = std::string(radionet::kMapFileFilter) + "|*.rmap";
        request.value = "rmap";
        const DialogAnswer answer = foundation::RunDialog(request);
        if (answer.button == IDOK && !answer.value.empty()) {
          MapFileName = answer.value;
          if (!SaveMap()) return;
        }
      } else if (!SaveMap()) {
        return;
      }
    }
    // Set only after the returns above, so when saving failed the next attempt to close asks the
    // question again.
    closing_ = true;
    Timer1->stop();
    StoreSettings();
    // The hook runs after the timer has stopped but while the tiles still exist, so whatever
    // joined it can let go of them before they are destroyed.
    if (OnClosing) OnClosing();
    DestroyTiles(TileList);
    DestroyTiles(RecycleList);
  }
  QDialog::done(result);
}

// ---- links

void TFormMap::AddLevelLink(TFrameRadioBlock* owner, TFrameRadioBlock* other, float level) {
  // Label, colour and strength all come from the same level, so they cannot disagree.
  owner->AddLink(other, U(FormatFloat1(level)), radionet::LinkColorForLevel(level), level);
}

// Links an ordinary block to its receivers. An entry names a ТДВ-Э by MasterIndex or, when that is
// zero, a retransmitter by identifier. An entry with neither, or whose receiver has no tile on the
// map, gives no link. Entry 0 is skipped here and in the other walks over Receivers.
void TFormMap::ReceiverLinks(TFrameRadioBlock* tile) {
  if (!radionet::IsOrdinaryKind(tile->DeviceType)) return;
  for (int i = 1; i < tile->Receivers.Count(); ++i) {
    const FK_RECEIVER& e = *tile->Receivers.Get(i);
    TFrameRadioBlock* other = nullptr;
    if (e.MasterIndex != 0)
      other = FindTdveTile(e.MasterIndex);
    else if (e.Retransmitter.Value() != 0)
      other = FindTileById(e.Retransmitter);
    if (other) AddLevelLink(tile, other, static_cast<float>(e.Level()));
  }
}

// An entry with a zero identifier stands for the ТДВ-Э and is linked to the first such tile. The
// flag swaps the two ends, and with them the owner: a reversed link belongs to the other tile, not
// to this one.
void TFormMap::RetransmitterTableLinks(TFrameRadioBlock* tile, bool reversed) {
  if (tile->DeviceType != radionet::kKindRetransmitter) return;
  for (const FK_RTR_ENTRY& e : tile->RtrTable) {
    TFrameRadioBlock* other = e.Id.Value() != 0 ? FindTileById(e.Id) : FindTdveTile(0);
    if (!other) continue;
    if (reversed)
      AddLevelLink(other, tile, e.Level);
    else
      AddLevelLink(tile, other, e.Level);
  }
}

// The view of ReceiverLinks from the other end: it searches the blocks for entries that name this
// retransmitter. The links belong to the blocks, which is where MoveTile looks for them when
// blocks follow a dragged tile.
void TFormMap::HeardBlockLinks(TFrameRadioBlock* tile) {
  if (tile->DeviceType != radionet::kKindRetransmitter) return;
  for (TFrameRadioBlock* block : TileList) {
    if (!radionet::IsOrdinaryKind(block->DeviceType)) continue;
    for (int i = 1; i < block->Receivers.Count(); ++i) {
      const FK_RECEIVER& e = *block->Receivers.Get(i);
      if (e.Retransmitter.Value() != 0 && e.Retransmitter.Value() == tile->BlockId.Value())
        AddLevelLink(block, tile, static_cast<float>(e.Level()));
    }
  }
}

// Finds who is linked to this ТДВ-Э by searching the other tiles. A retransmitter's zero entry
// carries no number, so it counts for whichever ТДВ-Э is asked about, while a block must name this
// tile's MasterIndex and no retransmitter.
void TFormMap::TdveLinks(TFrameRadioBlock* tile, bool reversed) {
  if (tile->DeviceType != radionet::kKindTdve) return;
  const auto link = [&](TFrameRadioBlock* other, float level) {
    if (reversed)
      AddLevelLink(other, tile, level);
    else
      AddLevelLink(tile, other, level);
  };
  for (TFrameRadioBlock* other : TileList) {
    if (other->DeviceType == radionet::kKindRetransmitter) {
      for (const FK_RTR_ENTRY& e : other->RtrTable) {
        if (e.Id.Value() != 0) continue;
        link(other, e.Level);
        // One link per retransmitter, even when its table has several zero entries.
        break;
      }
    } else if (radionet::IsOrdinaryKind(other->DeviceType)) {
      for (int i = 1; i < other->Receivers.Count(); ++i) {
        const FK_RECEIVER& e = *other->Receivers.Get(i);
        if (e.Retransmitter.Value() == 0 && e.MasterIndex != 0 && e.MasterIndex == tile->MasterIndex &&
            FindTdveTile(e.MasterIndex))
          link(other, static_cast<float>(e.Level()));
      }
    }
  }
}

// Links shown later for a single tile leave the flag at 0, so the toggle button then shows all
// links instead of hiding those few.
void TFormMap::HideAllLinks() {
  DropLinks();
  radionet::MapSetup().LinksVisible = 0;
}

TFormMap::LinkIndex::LinkIndex(const std::vector<TFrameRadioBlock*>& tiles) {
  by_id.reserve(tiles.size());
  for (TFrameRadioBlock* tile : tiles) {
    by_id.emplace(tile->BlockId.Value(), tile);  // the first of an identifier
    if (tile->DeviceType != radionet::kKindTdve) continue;
    // The first tile wins here too, as in a scan of the list. A tile whose MasterIndex is 0 finds
    // tdve[0] already taken and changes nothing.
    if (!tdve[0]) tdve[0] = tile;
    if (!tdve[tile->MasterIndex]) tdve[tile->MasterIndex] = tile;
  }
}

// Two passes per tile are enough: HeardBlockLinks and TdveLinks give the same relations seen from
// the receiving end and would put a second link over the first.
void TFormMap::ShowAllLinks() {
  HideAllLinks();
  // The tiles do not change while the links are made: their lookups go
  // through an index instead of a scan of the list for each link.
  const LinkIndex index(TileList);
  link_index_ = &index;
  for (TFrameRadioBlock* tile : TileList) {
    ReceiverLinks(tile);
    RetransmitterTableLinks(tile, false);
  }
  // The index is a local object, so the pointer must be cleared before returning; a later lookup
  // would otherwise read freed memory or miss tiles added since.
  link_index_ = nullptr;
  // On an empty map the flag stays 0, as HideAllLinks left it.
  if (!TileList.empty()) radionet::MapSetup().LinksVisible = 1;
}

// LinksVisible stays 0 here because this is only a part of the links: the next toggle shows them
// all, and a deletion does not draw them again.
void TFormMap::ShowBlockLinks() {
  HideAllLinks();
  const LinkIndex index(TileList);
  link_index_ = &index;
  for (TFrameRadioBlock* tile : TileList) ReceiverLinks(tile);
  link_index_ = nullptr;
}

void TFormMap::UpdateAllLinks() {
  for (TFrameRadioBlock* tile : TileList) tile->UpdateLinks();
}

void TFormMap::ToggleAllLinks() {
  if (radionet::MapSetup().LinksVisible == 0)
    ShowAllLinks();
  else
    HideAllLinks();
}

void TFormMap::MoveTile(TFrameRadioBlock* tile, int x, int y) {
  // The old position has to be taken before MoveTo; the blocks that follow are shifted by the
  // difference.
  const int old_left = tile->x();
  const int old_top = tile->y();
  tile->MoveTo(x, y);
  // follow_ is set by a drag begun with Shift. Only blocks with a link to this tile follow, so the
  // links made at the start of the drag decide which ones. A block stops at the map's edge: at x =
  // 5 with dx = -10 it goes to 0, not to -5.
  if (follow_ && !radionet::IsOrdinaryKind(tile->DeviceType)) {
    const int dx = x - old_left;
    const int dy = y - old_top;
    for (TFrameRadioBlock* block : TileList) {
      if (!radionet::IsOrdinaryKind(block->DeviceType)) continue;
      for (const QPointer<TMapLink>& link : block->Links)
        if (link && (link->FromTile == tile || link->ToTile == tile))
          block->MoveTo(std::max(block->x() + dx, 0), std::max(block->y() + dy, 0));
    }
  }
  // Once, after the tile and the blocks that follow it have reached their new places.
  UpdateAllLinks();
  Modified = true;
}

// ---- modes, selection and deletion

void TFormMap::SetMode(Mode mode) {
  // A selection does not outlive a change of mode, even when the same mode is chosen again.
  UpdateSelection(false);
  for (QAction* a : {tbMove, tbDelete, tbLinks, tbRtrLinks}) a->setChecked(false);
  mode_ = mode;
  switch (mode) {
    case Mode::kMove: tbMove->setChecked(true); break;
    case Mode::kDelete:
      tbDelete->setChecked(true);
      // This also sets LinksVisible to 0, so deleting tile after tile does not rebuild the links
      // each time, unless the user shows them again.
      HideAllLinks();
      break;
    case Mode::kLink: tbLinks->setChecked(true); break;
    case Mode::kRetransmitter: tbRtrLinks->setChecked(true); break;
    case Mode::kNone: break;
  }
}

void TFormMap::DrawSelectionFrame() {
  // While the frame is pulled left or up, selection_ has a negative size, so a normalised copy is
  // drawn and the original keeps its starting corner. At least one pixel is kept, so that the
  // frame never becomes empty.
  const QRect r = selection_.normalized();
  ShapeSelect->setGeometry(r.left(), r.top(), std::max(r.width(), 1), std::max(r.height(), 1));
}

// With true it marks the tiles again from the present frame and counts them, so a tile the frame
// no longer covers loses its mark. With false it ends the selection altogether: frame, marks,
// counter and the find circle.
void TFormMap::UpdateSelection(bool show) {
  if (show) {
    ShapeSelect->show();
    const QRect r = selection_.normalized();
    int count = 0;
    for (TFrameRadioBlock* tile : TileList) {
      const bool inside = tile->IsInside(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
      tile->SetSelected(inside);
      if (inside) ++count;
    }
    StatusPanels[0]->setText(U("Выделено: ") + QString::number(count));
    return;
  }
  ShapeSelect->hide();
  // Also ends a stretching or moving of the frame that is still under way.
  ShapeSelect->Tag = 0;
  for (TFrameRadioBlock* tile : TileList) tile->SetSelected(false);
  ShapeFind->hide();
  StatusPanels[0]->clear();
}

void TFormMap::DeleteTile(TFrameRadioBlock* tile) {
  // Must come before the tile is put into RecycleList, or it would be destroyed at once. Tiles
  // from the previous deletion are lost here: only the last deletion can be undone.
  EmptyRecycle();
  TileList.erase(std::remove(TileList.begin(), TileList.end(), tile), TileList.end());
  RecycleList.push_back(tile);
  tile->ClearLinks();
  // Hidden, not deleted: the tile must be there for RestoreDeleted, and its own mouse press is
  // still being handled at this moment.
  tile->hide();
  // Links to the tile can belong to other tiles, which clearing its own links does not reach.
  for (TFrameRadioBlock* other : TileList) other->ClearLinksFrom(tile);
  if (radionet::MapSetup().LinksVisible == 1) ShowAllLinks();
  Modified = true;
}

void TFormMap::DeleteSelection() {
  EmptyRecycle();
  int deleted = 0;
  // Runs from the end, so that erasing a tile does not shift those not yet looked at.
  for (size_t i = TileList.size(); i-- > 0;) {
    TFrameRadioBlock* tile = TileList[i];
    if (!tile->IsSelected()) continue;
    TileList.erase(TileList.begin() + static_cast<std::ptrdiff_t>(i));
    RecycleList.push_back(tile);
    tile->ClearLinks();
    tile->hide();
    ++deleted;
  }
  for (TFrameRadioBlock* gone : RecycleList)
    for (TFrameRadioBlock* other : TileList) other->ClearLinksFrom(gone);
  if (deleted == 0) return;
  Modified = true;
  if (radionet::MapSetup().LinksVisible == 1) ShowAllLinks();
}

// Asks only when something is selected; the Delete key does nothing otherwise.
void TFormMap::DeleteSelectedAsked() {
  const bool any = std::any_of(TileList.begin(), TileList.end(), [](auto* t) { return t->IsSelected(); });
  if (!any) return;
  if (AskYesNo("Удалить выделенные объекты?") != IDYES) return;
  DeleteSelection();
}

// The tiles return where they stood, but at the end of TileList, which is also the order in which
// the map is saved. Their former links are not kept: they are made anew only when all links are
// being shown.
void TFormMap::RestoreDeleted() {
  for (TFrameRadioBlock* tile : RecycleList) {
    TileList.push_back(tile);
    tile->show();
  }
  RecycleList.clear();
  if (radionet::MapSetup().LinksVisible == 1) ShowAllLinks();
}

void TFormMap::PlaceHere() {
  // The pin is 20 by 40 with its tip at the bottom centre. For the point 200, 150 the widget goes
  // to 190, 110, which puts the tip on the chosen point.
  ImagePin->move(PopupPoint.x() - 10, PopupPoint.y() - 40);
  ImagePin->show();
  // Tiles added after the pin was created lie above it, so it has to be raised.
  ImagePin->raise();
}

void TFormMap::ShowInfo(const std::vector<std::string>& lines) {
  if (ShowInfoLines) ShowInfoLines(lines);
}

void TFormMap::ShowPopup(QPoint map_point) {
  // Kept for PlaceHere: popup() returns at once, and the command, chosen later, receives no mouse
  // position.
  PopupPoint = map_point;
  PopupMap->popup(QPoint(x() + map_point.x() - 32, y() + map_point.y() + 48));
}

// ---- mouse

void TFormMap::ShowTileLinksAfterClick(TFrameRadioBlock* tile) {
  // No test of the kind is needed: each of the three returns at once unless the tile is, in turn,
  // an ordinary block, a retransmitter or a ТДВ-Э, so only one of them makes links.
  HideAllLinks();
  ReceiverLinks(tile);
  HeardBlockLinks(tile);
  TdveLinks(tile, true);
}

void TFormMap::BeginDragOwner(TFrameRadioBlock* tile, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                              QPoint pos) {
  // Tested before the mode, so a right click or Alt shows the information in delete mode too and
  // does not delete the tile.
  if (button == Qt::RightButton || (keys & Qt::AltModifier)) {
    ShowInfo(radionet::InfoLines(*tile));
    return;
  }
  switch (mode_) {
    case Mode::kDelete: DeleteTile(tile); break;
    case Mode::kMove:
      grab_ = pos;
      tile->raise();
      // Shift makes the blocks heard by a retransmitter move with it. The links have to be made
      // here, because MoveTile finds those blocks by their links.
      if (keys & Qt::ShiftModifier) {
        HideAllLinks();
        HeardBlockLinks(tile);
        follow_ = true;
      } else {
        follow_ = false;
      }
      dragged_ = tile;
      // Zero steps at the release mean that this was a click, not a drag; see EndDragOwner.
      drag_steps_ = 0;
      StatusPanels[2]->setText(QStringLiteral("0"));
      break;
    case Mode::kLink:
      HideAllLinks();
      ReceiverLinks(tile);
      HeardBlockLinks(tile);
      TdveLinks(tile, false);
      break;
    // Differs from the mode above in what a retransmitter shows: there the blocks that name it as
    // their receiver, here the entries of its own table.
    case Mode::kRetransmitter:
      HideAllLinks();
      ReceiverLinks(tile);
      RetransmitterTableLinks(tile, true);
      TdveLinks(tile, true);
      break;
    case Mode::kNone: break;
  }
}

void TFormMap::DragOverOwner(QPoint map_pos) {
  if (!dragged_) return;
  // The tile moves so that the grabbed point is under the cursor again. With grab_ 10, 5, the tile
  // at 100, 100 and the cursor at 115, 108 the shift is 5, 3 and the tile goes to 105, 103.
  const int dx = map_pos.x() - dragged_->x() - grab_.x();
  const int dy = map_pos.y() - dragged_->y() - grab_.y();
  // A move event without a shift is not counted, so the press can still end as a click.
  if (dx == 0 && dy == 0) return;
  MoveTile(dragged_, dragged_->x() + dx, dragged_->y() + dy);
  ++drag_steps_;
  StatusPanels[2]->setText(QString::number(drag_steps_));
}

// Does something only after a press in move mode, since the other modes leave dragged_ null. A
// release without a step shows the links of the tile.
void TFormMap::EndDragOwner() {
  TFrameRadioBlock* tile = dragged_;
  dragged_ = nullptr;
  if (tile && drag_steps_ == 0) ShowTileLinksAfterClick(tile);
}

void TFormMap::ControlMouseDown(TMapLink* link, QMouseEvent* event) {
  // The link layer begins at the tab's corner, so the link's position plus the local point is
  // already in map coordinates.
  const QPoint map_pos = link->pos() + event->position().toPoint();
  if (event->modifiers() & Qt::AltModifier) {
    const auto id = [](const TFrameRadioBlock* tile) {
      return tile ? radio::BlockIdToText(tile->BlockId) : std::string("?");
    };
    ShowInfo({"Связь", "От " + id(link->FromTile) + " к " + id(link->ToTile),
              "Уровень: " + link->Text().toStdString()});
    return;
  }
  // Without Alt the link behaves as if it were not there: the press acts on the map beneath it.
  TabSheetMapMouseDown(event->button(), map_pos);
}

void TFormMap::ControlMouseMove(TMapLink* link, QMouseEvent* event) {
  TabSheetMapMouseMove(link->pos() + event->position().toPoint());
}

void TFormMap::ControlMouseUp(TMapLink* link, QMouseEvent* event) {
  TabSheetMapMouseUp(link->pos() + event->position().toPoint());
}

void TFormMap::TabSheetMapMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button == Qt::RightButton) {
    ShowPopup(pos);
    return;
  }
  // A selection frame is of use only for moving or deleting; in the other modes a left press on
  // the empty map does nothing.
  if (button != Qt::LeftButton || (mode_ != Mode::kMove && mode_ != Mode::kDelete)) return;
  for (TFrameRadioBlock* tile : TileList) tile->SetSelected(false);
  ShapeFind->hide();
  selection_ = QRect(pos, QSize(1, 1));
  DrawSelectionFrame();
  ShapeSelect->show();
  ShapeSelect->raise();
  ShapeSelect->Tag = 1;
}

void TFormMap::TabSheetMapMouseMove(QPoint pos) {
  if (ShapeSelect->Tag != 1) return;
  // selection_ keeps the point of the press as its left and top, so its size may be negative here.
  // Normalising it now would lose that point, and the frame could no longer be pulled across it.
  selection_.setWidth(pos.x() - selection_.left());
  selection_.setHeight(pos.y() - selection_.top());
  DrawSelectionFrame();
  UpdateSelection(true);
}

void TFormMap::TabSheetMapMouseUp(QPoint pos) {
  if (ShapeSelect->Tag != 1) return;
  selection_.setWidth(pos.x() - selection_.left());
  selection_.setHeight(pos.y() - selection_.top());
  // The frame is finished, so its true top left corner can replace the starting point; moving the
  // frame relies on that.
  selection_ = selection_.normalized();
  DrawSelectionFrame();
  UpdateSelection(true);
  ShapeSelect->Tag = 0;
  const bool any = std::any_of(TileList.begin(), TileList.end(), [](auto* t) { return t->IsSelected(); });
  // A frame around nothing disappears at once. With tiles in it, the frame stays, ready to be
  // dragged or for the Delete key.
  if (!any) UpdateSelection(false);
}

void TFormMap::ShapeSelectMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button == Qt::RightButton) {
    ShowPopup(ShapeSelect->pos() + pos);
    return;
  }
  // The finished frame can be dragged only in move mode.
  if (button != Qt::LeftButton || mode_ != Mode::kMove) return;
  ShapeSelect->Tag = 2;
  grab_ = pos;
}

void TFormMap::ShapeSelectMouseMove(QPoint pos) {
  // While the frame is being stretched, events that reach the frame itself are handed on in map
  // coordinates as if the map had received them.
  if (ShapeSelect->Tag == 1) {
    TabSheetMapMouseMove(ShapeSelect->pos() + pos);
    return;
  }
  if (ShapeSelect->Tag != 2) return;
  // pos is relative to the frame, and the frame moves along with the cursor. After each step the
  // cursor is back over grab_, so grab_ needs no update.
  const QPoint delta = pos - grab_;
  if (delta.isNull()) return;
  ShapeSelect->move(ShapeSelect->pos() + delta);
  selection_.moveTopLeft(ShapeSelect->pos());
  // Each tile stops at the edge by itself: with a shift of -10, tiles at x 5 and 50 go to 0 and
  // 40, so the distance between them shrinks.
  for (TFrameRadioBlock* tile : TileList)
    if (tile->IsSelected()) tile->move(std::max(tile->x() + delta.x(), 0), std::max(tile->y() + delta.y(), 0));
  UpdateAllLinks();
  Modified = true;
}

void TFormMap::ShapeSelectMouseUp(QPoint pos) {
  if (ShapeSelect->Tag == 1) {
    TabSheetMapMouseUp(ShapeSelect->pos() + pos);
    return;
  }
  if (ShapeSelect->Tag == 2) ShapeSelect->Tag = 0;
}

bool TFormMap::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == TabSheetMap && type == QEvent::Resize) {
    LayOutMapTab();
    // False lets the tab handle its own resize as usual. The mouse branches below return true
    // instead, so that Qt does not offer the same event to a parent that is watched too.
    return false;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QDialog::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  const QPoint local = mouse->position().toPoint();
  // Handlers that compare places on the map need the tab's coordinates, while the event arrives in
  // those of the widget it hit.
  const QPoint map_pos = widget == TabSheetMap ? local : widget->mapTo(TabSheetMap, local);
  // The find circle lies over the tile it marks, so a press only removes it and does not act on
  // the tile below.
  if (watched == ShapeFind) {
    if (type == QEvent::MouseButtonPress) {
      ShapeFind->hide();
      ShapeFind->Tag = 0;
    }
    return true;
  }
  if (watched == ShapeSelect) {
    if (type == QEvent::MouseButtonPress)
      ShapeSelectMouseDown(mouse->button(), local);
    else if (type == QEvent::MouseMove)
      ShapeSelectMouseMove(local);
    else
      ShapeSelectMouseUp(local);
    return true;
  }
  if (watched == TabSheetMap || watched == Image1 || watched == LinkLayer) {
    if (type == QEvent::MouseButtonPress)
      TabSheetMapMouseDown(mouse->button(), map_pos);
    else if (type == QEvent::MouseMove)
      TabSheetMapMouseMove(map_pos);
    else
      TabSheetMapMouseUp(map_pos);
    return true;
  }
  // The press is converted to the tile's own coordinates, not those of the label or picture that
  // was hit, because DragOverOwner measures the grab from the tile's corner.
  if (TFrameRadioBlock* tile = TileOf(watched)) {
    if (type == QEvent::MouseButtonPress)
      BeginDragOwner(tile, mouse->button(), mouse->modifiers(), widget->mapTo(tile, local));
    else if (type == QEvent::MouseMove)
      DragOverOwner(map_pos);
    else
      EndDragOwner();
    return true;
  }
  return false;
}

// ---- timer and tables

void TFormMap::TimerTick() {
  // Tag falls by one a second and only while the circle is visible: shown with Tag 5, it hides at
  // the fifth tick.
  if (ShapeFind->isVisible() && --ShapeFind->Tag <= 0) {
    ShapeFind->Tag = 0;
    ShapeFind->hide();
  }
  if (OnTimerTick) OnTimerTick();
}

void TFormMap::TableContextMenu(int table, QPoint pos) {
  QTableWidget* grid = Grid(table);
  QMenu menu(this);
  QAction* colour = menu.addAction(U("Цветовая раскраска таблиц"));
  colour->setCheckable(true);
  colour->setChecked(UseColor);
  QMenu* export_menu = menu.addMenu(U("Экспорт"));
  QAction* text = export_menu->addAction(U("в текстовый файл"));
  QAction* csv = export_menu->addAction(U("в CSV - файл для Microsoft Excel"));
  QAction* excel = export_menu->addAction(U("в Microsoft Ecxel"));
  // exec() waits for the choice and gives null when the menu is dismissed; null matches none of
  // the branches.
  QAction* chosen = menu.exec(grid->viewport()->mapToGlobal(pos));
  if (chosen == colour) {
    UseColor = !UseColor;
    // UseColor applies to all five tables and is read by the delegate as it paints, so redrawing
    // them is enough.
    for (int t = 0; t < kTableCount; ++t) Grid(t)->viewport()->update();
  } else if (chosen == text) {
    ExportGridToFile(this, grid, false);
  } else if (chosen == csv) {
    ExportGridToFile(this, grid, true);
  } else if (chosen == excel) {
    ExportGridToExcel(this, grid, windowTitle().toUtf8().constData());
  }
}

// ---- the opener

void ShowRadioMap(QWidget* owner) {
  auto form = std::make_unique<TFormMap>(owner);
  // The map's dialogs, the polling server's statistics and the automatic
  // placements join their commands, the information window, the timer and
  // the closing.
  radionet_ui::InstallMapDialogs(*form);
  // Must be set before LoadMap: loading may show the links, and a link looks at FormMap while it
  // is being bound to decide on its stacking.
  FormMap = form.get();
  // The constructor has already restored the name of the last map; with no name LoadMap returns at
  // once and the window opens empty.
  form->LoadMap();
  foundation::ExecModal(*form);
  form.reset();
  FormMap = nullptr;
}
