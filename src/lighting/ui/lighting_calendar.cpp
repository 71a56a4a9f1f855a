/*
 * Builds the calendar window: one fixed month laid out as numbered day cells, with no storage
 * behind it. ShowLightingCalendar makes the window or brings the open one forward. The window's
 * constructor makes the month frame and calls SetMonth, which empties the list of cells and fills
 * it again through GetOrCreate. The list deletes its cells itself, although they are Qt children
 * of the month frame too.
 */
#include "lighting/ui/lighting_calendar.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "foundation/ui/qt_text.h"

namespace lighting_ui {

namespace {
// Turns null by itself once the closed window is deleted, so the next ShowLightingCalendar builds
// a new one.
QPointer<TFormAhpCalendar> g_calendar;
}

TFrameMonthDay::TFrameMonthDay(QWidget* parent) : QFrame(parent) {
  setFixedSize(20, 20);
  Label = new QLabel(foundation::U("31"), this);
  Label->setAlignment(Qt::AlignCenter);
  Label->setGeometry(0, 0, 20, 20);
}

void TFrameMonthDay::SetDay(int number) {
  Day = static_cast<uint8_t>(number);
  Label->setText(QString::number(number));
}

void TFrameMonthDay::SetMarked(bool marked) {
  Marked = marked;
  update();
}

void TFrameMonthDay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setBrush(Qt::white);
  painter.setPen(QPen(Marked ? Qt::red : Qt::black, Marked ? 3 : 1));
  // An outline drawn by drawRect reaches one pixel past the given size, so the 20-pixel cell takes
  // a rectangle of 19.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TFrameMonthDay* MONTH_DAYS_LIST::Get(int index) const {
  return index >= 0 && index < Count() ? days_[static_cast<size_t>(index)] : nullptr;
}

TFrameMonthDay* MONTH_DAYS_LIST::Find(int day) const {
  for (TFrameMonthDay* d : days_)
    if (d->Day == day) return d;
  return nullptr;
}

void MONTH_DAYS_LIST::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  delete days_[static_cast<size_t>(index)];
  days_.erase(days_.begin() + index);
}

void MONTH_DAYS_LIST::Clear() {
  while (!days_.empty()) Delete(0);
}

TFrameMonthDay* MONTH_DAYS_LIST::GetOrCreate(int day) {
  if (TFrameMonthDay* found = Find(day)) return found;
  auto* cell = new TFrameMonthDay(owner_);
  // Clear does not reset the counter, so a refilled month goes on with new object names.
  cell->setObjectName(QString("FrameMonthDay%1").arg(++counter_));
  cell->SetDay(day);
  cell->SetMarked(false);
  cell->show();
  days_.push_back(cell);
  return cell;
}

TFrameMonth::TFrameMonth(QWidget* parent) : QFrame(parent) {
  setObjectName("FrameMonth");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  Label1 = new QLabel(foundation::U("Декабрь 2015"), this);
  Label1->setGeometry(12, 8, 177, 17);
}

// The cells must be gone before the QWidget base deletes its children, or they would be deleted
// twice.
TFrameMonth::~TFrameMonth() { Days.Clear(); }

int TFrameMonth::SetMonth(int year, int month) {
  const QDate first(year, month, 1);
  // An impossible date returns before Clear, so the month shown so far stays.
  if (!first.isValid()) return 0;
  Year = static_cast<uint16_t>(year);
  Month = static_cast<uint16_t>(month);
  const int days = first.daysInMonth();
  setFixedSize(176, 154);
  Days.Clear();
  int column = first.dayOfWeek() - 1;  // Monday 1 .. Sunday 7
  int top = 30;
  // December 2014 begins on a Monday: day 1 stands at (4, 30), day 7 at (148, 30), and day 8 wraps
  // to (4, 54).
  for (int d = 1; d <= days; ++d) {
    TFrameMonthDay* cell = Days.GetOrCreate(d);
    cell->move(24 * column + 4, top);
    if (++column > 6) {
      column = 0;
      top += 24;
    }
  }
  return days;
}

TFormAhpCalendar::TFormAhpCalendar(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormAhpCalendar");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Календарь управления освещением"));
  setFixedSize(905, 548);
  FrameMonth = new TFrameMonth(this);
  FrameMonth->SetMonth(2014, 12);
  FrameMonth->move(100, 100);
}

TFormAhpCalendar::~TFormAhpCalendar() = default;

TFormAhpCalendar* ShowLightingCalendar(QWidget* owner) {
  if (!g_calendar) g_calendar = new TFormAhpCalendar(owner);
  g_calendar->show();
  g_calendar->raise();
  return g_calendar;
}

}  // namespace lighting_ui
