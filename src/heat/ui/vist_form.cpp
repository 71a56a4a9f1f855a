/*
 * Builds a heat meter's window on the shared meter frame: a timer-driven poll supplies the grid's
 * texts, and a painted panel below mirrors the meter's four display lines. The session holds the
 * exchange state and the display record, while the painted box only points at that record, so a
 * key press or a renewal changes the session first and then asks the box to repaint. The
 * constructor checks the address first, makes the session before the box that points into it, and
 * applies the remembered font size and splitter height after FormCreate. Tick, the renew button
 * and the keys each copy the window's current timeout into the session before they exchange.
 */
#include "heat/ui/vist_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/meter_channel.h"
#include "services/current_connection.h"

TFVist* FVist = nullptr;

namespace heat {

// The front-panel image: four display lines on the meter's colour (pink
// after a reply with a wrong checksum) in a black frame, and the blinking
// cursor cell.
class VistDisplayBox final : public QWidget {
 public:
  // Keeps a pointer to the caller's record and no copy, so each paint shows what the record holds
  // at that moment.
  VistDisplayBox(QWidget* parent, const VistDisplay* display) : QWidget(parent), display_(display) {
    setObjectName("PaintBox1");
    setFixedSize(479, 182);
    font_size_ = 20;
    // With this policy a right click arrives as customContextMenuRequested, which the window
    // answers with the font menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
  }
  int FontSize() const { return font_size_; }
  void SetFontSize(int size) {
    font_size_ = size;
    update();
  }
  // Flips the blink state when the cursor lies within its line.
  void Blink() {
    // The column is compared with the decoded text's length, not its UTF-8 bytes, so Cyrillic
    // letters count as one each. On a 16-character line columns 0 to 15 blink, and column 16
    // leaves the blink state as it was.
    const int line = display_->cursor_line;
    if (!display_->cursor_shown || line < 0 || line >= 4 ||
        display_->cursor_column >= QString::fromStdString(display_->lines[static_cast<size_t>(line)]).size())
      return;
    blink_on_ = !blink_on_;
    update();
  }
  bool BlinkOn() const { return blink_on_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), display_->checksum_ok ? QColor(213, 213, 170) : QColor(251, 190, 190));
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges just past the rectangle; without the shrink
    // by 1 they would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font("Courier");
    font.setBold(true);
    font.setPointSize(font_size_);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int y = 2;
    for (int i = 0; i < 4; ++i) {
      QString text = QString::fromStdString(display_->lines[static_cast<size_t>(i)]);
      // The underscore replaces the character in a local copy, so the session's record stays
      // intact and the next blink shows the character again.
      if (blink_on_ && display_->cursor_shown && display_->cursor_line == i && display_->cursor_column < text.size())
        text[display_->cursor_column] = QChar('_');
      // drawText takes the baseline, hence the ascent added to the line's top. With a font 30
      // pixels high the tops are 2, 36, 70 and 104.
      painter.drawText(4, y + metrics.ascent(), text);
      y += metrics.height() + 4;
    }
  }

 private:
  const VistDisplay* display_;
  int font_size_ = 20;
  bool blink_on_ = false;
};

}  // namespace heat

namespace {

heat::HeatWindowSetup VistSetup() {
  heat::HeatWindowSetup setup;
  setup.section = "FVist";
  setup.caption = "Теплосчетчик ВИСТ.НС";
  setup.timer_name = "Timer2";
  setup.width = 673;
  setup.height = 563;
  setup.grid_rows = heat::kVistRows;
  setup.settings_menu_name = "Y1";
  setup.settings_menu_caption = "Настройки";
  // The order counts: the constructor takes SpeedItems[0] as 9600 and SpeedItems[1] as 19200.
  setup.speeds = {{"m9600", "9600", heat::kSpeed9600}, {"m19200", "19200", heat::kSpeed19200}};
  setup.default_baud = 1;
  setup.default_timeout = 500;
  setup.sheet_name = "Теплосчетчик ВИС.Т-НС";
  return setup;
}

// Each key is a 52 by 52 square, so the columns at 502, 554 and 606 and the rows at 8 and 60 meet
// edge to edge as a block of three by two.
QToolButton* VistKey(QWidget* parent, const char* name, int x, int y, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setGeometry(x, y, 52, 52);
  button->setAutoRaise(true);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(32, 32));
  return button;
}

}  // namespace

TFVist::TFVist(QWidget* owner, int speed_index, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, VistSetup()) {
  // Only the success of the parse matters here: both numbers are dropped, and the session gets the
  // text itself.
  uint8_t network = 0, virtual_number = 0;
  devkit::RefuseOpeningTextUnless(heat::VistAddress(address_text, &network, &virtual_number),
                                  heat::VistAddressRefusal(address_text));
  session_ = std::make_unique<heat::VistSession>(CurrentConnection, this, port, address_text);
  m9600 = SpeedItems[0];
  m19200 = SpeedItems[1];
  if (speed_index == heat::kSpeed19200) m19200->setChecked(true);
  if (speed_index == heat::kSpeed9600) m9600->setChecked(true);
  Timer2 = PollTimer();
  // The frame's menu is renamed, which leaves the object name PopupMenu1 to the font menu made
  // below.
  PopupMenu2 = PopupMenu1;
  PopupMenu2->setObjectName("PopupMenu2");

  PanelVist = new QWidget(this);
  PanelVist->setObjectName("PanelVist");
  PanelVist->setMinimumHeight(197);
  PaintBox1 = new heat::VistDisplayBox(PanelVist, &session_->Display);
  PaintBox1->move(8, 8);
  SpeedButtonTAB = VistKey(PanelVist, "SpeedButtonTAB", 502, 8, QStyle::SP_ArrowForward);
  SpeedButtonUP = VistKey(PanelVist, "SpeedButtonUP", 554, 8, QStyle::SP_ArrowUp);
  SpeedButtonENTER = VistKey(PanelVist, "SpeedButtonENTER", 606, 8, QStyle::SP_DialogApplyButton);
  SpeedButtonLEFT = VistKey(PanelVist, "SpeedButtonLEFT", 502, 60, QStyle::SP_ArrowLeft);
  SpeedButtonDOWN = VistKey(PanelVist, "SpeedButtonDOWN", 554, 60, QStyle::SP_ArrowDown);
  SpeedButtonRIGHT = VistKey(PanelVist, "SpeedButtonRIGHT", 606, 60, QStyle::SP_ArrowRight);
  const std::pair<QToolButton*, int> keys[] = {{SpeedButtonTAB, 15},  {SpeedButtonUP, 72},   {SpeedButtonENTER, 28},
                                               {SpeedButtonLEFT, 75}, {SpeedButtonDOWN, 80}, {SpeedButtonRIGHT, 77}};
  for (const auto& [button, code] : keys) {
    // Each handler keeps its own copy of the code, because the key table is local and gone by the
    // time a key is clicked.
    const int key = code;
    connect(button, &QToolButton::clicked, this, [this, key] { PressKey(key); });
  }
  ButtonRenew = new QPushButton("Обновить", PanelVist);
  ButtonRenew->setObjectName("ButtonRenew");
  ButtonRenew->setGeometry(502, 112, 156, 33);
  connect(ButtonRenew, &QPushButton::clicked, this, [this] { ButtonRenewClick(); });
  auto* font_menu = new QMenu(this);
  font_menu->setObjectName("PopupMenu1");
  pmFontUp = font_menu->addAction("Увеличить шрифт индикатора");
  pmFontUp->setObjectName("pmFontUp");
  pmFontDown = font_menu->addAction("Уменьшить шрифт индикатора");
  pmFontDown->setObjectName("pmFontDown");
  connect(pmFontUp, &QAction::triggered, this, [this] { pmFontUpClick(); });
  connect(pmFontDown, &QAction::triggered, this, [this] { pmFontDownClick(); });
  connect(PaintBox1, &QWidget::customContextMenuRequested, this,
          [this, font_menu](const QPoint& at) { font_menu->popup(PaintBox1->mapToGlobal(at)); });

  // The splitter takes the whole width: the left panel and the grid above,
  // the front panel below.
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(4);
  auto* top = new QWidget(Splitter1);
  top->setObjectName("VistTop");
  auto* top_row = new QHBoxLayout(top);
  top_row->setContentsMargins(0, 0, 0, 0);
  top_row->setSpacing(0);
  // Both widgets leave the frame's row before they enter the new one, so that no layout goes on
  // holding a widget that another one places.
  GridRow->removeWidget(Panel2);
  GridRow->removeWidget(StringGrid1);
  top_row->addWidget(Panel2);
  top_row->addWidget(StringGrid1, 1);
  Splitter1->addWidget(top);
  Splitter1->addWidget(PanelVist);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setCollapsible(1, false);
  GridRow->addWidget(Splitter1, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The state flips every 330 ms, so a full blink takes about 660 ms.
  Timer1->setInterval(330);
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (PanelVist->isVisible()) PaintBox1->Blink();
  });
  Timer1->start();
  FormCreate();
  if (ParamsIni) {
    PaintBox1->SetFontSize(ParamsIni->ReadInteger("FVist", "VistFontSize", 20));
    // 0 stands for no stored height and keeps the splitter's own division. Otherwise the two sizes
    // act as proportions when they do not add up to the height at hand.
    const int height = ParamsIni->ReadInteger("FVist", "SGHeight", 0);
    if (height > 0) Splitter1->setSizes({height, 197});
  }
}

TFVist::~TFVist() {
  // Cleared only when it points at this window, so another window's entry survives.
  if (FVist == this) FVist = nullptr;
}

std::vector<std::string> TFVist::RowNames() const {
  std::vector<std::string> names;
  // Row 0 is left out, so the first name belongs to grid row 1.
  for (int row = 1; row < heat::kVistRows; ++row) names.push_back(heat::VistRowName(row));
  return names;
}

void TFVist::FormClose() {
  if (ParamsIni) {
    // These keys must match the ones the constructor reads back.
    ParamsIni->WriteInteger("FVist", "VistFontSize", PaintBox1->FontSize());
    ParamsIni->WriteInteger("FVist", "SGHeight", StringGrid1->height());
  }
  heat::THeatMeterWindow::FormClose();
}

void TFVist::Tick() {
  // The timer rests during the exchange. A complete poll rearms it through the frame, a quiet one
  // restarts it below, and another result leaves it stopped here.
  Timer2->stop();
  session_->ExchangeTimeOut = ExchangeTimeOut;
  const heat::VistPollResult result = session_->Poll(m19200->isChecked() ? heat::kSpeed19200 : heat::kSpeed9600);
  if (result == heat::VistPollResult::kComplete) {
    RearmAfterPoll(5000, 50);
  } else if (result == heat::VistPollResult::kQuiet) {
    // The poll repeats at the timer's interval.
    Timer2->start();
  }
}

void TFVist::ButtonRenewClick() {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  session_->RenewDisplay();
  PaintBox1->update();
}

void TFVist::PressKey(int code) {
  session_->ExchangeTimeOut = ExchangeTimeOut;
  session_->PressKey(code);
  // The box does not learn of changes in the record by itself; without this call the new display
  // would wait for the next blink or repaint.
  PaintBox1->update();
}

void TFVist::pmFontUpClick() { PaintBox1->SetFontSize(PaintBox1->FontSize() + 1); }

void TFVist::pmFontDownClick() {
  // The size stops at 6 points: 7 becomes 6, and 6 stays.
  if (PaintBox1->FontSize() > 6) PaintBox1->SetFontSize(PaintBox1->FontSize() - 1);
}

int TFVist::DisplayFontSize() const { return PaintBox1->FontSize(); }
