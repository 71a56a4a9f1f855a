/*
 * Shows a running dispatch link and lets the user send lines over it. Timer1 refreshes the Worker
 * and Link pointers and the state texts twice a second, while Timer2 redraws the talk indicators
 * from Worker about 33 times a second. The send buttons build a numbered line, pass it to Link
 * through Post and turn a lamp yellow; Confirm turns that lamp lime when the matching code
 * arrives. Closing goes through done, which stops the timers before OnClosed is called. SetLamp,
 * TalkPicture and ShowTalkIndicators are free functions that do not depend on this window.
 */
#include "intercom/ui/central_dispatch_form.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "intercom/central_dispatch.h"
#include "intercom/vti_thread.h"

using foundation::U;

TFormVtiCdp* FormVtiCdp = nullptr;

namespace {

// The fixed default point of the position page.
const char* const kDefaultLat = "55,755800";
const char* const kDefaultLon = "37,617300";

// The position line separates latitude from longitude with a comma, so decimal commas must become
// points first: "55,755800" is sent as "55.755800".
std::string CommasToPoints(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

// Blanks and control characters off both ends.
std::string Trimmed(const std::string& text) {
  // The cast to unsigned matters for Cyrillic text: its UTF-8 bytes are above 127, would be
  // negative as signed char and would be cut off as blanks. A text of blanks alone comes out
  // empty.
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}

// "00.00####" with the user's separator.
std::string PositionText(double value) {
  char text[64];
  // The sign is written apart from the whole degrees, because a value such as -0.5 has whole part
  // 0 and would lose its minus; it becomes "-00" plus the decimals.
  std::snprintf(text, sizeof text, "%s%02d", value < 0 ? "-" : "", static_cast<int>(std::fabs(value)));
  std::string out = text;
  double fraction = std::fabs(value) - std::floor(std::fabs(value));
  long digits = std::lround(fraction * 1000000.0);
  // Rounding to six decimals can reach a full degree: 7.9999999 gives 1000000, so the decimals
  // return to 0 and the whole part is rewritten as "08".
  if (digits >= 1000000) {
    digits -= 1000000;
    std::snprintf(text, sizeof text, "%s%02d", value < 0 ? "-" : "", static_cast<int>(std::fabs(value)) + 1);
    out = text;
  }
  std::snprintf(text, sizeof text, "%06ld", digits);
  // Trailing zeros go, but two decimals stay: "760800" becomes "7608" and "500000" becomes "50".
  std::string decimals = text;
  while (decimals.size() > 2 && decimals.back() == '0') decimals.pop_back();
  return out + foundation::SystemDecimalSeparator() + decimals;
}

}  // namespace

void SetLamp(QFrame* lamp, const char* color) {
  // The name is also kept as a property so that LampColor can read it back without parsing the
  // style sheet. An empty name means transparent; a null pointer is not allowed, as the first
  // character is read.
  lamp->setProperty("lamp", color);
  lamp->setStyleSheet(QString("background:%1; border:1px solid black; border-radius:6px;")
                          .arg(*color ? color : "transparent"));
}

QPixmap TalkPicture(bool microphone) {
  QPixmap picture(20, 20);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::darkGray, 2));
  p.setBrush(Qt::darkGray);
  if (microphone) {
    p.drawRoundedRect(QRectF(7, 2, 6, 10), 3, 3);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 180 and spanning 180 gives the lower half, the cradle under the microphone; the
    // loudspeaker's arc runs from -60 to +60 degrees on the right.
    p.drawArc(QRectF(4, 5, 12, 10), 180 * 16, 180 * 16);
    p.drawLine(10, 15, 10, 18);
    p.drawLine(6, 18, 14, 18);
  } else {
    p.drawRect(QRectF(3, 7, 4, 6));
    p.drawPolygon(QPolygonF({QPointF(7, 7), QPointF(12, 3), QPointF(12, 17), QPointF(7, 13)}));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(10, 5, 8, 10), -60 * 16, 120 * 16);
  }
  return picture;
}

std::string LampColor(const QFrame* lamp) { return lamp->property("lamp").toString().toStdString(); }

// Draws the strip from left to right, one vertical line per column around a grey centre line,
// yellow where Listen is set and green elsewhere.
void TalkStripView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0, Qt::black);
  fill.setColorAt(1, Qt::blue);
  p.fillRect(rect(), fill);
  p.setPen(Qt::black);
  p.drawRect(0, 0, w - 1, h - 1);
  const int half = h / 2, mid = half - 1;
  p.setPen(QColor(128, 128, 128));
  p.drawLine(0, mid, w, mid);
  for (int i = 0; i < VtiTalkStrip::kColumns; ++i) {
    const int x = i + 1;
    // A change of direction is marked by a dotted line in place of that column's level. The i > 0
    // test keeps the comparison inside the array.
    if (i > 0 && strip_->Listen[i] != strip_->Listen[i - 1]) {
      p.setPen(QPen(Qt::white, 1, Qt::DotLine));
      p.drawLine(x, 1, x, h - 1);
      continue;
    }
    p.setPen(strip_->Listen[i] ? Qt::yellow : QColor(0, 255, 0));
    // Values are scaled so that 128 equals half the height: at 120 pixels a Max of 64 rises 64 *
    // 60 / 128 = 30 pixels, and a negative Min goes below the centre.
    p.drawLine(x, mid, x, mid - strip_->Max[i] * half / 128);
    p.drawLine(x, mid, x, mid - strip_->Min[i] * half / 128);
  }
  p.setPen(Qt::magenta);
  // The marker follows Count and then stays at x = 572 however far Count goes on.
  const int marker = std::min(strip_->Count, 572);
  p.drawLine(marker, 1, marker, h - 1);
}

TFormVtiCdp::TFormVtiCdp(QWidget* owner, intercom::ThreadVti* worker, intercom::TVtiCdpThread* link)
    : QDialog(owner), Worker(worker), Link(link) {
  setObjectName("FormVtiCdp");
  setWindowTitle(U("Центральный диспетчерский пункт"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  // The window deletes itself after closing, so a pointer to it must not be used past that point;
  // done clears FormVtiCdp for this reason.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1, 1);

  ListBox1 = new QListWidget(this);
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction(U("Очистить"), ListBox1);
  connect(clear, &QAction::triggered, ListBox1, &QListWidget::clear);
  pmPosToNew = new QAction(U("Перемещать на новую запись"), ListBox1);
  pmPosToNew->setCheckable(true);
  pmPosToNew->setChecked(true);
  ListBox1->addActions({clear, pmPosToNew});
  PageControl1->addTab(ListBox1, U(" Обмен "));

  auto* sound = new QWidget(this);
  auto* sl = new QGridLayout(sound);
  // The view keeps only the address of Strip, which Timer2Timer updates through
  // ShowTalkIndicators.
  PaintBoxAudio = new TalkStripView(sound, &Strip);
  PaintBoxAudio->setFixedSize(VtiTalkStrip::kColumns, 120);
  // paintEvent fills the whole rectangle itself, so Qt need not erase the background before each
  // frame.
  PaintBoxAudio->setAttribute(Qt::WA_OpaquePaintEvent);
  sl->addWidget(PaintBoxAudio, 0, 0, 1, 4);
  LabelAudio = new QLabel(sound);
  LabelAudio->setAlignment(Qt::AlignCenter);
  // Without this the label would not paint the Window colour that ShowTalkIndicators sets to show
  // the direction.
  LabelAudio->setAutoFillBackground(true);
  sl->addWidget(LabelAudio, 1, 0, 1, 4);
  ShapeMik = new QFrame(sound);
  ShapeMik->setFixedSize(24, 24);
  ShapeMik->setStyleSheet("border:2px solid lime;");
  ShapeMik->hide();
  ShapeSpk = new QFrame(sound);
  ShapeSpk->setFixedSize(24, 24);
  ShapeSpk->setStyleSheet("border:2px solid yellow;");
  ShapeSpk->hide();
  GaugeAudioIn = new QProgressBar(sound);
  GaugeAudioIn->setToolTip(U("Получение звука из переговорного устройства"));
  // The upper end matches the largest value the gauge conversion in ShowTalkIndicators returns.
  GaugeAudioIn->setRange(0, 32768);
  GaugeAudioOut = new QProgressBar(sound);
  GaugeAudioOut->setToolTip(U("Выдача звука в переговорное устройство"));
  GaugeAudioOut->setRange(0, 32768);
  // Each picture sits in its frame, which shows the direction in force.
  ImageMic = new QLabel(sound);
  ImageMic->setObjectName("ImageMic");
  ImageMic->setPixmap(TalkPicture(true));
  ImageMic->setAlignment(Qt::AlignCenter);
  ImageMic->setFixedSize(24, 24);
  ImageSpk = new QLabel(sound);
  ImageSpk->setObjectName("ImageSpk");
  ImageSpk->setPixmap(TalkPicture(false));
  ImageSpk->setAlignment(Qt::AlignCenter);
  ImageSpk->setFixedSize(24, 24);
  sl->addWidget(ShapeMik, 2, 0);
  sl->addWidget(ImageMic, 2, 0);
  sl->addWidget(GaugeAudioIn, 2, 1);
  sl->addWidget(ShapeSpk, 3, 0);
  sl->addWidget(ImageSpk, 3, 0);
  sl->addWidget(GaugeAudioOut, 3, 1);
  PanelRec = new QLabel(U("● Запись"), sound);
  PanelRec->setStyleSheet("color:red;");
  PanelRec->setToolTip(U("Выполняется запись"));
  PanelRec->hide();
  sl->addWidget(PanelRec, 2, 3);
  PageControl1->addTab(sound, U(" Звук "));

  auto* position = new QWidget(this);
  auto* pl = new QGridLayout(position);
  EditLat = new QLineEdit(U(kDefaultLat), position);
  EditLon = new QLineEdit(U(kDefaultLon), position);
  pl->addWidget(new QLabel(U("Широта"), position), 0, 0);
  pl->addWidget(EditLat, 1, 0);
  pl->addWidget(new QLabel(U("Долгота"), position), 0, 2);
  pl->addWidget(EditLon, 1, 2);
  // The helper runs only inside the constructor and may capture by reference, but the click
  // handlers outlive it and therefore copy lat.
  auto arrows = [&](int column, bool lat) {
    auto* up = new QToolButton(position);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(position);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, [this, lat] { lat ? StepLat(true) : StepLon(true); });
    connect(down, &QToolButton::clicked, this, [this, lat] { lat ? StepLat(false) : StepLon(false); });
    auto* box = new QVBoxLayout();
    box->addWidget(up);
    box->addWidget(down);
    pl->addLayout(box, 1, column);
  };
  arrows(1, true);
  arrows(3, false);
  ShapeLatLon = new QFrame(position);
  ShapeLatLon->setFixedSize(12, 12);
  SetLamp(ShapeLatLon, "");
  auto* send_pos = new QPushButton(U("Послать на сервер"), position);
  auto* def = new QPushButton(U("По умолчанию"), position);
  connect(send_pos, &QPushButton::clicked, this, [this] { ButtonSendLonLatClick(); });
  connect(def, &QPushButton::clicked, this, [this] { ButtonLatLonDefClick(); });
  pl->addWidget(ShapeLatLon, 2, 0);
  pl->addWidget(send_pos, 2, 1, 1, 2);
  pl->addWidget(def, 2, 3);
  PageControl1->addTab(position, U(" Координаты "));

  // memo and lamp are references to member pointers, so each call creates a page and also fills in
  // the members that the send and confirm code uses.
  auto text_page = [&](const char* initial, QPlainTextEdit*& memo, QFrame*& lamp, std::function<void()> send,
                       const char* title) {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    memo = new QPlainTextEdit(U(initial), page);
    l->addWidget(memo);
    auto* row = new QHBoxLayout();
    lamp = new QFrame(page);
    lamp->setFixedSize(12, 12);
    SetLamp(lamp, "");
    auto* button = new QPushButton(U("Послать на сервер"), page);
    connect(button, &QPushButton::clicked, this, send);
    row->addWidget(lamp);
    row->addWidget(button);
    l->addLayout(row);
    PageControl1->addTab(page, U(title));
  };
  text_page("Движение поезда идёт с нарушением графика -2 мин 12 с", MemoInf, ShapeInf,
            [this] { ButtonSendInfClick(); }, " Информация ");
  text_page("Срочно наряд полиции во 2-й вагон", MemoAlr, ShapeAlr, [this] { ButtonSendAlrClick(); },
            " Срочное сообщение ");

  auto* bottom = new QHBoxLayout();
  bottom->addWidget(new QLabel(U("Состояние:"), this));
  LabelState = new QLabel(U("---"), this);
  bottom->addWidget(LabelState, 1);
  bottom->addWidget(new QLabel(U("Ошибка:"), this));
  LabelError = new QLabel(U("---"), this);
  bottom->addWidget(LabelError, 1);
  ShapeTst = new QFrame(this);
  ShapeTst->setFixedSize(12, 12);
  SetLamp(ShapeTst, "");
  bottom->addWidget(ShapeTst);
  layout->addLayout(bottom);

  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  Timer2 = new QTimer(this);
  Timer2->setInterval(30);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  Timer2->start();
  PageControl1->setCurrentIndex(0);
  resize(620, 360);
  LoadFormParams(this);
  FormVtiCdp = this;
  // Run once at once, so the indicators show the right state before the first tick.
  Timer2Timer();
}

TFormVtiCdp::~TFormVtiCdp() {
  if (FormVtiCdp == this) FormVtiCdp = nullptr;
}

// The order matters: the timers stop first, so no tick touches Worker or Link while OnClosed takes
// the link down, and FormVtiCdp is cleared before that callback, so code it reaches no longer
// finds this window.
void TFormVtiCdp::done(int result) {
  SaveFormParams(this);
  Timer1->stop();
  Timer2->stop();
  if (FormVtiCdp == this) FormVtiCdp = nullptr;
  if (OnClosed) OnClosed();
  QDialog::done(result);
}

void TFormVtiCdp::AddExchangeLine(const std::string& text) {
  ListBox1->addItem(U(text));
  // With the menu item unchecked the current row stays put, so older lines can be read while new
  // ones arrive.
  if (pmPosToNew->isChecked()) ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TFormVtiCdp::Post(const std::string& line) {
  if (Link) Link->PostLine(line);
}

void TFormVtiCdp::ButtonSendLonLatClick() {
  // Checked before the lamp is touched; otherwise it would turn yellow for a line that Post had
  // dropped.
  if (!Link) return;
  // With the default point the line reads "550 LOC 55.755800, 37.617300".
  Post("550 LOC " + CommasToPoints(EditLat->text().toStdString()) + ", " +
       CommasToPoints(EditLon->text().toStdString()));
  // Yellow means sent but not yet confirmed. Codes 550, 551 and 552 are answered by 250, 251 and
  // 252, which Confirm turns into lime.
  SetLamp(ShapeLatLon, "yellow");
}

void TFormVtiCdp::ButtonSendInfClick() {
  const std::string text = Trimmed(MemoInf->toPlainText().toStdString());
  // A blank text sends nothing and leaves the lamp as it was.
  if (!Link || text.empty()) return;
  Post("552 INF " + text);
  SetLamp(ShapeInf, "yellow");
}

void TFormVtiCdp::ButtonSendAlrClick() {
  const std::string text = Trimmed(MemoAlr->toPlainText().toStdString());
  if (!Link || text.empty()) return;
  Post("551 ALR " + text);
  SetLamp(ShapeAlr, "yellow");
}

namespace {

void Step(QLineEdit* edit, double step) {
  // A text that is not a number counts as 0.
  const auto value = foundation::ReadFieldDecimal(edit->text().toStdString(), -1e9, 1e9);
  // Reformats the whole field: "55,7558" stepped up by 0.005 becomes 55.7608, shown with the
  // system's separator, and an unreadable text becomes 00.005.
  edit->setText(U(PositionText(value.value_or(0.0) + step)));
}

}  // namespace

void TFormVtiCdp::StepLat(bool up) { Step(EditLat, up ? 0.005 : -0.005); }
void TFormVtiCdp::StepLon(bool up) { Step(EditLon, up ? 0.05 : -0.05); }

void TFormVtiCdp::ButtonLatLonDefClick() {
  EditLat->setText(U(kDefaultLat));
  EditLon->setText(U(kDefaultLon));
}

void TFormVtiCdp::Confirm(int code) {
  switch (code) {
    case 250: SetLamp(ShapeLatLon, "lime"); break;
    case 251: SetLamp(ShapeAlr, "lime"); break;
    case 252: SetLamp(ShapeInf, "lime"); break;
    case 255:
      // The lamp alternates between lime and green, starting with lime, so that each repeated
      // confirmation is visible. Codes not listed here change nothing.
      test_lime_ = !test_lime_;
      SetLamp(ShapeTst, test_lime_ ? "lime" : "green");
      break;
    default: break;
  }
}

void TFormVtiCdp::Timer1Timer() {
  // Refresh gets both pointers by reference and may replace or clear them, so it has to run before
  // Link is tested. With no link the labels keep their last texts.
  if (Refresh) Refresh(Worker, Link);
  if (!Link) return;
  LabelState->setText(U(Link->StateText()));
  LabelError->setText(U(Link->ErrorText()));
}

void TFormVtiCdp::Timer2Timer() {
  // Counts 0 to 30, a cycle of 31 ticks or about 930 ms. The recording mark shows for the first 26
  // ticks, about 780 ms, and is hidden for the last 5.
  blink_ = blink_ + 1 > 30 ? 0 : blink_ + 1;
  // Any state other than 38, or no worker at all, is passed on as a null talk and shows as no
  // conversation.
  const bool talking = Worker && Worker->state.load() == 38;
  ShowTalkIndicators({LabelAudio, ShapeMik, ShapeSpk, GaugeAudioIn, GaugeAudioOut, PanelRec, PaintBoxAudio, &Strip},
                     talking ? &Worker->talk : nullptr, blink_);
}

// Without a talk it returns early and leaves the strip and its view alone, so the last level
// picture remains on screen.
void ShowTalkIndicators(const TalkIndicators& shown, intercom::VtiTalk* talk, int blink) {
  QPalette palette = shown.caption->palette();
  if (!talk) {
    shown.in->setValue(0);
    shown.out->setValue(0);
    shown.caption->setText(U("Нет разговора..."));
    palette.setColor(QPalette::Window, Qt::red);
    palette.setColor(QPalette::WindowText, Qt::white);
    shown.caption->setPalette(palette);
    shown.mik->hide();
    shown.spk->hide();
    shown.recording->hide();
    return;
  }
  shown.recording->setVisible(talk->save.load() && blink < 26);
  // Loaded once and reused, so caption, marks and strip agree within a call even if the direction
  // changes meanwhile.
  const bool listening = talk->listening.load();
  if (listening) {
    shown.caption->setText(U("Приём звука из переговорного устройства"));
    palette.setColor(QPalette::Window, Qt::yellow);
    palette.setColor(QPalette::WindowText, Qt::black);
  } else {
    shown.caption->setText(U("Передача звука в переговорное устройство"));
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    palette.setColor(QPalette::WindowText, Qt::red);
  }
  shown.caption->setPalette(palette);
  shown.spk->setVisible(listening);
  shown.mik->setVisible(!listening);
  // Dividing by 128 maps the level to the gauge range: 1280 gives 10. The limit 4194432 is 32769 *
  // 128, so the largest value below it still gives 32768. The cap is needed because QProgressBar
  // ignores a value outside its range and would keep showing the old one.
  auto gauge = [](uint32_t v) { return v < 4194432u ? static_cast<int>(v >> 7) : 32768; };
  shown.in->setValue(gauge(talk->capture_level.load()));
  shown.out->setValue(gauge(talk->received_level.load()));
  shown.strip->Update(talk->monitor, listening);
  // Only schedules a repaint; paintEvent later reads the strip that was updated just before.
  shown.view->update();
}
