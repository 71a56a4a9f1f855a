/*
 * Builds the small windows opened around a meter and turns what the user picks in them into plain
 * values. The two modeless ones free themselves on close, so they are tracked: the value lists in
 * a shared vector searched by meter number, the pressure window in one global pointer. The three
 * dialogs are filled first, then shown by their caller and read through their getters. Dates pass
 * as day counts from one fixed day zero or as separate 16-bit fields.
 */
#include "radiocounters/ui/counter_dialogs.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/ui/frame_retrans.h"
#include "radiocounters/ui/param_grid_painter.h"

namespace {

using foundation::U;

// The open value windows in order of creation. The constructor adds a window and the destructor
// takes it out, so the vector holds no freed pointers; it owns none of them.
std::vector<TFormParVal*>& ParValForms() {
  static std::vector<TFormParVal*> forms;
  return forms;
}

// The lowest byte is red: 0x0000FF gives QColor(255, 0, 0). Since 0 stands for "no colour", black
// cannot be asked for.
QColor CellColour(uint32_t colour) {
  if (colour == 0) return QColor(255, 255, 255);
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// TDateTime day 0 is 1899-12-30.
const QDate kDayZero(1899, 12, 30);

}  // namespace

// Whole days only, negative before day zero: 1900-01-01 gives 2.0.
double DateToTDateTime(const QDate& date) { return static_cast<double>(kDayZero.daysTo(date)); }

// --- TFormParVal ---

TFormParVal::TFormParVal(QWidget* owner, bool on_top, TFastIniFile* ini)
    : QWidget(owner, Qt::Window), ini_(ini ? ini : ParamsIni) {
  setObjectName("FormParVal");
  // Closing frees the window, so a caller should look it up again with FindParValForm rather than
  // keep the pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  if (on_top) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(420, 300);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Starts with one row without items; AddValue recognises it and fills it instead of appending.
  StringGrid1 = new QTableWidget(1, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({U("Параметр"), U("Значение")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setStyleSheet("QTableWidget { background: silver; }");
  StringGrid1->setItemDelegate(new TParamGridPainter(StringGrid1, false, 5));
  QFont bold = StringGrid1->horizontalHeader()->font();
  bold.setBold(true);
  StringGrid1->horizontalHeader()->setFont(bold);
  layout->addWidget(StringGrid1);
  auto* bar = new QMenuBar(this);
  QMenu* export_menu = bar->addMenu(U("Экспорт"));
  export_menu->setObjectName("mExport");
  QAction* to_text = export_menu->addAction(U("в текстовый файл"));
  to_text->setObjectName("mToText");
  connect(to_text, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  QAction* to_csv = export_menu->addAction(U("в CSV - файл для Microsoft Excel"));
  to_csv->setObjectName("mToCsv");
  connect(to_csv, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  QAction* to_excel = export_menu->addAction(U("в Microsoft Ecxel"));
  to_excel->setObjectName("mToExcel");
  connect(to_excel, &QAction::triggered, this, [this] { ExportGridToExcel(this, StringGrid1, ""); });
  layout->setMenuBar(bar);
  Timer1 = new QTimer(this);
  // AddValue does not touch the column widths. This single shot, 50 ms after construction, fits
  // them once the event loop runs, when the values added straight after construction are already
  // in the grid.
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { FormResize(); });
  Timer1->start(50);
  // Every value window uses the same "FormParVal" name here and in closeEvent, so the placement is
  // shared between meters. With neither `ini` nor ParamsIni it is neither loaded nor stored.
  if (ini_) foundation::LoadForm(*ini_, "FormParVal", this);
  ParValForms().push_back(this);
}

TFormParVal::~TFormParVal() {
  auto& forms = ParValForms();
  // Erasing by value works for windows closed in any order, and for one destroyed by its owner
  // without being closed.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

// The first row counts as empty by its name cell alone. The first call thus fills row 0, the
// second finds text there and inserts row 1. The grid takes ownership of both items.
void TFormParVal::AddValue(const std::string& name, const std::string& value, uint32_t colour) {
  int row = 1;
  const QTableWidgetItem* first = StringGrid1->item(0, 0);
  if (StringGrid1->rowCount() == 1 && (!first || first->text().isEmpty())) {
    row = 0;
  } else {
    row = StringGrid1->rowCount();
    StringGrid1->insertRow(row);
  }
  auto* name_item = new QTableWidgetItem(U(name));
  name_item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  name_item->setBackground(QColor(0xEF, 0xEF, 0xEF));
  auto* value_item = new QTableWidgetItem(U(value));
  QFont bold = value_item->font();
  bold.setBold(true);
  value_item->setFont(bold);
  value_item->setBackground(CellColour(colour));
  StringGrid1->setItem(row, 0, name_item);
  StringGrid1->setItem(row, 1, value_item);
}

// The title is measured in bold, as the header draws it, and the names in the normal font. With a
// widest text of 100 pixels and a viewport of 400, the columns become 132 and 268. The value
// column keeps at least 20 pixels, so long names make the grid scroll instead of hiding the
// values.
void TFormParVal::FormResize() {
  QFont bold = StringGrid1->font();
  bold.setBold(true);
  int widest = QFontMetrics(bold).horizontalAdvance(U("Параметр"));
  const QFontMetrics normal(StringGrid1->font());
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    if (const QTableWidgetItem* item = StringGrid1->item(r, 0)) {
      widest = std::max(widest, normal.horizontalAdvance(item->text()));
    }
  }
  const int first = widest + 32;
  StringGrid1->setColumnWidth(0, first);
  StringGrid1->setColumnWidth(1, std::max(20, StringGrid1->viewport()->width() - first));
}

void TFormParVal::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Goes through closeEvent, so Escape stores the placement too.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFormParVal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TFormParVal::closeEvent(QCloseEvent* event) {
  // Stored here and not in the destructor: the window still has its geometry, and a window
  // destroyed with its owner writes nothing.
  if (ini_) foundation::StoreForm(*ini_, "FormParVal", this);
  QWidget::closeEvent(event);
}

// Compares with CounterId, which the creator sets after construction; until then the window
// answers to 0. If several windows carry the same number, the oldest is found.
TFormParVal* FindParValForm(uint32_t id) {
  for (TFormParVal* form : ParValForms()) {
    if (form->CounterId == id) return form;
  }
  return nullptr;
}

// --- TFormPCorr ---

TFormPCorr* FormPCorr = nullptr;

TFormPCorr::TFormPCorr(QWidget* owner) : QWidget(owner, Qt::Dialog) {
  setObjectName("FormPCorr");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowTitle(U("Коэффициент коррекции по давлению"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(U("Серийный номер:"), this), 0, 0);
  LabelSerNum = new QLabel(U("-----"), this);
  LabelSerNum->setObjectName("LabelSerNum");
  grid->addWidget(LabelSerNum, 0, 1);
  grid->addWidget(new QLabel(U("Kp:"), this), 1, 0);
  LabelKP = new QLabel(U("-----"), this);
  LabelKP->setObjectName("LabelKP");
  QFont big = LabelKP->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  LabelKP->setFont(big);
  grid->addWidget(LabelKP, 1, 1);
  auto* ok = new QPushButton(U("OK"), this);
  ok->setObjectName("ButtonOK");
  grid->addWidget(ok, 2, 0, 1, 2, Qt::AlignCenter);
  connect(ok, &QPushButton::clicked, this, &QWidget::close);
}

TFormPCorr::~TFormPCorr() {
  // A window closed by ShowPressureCorrectionWindow is deleted later by the event loop, when the
  // pointer already names its successor. Without the comparison the old window would clear the
  // pointer to the new one.
  if (FormPCorr == this) FormPCorr = nullptr;
}

// The returned window belongs to itself and goes away on close; FormPCorr then becomes null, but a
// copy of the pointer kept by the caller does not.
TFormPCorr* ShowPressureCorrectionWindow(QWidget* owner, const std::string& serial, const std::string& factor) {
  if (FormPCorr) FormPCorr->close();
  FormPCorr = new TFormPCorr(owner);
  FormPCorr->LabelSerNum->setText(U(serial));
  FormPCorr->LabelKP->setText(U(factor));
  if (owner) {
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    // The size has to be final before the position is worked out from it. For an owner centred at
    // (500, 400) and a window of 200 x 100, the top left corner lands at (400, 350).
    FormPCorr->adjustSize();
    FormPCorr->move(centre - QPoint(FormPCorr->width() / 2, FormPCorr->height() / 2));
  }
  FormPCorr->show();
  return FormPCorr;
}

// --- TFormSelDateTime ---

TFormSelDateTime::TFormSelDateTime(QWidget* owner) : QDialog(owner) {
  setObjectName("FormSelDateTime");
  setWindowTitle(U("Установить время"));
  auto* grid = new QGridLayout(this);
  UpDownYear = new QSpinBox(this);
  UpDownYear->setObjectName("UpDownYear");
  UpDownYear->setRange(2016, 2200);
  UpDownYear->setGroupSeparatorShown(false);
  ComboBoxMonth = new QComboBox(this);
  ComboBoxMonth->setObjectName("ComboBoxMonth");
  for (const char* m : {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь",
                        "Ноябрь", "Декабрь"}) {
    ComboBoxMonth->addItem(U(m));
  }
  MonthCalendar1 = new QCalendarWidget(this);
  MonthCalendar1->setObjectName("MonthCalendar1");
  MonthCalendar1->setFirstDayOfWeek(Qt::Sunday);
  // Without its own navigation bar the calendar is turned by the year and month fields, through
  // MoveCalendar.
  MonthCalendar1->setNavigationBarVisible(false);
  UpDownHour = new QSpinBox(this);
  UpDownHour->setObjectName("UpDownHour");
  UpDownHour->setRange(0, 23);
  UpDownMin = new QSpinBox(this);
  UpDownMin->setObjectName("UpDownMin");
  UpDownMin->setRange(0, 59);
  grid->addWidget(UpDownYear, 0, 0);
  grid->addWidget(ComboBoxMonth, 0, 1);
  grid->addWidget(MonthCalendar1, 1, 0, 1, 2);
  auto* time = new QHBoxLayout;
  time->addWidget(UpDownHour);
  time->addWidget(new QLabel(":", this));
  time->addWidget(UpDownMin);
  grid->addLayout(time, 2, 0, 1, 2);
  auto* ok = new QPushButton(U("OK"), this);
  ok->setObjectName("ButtonOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("Oтмена"), this);
  cancel->setObjectName("ButtonCancel");
  grid->addWidget(ok, 3, 0);
  grid->addWidget(cancel, 3, 1);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  const QDateTime now = QDateTime::currentDateTime();
  // A computer clock set outside the allowed years starts at the nearest limit: 2010 shows 2016.
  // The month list counts from 0, QDate from 1.
  UpDownYear->setValue(std::clamp(now.date().year(), 2016, 2200));
  ComboBoxMonth->setCurrentIndex(now.date().month() - 1);
  MonthCalendar1->setSelectedDate(now.date());
  UpDownHour->setValue(now.time().hour());
  UpDownMin->setValue(now.time().minute());
  // Called once by hand because the signals are connected only below. Connected earlier, they
  // would move the calendar while the fields are still half filled.
  MoveCalendar();
  connect(UpDownYear, &QSpinBox::valueChanged, this, [this] { MoveCalendar(); });
  connect(ComboBoxMonth, &QComboBox::currentIndexChanged, this, [this] { MoveCalendar(); });
}

// Keeps the selected day when the year or month changes, cut to the length of the new month: 31
// January becomes 28 February in 2023 and 29 February in 2024. The cut day stays, so going on to
// March gives 28 or 29, not 31.
void TFormSelDateTime::MoveCalendar() {
  const int year = UpDownYear->value();
  const int month = ComboBoxMonth->currentIndex() + 1;
  const QDate first(year, month, 1);
  const int day = std::min(MonthCalendar1->selectedDate().day(), first.daysInMonth());
  MonthCalendar1->setCurrentPage(year, month);
  MonthCalendar1->setSelectedDate(QDate(year, month, day));
}

// Day, month and year come from the calendar's selection, not from the year and month fields,
// which only steer it. The seconds are not asked for and are 0.
std::array<uint16_t, 6> TFormSelDateTime::GetDateTime() const {
  const QDate date = MonthCalendar1->selectedDate();
  return {0,
          static_cast<uint16_t>(UpDownMin->value()),
          static_cast<uint16_t>(UpDownHour->value()),
          static_cast<uint16_t>(date.day()),
          static_cast<uint16_t>(date.month()),
          static_cast<uint16_t>(date.year())};
}

// --- TSelDate ---

TSelDate::TSelDate(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("SelDate");
  setWindowTitle(U("Выбор интервала"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(U("Начало"), this), 0, 0);
  grid->addWidget(new QLabel(U("Окончание"), this), 0, 1);
  MonthCalendarFrom = new QCalendarWidget(this);
  MonthCalendarFrom->setObjectName("MonthCalendarFrom");
  MonthCalendarTo = new QCalendarWidget(this);
  MonthCalendarTo->setObjectName("MonthCalendarTo");
  grid->addWidget(MonthCalendarFrom, 1, 0);
  grid->addWidget(MonthCalendarTo, 1, 1);
  auto* ok = new QPushButton(U("ОК"), this);
  ok->setObjectName("ButtonOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("Отмена"), this);
  cancel->setObjectName("ButtonCancel");
  grid->addWidget(ok, 2, 0);
  grid->addWidget(cancel, 2, 1);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // QCalendarWidget emits this for Enter as well as for a double click. The dates of both
  // calendars are taken then, not just the one activated.
  connect(MonthCalendarFrom, &QCalendarWidget::activated, this, &QDialog::accept);
  connect(MonthCalendarTo, &QCalendarWidget::activated, this, &QDialog::accept);
}

// The cast drops the time of day: 45000.75 selects day 45000, which is 2023-03-15.
void TSelDate::SetDates(double from, double to) {
  MonthCalendarFrom->setSelectedDate(kDayZero.addDays(static_cast<qint64>(from)));
  MonthCalendarTo->setSelectedDate(kDayZero.addDays(static_cast<qint64>(to)));
}

double TSelDate::From() const { return DateToTDateTime(MonthCalendarFrom->selectedDate()); }
// Midnight at the start of the chosen last day. A caller that wants that day included has to count
// it in itself.
double TSelDate::To() const { return DateToTDateTime(MonthCalendarTo->selectedDate()); }

// --- TSelRetrans ---

TSelRetrans::TSelRetrans(QWidget* owner, const radio::RETRANS_ADDR& address, TFastIniFile* ini) : QDialog(owner) {
  setObjectName("SelRetrans");
  setWindowTitle(U("Выбор ретранслятора"));
  auto* layout = new QVBoxLayout(this);
  FrameRetrans1 = new TFrameRetrans(this, ini);
  FrameRetrans1->setObjectName("FrameRetrans1");
  layout->addWidget(FrameRetrans1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("   OK"), this);
  ok->setObjectName("ButtonOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("   Отмена"), this);
  cancel->setObjectName("ButtonCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Set last, so that the address given by the caller is what the finished frame shows.
  FrameRetrans1->SetRetransAddr(address);
}

// QDialog::accept is virtual, so the OK button connected to it arrives here. While the frame
// reports that no retransmitter is properly typed, the dialog stays open; the choice is saved on
// OK only, never on cancel.
void TSelRetrans::accept() {
  if (!FrameRetrans1->RetransTyped()) return;
  FrameRetrans1->SaveChoice();
  QDialog::accept();
}

radio::RETRANS_ADDR TSelRetrans::GetRetransAddr() const { return FrameRetrans1->GetRetransAddr(); }
