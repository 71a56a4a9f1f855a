/*
 * Builds the ГПН-2 window by hand around a core that exchanges data with the block. The
 * constructor creates the pages, opens the block, shows the labels its version word calls for,
 * reads the serial numbers and starts polling last. Each tick polls for the page in front and
 * copies the core's texts and colours into the grids, while settings and memory are read when
 * their pages open. Writes from buttons and menus go to the core, and the setting, memory and
 * serial number handlers then read the block again. An event filter over the application brings
 * the window its shortcut keys, and the same filter handles clicks on the serial label and the
 * resizing of the grids.
 */
#include "lines/ui/gpn2_test_form.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "foundation/secret_store.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/input_dialogs.h"
#include "foundation/my_ini_file.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "lines/memory_cells.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"

TGpn2Test* Gpn2TestForm = nullptr;

namespace {

constexpr const char* kGpn2DefaultPassword = "53170482";

QLabel* Gpn2Label(QWidget* parent, const char* name, const char* text = "") {
  auto* label = new QLabel(foundation::U(text), parent);
  label->setObjectName(name);
  return label;
}

QLineEdit* Gpn2Edit(QWidget* parent, const char* name, const char* text = "") {
  auto* edit = new QLineEdit(foundation::U(text), parent);
  edit->setObjectName(name);
  return edit;
}

// Makes a read-only grid of eight rows, one per loop, where a click selects the whole row. Column
// 0 gets the loop numbers 1 to 8 here, so the code that fills the grids starts from column 1.
QTableWidget* Gpn2Grid(QWidget* parent, const char* name, const std::vector<const char*>& headings) {
  auto* grid = new QTableWidget(8, static_cast<int>(headings.size()), parent);
  grid->setObjectName(name);
  QStringList labels;
  for (const char* h : headings) labels << foundation::U(h);
  grid->setHorizontalHeaderLabels(labels);
  // Each column at least as wide as its head ("Текущее состояние").
  for (int c = 0; c < grid->columnCount(); ++c)
    grid->setColumnWidth(c, std::max(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c)));
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The selected loop's row: pale blue with blue text, focused or not.
  QPalette palette = grid->palette();
  palette.setColor(QPalette::Highlight, QColor(0xDF, 0xEF, 0xFF));
  palette.setColor(QPalette::HighlightedText, QColor(0, 0, 255));
  grid->setPalette(palette);
  for (int r = 0; r < 8; ++r) grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
  return grid;
}

void Gpn2SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
  QTableWidgetItem* item = grid->item(row, column);
  // A cell has no item until one is set. It is created once, owned by the grid and then reused, so
  // colours and tooltip outlive a change of text.
  if (!item) grid->setItem(row, column, item = new QTableWidgetItem);
  item->setText(foundation::U(text));
}

void Gpn2Warn(const std::string& text, const std::string& caption) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
}

// The loop pictures of the channel grid: a loop drawn closed or with its
// break, 33 by 16 pixels.
QPixmap Gpn2LoopImage(bool closed) {
  QPixmap picture(33, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(closed ? QColor(0, 128, 0) : QColor(192, 0, 0), 2));
  p.drawLine(2, 3, 30, 3);
  p.drawLine(2, 3, 2, 13);
  p.drawLine(30, 3, 30, 13);
  if (closed) {
    p.drawLine(2, 13, 30, 13);
  } else {
    p.drawLine(2, 13, 12, 13);
    p.drawLine(20, 13, 30, 13);
    // The raised arm of the open contact: it starts at the left end of the gap between x = 12 and
    // x = 20 and stops short of the right one.
    p.drawLine(12, 13, 18, 9);
  }
  return picture;
}

// Column 3 ("Изм.") shows a mark for a loop that changed, column 4
// ("Шлейф") the loop's picture; the text stays in the cell, not drawn.
class Gpn2ChannelDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the two picture columns itself and leaves the others to the base. ShowChannels still
  // stores texts in those cells, and the picture is chosen from them.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int column = index.column();
    if (column != 3 && column != 4) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    // The base does not paint these cells, so the row's selection colour or the cell's own
    // background has to be filled in here.
    const QBrush back = selected ? option.palette.highlight() : index.data(Qt::BackgroundRole).value<QBrush>();
    painter->fillRect(option.rect, back);
    const QString text = index.data().toString();
    if (text.isEmpty()) return;
    // Whatever text is in column 3 gives the lamp. In column 4 only the exact word "ЗАМКНУТ" gives
    // the closed loop and any other text the broken one, so the core's wording must stay the same.
    const QPixmap picture =
        column == 3 ? lines::LampPicture(QColor(255, 128, 0), 16) : Gpn2LoopImage(text == foundation::U("ЗАМКНУТ"));
    // Centres the picture: a 33-pixel loop in a 60-pixel cell starts 13 pixels in. In a cell
    // narrower than the picture it starts at the left edge.
    const int left = option.rect.left() + std::max(0, (option.rect.width() - picture.width()) / 2);
    painter->drawPixmap(left, option.rect.top() + (column == 3 ? 3 : 2), picture);
  }
};

// On entry value holds the text offered, after OK the text typed; false means the operator
// cancelled.
bool Gpn2Input(const std::string& caption, const std::string& prompt, std::string& value) {
  return InputStringWithPrompt(caption, prompt, value, 0, 0, false, false) == IDOK;
}

}  // namespace

TGpn2Test::TGpn2Test(QWidget* owner, uint8_t address) : TLineBlockForm(owner, "ГПН-2", 1000), core_(address) {
  using foundation::U;
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  // Built with the other pages but not added to the tabs here; WindowKey inserts it on Ctrl+E.
  TabSheetEprom = new QWidget;
  TabSheetEprom->setObjectName("TabSheetEprom");
  TabSheet4 = new QWidget;
  TabSheet4->setObjectName("TabSheet4");
  TabSheet5 = new QWidget;
  TabSheet5->setObjectName("TabSheet5");
  PageControl1->addTab(TabSheet1, U("Каналы"));
  PageControl1->addTab(TabSheet2, U("Настройка"));
  PageControl1->addTab(TabSheet4, U("Серийный номер"));
  PageControl1->addTab(TabSheet5, U("Доступ"));

  // "Каналы".
  StringGrid1 = Gpn2Grid(TabSheet1, "StringGrid1",
                         {"N", "Счётчик", "R", "Изм.", "Шлейф", "Состояние", "Tимп.Т[м:с]", "Tимп.П[м:с]"});
  StringGrid1->setItemDelegate(new Gpn2ChannelDelegate(StringGrid1));
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Makes a menu command whose click calls the given member function; the window owns the action.
  auto action = [this](const char* name, const char* caption, void (TGpn2Test::*handler)()) {
    auto* a = new QAction(foundation::U(caption), this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  pmCntToFile = action("pmCntToFile", "Сохранить счетчики в файл", &TGpn2Test::pmCntToFileClick);
  pmCntWrite = action("pmCntWrite", "Записать счетчики из файла в ГПН", &TGpn2Test::pmCntWriteClick);
  pmClearCnt = action("pmClearCnt", "Очистить текущий счетчик", &TGpn2Test::pmClearCntClick);
  pmWriteCnt = action("pmWriteCnt", "Записать значение в текущий счетчик", &TGpn2Test::pmWriteCntClick);
  PopupMenu1->addActions({pmCntToFile, pmCntWrite});
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({pmClearCnt, pmWriteCnt});
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  pmSerNum = action("pmSerNum", "Записать серийный номер", &TGpn2Test::pmSerNumClick);
  pmGetSerNum = action("pmGetSerNum", "Извлечь серийный номер", &TGpn2Test::LabelSNClick);
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  PopupMenu2->addActions({pmSerNum, pmGetSerNum});
  LabelSN = Gpn2Label(TabSheet1, "LabelSN");
  LabelDate = Gpn2Label(TabSheet1, "LabelDate");
  // Both labels open the same menu, each at the pointer's place within itself.
  for (QLabel* label : {LabelSN, LabelDate}) {
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QWidget::customContextMenuRequested, this,
            [this, label](const QPoint& at) { PopupMenu2->popup(label->mapToGlobal(at)); });
  }
  // A label has no clicked signal, so the hand cursor goes with an event filter that turns a left
  // click into LabelSNClick.
  LabelSN->setCursor(Qt::PointingHandCursor);
  LabelSN->installEventFilter(this);
  LabelTamper = Gpn2Label(TabSheet1, "LabelTamper");
  LabelTM = Gpn2Label(TabSheet1, "LabelTM");
  LabelTM->hide();
  TEMPER = Gpn2Label(TabSheet1, "TEMPER");
  TEMPER->hide();
  LabelULine = Gpn2Label(TabSheet1, "LabelULine");
  LabelUAkk = Gpn2Label(TabSheet1, "LabelUAkk");
  EditCharge = Gpn2Label(TabSheet1, "EditCharge");
  LabelSerNum = Gpn2Label(TabSheet1, "LabelSerNum");
  ProgressBar1 = new QProgressBar(TabSheet1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  LabelProgress = Gpn2Label(TabSheet1, "LabelProgress");
  // ShowChannels shows this label while the link quality is 0, and TimerTimer makes it blink.
  LabelRufError = Gpn2Label(TabSheet1, "LabelRufError", "Нет связи с блоком ГПН-2");
  LabelRufError->hide();
  auto* page1 = new QGridLayout(TabSheet1);
  page1->addWidget(StringGrid1, 0, 0, 1, 3);
  page1->addWidget(LabelSN, 1, 0);
  page1->addWidget(LabelDate, 1, 1);
  page1->addWidget(LabelSerNum, 1, 2);
  page1->addWidget(LabelTamper, 2, 0);
  page1->addWidget(LabelTM, 2, 1);
  page1->addWidget(TEMPER, 2, 2);
  page1->addWidget(LabelULine, 3, 0);
  page1->addWidget(LabelUAkk, 3, 1);
  page1->addWidget(EditCharge, 3, 2);
  page1->addWidget(new QLabel(U("Качество связи"), TabSheet1), 4, 0);
  page1->addWidget(ProgressBar1, 4, 1);
  page1->addWidget(LabelProgress, 4, 2);
  page1->addWidget(LabelRufError, 5, 0, 1, 3);

  // "Настройка".
  StringGrid2 = Gpn2Grid(TabSheet2, "StringGrid2", {"N", "Порог L", "Порог М", "Порог H", "Текущее состояние", "Канал"});
  StringGrid2->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmShowEprom = new QAction(U("Показывать значения в EPROM"), this);
  pmShowEprom->setObjectName("pmShowEprom");
  pmShowEprom->setCheckable(true);
  StringGrid2->addAction(pmShowEprom);
  // Switching between the two views reads the settings again at once.
  connect(pmShowEprom, &QAction::triggered, this, [this] { TabSheet2Show(); });
  connect(StringGrid2, &QTableWidget::itemSelectionChanged, this, [this] { StringGrid2Click(); });
  EditRpos = Gpn2Edit(TabSheet2, "EditRpos", "2.2");
  EditRpar = Gpn2Edit(TabSheet2, "EditRpar", "5.6");
  EditPorogH = Gpn2Edit(TabSheet2, "EditPorogH");
  EditPorogM = Gpn2Edit(TabSheet2, "EditPorogM");
  EditPorogL = Gpn2Edit(TabSheet2, "EditPorogL");
  // Connected after the starting values are in place, so these do not trigger a calculation; the
  // constructor calls EditRposChange itself once the fields exist.
  for (QLineEdit* e : {EditRpos, EditRpar}) connect(e, &QLineEdit::textChanged, this, [this] { EditRposChange(); });
  ButtonSaveOne = new QPushButton(U("Записать в канал"), TabSheet2);
  ButtonSaveOne->setObjectName("ButtonSaveOne");
  ButtonSaveAll = new QPushButton(U("Записать во все каналы"), TabSheet2);
  ButtonSaveAll->setObjectName("ButtonSaveAll");
  ButtonDel = new QPushButton(U("Удалить НАМУР"), TabSheet2);
  ButtonDel->setObjectName("ButtonDel");
  connect(ButtonSaveOne, &QPushButton::clicked, this, [this] { ButtonSaveOneClick(); });
  connect(ButtonSaveAll, &QPushButton::clicked, this, [this] { ButtonSaveAllClick(); });
  connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
  auto* page2 = new QGridLayout(TabSheet2);
  page2->addWidget(StringGrid2, 0, 0, 1, 4);
  page2->addWidget(new QLabel(U("Введите  резисторы "), TabSheet2), 1, 0);
  page2->addWidget(EditRpos, 1, 1);
  page2->addWidget(EditRpar, 1, 2);
  page2->addWidget(new QLabel(U("Проверьте пороги "), TabSheet2), 2, 0);
  // The loop picture: the states from the broken loop down to the shorted
  // one, each threshold between the two states it parts.
  LoopPicture = new QFrame(TabSheet2);
  LoopPicture->setObjectName("LoopPicture");
  auto* loop = new QHBoxLayout(LoopPicture);
  loop->setContentsMargins(0, 0, 0, 0);
  auto state = [this](const char* name, const char* text, lines::Colour colour) {
    QLabel* label = Gpn2Label(LoopPicture, name, text);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setMargin(2);
    lines::PaintBackground(label, colour);
    return label;
  };
  loop->addWidget(state("LabelLoopOpenSabotage", "Разомкнут, саботаж", lines::Colour::kLightRed));
  // Adding the threshold fields to this layout moves them from the page into the picture. They
  // stand from high to low, the way the states run from the broken loop to the shorted one.
  loop->addWidget(EditPorogH);
  loop->addWidget(state("LabelLoopOpen", "Разомкнут", lines::Colour::kLightGreen));
  loop->addWidget(EditPorogM);
  loop->addWidget(state("LabelLoopClosed", "Замкнут", lines::Colour::kLightGreen));
  loop->addWidget(EditPorogL);
  loop->addWidget(state("LabelLoopClosedSabotage", "Замкнут, саботаж", lines::Colour::kLightRed));
  for (QLineEdit* e : {EditPorogH, EditPorogM, EditPorogL})
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance("0000.0") + 16);
  page2->addWidget(LoopPicture, 2, 1, 1, 3);
  page2->addWidget(new QLabel(U("Запишите пороги"), TabSheet2), 3, 0);
  page2->addWidget(ButtonSaveOne, 3, 1);
  page2->addWidget(ButtonSaveAll, 3, 2);
  page2->addWidget(ButtonDel, 3, 3);

  // "EPROM" (its tab shown by Ctrl+E).
  StringGrid3 = new QTableWidget(16, 16, TabSheetEprom);
  StringGrid3->setObjectName("StringGrid3");
  QStringList columns, rows;
  for (int i = 0; i < 16; ++i) {
    // Base 16 and upper case: column 10 is headed "XA", row 10 "AX".
    columns << QString("X%1").arg(i, 0, 16).toUpper();
    rows << QString("%1X").arg(i, 0, 16).toUpper();
  }
  StringGrid3->setHorizontalHeaderLabels(columns);
  StringGrid3->setVerticalHeaderLabels(rows);
  StringGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(StringGrid3, &QTableWidget::cellClicked, this, [this](int r, int c) { StringGrid3Click(r, c); });
  connect(StringGrid3, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { StringGrid3DblClick(r, c); });
  (new QVBoxLayout(TabSheetEprom))->addWidget(StringGrid3);

  // "Серийный номер" and "Доступ".
  EditSN1 = Gpn2Edit(TabSheet4, "EditSN1");
  EditSN2 = Gpn2Edit(TabSheet4, "EditSN2");
  ButtonSaveSN = new QPushButton(U("Записать"), TabSheet4);
  ButtonSaveSN->setObjectName("ButtonSaveSN");
  connect(ButtonSaveSN, &QPushButton::clicked, this, [this] { ButtonSaveSNClick(); });
  auto* page4 = new QHBoxLayout(TabSheet4);
  page4->addWidget(EditSN1);
  page4->addWidget(new QLabel("-", TabSheet4));
  page4->addWidget(EditSN2);
  page4->addWidget(ButtonSaveSN);
  EditPasswordOld = Gpn2Edit(TabSheet5, "EditPasswordOld");
  EditPassword = Gpn2Edit(TabSheet5, "EditPassword");
  for (QLineEdit* e : {EditPasswordOld, EditPassword}) e->setEchoMode(QLineEdit::Password);
  ButtonPassword = new QPushButton(U("Изменить"), TabSheet5);
  ButtonPassword->setObjectName("ButtonPassword");
  ButtonPassword->setEnabled(false);
  // Both fields are checked again on every change of either: the button needs a new password that
  // is not empty and an old one equal to the present password.
  for (QLineEdit* e : {EditPasswordOld, EditPassword})
    connect(e, &QLineEdit::textChanged, this, [this] {
      ButtonPassword->setEnabled(!EditPassword->text().isEmpty() && EditPasswordOld->text().toStdString() == Password);
    });
  connect(ButtonPassword, &QPushButton::clicked, this, [this] { ButtonPasswordClick(); });
  auto* page5 = new QGridLayout(TabSheet5);
  page5->addWidget(new QLabel(U("Текущий пароль:"), TabSheet5), 0, 0);
  page5->addWidget(EditPasswordOld, 0, 1);
  page5->addWidget(new QLabel(U("Новый пароль:"), TabSheet5), 1, 0);
  page5->addWidget(EditPassword, 1, 1);
  page5->addWidget(ButtonPassword, 2, 1);
  page5->addWidget(new QLabel(U("ВНИМАНИЕ!\nПосле установки программы текущий пароль: ") + U(kGpn2DefaultPassword) +
                                  U("\nИзмените пароль для обеспечения защиты доступа\nк настройкам блоков ГПН-2..."),
                              TabSheet5),
                   3, 0, 1, 2);

  ButtonCancel = new QPushButton(U("       &Закрыть"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  ButtonCancel->setToolTip(U("Выход"));
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);
  layout->addWidget(StatusBar);
  setMinimumWidth(300);
  // The first two grids are watched by their viewports and the memory grid as a whole, matching
  // the widths FormResize takes for each.
  for (QObject* watched : {static_cast<QObject*>(StringGrid1->viewport()), static_cast<QObject*>(StringGrid2->viewport()),
                           static_cast<QObject*>(StringGrid3)})
    watched->installEventFilter(this);
  // A page is brought up to date as soon as it comes to the front, without waiting for the next
  // tick. The serial number and access pages need no reading here.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheet1) TimerTimer();
    else if (page == TabSheet2) TabSheet2Show();
    else if (page == TabSheetEprom) TabSheetEpromShow();
  });

  // Its keys reach the window before the focused control (eventFilter).
  qApp->installEventFilter(this);
  // The result is kept so that the destructor ends the use only if one was begun.
  if (TZVDConnection* connection = CurrentConnection) connection_used_ = connection->BeginUse();
  Password = ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, "GPN", "Password", "gpn-2/device", kGpn2DefaultPassword) : kGpn2DefaultPassword;
  setWindowTitle(U(core_.Open()));
  // Both labels start hidden, and the version word is looked at only after Open: 260 leaves
  // LabelTM hidden, 261 shows it.
  if (core_.VersionWord > 260) LabelTM->show();
  if (core_.VersionWord == 513 || core_.VersionWord == 514 || core_.VersionWord == 771) TEMPER->show();
  // With a version word of 0 neither serial number is asked for. ReadSerialNumber may bring the
  // serial number page to the front.
  if (core_.VersionWord != 0) {
    LabelSNClick();
    ReadSerialNumber();
  }
  // The fields get their first thresholds and the buttons their first state before polling starts.
  EditRposChange();
  StringGrid2Click();
  StartPolling();
}

TGpn2Test::~TGpn2Test() {
  if (connection_used_ && CurrentConnection) CurrentConnection->EndUse();
}

void TGpn2Test::TimerTimer() {
  if (ticking_) return;  // a box of the connection let a tick in
  ticking_ = true;
  // The flag says whether the text is red now. It is unset at first and reads as false, so the
  // first blink paints red; while the label is hidden the colour rests.
  if (LabelRufError->isVisible()) {
    const bool red = LabelRufError->property("gpn2Red").toBool();
    lines::PaintText(LabelRufError, red ? lines::Colour::kBlack : lines::Colour::kRed);
    LabelRufError->setProperty("gpn2Red", !red);
  }
  QWidget* page = PageControl1->currentWidget();
  // The core is told 0 for the channels, 1 for the settings and 2 for each of the other pages.
  core_.Tick(page == TabSheet1 ? 0 : page == TabSheet2 ? 1 : 2);
  // Shown on every tick whatever page is in front, so a return to the channels finds them filled.
  ShowChannels();
  ticking_ = false;
}

// Copies the core's latest texts into both grids and the labels without asking the block for
// anything. The seven texts of a loop go to columns 1 to 7, beside the number in column 0.
void TGpn2Test::ShowChannels() {
  const QColor yellow = lines::ScreenColour(lines::Colour::kYellow);
  const QColor pale_green(0xC1, 0xFF, 0xE0);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 7; ++c) Gpn2SetCell(StringGrid1, r, c + 1, core_.channels[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    // Only the current state changes with polling; the other columns of this grid are filled by
    // TabSheet2Show.
    Gpn2SetCell(StringGrid2, r, 4, core_.settings[static_cast<size_t>(r)][3]);
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      if (!item) StringGrid1->setItem(r, c, item = new QTableWidgetItem);
      const QString text = item->text();
      // Green marks a loop with a change noted in column 3 and a closed loop in column 4; the
      // other cells are yellow. The delegate takes its background from this colour.
      const bool green = (c == 3 && !text.isEmpty()) || (c == 4 && text == foundation::U("ЗАМКНУТ"));
      item->setBackground(green ? pale_green : yellow);
      item->setForeground(QBrush(Qt::black));
      item->setTextAlignment(Qt::AlignCenter);
    }
  }
  auto show = [](QLabel* label, const std::string& text, lines::Colour colour) {
    label->setText(foundation::U(text));
    lines::PaintBackground(label, colour);
  };
  show(LabelTamper, core_.tamper, core_.tamper_colour);
  show(LabelTM, core_.tm, core_.tm_colour);
  show(EditCharge, core_.charge, core_.charge_colour);
  show(TEMPER, core_.temperature, core_.temperature_colour);
  LabelULine->setText(foundation::U(core_.line_voltage));
  LabelUAkk->setText(foundation::U(core_.battery));
  const int q = core_.LinkQuality();
  ProgressBar1->setValue(q);
  LabelProgress->setText(QString::number(q) + " %");
  // At a quality of 0 the missing link is announced, and the notice goes as soon as the quality
  // rises.
  LabelRufError->setVisible(q == 0);
}

// Works out the three thresholds from the two resistor values and puts them both in the core, as
// codes, and in the fields, as text. This runs on every keystroke.
void TGpn2Test::EditRposChange() {
  const lines::Gpn2Thresholds t =
      lines::Gpn2CalculateThresholds(EditRpos->text().toStdString(), EditRpar->text().toStdString());
  // Half-typed or unusable values leave the previous thresholds in place.
  if (!t.calculated) return;
  core_.CodeL = t.low;
  core_.CodeM = t.mid;
  core_.CodeH = t.high;
  EditPorogL->setText(foundation::U(t.low_text));
  EditPorogM->setText(foundation::U(t.mid_text));
  EditPorogH->setText(foundation::U(t.high_text));
}

// Gives the selected loop counted from 1, with 0 for no selection: the third row gives 3. The core
// counts loops from 0, so callers pass the result less one.
int TGpn2Test::SelectedLoopRow() const {
  const QList<QTableWidgetItem*> items = StringGrid2->selectedItems();
  return items.isEmpty() ? 0 : items.front()->row() + 1;
}

void TGpn2Test::StringGrid2Click() {
  const int row = SelectedLoopRow();
  // The button names its target, as in "Записать в канал 3"; without a selection the number is
  // dropped and both buttons for a single loop are switched off.
  ButtonSaveOne->setText(foundation::U("Записать в канал") + (row > 0 ? " " + QString::number(row) : QString()));
  ButtonSaveOne->setEnabled(row > 0);
  ButtonDel->setEnabled(row > 0);
}

// Reads the loops' settings and fills the grid. The write buttons come back here too, so the grid
// shows what was read after the write.
void TGpn2Test::TabSheet2Show() {
  // Usable resistor values replace whatever thresholds were typed by hand, each time the page is
  // shown and after each write.
  EditRposChange();
  StringGrid2Click();
  core_.show_eprom = pmShowEprom->isChecked();
  // A failed read keeps the rows as they were.
  if (!core_.ReadSettings(core_.show_eprom)) return;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 3; ++c) Gpn2SetCell(StringGrid2, r, c + 1, core_.settings[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    // Entry 3 of a loop's settings is skipped: it is the current state in column 4, which
    // ShowChannels fills. Entry 4 goes to column 5.
    Gpn2SetCell(StringGrid2, r, 5, core_.settings[static_cast<size_t>(r)][4]);
    // Green marks the loops for which the core's namur flag is set, yellow the rest.
    const QColor back = core_.namur[static_cast<size_t>(r)] ? QColor(0, 255, 0) : QColor(255, 255, 0);
    for (int c = 0; c < 6; ++c)
      if (QTableWidgetItem* item = StringGrid2->item(r, c)) item->setBackground(back);
  }
}

// Asks for the password unless the one entered earlier still matches, so one correct entry serves
// for the rest of the window's life or until the password is changed. Cancel counts as a refusal
// and leaves the earlier entry as it was.
bool TGpn2Test::CheckAccess() {
  if (EnteredPassword == Password) return true;
  std::string text = EnteredPassword;
  DialogRequest request;
  request.kind = "input";
  request.caption = "Проверка доступа";
  request.text = "Введите пароль для доступа";
  request.value = text;
  request.password = true;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  EnteredPassword = answer.value;
  return EnteredPassword == Password;
}

// Writes the thresholds in the fields to the selected loop. WriteNamur is given only the loop's
// index, so the field values have to pass through ValidateThresholds in the core first.
void TGpn2Test::ButtonSaveOneClick() {
  if (!CheckAccess()) return;
  const int row = SelectedLoopRow();
  if (row <= 0) return;
  if (!core_.ValidateThresholds(EditPorogL->text().toStdString(), EditPorogM->text().toStdString(),
                                EditPorogH->text().toStdString())) {
    Gpn2Warn(core_.last_error, "Неправильные данные");
    return;
  }
  if (!core_.WriteNamur(row - 1)) Gpn2Warn("Не удалось записать в EPROM...", "ВНИМАНИЕ");
  TabSheet2Show();
}

void TGpn2Test::ButtonSaveAllClick() {
  if (!CheckAccess()) return;
  if (!core_.ValidateThresholds(EditPorogL->text().toStdString(), EditPorogM->text().toStdString(),
                                EditPorogH->text().toStdString())) {
    Gpn2Warn(core_.last_error, "Неправильные данные");
    return;
  }
  for (int k = 0; k < 8; ++k) {
    // The first failure ends the run: if loop 3 fails, 1 and 2 stay written and 4 to 8 are not
    // tried. The box's caption names the channel that failed.
    if (!core_.WriteNamur(k)) {
      Gpn2Warn("Не удалось записать в EPROM...", "Канал " + std::to_string(k + 1));
      break;
    }
  }
  TabSheet2Show();
}

// Clears the selected loop's settings; the thresholds in the fields play no part, so they are not
// checked.
void TGpn2Test::ButtonDelClick() {
  if (!CheckAccess()) return;
  const int row = SelectedLoopRow();
  if (row <= 0) return;
  if (!core_.ClearNamur(row - 1)) Gpn2Warn("Не удалось записать в EPROM...", "ВНИМАНИЕ");
  TabSheet2Show();
}

void TGpn2Test::SetEpromCell(int address, const char* text) {
  // The high half of the address is the row and the low half the column: 0x2F goes to row 2,
  // column 15.
  Gpn2SetCell(StringGrid3, address / 16, address % 16, text);
  // An erased byte (FF) stands out grey with white text.
  QTableWidgetItem* item = StringGrid3->item(address / 16, address % 16);
  const bool erased = std::string(text) == "FF";
  item->setTextAlignment(Qt::AlignCenter);
  // An empty brush restores the default look, so a cell that was grey does not stay so once its
  // byte has changed.
  item->setBackground(erased ? lines::ScreenColour(lines::Colour::kGrey) : QBrush());
  item->setForeground(erased ? QBrush(Qt::white) : QBrush());
}

// Reads the 256 bytes one by one into the grid and into EpromImage, which later answers clicks and
// fills the editor.
void TGpn2Test::TabSheetEpromShow() {
  for (int a = 0; a < 256; ++a) {
    uint8_t byte = 0;
    // The first byte that cannot be read ends the pass, so a silent block is not asked for the
    // rest; the remaining cells keep their former content.
    if (!core_.ReadMemoryByte(static_cast<uint8_t>(a), &byte)) break;
    EpromImage[static_cast<size_t>(a)] = byte;
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    SetEpromCell(a, text);
  }
}

void TGpn2Test::StringGrid3Click(int row, int column) {
  if (row < 0 || row > 15 || column < 0 || column > 15) return;
  const int address = 16 * row + column;
  // The hint is made from the stored byte, so a click causes no exchange with the block.
  const QString hint = foundation::U(
      lines::Gpn2EpromCellHint(static_cast<uint8_t>(address), EpromImage[static_cast<size_t>(address)]));
  StringGrid3->setToolTip(hint);
  if (QTableWidgetItem* item = StringGrid3->item(row, column)) item->setToolTip(hint);
}

void TGpn2Test::StringGrid3DblClick(int row, int column) {
  const int address = 16 * row + column;
  // The stored byte is offered in decimal, though the grid shows it in hexadecimal: a cell with
  // "1F" opens with 31.
  std::string value = std::to_string(EpromImage[static_cast<size_t>(address)]);
  if (!Gpn2Input("EPROM[" + std::to_string(address) + "]", "Введите число (0x.. - HEX)", value)) return;
  // An unusable entry is refused here, before anything is sent to the block.
  const std::optional<uint8_t> typed = lines::Gpn2EpromInput(value);
  if (!typed) {
    Gpn2Warn(foundation::FieldRangeMessage(value, 0, 255), "Неправильные данные");
    return;
  }
  if (!core_.WriteMemoryByte(static_cast<uint8_t>(address), *typed))
    Gpn2Warn("Не удалось записать в EPROM...", "ВНИМАНИЕ");
  uint8_t byte = 0;
  // Read back whether or not the write succeeded, so that the stored byte follows the block and
  // not the typed value.
  if (core_.ReadMemoryByte(static_cast<uint8_t>(address), &byte)) EpromImage[static_cast<size_t>(address)] = byte;
  char text[4];
  std::snprintf(text, sizeof text, "%02X", core_.answer2());
  SetEpromCell(address, text);
}

// Saves the eight counters as the grid shows them, without asking the block again, together with
// the serial bytes that pmCntWriteClick compares.
void TGpn2Test::pmCntToFileClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файл счетчиков (*.cnt)|*.cnt";
  request.value = core_.CounterFileName().empty() ? std::string("cnt") : core_.CounterFileName() + ".cnt";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // The file is written whole through a temporary file: an old file of the
  // name is replaced only once the new one is complete.
  TMYIniFile file(answer.value, true);
  for (int n = 1; n <= 8; ++n) {
    const QTableWidgetItem* item = StringGrid1->item(n - 1, 1);
    // A missing cell or a text that is not a number counts as 0.
    const long long value = item ? item->text().toLongLong() : 0;
    // Written as unsigned text, so a counter above 2147483647 keeps its value and does not turn
    // negative.
    file.WriteString("Value", std::to_string(n), std::to_string(static_cast<uint32_t>(value)));
    // Key n pairs with byte n - 1: the keys run from 1 to 8, the array from 0 to 7.
    file.WriteInteger("SerNum", std::to_string(n), core_.SerialBytes[static_cast<size_t>(n - 1)]);
  }
  if (!file.UpdateFile()) Gpn2Warn("Ошибка записи файла \"" + answer.value + "\" !", "ВНИМАНИЕ");
}

// Loads counters from a file into the block in three steps: the file is read and checked in full,
// doubtful contents are put to the operator, and only then is anything written.
void TGpn2Test::pmCntWriteClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файл счетчиков (*.cnt)|*.cnt";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  TMYIniFile file(answer.value);
  const lines::Gpn2CounterFile counters = lines::Gpn2ReadCounterFile(
      [&file](const std::string& section, const std::string& key) -> std::optional<std::string> {
        // Tells a key that is absent from one that is present but empty, which ReadString with its
        // default would give as the same text.
        if (!file.ValueExists(section, key)) return std::nullopt;
        return file.ReadString(section, key, std::string());
      },
      core_.SerialBytes);
  // A counter whose value the file cannot give is marked in the grid and
  // keeps what the block holds.
  for (int r = 0; r < 8; ++r) {
    QTableWidgetItem* item = StringGrid1->item(r, 1);
    if (!item) StringGrid1->setItem(r, 1, item = new QTableWidgetItem);
    // The refused list holds loop numbers from 1, while refused_text is indexed from 0: for loop
    // 3, r is 2, the list contains 3 and its text is at 2.
    const bool refused = std::find(counters.refused.begin(), counters.refused.end(), r + 1) != counters.refused.end();
    if (refused)
      item->setBackground(QColor(255, 198, 198));
    else
      item->setData(Qt::BackgroundRole, QVariant());
    item->setToolTip(refused ? foundation::U(foundation::FieldRangeMessage(
                                   counters.refused_text[static_cast<size_t>(r)], 0, UINT32_MAX))
                             : QString());
  }
  // Anything but a clear yes ends here, before the first counter has been written.
  if (!counters.Clean()) {
    DialogRequest question;
    question.caption = "ВНИМАНИЕ";
    question.text = counters.Question(core_.SerialHex());
    question.flags = MB_YESNO | MB_ICONWARNING;
    if (foundation::RunDialog(question).button != IDYES) return;
  }
  for (int k = 0; k < 8; ++k) {
    const std::optional<uint32_t>& value = counters.values[static_cast<size_t>(k)];
    // A loop without a usable value is passed over and the rest are still written.
    if (!value) continue;
    // The first failure ends the run; counters written before it keep their new values.
    if (!core_.WriteCounter(k, *value)) {
      Gpn2Warn(core_.last_error, "ВНИМАНИЕ");
      return;
    }
  }
}

// Sets the selected loop's counter to zero after a confirmation; with no row selected nothing
// happens. The grid is not touched here and gets its text from ShowChannels on a later tick.
void TGpn2Test::pmClearCntClick() {
  const QList<QTableWidgetItem*> items = StringGrid1->selectedItems();
  if (items.isEmpty()) return;
  // Counted from 1 for the question; WriteCounter takes the index from 0.
  const int row = items.front()->row() + 1;
  DialogRequest request;
  request.caption = "ВНИМАНИЕ";
  request.text = "Счетчик канала " + std::to_string(row) + " будет обнулен...Продолжить?...";
  request.flags = MB_YESNO | MB_ICONWARNING;
  if (foundation::RunDialog(request).button != IDYES) return;
  if (!core_.WriteCounter(row - 1, 0)) Gpn2Warn(core_.last_error, "ВНИМАНИЕ");
}

void TGpn2Test::pmWriteCntClick() {
  const QList<QTableWidgetItem*> items = StringGrid1->selectedItems();
  if (items.isEmpty()) return;
  const int row = items.front()->row() + 1;
  std::string value = "0";
  if (!Gpn2Input("Запись в счетчик " + std::to_string(row), "Введите десятичное число", value)) return;
  // The whole unsigned 32-bit range is accepted, 0 to 4294967295; other entries are refused with
  // that range in the message.
  const std::optional<uint32_t> typed = lines::Gpn2CounterValue(value);
  if (!typed) {
    Gpn2Warn(foundation::FieldRangeMessage(value, 0, UINT32_MAX), "Неправильные данные");
    return;
  }
  if (!core_.WriteCounter(row - 1, *typed)) Gpn2Warn(core_.last_error, "ВНИМАНИЕ");
}

void TGpn2Test::LabelSNClick() {
  // Without an answer the labels keep their former texts.
  if (!core_.ReadESerNum()) return;
  LabelSN->setText(foundation::U(core_.SerialLabel()));
  LabelDate->setText(foundation::U(core_.SerialDateText()));
  // The date is shown only with a valid number; the label beside it is filled in either case.
  LabelDate->setVisible(core_.ESerNumValid());
}

void TGpn2Test::pmSerNumClick() {
  const bool written = core_.WriteNewESerNum();
  // Read again before the failure is reported, so the labels already show what the block holds
  // when the message appears.
  LabelSNClick();
  if (!written) ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.cells_write()).c_str());
}

// Three outcomes: a failed read changes nothing, a number that is not valid opens the page for
// entering one, and a valid number fills the fields and locks the write button.
void TGpn2Test::ReadSerialNumber() {
  int first = 0, second = 0;
  bool valid = false;
  if (!core_.ReadSerialNumber(&first, &second, &valid)) return;
  if (!valid) {
    PageControl1->setCurrentWidget(TabSheet4);
    LabelSerNum->setText(foundation::U("Сер.номер: не задан"));
    return;
  }
  char one[8], two[8];
  // Padded to two and four digits: 7 and 123 are shown as "07-0123".
  std::snprintf(one, sizeof one, "%02d", first);
  std::snprintf(two, sizeof two, "%04d", second);
  EditSN1->setText(one);
  EditSN2->setText(two);
  // A number already set is not overwritten by a stray click; Ctrl+S unlocks the button.
  ButtonSaveSN->setEnabled(false);
  LabelSerNum->setText(foundation::U(std::string("Сер.номер:") + one + "-" + two));
}

void TGpn2Test::ButtonSaveSNClick() {
  if (!CheckAccess()) return;
  // The first part fills one memory byte, the second two.
  const std::string one = EditSN1->text().toStdString(), two = EditSN2->text().toStdString();
  // Both parts are checked before either is written: 256 is refused for the first and 65536 for
  // the second.
  const std::optional<int64_t> first = foundation::ReadFieldInteger(one, 0, 255);
  if (!first) {
    Gpn2Warn(foundation::FieldRangeMessage(one, 0, 255), "Неправильные данные");
    return;
  }
  const std::optional<int64_t> second = foundation::ReadFieldInteger(two, 0, 65535);
  if (!second) {
    Gpn2Warn(foundation::FieldRangeMessage(two, 0, 65535), "Неправильные данные");
    return;
  }
  const bool written = core_.WriteSerialNumber(static_cast<int>(*first), static_cast<int>(*second));
  // After a successful write this also renews the label and locks the button again.
  ReadSerialNumber();
  if (!written) ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.cells_write()).c_str());
}

void TGpn2Test::ButtonPasswordClick() {
  Password = EditPassword->text().toStdString();
  if (ParamsIni) foundation::WriteSettingSecret(*ParamsIni, "GPN", "Password", "gpn-2/device", Password);
}

void TGpn2Test::FormResize() {
  // The columns share the grid's client width by their parts (of a hundred;
  // the channel grid's come to 102 and are taken of their own sum, so that
  // its last column stays inside the grid).
  auto share = [](QTableWidget* grid, std::initializer_list<int> percents) {
    const int width = grid->viewport()->width();
    int sum = 0;
    for (const int percent : percents) sum += percent;
    int column = 0;
    // In a grid 510 pixels wide the channel columns add up to 102 parts, so the first gets 510 * 8
    // / 102 = 40 and all together fill the 510 exactly. Parts adding up to less than 100 would
    // leave the rest of the width free.
    for (const int percent : percents) grid->setColumnWidth(column++, width * percent / std::max(sum, 100));
  };
  share(StringGrid1, {8, 18, 14, 8, 10, 12, 16, 16});
  share(StringGrid2, {5, 15, 15, 15, 20, 30});
  // The memory grid: its 16 columns and its row heads alike.
  const int cell = std::max(0, (StringGrid3->width() - 10) / 17);
  StringGrid3->verticalHeader()->setFixedWidth(cell);
  for (int c = 0; c < 16; ++c) StringGrid3->setColumnWidth(c, cell);
}

// Serves both the application-wide filter and those set on single widgets. Keys count only when
// they go to a widget of this window, which leaves dialogs alone; those sent to the window itself
// come through keyPressEvent. A key that WindowKey takes goes no further.
bool TGpn2Test::eventFilter(QObject* watched, QEvent* event) {
  // The window's keys first, whichever of its controls has the focus.
  if (event->type() == QEvent::KeyPress && watched != this && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && WindowKey(static_cast<QKeyEvent*>(event)))
    return true;
  if (watched == LabelSN && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Returning true ends the event at the application's filter, so the label's own filter does
    // not read the number a second time.
    LabelSNClick();
    return true;
  }
  if (event->type() == QEvent::Resize &&
      (watched == StringGrid1->viewport() || watched == StringGrid2->viewport() || watched == StringGrid3))
    FormResize();
  return TLineBlockForm::eventFilter(watched, event);
}

// Handles the window's Ctrl shortcuts and returns true for a key it has used up. Ctrl may be held
// together with other modifiers.
bool TGpn2Test::WindowKey(QKeyEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return false;
  if (event->key() == Qt::Key_S) {
    ButtonSaveSN->setEnabled(true);
    return true;
  }
  if (event->key() == Qt::Key_E) {
    // The password is checked first and the tab is inserted once, after the settings page; indexOf
    // is negative only while it is not among the tabs. The key counts as used even when access is
    // refused.
    if (CheckAccess() && PageControl1->indexOf(TabSheetEprom) < 0)
      PageControl1->insertTab(2, TabSheetEprom, QString("EPROM"));
    return true;
  }
  return false;
}

void TGpn2Test::keyPressEvent(QKeyEvent* event) {
  // Keys that are no shortcut of this window keep their usual meaning in the base.
  if (WindowKey(event)) return;
  TLineBlockForm::keyPressEvent(event);
}
