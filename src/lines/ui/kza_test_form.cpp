/*
 * Runs the КЗА test window: it reads signals, controls and counters of a panel through core_ and
 * shows them in tables, lamps and an exchange log. The menu actions and the poll Tick call a read
 * in core_, which keeps the results, and ShowAll then copies its state to the widgets. Since core_
 * lets the program handle events during an exchange, the handlers test busy() before starting
 * another one. In the tables row 0 is hidden, so signal or control n sits on row n and at index n
 * - 1 of the lists in core_.
 */
#include "lines/ui/kza_test_form.h"

#include "devkit/ui/pumped_waits.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "lines/ui/line_block_form.h"
#include "services/current_connection.h"

namespace lines {

namespace {

// A function, because the settings must be complete before the base class constructor runs. The
// timer period is in milliseconds, so 4000 is four seconds.
devkit::PollWindowSetup KzaWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer";
  s.timer_ms = 4000;
  s.holds_connection = true;
  return s;
}

// `rows` includes the heading row 0, which the callers hide. Selection is limited to one whole
// row, so that currentRow() names the one signal or control an action works on.
QTableWidget* KzaGrid(QWidget* parent, const char* name, std::initializer_list<const char*> headers, int rows) {
  auto* grid = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
  grid->setObjectName(name);
  QStringList titles;
  for (const char* h : headers) titles << foundation::U(h);
  grid->setHorizontalHeaderLabels(titles);
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  return grid;
}

// Makes the item on first use and reuses it later, so a refresh keeps the item and its colour. A
// new QTableWidgetItem can be edited by default; the flag is therefore cleared unless the caller
// asks for it, which the constructor does for the name columns.
void KzaCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable = false) {
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  item->setText(foundation::U(text));
  item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

// The row colours: lime while the state is not read, yellow when on.
void KzaPaintRow(QTableWidget* grid, int row, int state_column) {
  // The state is read back from the table, so its cell must be filled before the row is painted. A
  // missing item counts as empty text and gives white.
  const QTableWidgetItem* state = grid->item(row, state_column);
  const QString text = state ? state->text() : QString();
  const Colour colour = text == "?" ? Colour::kLime : text == foundation::U("ВКЛ") ? Colour::kYellow : Colour::kWhite;
  // Painting changes the item in the name column as well, and Qt reports that as cellChanged. The
  // name handlers of the form then get the same text once more.
  for (int c = 0; c < grid->columnCount(); ++c)
    if (QTableWidgetItem* item = grid->item(row, c)) item->setBackground(ScreenColour(colour));
}

void KzaLamp(QLabel* lamp, const KzaDirectTest::Lamp& state) {
  PaintBackground(lamp, state.colour);
  lamp->setToolTip(foundation::U(state.hint));
}

}  // namespace

// The order of the steps counts: core_ comes before the tables, whose row numbers depend on it;
// the names are filled in before cellChanged is connected; and the first reads come when the
// widgets ShowAll writes to exist. The constructor returns only after the opening reads.
TKZATestForm2::TKZATestForm2(QWidget* owner, const KzaDirectTest::Params& params)
    : devkit::TPollWindow(owner, KzaWindowSetup()) {
  setObjectName("KZATestForm2");
  setWindowTitle(foundation::U("КЗА"));
  auto* layout = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  layout->setMenuBar(menu_bar);

  auto* info = new QGroupBox(foundation::U("Информация"), this);
  auto* info_layout = new QGridLayout(info);
  auto label = [info](const char* name, const char* text) {
    auto* l = new QLabel(foundation::U(text), info);
    l->setObjectName(name);
    return l;
  };
  info_layout->addWidget(label("Label0", "Подключение:"), 0, 0);
  Label12 = label("Label12", "");
  info_layout->addWidget(Label12, 0, 1, 1, 3);
  Label3 = label("Label3", "");
  info_layout->addWidget(Label3, 1, 0, 1, 4);
  Label5 = label("Label5", "");
  info_layout->addWidget(Label5, 2, 0, 1, 4);
  Label1 = label("Label1", "Диспетчерская: ?");
  Label2 = label("Label2", "Пункт: ?");
  Label11 = label("Label11", "Сигналов контроля: ?");
  Label17 = label("Label17", "Номер считывания: ?");
  Label9 = label("Label9", "Время подсчета (мин): ?");
  info_layout->addWidget(Label1, 3, 0);
  info_layout->addWidget(Label2, 3, 1);
  info_layout->addWidget(Label11, 3, 2);
  info_layout->addWidget(Label17, 4, 0);
  info_layout->addWidget(Label9, 4, 1);

  auto* exchange = new QGroupBox(foundation::U("Обмен"), this);
  auto* exchange_layout = new QHBoxLayout(exchange);
  Shape = new QLabel(exchange);
  Shape->setObjectName("Shape");
  Shape->setFixedSize(20, 20);
  Shape->setToolTip(foundation::U("Красный цвет индикатора означает наличие ошибок обмена. Зеленый - ок."));
  ProgressBar = new QProgressBar(exchange);
  ProgressBar->setObjectName("ProgressBar");
  InterruptButton = new QPushButton(foundation::U("Прервать !"), exchange);
  InterruptButton->setObjectName("InterruptButton");
  // Shown by the counter reading alone, the one action here that makes use of it.
  InterruptButton->hide();
  exchange_layout->addWidget(Shape);
  exchange_layout->addWidget(ProgressBar, 1);
  exchange_layout->addWidget(InterruptButton);

  auto* status = new QGroupBox(foundation::U("Статус"), this);
  auto* status_layout = new QHBoxLayout(status);
  auto lamp = [status, status_layout](const char* name, const char* text) {
    auto* l = new QLabel(foundation::U(text), status);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    status_layout->addWidget(l);
    PaintBackground(l, Colour::kWhite);
    return l;
  };
  S1 = lamp("S1", "Авария по газу");
  S2 = lamp("S2", "Блокировка включена");
  S4 = lamp("S4", "Изменения в управлении");
  S6 = lamp("S6", "Изменения в сигналах");

  auto* top = new QHBoxLayout;
  top->addWidget(info, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(exchange);
  right->addWidget(status);
  top->addLayout(right, 3);
  layout->addLayout(top);

  auto* pages_group = new QGroupBox(foundation::U("Сигналы и каналы управления КЗА"), this);
  auto* pages_layout = new QVBoxLayout(pages_group);
  auto* pages = new QTabWidget(pages_group);
  pages->setObjectName("PageControl");
  pages_layout->addWidget(pages);
  layout->addWidget(pages_group, 1);

  core_ = std::make_unique<KzaDirectTest>(CurrentConnection, params);
  // Keeps the window alive during long exchanges and lets a click on the interrupt button through.
  // It also lets menu clicks and timer ticks in, which is what the busy() tests are for.
  core_->process_events = [] { QCoreApplication::processEvents(); };
  core_->progress = [this](int signal) { ProgressBar->setValue(signal); };
  // ShowAll takes the count from the same place, so the rows made here are the rows it later
  // fills.
  const int signal_count = core_->params().signal_count;
  // One row more than there are signals: with 16 signals there are 17 rows, the hidden row 0 and
  // rows 1 to 16.
  SG = KzaGrid(this, "SG", {"№", "Название", "Состояние", "Счетчик", "Наработка"}, signal_count + 1);
  SG->hideRow(0);  // the heading row is the grid's own header
  SG1 = KzaGrid(this, "SG1", {"Время", "Название", "Состояние"}, 1);
  SG1->hideRow(0);
  auto* control_page = new QWidget(this);
  auto* control_layout = new QVBoxLayout(control_page);
  control_layout->addWidget(new QLabel(foundation::U("Статус сигналов управления"), control_page));
  // The row count has to be kControls + 1. The loops fill rows 1 to kControls, and SaveAndClose
  // reads a name item from each row after the first, so a row without one would give it a null
  // pointer.
  controlSG = KzaGrid(control_page, "controlSG", {"№", "Название", "Канал управления", "Физическая кнопка"}, 65);
  controlSG->hideRow(0);
  control_layout->addWidget(controlSG);
  controlChangeSG = KzaGrid(this, "controlChangeSG", {"Время", "Название", "Состояние"}, 1);
  controlChangeSG->hideRow(0);
  ProtoListBox = new QListWidget(this);
  ProtoListBox->setObjectName("ProtoListBox");
  pages->addTab(SG, foundation::U("Состояние сигналов"));
  pages->addTab(SG1, foundation::U("Изменения сигналов"));
  pages->addTab(control_page, foundation::U("Состояние управления"));
  pages->addTab(controlChangeSG, foundation::U("Изменение управления"));
  pages->addTab(ProtoListBox, foundation::U("Протокол обмена"));
  for (int i = 1; i <= signal_count; ++i) {
    KzaCell(SG, i, 0, std::to_string(i));
    const auto& names = core_->signal_names();
    // The list of names may be shorter than the number of signals; the rest get empty names, which
    // can still be typed in.
    KzaCell(SG, i, 1, static_cast<size_t>(i - 1) < names.size() ? names[static_cast<size_t>(i - 1)] : "", true);
    // "?" stands for a state not read yet and is the text KzaPaintRow colours lime; the counter
    // and running time start empty.
    for (int c = 2; c < 5; ++c) KzaCell(SG, i, c, c == 2 ? "?" : "");
  }
  for (int i = 1; i <= KzaDirectTest::kControls; ++i) {
    KzaCell(controlSG, i, 0, std::to_string(i));
    const auto& names = core_->control_names();
    KzaCell(controlSG, i, 1, static_cast<size_t>(i - 1) < names.size() ? names[static_cast<size_t>(i - 1)] : "",
            true);
    KzaCell(controlSG, i, 2, "?");
    KzaCell(controlSG, i, 3, "?");
  }
  // A name the operator edits names the row's change rows from then on.
  connect(SG, &QTableWidget::cellChanged, this, [this](int row, int column) {
    // The signal fires for each changed cell, also when ShowAll refreshes the states, so other
    // columns are passed over. Row 1 is the first signal, index 0 in core_.
    if (column == 1 && row >= 1) core_->SetSignalName(row - 1, SG->item(row, 1)->text().toStdString());
  });
  connect(controlSG, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (column == 1 && row >= 1) core_->SetControlName(row - 1, controlSG->item(row, 1)->text().toStdString());
  });

  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(foundation::U("О&К"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setToolTip(foundation::U("Сохранить измененные названия сигналов и закрыть окно"));
  CancelButton = new QPushButton(foundation::U("&Закрыть"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip(foundation::U("Выход без сохранения списка сигналов"));
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  layout->addWidget(StatusPanels());

  // Menus and actions.
  auto action = [this](const char* name, const char* caption) {
    auto* a = new QAction(foundation::U(caption), this);
    a->setObjectName(name);
    return a;
  };
  QAction* aReadStatus = action("aReadStatus", "Прочитать статус");
  QAction* aReadSignal = action("aReadSignal", "Прочитать сигналы");
  QAction* aReadControl = action("aReadControl", "Прочитать каналы управления");
  QAction* aReadButton = action("aReadButton", "Прочитать \"физические\" кнопки");
  QAction* aReadResource = action("aReadResource", "Прочитать счетчики и наработки");
  QAction* aReadOneResource = action("aReadOneResource", "Прочитать счетчик и наработку для текущего сигнала");
  QAction* aReadAll = action("aReadAll", "Прочитать все кроме ресурсов");
  QAction* aExit = action("aExit", "Выход");
  aControl = action("aControl", "Переключить канал управления");
  QAction* aClearProto = action("aClearProto", "Очистить протокол");
  aAutoReadStatus = action("aAutoReadStatus", "Автоматически считывать статус");
  aAutoReadSignal = action("aAutoReadSignal", "Автоматически считывать сигналы");
  aAutoReadControl = action("aAutoReadControl", "Автоматически считывать каналы управления");
  aAutoReadButton = action("aAutoReadButton", "Автоматически считывать \"физические\" кнопки");
  // They start unchecked, so Tick reads nothing until the operator turns one on.
  for (QAction* a : {aAutoReadStatus, aAutoReadSignal, aAutoReadControl, aAutoReadButton}) a->setCheckable(true);
  QMenu* exchange_menu = menu_bar->addMenu(foundation::U("Обмен"));
  exchange_menu->addActions({aReadStatus, aReadSignal, aReadControl, aReadButton, aReadResource, aReadOneResource});
  exchange_menu->addSeparator();
  exchange_menu->addAction(aReadAll);
  exchange_menu->addSeparator();
  exchange_menu->addAction(aExit);
  QMenu* speed_menu = menu_bar->addMenu(foundation::U("Скорость"));
  // An action group is exclusive by default, so choosing a speed clears the previous mark. If
  // core_ reports a speed outside the list, no item is marked at the start.
  auto* speeds = new QActionGroup(this);
  for (int baud : {2400, 4800, 9600, 19200}) {
    QAction* item = speed_menu->addAction(foundation::U(std::to_string(baud)));
    item->setObjectName(QString("m%1").arg(baud));
    item->setCheckable(true);
    // The handler takes the speed from this number, not from the caption.
    item->setData(baud);
    item->setChecked(core_->checked_speed() == baud);
    speeds->addAction(item);
  }
  QMenu* auto_menu = menu_bar->addMenu(foundation::U("Авто"));
  auto_menu->addActions({aAutoReadStatus, aAutoReadSignal, aAutoReadControl, aAutoReadButton});
  SG->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The context menus share their action objects with the main menu, so one connection serves
  // both.
  SG->addActions({aReadSignal, aReadResource, aReadOneResource, aReadAll});
  controlSG->setContextMenuPolicy(Qt::ActionsContextMenu);
  controlSG->addActions({aControl, aReadControl, aReadButton});
  ProtoListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
  ProtoListBox->addAction(aClearProto);

  connect(aReadStatus, &QAction::triggered, this, [this] { RunRead(&KzaDirectTest::ReadStatus); });
  connect(aReadSignal, &QAction::triggered, this, [this] { RunRead(&KzaDirectTest::ReadSignals); });
  connect(aReadControl, &QAction::triggered, this, [this] { RunRead(&KzaDirectTest::ReadControlChannels); });
  connect(aReadButton, &QAction::triggered, this, [this] { RunRead(&KzaDirectTest::ReadButtons); });
  // The bar's range is set first because progress reports a signal's number, which runs up to the
  // signal count. RunRead returns when the reading has ended or been interrupted; only then are
  // the bar and the button put back.
  connect(aReadResource, &QAction::triggered, this, [this] {
    InterruptButton->show();
    ProgressBar->setMaximum(core_->params().signal_count);
    RunRead(&KzaDirectTest::ReadResources);
    ProgressBar->setValue(0);
    InterruptButton->hide();
  });
  connect(aReadOneResource, &QAction::triggered, this, [this] {
    const int row = SG->currentRow();
    // currentRow() is -1 when nothing is selected, and row 0 is the hidden heading; neither is a
    // signal.
    if (row < 1) return;
    TWaitCursor wait;
    if (!core_->busy()) core_->ReadResource(row - 1);
    ShowAll();
  });
  connect(aReadAll, &QAction::triggered, this, [this] {
    TWaitCursor wait;
    core_->ReadAll();
    ShowAll();
  });
  connect(aExit, &QAction::triggered, this, [this] { close(); });
  connect(aControl, &QAction::triggered, this, [this] { Switch(); });
  connect(aClearProto, &QAction::triggered, this, [this] {
    // The log in core_ has to go as well, or the next ShowAll would list the old lines again.
    core_->ClearProtocol();
    ProtoListBox->clear();
  });
  // Arrives in the middle of a reading, through the events that core_ lets the program handle.
  connect(InterruptButton, &QPushButton::clicked, this, [this] { core_->Interrupt(); });
  // Qt has already moved the mark to the clicked item, so after a failure the marks are set back
  // to the speed core_ still holds. setChecked does not emit triggered, so this does not start the
  // handler again.
  connect(speeds, &QActionGroup::triggered, this, [this](QAction* item) {
    if (core_->SetSpeed(item->data().toInt())) return;
    ShowErrorMessage("%s", "Оибка установки скорости обмена !");
    for (QAction* a : item->actionGroup()->actions()) a->setChecked(a->data().toInt() == core_->checked_speed());
  });
  connect(OKButton, &QPushButton::clicked, this, [this] { SaveAndClose(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });

  setWindowTitle(foundation::U(core_->caption()));
  Label12->setText(foundation::U(core_->link_text()));
  Label1->setText(foundation::U("Диспетчерская №" + std::to_string(params.dispatcher)));
  Label2->setText(foundation::U("Пункт №" + std::to_string(params.point)));
  Label11->setText(foundation::U("Сигналов контроля: " + std::to_string(signal_count)));
  Label3->setText(foundation::U("Сигналы контроля: " + core_->signal_names_file()));
  Label5->setText(foundation::U("Сигналы управления: " + core_->control_names_file()));
  resize(900, 640);
  // The opening reads and the first poll wait for a silent panel taking
  // the program's events.
  {
    TWaitCursor wait;
    devkit::RunWithPumpedWaits(*this, [this] { core_->ReadAll(); });
  }
  // Comes before the error message, which sends the operator to the exchange log: by then the log
  // is on the screen.
  ShowAll();
  if (!core_->read_all_ok()) ShowErrorMessage("%s", "Ошибка обмена с КЗА !\nСмотрите протокол обмена.");
  devkit::RunWithPumpedWaits(*this, [this] { Tick(); });
  // Started last, after the opening reads and the first Tick have finished.
  StartPolling();
}

TKZATestForm2::~TKZATestForm2() = default;

// Runs one read of core_, chosen by a member pointer, and turns its result into the exchange lamp:
// lime for success, red for failure. A call that comes while another exchange is going on is
// dropped, not queued.
void TKZATestForm2::RunRead(bool (KzaDirectTest::*read)()) {
  if (core_->busy()) return;
  bool ok = false;
  {
    // The inner block ends the wait cursor as soon as the read returns, before the tables are
    // redrawn.
    TWaitCursor wait;
    ok = ((*core_).*read)();
  }
  core_->SetShape(ok ? Colour::kLime : Colour::kRed);
  ShowAll();
}

// SwitchControl gets the row itself, counted from 1, while ReadResource and the name setters take
// an index from 0. It returns the text of the failure, empty on success; the tables are refreshed
// first, so the message appears over the current state.
void TKZATestForm2::Switch() {
  const int row = controlSG->currentRow();
  if (row < 1 || core_->busy()) return;
  const std::string failure = core_->SwitchControl(row);
  ShowAll();
  if (!failure.empty()) ShowErrorMessage("%s", failure.c_str());
}

// Runs the automatic reads that are checked, in the order status, signals, control channels,
// buttons. If an exchange is still going on, this round is skipped and the next one tries again.
void TKZATestForm2::Tick() {
  if (core_->busy()) return;
  bool ok = true;
  bool any = false;
  struct AutoRead {
    QAction* action;
    bool (KzaDirectTest::*read)();
  };
  const AutoRead reads[] = {{aAutoReadStatus, &KzaDirectTest::ReadStatus},
                            {aAutoReadSignal, &KzaDirectTest::ReadSignals},
                            {aAutoReadControl, &KzaDirectTest::ReadControlChannels},
                            {aAutoReadButton, &KzaDirectTest::ReadButtons}};
  for (const AutoRead& r : reads) {
    if (!r.action->isChecked()) continue;
    any = true;
    TWaitCursor wait;
    // The read stands before `ok` on purpose: the other way round, && would skip the remaining
    // reads after the first failure. One failure still turns the lamp red for the whole round.
    ok = ((*core_).*r.read)() && ok;
  }
  // With no automatic read checked the lamp keeps the result of the last exchange.
  if (any) core_->SetShape(ok ? Colour::kLime : Colour::kRed);
  if (any) ShowAll();
}

// Copies the whole state of core_ to the widgets and asks the panel for nothing. The names in
// column 1 are not rewritten, so the operator's edits stay. The state lists in core_ need an entry
// for each signal and each control, as they are indexed without a test.
void TKZATestForm2::ShowAll() {
  PaintBackground(Shape, core_->shape());
  KzaLamp(S1, core_->s1());
  KzaLamp(S2, core_->s2());
  KzaLamp(S4, core_->s4());
  KzaLamp(S6, core_->s6());
  Label17->setText(foundation::U(core_->reading_text()));
  Label9->setText(foundation::U(core_->count_time_text()));
  const int signal_count = core_->params().signal_count;
  for (int i = 1; i <= signal_count; ++i) {
    const size_t n = static_cast<size_t>(i - 1);
    KzaCell(SG, i, 2, core_->signal_states()[n]);
    KzaCell(SG, i, 3, core_->counter_texts()[n]);
    KzaCell(SG, i, 4, core_->run_texts()[n]);
    // Comes after the state cell is written, since the colour is taken from its text: a row going
    // from "?" to "ВКЛ" turns from lime to yellow.
    KzaPaintRow(SG, i, 2);
  }
  for (int i = 1; i <= KzaDirectTest::kControls; ++i) {
    const size_t n = static_cast<size_t>(i - 1);
    KzaCell(controlSG, i, 2, core_->control_states()[n]);
    KzaCell(controlSG, i, 3, core_->button_states()[n]);
    KzaPaintRow(controlSG, i, 2);
  }
  auto changes = [](QTableWidget* grid, const std::vector<PanelChange>& log) {
    // One row more than there are entries, for the hidden heading: three changes take rows 1 to 3
    // of four. An empty log leaves just the heading, and Qt deletes the items of rows cut off.
    grid->setRowCount(static_cast<int>(log.size()) + 1);
    for (size_t i = 0; i < log.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      KzaCell(grid, row, 0, log[i].time);
      KzaCell(grid, row, 1, log[i].name);
      KzaCell(grid, row, 2, log[i].state);
      KzaPaintRow(grid, row, 2);
    }
  };
  changes(SG1, core_->signal_changes());
  changes(controlChangeSG, core_->control_changes());
  const auto& protocol = core_->protocol();
  // The list is rebuilt each time, so a line the operator had selected is lost; the last line
  // becomes current, which brings the newest exchange into view.
  ProtoListBox->clear();
  for (const std::string& line : protocol) ProtoListBox->addItem(foundation::U(line));
  if (ProtoListBox->count() > 0) ProtoListBox->setCurrentRow(ProtoListBox->count() - 1);
}

// Collects the names from row 1 on, so entry 0 is the first signal or control. SaveNames gives
// back the paths it could not write, and each gets its own message; the window then closes in
// either case.
void TKZATestForm2::SaveAndClose() {
  std::vector<std::string> signal_names, control_names;
  for (int i = 1; i < SG->rowCount(); ++i) signal_names.push_back(SG->item(i, 1)->text().toStdString());
  for (int i = 1; i < controlSG->rowCount(); ++i) control_names.push_back(controlSG->item(i, 1)->text().toStdString());
  for (const std::string& path : core_->SaveNames(signal_names, control_names))
    ShowErrorMessage("Ошибка записи файла: %s", path.c_str());
  accept();
}

// The 15 widths are one flat list with a slot for each column of the four tables: 5, 3, 4 and 3,
// hence the starts 0, 5, 8 and 12. Only the first three columns of each table are used, so slots
// 3, 4 and 11 stay idle. Column 2 of controlSG, for example, is slot 8 + 2 = 10.
void TKZATestForm2::LoadPlacement() {
  int32_t widths[15] = {};
  LoadFormParams(this, widths, 15);
  QTableWidget* grids[4] = {SG, SG1, controlSG, controlChangeSG};
  const int starts[4] = {0, 5, 8, 12};
  for (int g = 0; g < 4; ++g)
    for (int c = 0; c < 3; ++c) {
      const int32_t width = widths[starts[g] + c];
      // Slots that were not filled are 0 and fail this test, so the column keeps its default
      // width. Widths of 4 or less, which would all but hide a column, and those above 600 are
      // passed over too.
      if (width > 4 && width <= 600) grids[g]->setColumnWidth(c, width);
    }
}

// The counterpart of LoadPlacement: the count of 15 and the table of starts must be the same in
// both, or widths would go to the wrong columns. The idle slots are saved as 0.
void TKZATestForm2::FormClose() {
  int32_t widths[15] = {};
  const QTableWidget* grids[4] = {SG, SG1, controlSG, controlChangeSG};
  const int starts[4] = {0, 5, 8, 12};
  for (int g = 0; g < 4; ++g)
    for (int c = 0; c < 3; ++c) widths[starts[g] + c] = grids[g]->columnWidth(c);
  SaveFormParams(this, widths, 15);
}

}  // namespace lines
