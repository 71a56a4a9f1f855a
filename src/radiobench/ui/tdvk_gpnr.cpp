/*
 * Polls a block over a serial line through block_, shows its status byte as text and eight
 * indicators, and edits its EPROM. Tick makes one poll and decides whether the timer goes on.
 * ButtonSetupClick is the longer path: it reads the image into eprom_, checks the password against
 * it, runs the setup dialog, reads again and writes only the bytes that differ. The strip widget
 * draws its samples in a look chosen from its context menu. The constructor loads the settings
 * from ini_ and FormClose stores them under the same keys.
 */
#include "radiobench/ui/tdvk_gpnr.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "radiobench/ui/tdvk_gpnr_set.h"
#include "radio/bench/tdvk_settings.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace {

constexpr const char* kGpnRSection = "GpnR";
// The top value of the strip's scale. The curve, the strip's labels and the progress bar's range
// share it, so they stay in step when it changes.
constexpr int kGpnRStripScale = 80;
using radio::kGpnRBauds;
// Bit 7 first.
constexpr const char* kGpnRBitCaptions[8] = {"Состояние крышки",      "Внешний тампер",
                                            "Перемычка конфигурации", "Охранный шлейф",
                                            "RS-232 включен",        "Управление клапаном",
                                            "TRC иннициализирована",  "Принят радиопакет"};

// Panel 0 takes the results of the user's actions and panel 1 the poll messages written by Tick;
// errors are directed to panel 1 as well.
devkit::PollWindowSetup GpnRWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.timer_ms = 200;
  s.panel_widths = {250, 400};
  s.panel_names = {"StatusPanel0", "StatusPanel1"};
  s.error_panel = 1;
  s.holds_connection = true;
  return s;
}

void GpnRPaint(QLabel* label, uint32_t color) {
  // Qt fills a label with its Window colour only when this flag is set; without it the palette
  // change would not show.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, foundation::WinColor(color));
  label->setPalette(palette);
}

std::string GpnRHex4(uint16_t value) {
  // A 16-bit value needs at most four digits and the terminator, so the buffer cannot be too
  // short. 0x1F becomes "001F".
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// A number of the strip's look typed in an input box; refused with its
// range otherwise.
bool GpnRAskNumber(const char* caption, const char* prompt, int min, int max, int& value) {
  std::string text = std::to_string(value);
  if (InputStringWithPrompt(caption, prompt, text, 0, 0, false, false) != IDOK) return false;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, min, max);
  if (!number) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", foundation::FieldRangeMessage(text, min, max), MB_OK | MB_ICONERROR);
    return false;
  }
  // The only assignment to value: after a cancel or a refused number the setting stays as it was.
  value = static_cast<int>(*number);
  return true;
}

}  // namespace

TGpnRStrip::TGpnRStrip(QWidget* parent) : QWidget(parent) {
  setObjectName("PaintBoxRssi");
  // Qt no longer clears the background before painting, so paintEvent has to cover the whole
  // widget, which it does with one full-size pixmap.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(80);
}

void TGpnRStrip::Clear() {
  // The cursor goes back to column 0 together with the samples, so the marker does not stay in the
  // middle of an emptied strip.
  samples_.fill(0);
  position_ = 0;
  update();
}

uint8_t TGpnRStrip::Sample(int column) const {
  // Columns outside the array read as 0. The lower bound is tested before the cast, since a
  // negative column would become a huge index.
  return column >= 0 && column < static_cast<int>(samples_.size()) ? samples_[static_cast<size_t>(column)] : 0;
}

void TGpnRStrip::resizeEvent(QResizeEvent* event) {
  const int w = width();
  // Widths 2..1025 give width - 2 columns, so 800 gives 798; any other width gives 1023. columns_
  // therefore never exceeds 1023, and samples_ must hold at least that many, because paintEvent
  // indexes it without a check.
  columns_ = w < 2 || w > 1025 ? 1023 : w - 2;
  QWidget::resizeEvent(event);
}

void TGpnRStrip::mousePressEvent(QMouseEvent* event) {
  // One column is one pixel, so the x position serves directly as the sample index. on_click may
  // be unset.
  if (on_click) on_click(static_cast<int>(event->position().x()));
  QWidget::mousePressEvent(event);
}

void TGpnRStrip::paintEvent(QPaintEvent*) {
  const int w = width(), h = height();
  // Everything is drawn off screen and copied at the end in one step, which avoids flicker. The
  // size is at least 1 by 1 because a QPainter cannot work on an empty pixmap.
  QPixmap bitmap(std::max(w, 1), std::max(h, 1));
  QPainter p(&bitmap);
  if (use_gradient) {
    DrawTwoColorGradient(p, w, h, background, gradient);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
  } else {
    p.fillRect(0, 0, w, h, foundation::WinColor(background));
  }
  // Maps a value to a pixel row, with 0 on the bottom row and values over the scale cut to 80.
  // With h = 160, a value of 40 is 80 pixels high and lands on row 79.
  const auto y_of = [h](int v) {
    const int height = static_cast<int>(static_cast<float>(h) / kGpnRStripScale * std::min(v, kGpnRStripScale));
    return h - height - 1;
  };
  // The fill is drawn before the curve so that the red line stays visible on top of it.
  if (fill_below) {
    p.setPen(QPen(foundation::WinColor(fill), 1));
    for (int x = 0; x < columns_; ++x) p.drawLine(x, h - 1, x, y_of(samples_[static_cast<size_t>(x)]));
  }
  p.setPen(QPen(QColor(255, 0, 0), pen_width));
  // Starts at 1 because each segment joins a column to the one before it.
  for (int x = 1; x < columns_; ++x)
    p.drawLine(x - 1, y_of(samples_[static_cast<size_t>(x - 1)]), x, y_of(samples_[static_cast<size_t>(x)]));
  p.setPen(QPen(Qt::black, 1));
  if (hor_lines != 0) {
    // hor_lines is the number of bands, so the lines drawn are one fewer: h = 80 with 4 gives a
    // step of 20 and lines at 20, 40 and 60. More bands than pixels would make the step 0, and the
    // replacement by 10 prevents a division by zero in the loop condition. The vertical lines work
    // the same way.
    int step = h / hor_lines;
    if (step == 0) step = 10;
    for (int k = 1; k < h / step; ++k) p.drawLine(1, k * step, w - 1, k * step);
  }
  if (ver_lines != 0) {
    int step = w / ver_lines;
    if (step == 0) step = 10;
    for (int k = 1; k < w / step; ++k) p.drawLine(k * step, 1, k * step, h - 1);
  }
  // Draws a caption on its own yellow box so that it stays readable over the curve and the grid;
  // top is the upper edge of the box.
  const auto label = [&p](const QString& text, int top) {
    const QRect box(2, top, p.fontMetrics().horizontalAdvance(text) + 4, p.fontMetrics().height());
    p.fillRect(box, QColor(255, 255, 0));
    p.setPen(Qt::black);
    p.drawRect(box);
    p.drawText(box, Qt::AlignCenter, text);
  };
  const int fh = p.fontMetrics().height();
  // The first caption is 0 at the bottom, the second is the scale's top, and further ones are
  // spread evenly between them. With hor_texts = 3 the loop adds 40 at mid-height; with 5 it adds
  // 60, 40 and 20. It runs only from 3 up, so the divisor hor_texts - 1 is at least 2 there.
  if (hor_texts > 0) label("0", h - 2 - fh);
  if (hor_texts > 1) label(QString::number(kGpnRStripScale), 2);
  for (int i = 1; i <= hor_texts - 2; ++i)
    label(QString::number((hor_texts - i - 1) * kGpnRStripScale / (hor_texts - 1)), i * (h / (hor_texts - 1)) - fh / 2);
  // The green marker at position_ comes last, so nothing on the strip covers it.
  p.setPen(QPen(QColor(0, 255, 0), 1));
  p.drawLine(position_, 0, position_, h - 1);
  p.end();
  QPainter(this).drawPixmap(0, 0, bitmap);
}

TGpnR::TGpnR(QWidget* owner, const std::string& password, uint8_t port_number, TFastIniFile* ini,
             const std::string& data_folder)
    : devkit::TPollWindow(owner, GpnRWindowSetup(), Qt::Window), ini_(ini ? ini : ParamsIni),
      password_(password) {
  setObjectName(kGpnRSection);
  setWindowTitle(foundation::U("Блок ТДВ-Квартирный"));
  // Created before the menus and the settings, because the journal menu takes the address of its
  // journal and the baud rate is set on it.
  block_ = std::make_unique<radio::TdvkSerialBlock>(CurrentConnection, port_number,
                                                    (data_folder.empty() ? DataFolder : data_folder) + "GPNR.log");
  block_->on_error = [this](const std::string& text) { ShowErrorBox(text); };
  block_->on_caption = [this](const std::string& text) { setWindowTitle(foundation::U(text)); };

  auto* layout = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  layout->setMenuBar(menu_bar);
  QMenu* commands = menu_bar->addMenu(foundation::U("&Команды"));
  mRenew = commands->addAction(foundation::U("&Обновить"));
  mRenew->setObjectName("mRenew");
  mSetup = commands->addAction(foundation::U("&Настройка"));
  mSetup->setObjectName("mSetup");
  mReset = commands->addAction(foundation::U("Выполнить &перезапуск"));
  mReset->setObjectName("mReset");
  commands->addSeparator();
  mTrcStart = commands->addAction(foundation::U("Старт приема"));
  mTrcStart->setObjectName("mTrcStart");
  mTrcStart->setShortcut(Qt::Key_F5);
  mTrcStatus = commands->addAction(foundation::U("Регистр состояния TRC101"));
  mTrcStatus->setObjectName("mTrcStatus");
  mTrcStatus->setShortcut(Qt::Key_F1);
  mTrcFifo = commands->addAction(foundation::U("Старт FIFO"));
  mTrcFifo->setObjectName("mTrcFifo");
  mTrcFifo->setShortcut(Qt::Key_F6);
  mTrcReceiver = commands->addAction(foundation::U("Включить приемник"));
  mTrcReceiver->setObjectName("mTrcReceiver");
  mTrcConfig = commands->addAction(foundation::U("Регистр конфигурации"));
  mTrcConfig->setObjectName("mTrcConfig");
  commands->addSeparator();
  QAction* close_item = commands->addAction(foundation::U("&Закрыть"));
  close_item->setObjectName("mClose");
  QMenu* speed = menu_bar->addMenu(foundation::U("Скорость"));
  auto* speeds = new QActionGroup(this);
  // mSpeeds and kGpnRBauds share one index, here and wherever the check marks are set, so the two
  // must keep the same order and length. The rate is captured by value because the handler runs
  // long after the loop.
  for (size_t i = 0; i < mSpeeds.size(); ++i) {
    const int baud = kGpnRBauds[i];
    mSpeeds[i] = speed->addAction(foundation::U(std::to_string(baud) + " бод"));
    mSpeeds[i]->setObjectName(QString("mSpeed%1").arg(baud));
    mSpeeds[i]->setCheckable(true);
    speeds->addAction(mSpeeds[i]);
    connect(mSpeeds[i], &QAction::triggered, this, [this, baud] { SetBaud(baud); });
  }
  AddJournalMenu(menu_bar, &block_->journal(), "Вести журнал обмена с блоком ГПН-Р (GPNR.log\")",
                 "Журнал обмена с блоком ГПН-Р");

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  ButtonRenew = new QPushButton(foundation::U("Обновить"), this);
  ButtonRenew->setObjectName("ButtonRenew");
  ButtonSetup = new QPushButton(foundation::U("Настройка"), this);
  ButtonSetup->setObjectName("ButtonSetup");
  ButtonTime = new QPushButton(foundation::U("Установить время"), this);
  ButtonTime->setObjectName("ButtonTime");
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  ButtonClose = new QPushButton(foundation::U("Закрыть окно"), this);
  ButtonClose->setObjectName("ButtonClose");
  EditStatus = new QLineEdit(this);
  EditStatus->setObjectName("EditStatus");
  EditStatus->setReadOnly(true);
  EditStatus->setMaximumWidth(60);
  LabelRssi = new QLabel("0", this);
  LabelRssi->setObjectName("LabelRssi");
  ProgressBarRssi = new QProgressBar(this);
  ProgressBarRssi->setObjectName("ProgressBarRssi");
  ProgressBarRssi->setRange(0, kGpnRStripScale);
  ProgressBarRssi->setValue(0);
  ProgressBarRssi->setTextVisible(false);
  ProgressBarRssi->setMaximumWidth(120);
  left->addWidget(ButtonRenew);
  left->addWidget(ButtonSetup);
  left->addWidget(ButtonTime);
  left->addWidget(CheckBoxAuto);
  left->addWidget(EditStatus);
  auto* bits = new QGridLayout;
  for (size_t i = 0; i < Indicators.size(); ++i) {
    Indicators[i] = new QLabel(this);
    // Rows run from bit 7 down, in the order of the captions, and the object name carries the bit
    // number: row 0 is "Indicator7".
    Indicators[i]->setObjectName(QString("Indicator%1").arg(7 - static_cast<int>(i)));
    Indicators[i]->setFixedSize(14, 14);
    GpnRPaint(Indicators[i], 0x808080);
    bits->addWidget(Indicators[i], static_cast<int>(i), 0);
    bits->addWidget(new QLabel(foundation::U(kGpnRBitCaptions[i]), this), static_cast<int>(i), 1);
  }
  left->addLayout(bits);
  left->addWidget(LabelRssi);
  left->addWidget(ProgressBarRssi);
  left->addStretch(1);
  left->addWidget(ButtonClose);
  body->addLayout(left);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* list_clear = new QAction(foundation::U("Очистить"), ListBox1);
  list_clear->setObjectName("pmListClear");
  ListBox1->addAction(list_clear);
  body->addWidget(ListBox1, 1);
  layout->addLayout(body, 1);
  PaintBoxRssi = new TGpnRStrip(this);
  PaintBoxRssi->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Adds one entry to the strip's context menu. The actions mostly change plain fields of the
  // strip, which do not repaint by themselves, so the update after run() is what makes a new
  // setting visible.
  const auto strip_item = [this](const char* name, const char* caption, auto run) {
    auto* item = new QAction(foundation::U(caption), PaintBoxRssi);
    item->setObjectName(name);
    PaintBoxRssi->addAction(item);
    connect(item, &QAction::triggered, this, [this, run] {
      run();
      PaintBoxRssi->update();
    });
    return item;
  };
  strip_item("pmStripClear", "Очистить", [this] { PaintBoxRssi->Clear(); });
  strip_item("pmBackColor", "Цвет фона", [this] { foundation::ChooseColor(PaintBoxRssi->background); });
  strip_item("pmGradColor", "Цвет заливки", [this] { foundation::ChooseColor(PaintBoxRssi->gradient); });
  strip_item("pmFillColor", "Цвет заливки снизу", [this] { foundation::ChooseColor(PaintBoxRssi->fill); });
  strip_item("pmUseGradient", "Использовать заливку",
             [this] { PaintBoxRssi->use_gradient = !PaintBoxRssi->use_gradient; });
  strip_item("pmUseFill", "Использовать заливку снизу", [this] { PaintBoxRssi->fill_below = !PaintBoxRssi->fill_below; });
  strip_item("pmHorLines", "Количество горизонтальных линий", [this] {
    GpnRAskNumber("Линий по горизонтали", "Укажите количество линий", 0, 100, PaintBoxRssi->hor_lines);
  });
  strip_item("pmVerLines", "Количество вертикальных линий", [this] {
    GpnRAskNumber("Линий по вертикали", "Укажите количество линий", 0, 100, PaintBoxRssi->ver_lines);
  });
  strip_item("pmHorTexts", "Количество подписей по горизонтали", [this] {
    GpnRAskNumber("Количество подписей по горизонтали", "Укажите количество подписей", 0, 20, PaintBoxRssi->hor_texts);
  });
  strip_item("pmPenWidth", "Толщина пера", [this] {
    GpnRAskNumber("Введите число 1-3 (рекомендуется 1)", "Укажите толщину пера", 1, 3, PaintBoxRssi->pen_width);
  });
  PaintBoxRssi->on_click = [this](int column) {
    SetPanel(0, "Значение: " + std::to_string(PaintBoxRssi->Sample(column)));
  };
  layout->addWidget(PaintBoxRssi);
  layout->addWidget(StatusPanels());

  connect(ButtonRenew, &QPushButton::clicked, this, [this] { ButtonRenewClick(); });
  connect(mRenew, &QAction::triggered, this, [this] { ButtonRenewClick(); });
  connect(ButtonSetup, &QPushButton::clicked, this, [this] { ButtonSetupClick(); });
  connect(mSetup, &QAction::triggered, this, [this] { ButtonSetupClick(); });
  connect(mReset, &QAction::triggered, this, [this] { mResetClick(); });
  connect(mTrcStart, &QAction::triggered, this, [this] {
    // The order counts: the two words differ only in the bit that the second label calls
    // FIFO_START, so it is first sent clear and then set. TrcItem does not send the second word if
    // the first fails.
    TrcItem({{0xCA81, "TRC(FIFO_RESET_REG)="}, {0xCA83, "TRC(FIFO_RESET_REG+FIFO_START)="}});
  });
  connect(mTrcStatus, &QAction::triggered, this, [this] { TrcItem({{0x0000, "TRC(0)="}}); });
  connect(mTrcFifo, &QAction::triggered, this, [this] { TrcItem({{0xCA83, "TRC(FIFO_RESET_REG+FIFO_START)="}}); });
  connect(mTrcReceiver, &QAction::triggered, this,
          [this] { TrcItem({{0x8288, "TRC(POWERMANAGMENT_REG+RECEIVER_EN)="}}); });
  connect(mTrcConfig, &QAction::triggered, this, [this] { TrcItem({{0x805F, "TRC(CONFIGURATION_REG)="}}); });
  // Unchecking does not stop the timer here; Tick does so after its next good status.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
  });
  connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  connect(list_clear, &QAction::triggered, ListBox1, &QListWidget::clear);

  // Settings.
  bool log = false, clear_on_renew = false, auto_update = true;
  int baud = 19200;
  if (ini_) {
    log = ini_->ReadBool(kGpnRSection, "Log", false);
    clear_on_renew = ini_->ReadBool(kGpnRSection, "ClearOnRenew", false);
    baud = radio::LoadGpnRBaud(*ini_, kGpnRSection);
    auto_update = ini_->ReadBool(kGpnRSection, "AutoUpdate", true);
    PaintBoxRssi->background = foundation::ReadStoredColour(*ini_, kGpnRSection, "BackgroundColor", 0xFFFFFF);
    PaintBoxRssi->gradient = foundation::ReadStoredColour(*ini_, kGpnRSection, "GradientColor", 0xFF0000);
    PaintBoxRssi->use_gradient = ini_->ReadBool(kGpnRSection, "UseGradient", true);
    // The key "Kind" stores fill_below. FormClose writes the same key, so a new name has to be
    // given in both places, and settings already saved under the old one would no longer be found.
    PaintBoxRssi->fill_below = ini_->ReadBool(kGpnRSection, "Kind", true);
    PaintBoxRssi->fill = foundation::ReadStoredColour(*ini_, kGpnRSection, "FillColor", 0x00FF00);
    PaintBoxRssi->hor_lines = ini_->ReadInteger(kGpnRSection, "QHorLines", 4);
    PaintBoxRssi->ver_lines = ini_->ReadInteger(kGpnRSection, "QVerLines", 1);
    PaintBoxRssi->hor_texts = ini_->ReadInteger(kGpnRSection, "QHorTextes", 3);
    // The stored number can be anything, so it is held to the 1..3 that the menu's input box
    // accepts.
    PaintBoxRssi->pen_width = std::clamp(ini_->ReadInteger(kGpnRSection, "PenWidth", 1), 1, 3);
  }
  block_->SetBaud(baud);
  for (size_t i = 0; i < mSpeeds.size(); ++i) mSpeeds[i]->setChecked(kGpnRBauds[i] == baud);
  // Outside a service copy the journal stays off whatever the ini holds. This has to precede the
  // setChecked call below, whose state FormClose stores as "Log".
  if (!IsServiceCopy()) {
    log = false;
    HideJournalMenu();
  }
  Journal().keep->setChecked(log);
  Journal().clear_on_renew->setChecked(clear_on_renew);
  if (log) {
    block_->journal().enable(true);
    if (clear_on_renew) block_->journal().clear();
  }
  CheckBoxAuto->setChecked(auto_update);
  // With automatic updates the button is not needed; the menu entry mRenew starts the same action.
  ButtonRenew->setVisible(!auto_update);
  resize(820, 560);
  // Comes last because a poll uses the port's rate and the widgets set up above.
  StartPolling();
}

TGpnR::~TGpnR() = default;

void TGpnR::LoadPlacement() {
  if (ini_) foundation::LoadForm(*ini_, kGpnRSection, this);
}

void TGpnR::SavePlacement() const {
  if (ini_) foundation::StoreForm(*ini_, kGpnRSection, this);
}

// The keys here must match those read in the constructor. Without an ini object the settings are
// dropped after the base class has closed.
void TGpnR::FormClose() {
  devkit::TPollWindow::FormClose();
  if (!ini_) return;
  ini_->WriteBool(kGpnRSection, "Log", Journal().keep->isChecked());
  ini_->WriteBool(kGpnRSection, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ini_->WriteInteger(kGpnRSection, "BaudRate", block_->baud());
  ini_->WriteBool(kGpnRSection, "AutoUpdate", CheckBoxAuto->isChecked());
  ini_->WriteInteger(kGpnRSection, "BackgroundColor", static_cast<int>(PaintBoxRssi->background));
  ini_->WriteInteger(kGpnRSection, "GradientColor", static_cast<int>(PaintBoxRssi->gradient));
  ini_->WriteBool(kGpnRSection, "UseGradient", PaintBoxRssi->use_gradient);
  ini_->WriteBool(kGpnRSection, "Kind", PaintBoxRssi->fill_below);
  ini_->WriteInteger(kGpnRSection, "FillColor", static_cast<int>(PaintBoxRssi->fill));
  ini_->WriteInteger(kGpnRSection, "QHorLines", PaintBoxRssi->hor_lines);
  ini_->WriteInteger(kGpnRSection, "QVerLines", PaintBoxRssi->ver_lines);
  ini_->WriteInteger(kGpnRSection, "QHorTextes", PaintBoxRssi->hor_texts);
  ini_->WriteInteger(kGpnRSection, "PenWidth", PaintBoxRssi->pen_width);
}

void TGpnR::SetBaud(int baud) {
  block_->SetBaud(baud);
  // setChecked does not emit triggered, so marking the entry does not call SetBaud again.
  for (size_t i = 0; i < mSpeeds.size(); ++i) mSpeeds[i]->setChecked(kGpnRBauds[i] == baud);
}

void TGpnR::ClearRssi() {
  LabelRssi->setText("0");
  LabelRssi->setVisible(true);
  ProgressBarRssi->setValue(0);
  ProgressBarRssi->setVisible(true);
}

void TGpnR::ShowStatusBits(uint8_t status) {
  for (size_t i = 0; i < Indicators.size(); ++i)
    GpnRPaint(Indicators[i], (status >> (7 - i)) & 1 ? 0x00FF00 : 0x808080);
}

// One poll with three early exits. Without a port nothing on the window changes; without an answer
// only the level display is reset; an answer with no valid status also empties the status field
// and reports an error. None of them touches the timer, so polling goes on.
void TGpnR::Tick() {
  if (!block_->EnsurePort()) return;
  if (!block_->Exchange(radio::TdvkStatusRequest(), 2)) {
    ClearRssi();
    return;
  }
  const std::optional<uint8_t> status = radio::TdvkStatusOf(block_->answer());
  if (!status) {
    EditStatus->clear();
    // Errors and good answers share poll_count_, so the number shown counts both kinds.
    SetPanel(1, "Ошибка KS " + std::to_string(poll_count_++));
    ClearRssi();
    return;
  }
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", *status);
  EditStatus->setText(hex);
  SetPanel(1, "Получено: " + std::to_string(poll_count_++));
  ShowStatusBits(*status);
  // Reached only after a good status. With automatic updates off, a manual renewal therefore keeps
  // trying until one status has arrived and then stops.
  if (CheckBoxAuto->isChecked()) {
    PollTimer()->start();
  } else {
    PollTimer()->stop();
  }
}

void TGpnR::ButtonRenewClick() {
  // Cleared before the timer starts, so that the journal begins with the renewed exchange. The
  // request itself is sent by Tick, not here.
  if (Journal().clear_on_renew->isChecked()) block_->journal().clear();
  PollTimer()->start();
}

void TGpnR::mResetClick() {
  SetPanel(0, block_->ResetBlock() ? "Выполнен перезапуск..." : "Не удалось перезапустить...");
}

// Sends the words in order and lists each reply as its label and four hex digits, so a reply of
// 0xA5 to the first status word shows as "TRC(0)=00A5". The first failure ends the run: later
// words are not sent, and replies already listed stay.
void TGpnR::TrcItem(std::initializer_list<std::pair<uint16_t, const char*>> words) {
  for (const auto& [word, label] : words) {
    uint16_t result = 0;
    if (!block_->TrcCommand(word, &result)) return;
    ListBox1->addItem(foundation::U(std::string(label) + GpnRHex4(result)));
  }
}

// The expected bytes are derived from eprom_, so the image must have been read before this is
// called. The password given to the constructor is tried first, and the input box appears only on
// a mismatch, again and again until the bytes match or the user cancels. A match is kept in
// password_ok_, so later calls return at once.
bool TGpnR::CheckPassword() {
  if (password_ok_) return true;
  const std::array<uint8_t, 8> expected = radio::TdvkExpectedPassword(eprom_);
  while (radio::TdvkPasswordBytes(password_) != expected) {
    std::string typed = password_;
    if (InputStringWithPrompt("Неправильный пароль...", "Введите правильный пароль ...", typed, 0, 8, false,
                              false) != IDOK)
      return false;
    password_ = typed;
  }
  password_ok_ = true;
  return true;
}

// Every step that fails or is cancelled returns early, so no byte is sent unless the password
// matched, the dialog was accepted and the second read was complete.
void TGpnR::ButtonSetupClick() {
  radio::TdvkEprom read{};
  // Both halves or nothing: the image changes only on a whole read.
  if (!block_->ReadEprom(0, 128, std::span<uint8_t>(read).first(128))) return;
  if (!block_->ReadEprom(128, 128, std::span<uint8_t>(read).subspan(128))) return;
  // Has to come before CheckPassword, which works out the expected password from eprom_.
  eprom_ = read;
  SetPanel(0, "EPROM OK ");
  if (!CheckPassword()) return;
  ListBox1->addItem("EPROM:");
  for (const std::string& line : radio::TdvkEpromLines(eprom_)) ListBox1->addItem(foundation::U(line));
  // eprom_ has to keep the values from before the edit until the merge below, because comparing it
  // with dialog.Image() is what shows which bytes the user changed.
  TGpnRSet dialog(this, eprom_.data());
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // The dialog may have stayed open long: the EPROM is read again, and the
  // bytes changed in the dialog go over what the block holds now (the bits
  // no control shows as it holds them). A block that does not answer is
  // not written.
  radio::TdvkEprom now{};
  if (!block_->ReadEprom(0, 128, std::span<uint8_t>(now).first(128)) ||
      !block_->ReadEprom(128, 128, std::span<uint8_t>(now).subspan(128))) {
    // The second read failed, so nothing is sent. The first changed address is reported as not
    // written; if the dialog changed nothing, there is nothing to report. now may be half filled
    // and only its size is used.
    for (size_t address = 0; address < now.size(); ++address) {
      if (dialog.Image()[address] == eprom_[address]) continue;
      const std::string failed = "Не удалось записать EPROM[" + std::to_string(address) + "]";
      SetPanel(0, failed);
      ListBox1->addItem(foundation::U(failed));
      break;
    }
    return;
  }
  // The arguments are the image before the dialog, the image from the dialog and the block's
  // present one. A byte that was 10 and was left alone in the dialog, but is 12 in the block by
  // now, stays 12 and is not sent.
  const radio::TdvkEprom edited = radio::TdvkSetupOver(eprom_, dialog.Image(), now);
  // Must follow the merge, which needs the old image, and precede the loop, which sends only the
  // bytes that differ from what the block holds now.
  eprom_ = now;
  for (size_t address = 0; address < edited.size(); ++address) {
    if (edited[address] == eprom_[address]) continue;
    // A byte the block did not confirm is not listed as written; the rest
    // is not sent, the image keeps what the block holds.
    if (!block_->WriteEpromByte(static_cast<uint8_t>(address), edited[address])) {
      const std::string failed = "Не удалось записать EPROM[" + std::to_string(address) + "]";
      SetPanel(0, failed);
      ListBox1->addItem(foundation::U(failed));
      break;
    }
    eprom_[address] = edited[address];
    ListBox1->addItem(foundation::U(radio::TdvkEpromWriteLine(static_cast<int>(address), edited[address])));
  }
  ListBox1->scrollToBottom();
}

namespace radio_ui {

// Matches the signature make_window expects; the ini object and the data folder are left to the
// constructor's default arguments.
std::unique_ptr<QDialog> MakeTdvkWindow(QWidget* owner, const std::string& password, uint8_t port) {
  return std::make_unique<TGpnR>(owner, password, port);
}

void RegisterTdvkWindow() {
  devkit::DirectToolEntry tool;
  tool.prompt = "Пароль";
  // The same limit as the input box in CheckPassword, which compares eight bytes.
  tool.max_length = 8;
  tool.data_key = "GPNR";
  tool.status = "Работа c ГПН-К ...";
  tool.make_window = &MakeTdvkWindow;
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aGPNR", QString::fromUtf8("ТДВ-К ..."), tool);
}

}  // namespace radio_ui
