/*
 * Shows and drives one line unit through a core object that holds the state on display. The
 * constructor builds the widgets, opens the core, trims the pages to what the unit offers and only
 * then starts polling. On each timer tick the core does its work and ShowAll copies its fields
 * into the widgets. The operator's clicks go to the core, and the following ShowAll sets the
 * switches back to what the core holds. The showing_ flag separates the window's own slider
 * updates from the operator's, and the graph is painted from the event filter.
 */
#include "lines/ui/okv_setup_form.h"
#include "foundation/ui/widget_functions.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/ui/qt_text.h"

// Neither the constructor nor the destructor below touches this pointer, so making a window does
// not fill it.
TOkvSetupForm* OkvSetupForm = nullptr;

namespace {

// A null hint leaves the label without a tooltip; an empty text makes a label that is filled later
// from the core.
QLabel* OkvLabel(QWidget* parent, const QString& name, const char* text = "", const char* hint = nullptr) {
  auto* label = new QLabel(foundation::U(text), parent);
  label->setObjectName(name);
  if (hint) label->setToolTip(foundation::U(hint));
  return label;
}

// Text and colour are set together, so a new reading never stands on the colour of the one before.
void OkvShow(QLabel* label, const lines::OkvText& value) {
  label->setText(foundation::U(value.text));
  lines::PaintBackground(label, value.colour);
}

// The pictures of the direction and transmission: left, right, stopped.
QPixmap OkvPicture(char kind) {
  QPixmap picture(40, 24);
  // A new QPixmap has undefined contents, so it is cleared before anything is drawn on it.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kind == 'S' ? Qt::red : QColor(0, 128, 0), 3));
  if (kind == 'S') {
    painter.drawLine(8, 4, 32, 20);
    painter.drawLine(8, 20, 32, 4);
  } else {
    // The arrow is mirrored about x = 20. For 'L' the shaft runs from 36 to 4 and the two head
    // strokes go from (4, 12) to (20, 4) and (20, 20). A kind other than 'S' and 'L' gives the
    // right arrow.
    const int tip = kind == 'L' ? 4 : 36, tail = kind == 'L' ? 36 : 4;
    painter.drawLine(tail, 12, tip, 12);
    painter.drawLine(tip, 12, (tip + tail) / 2, 4);
    painter.drawLine(tip, 12, (tip + tail) / 2, 20);
  }
  return picture;
}

void OkvShowPicture(QLabel* label, char kind) {
  // ShowPicture takes the picture's name as text, so the single letter gets a terminating zero.
  const char name[2] = {kind, 0};
  lines::ShowPicture(label, OkvPicture(kind), name);
}

}  // namespace

// The order matters: the widgets and the core's callbacks must exist before Open, and the choice
// of what to hide needs what Open found out. Polling starts last, when ShowAll can already reach
// each widget it writes to.
TOkvSetupForm::TOkvSetupForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ОКВ", lines::OkvSetup::kTimerMs), core_(address) {
  using foundation::U;
  foundation::ShowOnTaskbar(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  MainPage = new QWidget;
  MainPage->setObjectName("TabSheet1");
  ReflectionPage = new QWidget;
  ReflectionPage->setObjectName("TabSheet2");
  QualityPage = new QWidget;
  QualityPage->setObjectName("TabSheet3");
  PageControl->addTab(MainPage, U("Основные параметры"));
  PageControl->addTab(ReflectionPage, U("График отражений"));

  // First page.
  auto* top = new QHBoxLayout;
  I_DIR1 = OkvLabel(MainPage, "I_DIR1");
  I_TRANS = OkvLabel(MainPage, "I_TRANS");
  I_DIR2 = OkvLabel(MainPage, "I_DIR2");
  top->addWidget(I_DIR1);
  top->addWidget(I_TRANS);
  top->addWidget(I_DIR2);
  TRANS = new QCheckBox(U("Отключить трансляцию"), MainPage);
  TRANS->setObjectName("TRANS");
  TERM = new QCheckBox(U("Терминаторы 50 Ом на выходах"), MainPage);
  TERM->setObjectName("TERM");
  top->addWidget(TRANS);
  top->addWidget(TERM);
  top->addStretch(1);
  auto* outputs = new QHBoxLayout;
  std::array<QGroupBox*, 2> groups{};
  for (int i = 0; i < 2; ++i) {
    const QString n = QString::number(i + 1);
    groups[i] = new QGroupBox(U("Выход №%1").arg(i + 1), MainPage);
    groups[i]->setObjectName("GroupBox" + n);
    auto* grid = new QGridLayout(groups[i]);
    POWER[i] = new QCheckBox(U("Питание включено"), groups[i]);
    POWER[i]->setObjectName("POWER" + n);
    HiAMP[i] = new QCheckBox(U("Высокий уровень выходного сигнала (20В)"), groups[i]);
    HiAMP[i]->setObjectName("HiAMP" + n);
    // The box stays hidden until Open has run; hi_amp_shown() then decides below.
    HiAMP[i]->hide();
    grid->addWidget(POWER[i], 0, 0, 1, 2);
    grid->addWidget(HiAMP[i], 1, 0, 1, 2);
    // The measurements are numbered by kind first, then by output: output 1 has AD[0] for voltage
    // and AD[2] for current, output 2 has AD[1] and AD[3]. AD[4] belongs to the diagnostics.
    AD[i] = OkvLabel(groups[i], "AD" + QString::number(i));
    AD[i + 2] = OkvLabel(groups[i], "AD" + QString::number(i + 2));
    NOISE[i] = OkvLabel(groups[i], "NOISE" + n, "", "Обновить значение? (Click mouse)");
    // A QLabel has no click signal, so the mouse press is caught in eventFilter.
    NOISE[i]->installEventFilter(this);
    grid->addWidget(new QLabel(U("Напряжение на выходе  [В]"), groups[i]), 2, 0);
    grid->addWidget(AD[i], 2, 1);
    grid->addWidget(new QLabel(U("Ток на выходе  [мА]"), groups[i]), 3, 0);
    grid->addWidget(AD[i + 2], 3, 1);
    grid->addWidget(new QLabel(U("Шум на выходе  [мV]"), groups[i]), 4, 0);
    grid->addWidget(NOISE[i], 4, 1);
    Val_SOS[i] = OkvLabel(groups[i], "Val_SOS" + n, "", "Порог приема ФНВ  /  0.5 В / (как в тестере РУФ-47)");
    grid->addWidget(Val_SOS[i], 5, 0, 1, 2);
    POR_SOS[i] = new QSlider(Qt::Horizontal, groups[i]);
    POR_SOS[i]->setObjectName("POR_SOS" + n);
    // PaintGraph draws the threshold at 256 minus this value, so 1..254 keeps the line between y =
    // 255 and y = 2, inside the graph.
    POR_SOS[i]->setRange(1, 254);
    POR_SOS[i]->setTickInterval(10);
    POR_SOS[i]->setTickPosition(QSlider::TicksBelow);
    grid->addWidget(POR_SOS[i], 6, 0, 1, 2);
    auto* bars = new QHBoxLayout;
    bars->setSpacing(0);
    // Each output owns two neighbouring bars, yellow first: output 1 has Shape[0] and Shape[1],
    // output 2 has Shape[2] and Shape[3].
    Shape[2 * i] = OkvLabel(groups[i], i == 0 ? "Shape1" : "Shape3");
    Shape[2 * i + 1] = OkvLabel(groups[i], i == 0 ? "Shape2" : "Shape4");
    lines::PaintBackground(Shape[2 * i], lines::Colour::kYellow);
    lines::PaintBackground(Shape[2 * i + 1], lines::Colour::kLime);
    Shape[2 * i]->setFixedHeight(6);
    Shape[2 * i + 1]->setFixedHeight(6);
    bars->addWidget(Shape[2 * i]);
    bars->addWidget(Shape[2 * i + 1]);
    bars->addStretch(1);
    grid->addLayout(bars, 7, 0, 1, 2);
    outputs->addWidget(groups[i]);
    // valueChanged also fires when ShowAll moves the slider. Without the showing_ test each
    // refresh would come back to the core as an operator's change. The handler counts outputs from
    // 1, hence i + 1.
    connect(POR_SOS[i], &QSlider::valueChanged, this, [this, i](int position) {
      if (!showing_) POR_SOS1Change(i + 1, position);
    });
    // clicked is emitted for the operator's action but not by setChecked, so ShowAll can set the
    // boxes without raising a request.
    connect(POWER[i], &QCheckBox::clicked, this, [this] { POWER1Click(); });
    connect(HiAMP[i], &QCheckBox::clicked, this, [this, i] { TERMClick(HiAMP[i]); });
  }
  GroupBox1 = groups[0];
  GroupBox2 = groups[1];
  connect(TRANS, &QCheckBox::clicked, this, [this] { POWER1Click(); });
  connect(TERM, &QCheckBox::clicked, this, [this] { TERMClick(TERM); });
  auto* diagnostics = new QGroupBox(U("Диагностика "), MainPage);
  diagnostics->setObjectName("GroupBox3");
  auto* dgrid = new QGridLayout(diagnostics);
  AD[4] = OkvLabel(diagnostics, "AD4");
  L220 = OkvLabel(diagnostics, "L220");
  dgrid->addWidget(L220, 0, 0);
  dgrid->addWidget(AD[4], 0, 1);
  // Row 0 of the grid holds the mains label and AD[4], so indicator i goes to row i + 1.
  for (int i = 0; i < 8; ++i) {
    S[i] = OkvLabel(diagnostics, "S" + QString::number(i));
    S[i]->setFixedSize(14, 14);
    LS[i] = OkvLabel(diagnostics, "LS" + QString::number(i));
    dgrid->addWidget(S[i], i + 1, 0);
    dgrid->addWidget(LS[i], i + 1, 1);
  }
  SetZero = new QPushButton(U("Установить > 0 <"), MainPage);
  SetZero->setObjectName("SetZero");
  SetZero->setToolTip(U("Для установки нуля измерителя тока - снимите нагрузку на одном выходе и нажмите кнопку"));
  connect(SetZero, &QPushButton::clicked, this, [this] { SetZeroClick(); });
  auto* main_layout = new QVBoxLayout(MainPage);
  main_layout->addLayout(top);
  main_layout->addLayout(outputs);
  main_layout->addWidget(diagnostics);
  main_layout->addWidget(SetZero, 0, Qt::AlignLeft);

  // Second page.
  PaintBox1 = new QWidget(ReflectionPage);
  PaintBox1->setObjectName("PaintBox1");
  // The size follows PaintGraph: 256 samples two pixels apart end at x = 2 * 255 + 2 = 512, and
  // their base line is at y = 256.
  PaintBox1->setFixedSize(515, 258);
  // Without tracking, Qt reports mouse moves only while a button is held, and the cursor readings
  // would not follow the pointer.
  PaintBox1->setMouseTracking(true);
  PaintBox1->installEventFilter(this);
  SCAN_PR = OkvLabel(ReflectionPage, "SCAN_PR");
  Lx = OkvLabel(ReflectionPage, "Lx");
  Ldist = OkvLabel(ReflectionPage, "Ldist");
  Ly = OkvLabel(ReflectionPage, "Ly");
  Button1 = new QPushButton(U("Тест выхода №1"), ReflectionPage);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton(U("Тест выхода №2"), ReflectionPage);
  Button2->setObjectName("Button2");
  connect(Button1, &QPushButton::clicked, this, [this] { core_.RequestReflection(1); });
  connect(Button2, &QPushButton::clicked, this, [this] { core_.RequestReflection(2); });
  auto* cross = new QGroupBox(U("Перекрёстные наводки"), ReflectionPage);
  cross->setObjectName("GroupBox4");
  BPN = new QPushButton(U("Измерить"), cross);
  BPN->setObjectName("BPN");
  LpN = {OkvLabel(cross, "LpN1"), OkvLabel(cross, "LpN2")};
  auto* cross_layout = new QVBoxLayout(cross);
  cross_layout->addWidget(BPN);
  cross_layout->addWidget(LpN[0]);
  cross_layout->addWidget(LpN[1]);
  auto* noise = new QGroupBox(U("Шумы в каналах"), ReflectionPage);
  noise->setObjectName("GroupBox5");
  BNOISE = new QPushButton(U("Измерить"), noise);
  BNOISE->setObjectName("BNOISE");
  LN = {OkvLabel(noise, "LN1"), OkvLabel(noise, "LN2")};
  auto* noise_layout = new QVBoxLayout(noise);
  noise_layout->addWidget(BNOISE);
  noise_layout->addWidget(LN[0]);
  noise_layout->addWidget(LN[1]);
  connect(BPN, &QPushButton::clicked, this, [this] { core_.RequestCrosstalk(); });
  connect(BNOISE, &QPushButton::clicked, this, [this] { core_.RequestChannelNoise(); });
  auto* cursor = new QHBoxLayout;
  cursor->addWidget(SCAN_PR, 1);
  cursor->addWidget(Lx);
  cursor->addWidget(Ldist);
  cursor->addWidget(Ly);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addWidget(cross);
  buttons->addWidget(noise);
  auto* reflection_layout = new QVBoxLayout(ReflectionPage);
  reflection_layout->addWidget(PaintBox1);
  reflection_layout->addLayout(cursor);
  reflection_layout->addLayout(buttons);

  // These widgets belong to the window and not to a page, so they stay visible whichever tab is
  // chosen.
  Pilot = OkvLabel(this, "Pilot", "", "Связь с ФНВ");
  Pilot->setFixedSize(14, 14);
  lines::PaintBackground(Pilot, lines::Colour::kTeal);
  DBG = OkvLabel(this, "DBG");
  BitBtn1 = new QPushButton(U("&Закрыть"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setToolTip(U("Выход без изменения параметров"));
  connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Pilot);
  bottom->addWidget(DBG, 1);
  bottom->addWidget(BitBtn1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addLayout(bottom);
  layout->addWidget(StatusBar);

  // repaint() draws at once instead of waiting for the event loop, so the new state is seen even
  // if the core goes straight on with its work.
  core_.reflection_reading = [this] {
    OkvShow(SCAN_PR, core_.scan_state);
    SCAN_PR->repaint();
  };
  // The argument is not used: ShowAll reads the whole result from the core, and the graph, which
  // ShowAll does not redraw, is repainted here.
  core_.reflection_done = [this](int) {
    ShowAll();
    PaintBox1->repaint();
  };
  OkvShowPicture(I_DIR1, 'L');
  OkvShowPicture(I_DIR2, 'L');
  OkvShowPicture(I_TRANS, 'L');
  setWindowTitle(QString::fromStdString(core_.Open()));
  // A unit that identified itself but is not a full one loses the output groups and the reflection
  // tab; a unit that was not identified keeps them. removeTab does not delete the page, so ShowAll
  // may go on writing to its labels.
  if (core_.frame().identified() && !core_.full()) {
    GroupBox1->hide();
    GroupBox2->hide();
    PageControl->removeTab(PageControl->indexOf(ReflectionPage));
  }
  TERM->setVisible(core_.id() != 187);
  for (QCheckBox* box : HiAMP) box->setVisible(core_.hi_amp_shown());
  ShowAll();
  StartPolling();
}

TOkvSetupForm::~TOkvSetupForm() = default;

// The core is told whether the main page is in front, because the tab is known only to the window.
void TOkvSetupForm::TimerTimer() {
  core_.Tick(PageControl->currentWidget() == MainPage);
  ShowAll();
}

void TOkvSetupForm::ShowAll() {
  // Raised for the whole refresh: setValue below calls the slider's handler before it returns. It
  // must be lowered again at the end, or the operator's slider moves would be ignored.
  showing_ = true;
  for (int i = 0; i < 2; ++i) {
    OkvShow(NOISE[i], core_.noise[i]);
    OkvShow(Val_SOS[i], core_.threshold[i]);
    OkvShow(LN[i], core_.channel_noise[i]);
    OkvShow(LpN[i], core_.crosstalk[i]);
    POR_SOS[i]->setValue(core_.threshold_position[i]);
    // The bar keeps at least one pixel, so a width of 0 is shown as 1.
    Shape[2 * i]->setFixedWidth(std::max(1, core_.yellow_width));
    Shape[2 * i + 1]->setFixedWidth(std::max(1, 254 - core_.lime_offset) / 2);
    POWER[i]->setChecked(core_.power[i]);
    // While the core has no text for the switch, the box keeps the caption it was built with.
    if (!core_.power_box[i].text.empty()) {
      POWER[i]->setText(foundation::U(core_.power_box[i].text));
      lines::PaintBackground(POWER[i], core_.power_box[i].colour);
    }
    AD[2 + i]->setToolTip(foundation::U(core_.current_hint[i]));
  }
  GroupBox1->setTitle(foundation::U(core_.group_caption[0]));
  GroupBox2->setTitle(foundation::U(core_.group_caption[1]));
  POWER[0]->setEnabled(core_.power_enabled);
  TRANS->setChecked(core_.transmission_off);
  // Until the options have been read the core's values say nothing about the unit, so the boxes
  // are left as they are.
  if (core_.options_read) {
    HiAMP[0]->setChecked(core_.hi_amp1);
    HiAMP[1]->setChecked(core_.hi_amp2);
    TERM->setChecked(core_.term);
  }
  for (int i = 0; i < 5; ++i) OkvShow(AD[i], core_.measurement[i]);
  L220->setText(foundation::U(core_.mains.text));
  for (int i = 0; i < 8; ++i) {
    lines::PaintBackground(S[i], core_.indicator[i]);
    LS[i]->setText(foundation::U(core_.indicator_text[i]));
  }
  // This works one way only: once hidden, the rows are not shown again here. Indicators 0 to 2
  // stay, 3 to 7 go.
  if (core_.basic_rows_hidden) {
    AD[4]->hide();
    L220->hide();
    for (int i = 3; i < 8; ++i) {
      S[i]->hide();
      LS[i]->hide();
    }
  }
  OkvShowPicture(I_DIR1, core_.direction_picture);
  OkvShowPicture(I_DIR2, core_.direction_picture);
  OkvShowPicture(I_TRANS, core_.transmission_picture);
  OkvShow(SCAN_PR, core_.scan_state);
  DBG->setText(foundation::U(core_.debug_text));
  BNOISE->setText(foundation::U(core_.channel_noise_button));
  BPN->setText(foundation::U(core_.crosstalk_button));
  lines::PaintBackground(Pilot, core_.pilot);
  Pilot->setToolTip(foundation::U(core_.pilot_hint));
  ShowFrame(core_.frame());
  // An empty status text leaves the message already on the status bar.
  if (!core_.status_text.empty()) StatusBar->showMessage(foundation::U(core_.status_text));
  showing_ = false;
}

// The request carries the transmission and both power switches together, so a click on one box
// also sends the present state of the other two.
void TOkvSetupForm::POWER1Click() {
  core_.RequestSwitch(TRANS->isChecked(), POWER[0]->isChecked(), POWER[1]->isChecked());
}

void TOkvSetupForm::SetZeroClick() { core_.RequestZero(); }

void TOkvSetupForm::NOISE1Click() {
  core_.RequestNoise();
  // Shows at once what the request changed in the core, without waiting for the next tick.
  ShowAll();
}

// Outputs count from 1 and the arrays from 0, so output 2 uses threshold[1]. Only the label is
// refreshed; the slider is already where the operator put it.
void TOkvSetupForm::POR_SOS1Change(int output, int position) {
  core_.ThresholdMoved(output, position);
  OkvShow(Val_SOS[output - 1], core_.threshold[output - 1]);
}

void TOkvSetupForm::TERMClick(QCheckBox* box) {
  lines::PaintBackground(box, lines::Colour::kRed);
  // The three options are applied as one set. On false the boxes keep what the operator ticked; on
  // true they are set again from the values the core now holds.
  if (!core_.ApplyOptions(HiAMP[0]->isChecked(), HiAMP[1]->isChecked(), TERM->isChecked())) return;
  showing_ = true;
  HiAMP[0]->setChecked(core_.hi_amp1);
  HiAMP[1]->setChecked(core_.hi_amp2);
  TERM->setChecked(core_.term);
  showing_ = false;
}

// Time and distance follow from x alone, while the level is asked of this window's core.
void TOkvSetupForm::PaintBox1MouseMove(int x, int y) {
  Lx->setText(foundation::U(lines::OkvSetup::CursorTime(x)));
  Ldist->setText(foundation::U(lines::OkvSetup::CursorDistance(x)));
  Ly->setText(foundation::U(core_.CursorLevel(y)));
}

// Must run inside PaintBox1's paint event, since Qt allows a painter on a widget only then;
// eventFilter sees to that. To redraw the graph, repaint the widget rather than call this.
void TOkvSetupForm::PaintGraph() {
  QPainter painter(PaintBox1);
  painter.fillRect(PaintBox1->rect(), Qt::white);
  painter.setPen(Qt::black);
  // An outline is drawn one pixel beyond the rectangle's width and height, so both are cut by one
  // to keep the right and bottom edges visible.
  painter.drawRect(PaintBox1->rect().adjusted(0, 0, -1, -1));
  painter.setPen(QColor(0, 128, 0));
  painter.drawLine(201, 0, 201, 256);
  const int state = core_.reflection_state();
  if (state == 1 || state == 2) {
    // States 1 and 2 double as the output's number. A slider at 100 puts the line at y = 156, so a
    // higher threshold lies higher on the graph.
    const int level = 256 - POR_SOS[state - 1]->value();
    painter.fillRect(QRect(QPoint(202, 0), QPoint(PaintBox1->width() - 1, level)), Qt::yellow);
    painter.setPen(state == 1 ? Qt::red : QColor(0, 255, 0));
    painter.drawLine(1, level, 512, level);
  }
  for (int i = 0; i < 256; ++i) {
    const int x = 2 * i + 2;
    // Sample 100 gives top = 156: blue from 256 up to 156, then white from 155 up to 1. The
    // strokes use even columns only, so above the bars the yellow area and the threshold line
    // survive in the odd ones, as does the vertical line at x = 201. Sample 255 gives top = 1 and
    // leaves no white stroke.
    const int top = 256 - core_.samples[static_cast<size_t>(i)];
    painter.setPen(Qt::blue);
    painter.drawLine(x, 256, x, top);
    painter.setPen(Qt::white);
    if (top > 1) painter.drawLine(x, top - 1, x, 1);
  }
}

bool TOkvSetupForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox1) {
    if (event->type() == QEvent::Paint) {
      PaintGraph();
      // Returning true keeps the plain widget's own paint handler from running after the graph is
      // drawn.
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // A mouse move is not swallowed: it goes on to the base class below.
      PaintBox1MouseMove(at.x(), at.y());
    }
  } else if ((watched == NOISE[0] || watched == NOISE[1]) && event->type() == QEvent::MouseButtonPress) {
    // The request names no output, so a press on either noise label asks for the same thing.
    NOISE1Click();
    return true;
  }
  return TLineBlockForm::eventFilter(watched, event);
}
