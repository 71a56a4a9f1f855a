#include "lines/ui/lzi_test_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <thread>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "ui_lzi_test_form.h"

TLziTestForm* LziTestForm = nullptr;

namespace {

using foundation::U;

const char* const kLziThresholdTexts[lines::kLziThresholdItems] = {
    "0.0", "0.2", "0.3", "0.5*", "0.6", "0.8", "0.9", "1.1", "1.3", "1.4", "1.6", "1.7", "1.8", "1.9", "2.0", "2.2",
    "2.3", "2.5", "2.7", "2.8", "3.0", "3.1", "3.3", "3.4", "3.6", "3.8", "3.9", "4.1", "4.2", "4.5", "4.7", "4.8"};
const char* const kLziVolumeTexts[4] = {"Тихая", "Средняя", "Высокая", "Громкая"};

void LziShow(QLabel* label, const lines::LziReading& reading) {
  label->setText(U(reading.text));
  lines::PaintBackground(label, reading.colour);
}

}  // namespace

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
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

int TFormVtiSerNum::Year() const { return lines::LeadingNumber(EditYear->text().toStdString()); }
int TFormVtiSerNum::Month() const { return lines::LeadingNumber(EditMonth->text().toStdString()); }
int TFormVtiSerNum::Number() const { return lines::LeadingNumber(EditNumber->text().toStdString()); }

TLziTestForm::TLziTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ИАЗ-ДН (ЛЗИ) без ID", lines::LziTest::kTimerMs),
      ui(std::make_unique<Ui::TLziTestForm>()),
      core_(address) {
  ui->setupUi(this);
  ui->MainLayout->addWidget(StatusBar);
  setWindowFlag(Qt::Window, true);  // its own taskbar button
  for (int i = 0; i < lines::kLziThresholdItems; ++i) {
    Porog[i] = new QRadioButton(U(kLziThresholdTexts[i]), ui->RadioGroupPorog);
    Porog[i]->setObjectName(QString("Porog%1").arg(i));
    ui->PorogLayout->addWidget(Porog[i], i % 16, i / 16);
    connect(Porog[i], &QRadioButton::clicked, this, [this, i] { core_.RequestThreshold(i); });
  }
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
  connect(ui->EditMsgLen, &QLineEdit::editingFinished, this, [this] {
    core_.MessageLengthEdited(ui->EditMsgLen->text().toStdString());
    ShowCore();
  });
  connect(ui->EditPhrase, &QLineEdit::editingFinished, this, [this] {
    core_.PhraseIntervalEdited(ui->EditPhrase->text().toStdString());
    ShowCore();
  });
  core_.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  ui->PageControl1->setCurrentWidget(ui->TabManual);
  const std::string caption = core_.Open();
  if (core_.frame().identified()) setWindowTitle(U(caption));
  ShowCore();
  adjustSize();
  StartPolling();
}

TLziTestForm::~TLziTestForm() = default;

void TLziTestForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_S && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    ui->BtnWriteDate->show();
    return;
  }
  TLineBlockForm::keyPressEvent(event);
}

void TLziTestForm::TimerTimer() {
  if (ui->PageControl1->currentWidget() != ui->TabManual) return;
  core_.Tick();
  ShowCore();
  ui->BarQuality->setValue(static_cast<int>(core_.frame().quality()));
  ShowStatus(core_.frame().status_text_with_quality(), core_.frame().hint());
}

void TLziTestForm::ShowCore() {
  ui->RadioGroupPorog->setEnabled(core_.threshold_enabled);
  if (core_.threshold_item >= 0 && core_.threshold_item < lines::kLziThresholdItems)
    Porog[core_.threshold_item]->setChecked(true);
  ui->RadioGroupVolume->setEnabled(core_.volume_enabled);
  Volume[2]->setText(U(core_.volume_marked ? "Высокая *" : "Высокая"));
  if (core_.volume_item >= 0 && core_.volume_item < 4) Volume[core_.volume_item]->setChecked(true);
  ui->LabelAdr->setText(U(core_.connector_address));
  if (core_.frame().identified()) {
    const lines::Colour serial_colour = core_.serial_read ? lines::Colour::kLightGreen : lines::Colour::kLightRed;
    lines::PaintBackground(ui->EditYear, serial_colour);
    lines::PaintBackground(ui->EditNumber, serial_colour);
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
  if (!core_.unit_voltage.text.empty()) LziShow(ui->LabelU, core_.unit_voltage);
  const std::array<QLabel*, lines::LziTest::kLamps> lamps = {ui->LampWait, ui->LampSpeak, ui->LampListen,
                                                              ui->LampCall};
  for (int i = 0; i < lines::LziTest::kLamps; ++i) lines::PaintBackground(lamps[i], core_.lamps[i]);
  LziShow(ui->LabelLineU, core_.controller_voltage);
  LziShow(ui->LabelLineI, core_.controller_current);
  LziShow(ui->EditSignal, core_.signal);
  LziShow(ui->EditNoise, core_.noise);
  ui->BarSignal->setValue(std::clamp(core_.signal_bar, 0, 128));
  ui->BarNoise->setValue(std::clamp(core_.noise_bar, 0, 128));
}

void TLziTestForm::BtnAcousticClick() {
  core_.AcousticTest();
  ShowCore();
}

void TLziTestForm::BtnMicLevelClick() {
  PollTimer()->stop();
  core_.MicrophoneLevel();
  ShowCore();
  PollTimer()->start();
}

void TLziTestForm::BtnWriteSerialClick() {
  const int year = lines::LeadingNumber(ui->EditYear->text().toStdString());
  const int number = lines::LeadingNumber(ui->EditNumber->text().toStdString());
  if (!core_.WriteSerial(year, number))
    foundation::MessageBoxText("Не удалось записать серийный номер...", MB_OK | MB_ICONERROR);
}

void TLziTestForm::BtnWriteDateClick() {
  if (!core_.WriteDate(lines::LziPackDateNow()))
    foundation::MessageBoxText("Не удалось записать дату производства...", MB_OK | MB_ICONERROR);
  ShowCore();
}

void TLziTestForm::BtnNewFormatClick() {
  const int value = lines::LeadingNumber(ui->EditNumber->text().toStdString());
  TFormVtiSerNum dialog(this, lines::LeadingNumber(ui->EditYear->text().toStdString()), (value >> 12) & 0x0F,
                        value & 0x0FFF);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  ui->EditYear->setText(QString::number(dialog.Year()));
  ui->EditNumber->setText(QString::number(lines::LziNewFormatNumber(dialog.Month(), dialog.Number())));
}
