/*
 * Collects the texts for one meter's report in a dialog and keeps them in the IREPORT section of
 * ParamsIni. The table kReportFields ties each ini key to an edit, and both directions use it:
 * FormCreate fills edits from it, ButtonOkClick writes them back. Storing happens only on OK,
 * before the dialog closes, so the values can be read from ParamsIni afterwards. The date is the
 * exception: it is written, but set to today on each opening instead of being read.
 */
#include "gasstand/ui/individual_report.h"

#include <QBoxLayout>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <limits>

#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"

namespace gasstand_ui {

using foundation::U;

namespace {

constexpr const char* kReportSection = "IREPORT";

struct ReportField {
  const char* key;
  // A pointer to member, so that one constant table serves whichever window instance it is applied
  // to.
  QLineEdit* TFormIndividualReport::*edit;
  // Text used when the key is missing. Null marks a field that FormCreate does not load, although
  // OK still writes it.
  const char* fallback;
};

// In the order they are written.
const ReportField kReportFields[] = {
    {"Num", &TFormIndividualReport::EditNumber, "1"},
    {"Owner", &TFormIndividualReport::EditOwner, ""},
    {"Org", &TFormIndividualReport::EditOrg, "ЗАО Велторман"},
    {"PovOrg", &TFormIndividualReport::EditPovOrg, "ЗАО Велторман"},
    {"Met", &TFormIndividualReport::EditMetod, "ГОСТ"},
    {"Pr1", &TFormIndividualReport::EditPrib1, ""},
    {"Pr2", &TFormIndividualReport::EditPrib2, ""},
    {"Pr3", &TFormIndividualReport::EditPrib3, ""},
    {"Rmax", &TFormIndividualReport::EditRashodQmax, ""},
    {"Rmid", &TFormIndividualReport::EditRashodQmid, ""},
    {"Rmin", &TFormIndividualReport::EditRashodQmin, ""},
    {"Lmax", &TFormIndividualReport::EditLostMax, ""},
    {"Lmid", &TFormIndividualReport::EditLostMid, ""},
    {"Lmin", &TFormIndividualReport::EditLostMin, ""},
    {"Fio", &TFormIndividualReport::EditFio, ""},
    {"Day", &TFormIndividualReport::EditDay, nullptr},
    {"Month", &TFormIndividualReport::EditMonth, nullptr},
    {"Year", &TFormIndividualReport::EditYear, nullptr},
};

}  // namespace

TFormIndividualReport::TFormIndividualReport(QWidget* owner) : QDialog(owner) {
  setObjectName("FormIndividualReport");
  setWindowTitle(U("Сведения для индивидуального отчёта по счётчику"));
  resize(627, 434);
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  outer->addLayout(grid);
  // Shared by the lambdas below by reference; whoever completes a grid row increments it, so the
  // call order is the order on screen.
  int row = 0;
  const auto edit = [&](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  // The target is a reference to the member pointer, so one call both creates the edit and sets
  // the field. The edit spans columns 1 to 3.
  const auto line = [&](const char* label, QLineEdit*& target, const char* name) {
    grid->addWidget(new QLabel(U(label), this), row, 0);
    target = edit(name);
    grid->addWidget(target, row++, 1, 1, 3);
  };
  grid->addWidget(new QLabel(U("Протокол поверки №"), this), row, 0);
  EditNumber = edit("EditNumber");
  grid->addWidget(EditNumber, row, 1);
  ButtonNextNum = new QPushButton(U("Следующий"), this);
  ButtonNextNum->setObjectName("ButtonNextNum");
  grid->addWidget(ButtonNextNum, row++, 2);
  line("Сведения о владельце счётчика", EditOwner, "EditOwner");
  line("Предприятие-изготовитель", EditOrg, "EditOrg");
  line("Предприятие-поверитель", EditPovOrg, "EditPovOrg");
  line("Сведения о методике поверки", EditMetod, "EditMetod");
  grid->addWidget(new QLabel(U("Эталонные средства измерений"), this), row++, 0);
  line("1.", EditPrib1, "EditPrib1");
  line("2.", EditPrib2, "EditPrib2");
  line("3.", EditPrib3, "EditPrib3");
  const auto triple = [&](const char* label, QLineEdit*& a, const char* na, QLineEdit*& b, const char* nb,
                          QLineEdit*& c, const char* nc) {
    grid->addWidget(new QLabel(U(label), this), row, 0);
    auto* box = new QHBoxLayout;
    // The tuples carry addresses of the member pointers, because the loop variable is a copy;
    // writing through *target reaches the real field.
    for (auto [target, name, caption] : {std::tuple{&a, na, "Qmax"}, std::tuple{&b, nb, "Qmid"}, std::tuple{&c, nc, "Qmin"}}) {
      box->addWidget(new QLabel(U(caption), this));
      *target = edit(name);
      box->addWidget(*target);
    }
    grid->addLayout(box, row++, 1, 1, 3);
  };
  triple("Расход, м3/ч", EditRashodQmax, "EditRashodQmax", EditRashodQmid, "EditRashodQmid", EditRashodQmin,
         "EditRashodQmin");
  triple("Потеря давления на счётчике, Па", EditLostMax, "EditLostMax", EditLostMid, "EditLostMid", EditLostMin,
         "EditLostMin");
  line("Ф.И.О., должность", EditFio, "EditFio");
  grid->addWidget(new QLabel(U("Дата"), this), row, 0);
  auto* date = new QHBoxLayout;
  EditDay = edit("EditDay");
  EditMonth = edit("EditMonth");
  EditYear = edit("EditYear");
  for (QLineEdit* e : {EditDay, EditMonth, EditYear}) date->addWidget(e);
  grid->addLayout(date, row++, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtonOk = new QPushButton(U("OK"), this);
  ButtonOk->setObjectName("ButtonOk");
  // Enter in an edit therefore acts as OK.
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  outer->addStretch();
  outer->addLayout(buttons);
  connect(ButtonNextNum, &QPushButton::clicked, this, [this] { ButtonNextNumClick(); });
  connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  // OK ends with 1 and this with 2, while Esc and the close box give Qt's 0. A caller has to
  // compare with 1; testing for non-zero would take Cancel for OK.
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
  FormCreate();
}

void TFormIndividualReport::FormCreate() {
  LoadFormParams(this);
  for (const ReportField& f : kReportFields) {
    if (!f.fallback) continue;
    const std::string text = ParamsIni ? ParamsIni->ReadString(kReportSection, f.key, f.fallback) : f.fallback;
    (this->*f.edit)->setText(U(text));
  }
  // The date always starts at today's.
  const QDate today = QDate::currentDate();
  EditDay->setText(today.toString("dd"));
  // The month is a short name in the system's language, not a number, while the day has two
  // digits: the 5th gives "05".
  EditMonth->setText(QLocale::system().monthName(today.month(), QLocale::ShortFormat));
  EditYear->setText(today.toString("yyyy"));
}

void TFormIndividualReport::ButtonNextNumClick() {
  // The upper limit leaves room for the + 1: 2147483646 still becomes 2147483647, the largest
  // int32_t. An entry of 0 is below the range, so the edit stays as it is. The new number reaches
  // the ini file only with OK.
  const std::optional<int64_t> n =
      foundation::ReadFieldInteger(EditNumber->text().toStdString(), 1, std::numeric_limits<int32_t>::max() - 1);
  if (n) EditNumber->setText(QString::number(*n + 1));
}

void TFormIndividualReport::ButtonOkClick() {
  SaveFormParams(this);
  if (ParamsIni)
    for (const ReportField& f : kReportFields)
      ParamsIni->WriteString(kReportSection, f.key, (this->*f.edit)->text().toStdString());
  done(1);
}

}  // namespace gasstand_ui
