#include "heat/ui/arch_sel_form.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>

#include <cstdio>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "ui_arch_sel_form.h"

namespace {

constexpr const char* kArchSelSection = "FArchSel";

// Whole days of a date as the settings keep them: days since 30 December
// 1899.
const QDate kArchSelDayZero(1899, 12, 30);

}  // namespace

TFArchSel::TFArchSel(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TFArchSel>()) {
  ui->setupUi(this);
  MonthCalendar1 = ui->MonthCalendar1;
  LabelDate = ui->LabelDate;
  RGType = ui->RGType;
  LabelHour = ui->LabelHour;
  ComboBoxHour = ui->ComboBoxHour;
  RGTypeItems = new QButtonGroup(this);
  RGTypeItems->addButton(ui->RGTypeItem0, 0);
  RGTypeItems->addButton(ui->RGTypeItem1, 1);
  RGTypeItems->addButton(ui->RGTypeItem2, 2);
  // The calendar's days in white on black, the days of the months before
  // and after in grey (the calendar draws those in the disabled text
  // colour; the weekend's own colour gives way to white).
  QPalette calendar = MonthCalendar1->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    calendar.setColor(group, QPalette::Base, Qt::black);
    calendar.setColor(group, QPalette::AlternateBase, Qt::black);  // the row of day names
    calendar.setColor(group, QPalette::Text, Qt::white);
  }
  calendar.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
  MonthCalendar1->setPalette(calendar);
  QTextCharFormat white_day;
  white_day.setForeground(Qt::white);
  for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) MonthCalendar1->setWeekdayTextFormat(day, white_day);
  for (int h = 0; h < 24; ++h) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d-%02d", h, h + 1);
    ComboBoxHour->addItem(QString::fromLatin1(text));
  }
  connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(MonthCalendar1, &QCalendarWidget::selectionChanged, this, [this] { ShowDate(); });
  connect(RGTypeItems, &QButtonGroup::idClicked, this, [this](int) { RGTypeClick(); });

  // FormCreate: the placement, the saved date (0: the calendar's own), the
  // type and the hour.
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kArchSelSection, this);
    const int days = ParamsIni->ReadInteger(kArchSelSection, "Date", 0);
    if (days != 0) MonthCalendar1->setSelectedDate(kArchSelDayZero.addDays(days));
    const int type = ParamsIni->ReadInteger(kArchSelSection, "Type", 0);
    if (QAbstractButton* item = RGTypeItems->button(type)) item->setChecked(true);
    const int hour = ParamsIni->ReadInteger(kArchSelSection, "Hour", 0);
    if (hour >= 0 && hour < ComboBoxHour->count()) ComboBoxHour->setCurrentIndex(hour);
  }
  ShowDate();
  RGTypeClick();
}

TFArchSel::~TFArchSel() = default;

QDate TFArchSel::Date() const { return MonthCalendar1->selectedDate(); }

int TFArchSel::TypeIndex() const { return RGTypeItems->checkedId(); }

int TFArchSel::HourIndex() const { return ComboBoxHour->currentIndex(); }

void TFArchSel::ShowDate() {
  LabelDate->setText(QLocale::system().toString(MonthCalendar1->selectedDate(), QLocale::ShortFormat));
}

void TFArchSel::RGTypeClick() {
  const bool hourly = TypeIndex() == 0;
  ComboBoxHour->setVisible(hourly);
  LabelHour->setVisible(hourly);
}

void TFArchSel::FormClose() {
  if (closed_ || !ParamsIni) return;
  closed_ = true;
  foundation::StoreForm(*ParamsIni, kArchSelSection, this);
  ParamsIni->WriteInteger(kArchSelSection, "Date", static_cast<int>(kArchSelDayZero.daysTo(Date())));
  ParamsIni->WriteInteger(kArchSelSection, "Type", TypeIndex());
  ParamsIni->WriteInteger(kArchSelSection, "Hour", HourIndex());
}

void TFArchSel::done(int result) {
  // Whichever button closed the dialog, the choice is kept.
  FormClose();
  QDialog::done(result);
}
