/*
 * Runs a window with two pages over one unit model: core_ holds the readings and requests of the
 * manual page, and guided_ leads an eleven-step production test on top of the same core_. Widgets
 * hand clicks and typed texts to core_ or guided_, and ShowCore and ShowStepRows paint back what
 * these then hold. The base form's poll timer works core_ while the manual page is in front and no
 * test runs; TimerTest works guided_ every 100 ms during a test. The scanner and talk tools get
 * the line through callbacks that release the connection first and take it back afterwards.
 * Finished or loaded results live in guided_, from where the step rows, the archive file and the
 * report are fed.
 */
#include "lines/ui/lzi_test_form.h"
#include "foundation/ui/widget_functions.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <optional>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "lines/memory_cells.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "foundation/number_text.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "ui_lzi_test_form.h"

TLziTestForm* LziTestForm = nullptr;

namespace {

using foundation::U;

// The position in this table is the item number given to RequestThreshold and compared with
// core_.threshold_item, so the order must not change. The starred text is item 3, the one checked
// when the window is built.
const char* const kLziThresholdTexts[lines::kLziThresholdItems] = {
    "0.0", "0.2", "0.3", "0.5*", "0.6", "0.8", "0.9", "1.1", "1.3", "1.4", "1.6", "1.7", "1.8", "1.9", "2.0", "2.2",
    "2.3", "2.5", "2.7", "2.8", "3.0", "3.1", "3.3", "3.4", "3.6", "3.8", "3.9", "4.1", "4.2", "4.5", "4.7", "4.8"};
// Indexed by the volume item, like the thresholds above. ShowCore rewrites the text of item 2,
// with or without a star, so a change of that word has to be made there too.
const char* const kLziVolumeTexts[4] = {"Тихая", "Средняя", "Высокая", "Громкая"};

// The guided test's settings in "params.ini".
constexpr const char* kLziGuidedSection = "TLziTestForm";

// Text and colour are set together, so a label does not keep the colour of an earlier reading
// under a new value.
void LziShow(QLabel* label, const lines::LziReading& reading) {
  label->setText(U(reading.text));
  lines::PaintBackground(label, reading.colour);
}

}  // namespace

// The numbers are put in the edits as given, without a range check. A month of 0, which a plain
// number such as 500 yields, is therefore shown as 0 and refused by accept() until it is
// corrected.
TFormVtiSerNum::TFormVtiSerNum(QWidget* owner, int year, int month, int number) : QDialog(owner) {
  setObjectName("FormVtiSerNum");
  setWindowTitle(U("Новый формат серийного номера ВТИ"));
  auto* form = new QFormLayout(this);
  EditYear = new QLineEdit(QString::number(year), this);
  EditYear->setObjectName("EditYear");
  EditMonth = new QLineEdit(QString::number(month), this);
  EditMonth->setObjectName("EditMonth");
  EditNumber = new QLineEdit(QString::number(number), this);
  EditNumber->setObjectName("EditNumber");
  form->addRow(U("Год (0...99)"), EditYear);
  form->addRow(U("Месяц (1...12)"), EditMonth);
  form->addRow(U("Номер (1...4095)"), EditNumber);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(U("ОК"), QDialogButtonBox::AcceptRole)->setObjectName("BtnOk");
  buttons->addButton(U("Отмена"), QDialogButtonBox::RejectRole)->setObjectName("BtnCancel");
  // accept is virtual, so this connection reaches the override below with its range checks, not
  // the base version.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

namespace {

// A pointer to member instead of a widget pointer lets one constant table serve each dialog;
// accept() applies it to its own object.
struct VtiSerNumField {
  QLineEdit* TFormVtiSerNum::*edit;
  int min, max;
};
// The order is the order of checking, so the first bad field from the top is the one reported. The
// month fits in four bits and 4095 is the largest value of twelve bits, which is how
// BtnNewFormatClick splits a number.
constexpr VtiSerNumField kVtiSerNumFields[] = {
    {&TFormVtiSerNum::EditYear, 0, 99}, {&TFormVtiSerNum::EditMonth, 1, 12}, {&TFormVtiSerNum::EditNumber, 1, 4095}};

// The low end of the range stands in for a text that gives no number in range: before the dialog
// is accepted, a month of "13" reads as 1. After accept() has passed the fields the fallback is
// not reached.
int VtiSerNumValue(const QLineEdit* edit, int min, int max) {
  return static_cast<int>(foundation::ReadFieldInteger(edit->text().toStdString(), min, max).value_or(min));
}

void LziRefuse(const std::string& text) {
  foundation::MessageBoxCaption("Неправильные данные", text, MB_OK | MB_ICONWARNING);
}

}  // namespace

void TFormVtiSerNum::accept() {
  for (const VtiSerNumField& f : kVtiSerNumFields) {
    const std::string text = (this->*f.edit)->text().toStdString();
    if (!foundation::ReadFieldInteger(text, f.min, f.max)) {
      LziRefuse(foundation::FieldRangeMessage(text, f.min, f.max));
      (this->*f.edit)->setFocus();
      // Leaving before QDialog::accept() keeps the dialog open with the cursor in the refused
      // field; later fields are checked on the next try.
      return;
    }
  }
  QDialog::accept();
}

// These ranges repeat kVtiSerNumFields and must stay equal to it, or a value that accept() let
// through would come back here as the low end.
int TFormVtiSerNum::Year() const { return VtiSerNumValue(EditYear, 0, 99); }
int TFormVtiSerNum::Month() const { return VtiSerNumValue(EditMonth, 1, 12); }
int TFormVtiSerNum::Number() const { return VtiSerNumValue(EditNumber, 1, 4095); }

// guided_ is initialised from core_ in the class, so core_ has to stay declared before it. The
// body first builds and wires the widgets, then fills in the callbacks of core_ and guided_, and
// talks to the unit last.
TLziTestForm::TLziTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ИАЗ-ДН (ЛЗИ) без ID", lines::LziTest::kTimerMs),
      ui(std::make_unique<Ui::TLziTestForm>()),
      core_(address) {
  ui->setupUi(this);
  ui->MainLayout->addWidget(StatusBar);
  foundation::ShowOnTaskbar(this);  // its own taskbar button
  for (int i = 0; i < lines::kLziThresholdItems; ++i) {
    Porog[i] = new QRadioButton(U(kLziThresholdTexts[i]), ui->RadioGroupPorog);
    Porog[i]->setObjectName(QString("Porog%1").arg(i));
    // Sixteen items to a column: item 17, "2.5", goes to row 17 % 16 = 1 of column 17 / 16 = 1.
    ui->PorogLayout->addWidget(Porog[i], i % 16, i / 16);
    // clicked comes from the user's click and not from setChecked(). With toggled, each refresh in
    // ShowCore that moves the selection would send a request back to the unit.
    connect(Porog[i], &QRadioButton::clicked, this, [this, i] { core_.RequestThreshold(i); });
  }
  // A starting selection until ShowCore gets a valid threshold item from core_.
  Porog[3]->setChecked(true);
  for (int i = 0; i < 4; ++i) {
    Volume[i] = new QRadioButton(U(kLziVolumeTexts[i]), ui->RadioGroupVolume);
    Volume[i]->setObjectName(QString("Volume%1").arg(i));
    ui->VolumeLayout->addWidget(Volume[i], i, 0);
    connect(Volume[i], &QRadioButton::clicked, this, [this, i] { core_.RequestVolume(i); });
  }
  for (QLabel* lamp : {ui->LampWait, ui->LampSpeak, ui->LampListen, ui->LampCall})
    lines::PaintBackground(lamp, lines::Colour::kSilver);
  connect(ui->BtnResetCall, &QPushButton::clicked, this, [this] { core_.ResetCall(); });
  connect(ui->BtnAcoustic, &QPushButton::clicked, this, [this] { BtnAcousticClick(); });
  connect(ui->BtnMicLevel, &QPushButton::clicked, this, [this] { BtnMicLevelClick(); });
  connect(ui->BtnSay, &QPushButton::clicked, this, [this] { core_.SayPhrase(); });
  connect(ui->BtnWriteSerial, &QPushButton::clicked, this, [this] { BtnWriteSerialClick(); });
  connect(ui->BtnWriteDate, &QPushButton::clicked, this, [this] { BtnWriteDateClick(); });
  connect(ui->BtnNewFormat, &QPushButton::clicked, this, [this] { BtnNewFormatClick(); });
  // A refused text is put back to the block's value before the box shows,
  // so the edit's losing focus to the box finds nothing new to write.
  connect(ui->EditMsgLen, &QLineEdit::editingFinished, this, [this] {
    // An empty refusal means the text was taken. ShowCore leaves an edit that has the focus alone,
    // and after Enter it still has it, so the refused text must be replaced here explicitly.
    const std::string refusal = core_.MessageLengthEdited(ui->EditMsgLen->text().toStdString());
    if (!refusal.empty()) ui->EditMsgLen->setText(U(core_.message_length_text));
    ShowCore();
    if (!refusal.empty()) LziRefuse("Общая длительность сообщений при вызове: " + refusal);
  });
  connect(ui->EditPhrase, &QLineEdit::editingFinished, this, [this] {
    const std::string refusal = core_.PhraseIntervalEdited(ui->EditPhrase->text().toStdString());
    if (!refusal.empty()) ui->EditPhrase->setText(U(core_.phrase_interval_text));
    ShowCore();
    if (!refusal.empty()) LziRefuse("Время между фразами при вызове: " + refusal);
  });
  // The pause blocks the window's own thread, so neither timer can fire in the middle of a core_
  // operation that waits.
  core_.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // TimerTimer polls only with this page in front, so the window starts with polling active.
  ui->PageControl1->setCurrentWidget(ui->TabManual);

  // The guided test's page.
  ui->GridSteps->setColumnCount(3);
  ui->GridSteps->setRowCount(lines::kLziSteps);
  ui->GridSteps->setHorizontalHeaderLabels({U("№"), U("Проверка"), U("Результат")});
  ui->GridSteps->verticalHeader()->hide();
  ui->GridSteps->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // The items are created once here because ShowStepRows uses item(row, column) without a null
  // check.
  for (int r = 0; r < lines::kLziSteps; ++r)
    for (int c = 0; c < 3; ++c) ui->GridSteps->setItem(r, c, new QTableWidgetItem);
  // Must come before ShowStepRows, which fills the view too. The grid is hidden but keeps being
  // filled and selected, so the rest of the code need not ask which of the two is visible.
  step_view_ = lines::MakeLziStepView(ui->TabAuto);
  if (step_view_) {
    ui->AutoLeftLayout->replaceWidget(ui->GridSteps, step_view_->Widget());
    ui->GridSteps->hide();
  }
  ShowStepRows();
  // These belong to a running test or to its result; BtnStartClick, TimerTestStep and ShowTestEnd
  // bring them up when they apply.
  for (QWidget* w : std::initializer_list<QWidget*>{ui->LabelMessage, ui->LabelNalad, ui->LabelTestDate, ui->BtnBreak,
                                                    ui->BtnYes, ui->BtnNo, ui->PanelIndicators, ui->PanelSound,
                                                    ui->PanelSerial})
    w->hide();
  connect(ui->BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
  connect(ui->BtnReport, &QPushButton::clicked, this, [this] { BtnReportClick(); });
  connect(ui->BtnArchive, &QPushButton::clicked, this, [this] { BtnArchiveClick(); });
  connect(ui->BtnFolder, &QPushButton::clicked, this, [this] { BtnFolderClick(); });
  connect(ui->BtnFio, &QPushButton::clicked, this, [this] { BtnFioClick(); });
  connect(ui->BtnYes, &QPushButton::clicked, this, [this] { guided_.SetAnswer(lines::LziGuidedTest::Answer::kYes); });
  connect(ui->BtnNo, &QPushButton::clicked, this, [this] { guided_.SetAnswer(lines::LziGuidedTest::Answer::kNo); });
  connect(ui->BtnBreak, &QPushButton::clicked, this,
          [this] { guided_.SetAnswer(lines::LziGuidedTest::Answer::kBreak); });
  connect(ui->BtnPlus1, &QPushButton::clicked, this, [this] {
    // The limit is 65534 so that the sum still fits the two bytes of the number: 65534 becomes
    // 65535, and at 65535 or an unreadable text the button does nothing.
    const std::optional<int64_t> number = foundation::ReadFieldInteger(ui->EditSerNum->text().toStdString(), 0, 65534);
    if (number) ui->EditSerNum->setText(QString::number(*number + 1));
  });
  connect(ui->BtnWriteSer, &QPushButton::clicked, this, [this] { BtnWriteSerClick(); });
  const std::array<QPushButton*, 4> volume_buttons = {ui->BtnVolume0, ui->BtnVolume1, ui->BtnVolume2,
                                                      ui->BtnVolume3};
  for (int i = 0; i < 4; ++i)
    connect(volume_buttons[i], &QPushButton::clicked, this, [this, i] { SoundButtonClick(i); });
  // Without the settings file the year and number get the same defaults, 18 and 1, while the check
  // box and the name keep what the layout gave them.
  if (ParamsIni) {
    ui->CheckPhrase->setChecked(ParamsIni->ReadBool(kLziGuidedSection, "Snd", true));
    ui->EditNaladchik->setText(U(ParamsIni->ReadString(kLziGuidedSection, "Naladchik", "")));
    ui->EditSerYear->setText(QString::number(ParamsIni->ReadInteger(kLziGuidedSection, "Year", 18)));
    ui->EditSerNum->setText(QString::number(ParamsIni->ReadInteger(kLziGuidedSection, "Num", 1)));
  } else {
    ui->EditSerYear->setText("18");
    ui->EditSerNum->setText("1");
  }
  guided_.now_ms = [] { return sys::GetTickCount64(); };
  // The connection is released before the tool view is made, and close_scanner destroys the view
  // before taking the connection back, so the window and the tool do not hold it at the same time.
  guided_.open_scanner = [this] {
    ReleaseConnection();
    if (const devkit::LineToolViewMaker* make = devkit::FindLineToolView(devkit::LineTool::kScanner))
      scanner_ = (*make)(this, -1, core_.frame().address());
  };
  // Without a scanner window the sweep counts as done with no answers.
  guided_.scanner_position = [this] { return scanner_ ? scanner_->Progress() : 256; };
  guided_.scanner_quality = [this] { return scanner_ ? scanner_->QualityPercent() : 0; };
  guided_.close_scanner = [this] {
    scanner_.reset();
    AcquireConnection();
  };
  guided_.open_talk = [this] {
    ReleaseConnection();
    // Handles what is pending before the talk window is made. TimerTest may fire in here, which is
    // why TimerTestTimer refuses to be entered twice.
    QApplication::processEvents();
    if (const devkit::LineToolViewMaker* make = devkit::FindLineToolView(devkit::LineTool::kTalk))
      talk_ = (*make)(this, -1, core_.frame().address());
  };
  guided_.start_talk = [this] {
    if (talk_) talk_->StartTalk();
  };
  // The level has to be read before the view is destroyed. Without a talk view the result is false
  // and the three outputs are left untouched.
  guided_.close_talk = [this](int* level, int* lower, int* upper) {
    const bool measured = talk_ && talk_->ToneLevel(level, lower, upper);
    talk_.reset();
    AcquireConnection();
    return measured;
  };
  // Created stopped; BtnStartClick starts it, and the end of the test or closing the window stops
  // it.
  TimerTest = new QTimer(this);
  TimerTest->setObjectName("TimerTest");
  TimerTest->setInterval(100);
  connect(TimerTest, &QTimer::timeout, this, [this] { TimerTestTimer(); });

  // Opened only now, when the widgets ShowCore paints and the callbacks all exist. The caption is
  // used for an identified unit; otherwise the title given to the base form stays. Polling starts
  // last, so no tick meets a half-built window.
  const std::string caption = core_.Open();
  if (core_.frame().identified()) setWindowTitle(U(caption));
  ShowCore();
  adjustSize();
  StartPolling();
}

// Defined here because the header only declares Ui::TLziTestForm and LineToolView, and unique_ptr
// needs the complete types to delete them.
TLziTestForm::~TLziTestForm() = default;

// Ctrl+Shift+S brings up the button that writes the production date. The modifiers must match
// exactly, so with Alt held as well the key goes on to the base form.
void TLziTestForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_S && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    ui->BtnWriteDate->show();
    return;
  }
  TLineBlockForm::keyPressEvent(event);
}

// Called by the base form's poll timer. It keeps firing during a guided test or on the other page
// but does nothing then, because guided_ works through the same core_ and may have given the
// connection away.
void TLziTestForm::TimerTimer() {
  if (ui->PageControl1->currentWidget() != ui->TabManual || guided_.state() != 0) return;
  core_.Tick();
  ShowCore();
  ui->BarQuality->setValue(static_cast<int>(core_.frame().quality()));
  ShowStatus(core_.frame().status_text_with_quality(), core_.frame().hint());
}

// Copies the state of core_ to the widgets and requests nothing from the unit, so it can follow
// any action as well as a poll tick.
void TLziTestForm::ShowCore() {
  ui->RadioGroupPorog->setEnabled(core_.threshold_enabled);
  // An item outside the table, such as -1, leaves the previous selection standing instead of
  // indexing past the array.
  if (core_.threshold_item >= 0 && core_.threshold_item < lines::kLziThresholdItems)
    Porog[core_.threshold_item]->setChecked(true);
  ui->RadioGroupVolume->setEnabled(core_.volume_enabled);
  Volume[2]->setText(U(core_.volume_marked ? "Высокая *" : "Высокая"));
  if (core_.volume_item >= 0 && core_.volume_item < 4) Volume[core_.volume_item]->setChecked(true);
  ui->LabelAdr->setText(U(core_.connector_address));
  // The serial number, date and call settings are shown for an identified unit only; until then
  // these fields keep their texts.
  if (core_.frame().identified()) {
    const lines::Colour serial_colour = core_.serial_read ? lines::Colour::kLightGreen : lines::Colour::kLightRed;
    lines::PaintBackground(ui->EditYear, serial_colour);
    lines::PaintBackground(ui->EditNumber, serial_colour);
    // Year and number make one serial number, so the focus in either edit protects both; otherwise
    // the next poll would overwrite what is being typed. The two edits below are independent and
    // are each guarded by their own focus.
    if (core_.serial_read && !ui->EditYear->hasFocus() && !ui->EditNumber->hasFocus()) {
      ui->EditYear->setText(QString::number(core_.serial_year));
      ui->EditNumber->setText(QString::number(core_.serial_number));
    }
    ui->LabelDate->setText(U(core_.date_text));
    ui->EditMsgLen->setEnabled(core_.message_length_enabled);
    ui->EditPhrase->setEnabled(core_.phrase_interval_enabled);
    if (!ui->EditMsgLen->hasFocus()) ui->EditMsgLen->setText(U(core_.message_length_text));
    if (!ui->EditPhrase->hasFocus()) ui->EditPhrase->setText(U(core_.phrase_interval_text));
  }
  // An empty text means there is no new reading to show, and the label keeps the last one.
  if (!core_.unit_voltage.text.empty()) LziShow(ui->LabelU, core_.unit_voltage);
  // The order must match the indexes of core_.lamps: wait, speak, listen, call.
  const std::array<QLabel*, lines::LziTest::kLamps> lamps = {ui->LampWait, ui->LampSpeak, ui->LampListen,
                                                              ui->LampCall};
  for (int i = 0; i < lines::LziTest::kLamps; ++i) lines::PaintBackground(lamps[i], core_.lamps[i]);
  LziShow(ui->LabelLineU, core_.controller_voltage);
  LziShow(ui->LabelLineI, core_.controller_current);
  LziShow(ui->EditSignal, core_.signal);
  LziShow(ui->EditNoise, core_.noise);
  // QProgressBar ignores a value outside its range, so without the clamp a reading that is too
  // high would leave the bar at its old position instead of full. A value of 200 is shown as 128.
  ui->BarSignal->setValue(std::clamp(core_.signal_bar, 0, 128));
  ui->BarNoise->setValue(std::clamp(core_.noise_bar, 0, 128));
}

void TLziTestForm::BtnAcousticClick() {
  core_.AcousticTest();
  ShowCore();
}

void TLziTestForm::BtnMicLevelClick() {
  // Polling is stopped for the whole measurement, so that no Tick() of core_ falls into it, and
  // resumes once the result is on screen.
  PollTimer()->stop();
  core_.MicrophoneLevel();
  ShowCore();
  PollTimer()->start();
}

void TLziTestForm::BtnWriteSerialClick() {
  // The year fills one memory byte, the number two.
  uint8_t year = 0;
  uint16_t number = 0;
  std::string refusal;
  // Both texts are read as a pair: if either is refused nothing is written, and refusal holds the
  // text for the user.
  if (!lines::ReadTypedSerialNumber(ui->EditYear->text().toStdString(), ui->EditNumber->text().toStdString(), &year,
                                    &number, &refusal)) {
    LziRefuse(refusal);
    return;
  }
  if (!core_.WriteSerial(year, number))
    foundation::MessageBoxText(lines::SerialNotWrittenText(core_.cells_write()), MB_OK | MB_ICONERROR);
}

void TLziTestForm::BtnWriteDateClick() {
  if (!core_.WriteDate(lines::LziPackDateNow()))
    foundation::MessageBoxText(lines::DateNotWrittenText(core_.cells_write()), MB_OK | MB_ICONERROR);
  // Runs after a failed write too, so the label shows the date core_ holds, whatever the outcome.
  ShowCore();
}

void TLziTestForm::BtnNewFormatClick() {
  // The dialog starts from the fields as they read (0 for a text that does not).
  const auto value =
      static_cast<int>(foundation::ReadFieldInteger(ui->EditNumber->text().toStdString(), 0, 65535).value_or(0));
  const auto year =
      static_cast<int>(foundation::ReadFieldInteger(ui->EditYear->text().toStdString(), 0, 255).value_or(0));
  // The current number is split as month in the upper four bits and running number in the lower
  // twelve: 20485 is 0x5005 and opens the dialog with month 5 and number 5. Accepting fills the
  // two edits; it writes nothing to the unit.
  TFormVtiSerNum dialog(this, year, (value >> 12) & 0x0F, value & 0x0FFF);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  ui->EditYear->setText(QString::number(dialog.Year()));
  ui->EditNumber->setText(QString::number(lines::LziNewFormatNumber(dialog.Month(), dialog.Number())));
}

// ---- The guided test's page ----

std::string TLziTestForm::ArchiveRoot() {
  // The parts are joined with no separator, so the folder text has to end with one.
  return GetAppDataFolder(true, "ormix", DataFolder) + "Archive";
}

// Gives the line up for a tool window. released_ makes a second call harmless, so EndUse and
// BeginUse stay paired however the callbacks follow each other.
void TLziTestForm::ReleaseConnection() {
  if (released_) return;
  if (CurrentConnection) CurrentConnection->EndUse();
  core_.frame().retry_question_off().Release();
  released_ = true;
}

// Undoes ReleaseConnection in the opposite order: the frame holds the connection again before its
// use is announced. Without an earlier release it does nothing, so FormClose can call it in any
// state.
void TLziTestForm::AcquireConnection() {
  if (!released_) return;
  core_.frame().retry_question_off().Hold();
  if (CurrentConnection) CurrentConnection->BeginUse();
  released_ = false;
}

void TLziTestForm::FormClose() {
  // The timer goes first so that no tick reopens a tool; then the tools are destroyed, and only
  // then is the connection taken back, so the base form closes with it held as usual.
  TimerTest->stop();
  scanner_.reset();
  talk_.reset();
  AcquireConnection();
  if (ParamsIni) {
    ParamsIni->WriteBool(kLziGuidedSection, "Snd", ui->CheckPhrase->isChecked());
    // Kept only as numbers the write would take.
    uint8_t year = 0;
    uint16_t number = 0;
    // No refusal text is asked for: at closing, bad input is dropped without a message and the
    // stored numbers remain.
    if (lines::ReadTypedSerialNumber(ui->EditSerYear->text().toStdString(), ui->EditSerNum->text().toStdString(),
                                     &year, &number, nullptr)) {
      ParamsIni->WriteInteger(kLziGuidedSection, "Year", year);
      ParamsIni->WriteInteger(kLziGuidedSection, "Num", number);
    }
  }
  TLineBlockForm::FormClose();
}

// Rebuilds all rows from guided_.results(), so the same code serves a new test, a tick and a file
// loaded from the archive.
void TLziTestForm::ShowStepRows() {
  const lines::LziResults& r = guided_.results();
  for (int n = 1; n <= lines::kLziSteps; ++n) {
    const int row = n - 1;
    // Steps are numbered from 1 in the results and rows from 0 in the grid: steps[1] goes to row
    // 0, and element 0 is not shown.
    const lines::LziStepResult& step = r.steps[static_cast<size_t>(n)];
    ui->GridSteps->item(row, 0)->setText(QString::number(n));
    ui->GridSteps->item(row, 1)->setText(U(lines::LziStepName(n)));
    // A step without a result shows nothing; "OK" or "Ошибка" otherwise,
    // with the measured text after it.
    const bool done = step.done;
    QString text;
    if (done) text = U(step.passed ? "OK" : "Ошибка") + (step.text.empty() ? QString() : U("  " + step.text));
    ui->GridSteps->item(row, 2)->setText(text);
    // White for a step without a result, green for passed, red for failed; passed is looked at
    // only once done is set.
    const QColor colour = !done ? QColor(Qt::white) : step.passed ? QColor(0x90, 0xEE, 0x90) : QColor(0xFF, 0x80, 0x80);
    for (int c = 0; c < 3; ++c) ui->GridSteps->item(row, c)->setBackground(colour);
  }
  if (!step_view_) return;
  // Cleared first because only finished steps are set below; otherwise a loaded test with fewer
  // results would leave marks of the one before.
  step_view_->ResetSteps();
  for (int n = 1; n <= lines::kLziSteps; ++n) {
    const lines::LziStepResult& step = r.steps[static_cast<size_t>(n)];
    if (step.done) step_view_->SetStepResult(n, step.passed, step.text);
  }
}

void TLziTestForm::ShowIndicators(lines::Colour button, lines::Colour call, lines::Colour speak, lines::Colour listen) {
  lines::PaintBackground(ui->ShapeButton, button);
  lines::PaintBackground(ui->ShapeCall, call);
  lines::PaintBackground(ui->ShapeSpeak, speak);
  lines::PaintBackground(ui->ShapeListen, listen);
}

void TLziTestForm::BtnStartClick() {
  for (QWidget* w : {ui->BtnStart, ui->BtnReport, ui->BtnArchive, ui->BtnFolder}) w->hide();
  // Copied before Start() and again on each tick, so the check box can also be switched during the
  // test.
  guided_.phrase_sound = ui->CheckPhrase->isChecked();
  shown_state_ = 0;
  ui->LabelMessage->setText(U(lines::LziStepName(1)));
  ui->LabelMessage->show();
  // Lets the hidden buttons and the first message be painted before Start() begins its work. The
  // start button is already hidden, so a click cannot start the test a second time from here.
  QApplication::processEvents();
  guided_.Start();
  ShowStepRows();
  ui->GridSteps->selectRow(0);
  if (step_view_) step_view_->SelectStep(1);
  shown_state_ = guided_.state();
  // Started after Start(), because a tick that finds state 0 stops the timer again.
  TimerTest->start();
}

void TLziTestForm::SoundButtonClick(int n) {
  guided_.ChooseSoundStep(n);
  const std::array<QPushButton*, 4> buttons = {ui->BtnVolume0, ui->BtnVolume1, ui->BtnVolume2, ui->BtnVolume3};
  // The marker goes to the position guided_ reports, not to n, so it shows what guided_ has really
  // selected.
  ui->ShapeMarker->move(ui->ShapeMarker->x(), buttons[static_cast<size_t>(guided_.sound_marker())]->y());
}

// Serves both the end of a test and a loaded archive, so the name and time come from the results
// and not from the edit or the clock.
void TLziTestForm::ShowTestEnd() {
  const lines::LziResults& r = guided_.results();
  ui->LabelNalad->setText(U("Наладчик: " + r.adjuster));
  ui->LabelNalad->show();
  const lines::LziStamp& t = r.tested;
  ui->LabelTestDate->setText(
      U(foundation::CFormat("Дата/Время: %02d/%02d/%04d  %02d:%02d", t.day, t.month, t.year, t.hour, t.minute)));
  ui->LabelTestDate->show();
}

void TLziTestForm::TimerTestTimer() {
  // A step that lets pending messages run (opening the talk window) must
  // not run the next tick inside this one.
  if (test_ticking_) return;
  test_ticking_ = true;
  TimerTestStep();
  test_ticking_ = false;
}

void TLziTestForm::TimerTestStep() {
  // The state before and after Tick() is compared, so panels and selection change once on entering
  // a step and not on each tick.
  const int before = guided_.state();
  if (before == 0) {
    TimerTest->stop();
    return;
  }
  guided_.phrase_sound = ui->CheckPhrase->isChecked();
  guided_.Tick();
  const int state = guided_.state();
  // Step 6 is redrawn on each tick, without waiting for the state to change; other steps are
  // redrawn on a change only.
  if (state != before || state == 6) ShowStepRows();
  // A state above the last step number ends the test: the start, report and archive buttons
  // return, the step controls go and the timer stops.
  if (state > lines::kLziSteps) {
    for (QWidget* w : {ui->BtnStart, ui->BtnReport, ui->BtnArchive, ui->BtnFolder}) w->show();
    ui->BtnReport->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->BtnNo, ui->BtnYes, ui->LabelMessage, ui->BtnBreak,
                                                      ui->PanelIndicators, ui->PanelSound, ui->PanelSerial})
      w->hide();
    guided_.Close();
    ShowTestEnd();
    // The adjuster's name is stored here, at the end of a test; FormClose does not save it.
    if (ParamsIni) ParamsIni->WriteString(kLziGuidedSection, "Naladchik", ui->EditNaladchik->text().toStdString());
    TimerTest->stop();
    shown_state_ = 0;
    return;
  }
  if (state != before) {
    ui->GridSteps->selectRow(state - 1);
    if (step_view_) step_view_->SelectStep(state);
    // Sets up the page for the step just entered. A step without a case, such as 8, keeps what the
    // previous one left.
    switch (state) {
      case 2:
        ui->BtnBreak->show();
        break;
      case 3:
        ui->BtnNo->show();
        ui->BtnYes->show();
        // With the focus on it, the space bar answers yes.
        ui->BtnYes->setFocus();
        ui->PanelIndicators->show();
        ShowIndicators(lines::Colour::kRed, lines::Colour::kRed, lines::Colour::kSilver, lines::Colour::kSilver);
        break;
      case 4:
        ShowIndicators(lines::Colour::kLightBlue, lines::Colour::kSilver, lines::Colour::kYellow,
                       lines::Colour::kSilver);
        break;
      case 5:
        ShowIndicators(lines::Colour::kLime, lines::Colour::kSilver, lines::Colour::kSilver, lines::Colour::kLime);
        break;
      // The yes and no buttons shown at step 3 stay through this step and go at step 7.
      case 6:
        ui->PanelIndicators->hide();
        ui->PanelSound->show();
        break;
      case 7:
        ui->PanelSound->hide();
        ui->BtnNo->hide();
        ui->BtnYes->hide();
        break;
      case 9:
      // The poll that normally fills this label is idle during the test, so the current is handed
      // over here.
      case 10:
        LziShow(ui->LabelLineI, core_.controller_current);
        break;
      case 11:
        ui->PanelSerial->show();
        break;
      default:
        break;
    }
    shown_state_ = state;
  }
  // Kept outside the change check so that the marker also follows guided_ when it moves within
  // step 6 without a click.
  if (state == 6) {
    const std::array<QPushButton*, 4> buttons = {ui->BtnVolume0, ui->BtnVolume1, ui->BtnVolume2, ui->BtnVolume3};
    ui->ShapeMarker->move(ui->ShapeMarker->x(), buttons[static_cast<size_t>(guided_.sound_marker())]->y());
  }
  ui->LabelMessage->setText(U(guided_.message()));
  // Flips on each 100 ms tick, so the message blinks red and black with a period of about 200 ms.
  flash_red_ = !flash_red_;
  lines::PaintText(ui->LabelMessage, flash_red_ ? lines::Colour::kRed : lines::Colour::kBlack);
}

void TLziTestForm::BtnWriteSerClick() {
  // The number is taken in the last step only; in any other state the click has no effect.
  if (guided_.state() != lines::kLziSteps) return;
  uint8_t year = 0;
  uint16_t number = 0;
  std::string refusal;
  if (!lines::ReadTypedSerialNumber(ui->EditSerYear->text().toStdString(), ui->EditSerNum->text().toStdString(),
                                    &year, &number, &refusal)) {
    LziRefuse(refusal);
    return;
  }
  // Stored before the write, so the typed numbers are kept even if the unit does not take them.
  if (ParamsIni) {
    ParamsIni->WriteInteger(kLziGuidedSection, "Year", year);
    ParamsIni->WriteInteger(kLziGuidedSection, "Num", number);
  }
  // The archive file is made only once the serial number is written. A date that failed is
  // reported but does not stop the filing.
  if (guided_.WriteSerial(year, number)) {
    if (!guided_.date_written())
      foundation::MessageBoxText(lines::DateNotWrittenText(core_.cells_write()), MB_OK | MB_ICONERROR);
    // Set before saving, so that the name goes into the archive file with the results.
    guided_.results().adjuster = ui->EditNaladchik->text().toStdString();
    std::string path, error;
    if (!lines::LziSaveArchive(ArchiveRoot(), guided_.results(), &path, &error))
      foundation::MessageBoxText("Не удалось записать файл архива " + path + ": " + error, MB_OK | MB_ICONERROR);
  } else {
    foundation::MessageBoxText(lines::SerialNotWrittenText(core_.cells_write()), MB_OK | MB_ICONERROR);
  }
  ShowStepRows();
  // Reads the number back after success and failure alike, so the manual page shows what core_
  // read and not what was typed.
  core_.ReadSerial();
  ShowCore();
}

void TLziTestForm::BtnArchiveClick() {
  // Comes back on only when a file has been read and parsed.
  ui->BtnReport->setEnabled(false);
  const std::string root = ArchiveRoot();
  const lines::LziStamp today = lines::LziStampNow();
  std::string start = root + foundation::CFormat("/%04d/%02d/%02d", today.year, today.month, today.day);
  // The dialog opens in today's year/month/day folder, or at the archive root when that folder
  // does not exist.
  if (!sys::FolderExists(start)) start = root;
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Архив";
  request.text = "Архив (*.ini)|*.ini";
  request.value = start;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string text;
  lines::LziResults results;
  int code = 0;
  if (!sys::ReadWholeFile(answer.value, sys::kArchiveFileLimit, text, &code)) {
    foundation::MessageBoxText("Не удалось прочитать файл архива " + answer.value + "\n" +
                                   sys::WholeFileReadReason(sys::kArchiveFileLimit, code),
                               MB_OK | MB_ICONERROR);
    return;
  }
  // Parsed into a local copy, so an unreadable file leaves the results on screen as they were.
  if (!lines::LziParseArchive(text, &results)) {
    foundation::MessageBoxText("Не удалось прочитать файл архива " + answer.value, MB_OK | MB_ICONERROR);
    return;
  }
  // The loaded results replace those of the last test, so the report button now prints the loaded
  // ones.
  guided_.results() = results;
  ShowStepRows();
  ShowTestEnd();
  ui->BtnReport->setEnabled(true);
}

void TLziTestForm::BtnFolderClick() {
  const std::string root = ArchiveRoot();
  // Made first, so the button also works before anything has been filed.
  sys::MakeFolders(root);
  const sys::OpenResult opened = sys::OpenDocument(root);
  if (!opened.accepted) foundation::MessageBoxText("Не удалось открыть папку " + root, MB_OK | MB_ICONERROR);
}

void TLziTestForm::BtnFioClick() {
  std::string fio = ParamsIni ? ParamsIni->ReadString(kLziGuidedSection, "FIO", "") : std::string();
  // Anything but OK leaves the stored name as it was.
  if (InputString("Введите ФИО начальника ПО", fio, 0, false, false) != IDOK) return;
  if (ParamsIni) ParamsIni->WriteString(kLziGuidedSection, "FIO", fio);
}

void TLziTestForm::BtnReportClick() {
  const std::string fio = ParamsIni ? ParamsIni->ReadString(kLziGuidedSection, "FIO", "") : std::string();
  // The returned text is an error message; an empty one means there is nothing to report to the
  // user.
  const std::string message = lines::LziReport(DataFolder, ProgramFolder, guided_.results(), fio);
  if (!message.empty()) foundation::MessageBoxText(message, MB_OK | MB_ICONERROR);
}
