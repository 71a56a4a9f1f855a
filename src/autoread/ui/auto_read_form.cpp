/*
 * Lets the operator pick a job, start it at once or at a set time, stop it and go on with what is
 * left. Each way of starting only posts WM_AVTOREAD_RUN; event() receives it and calls RunJob,
 * which stays inside runner_ until the run ends. Meanwhile runner_ calls back through the
 * RunnerView methods, and ProcessMessages lets clicks and timer ticks in, so the handlers can run
 * in the middle of a run. The settings are loaded in the constructor and saved in the destructor.
 */
#include "autoread/ui/auto_read_form.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "autoread/ui/autoread_windows.h"
#include "autoread/ui/zadan_forms.h"
#include "autoread/zadan.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "foundation/window_message.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/operator_log.h"
#include "site/controller_records.h"
#include "site/site_list.h"

namespace {

QPushButton* Button(QWidget* owner, const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(QString::fromUtf8(caption), owner);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

// Gives the place counted from 1, the name and the number of sites in use: index 0 with the name X
// and 3 sites gives "1. X [3]".
QString JobItemText(int index) {
  const SZadan& job = ZadanJobs[static_cast<size_t>(index)];
  return QString::fromStdString(std::to_string(index + 1) + ". " + autoread::ZadanName(job) + " [" +
                                std::to_string(CountZadanSites(job, SiteCount)) + "]");
}

}  // namespace

TAvtoReadForm::TAvtoReadForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("TAvtoReadForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Автосчитывание"));
  clock_ = [] { return QTime::currentTime(); };

  JobGroup = new QGroupBox(QString::fromUtf8("Задание"), this);
  JobBox = new QComboBox(JobGroup);
  JobBox->setObjectName(QStringLiteral("JobBox"));
  JobBox->setMinimumWidth(280);
  EditJobButton = Button(JobGroup, "EditJobButton", "...", "Редактировать текущее задание");
  EditJobButton->setMaximumWidth(32);
  auto* job_row = new QHBoxLayout(JobGroup);
  job_row->addWidget(JobBox, 1);
  job_row->addWidget(EditJobButton);

  TimePicker = new QTimeEdit(this);
  TimePicker->setObjectName(QStringLiteral("TimePicker"));
  TimePicker->setDisplayFormat(QStringLiteral("HH:mm"));
  TimedButton = Button(this, "TimedButton", "В&ыполнить в...",
                       "Утопите кнопку для включения отложенного выполнения задания");
  TimedButton->setCheckable(true);
  RunNowButton = Button(this, "RunNowButton", "&Выполнить немедленно", "Выполнить выбранное задание немедленно");
  StopButton = Button(this, "StopButton", "&Прервать выполнение", "Прервать выполнение задания...");
  RestButton = Button(this, "RestButton", "&Дочитать", "Дочитать оставшиеся объекты");
  RestButton->setEnabled(false);
  AttemptsEdit = new QSpinBox(this);
  AttemptsEdit->setObjectName(QStringLiteral("AttemptsEdit"));
  AttemptsEdit->setRange(1, 10000);
  AttemptsEdit->setSingleStep(5);
  auto* attempts_label = new QLabel(QString::fromUtf8("Попыток"), this);
  attempts_label->setBuddy(AttemptsEdit);

  ProgressGroup = new QGroupBox(QString::fromUtf8("Ход выполнения задания"), this);
  ProgressList = new QListWidget(ProgressGroup);
  ProgressList->setObjectName(QStringLiteral("ProgressList"));
  (new QVBoxLayout(ProgressGroup))->addWidget(ProgressList);
  CloseButton = Button(this, "CloseButton", "&Закрыть", "Закрыть окно автосчитывания");

  auto* controls = new QGridLayout;
  controls->addWidget(JobGroup, 0, 0, 1, 4);
  controls->addWidget(TimePicker, 1, 0);
  controls->addWidget(TimedButton, 1, 1);
  controls->addWidget(attempts_label, 1, 2, Qt::AlignRight);
  controls->addWidget(AttemptsEdit, 1, 3);
  controls->addWidget(RunNowButton, 2, 0, 1, 2);
  controls->addWidget(StopButton, 2, 2, 1, 2);
  controls->addWidget(RestButton, 3, 0, 1, 4);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(ProgressGroup, 1);
  layout->addLayout(bottom);
  resize(560, 520);

  connect(RunNowButton, &QPushButton::clicked, this, &TAvtoReadForm::RunNowClick);
  connect(RestButton, &QPushButton::clicked, this, &TAvtoReadForm::RestClick);
  connect(StopButton, &QPushButton::clicked, this, &TAvtoReadForm::StopClick);
  connect(EditJobButton, &QPushButton::clicked, this, &TAvtoReadForm::EditJobClick);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

  // The box is filled first, since the kept job index is checked against its count below.
  FillJobBox();
  // The selected job, the set time and the attempts. A damaged one keeps
  // what the window shows without it: the first job, 00:00 (a time with a
  // damaged hour or minute is no time at all) and the least attempts.
  int32_t params[kAvtoReadWindowParams] = {0, -1, -1, 0};
  LoadFormParams(this, params, kAvtoReadWindowParams, kAvtoReadWindowParamRanges);
  if (params[0] >= 0 && params[0] < JobBox->count()) JobBox->setCurrentIndex(params[0]);
  // Kept values 7 and 30 give 07:30, while -1 and 30 give 00:00.
  TimePicker->setTime(params[1] <= 23 && params[1] >= 0 && params[2] >= 0 && params[2] < 60
                          ? QTime(params[1], params[2])
                          : QTime(0, 0));
  // The least attempts come from the box's own range: the preset 0 becomes 1.
  AttemptsEdit->setValue(params[3]);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, &TAvtoReadForm::TimerTick);
  Timer->start();
}

// Closing the window deletes it and so leads here. The child widgets still exist while this body
// runs, so their values can be read. The order (job, hour, minute, attempts) must stay that of the
// constructor.
TAvtoReadForm::~TAvtoReadForm() {
  const QTime set = TimePicker->time();
  const int32_t params[4] = {JobBox->currentIndex(), set.hour(), set.minute(), AttemptsEdit->value()};
  SaveFormParams(this, params, 4);
}

void TAvtoReadForm::SetClock(std::function<QTime()> clock) { clock_ = std::move(clock); }

// Clearing the box loses the selection and the first item added becomes current, so the index is
// put back at the end; -1 restores the state without a selection.
void TAvtoReadForm::FillJobBox() {
  const int selected = JobBox->currentIndex();
  JobBox->clear();
  for (int i = 0; i < kZadanCount; ++i) JobBox->addItem(JobItemText(i));
  JobBox->setCurrentIndex(selected);
}

void TAvtoReadForm::RunNowClick() {
  const int job = JobBox->currentIndex();
  if (job < 0) {
    AddLine("Задание не выбрано !");
    return;
  }
  // Cleared before the message is posted, so an earlier stop does not end the new run.
  AvtoReadStopRequest = false;
  foundation::PostWindowMessage(this, WM_AVTOREAD_RUN, job, 0);
  LogOperator("Выполнить автосчитывание");
}

void TAvtoReadForm::RestClick() {
  AvtoReadStopRequest = false;
  foundation::PostWindowMessage(this, WM_AVTOREAD_RUN, JobBox->currentIndex(), 1);
  LogOperator("Выполнить дочитывание");
}

// Only raises the flag; the run goes on until the runner looks at it.
void TAvtoReadForm::StopClick() {
  AvtoReadStopRequest = true;
  AddLine("Прерывание текущей операции - ждите...");
  LogOperator("Прервать текущую операцию");
}

void TAvtoReadForm::EditJobClick() {
  const int job = JobBox->currentIndex();
  if (job < 0 || job >= kZadanCount) return;
  // The editor changes the record in ZadanJobs itself, and only on OK, so Cancel needs no undoing.
  // Files are numbered from 1: index 0 goes with file 1.
  TZadanForm editor(this, ZadanJobs[static_cast<size_t>(job)], autoread::ListedSites());
  if (foundation::ExecModal(editor) != QDialog::Accepted) return;
  SaveZadan(ZadanJobs[static_cast<size_t>(job)], autoread::ZadanFilePath(job + 1));
  JobBox->setItemText(job, JobItemText(job));
  JobBox->setCurrentIndex(job);
}

void TAvtoReadForm::TimerTick() {
  // A timed start does not break into another window's exchange: while the
  // current connection is busy the tick is skipped, and the start stays
  // armed for the first tick after it.
  if (CurrentConnection != nullptr && CurrentConnection->busy()) return;
  // Both times are whole seconds since midnight: 07:30 is 27000000 ms, so 27000.
  const int now = clock_().msecsSinceStartOfDay() / 1000;
  const int set = TimePicker->time().msecsSinceStartOfDay() / 1000;
  const int job = JobBox->currentIndex();
  // Called even with the button up or no job selected, as Tick keeps its armed state from one call
  // to the next.
  if (timed_start_.Tick(now, set, TimedButton->isChecked(), job >= 0)) {
    foundation::PostWindowMessage(this, WM_AVTOREAD_RUN, job, 0);
    LogOperator("Выполнить отложенное автосчитывание");
  }
}

// A second request can be delivered from ProcessMessages while the first run is still inside
// runner_. It is dropped here, not queued; without this check the nested call would come back with
// kIgnored and enable RunNowButton in the middle of the first run.
void TAvtoReadForm::RunJob(int job_index, bool rest) {
  if (AvtoReadRunning) return;
  RunNowButton->setEnabled(false);
  const autoread::RunOutcome outcome = runner_.RunJob(job_index, rest);
  // Only a finished run releases the button; after an aborted one it stays down and the timed
  // start stays on.
  if (outcome == autoread::RunOutcome::kDone) TimedButton->setChecked(false);
  RunNowButton->setEnabled(true);
  UpdateRestButton();
}

// The count comes from the runner's copy, so it is refreshed after a run: 3 sites left give
// "Дочитать 3 объектов".
void TAvtoReadForm::UpdateRestButton() {
  const int left = runner_.RestCount();
  RestButton->setText(QString::fromUtf8("&Дочитать %1 объектов").arg(left));
  RestButton->setEnabled(left > 0);
}

// Making the new row current scrolls the list to it. The time does not come from clock_, so
// SetClock has no effect on it.
void TAvtoReadForm::AddLine(const std::string& text) {
  ProgressList->addItem(QString::fromStdString(autoread::ProgressLineText(site::NowDateTime(), text)));
  ProgressList->setCurrentRow(ProgressList->count() - 1);
}

void TAvtoReadForm::ProcessMessages() { QCoreApplication::processEvents(); }

// The box stays enabled during a run, so a new value counts from the next site on.
int TAvtoReadForm::Attempts() { return AttemptsEdit->value(); }

void TAvtoReadForm::Beep() { QApplication::beep(); }

void TAvtoReadForm::ClearLines() { ProgressList->clear(); }

bool TAvtoReadForm::event(QEvent* e) {
  if (e->type() == TWindowMessageEvent::EventType()) {
    auto* message = static_cast<TWindowMessageEvent*>(e);
    if (message->Message() == WM_AVTOREAD_RUN) {
      RunJob(static_cast<int>(message->WParam()), message->LParam() == 1);
      return true;
    }
  }
  return QWidget::event(e);
}
