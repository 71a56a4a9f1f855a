/*
 * Builds the modal dialogs for a folder, a time interval and a single time, and carries their
 * values across the dialog seam as text. A Choose call packs the caller's value into a request for
 * RunDialog; ShowPickerDialog, on the Qt side, unpacks it, runs the matching form on local
 * variables and packs the result again. The forms hold a reference or pointers to those variables,
 * which must therefore outlive the form. Times travel in the format that TwoValues writes and
 * ReadTwoValues reads, so the two must change together.
 */
#include "foundation/ui/pickers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/widget_functions.h"

namespace {

// Day zero of the date-time values: 1899-12-31 06:00 is 1.25.
const QDateTime kDateTimeZero(QDate(1899, 12, 30), QTime(0, 0));

QDateEdit* DatePicker(QWidget* parent) {
  auto* picker = new QDateEdit(parent);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat("dd.MM.yyyy");
  return picker;
}

QTimeEdit* TimePicker(QWidget* parent) {
  auto* picker = new QTimeEdit(parent);
  picker->setDisplayFormat("HH:mm:ss");
  return picker;
}

double Combine(const QDateEdit* date, const QTimeEdit* time) {
  return foundation::ToDateTimeValue(QDateTime(date->date(), time->time()));
}

void Show(QDateEdit* date, QTimeEdit* time, double value) {
  const QDateTime at = foundation::FromDateTimeValue(value);
  date->setDate(at.date());
  time->setTime(at.time());
}

// The values of a date/time answer as text, with a point whatever the locale.
std::string TwoValues(double a, double b) { return foundation::CFormat("%.12f %.12f", a, b); }

// A number that cannot be read leaves its variable as it was: empty text changes neither, a lone
// number changes only `a`.
void ReadTwoValues(const std::string& text, double& a, double& b) {
  char* end = nullptr;
  const double first = foundation::CStrtod(text.c_str(), &end);
  if (end == text.c_str()) return;
  a = first;
  const char* rest = end;
  const double second = foundation::CStrtod(rest, &end);
  if (end != rest) b = second;
}

}  // namespace

const char* const foundation::kTimePresetTexts[6] = {"Текущие сутки",     "Предыдущие сутки", "Текущая неделя",
                                                     "Предыдущая неделя", "Текущий месяц",    "Текущий год"};

void foundation::PresetInterval(TimePreset preset, const QDateTime& now, QDateTime& start, QDateTime& end) {
  const QDate today = now.date();
  // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days and a
  // Sunday 6.
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  auto at = [](QDate date) { return QDateTime(date, QTime(0, 0)); };
  // Finished periods end at the midnight that begins the next one, running periods end at `now`.
  // On Wednesday 15 May 2024 the last week is 6 May 00:00 to 13 May 00:00.
  switch (preset) {
    case TimePreset::kToday: start = at(today); end = now; break;
    case TimePreset::kYesterday: start = at(today.addDays(-1)); end = at(today); break;
    case TimePreset::kThisWeek: start = at(monday); end = now; break;
    case TimePreset::kLastWeek: start = at(monday.addDays(-7)); end = at(monday); break;
    case TimePreset::kThisMonth: start = at(QDate(today.year(), today.month(), 1)); end = now; break;
    case TimePreset::kThisYear: start = at(QDate(today.year(), 1, 1)); end = now; break;
  }
}

double foundation::ToDateTimeValue(const QDateTime& time) {
  const qint64 days = kDateTimeZero.date().daysTo(time.date());
  return static_cast<double>(days) + time.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime foundation::FromDateTimeValue(double value) {
  // Rounding down keeps the time of day positive before day zero too: -0.25 gives day -1 and 0.75,
  // which is 1899-12-29 18:00, matching ToDateTimeValue.
  const double days = std::floor(value);
  const int msecs = static_cast<int>(std::lround((value - days) * 86400000.0));
  // Adding the milliseconds to midnight lets a fraction that rounds up to a full 86400000 carry
  // into the next day.
  return QDateTime(kDateTimeZero.date().addDays(static_cast<qint64>(days)), QTime(0, 0)).addMSecs(msecs);
}

TDirForm::TDirForm(QWidget* owner, std::string& path) : QDialog(owner), path_(path) {
  setObjectName("DirForm");
  setWindowTitle(QString::fromUtf8("Выберите папку..."));
  setMinimumWidth(400);
  DriveComboBox = new QComboBox(this);
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady()) DriveComboBox->addItem(volume.rootPath());
  // The root is offered even when the list of ready volumes lacks it.
  if (DriveComboBox->findText("/") < 0) DriveComboBox->insertItem(0, "/");
  icons_ = new QFileIconProvider;
  model_ = new QFileSystemModel(this);
  model_->setIconProvider(icons_);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath("/");
  DirectoryListBox = new QTreeView(this);
  DirectoryListBox->setModel(model_);
  DirectoryListBox->setIconSize(QSize(16, 16));
  // Only column 0, the name, stays visible.
  for (int column = 1; column < model_->columnCount(); ++column) DirectoryListBox->hideColumn(column);
  DirectoryListBox->header()->hide();
  // With stretching off, the column follows its contents, so long or deeply nested names scroll
  // sideways instead of being cut.
  DirectoryListBox->header()->setStretchLastSection(false);
  DirectoryListBox->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  DirLabel = new QLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DirLabel);
  layout->addWidget(DirectoryListBox, 1);
  layout->addWidget(DriveComboBox);
  layout->addLayout(foundation::OkCancelRow(this, OKButton, CancelButton, "О&тменить"));
  // The label doubles as the form's state: Folder() returns its text, so each move in the list
  // must update it.
  connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { DirLabel->setText(model_->filePath(index)); });
  // textActivated comes only from the operator's choice, not from changes made in code.
  connect(DriveComboBox, &QComboBox::textActivated, this, [this](const QString& root) { SetFolder(root); });
  // The caller's path is written on OK alone; after a cancel it still holds the starting folder.
  connect(this, &QDialog::accepted, this, [this] { path_ = Folder().toStdString(); });
  const QString start = QString::fromStdString(path);
  if (!start.isEmpty() && QDir(start).exists())
    SetFolder(QDir(start).absolutePath());
  else {
    ShowErrorMessage("Папка \"%s\" не существует!", path.c_str());
    SetFolder(QDir::currentPath());
  }
}

// The model is a child of the dialog and would otherwise be deleted after this body, when the icon
// provider is already gone. So the view lets go of the model, the model is deleted, and the
// provider, which has no parent, comes last.
TDirForm::~TDirForm() {
  DirectoryListBox->setModel(nullptr);
  delete model_;
  delete icons_;
}

QString TDirForm::Folder() const { return DirLabel->text(); }

void TDirForm::SetFolder(const QString& folder) {
  const QModelIndex index = model_->index(folder);
  DirectoryListBox->setCurrentIndex(index);
  DirectoryListBox->scrollTo(index);
  // Set directly as well, because currentChanged does not fire when the index stays the same, and
  // an index the model cannot find would leave an empty path in the label.
  DirLabel->setText(folder);
}

TTimeForm::TTimeForm(QWidget* owner, double* start, double* end) : QDialog(owner), start_(start), end_(end) {
  setObjectName("TimeForm");
  setWindowTitle(QString::fromUtf8("Интервал времени"));
  StartDatePicker = DatePicker(this);
  StartTimePicker = TimePicker(this);
  EndDatePicker = DatePicker(this);
  EndTimePicker = TimePicker(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QString::fromUtf8("Начало:"), this), 0, 0);
  grid->addWidget(StartDatePicker, 0, 1);
  grid->addWidget(StartTimePicker, 0, 2);
  grid->addWidget(new QLabel(QString::fromUtf8("Конец:"), this), 1, 0);
  grid->addWidget(EndDatePicker, 1, 1);
  grid->addWidget(EndTimePicker, 1, 2);
  auto* presets = new QGridLayout;
  // The index ties together the button, its text and the TimePreset value, so all three must keep
  // one order. The buttons fill two columns: i = 3 lands in row 1, column 1.
  for (int i = 0; i < 6; ++i) {
    PresetButtons[i] = new QPushButton(QString::fromUtf8(foundation::kTimePresetTexts[i]), this);
    PresetButtons[i]->setFlat(true);
    presets->addWidget(PresetButtons[i], i / 2, i % 2);
    connect(PresetButtons[i], &QPushButton::clicked, this, [this, i] {
      QDateTime from, to;
      foundation::PresetInterval(static_cast<foundation::TimePreset>(i), QDateTime::currentDateTime(), from, to);
      *start_ = foundation::ToDateTimeValue(from);
      *end_ = foundation::ToDateTimeValue(to);
      // The pickers must follow the new values, since OK reads the interval back from them.
      ShowValues();
    });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(presets);
  layout->addLayout(foundation::OkCancelRow(this, OKButton, CancelButton, "&Отмена"));
  connect(this, &QDialog::accepted, this, [this] {
    *start_ = Combine(StartDatePicker, StartTimePicker);
    *end_ = Combine(EndDatePicker, EndTimePicker);
  });
  // Needs all four pickers to exist already.
  ShowValues();
}

void TTimeForm::ShowValues() {
  Show(StartDatePicker, StartTimePicker, *start_);
  Show(EndDatePicker, EndTimePicker, *end_);
}

TOneTimeForm::TOneTimeForm(QWidget* owner, double* value) : QDialog(owner), value_(value) {
  setObjectName("OneTimeForm");
  setWindowTitle(QString::fromUtf8("Время"));
  StartDatePicker = DatePicker(this);
  StartTimePicker = TimePicker(this);
  NowButton = new QPushButton(QString::fromUtf8("Текущее"), this);
  NowButton->setFlat(true);
  auto* row = new QHBoxLayout;
  row->addWidget(StartDatePicker);
  row->addWidget(StartTimePicker);
  row->addWidget(NowButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(foundation::OkCancelRow(this, OKButton, CancelButton, "&Отмена"));
  // Unlike the interval's presets, this changes only the pickers; the caller's value waits for OK.
  connect(NowButton, &QPushButton::clicked, this, [this] {
    Show(StartDatePicker, StartTimePicker, foundation::ToDateTimeValue(QDateTime::currentDateTime()));
  });
  connect(this, &QDialog::accepted, this, [this] { *value_ = Combine(StartDatePicker, StartTimePicker); });
  Show(StartDatePicker, StartTimePicker, *value_);
}

DialogAnswer foundation::ShowPickerDialog(const DialogRequest& request) {
  DialogAnswer answer;
  if (request.kind == "folder") {
    std::string path = request.value;
    TDirForm form(nullptr, path);
    answer.button = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    answer.value = path;
  } else if (request.kind == "interval") {
    double start = 0, end = 0;
    // Unreadable text leaves both values at 0, so the form opens at 1899-12-30 00:00.
    ReadTwoValues(request.value, start, end);
    TTimeForm form(nullptr, &start, &end);
    answer.button = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // The values go back on a cancel too, because a preset may already have changed them.
    answer.value = TwoValues(start, end);
  } else {
    double value = foundation::CStrtod(request.value.c_str(), nullptr);
    TOneTimeForm form(nullptr, &value);
    answer.button = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // The second number is only filler to keep the common format; ChooseTime reads the first and
    // stops at the space.
    answer.value = TwoValues(value, 0);
  }
  return answer;
}

bool foundation::ChooseFolder(std::string& path) {
  DialogRequest request;
  request.kind = "folder";
  request.caption = "Выберите папку...";
  request.value = path;
  request.flags = MB_OKCANCEL;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  path = answer.value;
  return true;
}

bool foundation::ChooseInterval(double& start, double& end) {
  DialogRequest request;
  request.kind = "interval";
  request.caption = "Интервал времени";
  request.value = TwoValues(start, end);
  request.flags = MB_OKCANCEL;
  const DialogAnswer answer = foundation::RunDialog(request);
  // Read before the button is checked, so that a preset's values reach the caller even on a
  // cancel. An answer without numbers leaves `start` and `end` alone.
  ReadTwoValues(answer.value, start, end);
  return answer.button == IDOK;
}

bool foundation::ChooseTime(double& value) {
  DialogRequest request;
  request.kind = "time";
  request.caption = "Время";
  request.value = TwoValues(value, 0);
  request.flags = MB_OKCANCEL;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  // On OK the first number replaces the value; on a cancel the line above has already returned.
  value = foundation::CStrtod(answer.value.c_str(), nullptr);
  return true;
}
