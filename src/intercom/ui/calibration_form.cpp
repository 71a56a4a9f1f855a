/*
 * Takes the user through two steps: a series of test runs whose values fill a grid, then a level
 * worked out from each row's mean. ButtonStartClick begins the series and calls run_ for the first
 * test. Each result has to be handed back to OnTestResult, which writes it into the grid and calls
 * run_ again while the series lasts. ButtonAssignClick then fills Levels and enables OK, so Levels
 * is ready once the dialog is accepted. Calibration keeps the run counter and the values, while
 * flags_ fixes the number of rows and their first colours.
 */
#include "intercom/ui/calibration_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "intercom/ui/unit_tabs.h"

using foundation::U;

TFormTkKalib* FormTkKalib = nullptr;

namespace {

constexpr const char* kKalibSection = "FormTkKalib";

// Without a ParamsIni object the fallback is returned, so the window still opens with its default
// numbers.
int IniInt(const char* key, int fallback) {
  return ParamsIni ? ParamsIni->ReadInteger(kKalibSection, key, fallback) : fallback;
}

void MessageBoxCaption(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONERROR);
}

// A typed count or percentage limited to [min, max] and written back; nullopt
// (after the refusal's box) for a text that is no number.
std::optional<int> ReadLimited(QLineEdit* edit, int min, int max) {
  const std::string text = edit->text().toStdString();
  // The parse range is far wider than [min, max], so a number just outside the limits is
  // corrected, not refused: with limits 1 and 200 a typed 500 becomes 200 and a 0 becomes 1.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, -1000000, 1000000, false);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, min, max), MB_OK | MB_ICONERROR);
    return std::nullopt;
  }
  const int limited = static_cast<int>(std::clamp<int64_t>(*value, min, max));
  edit->setText(QString::number(limited));
  return limited;
}

}  // namespace

// ButtonAssign and ButtonOK start disabled because each depends on the step before it: the first
// on a finished series, the second on computed Levels.
TFormTkKalib::TFormTkKalib(QWidget* owner, int level_column, std::vector<uint8_t> flags,
                           std::function<void(uint8_t)> run)
    : QDialog(owner), Calibration(level_column), flags_(std::move(flags)), run_(std::move(run)) {
  setObjectName("FormTkKalib");
  setWindowTitle(U("Автоматическая калибровка уровня"));
  resize(640, 480);
  auto* root = new QVBoxLayout(this);
  PanelHdr = new QLabel(U(Calibration.Header()), this);
  PanelHdr->setObjectName("PanelHdr");
  PanelHdr->setAlignment(Qt::AlignCenter);
  root->addWidget(PanelHdr);
  auto* step1 = new QHBoxLayout;
  step1->addWidget(new QLabel(U("1. Провести"), this));
  EditNum = new QLineEdit(this);
  EditNum->setObjectName("EditNum");
  step1->addWidget(EditNum);
  step1->addWidget(new QLabel(U("проверок"), this));
  ButtonStart = new QPushButton(U("Выполнить"), this);
  ButtonStart->setObjectName("ButtonStart");
  step1->addWidget(ButtonStart);
  root->addLayout(step1);
  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setItemDelegate(MakeRowColourGridDelegate(StringGrid1));
  StringGrid1->verticalHeader()->hide();
  foundation::KeepColumnsFitted(StringGrid1);
  root->addWidget(StringGrid1, 1);
  auto* step2 = new QHBoxLayout;
  step2->addWidget(new QLabel(U("2. Рассчитать пороговый уровень как "), this));
  EditProc = new QLineEdit(this);
  EditProc->setObjectName("EditProc");
  step2->addWidget(EditProc);
  step2->addWidget(new QLabel(U("% от среднего значения"), this));
  ButtonAssign = new QPushButton(U("Выполнить"), this);
  ButtonAssign->setObjectName("ButtonAssign");
  ButtonAssign->setEnabled(false);
  step2->addWidget(ButtonAssign);
  root->addLayout(step2);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setEnabled(false);
  ButtonCancel = new QPushButton(U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  bottom->addWidget(ButtonOK);
  bottom->addSpacing(16);
  bottom->addWidget(ButtonCancel);
  bottom->addStretch(1);
  root->addLayout(bottom);
  connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
  connect(ButtonAssign, &QPushButton::clicked, this, [this] { ButtonAssignClick(); });
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  LoadFormParams(this);
  // Stored numbers are clamped as typed ones are, since the ini can hold any value: a stored Num
  // of 0 gives 1.
  EditNum->setText(QString::number(std::clamp(IniInt("Num", 20), 1, 200)));
  int percent = std::clamp(IniInt("Proc", 50), 10, 100);
  // Level column 2 has its own key and a range from 100 up, so its level is at least the mean; the
  // other columns use "Proc" and stay at or below 100 %.
  if (level_column == 2) percent = std::clamp(IniInt("Proc2", 200), 100, 1000);
  EditProc->setText(QString::number(percent));
  FillRows();
  FormTkKalib = this;
}

// Both accept and reject come through here, so the placement is saved for OK and for Cancel.
void TFormTkKalib::done(int result) {
  SaveFormParams(this);
  QDialog::done(result);
}

TFormTkKalib::~TFormTkKalib() {
  // The check keeps the pointer of a newer window intact if this one is destroyed after that one
  // was opened.
  if (FormTkKalib == this) FormTkKalib = nullptr;
}

void TFormTkKalib::Colour(int row, int r, int g, int b) {
  for (int c = 0; c < StringGrid1->columnCount(); ++c) {
    QTableWidgetItem* item = StringGrid1->item(row, c);
    // A QTableWidget cell has no item until one is set, so a missing one is created before it is
    // coloured.
    if (!item) StringGrid1->setItem(row, c, item = new QTableWidgetItem);
    item->setBackground(QColor(r, g, b));
  }
}

// Rebuilds the grid for the current number of runs and replaces every cell, which also wipes the
// values of the previous series.
void TFormTkKalib::FillRows() {
  const int runs = Calibration.runs();
  // The four extra columns are number, type, mean and level. With 20 runs there are 24: 0 and 1
  // lead, 2 to 21 hold the runs, 22 the mean and 23 the level.
  StringGrid1->setColumnCount(runs + 4);
  QStringList headers{U("№"), U("Тип")};
  for (int i = 1; i <= runs; ++i) headers << QString::number(i);
  headers << U("Сред.") << U("Ур.");
  StringGrid1->setHorizontalHeaderLabels(headers);
  StringGrid1->setRowCount(static_cast<int>(flags_.size()));
  for (int i = 0; i < static_cast<int>(flags_.size()); ++i) {
    for (int c = 0; c < StringGrid1->columnCount(); ++c) StringGrid1->setItem(i, c, new QTableWidgetItem);
    StringGrid1->item(i, 0)->setText(QString::number(i + 1));
    StringGrid1->item(i, 1)->setText(U(flags_[static_cast<size_t>(i)] & 0x80 ? "ВТИ" : "ЛЗИ"));
    // The first row is white whatever its flags; the others start green if bit 5 is set and pink
    // if not.
    if (i == 0)
      Colour(i, 255, 255, 255);
    else if (flags_[static_cast<size_t>(i)] & 0x20)
      Colour(i, 213, 255, 213);
    else
      Colour(i, 255, 221, 221);
  }
  // The columns as wide as their heads and texts (a run's column holds a
  // level of a few digits); the results read widen them.
  foundation::ColumnsFromContents(StringGrid1);
}

void TFormTkKalib::ButtonStartClick() {
  const std::optional<int> runs = ReadLimited(EditNum, 1, 200);
  if (!runs) return;
  if (ParamsIni) ParamsIni->WriteInteger(kKalibSection, "Num", *runs);
  // Disabled until the series ends or fails, so a second series cannot start between two results.
  ButtonStart->setEnabled(false);
  Calibration.Start(*runs);
  // Has to follow Start, whose run count sets the columns, and precede run_, because OnTestResult
  // writes into the cells made here.
  FillRows();
  if (run_) run_(Calibration.code());
}

void TFormTkKalib::OnTestResult(const uint8_t (&record)[57], bool ok) {
  // Read before Calibration.OnTestResult, which may move on to the next run; the value belongs in
  // this run's column.
  const int run = Calibration.run();
  switch (Calibration.OnTestResult(record, ok)) {
    case intercom::VtiCalibration::Outcome::kFailed:
      MessageBoxCaption("Сообщение", "При выполнении тест-контроля произошла ошибка...");
      // A failed test ends the series: run_ is not called again, and the user may start over.
      ButtonStart->setEnabled(true);
      return;
    case intercom::VtiCalibration::Outcome::kWrongCode:
      MessageBoxCaption("Сообщение", "Ошибка тест-контроля ...");
      ButtonStart->setEnabled(true);
      return;
    case intercom::VtiCalibration::Outcome::kIgnored: return;
    case intercom::VtiCalibration::Outcome::kNextRun:
    case intercom::VtiCalibration::Outcome::kDone: break;
  }
  // The record has 57 bytes and the values begin at byte 3, so at most 54 fit whatever count byte
  // 2 gives.
  const int n = std::min<int>(record[2], 54);
  const int mean_column = Calibration.runs() + 2;
  for (int k = 0; k < n && k < StringGrid1->rowCount(); ++k) {
    const uint8_t v = record[3 + k];
    if (v == intercom::kVtiNotTested) {
      Colour(k, 255, 255, 255);
      continue;
    }
    if (v == intercom::kVtiUnavailable) {
      Colour(k, 255, 221, 221);
      continue;
    }
    Colour(k, 213, 255, 213);
    // Column 2 is headed "1", so run 0 lands there. The mean beside it is refreshed after each
    // run, not only at the end.
    StringGrid1->item(k, run + 2)->setText(QString::number(v));
    StringGrid1->item(k, mean_column)->setText(QString::number(Calibration.Mean(k)));
  }
  if (Calibration.Running()) {
    if (run_) run_(Calibration.code());
    return;
  }
  // Reached only when the series is complete, so the mean is taken over all the runs asked for.
  ButtonStart->setEnabled(true);
  ButtonAssign->setEnabled(true);
}

void TFormTkKalib::ButtonAssignClick() {
  if (Calibration.runs() < 1) return;
  const std::optional<int> percent = ReadLimited(EditProc, Calibration.PercentMin(), Calibration.PercentMax());
  if (!percent) return;
  if (ParamsIni) ParamsIni->WriteInteger(kKalibSection, Calibration.PercentKey(), *percent);
  Levels = Calibration.Levels(*percent, flags_);
  // This is the last grid column, runs + 3, not the constructor's level_column. A negative level
  // leaves the cell blank.
  const int level_column = Calibration.runs() + 3;
  for (int i = 0; i < StringGrid1->rowCount() && i < static_cast<int>(Levels.size()); ++i)
    StringGrid1->item(i, level_column)->setText(Levels[static_cast<size_t>(i)] >= 0
                                                    ? QString::number(Levels[static_cast<size_t>(i)])
                                                    : QString());
  ButtonOK->setEnabled(true);
}
