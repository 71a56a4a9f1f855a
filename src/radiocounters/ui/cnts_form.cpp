/*
 * Keeps a window of radio meters: one tile per meter in a scroll area, a packet log under the
 * tiles, a row of status texts and separate signal level graphs. A packet given to ProcessPacket
 * goes first to list_, which names the tile it belongs to; the tile, the counter table, the open
 * graphs and the visible log are then brought up to date from that answer. list_ holds the meters'
 * data and Counters the widgets that show it, so adding, deleting and sorting must change both.
 * Other windows ask for work through numbered messages, which event() hands to the methods.
 * Settings are read once the widgets and menus exist and are written in FormClose.
 */
#include "radiocounters/ui/cnts_form.h"

#include "radio/counters/tile_commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "platform/folders.h"
#include "radio/counters/counter_packet_store.h"
#include "foundation/ui/grid_export.h"
#include "radiocounters/ui/cnt_table.h"
#include "radiocounters/ui/cnt_windows.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radiocounters/ui/graph_fon.h"
#include "radio/grid_look.h"
#include "radio/levels.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"
#include "radio/receive_path.h"
#include "radio/viewer/ui/view_packet_form.h"

// Set as the last step of the constructor and cleared by the destructor; ShowCounters relies on it
// to keep a single window.
TCnts* Cnts = nullptr;
// The four password bytes as one signed number, the first byte highest, as it is stored in the
// settings. Stays -1 until FormCreate reads a stored number or FormClose packs the tiles' bytes.
int32_t LobusPassword = -1;

namespace {

// Runs a handler's body; true when it failed with an exception, which the
// handler then reports in its own words instead of losing the window.
template <class Body>
bool Failed(Body&& body) {
  // A `return` inside the body leaves only the body, so an early exit counts as success.
  // Exceptions not derived from std::exception pass through.
  try {
    body();
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// Sizes the titles, the widths in BuildForm and the texts in AddLogRow. The painter, LogRowMatches
// and the double click use column numbers directly, so moving a column means changing them too.
constexpr int kCntsLogColumns = 7;
// Per log row, kept with column 0: the row colour and the level byte.
constexpr int kCntsRowColorRole = Qt::UserRole + 1;
// The level is 0 in the blank row made by ClearLog, and a double click on a row with level 0 does
// nothing.
constexpr int kCntsRowLevelRole = Qt::UserRole + 2;

constexpr const char* kCntsLogTitles[kCntsLogColumns] = {"№",       "Время",  "Уровень, дб", "Сер.ном.",
                                                         " Данные", " Пров.", "Приемник"};

// The kind pictures: a coloured plate with the family's name.
struct CntsKindLook {
  const char* big_name;
  const char* small_name;
  const char* text;
  uint32_t color;
};
// The order is the kind number less one: the first row is kind 1, the ninth is kind 9. KindPicture
// finds a picture by that position, so a new kind goes at the end and its upper limit there must
// grow with it.
constexpr CntsKindLook kCntsKinds[] = {
    {"ImageIrbasBig", "ImageIrbasSmall", "ИРБАС-УВ", 0xE0F0FF},
    {"ImageOtldBig", "ImageOtldSmall", "ОТЛД", 0xD0FFD0},
    {"ImageTdvkBig", "ImageTdvkSmall", "ТДВ-К", 0xF0E0D0},
    {"ImageMerc230Big", "ImageMerc230Small", "Меркурий 230", 0xC0E0FF},
    {"ImageMerc206Big", "ImageMerc206Small", "Меркурий 206", 0x604020},
    {"ImageLobusBig", "ImageLobusSmall", "ЛОБУС", 0xFFE0E0},
    {"ImageOvkBig", "ImageOvkSmall", "O-VK", 0xE0FFFF},
    {"ImageIntellClapanBig", "ImageIntellClapanSmall", "Клапан", 0xD0D0D0},
    {"ImageKermoBig", "ImageKermoSmall", "КЕРМО", 0xFFF0C0},
};

// The plate takes the upper 55 percent of the picture, about 96 of 175 pixels when large; the rest
// stays transparent.
QPixmap CntsKindPlate(const CntsKindLook& look, bool large) {
  const int w = large ? 136 : 69, h = large ? 175 : 100;
  QPixmap pixmap(w, h);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.setBrush(foundation::WinColor(look.color));
  painter.drawRoundedRect(QRectF(2.5, 2.5, w - 5, h * 0.55), 6, 6);
  QFont font = painter.font();
  font.setPointSize(large ? 9 : 6);
  font.setBold(true);
  painter.setFont(font);
  // The one dark fill in the table needs white letters; the others get black ones.
  painter.setPen(look.color == 0x604020 ? Qt::white : Qt::black);
  painter.drawText(QRectF(2, 14, w - 4, h * 0.3), Qt::AlignCenter | Qt::TextWordWrap, foundation::U(look.text));
  return pixmap;
}

// The log grid's cells: a fading fill from the row colour (titles and the
// number column from 0xEFEFEF), the number column bold, the level column
// with its bar.
class TCntsLogPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The colour and level are read from column 0 whichever cell is being painted. A row without an
  // item there is drawn as white with level 0. The cast holds only while the delegate is created
  // with the grid as its parent.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* grid = static_cast<const QTableWidget*>(parent());
    const QTableWidgetItem* first = grid->item(index.row(), 0);
    const uint32_t row_color = first ? first->data(kCntsRowColorRole).toUInt() : 0xFFFFFF;
    const int level = first ? first->data(kCntsRowLevelRole).toInt() : 0;
    const bool selected = option.state & QStyle::State_Selected;
    const int column = index.column();
    const QRect r = option.rect;
    painter->save();
    // The number column comes before the test for selection, so it keeps its grey fill and black
    // text in a selected row.
    if (column == 0) {
      FillRectFadingGradient(*painter, r, 0xEFEFEF);
    } else if (selected) {
      painter->fillRect(r, foundation::WinColor(0xFF0000));
    } else {
      FillRectFadingGradient(*painter, r, row_color);
    }
    int text_left = r.left() + 3;
    uint32_t text_color = (selected && column != 0) ? 0xFFFFFF : 0x000000;
    if (column == 2) {
      // The bar is drawn before the text, so the figures stay readable on top of it; it leaves 3
      // pixels free above and below. When LevelBarOf gives nothing, the cell has only its fill.
      if (const auto bar = radio::LevelBarOf(r.left(), r.width(), static_cast<uint8_t>(level), selected, false, 0, 128)) {
        painter->fillRect(QRect(bar->left, r.top() + 3, bar->right - bar->left, r.height() - 6),
                          foundation::WinColor(bar->color));
      }
      text_left += 2;
      // In a row that is not selected, level 115 gives black text and level 114 white. A selected
      // row keeps the white chosen above.
      if (!selected) text_color = level > 114 ? 0x000000 : 0xFFFFFF;
    }
    QFont font = option.font;
    font.setBold(column == 0);
    painter->setFont(font);
    painter->setPen(foundation::WinColor(text_color));
    const QString text = index.data().toString();
    const bool centred = column == 0 || column == 1 || column == 3 || column == 5;
    QRect text_rect(text_left, r.top(), r.right() - text_left, r.height());
    if (centred) {
      const int width = QFontMetrics(font).horizontalAdvance(text);
      // Centres by the measured width and then shifts 8 pixels left, but not past the cell's edge.
      // In a cell 100 wide, text of 40 starts at 30 - 8 = 22, while text of 90 would start at 5 -
      // 8 = -3 and is held at 0.
      const int left = std::max(r.left(), r.left() + (r.width() - width) / 2 - 8);
      text_rect = QRect(left, r.top(), r.right() - left, r.height());
    }
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
  }
};

QString CntsTimeText(double time) {
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
  const double days = std::floor(time);
  const QDateTime t = base.addDays(static_cast<qint64>(days)).addMSecs(std::llround((time - days) * 86400000.0));
  return QLocale::system().toString(t, QLocale::ShortFormat);
}

// Takes only the fraction of the day: 0.75 gives 64800000 ms, shown as 18:00:00. A fraction that
// rounds up to a full day wraps to 00:00:00.
QString CntsTimeOfDay(double time) {
  const double fraction = time - std::floor(time);
  return QTime(0, 0).addMSecs(static_cast<int>(std::llround(fraction * 86400000.0))).toString("hh:mm:ss");
}

}  // namespace

// The order matters: BuildForm and BuildMenus create the grid and the actions that FormCreate
// fills from the settings. 1034 is the message number that event() answers with TakePacket.
// Without an `ini` the common ParamsIni is used, which may itself be null.
TCnts::TCnts(QWidget* owner, radio_counters::CounterWorkbench& bench, TFastIniFile* ini)
    : TPacketListWindow(owner, 1034), bench_(bench), ini_(ini ? ini : ParamsIni) {
  setObjectName("Cnts");
  setWindowTitle(foundation::U("Доступные счетчики"));
  StartTime = radio::LocalTDateTimeNow();
  for (const CntsKindLook& look : kCntsKinds) {
    // Large first, then small, for each kind: KindPicture computes its index from this order.
    pictures_.push_back(CntsKindPlate(look, true));
    pictures_.push_back(CntsKindPlate(look, false));
  }
  BuildForm();
  BuildMenus();
  FormCreate();
  Cnts = this;
}

// The flag goes up first, so that handlers called during the destruction return at once. The
// global pointer is cleared only if it still points to this window.
TCnts::~TCnts() {
  closing_ = true;
  if (Cnts == this) Cnts = nullptr;
}

// Two pictures per kind: kind 1 large is index 0, kind 9 small is (9 - 1) * 2 + 1 = 17, the last
// of 18. A kind outside 1..9 gets a null pixmap.
QPixmap TCnts::KindPicture(uint8_t kind, bool large) const {
  if (kind < 1 || kind > 9) return {};
  return pictures_[static_cast<size_t>((kind - 1) * 2 + (large ? 0 : 1))];
}

void TCnts::BuildForm() {
  resize(720, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  SplitterLog = new QSplitter(Qt::Vertical, this);
  SplitterLog->setObjectName("SplitterLog");
  ScrollBox = new QScrollArea(SplitterLog);
  ScrollBox->setObjectName("ScrollBox");
  // FormResize gives TileArea its size, so the scroll area must not stretch it.
  ScrollBox->setWidgetResizable(false);
  // Created without a parent; the scroll area takes ownership in setWidget.
  TileArea = new QWidget();
  TileArea->setObjectName("TileArea");
  ScrollBox->setWidget(TileArea);
  Shape1 = new QFrame(TileArea);
  Shape1->setObjectName("Shape1");
  Shape1->setStyleSheet("QFrame#Shape1 { border: 2px solid red; background: transparent; }");
  // The red frame lies over the selected tile, so clicks have to pass through it to the tile.
  Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
  Shape1->hide();
  PanelLog = new QWidget(SplitterLog);
  PanelLog->setObjectName("PanelLog");
  auto* log_layout = new QVBoxLayout(PanelLog);
  log_layout->setContentsMargins(0, 0, 0, 0);
  StringGridLog = new QTableWidget(0, kCntsLogColumns, PanelLog);
  StringGridLog->setObjectName("StringGridLog");
  StringGridLog->verticalHeader()->hide();
  StringGridLog->verticalHeader()->setDefaultSectionSize(22);
  StringGridLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridLog->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid must be the parent here, because the painter casts its parent to the table.
  StringGridLog->setItemDelegate(new TCntsLogPainter(StringGridLog));
  StringGridLog->setStyleSheet("QTableWidget { background: silver; }");
  const int widths[kCntsLogColumns] = {50, 99, 100, 154, 317, 136, 121};
  for (int c = 0; c < kCntsLogColumns; ++c) StringGridLog->setColumnWidth(c, widths[c]);
  StringGridLog->setContextMenuPolicy(Qt::CustomContextMenu);
  log_layout->addWidget(StringGridLog);
  SplitterLog->addWidget(ScrollBox);
  SplitterLog->addWidget(PanelLog);
  // When the window grows, the extra height goes to the tiles and the log keeps its own.
  SplitterLog->setStretchFactor(0, 1);
  PanelLog->hide();
  layout->addWidget(SplitterLog, 1);
  StatusBar = new QWidget(this);
  StatusBar->setObjectName("StatusBar1");
  StatusBar->setFixedHeight(20);
  auto* status_layout = new QHBoxLayout(StatusBar);
  status_layout->setContentsMargins(2, 0, 2, 0);
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(StatusBar);
    StatusBar1[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusBar1[i]->setMinimumWidth(100);
    StatusBar1[i]->setFrameShape(QFrame::StyledPanel);
    // The panel with index 6 takes the width the others leave.
    status_layout->addWidget(StatusBar1[i], i == 6 ? 1 : 0);
  }
  layout->addWidget(StatusBar);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Remembers the dragged height, which FormClose stores. ShowLogPanel then applies the lower
  // limit of 48; its setSizes does not emit splitterMoved, so this does not call itself again.
  connect(SplitterLog, &QSplitter::splitterMoved, this, [this] {
    if (PanelLog->isVisible()) {
      log_height_ = PanelLog->height();
      ShowLogPanel();
    }
  });
  // The grid counts rows from 0, while the log methods of this class count from 1, like the
  // numbers in the first column.
  connect(StringGridLog, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { StringGridLogDblClick(row + 1); });
  connect(StringGridLog, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu2->popup(StringGridLog->viewport()->mapToGlobal(at)); });
}

// Creates both context menus, names their items for lookup and connects them. The check items
// mostly serve as the state itself: other methods ask isChecked rather than keep a copy.
void TCnts::BuildMenus() {
  auto item = [](QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  auto check = [&item](QMenu* menu, const char* name, const char* caption) {
    QAction* a = item(menu, name, caption);
    a->setCheckable(true);
    return a;
  };
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmCntTable = item(PopupMenu1, "pmCntTable", "Таблица счетчиков");
  pmCntTable->setShortcut(Qt::Key_F2);
  pmOrder = item(PopupMenu1, "pmOrder", "Расставить в порядке возрастания номеров");
  pmOrder->setShortcut(Qt::Key_F3);
  PopupMenu1->addSeparator();
  pmReportCntId = item(PopupMenu1, "pmReportCntId", "Отчет по номерам счетчиков");
  pmQualityReport = item(PopupMenu1, "pmQualityReport", "Отчет по качеству связи со счетчиками");
  MicrosoftExcel1 = PopupMenu1->addMenu(foundation::U("Полный отчет"));
  MicrosoftExcel1->setObjectName("MicrosoftExcel1");
  toMicrosoftExcel = item(MicrosoftExcel1, "toMicrosoftExcel", " в Microsoft Excel");
  pmToText = item(MicrosoftExcel1, "pmToText", "в текстовый файл");
  pmToCSV = item(MicrosoftExcel1, "pmToCSV", "в CSV файл");
  // The key of the link test in the key-fob window (F5) is the picture
  // size's here: the test has its own item.
  pmLinkTest = item(PopupMenu1, "pmLinkTest", "Тестирование качества радиосвязи с блоками");
  PopupMenu1->addSeparator();
  pmShowAllPackets = item(PopupMenu1, "pmShowAllPackets", "Показать все радиопакеты");
  PopupMenu1->addSeparator();
  pmBigSize = check(PopupMenu1, "pmBigSize", "Крупные картинки");
  pmBigSize->setShortcut(Qt::Key_F5);
  pmOnTop = check(PopupMenu1, "pmOnTop", "Поверх остальных окон");
  pmShowOnClick = check(PopupMenu1, "pmShowOnClick", "Показывать таблицу параметров при выборе счётчика");
  PopupMenu1->addSeparator();
  pmShortCut = item(PopupMenu1, "pmShortCut", "Создать ярлык окна на рабочем столе");

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  pmHideLog = item(PopupMenu2, "pmHideLog", "Спрятать панель");
  pmClearPackets = item(PopupMenu2, "pmClearPackets", "Очистить");
  PopupMenu2->addSeparator();
  pmExp = PopupMenu2->addMenu(foundation::U("Экспорт"));
  pmExp->setObjectName("pmExp");
  pmText = item(pmExp, "pmText", "в текстовый файл");
  pmCvs = item(pmExp, "pmCvs", "в CSV - файл для Microsoft Excel и Open Office");
  pmExcel = item(pmExp, "pmExcel", "в Microsoft Ecxel");
  PopupMenu2->addSeparator();
  pmShowAll = item(PopupMenu2, "pmShowAll", "Показать все сообщения");
  PopupMenu2->addSeparator();
  pmToFile = item(PopupMenu2, "pmToFile", "Сохранить в файл");
  pmFromFile = item(PopupMenu2, "pmFromFile", "Загрузить из файла");
  PopupMenu2->addSeparator();
  pmGraph = item(PopupMenu2, "pmGraph", "Показать график уровня сигнала");
  pmFilterGraph = item(PopupMenu2, "pmFilterGraph", "Показать график с осреднением");

  // The window's shortcuts work without the menu being open.
  connect(pmCntTable, &QAction::triggered, this, [this] { ShowCounterTable(true); });
  connect(pmReportCntId, &QAction::triggered, this, [this] { WriteCounterReport(0); });
  connect(pmQualityReport, &QAction::triggered, this, [this] { WriteCounterReport(1); });
  connect(toMicrosoftExcel, &QAction::triggered, this, [this] { FullReportToExcel(); });
  connect(pmToText, &QAction::triggered, this, [this] { FullReportToFile(this, false); });
  connect(pmToCSV, &QAction::triggered, this, [this] { FullReportToFile(this, true); });
  connect(pmLinkTest, &QAction::triggered, this, [this] { ShowLinkTest(); });
  connect(pmText, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGridLog, false); });
  connect(pmCvs, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGridLog, true); });
  connect(pmExcel, &QAction::triggered, this, [this] { ExportGridToExcel(this, StringGridLog, ""); });
  // Qt looks for a window shortcut on the widgets an action was added to, so these three are added
  // to the window as well as to the menu.
  for (QAction* a : {pmCntTable, pmOrder, pmBigSize}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  connect(pmOrder, &QAction::triggered, this, [this] { pmOrderClick(); });
  connect(pmShowAllPackets, &QAction::triggered, this, [this] { ShowPacketHistory(0); });
  connect(pmBigSize, &QAction::triggered, this, [this] { pmBigSizeClick(); });
  // `triggered` comes from the user's choice and not from setChecked, which is why FormCreate has
  // to apply the loaded state by itself.
  connect(pmOnTop, &QAction::triggered, this, [this](bool on) { SetOnTop(on); });
  connect(pmShortCut, &QAction::triggered, this, [this] { bench_.CreateObjectShortcut("Счётчики", " -cnts"); });
  connect(pmHideLog, &QAction::triggered, this, [this] { HideLogPanel(); });
  connect(pmClearPackets, &QAction::triggered, this, [this] { pmClearPacketsClick(); });
  connect(pmShowAll, &QAction::triggered, this, [this] { ShowPacketHistory(0); });
  connect(pmToFile, &QAction::triggered, this, [this] { pmToFileClick(); });
  connect(pmFromFile, &QAction::triggered, this, [this] { pmFromFileClick(); });
  // The filter is read at the moment of the click, so the graph covers the same meter as the log,
  // or all of them when it is 0.
  connect(pmGraph, &QAction::triggered, this, [this] { ShowLevelGraph(log_filter_, false); });
  connect(pmFilterGraph, &QAction::triggered, this, [this] { ShowLevelGraph(log_filter_, true); });
}

// Runs inside Failed, so an exception while reading the settings ends in a message box and the
// window still opens. The timer starts last, after the settings are in place.
void TCnts::FormCreate() {
  if (Failed([&] {
    if (ini_) {
      foundation::LoadForm(*ini_, "Cnts", this);
      foundation::LoadGrid(*ini_, "Cnts", StringGridLog);
      // The stored height is raised to at least 48, the same floor as in ShowLogPanel; 133 is used
      // when nothing is stored.
      log_height_ = std::max(48, ini_->ReadInteger("Cnts", "LogHeight", 133));
      pmBigSize->setChecked(ini_->ReadBool("Cnts", "BigSize", true));
      pmOnTop->setChecked(ini_->ReadBool("Cnts", "OnTop", false));
      pmShowOnClick->setChecked(ini_->ReadBool("Cnts", "ShowOnClick", false));
      // A damaged stored number leaves the tiles' own password.
      if (const std::optional<int32_t> stored = radio_counters::StoredLobusPassword(*ini_)) {
        LobusPassword = *stored;
        // The tiles' commands keep it as four bytes, the first the highest.
        const auto v = static_cast<uint32_t>(LobusPassword);
        // Through unsigned, so the shifts are plain for a negative number too: 16909060 is
        // 0x01020304 and gives the bytes 1, 2, 3, 4.
        radio_counters::LobusPassword() = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                           static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
      }
    } else {
      pmBigSize->setChecked(true);
    }
    // setChecked above does not emit `triggered`, so the window flag is set here.
    if (pmOnTop->isChecked()) SetOnTop(true);
    Timer1->start();
  })) ErrorBox("Ошибка FormCreate");
}

// Stops the ticks, stores the settings, closes the windows that depend on this one and only then
// tells the bench. The order keeps the bench available while the other two close.
void TCnts::FormClose() {
  Timer1->stop();
  if (ini_) {
    foundation::StoreForm(*ini_, "Cnts", this);
    foundation::StoreGrid(*ini_, "Cnts", StringGridLog);
    ini_->WriteInteger("Cnts", "LogHeight", log_height_);
    ini_->WriteBool("Cnts", "BigSize", pmBigSize->isChecked());
    ini_->WriteBool("Cnts", "OnTop", pmOnTop->isChecked());
    ini_->WriteBool("Cnts", "ShowOnClick", pmShowOnClick->isChecked());
    const auto& p = radio_counters::LobusPassword();
    if (p != std::array<uint8_t, 4>{}) {
      // The reverse of the split in FormCreate. The first byte is made unsigned before the shift,
      // since 0x80 or more moved up by 24 would not fit a signed int; the other three cannot reach
      // the sign bit.
      LobusPassword = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    }
    ini_->WriteInteger("Cnts", "LobusPassword", LobusPassword);
  }
  // The counter table and the parameter window close with their owner, so
  // that each keeps its own settings.
  if (CntTable && CntTable->parent() == this) CntTable->close();
  if (CntInfo && CntInfo->parent() == this) CntInfo->close();
  bench_.CountersClosed();
}

// A clock put into Now replaces the system's, for new packets and their log rows alike.
double TCnts::TimeNow() const { return Now ? Now() : radio::LocalTDateTimeNow(); }

void TCnts::ErrorBox(const std::string& text) {
  DialogRequest request;
  request.text = text;
  request.flags = MB_OK | MB_ICONERROR;
  foundation::RunDialog(request);
}

// The file name goes into the caption and the reason into the text.
void TCnts::FileErrorBox(const std::string& text, const std::string& file) {
  foundation::MessageBoxCaption(file, text, MB_OK | MB_ICONERROR);
}

// Qt hides a window when its flags change, so a visible one must be shown again. One that is still
// hidden stays hidden, which lets FormCreate call this before the first show.
void TCnts::SetOnTop(bool on) {
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) show();
}

// Messages of this type are consumed even when the number is unknown or the window is closing; the
// rest go to QWidget. Meter numbers are cut to 32 bits, but 1039 carries a pointer and therefore
// reads the whole WParam.
bool TCnts::event(QEvent* event) {
  if (event->type() == TWindowMessageEvent::EventType()) {
    if (closing_) return true;
    const auto* m = static_cast<const TWindowMessageEvent*>(event);
    const auto w = static_cast<uint32_t>(m->WParam());
    switch (m->Message()) {
      case 1034: TakePacket(); return true;
      case 1038: ShowPacketHistory(w); return true;
      case 1039: RemoveGraph(reinterpret_cast<QWidget*>(m->WParam())); return true;
      case 1040: ShowLevelGraph(w, m->LParam() != 0); return true;
      case 1427: DeleteCounter(w); return true;
      case 1428: RenumberCounter(w, static_cast<uint32_t>(m->LParam())); return true;
      case 1434: ShowCounterMessage(w); return true;
      case 1435: ShowCounterTable(false); return true;
      // The pointer may belong to a tile already deleted. ShapeToFrame looks it up in Counters
      // before using it and clears the selection when it is not there.
      case 1436: ShapeToFrame(reinterpret_cast<TFrameCnt*>(m->LParam()), false); return true;
      default: return true;
    }
  }
  return QWidget::event(event);
}

// Matches by the address of the data, not by the meter number, so a MeterTile must stay in place
// while its frame exists. Null data finds nothing, which lets callers pass on a failed search.
TFrameCnt* TCnts::FrameOf(const radio_counters::MeterTile* data) const {
  for (TFrameCnt* f : Counters) {
    if (&f->data() == data) return f;
  }
  return nullptr;
}

// Makes the widget for data that list_ already holds. The picture source, the selection callback
// and the bench are set before the first Refresh. The counter in the object name only grows, so
// names do not repeat after a deletion.
TFrameCnt* TCnts::AddFrame(radio_counters::MeterTile& data) {
  auto* frame = new TFrameCnt(TileArea, data);
  frame->setObjectName(QString("FrameCnt%1").arg(++frame_count_));
  frame->pictures = [this](uint8_t kind, bool large) { return KindPicture(kind, large); };
  frame->selected = [this](TFrameCnt* tile) { ShapeToFrame(tile, false); };
  frame->SetBench(&bench_, ini_);
  data.SetBlockId(data.IdValue(), &TileIdFits);
  Counters.push_back(frame);
  frame->Refresh();
  // A child widget added to a window already on the screen stays hidden until it is shown
  // explicitly.
  frame->show();
  return frame;
}

// Accepts null, so the result of FrameOf can be passed without a test.
void TCnts::RefreshTile(TFrameCnt* tile) {
  if (tile) tile->Refresh();
}

// list_ decides whether the packet makes a new tile, changes a known one or is of no interest;
// everything after that only shows the result.
void TCnts::ProcessPacket(const BUFFER_PACKET& packet) {
  if (closing_) return;
  // Read once, so that the tile and the log row carry the same moment.
  const double now = TimeNow();
  radio_counters::CounterList::Taken taken;
  try {
    taken = list_.ProcessPacket(packet, now, &bench_, pmBigSize->isChecked());
  } catch (const std::exception&) {
    ErrorBox(taken.added ? "Ошибка AddFrame" : "Ошибка обновления данных счётчика...");
    return;
  }
  // Without a tile the packet goes no further: neither the graphs nor the log receive it.
  if (!taken.tile) return;
  TFrameCnt* tile = nullptr;
  if (taken.added) {
    tile = AddFrame(*taken.tile);
    // A new tile has no position yet; this places it and recounts the status texts.
    FormResize();
  } else {
    tile = FrameOf(taken.tile);
    RefreshTile(tile);
    // One packet can change further tiles, and these are redrawn as well.
    for (radio_counters::MeterTile* other : taken.also) RefreshTile(FrameOf(other));
  }
  // Selecting the tile again refreshes the parameter window too when pmShowOnClick is checked.
  if (tile && tile == Selected) ShapeToFrame(tile, false);
  if (CntTable && tile) {
    if (taken.added) {
      CntTable->AddCounterRow(tile);
      CntTable->SelectCounterRow(tile);
    } else if (!CntTable->UpdateCounterRow(tile)) {
      ShowCounterTable(false);
    }
  }
  const uint32_t id = radio_counters::PacketBlockValue(packet);
  for (TGraphFon* graph : Graphs) {
    // Filter 0 takes the packets of every meter, any other value only those of that block.
    if (graph->Filter == 0 || graph->Filter == id) graph->AddLevelNow(packet.Info.Level);
  }
  if (PanelLog->isVisible() && (log_filter_ == 0 || log_filter_ == id)) {
    const int rows = StringGridLog->rowCount();
    const QTableWidgetItem* last_time = rows > 0 ? StringGridLog->item(rows - 1, 1) : nullptr;
    // A last row with an empty time is the blank one from ClearLog and is written over; otherwise
    // a row is added. One blank row gives row 1, five filled rows give row 6, and an empty grid
    // gives row 1.
    const int row = (rows > 0 && (!last_time || last_time->text().isEmpty())) ? rows : rows + 1;
    AddLogRow(row, packet, now);
  }
}

TFrameCnt* TCnts::FindCounter(uint32_t id) const { return FrameOf(list_.FindCounter(id)); }

// Changes the data first and then redraws the frames with this number, since a frame shows what
// its data holds at the time of Refresh.
void TCnts::MarkCounterHeard(uint32_t id) {
  list_.MarkCounterHeard(id);
  for (TFrameCnt* f : Counters) {
    if (f->data().IdValue() == id) f->Refresh();
  }
}

void TCnts::MarkCommandsEnded(uint32_t id) {
  list_.MarkCommandsEnded(id);
  for (TFrameCnt* f : Counters) {
    if (f->data().IdValue() == id) f->Refresh();
  }
}

// An index below 0 or past the end gives null instead of reading outside the list.
TFrameCnt* TCnts::GetCounter(int index) const {
  if (index < 0 || index >= CounterCount()) return nullptr;
  return Counters[static_cast<size_t>(index)];
}

// Only compares pointers and never reads through `tile`, so it also answers correctly for a tile
// that has been deleted.
bool TCnts::HasCounter(const TFrameCnt* tile) const {
  return tile && std::find(Counters.begin(), Counters.end(), tile) != Counters.end();
}

// Lays the tiles out in the order of Counters, sizes the area that scrolls, and renews the status
// texts and the red frame. Called after each change to the number, order or size of the tiles.
void TCnts::FormResize() {
  if (closing_) return;
  if (Failed([&] {
    for (int c = 0; c < kCntsLogColumns; ++c) {
      StringGridLog->setHorizontalHeaderItem(c, new QTableWidgetItem(foundation::U(kCntsLogTitles[c])));
    }
    if (Counters.empty()) return;
    // The first tile's size is taken for all of them, so they must all be switched to the same
    // size before this runs.
    const int w = Counters.front()->width(), h = Counters.front()->height();
    const int client = ScrollBox->viewport()->width();
    int bottom = 0, right = 0;
    for (size_t i = 0; i < Counters.size(); ++i) {
      const auto place = radio_counters::TilePlaceAt(static_cast<int>(i), w, h, client, 0);
      Counters[i]->move(place.left, place.top);
      bottom = std::max(bottom, place.top + h + 8);
      right = std::max(right, place.left + w + 4);
    }
    // At least as wide as the visible part: tiles reaching to 300 in a viewport of 700 give an
    // area of 700.
    TileArea->resize(std::max(right, client), bottom);
    std::vector<const radio_counters::MeterTile*> tiles;
    for (TFrameCnt* f : Counters) tiles.push_back(&f->data());
    const auto texts = radio_counters::CounterStatusTexts(tiles);
    // StatusBar1 must have at least as many labels as there are texts.
    for (size_t i = 0; i < texts.size(); ++i) StatusBar1[i]->setText(foundation::U(texts[i]));
    // The tiles may have moved, so the frame is put around the selected one again.
    ShapeToFrame(Selected, false);
  })) ErrorBox("Ошибка FormResize");
}

// The one place that changes the selection to another tile. Null or a tile not in Counters clears
// the selection and hides the frame.
void TCnts::ShapeToFrame(TFrameCnt* tile, bool show_info) {
  if (Failed([&] {
    if (!HasCounter(tile)) {
      Selected = nullptr;
      Shape1->hide();
      return;
    }
    Selected = tile;
    // Two pixels wider on each side, so the border lies outside the tile: a tile of 100 by 80 at
    // (10, 20) gets a frame of 104 by 84 at (8, 18).
    Shape1->setGeometry(tile->x() - 2, tile->y() - 2, tile->width() + 4, tile->height() + 4);
    Shape1->show();
    // Tiles created after the frame would otherwise lie above it.
    Shape1->raise();
    if (show_info || pmShowOnClick->isChecked()) ShowCounterInfo(tile);
  })) ErrorBox("Ошибка ShapeToFrame");
}

// Creates the parameter window on first use and fills it again on later calls. Parameter 0 is not
// shown, so parameter n stands in grid row n - 1.
void TCnts::ShowCounterInfo(TFrameCnt* tile) {
  if (!HasCounter(tile)) return;
  const radio_counters::MeterTile& d = tile->data();
  if (!CntInfo) {
    auto* info = new TCntInfo(this, ini_);
    info->StringGrid1->setRowCount(radio_counters::MeterTile::ParamCount() - 1);
    for (int row = 1; row < radio_counters::MeterTile::ParamCount(); ++row) {
      info->StringGrid1->setItem(row - 1, 0, new QTableWidgetItem(foundation::U(radio_counters::CounterParamTitle(row))));
    }
    info->show();
    raise();
  }
  CntInfo->ClearValues();
  CntInfo->setWindowTitle(foundation::U("Счетчик № " + d.IdText()));
  for (int row = 1; row < radio_counters::MeterTile::ParamCount(); ++row) {
    // Only column 0 gets its items here, so the value column must already have an item in each row
    // once ClearValues has run.
    CntInfo->StringGrid1->item(row - 1, 1)->setText(foundation::U(d.ParamText(row)));
    // The titles are written each time because the block below renames some of them; otherwise the
    // names would stay for the next meter of another kind.
    CntInfo->StringGrid1->item(row - 1, 0)->setText(foundation::U(radio_counters::CounterParamTitle(row)));
  }
  if (d.Kind == radio_counters::kKindIrbas) {
    // Grid rows 9 to 12 are parameters 10 to 13. The special names are used only when the matching
    // value is marked valid.
    if (d.ValueValid[1]) {
      CntInfo->StringGrid1->item(9, 0)->setText(foundation::U("Показания"));
      CntInfo->StringGrid1->item(10, 0)->setText(foundation::U("Нескорр.объём"));
      CntInfo->StringGrid1->item(11, 0)->setText(foundation::U("Объём коррекции"));
    }
    if (d.ValueValid[3]) CntInfo->StringGrid1->item(12, 0)->setText(foundation::U("Коэффициент Kp"));
  }
  CntInfo->show();
}

// The frame refers to the data in list_, so the widget is deleted first and the data after it.
// Whether the tile was selected is noted beforehand, because the pointer cannot be used later.
void TCnts::DeleteCounter(uint32_t id) {
  TFrameCnt* tile = FindCounter(id);
  if (!tile) return;
  const bool was_selected = tile == Selected;
  if (was_selected && CntInfo) CntInfo->close();
  Counters.erase(std::find(Counters.begin(), Counters.end(), tile));
  delete tile;
  list_.Delete(id);
  if (was_selected) Selected = nullptr;
  FormResize();
  // FormResize returns early when no tiles are left and then does not touch the frame, so it is
  // hidden here.
  if (was_selected) ShapeToFrame(nullptr, false);
  if (PanelLog->isVisible() && log_filter_ == id) HideLogPanel();
  // The table must not keep a row of the tile that is gone.
  if (CntTable) ShowCounterTable(false);
}

// The new number is cut to 24 bits: 0x01ABCDEF becomes 0xABCDEF. The tile keeps its place until
// the next sorting.
void TCnts::RenumberCounter(uint32_t old_id, uint32_t new_id) {
  radio_counters::MeterTile* data = list_.Renumber(old_id, new_id & 0xFFFFFF);
  RefreshTile(FrameOf(data));
}

// Each call opens another window, placed by the position of the meter's tile; a number without a
// tile does nothing.
void TCnts::ShowCounterMessage(uint32_t id) {
  TFrameCnt* tile = FindCounter(id);
  if (!tile) return;
  auto* message = new TCntMsg(this);
  message->ShowLines(tile->data().InfoLines);
  message->setWindowTitle(foundation::U(tile->data().InfoTitle));
  message->move(x() + tile->x() + 8, y() + tile->y() + 56);
  message->show();
}

// Sorts the data and rebuilds Counters in the same order, which FormResize then turns into
// positions. Each tile in list_ must have its frame, or a null would get into Counters.
void TCnts::pmOrderClick() {
  list_.SortById();
  std::vector<TFrameCnt*> sorted;
  for (radio_counters::MeterTile* d : list_.Tiles()) sorted.push_back(FrameOf(d));
  Counters = sorted;
  FormResize();
  if (CntTable) ShowCounterTable(false);
}

// The size is a property of the data and Refresh applies it to the widget. All tiles are changed
// before FormResize, which measures the first one.
void TCnts::pmBigSizeClick() {
  const bool large = pmBigSize->isChecked();
  for (TFrameCnt* f : Counters) {
    f->data().SetLarge(large);
    f->Refresh();
  }
  FormResize();
}

void TCnts::Timer1Timer() {
  if (closing_) return;
  if (Failed([&] {
    for (TFrameCnt* f : Counters) {
      // Milliseconds of a steady clock cut to 32 bits; the value starts again from 0 after about
      // 49.7 days.
      f->data().Tick(static_cast<uint32_t>(QDeadlineTimer::current().deadline()));
      f->Refresh();
    }
  })) {
    // A box per tick would pile up: the ticks wait until it is closed.
    Timer1->stop();
    ErrorBox("Ошибка Timer1Timer");
    // The window may have begun to close while the box was open, so the flag is tested again.
    if (!closing_) Timer1->start();
  }
}

// The log gets its remembered height and the tiles the rest: 500 in all with a log of 133 leaves
// 367. In a window lower than the log the tiles' share is 0, not negative.
void TCnts::ShowLogPanel() {
  if (log_height_ < 48) log_height_ = 48;
  PanelLog->show();
  StatusBar->show();
  const int total = SplitterLog->height();
  SplitterLog->setSizes({std::max(0, total - log_height_), log_height_});
}

void TCnts::HideLogPanel() { PanelLog->hide(); }

// Leaves one row numbered 1 with empty cells, not an empty grid. ProcessPacket recognises it by
// its empty time and uses it for the next packet.
void TCnts::ClearLog() {
  StringGridLog->setRowCount(1);
  auto* first = new QTableWidgetItem(QStringLiteral("1"));
  first->setData(kCntsRowColorRole, 0xFFFFFFu);
  first->setData(kCntsRowLevelRole, 0);
  StringGridLog->setItem(0, 0, first);
  for (int c = 1; c < kCntsLogColumns; ++c) StringGridLog->setItem(0, c, new QTableWidgetItem());
}

// `row` counts from 1. The grid grows when needed and an existing row is written over, so the
// first packet replaces the blank row.
void TCnts::AddLogRow(int row, const BUFFER_PACKET& packet, double time) {
  if (row < 1) return;
  if (StringGridLog->rowCount() < row) StringGridLog->setRowCount(row);
  const int r = row - 1;
  const auto area = packet.Area();
  const std::vector<std::string> sites = bench_.SiteNames();
  const std::string texts[kCntsLogColumns] = {
      std::to_string(row),
      CntsTimeText(time).toStdString(),
      radio::RssiToText(packet.Info.Level, false),
      radio::PacketSenderText(area),
      radio::RadioPacketToText(area),
      radio::PacketSignatureCheckText(area, bench_.RadioPassword()),
      radio::PacketSourceText(packet.Info, sites)};
  for (int c = 0; c < kCntsLogColumns; ++c) {
    StringGridLog->setItem(r, c, new QTableWidgetItem(foundation::U(texts[c])));
  }
  // Set after the loop, because setItem replaces the item and the data kept with it.
  StringGridLog->item(r, 0)->setData(kCntsRowColorRole, radio::PacketRowColor(area));
  StringGridLog->item(r, 0)->setData(kCntsRowLevelRole, packet.Info.Level);
}

// A log row does not keep its packet, so the texts, colour and level are built again and compared.
// The check column is left out: its text depends on the password in force when the row was
// written.
bool TCnts::LogRowMatches(int row, const BUFFER_PACKET& packet, double time) const {
  const int r = row - 1;
  if (r < 0 || r >= StringGridLog->rowCount()) return false;
  auto cell = [this, r](int c) {
    const QTableWidgetItem* item = StringGridLog->item(r, c);
    return item ? item->text() : QString();
  };
  const auto area = packet.Area();
  const QTableWidgetItem* first = StringGridLog->item(r, 0);
  return cell(3) == foundation::U(radio::PacketSenderText(area)) && cell(1) == CntsTimeText(time) &&
         cell(4) == foundation::U(radio::RadioPacketToText(area)) &&
         cell(6) == foundation::U(radio::PacketSourceText(packet.Info, bench_.SiteNames())) && first &&
         first->data(kCntsRowColorRole).toUInt() == radio::PacketRowColor(area) &&
         first->data(kCntsRowLevelRole).toInt() == packet.Info.Level;
}

void TCnts::ShowPacketHistory(uint32_t filter) {
  log_filter_ = filter;
  // Read before ClearLog cuts the rows. With no current row the result is 0, and the first row is
  // selected at the end.
  const int current = StringGridLog->currentRow() + 1;
  ShowLogPanel();
  ClearLog();
  int row = 0;
  for (const radio::StoredPacket& s : radio_counters::ReadPacketHistory(bench_.PacketStorePath(), filter)) {
    AddLogRow(++row, s.packet, s.time);
  }
  if (current >= 1 && current <= StringGridLog->rowCount()) {
    StringGridLog->setCurrentCell(current - 1, 0);
  } else {
    StringGridLog->setCurrentCell(0, 0);
  }
  // There is something to save only when the store gave at least one packet for this filter.
  pmToFile->setEnabled(row > 0);
}

void TCnts::pmClearPacketsClick() {
  const std::string store = bench_.PacketStorePath();
  std::remove(store.c_str());
  // Posted, so the log is read again after this handler has ended, with the selected meter as its
  // filter.
  if (Selected) foundation::PostWindowMessage(this, 1038, static_cast<intptr_t>(Selected->data().IdValue()));
}

void TCnts::pmToFileClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файлы радиопакетов (*.rpk)|*.rpk";
  request.value = "rpk";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string path = answer.value;
  // Looks for a dot only after the last slash: "/a.b/log" becomes "/a.b/log.rpk", while
  // "/a/log.txt" stays as it is.
  if (path.find('.', path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/')) == std::string::npos) {
    path += ".rpk";
  }
  // Copies from the packet store with the log's filter, not from the rows of the grid.
  const auto result = radio_counters::SaveCounterPacketFile(bench_.PacketStorePath(), path,
                                                            static_cast<int32_t>(log_filter_));
  if (result == radio_counters::CounterFileSave::kCreateFailed) FileErrorBox("Не удается создать файл...", path);
}

void TCnts::pmFromFileClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файлы радиопакетов (*.rpk)|*.rpk";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  radio_counters::CounterPacketFile file;
  const auto result = radio_counters::LoadCounterPacketFile(answer.value, file);
  // If the file cannot be opened, the present log stays. With any other failure it is cleared
  // before the message appears.
  if (result != radio_counters::CounterFileLoad::kOpenFailed) ClearLog();
  if (result != radio_counters::CounterFileLoad::kLoaded) {
    FileErrorBox(radio_counters::CounterFileLoadText(result), answer.value);
    return;
  }
  log_filter_ = static_cast<uint32_t>(file.filter) & 0xFFFFFF;
  ShowLogPanel();
  int row = 0;
  for (const radio::StoredPacket& s : file.packets) AddLogRow(++row, s.packet, s.time);
  StringGridLog->setCurrentCell(0, 0);
  // Saving reads the packet store and not these rows, so it stays off until ShowPacketHistory
  // fills the log from the store.
  pmToFile->setEnabled(false);
}

// Finds the row's packet by searching the whole store. Each packet that matches opens a viewer, so
// two with equal texts, colour and level open two; a row loaded from a file opens none unless its
// packet is in the store.
void TCnts::StringGridLogDblClick(int row) {
  const int r = row - 1;
  if (r < 0 || r >= StringGridLog->rowCount()) return;
  const QTableWidgetItem* sender = StringGridLog->item(r, 3);
  const QTableWidgetItem* first = StringGridLog->item(r, 0);
  if (!sender || sender->text().isEmpty() || !first || first->data(kCntsRowLevelRole).toInt() == 0) return;
  for (const radio::StoredPacket& s : radio_counters::ReadPacketHistory(bench_.PacketStorePath(), 0)) {
    if (!LogRowMatches(row, s.packet, s.time)) continue;
    TFormViewPacket* viewer =
        radio_viewer_ui::ShowPacketViewer(this, s.packet, bench_.RadioPassword(), bench_.SiteNames());
    if (!viewer) continue;
    viewer->LabelTime->setText(CntsTimeOfDay(s.time));
    viewer->LabelLevel->setText(foundation::U(radio::RssiToText(s.packet.Info.Level, true) + " дБ"));
  }
}

// Draws the stored levels of one block, or of all with filter 0. Without a store file it does
// nothing.
void TCnts::ShowLevelGraph(uint32_t filter, bool averaged) {
  const std::string store = bench_.PacketStorePath();
  if (!sys::FileExists(store)) return;
  if (windowFlags() & Qt::WindowStaysOnTopHint) SetOnTop(false);
  int n = 0;
  // Cancelling or a length that ParseAveragingLength refuses ends the method before a graph is
  // created. n stays 0 for the plain graph.
  if (averaged) {
    std::string text = "10";
    if (InputStringWithPrompt("Запрос", "Введите число отсчетов для осреднения", text, 0, 0, false, false) !=
        IDOK) {
      return;
    }
    std::string refusal;
    if (!radio_counters::ParseAveragingLength(text, n, &refusal)) {
      foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  auto* graph = new TGraphFon(this);
  graph->AxisTitle = foundation::U("Уровень сигнала, дБ");
  graph->GradientStart = n > 0 ? 0xFFD8B0 : 0xECFFEC;
  graph->SetAveraging(n);
  graph->Filter = filter;
  for (const radio_counters::LevelPoint& p : radio_counters::ReadLevelHistory(store, filter)) {
    graph->AddLevelAt(p.level, p.time);
  }
  graph->setWindowTitle(foundation::U(filter == 0 ? std::string("Все пакеты...")
                                                  : "Радиоблок: " + radio::BlockIdToText(BLOCK_ID::FromValue(filter))));
  graph->ShowInfo(foundation::U("Точек: ") + QString::number(graph->Points().size()));
  graph->show();
  // From here on ProcessPacket adds new levels to the graph. The list holds plain pointers, so a
  // graph must be taken out through message 1039 before its pointer becomes invalid.
  Graphs.push_back(graph);
}

// Compares addresses only, and a window that is not in the list is ignored.
void TCnts::RemoveGraph(QWidget* window) {
  auto it = std::find(Graphs.begin(), Graphs.end(), window);
  if (it != Graphs.end()) Graphs.erase(it);
}

void TCnts::keyPressEvent(QKeyEvent* event) {
  if (closing_) return;
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    // Posted instead of called, so the tile is deleted after the key event has been handled.
    if (Selected) foundation::PostWindowMessage(this, 1427, static_cast<intptr_t>(Selected->data().IdValue()));
    return;
  }
  QWidget::keyPressEvent(event);
}

namespace radio_counters_ui {

TCnts* ShowCounters(QWidget* owner, radio_counters::CounterWorkbench& bench) {
  // The constructor stores the new window in Cnts, so the result of `new` is not kept. While a
  // window exists, `owner` and `bench` of later calls are not used.
  if (!Cnts) new TCnts(owner, bench);
  Cnts->Present();
  return Cnts;
}

}  // namespace radio_counters_ui
