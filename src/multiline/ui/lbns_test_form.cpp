/*
 * Builds the ЛБН-С test window's three tabs in code and keeps them in step with the window core,
 * which holds the block's data. Control runs one way round: a timer tick or a user action calls
 * the core, then ShowCore and ShowKeys copy the core's fields into the widgets. Key additions,
 * deletions, edits and file loads go through the link's RunOrDefer, so they may run after the
 * handler has returned. The constructor creates the widgets first, then opens the core, paints
 * once and starts polling, because the painting code dereferences the widget pointers without
 * checks.
 */
#include "multiline/ui/lbns_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

#include "devkit/eser_num.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"

// Starts null, and the constructor does not set it: the code that creates the window has to store
// the pointer here.
TTestLbns* TestLbns = nullptr;

namespace {

using foundation::U;

// Paints a widget's background, or its text when `text` is set, from a 0xRRGGBB number: 0x00FF00
// splits into red 0, green 255, blue 0. The raw number is also kept in the "paintedColour"
// property, where it can be read back without taking the palette apart.
void Colour(QWidget* widget, uint32_t rgb, bool text = false) {
  // For a background, 0 means "no colour given" and leaves the previous paint in place; for text,
  // 0 is a real colour, black.
  if (rgb == 0 && !text) return;
  const QColor colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  QPalette palette = widget->palette();
  palette.setColor(text ? QPalette::WindowText : QPalette::Window, colour);
  widget->setPalette(palette);
  // A child widget does not fill its own background by default, so without this a background
  // colour would not show.
  widget->setAutoFillBackground(!text);
  widget->setProperty("paintedColour", rgb);
}

// A lamp is an empty 16x16 label; its state is shown only by the background that ShowCore gives it
// through Colour.
QLabel* Lamp(QWidget* parent, const QString& name, const char* hint) {
  auto* lamp = new QLabel(parent);
  lamp->setObjectName(name);
  lamp->setFixedSize(16, 16);
  lamp->setToolTip(U(hint));
  return lamp;
}

devkit::PollWindowSetup LbnsWindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar1";
  setup.timer_ms = multiline::LbnsTest::kTimerMs;
  setup.panel_widths = {250, 200, 50};
  setup.message_panel = -1;
  setup.holds_connection = true;
  return setup;
}

// The position in the list is the mode number itself, 0 to 4: handlers pass it to the core and
// ShowCore selects by it, so the items must keep this order. Nothing is selected until ShowCore
// gets a mode to show.
QComboBox* ModeList(QWidget* parent, const QString& name) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (int mode = 0; mode < 5; ++mode) list->addItem(U(multiline::LbnsModeName(mode)));
  list->setCurrentIndex(-1);
  return list;
}

}  // namespace

// The callback given to the core processes Qt events, so clicks and ticks can arrive in the middle
// of a core call; Timer1Timer guards against that with its busy check.
TTestLbns::TTestLbns(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, LbnsWindowSetup()), core_(address, [] { QApplication::processEvents(); }) {
  setObjectName("TestLbns");
  // The default ignores frequency and length and plays the system beep; the member is public, so
  // another sounder can be put in its place.
  Beep = [](int, int) { QApplication::beep(); };
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // "Состояние".
  auto* overview = new QWidget;
  overview->setObjectName("TabSheetOverview");
  auto* overview_grid = new QGridLayout(overview);
  const char* const kCaptions[3] = {"Напряжение питания: ", "Температура: ", "Крышка: "};
  // Addresses of the members, so that the loop below both creates each label and stores it in its
  // field.
  QLabel** values[3] = {&LabelVoltage, &LabelTemp, &LabelLid};
  const char* const kNames[3] = {"LabelVoltage", "LabelTemp", "LabelLid"};
  for (int i = 0; i < 3; ++i) {
    overview_grid->addWidget(new QLabel(U(kCaptions[i]), overview), i, 0);
    *values[i] = new QLabel(overview);
    (*values[i])->setObjectName(kNames[i]);
    overview_grid->addWidget(*values[i], i, 1);
  }
  auto* loops_box = new QGroupBox(U("Шлейфы"), overview);
  auto* loops_grid = new QGridLayout(loops_box);
  for (int j = 0; j < 8; ++j) {
    LabelChState[j] = new QLabel(loops_box);
    LabelChState[j]->setObjectName(QString("LabelChState%1").arg(j + 1));
    LabelChState[j]->setMinimumWidth(180);
    ComboChMode[j] = ModeList(loops_box, QString("ComboChMode%1").arg(j + 1));
    loops_grid->addWidget(LabelChState[j], j, 0);
    loops_grid->addWidget(ComboChMode[j], j, 1);
  }
  overview_grid->addWidget(loops_box, 3, 0, 1, 2);

  // "Наладка".
  auto* adjust = new QWidget;
  adjust->setObjectName("TabSheet1");
  auto* adjust_layout = new QVBoxLayout(adjust);
  auto* top = new QGridLayout;
  QLabel** block_labels[5] = {&ULINE, &TMPR, &TAMP, &LAST_KEY, &UREF};
  const char* const kBlockNames[5] = {"ULINE", "TMPR", "TAMP", "LAST_KEY", "UREF"};
  const char* const kLampNames[5] = {"Led_U", "Led_T", "Led_Open", "Led_Key", "Led_Uref"};
  const char* const kLampHints[5] = {"Тест входного питания", "Тест температурного датчика",
                                     "Тест тампера крышки корпуса", "Тест считывания ключа", "Тест питания шлейфов"};
  for (int i = 0; i < 5; ++i) {
    Leds[i] = Lamp(adjust, kLampNames[i], kLampHints[i]);
    *block_labels[i] = new QLabel(adjust);
    (*block_labels[i])->setObjectName(kBlockNames[i]);
    top->addWidget(Leds[i], i, 0);
    top->addWidget(*block_labels[i], i, 1);
  }
  adjust_layout->addLayout(top);
  auto* rows = new QGridLayout;
  for (int n = 0; n < 8; ++n) {
    K[n] = new QLabel(adjust);
    K[n]->setObjectName(QString("K%1").arg(n + 1));
    TK[n] = new QLabel(adjust);
    TK[n]->setObjectName(QString("TK%1").arg(n + 1));
    a[n] = new QLabel(adjust);
    // These object names count from 0, unlike their neighbours: a[0] is "a0", while K[0] is "K1"
    // and m[0] is "m1". A lookup by name has to allow for it.
    a[n]->setObjectName(QString("a%1").arg(n));
    m[n] = new QLabel(adjust);
    m[n]->setObjectName(QString("m%1").arg(n + 1));
    m[n]->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so presses on the mode labels are caught in eventFilter.
    m[n]->installEventFilter(this);
    ComboChMode2[n] = ModeList(adjust, QString("ComboChMode2_%1").arg(n + 1));
    LedSh[n] = Lamp(adjust, QString("Led%1_Sh").arg(n + 1), "Тест номинальной нагрузки");
    LedKz[n] = Lamp(adjust, QString("Led%1_Kz").arg(n + 1), "Тест закоротки выхода");
    // The order here is the column order of the grid, 0 to 6; the loop's limit must follow the
    // number of entries.
    QWidget* row[] = {LedSh[n], LedKz[n], K[n], TK[n], a[n], m[n], ComboChMode2[n]};
    for (int c = 0; c < 7; ++c) rows->addWidget(row[c], n, c);
  }
  adjust_layout->addLayout(rows);
  RES = new QPushButton(U("Сброс тревоги датчиков дыма"), adjust);
  RES->setObjectName("RES");
  Atmpr = new QCheckBox(U("Включить тревогу по температуре (более 65°C)"), adjust);
  Atmpr->setObjectName("Atmpr");
  Atamper = new QCheckBox(U("Включить тревогу по открытой крышке"), adjust);
  Atamper->setObjectName("Atamper");
  auto* tamper = new QGroupBox(U("Тип тампера"), adjust);
  tamper->setObjectName("Kind_Tamper");
  TamperOptic = new QRadioButton(U("Оптика"), tamper);
  TamperMechanic = new QRadioButton(U("Механика"), tamper);
  // Both buttons are indicators only: the user cannot press them, but ShowCore can still check
  // them from the core's tamper kind.
  TamperOptic->setEnabled(false);
  TamperMechanic->setEnabled(false);
  auto* tamper_layout = new QHBoxLayout(tamper);
  tamper_layout->addWidget(TamperOptic);
  tamper_layout->addWidget(TamperMechanic);
  auto* power = new QGroupBox(U("Режим питания шлейфов"), adjust);
  power->setObjectName("ModePower");
  ModePower = new QButtonGroup(power);
  auto* power_layout = new QHBoxLayout(power);
  for (int mode = 0; mode < 2; ++mode) {
    auto* item = new QRadioButton(U(mode ? "Переменный" : "Постоянный"), power);
    // The button's id is the mode number, which idClicked hands to the core and ShowCore uses to
    // find the button again.
    ModePower->addButton(item, mode);
    power_layout->addWidget(item);
  }
  power->hide();
  MODE_TM1 = new QComboBox(adjust);
  MODE_TM1->setObjectName("MODE_TM1");
  // The order is the core's sensor type number, from 0 for "DIN" to 8 for "USER": the index goes
  // to SensorTypeChange and comes back as sensor_type. Inserting a type in the middle would shift
  // those after it.
  for (const char* type : {"DIN", "DS18B20", "DS18S20", "TM", "NTC10K", "NTC15K", "NTC20K", "NTC50K", "USER"})
    MODE_TM1->addItem(U(type));
  auto* serial = new QGroupBox(U("Заводской номер"), adjust);
  LabelSerNum = new QLabel(serial);
  LabelSerNum->setObjectName("LabelSerNum");
  LabelDate = new QLabel(serial);
  LabelDate->setObjectName("LabelDate");
  Led_SerNum = Lamp(serial, "Led_SerNum", "");
  Led_SerNum->installEventFilter(this);
  auto* serial_layout = new QHBoxLayout(serial);
  serial_layout->addWidget(Led_SerNum);
  serial_layout->addWidget(LabelSerNum);
  serial_layout->addWidget(LabelDate, 1);
  auto* settings = new QGridLayout;
  settings->addWidget(RES, 0, 0);
  settings->addWidget(tamper, 0, 1);
  settings->addWidget(Atmpr, 1, 0);
  settings->addWidget(MODE_TM1, 1, 1);
  settings->addWidget(Atamper, 2, 0);
  settings->addWidget(power, 2, 1);
  adjust_layout->addLayout(settings);
  adjust_layout->addWidget(serial);

  // The tab order matters: the current index is passed to the core's Tick, and kAdjust selects a
  // page by number.
  PageControl1->addTab(overview, U("Состояние"));
  PageControl1->addTab(MakeKeyPage(), U("Ключи ТМ"));
  PageControl1->addTab(adjust, U("Наладка"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  layout->addWidget(StatusPanels());

  // Handlers: each reaches the block after the exchange that waits, if any.
  for (int n = 0; n < 8; ++n) {
    // Each loop has two lists, one per page; ShowCore after a choice brings the other into line.
    // `activated` fires only for the user's choice, so setting the index in ShowCore does not send
    // the mode back to the core.
    for (QComboBox* list : {ComboChMode[n], ComboChMode2[n]})
      connect(list, qOverload<int>(&QComboBox::activated), this, [this, n](int mode) {
        core_.ModeListChange(n, mode);
        ShowCore();
      });
  }
  connect(ModePower, &QButtonGroup::idClicked, this, [this](int mode) { core_.PowerModeClick(mode); });
  connect(RES, &QPushButton::clicked, this, [this] { core_.ResetSmokeAlarms(); });
  // `clicked` rather than `toggled`: ShowCore calls setChecked on every tick, and that must not
  // count as a user's command.
  connect(Atmpr, &QCheckBox::clicked, this, [this](bool on) { core_.AlarmBoxClick(10, on); });
  connect(Atamper, &QCheckBox::clicked, this, [this](bool on) { core_.AlarmBoxClick(11, on); });
  connect(MODE_TM1, qOverload<int>(&QComboBox::activated), this, [this](int index) { core_.SensorTypeChange(index); });
  // This signal also fires when code changes the page, so the setCurrentIndex below marks the
  // settings stale too if it leaves the first page.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { core_.MarkSettingsStale(); });

  setWindowTitle(U(core_.Open()));
  PageControl1->setCurrentIndex(multiline::LbnsTest::kAdjust);
  ShowCore();
  // Polling starts last, when the widgets exist and the core has been opened.
  StartPolling();
}

TTestLbns::~TTestLbns() = default;

// Handles a press of any mouse button on a mode label or the serial number lamp: the core acts,
// the window is repainted, and true stops the event there. Everything else goes on to the base
// class.
bool TTestLbns::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int n = 0; n < 8; ++n)
      if (watched == m[n]) {
        core_.ModeLabelClick(n);
        ShowCore();
        return true;
      }
    if (watched == Led_SerNum) {
      core_.SerialLampClick();
      ShowCore();
      return true;
    }
  }
  return devkit::TPollWindow::eventFilter(watched, event);
}

void TTestLbns::Timer1Timer() {
  // An exchange runs its worker while the window takes events: a tick that
  // comes meanwhile (the window's timer, a queued call) waits for the next
  // one, or it would take the same readings again and sound the verdict twice.
  if (core_.link().busy()) return;
  // The core is told which page is visible; afterwards all pages are repainted, hidden ones
  // included.
  core_.Tick(PageControl1->currentIndex());
  // Calling an empty std::function throws, so clearing Beep simply silences the window.
  if (core_.beep_now && Beep) {
    Beep(1000, 100);
    Beep(2000, 100);
    Beep(3000, 100);
  }
  ShowCore();
  ShowKeys();
}

// Copies the core's state to the "Состояние" and "Наладка" pages and to status panels 0 and 2. It
// runs after each completed tick, so a value set directly in one of these widgets is soon
// overwritten; change the core instead.
void TTestLbns::ShowCore() {
  SetPanel(0, core_.panel0());
  SetPanel(2, core_.link().QualityText());
  LabelVoltage->setText(U(core_.label_voltage));
  LabelTemp->setText(U(core_.label_temp));
  LabelLid->setText(U(core_.label_lid));
  ULINE->setText(U(core_.uline));
  TMPR->setText(U(core_.tmpr));
  TAMP->setText(U(core_.tamp));
  LAST_KEY->setText(U(core_.last_key));
  UREF->setText(U(core_.uref));
  // The supply reading is coloured by background, where 0 keeps the last colour; the next three
  // are coloured by text, where 0 gives black.
  Colour(UREF, core_.uref_colour);
  Colour(TMPR, core_.tmpr_colour, true);
  Colour(TAMP, core_.tamp_colour, true);
  Colour(LAST_KEY, core_.last_key_colour, true);
  // An empty caption keeps the one already on the button, at first the constructor's.
  if (!core_.res_caption.empty()) RES->setText(U(core_.res_caption));
  for (int n = 0; n < 8; ++n) {
    const multiline::LbnsLoop& loop = core_.loops()[n];
    LabelChState[n]->setText(U(loop.row_text));
    K[n]->setText(U(loop.state_text));
    Colour(LabelChState[n], loop.state_colour);
    Colour(K[n], loop.state_colour);
    TK[n]->setText(U(loop.reading_text));
    a[n]->setText(U(loop.spread_text));
    m[n]->setText(U(loop.mode_text));
    for (QComboBox* list : {ComboChMode[n], ComboChMode2[n]}) {
      // While the lists are disabled they keep their last selection, since the mode is not taken
      // over.
      if (loop.lists_enabled) list->setCurrentIndex(loop.mode);
      list->setEnabled(loop.lists_enabled);
    }
    LedSh[n]->setVisible(core_.lamps_shown);
    LedKz[n]->setVisible(core_.lamps_shown);
    Colour(LedSh[n], loop.load_lamp ? 0x00FF00 : 0xFF0000);
    Colour(LedKz[n], loop.short_lamp ? 0x00FF00 : 0xFF0000);
  }
  for (int i = 0; i < 5; ++i) {
    Leds[i]->setVisible(core_.lamps_shown);
    Colour(Leds[i], core_.lamps[i] ? 0x00FF00 : 0xFF0000);
  }
  // The alarm settings have three states: negative disables and clears the box, 0 enables it
  // clear, 1 enables it checked.
  Atmpr->setEnabled(core_.temperature_alarm >= 0);
  Atmpr->setChecked(core_.temperature_alarm == 1);
  Atamper->setEnabled(core_.lid_alarm >= 0);
  Atamper->setChecked(core_.lid_alarm == 1);
  TamperOptic->setChecked(core_.tamper_kind == 0);
  TamperMechanic->setChecked(core_.tamper_kind == 1);
  // No selection while the mode has not been read.
  ModePower->setExclusive(false);
  // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is off during
  // this loop; a mode other than 0 or 1 then leaves both buttons clear.
  for (int mode = 0; mode < 2; ++mode) ModePower->button(mode)->setChecked(core_.power_mode == mode);
  ModePower->setExclusive(true);
  MODE_TM1->setVisible(core_.sensor_type_shown);
  MODE_TM1->setCurrentIndex(core_.sensor_type);
  LabelSerNum->setText(U(core_.serial_text));
  LabelDate->setText(U(core_.date_text));
  Colour(Led_SerNum, core_.serial_lamp ? 0x00FF00 : 0xFF0000);
}

// Builds the "Ключи ТМ" page without a parent; addTab in the constructor takes ownership of it.
QWidget* TTestLbns::MakeKeyPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheet2");
  ListKey = new QListWidget(page);
  ListKey->setObjectName("ListKey");
  QFont courier("Courier");
  // If Courier is not installed, the hint makes Qt choose another typewriter-style font.
  courier.setStyleHint(QFont::TypeWriter);
  ListKey->setFont(courier);
  const auto button = [page](const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(U(caption), page);
    b->setObjectName(name);
    b->setToolTip(U(hint));
    return b;
  };
  ButtonADD = button("ButtonADD", "Добавить", "Добавить ключ в список");
  ButtonDel = button("ButtonDel", "Удалить", "Удалить из списка");
  ButtonSave = button("ButtonSave", "Сохранить", "Сохранить список кючей");
  Button1 = button("Button1", "Загрузить", "Загрузить список кючей");
  auto* led2 = new QGroupBox(U("Режим светодиода СД2"), page);
  led2->setObjectName("ModeLED2");
  ModeLED2 = new QButtonGroup(led2);
  auto* led2_layout = new QVBoxLayout(led2);
  const char* const kLed2Choices[4] = {"Выключен", "Редко мигает", "Часто мигает", "Постоянно светит"};
  for (int i = 0; i < 4; ++i) {
    auto* choice = new QRadioButton(U(kLed2Choices[i]), led2);
    ModeLED2->addButton(choice, i);
    led2_layout->addWidget(choice);
  }
  // Checking the button from code does not emit idClicked, so this first choice is not reported to
  // the core.
  ModeLED2->button(0)->setChecked(true);
  KEY = new QLabel(page);
  KEY->setObjectName("KEY");
  NumKey = new QLabel(page);
  NumKey->setObjectName("NumKey");
  L_PRG = new QLabel(page);
  L_PRG->setObjectName("L_PRG");
  PRG_TAB = new QProgressBar(page);
  PRG_TAB->setObjectName("PRG_TAB");
  // QProgressBar ignores values outside its range, so the core's progress has to stay within 0 to
  // 100 to be shown.
  PRG_TAB->setRange(0, 100);
  L_PRG->hide();
  PRG_TAB->hide();

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {ButtonADD, ButtonDel, ButtonSave, Button1}) side->addWidget(b);
  side->addWidget(led2);
  side->addWidget(KEY);
  side->addWidget(NumKey);
  side->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(ListKey, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top, 1);
  layout->addWidget(L_PRG);
  layout->addWidget(PRG_TAB);

  connect(ButtonADD, &QPushButton::clicked, this, [this] { ButtonADDClick(); });
  connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
  connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(ListKey, &QListWidget::itemDoubleClicked, this, [this] { ListKeyDblClick(); });
  connect(ModeLED2, &QButtonGroup::idClicked, this, [this](int id) { core_.SetLed2Choice(id); });
  // Lets the core redraw the page itself: a deferred job may change the keys after the button
  // handler's own ShowKeys has already run.
  core_.keys_changed = [this] { ShowKeys(); };
  return page;
}

// Brings the key page into line with the core. The list is rebuilt only when the number of rows
// changes; otherwise just the differing texts are replaced, which leaves the selection and scroll
// position alone.
void TTestLbns::ShowKeys() {
  const std::vector<multiline::LbnsKeyRow>& rows = core_.key_rows();
  const int current = ListKey->currentRow();
  if (ListKey->count() != static_cast<int>(rows.size())) {
    ListKey->clear();
    for (const multiline::LbnsKeyRow& row : rows) ListKey->addItem(U(row.text));
    // Clearing the list lost the selection, so it is restored by row number if that row still
    // exists. With six rows and row 5 selected, deleting one leaves a count of 5, and 5 < 5 fails,
    // so this line selects nothing.
    if (current < ListKey->count()) ListKey->setCurrentRow(current);
  } else {
    for (int r = 0; r < ListKey->count(); ++r) {
      const QString text = U(rows[static_cast<size_t>(r)].text);
      if (ListKey->item(r)->text() != text) ListKey->item(r)->setText(text);
    }
  }
  // A selection requested by the core, applied after the list is updated so that a newly added row
  // can be chosen. It is used once: without the reset, each tick would pull the selection back
  // from the user's choice.
  if (core_.select_row >= 0 && core_.select_row < ListKey->count()) ListKey->setCurrentRow(core_.select_row);
  core_.select_row = -1;
  KEY->setText(U(core_.key_label));
  if (core_.key_colour) Colour(KEY, core_.key_colour);
  NumKey->setText(U(core_.num_key));
  if (core_.num_key_colour) Colour(NumKey, core_.num_key_colour);
  L_PRG->setVisible(core_.progress_shown);
  PRG_TAB->setVisible(core_.progress_shown);
  L_PRG->setText(U(core_.progress_text));
  PRG_TAB->setValue(core_.progress);
}

void TTestLbns::ButtonADDClick() {
  // The row is read now and copied into the job, because the selection may have moved by the time
  // a deferred job runs. It is -1 when nothing is selected.
  const int row = ListKey->currentRow();
  core_.link().RunOrDefer([this, row] { core_.AddKey(row); });
  ShowKeys();
}

void TTestLbns::ButtonDelClick() {
  const int row = ListKey->currentRow();
  core_.link().RunOrDefer([this, row] { core_.DeleteKey(row); });
  ShowKeys();
}

// Edits the key in the current row: the core may refuse the row, then the user types until the
// text is a valid key or cancels, and only a valid key is passed to SetKey.
void TTestLbns::ListKeyDblClick() {
  const int row = ListKey->currentRow();
  if (row < 0) return;
  if (core_.RefusePastTable(row)) {
    ShowKeys();
    return;
  }
  std::string text = core_.KeyTextOfRow(row);
  multiline::LbnsKey key{};
  // The text lives outside the loop, so after a rejection the user corrects the earlier entry
  // instead of starting again. The format is checked first because the checksum needs a parsed
  // key. Cancelling leaves the table as it was.
  for (;;) {
    if (InputString("Ключ", text, 0, false, false) != IDOK) return;
    if (!multiline::ParseLbnsKeyText(text, &key)) {
      ShowInfoMessage("Неправильный формат ключа");
      continue;
    }
    if (!IsValidESerNum(key)) {
      ShowInfoMessage("Неправильная контрольная сумма");
      continue;
    }
    break;
  }
  core_.link().RunOrDefer([this, row, key] { core_.SetKey(row, key); });
  ShowKeys();
}

void TTestLbns::ButtonSaveClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "KeysSaveDialog";
  request.text = "Текстовые файлы с ключами|*.txt";
  request.value = "txt";
  const DialogAnswer answer = foundation::RunDialog(request);
  // An empty path is treated like a cancelled dialog.
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  // Saving calls the core directly, without RunOrDefer. The error goes through "%s" so that a
  // percent sign in it is not read as a format.
  if (!core_.SaveKeyFile(answer.value, &error)) ShowInfoMessage("%s", error.c_str());
}

void TTestLbns::Button1Click() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "KeysOpenDialog";
  request.text = "Текстовые файлы с ключами|*.txt|Все файлы|*.*";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // The path is copied into the job and the error string is local to it, since the job may run
  // after this function and its `answer` are gone.
  core_.link().RunOrDefer([this, path = answer.value] {
    std::string error;
    if (!core_.LoadKeyFile(path, &error)) ShowInfoMessage("%s", error.c_str());
  });
  ShowKeys();
}
