/*
 * Builds the test window of a 64-channel block, with tabs for channel states, threshold settings
 * and a memory dump, and the dialog that sets the kind of one channel. core_ talks to the block
 * and keeps the data; the window copies its texts, colours and codes into widgets and hands clicks
 * and typed text back. The timer refreshes the channel page in front, and is stopped while the
 * other tabs are open, so that their reads do not mix with polling. The constructor makes the
 * widgets first, then opens the block, paints the first page, connects the tab signals and starts
 * polling.
 */
#include "multiline/ui/lbn64_test_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "lines/ui/line_block_form.h"

TTestLBN64* TestLBN64 = nullptr;
// Set while GridDblClick runs the dialog, and null again once the dialog is destroyed.
TForm_Nastr* Form_Nastr = nullptr;

namespace {

using multiline::ThresholdFields;

using foundation::U;

constexpr uint32_t kLightBlue = 0xADDEFF;  // RGB (173, 222, 255)
// The item role under which ShowGrid stores a channel's state picture and from which FadingCells
// draws it.
constexpr int kPictureRole = Qt::UserRole + 1;

// 0xRRGGBB to the colour value the gradient fill takes (0x00BBGGRR).
uint32_t ToWin(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The twelve state pictures: the kind's lamp colour with a mark of the
// state (a cross for an alarm, a bar for a short, a gap for a break).
QPixmap StatePicture(uint8_t code) {
  QPixmap picture(18, 18);
  picture.fill(Qt::transparent);
  // Code 0 and codes above 12 give an empty transparent picture; the check also keeps the index
  // into kLamp within its 13 entries.
  if (code == 0 || code > 12) return picture;
  static const QColor kLamp[13] = {Qt::transparent, Qt::red,   Qt::green, Qt::darkRed, Qt::gray,
                                   QColor(255, 96, 0), Qt::green, Qt::darkRed, Qt::green, Qt::yellow,
                                   Qt::gray,        Qt::green, Qt::yellow};
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(kLamp[code]);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawEllipse(1, 1, 16, 16);
  painter.setPen(QPen(Qt::black, 2));
  // The mark tells apart states that share a lamp colour: codes 3 and 7 have the same lamp and the
  // same bar, but 9 and 12 differ from the other lamps by colour and arc. Codes 2, 6, 8 and 11,
  // all green, take the small ring of the default case.
  switch (code) {
    case 1:
    case 5: painter.drawLine(5, 5, 13, 13), painter.drawLine(13, 5, 5, 13); break;
    case 3:
    case 7: painter.drawLine(4, 9, 14, 9); break;
    case 4:
    case 10: painter.drawLine(9, 3, 9, 7), painter.drawLine(9, 11, 9, 15); break;
    case 9:
    // Qt counts arc angles in sixteenths of a degree, so 16 * 270 draws three quarters of a
    // circle.
    case 12: painter.drawArc(5, 5, 8, 8, 0, 16 * 270); break;
    default: painter.drawEllipse(7, 7, 4, 4); break;
  }
  return picture;
}

// Cells filled by the gradient of their background colour, the text
// centred, and the state picture at the cell's top-left corner.
class FadingCells : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class is not called, so neither the usual selection highlight nor the focus frame
  // appears. Everything a cell shows comes from its item's background, foreground, text and
  // picture roles, and save and restore keep the pen change from reaching the next cell.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QVariant fill = index.data(Qt::BackgroundRole);
    // An item that has not been given a background is painted as white.
    const QColor colour = fill.isValid() ? fill.value<QBrush>().color() : QColor(Qt::white);
    // Packed as 0xRRGGBB first, then swapped by ToWin: the light blue 0xADDEFF reaches the
    // gradient as 0xFFDEAD.
    const uint32_t rgb = (static_cast<uint32_t>(colour.red()) << 16) | (colour.green() << 8) | colour.blue();
    ::FillRectFadingGradient(*painter, option.rect.adjusted(1, 1, -1, -1), ToWin(rgb));
    // A selected cell is drawn in black, unless its kind asks for white
    // (security, fire and NAMUR rows): the kind's colour wins.
    const QVariant pen = index.data(Qt::ForegroundRole);
    QColor text(Qt::black);
    if (pen.isValid()) text = pen.value<QBrush>().color();
    painter->setPen(text);
    painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    const QVariant picture = index.data(kPictureRole);
    if (picture.isValid()) painter->drawPixmap(option.rect.topLeft(), picture.value<QPixmap>());
    painter->restore();
  }
};

QTableWidgetItem* Cell(QTableWidget* grid, int row, int column) {
  // Items are made on first use and belong to the grid from then on, so the painting methods can
  // run again and again over the same cells. The flags leave out editing but allow selection.
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
  }
  return item;
}

QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int columns) {
  // The grid's own headers are hidden because row 0, and in the dump column 0 too, hold the titles
  // as ordinary cells. That is why the callers ask for 17 rows to show 16, and why data rows start
  // at 1.
  auto* grid = new QTableWidget(rows, columns, parent);
  grid->setObjectName(name);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // A view does not take ownership of its delegate, so the grid is made its parent and deletes it.
  grid->setItemDelegate(new FadingCells(grid));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setMouseTracking(true);
  return grid;
}

// A region of the block's memory in the dump: colour, white text, hint.
struct Region {
  uint32_t colour;
  bool white;
  const char* hint;
};

Region RegionOf(int cell) {
  // The ranges are decimal cell numbers from 0 to 255 and do not overlap, so the order of the
  // tests does not matter. Cells 8 and 9 and those from 50 on fall through to plain white with an
  // empty hint.
  if (cell <= 7) return {0x000000, true, "Адрес ЛБН-64 в линии РУФ-47"};
  if (cell >= 10 && cell <= 25) return {0x2FFFAD, false, "Установленные типы каналов"};
  if (cell >= 26 && cell <= 33) return {0x000000, true, "Сериальный номер ЛБН-64"};
  if (cell >= 34 && cell <= 39) return {0x0000FF, true, "Значение порогов для канала типа Намур"};
  if (cell >= 40 && cell <= 45) return {0x9314FF, true, "Значение порогов для канала типа Пожарный"};
  if (cell >= 46 && cell <= 49) return {0x238E6B, true, "Значение порогов для канала типа Охранный"};
  return {0xFFFFFF, false, ""};
}

devkit::PollWindowSetup Lbn64WindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer16";
  setup.timer_ms = multiline::Lbn64Test::kTimerMs;
  setup.panel_widths = {100, 100, 50};
  // Errors and messages share the last panel; panels 0 and 1 hold the texts that ShowCounts takes
  // from the core.
  setup.error_panel = 2;
  setup.message_panel = 2;
  setup.holds_connection = true;
  return setup;
}

const char* const kPageRanges[4] = {"1...16", "17...32", "33...48", "49...64"};
const char* const kPageTitles[4] = {"(с 1 по 16)", "(с 17 по 32)", "(с 33 по 48)", "(с 49 по 64)"};

}  // namespace

TTestLBN64::TTestLBN64(QWidget* owner, uint8_t address) : devkit::TPollWindow(owner, Lbn64WindowSetup()), core_(address) {
  setObjectName("TestLBN64");
  setWindowTitle("TestLBN64");
  PCMain = new QTabWidget(this);
  PCMain->setObjectName("PCMain");
  // Makes a close button for any tab or settings page. Each one ends the window in the same way
  // and differs only in parent and object name.
  const auto close_button = [this](QWidget* parent, const char* name) {
    auto* button = new QPushButton(U("Закрыть"), parent);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    return button;
  };

  // Channels.
  auto* channels = new QWidget;
  PageControl1 = new QTabWidget(channels);
  PageControl1->setObjectName("PageControl1");
  static const char* const kKindCaptions[4] = {"Охранная цепь (%1)", "Пожарная цепь (%1)", "Цепь Намур (%1)",
                                               "Герконовое реле (%1)"};
  static const char* const kKindNames[4] = {"BitBtnAllOhr", "BitBtnAllFire", "BitBtnAllNam", "BitBtnAllGer"};
  // One page for each 16 channels. The lambdas below capture p and k by value because they run
  // long after the loop has ended.
  for (int p = 0; p < 4; ++p) {
    auto* page = new QWidget;
    StringGrid_CH[p] = MakeGrid(page, QString("StringGrid_CH%1").arg(p + 1).toUtf8().constData(), 17, 4);
    const int widths[4] = {79, 79, 79, 93};
    for (int a = 0; a < 4; ++a) StringGrid_CH[p]->setColumnWidth(a, widths[a]);
    for (int r = 0; r < 17; ++r) StringGrid_CH[p]->setRowHeight(r, r == 1 || (p == 0 && r == 2) ? 21 : 20);
    StringGrid_CH[p]->viewport()->setMouseTracking(true);
    // A table receives mouse moves on its viewport, not on itself, so the filter goes there and
    // eventFilter compares against the viewport.
    StringGrid_CH[p]->viewport()->installEventFilter(this);
    StringGrid_CH[p]->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid_CH[p]->setFont(QFont("Trebuchet MS"));
    Panel_Z_CH[p] = new QLabel(U("Информация о каналах\n") + U(kPageTitles[p]), page);
    Panel_Z_CH[p]->setObjectName(QString("Panel_Z_CH%1").arg(p + 1));
    Panel_Z_CH[p]->setAlignment(Qt::AlignCenter);
    Panel_Z_CH[p]->setAutoFillBackground(true);
    GroupBoxUstAll[p] = new QGroupBox(U("Установка типа каналов:"), page);
    // The first page's name has no number and the later ones carry p, so GroupBoxUstAll1 belongs
    // to the second page, whose grid is StringGrid_CH2. Anything that looks up widgets by name
    // must allow for that shift.
    GroupBoxUstAll[p]->setObjectName(p ? QString("GroupBoxUstAll%1").arg(p) : QString("GroupBoxUstAll"));
    auto* kinds = new QVBoxLayout(GroupBoxUstAll[p]);
    for (int k = 0; k < 4; ++k) {
      auto* button = new QPushButton(U(kKindCaptions[k]).arg(U(kPageRanges[p])), GroupBoxUstAll[p]);
      button->setObjectName(p ? QString("%1%2").arg(kKindNames[k]).arg(p) : QString(kKindNames[k]));
      connect(button, &QPushButton::clicked, this, [this, p, k] { SetPageKind(p, static_cast<uint8_t>(k)); });
      KindButtons[p][k] = button;
      kinds->addWidget(button);
      button->setMouseTracking(true);
      // Moves over a button go to the button and not to the box around it, so both are watched.
      button->installEventFilter(this);
    }
    GroupBoxUstAll[p]->setMouseTracking(true);
    GroupBoxUstAll[p]->installEventFilter(this);
    CheckBoxDelHelp[p] = new QCheckBox(U("Запретить подсказку"), page);
    CheckBoxDelHelp[p]->setObjectName(p ? QString("CheckBoxDelHelp%1").arg(p) : QString("CheckBoxDelHelp"));
    connect(StringGrid_CH[p], &QTableWidget::cellDoubleClicked, this,
            [this, p](int row, int column) { GridDblClick(p, row, column); });
    auto* side = new QVBoxLayout;
    side->addWidget(Panel_Z_CH[p]);
    side->addWidget(GroupBoxUstAll[p]);
    side->addWidget(CheckBoxDelHelp[p]);
    side->addStretch(1);
    auto* row = new QHBoxLayout(page);
    row->addWidget(StringGrid_CH[p], 1);
    row->addLayout(side);
    PageControl1->addTab(page, U("Каналы (%1)").arg(U(kPageRanges[p])));
  }
  auto* channels_layout = new QVBoxLayout(channels);
  channels_layout->addWidget(PageControl1, 1);
  channels_layout->addWidget(close_button(channels, "BitBtn1"), 0, Qt::AlignRight);
  PCMain->addTab(channels, U("Состояние каналов ЛБН64"));

  // Settings.
  auto* settings = new QWidget;
  PageControlNastr = new QTabWidget(settings);
  PageControlNastr->setObjectName("PageControlNastr");
  const auto edit = [](QWidget* parent, const char* name, bool read_only) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(read_only);
    return field;
  };
  // A page: the resistor rows, then the threshold rows from the highest
  // down with the loop picture beside them -- the loop's states from the
  // open loop down to the shorted one (alarms light red, the quiet states
  // light green), each threshold between the two states it parts.
  const auto page_of = [&](const char* title, const char* group, std::vector<std::pair<const char*, QLineEdit*>> rows,
                           std::vector<std::pair<const char*, QLineEdit*>> thresholds,
                           std::vector<std::pair<const char*, bool>> zones, QPushButton* write,
                           const char* close_name) {
    auto* page = new QWidget;
    auto* box = new QGroupBox(U(group), page);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(U("Введите номиналы  резисторов"), box), 0, 0, 1, 3);
    int r = 1;
    const auto add_row = [&](const char* label, QLineEdit* field, int row, int span) {
      field->setParent(box);
      grid->addWidget(new QLabel(U(label), box), row, 0, span, 1);
      grid->addWidget(field, row, 1, span, 1);
      grid->addWidget(new QLabel(U("кОм"), box), row, 2, span, 1);
    };
    for (auto& [label, field] : rows) add_row(label, field, r++, 1);
    // Each threshold takes two grid rows and each state the two rows
    // between, so that the states stand between the thresholds.
    const int first = r;
    // With two resistor rows above, first is 3. Four states then start at rows 3, 5, 7 and 9, two
    // rows each, and three thresholds at rows 4, 6 and 8, also two each. The first threshold
    // covers rows 4 and 5, the last row of one state and the first of the next, so it sits on
    // their border.
    for (size_t n = 0; n < zones.size(); ++n) {
      auto* zone = new QLabel(U(zones[n].first), box);
      zone->setObjectName(QString("LabelZone%1").arg(n));
      zone->setAlignment(Qt::AlignCenter);
      zone->setFrameShape(QFrame::Box);
      zone->setMargin(2);
      lines::PaintBackground(zone, zones[n].second ? lines::Colour::kLightRed : lines::Colour::kLightGreen);
      grid->addWidget(zone, first + 2 * static_cast<int>(n), 3, 2, 1);
    }
    for (auto& [label, field] : thresholds) {
      add_row(label, field, r + 1, 2);
      r += 2;
    }
    // The states reach one step further down than the thresholds, so the next free row is counted
    // from them: 3 + 2 * 4 = 11 in the same example, where r itself has stopped at 9 and would
    // land on the last state.
    r = first + 2 * static_cast<int>(zones.size());
    grid->addWidget(new QLabel(U("Проверьте пороги "), box), r++, 0, 1, 3);
    grid->addWidget(new QLabel(U("Запишите настройки"), box), r, 0, 1, 2);
    // The write button was created without a parent; from here on the box owns it.
    write->setParent(box);
    grid->addWidget(write, r, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addStretch(1);
    layout->addWidget(close_button(page, close_name), 0, Qt::AlignRight);
    PageControlNastr->addTab(page, U(title));
  };
  EditNamRpos = edit(settings, "EditNamRpos", false);
  EditNamRpar = edit(settings, "EditNamRpar", false);
  EditNamPorogL = edit(settings, "EditNamPorogL", false);
  EditNamPorogM = edit(settings, "EditNamPorogM", false);
  EditNamPorogH = edit(settings, "EditNamPorogH", false);
  ButtonWhriteNam = new QPushButton(U("Записать"));
  ButtonWhriteNam->setObjectName("ButtonWhriteNam");
  page_of("Цепь Намура", "Цепь Намур",
          {{"Rпос", EditNamRpos}, {"Rпар", EditNamRpar}},
          {{"Порог Н", EditNamPorogH}, {"Порог M", EditNamPorogM}, {"Порог L", EditNamPorogL}},
          {{"Разомкнут, саботаж", true}, {"Разомкнут", false}, {"Замкнут", false}, {"Замкнут, саботаж", true}},
          ButtonWhriteNam, "BitBtnNamCl");
  EditOhrPos = edit(settings, "EditOhrPos", false);
  // Read only for the operator: its text comes from the core through ShowFields.
  EditOhrUt = edit(settings, "EditOhrUt", true);
  EditPorogL = edit(settings, "EditPorogL", false);
  EditPorogH = edit(settings, "EditPorogH", false);
  ButtonOhrWhrite = new QPushButton(U("Записать"));
  ButtonOhrWhrite->setObjectName("ButtonOhrWhrite");
  page_of("Охранная цепь", "Охранная цепь",
          {{"Rпос", EditOhrPos}, {"Rут", EditOhrUt}}, {{"Порог Н", EditPorogH}, {"Порог L", EditPorogL}},
          {{"Сработка", true}, {"Норма", false}, {"Сработка", true}},
          ButtonOhrWhrite, "BitBtn2");
  EditFireRpos = edit(settings, "EditFireRpos", false);
  EditFireRpar = edit(settings, "EditFireRpar", false);
  EditFireRut = edit(settings, "EditFireRut", true);
  EditPorogLFire = edit(settings, "EditPorogLFire", false);
  EditPorogMFire = edit(settings, "EditPorogMFire", false);
  EditPorogHFire = edit(settings, "EditPorogHFire", false);
  Button1 = new QPushButton(U("Записать"));
  Button1->setObjectName("Button1");
  page_of("Пожарная цепь", "Пожарная цепь",
          {{"Rпос", EditFireRpos}, {"Rпар", EditFireRpar}, {"Rут", EditFireRut}},
          {{"Порог Н", EditPorogHFire}, {"Порог M", EditPorogMFire}, {"Порог L", EditPorogLFire}},
          {{"Обрыв", true}, {"Норма", false}, {"Пожар", true}, {"Короткое замыкание", true}},
          Button1, "BitBtnFireCl");
  (new QVBoxLayout(settings))->addWidget(PageControlNastr);
  PCMain->addTab(settings, U("Настройка"));
  // Typing in one of these resistor fields is passed to the core at once, and every field is then
  // shown again, since the core may have changed others.
  const std::pair<QLineEdit*, std::string ThresholdFields::*> fields[] = {
      {EditNamRpos, &ThresholdFields::EditNamRpos}, {EditNamRpar, &ThresholdFields::EditNamRpar},
      {EditOhrPos, &ThresholdFields::EditOhrPos},   {EditFireRpos, &ThresholdFields::EditFireRpos},
      {EditFireRpar, &ThresholdFields::EditFireRpar}};
  for (const auto& [field_edit, member] : fields) {
    // Plain copies of the pair, because a C++17 lambda cannot capture structured bindings. They
    // are pointers, so they stay good after the local array is gone.
    QLineEdit* e = field_edit;
    auto m = member;
    // textEdited reports typing but not setText, so the ShowFields call inside FieldEdited does
    // not start this handler again.
    connect(e, &QLineEdit::textEdited, this, [this, e, m] { FieldEdited(e, m); });
  }
  connect(ButtonWhriteNam, &QPushButton::clicked, this, [this] { WriteThresholds(multiline::ThresholdKind::kNamur); });
  connect(ButtonOhrWhrite, &QPushButton::clicked, this,
          [this] { WriteThresholds(multiline::ThresholdKind::kSecurity); });
  connect(Button1, &QPushButton::clicked, this, [this] { WriteThresholds(multiline::ThresholdKind::kFire); });
  ShowFields();

  // Memory.
  auto* memory = new QWidget;
  // 256 bytes as 16 by 16 cells, plus a title row and a title column.
  SGEPROM = MakeGrid(memory, "SGEPROM", 17, 17);
  SGEPROM->horizontalHeader()->setDefaultSectionSize(32);
  SGEPROM->verticalHeader()->setDefaultSectionSize(24);
  CheckBoxDelHelp[4] = new QCheckBox(U("Запретить подсказку"), memory);
  CheckBoxDelHelp[4]->setObjectName("CheckBoxDelHelp4");
  auto* memory_layout = new QVBoxLayout(memory);
  memory_layout->addWidget(SGEPROM, 1);
  auto* memory_row = new QHBoxLayout;
  memory_row->addWidget(CheckBoxDelHelp[4]);
  memory_row->addStretch(1);
  memory_row->addWidget(close_button(memory, "BitBtnECl"));
  memory_layout->addLayout(memory_row);
  PCMain->addTab(memory, U("EEPROM"));
  // The signal is clicked and not toggled: CheckBoxDelHelpClick sets all five boxes with
  // setChecked, which does not emit clicked, so the handler does not call itself.
  for (QCheckBox* box : CheckBoxDelHelp)
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxDelHelpClick(box); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PCMain, 1);
  layout->addWidget(StatusPanels());
  StatusPanels()->setToolTip(QString());

  // Opening.
  setWindowTitle(U(core_.Open()));
  // Set before the first ShowGrid, which reads it to decide whether the cells get tool tips.
  core_.data().HintsOff = CheckBoxDelHelp[0]->isChecked();
  QPalette light = Panel_Z_CH[0]->palette();
  light.setColor(QPalette::Window, Rgb(kLightBlue));
  Panel_Z_CH[0]->setPalette(light);
  ShowCounts();
  ShowGrid(0);
  ShowHint();
  // A tab widget reports a change of page when its first tab is added. Connecting after the tabs
  // are built and the block is opened keeps these handlers, which exchange with the block, from
  // running too early.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  connect(PCMain, &QTabWidget::currentChanged, this, [this] { PCMainChange(); });
  connect(PageControlNastr, &QTabWidget::currentChanged, this, [this] { PageControlNastrChange(); });
  StartPolling();
}

TTestLBN64::~TTestLBN64() = default;

void TTestLBN64::FormClose() {
  PollTimer()->stop();
  TPollWindow::FormClose();
}

// Watches mouse moves without swallowing them: every path ends in the base class, so hovering and
// clicking work as usual. A move over a grid goes to the hint code, and a move over a box of kind
// buttons to the code that holds or resumes polling.
bool TTestLBN64::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    for (int p = 0; p < 4; ++p) {
      if (watched != StringGrid_CH[p]->viewport()) continue;
      const auto* move = static_cast<QMouseEvent*>(event);
      GridMouseMove(p, move->position().toPoint(), move->globalPosition().toPoint());
      return devkit::TPollWindow::eventFilter(watched, event);
    }
    for (int p = 0; p < 4; ++p) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || (widget != GroupBoxUstAll[p] && widget->parentWidget() != GroupBoxUstAll[p])) continue;
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // A child reports the position in its own coordinates, while the button rectangles are in
      // those of the box. A move at (5, 5) in a button placed at (10, 40) becomes (15, 45).
      GroupBoxUstAllMouseMove(p, widget == GroupBoxUstAll[p] ? at : widget->mapTo(GroupBoxUstAll[p], at));
      break;
    }
  }
  return devkit::TPollWindow::eventFilter(watched, event);
}

void TTestLBN64::GridMouseMove(int page, const QPoint& at, const QPoint& global) {
  if (core_.data().HintsOff) {
    QToolTip::hideText();
    return;
  }
  QTableWidget* grid = StringGrid_CH[page];
  const int row = grid->rowAt(at.y()), column = grid->columnAt(at.x());
  // Row 0 holds the titles, and rowAt and columnAt give -1 outside the cells.
  if (row <= 0 || column < 0) return;
  // Zero-based channel index: row 3 of page 2 is 32 + 3 - 1 = 34, the channel numbered 35 on the
  // screen.
  const int c = 16 * page + row - 1;
  QString text;
  switch (column) {
    case 1: text = U("Кликните два раза для установки типа канала"); break;
    case 2: text = U(multiline::StateHintText(core_.data().StateCode[c])); break;
    case 3: text = U("Значение сопротивления цепи"); break;
    default: break;
  }
  // Shown at once, not after the usual hover delay.
  grid->setToolTip(text);
  // Over the number column the text is empty, and showText with an empty text hides the tip left
  // from another cell.
  QToolTip::showText(global, text, grid->viewport());
}

void TTestLBN64::GroupBoxUstAllMouseMove(int page, const QPoint& at) {
  // The union is one rectangle around all four buttons, gaps included, so moving from one button
  // to the next does not restart polling.
  QRect buttons;
  for (QPushButton* button : KindButtons[page]) buttons = buttons.united(button->geometry());
  // With the timer stopped while the pointer is among the buttons, no tick can put its exchanges
  // and repaint between aiming and clicking. A move elsewhere in the box starts it again.
  if (buttons.contains(at))
    PollTimer()->stop();
  else
    PollTimer()->start();
}

void TTestLBN64::ShowCounts() {
  SetPanel(0, core_.PanelText(0));
  SetPanel(1, core_.PanelText(1));
}

void TTestLBN64::ShowHint() { StatusPanels()->setToolTip(U(core_.hint())); }

// Paints page p from what the core holds, so callers that want fresh values must read from the
// block first. The states are judged before the loop because the pictures and hints below are
// taken from StateCode.
void TTestLBN64::ShowGrid(int p) {
  QTableWidget* grid = StringGrid_CH[p];
  // Every paint of a grid judges the states of its 16 channels from the
  // stored bytes (no exchange), the first one at opening included.
  core_.ShowPageStates(p);
  const multiline::Lbn64Data& data = core_.data();
  static const char* const kTitles[4] = {"№ канала", "Тип", "Состояние", "Сопротивление"};
  for (int a = 0; a < 4; ++a) {
    QTableWidgetItem* title = Cell(grid, 0, a);
    title->setText(U(kTitles[a]));
    title->setBackground(Rgb(kLightBlue));
  }
  for (int r = 1; r <= 16; ++r) {
    const int c = 16 * p + r - 1;
    const uint8_t kind = data.ChannelType[c];
    QTableWidgetItem* number = Cell(grid, r, 0);
    number->setText(QString::number(c + 1));
    number->setBackground(Rgb(kLightBlue));
    const QColor fill = Rgb(multiline::KindColour(kind));
    const QColor text = kind == multiline::kReedRelay ? QColor(Qt::black) : QColor(Qt::white);
    // The state column has no text; its picture is stored separately after the loop.
    const QString texts[3] = {U(core_.type_text(c)), QString(), U(core_.resistance_text(c))};
    const QString hints[3] = {U("Кликните два раза для установки типа канала"),
                              U(multiline::StateHintText(data.StateCode[c])), U("Значение сопротивления цепи")};
    for (int a = 1; a <= 3; ++a) {
      QTableWidgetItem* item = Cell(grid, r, a);
      item->setText(texts[a - 1]);
      item->setBackground(fill);
      item->setForeground(text);
      // Tips are kept in the items themselves, so a change of HintsOff has no effect on a cell
      // until its grid is painted again.
      item->setToolTip(data.HintsOff ? QString() : hints[a - 1]);
    }
    Cell(grid, r, 2)->setData(kPictureRole, StatePicture(data.StateCode[c]));
  }
  // Heads and values whole ("Сопротивление"): a column only grows to its
  // texts, so a paint that shows the grid again changes nothing.
  for (int a = 0; a < 4; ++a) {
    const int need = foundation::ColumnNeed(grid, a);
    if (grid->columnWidth(a) < need) grid->setColumnWidth(a, need);
  }
}

void TTestLBN64::Timer16Timer() {
  // A tick already under way when the tab changed must not poll for a page that is no longer in
  // front.
  if (PCMain->currentIndex() != 0) return;
  core_.TickIdentity();
  ShowCounts();
  ShowHint();
  // Lets the counts and the hint appear between the two groups of exchanges. Waiting events run
  // here too and may switch the page, so the page index is read afterwards.
  QApplication::processEvents();
  const int p = PageControl1->currentIndex();
  core_.TickPage(p);
  ShowGrid(p);
  ShowHint();
}

void TTestLBN64::PageControl1Change() {
  const int p = PageControl1->currentIndex();
  // Page 0 is painted by the constructor and refreshed by the timer; -1 means that no page is
  // current. Neither may reach the p - 1 index below.
  if (p <= 0) return;
  QPalette light = Panel_Z_CH[p]->palette();
  light.setColor(QPalette::Window, Rgb(kLightBlue));
  Panel_Z_CH[p]->setPalette(light);
  ShowCounts();
  QApplication::processEvents();
  multiline::Lbn64Data& data = core_.data();
  // The grid's first paint fills it once per window; the switch fills it too.
  if (!data.GridFilled[p - 1]) {
    core_.FillPage(p, multiline::ReadPath::kFirstPaint);
    data.GridFilled[p - 1] = true;
    core_.ShowPageStates(p);
  }
  // Read on every switch, so a page opened before does not show old values until the next tick.
  core_.FillPage(p, multiline::ReadPath::kFirstPaint);
  ShowGrid(p);
  ShowHint();
}

void TTestLBN64::PCMainChange() {
  SetPanel(2, std::string());
  // Repaints the emptied panel now, because the reads below keep the event loop busy.
  QApplication::processEvents();
  switch (PCMain->currentIndex()) {
    case 0: PollTimer()->start(); break;
    case 1:
      // Polling is off before the thresholds are read, and it stays off until the channel tab is
      // chosen again.
      PollTimer()->stop();
      PageControlNastrChange();
      break;
    default: {
      PollTimer()->stop();
      SetPanel(2, " Идет считывание данных из EEPROM...");
      QApplication::processEvents();
      {
        // The inner block limits the wait cursor to the read and the painting of the dump; it is
        // gone before the closing message is shown.
        TWaitCursor wait;
        core_.ReadMemoryDump();
        ShowDump();
      }
      ShowHint();
      SetPanel(2, " Чтение завершено");
      QApplication::processEvents();
      break;
    }
  }
}

void TTestLBN64::PageControlNastrChange() {
  SetPanel(2, std::string());
  static const multiline::ThresholdKind kKinds[3] = {multiline::ThresholdKind::kNamur,
                                                      multiline::ThresholdKind::kSecurity,
                                                      multiline::ThresholdKind::kFire};
  const int page = PageControlNastr->currentIndex();
  // kKinds follows the order in which the constructor added the settings pages, so a new or moved
  // page needs the same change here. An index outside 0 to 2, such as -1 for no page, falls back
  // to the first kind.
  core_.LoadThresholds(kKinds[page < 0 || page > 2 ? 0 : page]);
  ShowFields();
  ShowHint();
}

void TTestLBN64::ShowFields(const ThresholdFields* since) {
  const ThresholdFields& f = core_.fields();
  const std::pair<QLineEdit*, std::string ThresholdFields::*> all[] = {
      {EditNamRpos, &ThresholdFields::EditNamRpos},       {EditNamRpar, &ThresholdFields::EditNamRpar},
      {EditNamPorogL, &ThresholdFields::EditNamPorogL},   {EditNamPorogM, &ThresholdFields::EditNamPorogM},
      {EditNamPorogH, &ThresholdFields::EditNamPorogH},   {EditOhrPos, &ThresholdFields::EditOhrPos},
      {EditOhrUt, &ThresholdFields::EditOhrUt},           {EditPorogL, &ThresholdFields::EditPorogL},
      {EditPorogH, &ThresholdFields::EditPorogH},         {EditFireRpos, &ThresholdFields::EditFireRpos},
      {EditFireRpar, &ThresholdFields::EditFireRpar},     {EditFireRut, &ThresholdFields::EditFireRut},
      {EditPorogLFire, &ThresholdFields::EditPorogLFire}, {EditPorogMFire, &ThresholdFields::EditPorogMFire},
      {EditPorogHFire, &ThresholdFields::EditPorogHFire}};
  for (const auto& [edit, member] : all) {
    const std::string& text = f.*member;
    // With a snapshot given, a field is touched only if the core's text has changed since then.
    // Text the operator typed that has not reached the core therefore stays in its box.
    if (since && since->*member == text) continue;
    // setText moves the cursor to the end, so an equal text is not set again; otherwise each key
    // typed in the middle of a number would throw the cursor out of place.
    if (edit->text() != U(text)) edit->setText(U(text));
  }
}

void TTestLBN64::FieldEdited(QLineEdit* edit, std::string ThresholdFields::*field) {
  core_.SetField(field, edit->text().toStdString());
  ShowFields();
}

void TTestLBN64::WriteThresholds(multiline::ThresholdKind kind) {
  // The fields the operator typed into without a change rule count as typed.
  ThresholdFields& f = core_.fields();
  // f refers to the core's own fields, so these assignments already hand the typed texts over.
  // They must come before the snapshot below, or they would count as changes made by the write.
  f.EditPorogL = EditPorogL->text().toStdString();
  f.EditPorogH = EditPorogH->text().toStdString();
  // A security write keeps the message already in the panel.
  if (kind != multiline::ThresholdKind::kSecurity) SetPanel(2, std::string());
  // The result starts as the panel's present text, so if the core leaves it alone the panel does
  // not change.
  std::string result = PanelText(2);
  std::string refused;
  // This has to be a copy: f shows the fields as the core changes them, and comparing it with
  // itself would find no difference.
  const ThresholdFields before = f;
  core_.WriteThresholds(kind, &result, &refused);
  // A threshold the block changed meanwhile is kept, and shown as it is.
  ShowFields(&before);
  SetPanel(2, result);
  ShowHint();
  // The message comes last, when the fields and the panel already show the outcome.
  if (!refused.empty()) {
    foundation::MessageBoxCaption("Неправильные данные", refused, MB_OK | MB_ICONWARNING);
  }
}

void TTestLBN64::SetPageKind(int page, uint8_t kind) {
  // Polling is held during the change and the repaint, then started again even if the mouse
  // handler had stopped it before the click.
  PollTimer()->stop();
  core_.SetPageKind(page, kind);
  ShowGrid(page);
  ShowHint();
  PollTimer()->start();
}

void TTestLBN64::CheckBoxDelHelpClick(QCheckBox* clicked) {
  const bool off = clicked->isChecked();
  core_.data().HintsOff = off;
  // The five boxes act as one switch, repeated on each channel page and under the dump.
  for (QCheckBox* box : CheckBoxDelHelp) box->setChecked(off);
  // Hidden pages are painted as well, since the tips of every grid have to be set or emptied.
  for (int p = 0; p < 4; ++p) ShowGrid(p);
  ShowDump();
}

void TTestLBN64::ShowDump() {
  const multiline::Lbn64Data& data = core_.data();
  for (int n = 0; n < 16; ++n) {
    // Two upper-case hexadecimal digits: n = 10 gives 0A. The same title heads column n + 1 and
    // row n + 1.
    const QString title = QString("%1").arg(n, 2, 16, QChar('0')).toUpper();
    for (QTableWidgetItem* item : {Cell(SGEPROM, 0, n + 1), Cell(SGEPROM, n + 1, 0)}) {
      item->setText(title);
      item->setBackground(Rgb(kLightBlue));
    }
  }
  for (int cell = 0; cell < 256; ++cell) {
    // Cell 47 lies in row 47 / 16 + 1 = 3 and column 47 % 16 + 1 = 16, under the titles 02 and 0F.
    QTableWidgetItem* item = Cell(SGEPROM, cell / 16 + 1, cell % 16 + 1);
    const Region region = RegionOf(cell);
    item->setText(QString("%1").arg(data.MemoryImage[cell], 2, 16, QChar('0')).toUpper());
    item->setBackground(Rgb(region.colour));
    item->setForeground(region.white ? QColor(Qt::white) : QColor(Qt::black));
    item->setToolTip(data.HintsOff ? QString() : U(region.hint));
  }
}

void TTestLBN64::GridDblClick(int page, int row, int column) {
  PollTimer()->stop();
  if (column != 1 || row < 1) return;
  multiline::Lbn64Data& data = core_.data();
  data.SelectedRow = row;
  data.SelectedColumn = 1;
  const int channel = 16 * page + row - 1;
  auto dialog = std::make_unique<TForm_Nastr>(this, core_.address(), channel);
  Form_Nastr = dialog.get();
  // The group starts with nothing selected, so this counts as a choice and
  // applies the channel's kind once before the dialog shows.
  dialog->RadioGroup_Nastr->button(data.ChannelType[channel] & 3)->setChecked(true);
  foundation::ExecModal(*dialog);
  dialog.reset();
  Form_Nastr = nullptr;
}

TForm_Nastr::TForm_Nastr(TTestLBN64* owner, uint8_t, int channel)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      window_(owner),
      channel_(channel) {
  setObjectName("Form_Nastr");
  setWindowTitle(U("Установка типа канала"));
  setFont(QFont("Trebuchet MS"));
  auto* box = new QGroupBox(U("Типы подключаемых шлейфов"), this);
  box->setObjectName("RadioGroup_Nastr");
  RadioGroup_Nastr = new QButtonGroup(this);
  auto* items = new QVBoxLayout(box);
  static const char* const kItems[4] = {"Охранный шлейф", "Пожарный шлейф", "Шлейф Намур", "Герконовое реле"};
  for (int k = 0; k < 4; ++k) {
    auto* item = new QRadioButton(U(kItems[k]), box);
    // The id of a button is the kind code itself and is passed on unchanged to SetChannelKind, so
    // the order of kItems must stay that of the codes.
    RadioGroup_Nastr->addButton(item, k);
    items->addWidget(item);
  }
  BitBtn_Nastr = new QPushButton(U("ОК"), this);
  BitBtn_Nastr->setObjectName("BitBtn_Nastr");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(BitBtn_Nastr, 0, Qt::AlignRight);
  // Only a choice that changes the selection applies it.
  connect(RadioGroup_Nastr, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // The group reports both the button that goes off and the one that comes on; without this test
    // one choice would be applied twice, the first time with the old kind.
    if (on) RadioGroup_NastrClick(id);
  });
  connect(BitBtn_Nastr, &QPushButton::clicked, this, [this] {
    // The kind was already applied when it was selected, so this button just resumes the polling
    // that GridDblClick stopped and closes the dialog.
    window_->PollTimer()->start();
    accept();
  });
}

void TForm_Nastr::RadioGroup_NastrClick(int kind) {
  multiline::Lbn64Test& core = window_->core();
  core.SetChannelKind(channel_, static_cast<uint8_t>(kind), &error_flag_);
  // A state is judged by the channel's kind, so the old code no longer holds after a change and is
  // worked out again from the stored data.
  core.data().StateCode[channel_] = multiline::JudgeChannelState(core.data(), channel_);
  // Sixteen channels to a page: channel index 34 is on page 34 / 16 = 2. The grid behind the
  // dialog therefore shows the new kind while the dialog is still open.
  window_->ShowGrid(channel_ / 16);
  window_->StatusPanels()->setToolTip(U(window_->core().hint()));
}
