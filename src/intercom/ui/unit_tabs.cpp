/*
 * Builds five pages of the TFormVti window (settings, input and relay check, debugging, test
 * control, SD card) and runs them. Each page's constructor creates its controls and adds the page
 * to PageControl1. Clicks, page shows and timers then become numbered tasks for the worker thread
 * in form_->Worker, which may be null and is tested before a task is queued. Answers come back
 * through methods such as ShowSetupBlock, ShowSignals, ShowLevels or OnSdRecordRead, which fill
 * the controls. The pages share the form's unit count and status bytes. Parameters a task reads
 * from the worker's fields are set before that task is added.
 */
#include "intercom/ui/unit_tabs.h"

#include "intercom/ui/small_dialogs.h"

#include <QBrush>
#include <QButtonGroup>
#include <QDate>
#include <QLocale>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTabWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"

#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/sound/wave_playback.h"
#include "audio/mlaw_file.h"
#include "audio/real_audio.h"
#include "audio/wav_file.h"
#include "foundation/number_text.h"
#include "intercom/calibration.h"
#include "intercom/card_records.h"
#include "intercom/sd_job.h"
#include "platform/safe_file.h"
#include "intercom/ui/calibration_form.h"
#include "intercom/ui/unit_setup_frame.h"
#include "intercom/ui/vti_form.h"

using foundation::U;

// The page starts with saving disabled and no values: showing it triggers a read, the answer
// reaches ShowSetupBlock, and that enables saving. The button state therefore doubles as the
// record that a complete block has been shown, which ButtonSetupSaveClick relies on.
VtiSettingsTab::VtiSettingsTab(TFormVti* form) : QObject(form), form_(form) {
  TabSheetSetup = new QWidget;
  TabSheetSetup->setObjectName("TabSheetSetup");
  auto* layout = new QVBoxLayout(TabSheetSetup);
  FrameVtiSetup = new TFrameVtiSetup(TabSheetSetup);
  layout->addWidget(FrameVtiSetup, 1);
  auto* buttons = new QHBoxLayout;
  ButtonSetupRead = new QPushButton(U("Прочитать"), TabSheetSetup);
  ButtonSetupRead->setObjectName("ButtonSetupRead");
  ButtonSetupSave = new QPushButton(U("Записать"), TabSheetSetup);
  ButtonSetupSave->setObjectName("ButtonSetupSave");
  ButtonSetupSave->setEnabled(false);
  ButtonRestart = new QPushButton(U("Перезапуск"), TabSheetSetup);
  ButtonRestart->setObjectName("ButtonRestart");
  buttons->addWidget(ButtonSetupRead);
  buttons->addWidget(ButtonSetupSave);
  buttons->addStretch(1);
  buttons->addWidget(ButtonRestart);
  layout->addLayout(buttons);
  form->PageControl1->addTab(TabSheetSetup, U("Настройки"));
  // Lets eventFilter see the page's Show event, so the block is read again each time the operator
  // opens the tab, without overriding a widget class.
  TabSheetSetup->installEventFilter(this);
  connect(ButtonSetupRead, &QPushButton::clicked, this, [this] { ButtonSetupReadClick(); });
  connect(ButtonSetupSave, &QPushButton::clicked, this, [this] { ButtonSetupSaveClick(); });
  connect(ButtonRestart, &QPushButton::clicked, this, [this] {
    // Clicks made while task 8 is still in the list add nothing, so an impatient operator does not
    // queue several restarts.
    if (form_->Worker && !form_->Worker->tasks.Contains(8)) form_->Worker->tasks.AddTask(8);
  });
}

// The Show event is only observed: the result comes from QObject, so the page still receives the
// event and is shown as usual.
bool VtiSettingsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TabSheetSetup && event->type() == QEvent::Show) ButtonSetupReadClick();
  return QObject::eventFilter(watched, event);
}

// The serial number's colour is reset even when no read is queued. Task 4 in the list suppresses
// another request, so reopening the page quickly does not pile up reads of the block at address 0.
void VtiSettingsTab::ButtonSetupReadClick() {
  FrameVtiSetup->SetSerialColour(false);
  if (form_->Worker && !form_->Worker->tasks.Contains(4)) form_->Worker->ReadSetupBlock(0);
}

// Blocks of other addresses are ignored and leave the page as it was. An answer for address 0 that
// is not 64 bytes long disables saving but keeps the values on screen; the next full block enables
// it again. ShowBlock copies 64 bytes, hence the length test before it.
void VtiSettingsTab::ShowSetupBlock(const intercom::VtiMemoryBlock& block) {
  if (block.address != 0) return;
  if (block.length != 64) {
    ButtonSetupSave->setEnabled(false);
    return;
  }
  FrameVtiSetup->ShowBlock(block.data);
  ButtonSetupSave->setEnabled(true);
}

void VtiSettingsTab::ButtonSetupSaveClick() {
  // Stays unfilled unless TakeBlock succeeds. TakeBlock stands last in the condition because it
  // may open a refusal box, which would be pointless with no block read or no worker to write it.
  uint8_t data[64];
  // Nothing is written unless a block was read and every edit is taken.
  if (!ButtonSetupSave->isEnabled() || !form_->Worker || !FrameVtiSetup->TakeBlock(data)) return;
  form_->Worker->WriteSetupBlock(0, data);
}

// ---- lamps ----

void SetVtiLamp(QFrame* lamp, uint32_t colour) {
  // The colour is kept as a number in a property beside the style sheet, so VtiLampColour can read
  // it back without parsing text. Red is the low byte, green the next, blue the third: 0x0000FF
  // gives rgb(255, 0, 0), and 0x00FF00 gives rgb(0, 255, 0).
  lamp->setProperty("vtiColour", static_cast<qulonglong>(colour));
  lamp->setStyleSheet(QString("background-color: rgb(%1, %2, %3); border: 1px solid black; border-radius: 7px;")
                          .arg(colour & 0xFF)
                          .arg((colour >> 8) & 0xFF)
                          .arg((colour >> 16) & 0xFF));
}

// A frame that never went through SetVtiLamp has no such property, and the empty variant converts
// to 0, which reads as black.
uint32_t VtiLampColour(const QFrame* lamp) { return static_cast<uint32_t>(lamp->property("vtiColour").toULongLong()); }

namespace {

// The fixed 16 by 16 size goes with the 7-pixel corner radius in SetVtiLamp, which makes the frame
// look round. The owner widget deletes the lamp.
QFrame* Lamp(QWidget* owner, const char* name, uint32_t colour) {
  auto* lamp = new QFrame(owner);
  lamp->setObjectName(name);
  lamp->setFixedSize(16, 16);
  SetVtiLamp(lamp, colour);
  return lamp;
}

// Reads the edits in list order and appends their numbers to out, so callers find them by
// position. The first refused text is told with its range 0..max, gets the focus and ends the
// reading; out may then hold the numbers of earlier edits and must not be used. The upper bound is
// what lets callers narrow the results to uint16_t or uint8_t without loss.
bool ReadFields(std::initializer_list<QLineEdit*> edits, int64_t max, std::vector<int64_t>& out) {
  for (QLineEdit* edit : edits) {
    const std::string text = edit->text().toStdString();
    const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, max, true);
    if (!value) {
      foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, static_cast<double>(max)), MB_OK | MB_ICONERROR);
      edit->setFocus();
      return false;
    }
    out.push_back(*value);
  }
  return true;
}

// Section of the parameter file shared by the debug page's fields and the test-control page's
// "TkLevelAuto", so keys of both pages must differ.
constexpr const char* kTabsSection = "FormVti";

}  // namespace

// base is the id of a radio button in RadioGroupDebug, not a number base: 1 is hexadecimal, 2 is
// binary, and other values give decimal. For 165 the texts are "0xA5", "1010 0101" and "165".
std::string VtiDebugText(uint8_t value, int base) {
  if (base == 1) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
  }
  if (base == 2) {
    std::string bits;
    // Goes from the highest bit down; the blank added after bit 4 splits the byte into two groups
    // of four.
    for (int b = 7; b >= 0; --b) {
      bits += (value >> b) & 1 ? '1' : '0';
      if (b == 4) bits += ' ';
    }
    return bits;
  }
  return std::to_string(value);
}

// ---- "Проверка" ----

VtiCheckTab::VtiCheckTab(TFormVti* form) : QObject(form), form_(form) {
  // Builds three groups: input lamps, buttons for relays, tones and lights, and buttons for the
  // audio switch. The buttons differ only in the word they pass to Queue, while the lamps are
  // refreshed by Tick and ShowSignals.
  TabSheetCheck = new QWidget;
  TabSheetCheck->setObjectName("TabSheetCheck");
  auto* root = new QHBoxLayout(TabSheetCheck);
  auto* inputs = new QGroupBox(U("Проверка входов"), TabSheetCheck);
  auto* inputs_layout = new QGridLayout(inputs);
  const char* lamp_names[8] = {"ShapeUNI1", "ShapeUNI2", "ShapeUNI3", "ShapeUNI4",
                               "ShapeSW1",  "ShapeSW2",  "ShapeSW3",  "ShapeSW4"};
  const char* lamp_labels[8] = {"СЦЕПКА (36)",     "UNI2 (38)",          "UNI3 (40)",  "UNI4 (42)",
                                "ОПОВЕЩЕНИЕ (23)", "МЕЖКАБ.СВЯЗЬ (24)", "ОТВЕТ (25)", "ПРИНЯТЬ (26)"};
  // The position in the name and label arrays is the bit number in the signal byte, because
  // ShowSignals shows bit i on Lamps[i]. Reordering the arrays would put the labels beside the
  // wrong inputs.
  for (int i = 0; i < 8; ++i) {
    Lamps[i] = Lamp(inputs, lamp_names[i], kVtiSilver);
    inputs_layout->addWidget(Lamps[i], i, 0);
    inputs_layout->addWidget(new QLabel(U(lamp_labels[i]), inputs), i, 1);
  }
  root->addWidget(inputs);

  auto* column = new QVBoxLayout;
  const auto group = [&](const char* caption) {
    auto* box = new QGroupBox(U(caption), TabSheetCheck);
    column->addWidget(box);
    return new QVBoxLayout(box);
  };
  const char* names[11] = {"ButtonRele1", "ButtonRele2", "ButtonRele3", "ButtonRele4", "ButtonRele5", "Button1",
                           "Button2",     "ButtonLed1",  "ButtonLed2",  "ButtonLed3",  "ButtonLed4"};
  const char* captions[11] = {"RL1 (Реле K2)", "RL2 (Реле K3)", "RL3 (Реле K4)", "RL4 (Реле K5)",
                              "RL5 (Реле K1)", "Звук 500",      "Звук 1000",     "Лампа 1",
                              "Лампа 2",       "Лампа 3",       "Лампа 4"};
  // Bit numbers in the task word, one for each button in the order of names and captions. Number 5
  // is not used, so from the sixth button on the tag is one more than the index: "Звук 500" has
  // index 5 and tag 6 and sends 0x0040, "Лампа 4" has index 10 and tag 11 and sends 0x0800.
  const int tags[11] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
  QVBoxLayout* relays = group("Проверка реле");
  QVBoxLayout* sound = group("Звуковой сигнал");
  QVBoxLayout* lights = group("Проверка подсветки");
  for (int i = 0; i < 11; ++i) {
    Buttons[i] = new QPushButton(U(captions[i]), TabSheetCheck);
    Buttons[i]->setObjectName(names[i]);
    (i < 5 ? relays : i < 7 ? sound : lights)->addWidget(Buttons[i]);
    // Computed for each pass and captured by value, so the click handler keeps its own word after
    // the loop and the local tags array are gone.
    const uint16_t word = static_cast<uint16_t>(1u << tags[i]);
    connect(Buttons[i], &QPushButton::clicked, this, [this, word] { Queue(word); });
  }
  root->addLayout(column);

  auto* audio = new QGroupBox(U("Проверка аудиокоммутатора"), TabSheetCheck);
  auto* audio_layout = new QVBoxLayout(audio);
  const char* audio_names[4] = {"ButtonAudioK0", "ButtonAudioK1", "ButtonAudioK2", "ButtonAudioK3"};
  const char* audio_captions[4] = {"Сервер ВИРС X17,X18", "Микрофон", "Удалённый УМ X14,X15", "УМ из сцепки X11,X12"};
  const char* audio_notes[4] = {"R X17-X21=0, R X18-X20=0", "R X20-X22=0, R X21-COBUF=0",
                                "R X14-X15=1k7, R X20-X21=330", "R X11-X12=1k7, R X20-X21=330"};
  // Complete words rather than bit numbers, sent through the same task as the relay buttons. They
  // combine bits that those buttons set singly: "Микрофон" sends 0x0005, which is the bit of
  // ButtonRele1 (0x0001) with that of ButtonRele3 (0x0004).
  const uint16_t audio_words[4] = {0x0001, 0x0005, 0x0009, 0x000B};
  for (int i = 0; i < 4; ++i) {
    AudioButtons[i] = new QPushButton(U(audio_captions[i]), audio);
    AudioButtons[i]->setObjectName(audio_names[i]);
    audio_layout->addWidget(AudioButtons[i]);
    audio_layout->addWidget(new QLabel(U(audio_notes[i]), audio));
    const uint16_t word = audio_words[i];
    connect(AudioButtons[i], &QPushButton::clicked, this, [this, word] { Queue(word); });
  }
  audio_layout->addStretch(1);
  root->addWidget(audio);
  form->PageControl1->addTab(TabSheetCheck, U("Проверка"));
  // The form's own timer drives the polling; this page neither starts nor stops it, and Tick
  // decides whether a tick matters.
  connect(form->Timer3, &QTimer::timeout, this, [this] { Tick(); });
}

// There is no test for a waiting task 11, unlike the polling in Tick: two waiting tasks may carry
// different words, and dropping the second would lose a button press.
void VtiCheckTab::Queue(uint16_t word) {
  if (form_->Worker) form_->Worker->tasks.AddTaskWord(11, word);
}

// Asks for the inputs with task 10 only while the worker is idle, this page is in front and no
// such task waits. Without these tests a slow line would let requests pile up at the timer's rate
// and delay the operator's own commands.
void VtiCheckTab::Tick() {
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker || worker->state != intercom::kVtiStateIdle) return;
  if (form_->PageControl1->currentWidget() == TabSheetCheck && !worker->tasks.Contains(10)) worker->tasks.AddTask(10);
}

// A set bit lights its lamp lime, a clear one returns it to silver. For example 0x11 has bits 0
// and 4 set and lights "СЦЕПКА (36)" and "ОПОВЕЩЕНИЕ (23)".
void VtiCheckTab::ShowSignals(uint8_t signal) {
  for (int i = 0; i < 8; ++i) SetVtiLamp(Lamps[i], (signal >> i) & 1 ? kVtiLime : kVtiSilver);
}

// ---- "Отладка" ----

VtiDebugTab::VtiDebugTab(TFormVti* form) : QObject(form), form_(form) {
  // Builds two independent groups, reading of four memory addresses and a single poll, each with
  // its button, its Auto box, its timer and a slider for the timer's period. The signals are
  // connected first, then the stored settings are loaded, and the timers start last, when the
  // fields and periods are in place.
  TabSheetDebug = new QWidget;
  TabSheetDebug->setObjectName("TabSheetDebug");
  auto* root = new QVBoxLayout(TabSheetDebug);
  auto* memory = new QGroupBox(U("Память"), TabSheetDebug);
  auto* grid = new QGridLayout(memory);
  for (int i = 0; i < 4; ++i) {
    EditAdr[i] = new QLineEdit(memory);
    EditAdr[i]->setObjectName(QString("EditAdr%1").arg(i));
    EditVar[i] = new QLineEdit(memory);
    EditVar[i]->setObjectName(QString("EditVar%1").arg(i));
    EditVar[i]->setReadOnly(true);
    grid->addWidget(EditAdr[i], i, 0);
    grid->addWidget(EditVar[i], i, 1);
  }
  ButtonReadDbg = new QPushButton(U("Прочитать"), memory);
  ButtonReadDbg->setObjectName("ButtonReadDbg");
  CheckBoxAutoDbg = new QCheckBox(U("Авто"), memory);
  CheckBoxAutoDbg->setObjectName("CheckBoxAutoDbg");
  ShapeLed = Lamp(memory, "ShapeLed", kVtiSilver);
  TrackBar1 = new QSlider(Qt::Horizontal, memory);
  TrackBar1->setObjectName("TrackBar1");
  // The limits in milliseconds also bound a stored period: QSlider clamps what setValue gives it,
  // so 5000 from the parameter file becomes 2000 and the timer cannot be set faster than 100.
  TrackBar1->setRange(100, 2000);
  LabelDbgTime = new QLabel(memory);
  LabelDbgTime->setObjectName("LabelDbgTime");
  grid->addWidget(ButtonReadDbg, 0, 2);
  grid->addWidget(CheckBoxAutoDbg, 1, 2);
  grid->addWidget(ShapeLed, 2, 2);
  grid->addWidget(TrackBar1, 4, 0, 1, 2);
  grid->addWidget(LabelDbgTime, 4, 2);
  auto* bases = new QGroupBox(U("Показывать"), memory);
  auto* bases_layout = new QVBoxLayout(bases);
  RadioGroupDebug = new QButtonGroup(bases);
  // The ids 0, 1 and 2 for dec, hex and bin are what VtiDebugText takes as its base and what is
  // stored under "RGD", so the order of the names must stay.
  int id = 0;
  for (const char* base : {"dec", "hex", "bin"}) {
    auto* radio = new QRadioButton(base, bases);
    RadioGroupDebug->addButton(radio, id++);
    bases_layout->addWidget(radio);
  }
  grid->addWidget(bases, 0, 3, 4, 1);
  root->addWidget(memory);

  auto* poll = new QGroupBox(U("Опрос"), TabSheetDebug);
  auto* poll_grid = new QGridLayout(poll);
  // Takes the member pointer by reference, so the new edit is stored in the tab as well as placed
  // in the given column of the group's first row.
  const auto edit = [&](QLineEdit*& e, const char* name, int column, bool read_only) {
    e = new QLineEdit(poll);
    e->setObjectName(name);
    e->setReadOnly(read_only);
    poll_grid->addWidget(e, 0, column);
  };
  edit(EditAdrPoll, "EditAdr", 0, false);
  edit(EditCmd, "EditCmd", 1, false);
  edit(EditData, "EditData", 2, false);
  edit(EditByte1, "EditByte1", 3, true);
  edit(EditByte2, "EditByte2", 4, true);
  ButtonOpros = new QPushButton(U("Опрос"), poll);
  ButtonOpros->setObjectName("ButtonOpros");
  CheckBoxAuto = new QCheckBox(U("Авто"), poll);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  CheckBoxStopOnError = new QCheckBox(U("Стоп ош."), poll);
  CheckBoxStopOnError->setObjectName("CheckBoxStopOnError");
  CheckBoxByte12Hex = new QCheckBox("HEX", poll);
  CheckBoxByte12Hex->setObjectName("CheckBoxByte12Hex");
  ShapeOpros = Lamp(poll, "ShapeOpros", kVtiSilver);
  TrackBar2 = new QSlider(Qt::Horizontal, poll);
  TrackBar2->setObjectName("TrackBar2");
  TrackBar2->setRange(100, 2000);
  LabelOprosTime = new QLabel(poll);
  LabelOprosTime->setObjectName("LabelOprosTime");
  poll_grid->addWidget(ButtonOpros, 1, 0);
  poll_grid->addWidget(CheckBoxAuto, 1, 1);
  poll_grid->addWidget(CheckBoxStopOnError, 1, 2);
  poll_grid->addWidget(CheckBoxByte12Hex, 1, 3);
  poll_grid->addWidget(ShapeOpros, 1, 4);
  poll_grid->addWidget(TrackBar2, 2, 0, 1, 3);
  poll_grid->addWidget(LabelOprosTime, 2, 3);
  const char* err_names[5] = {"ShapeErrBusy", "ShapeErrLen", "ShapeErrCRC", "ShapeErrTimeout", "ShapeErrRecv"};
  const char* err_labels[5] = {"Занят", "Длина", "CRC", "Таймаут", "Приёмник"};
  // The order of the lamps matches the bits array in ShowPollResult, where place i names the flag
  // shown by ShapeErr[i].
  for (int i = 0; i < 5; ++i) {
    ShapeErr[i] = Lamp(poll, err_names[i], kVtiGrey);
    poll_grid->addWidget(ShapeErr[i], 3, i);
    poll_grid->addWidget(new QLabel(U(err_labels[i]), poll), 4, i);
  }
  root->addWidget(poll);
  root->addStretch(1);

  Timer1 = new QTimer(this);
  Timer2 = new QTimer(this);
  // Moving the slider changes the label and the period of the running timer at once; the new value
  // reaches the parameter file with the next Save.
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int ms) {
    LabelDbgTime->setText(U(std::to_string(ms) + " мс"));
    Timer1->setInterval(ms);
  });
  connect(TrackBar2, &QSlider::valueChanged, this, [this](int ms) {
    LabelOprosTime->setText(U(std::to_string(ms) + " мс"));
    Timer2->setInterval(ms);
  });
  // The timer runs all the time, and a tick counts only with this page in front and the box
  // ticked. Leaving the page thus pauses the automatic reading, and coming back resumes it with no
  // start or stop calls.
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (form_->PageControl1->currentWidget() == TabSheetDebug && CheckBoxAutoDbg->isChecked()) ButtonReadDbgClick();
  });
  connect(Timer2, &QTimer::timeout, this, [this] {
    if (form_->PageControl1->currentWidget() == TabSheetDebug && CheckBoxAuto->isChecked()) ButtonOprosClick();
  });
  connect(ButtonReadDbg, &QPushButton::clicked, this, [this] { ButtonReadDbgClick(); });
  connect(ButtonOpros, &QPushButton::clicked, this, [this] { ButtonOprosClick(); });
  // Another number base is shown from the stored bytes with no new read. The valid_ test matters
  // after a failed read: ShowValues would otherwise fill the cleared fields with old bytes and
  // colour them as good.
  connect(RadioGroupDebug, &QButtonGroup::idClicked, this, [this](int) {
    if (valid_) ShowValues();
  });

  // Without a parameter file the fallback is used, so the page also opens when ParamsIni is null.
  const auto ini_text = [](const char* key, const char* fallback) {
    return U(ParamsIni ? ParamsIni->ReadString(kTabsSection, key, fallback) : std::string(fallback));
  };
  const auto ini_int = [](const char* key, int fallback) {
    return ParamsIni ? ParamsIni->ReadInteger(kTabsSection, key, fallback) : fallback;
  };
  EditAdrPoll->setText(ini_text("Adr", "0"));
  EditCmd->setText(ini_text("Cmd", "255"));
  EditData->setText(ini_text("Data", "0"));
  for (int i = 0; i < 4; ++i) EditAdr[i]->setText(ini_text(("Adr" + std::to_string(i)).c_str(), "0"));
  const int base = ini_int("RGD", 0);
  // A stored base outside 0..2 falls back to button 0, so one of the three is checked at the
  // start.
  if (QAbstractButton* b = RadioGroupDebug->button(base >= 0 && base <= 2 ? base : 0)) b->setChecked(true);
  CheckBoxStopOnError->setChecked(ini_int("StopOnError", 0) != 0);
  TrackBar1->setValue(ini_int("DbgInterval", 1000));
  TrackBar2->setValue(ini_int("OprosInterval", 1000));
  // Set by hand because QSlider sends valueChanged only for a real change: a stored period of 100
  // equals the value the slider already has from its range, and the label would stay empty. The
  // timer intervals below are set for the same reason.
  LabelDbgTime->setText(U(std::to_string(TrackBar1->value()) + " мс"));
  LabelOprosTime->setText(U(std::to_string(TrackBar2->value()) + " мс"));
  Timer1->setInterval(TrackBar1->value());
  Timer2->setInterval(TrackBar2->value());
  Timer1->start();
  Timer2->start();
  form->PageControl1->addTab(TabSheetDebug, U("Отладка"));
}

// Called when a read or poll has passed its checks, so the addresses and bytes of that group are
// known to be numbers in range. The two Auto boxes are not stored, so the page comes up with
// automatic requests off. checkedId is -1 with no button checked; max turns that into 0.
void VtiDebugTab::Save() {
  if (!ParamsIni) return;
  ParamsIni->WriteString(kTabsSection, "Adr", EditAdrPoll->text().toStdString());
  ParamsIni->WriteString(kTabsSection, "Cmd", EditCmd->text().toStdString());
  ParamsIni->WriteString(kTabsSection, "Data", EditData->text().toStdString());
  for (int i = 0; i < 4; ++i) ParamsIni->WriteString(kTabsSection, "Adr" + std::to_string(i), EditAdr[i]->text().toStdString());
  ParamsIni->WriteInteger(kTabsSection, "RGD", std::max(0, RadioGroupDebug->checkedId()));
  ParamsIni->WriteInteger(kTabsSection, "StopOnError", CheckBoxStopOnError->isChecked() ? 1 : 0);
  ParamsIni->WriteInteger(kTabsSection, "DbgInterval", TrackBar1->value());
  ParamsIni->WriteInteger(kTabsSection, "OprosInterval", TrackBar2->value());
}

// Used by the button and by Timer1. It does nothing while the worker is busy or task 6 waits, so a
// short period skips ticks instead of queuing reads. The four addresses are checked together, and
// nothing is queued when one is refused.
void VtiDebugTab::ButtonReadDbgClick() {
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker || worker->state != intercom::kVtiStateIdle || worker->tasks.Contains(6)) return;
  std::vector<int64_t> addresses;
  if (!ReadFields({EditAdr[0], EditAdr[1], EditAdr[2], EditAdr[3]}, 0xFFFF, addresses)) {
    // Automatic reading is turned off on a refused address; otherwise the timer would bring up the
    // same message at its next tick.
    CheckBoxAutoDbg->setChecked(false);
    return;
  }
  // The addresses go to the worker before task 6 is added, since the worker may take the task as
  // soon as it is in the list. The bound 0xFFFF makes the narrowing exact.
  for (int i = 0; i < 4; ++i) worker->debug_values[i] = static_cast<uint16_t>(addresses[static_cast<size_t>(i)]);
  Save();
  worker->tasks.AddTask(6);
}

// Follows ButtonReadDbgClick with task 7 and the limit 255, so the casts below keep the values. A
// refused field unticks Auto for the same reason as there. The bytes reach Poll in the order of
// the list: address, command, data.
void VtiDebugTab::ButtonOprosClick() {
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker || worker->state != intercom::kVtiStateIdle || worker->tasks.Contains(7)) return;
  std::vector<int64_t> bytes;
  if (!ReadFields({EditAdrPoll, EditCmd, EditData}, 255, bytes)) {
    CheckBoxAuto->setChecked(false);
    return;
  }
  Save();
  worker->Poll(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]), static_cast<uint8_t>(bytes[2]));
}

// Renders the stored bytes in the chosen base and colours the fields pale green. Callers see to it
// that values_ holds a good answer: ShowDebugValues has just copied one, and the radio buttons
// test valid_ first.
void VtiDebugTab::ShowValues() {
  const int base = std::max(0, RadioGroupDebug->checkedId());
  for (int i = 0; i < 4; ++i) {
    EditVar[i]->setText(U(VtiDebugText(values_[i], base)));
    EditVar[i]->setStyleSheet("background-color: rgb(213, 255, 213);");
  }
}

// The bytes are copied so that a change of base can show them again later.
void VtiDebugTab::ShowDebugValues(const uint8_t (&values)[4]) {
  std::copy(values, values + 4, values_);
  valid_ = true;
  ShowValues();
  // The two greens alternate with each answer, so the lamp visibly changes even when the same
  // values come again. The counter is shared with ClearDebugValues: the first answer makes it 1
  // and shows lime.
  SetVtiLamp(ShapeLed, ++led_count_ % 2 ? kVtiLime : kVtiGreen);
}

// Shown when a read brought no values: the fields go blank and pale red, and valid_ keeps a later
// change of base from bringing the old bytes back. values_ itself is left as it was.
void VtiDebugTab::ClearDebugValues() {
  valid_ = false;
  for (QLineEdit* e : EditVar) {
    e->clear();
    e->setStyleSheet("background-color: rgb(255, 221, 221);");
  }
  SetVtiLamp(ShapeLed, ++led_count_ % 2 ? kVtiRed : kVtiLightRed);
}

// Bytes 3 and 4 of the copy are the answer's two data bytes and byte 5 holds flags. Bit 0 of the
// flags decides between showing the data and blanking the fields; the error lamps are set from the
// other flags in both cases, so a good answer also clears the lamps of an earlier failure.
void VtiDebugTab::ShowPollResult(const uint8_t (&copy)[6]) {
  const uint8_t flags = copy[5];
  ++opros_count_;
  if (flags & 1) {
    // The HEX box is read when an answer arrives; ticking it does not redraw bytes already shown.
    // The byte 10 appears as "0A" or "10".
    const bool hex = CheckBoxByte12Hex->isChecked();
    const auto text = [hex](uint8_t v) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, hex ? "%02X" : "%u", v);
      return std::string(buffer);
    };
    EditByte1->setText(U(text(copy[3])));
    EditByte2->setText(U(text(copy[4])));
    for (QLineEdit* e : {EditByte1, EditByte2}) e->setStyleSheet("background-color: rgb(213, 255, 213);");
    SetVtiLamp(ShapeOpros, opros_count_ % 2 ? kVtiLime : kVtiGreen);
  } else {
    for (QLineEdit* e : {EditByte1, EditByte2}) {
      e->clear();
      e->setStyleSheet("background-color: rgb(255, 221, 221);");
    }
    SetVtiLamp(ShapeOpros, opros_count_ % 2 ? kVtiRed : kVtiLightRed);
    // Unticking Auto stops the repetition after the first failed poll, so the error lamps keep
    // showing that failure instead of being overwritten by the next answer.
    if (CheckBoxStopOnError->isChecked()) CheckBoxAuto->setChecked(false);
  }
  // Flag bits for the lamps in the order of ShapeErr. For example flags 0x20 has bit 5 set, which
  // is place 3, and turns ShapeErrTimeout red while the others go grey. Bits 1 and 6 have no lamp
  // here.
  const int bits[5] = {2, 3, 4, 5, 7};
  for (int i = 0; i < 5; ++i) SetVtiLamp(ShapeErr[i], (flags >> bits[i]) & 1 ? kVtiRed : kVtiGrey);
}

// ---- "Тест-контроль" ----

namespace {

// Each code belongs to the row of kTestButtons with the same index, and goes unchanged to
// RunTestControl when that button is clicked.
const uint8_t kTestCodes[5] = {250, 251, 252, 253, 254};
const char* const kTestButtons[5][2] = {{"ButtonTKNoSound", "Оценка шума"},
                                        {"ButtonTKSound", "Тест ПУ"},
                                        {"ButtonTkLine1", "Линия 1"},
                                        {"ButtonTkLine2", "Линия 2"},
                                        {"ButtonTkLineAll", "Ретр.система"}};

}  // namespace

VtiTestControlTab::VtiTestControlTab(TFormVti* form) : QObject(form), form_(form) {
  // Builds the row of test buttons, the grid of units, the log and the grid's popup menu. Rows
  // appear later, when TabSheetTKShow knows the number of units.
  TabSheetTK = new QWidget;
  TabSheetTK->setObjectName("TabSheetTK");
  auto* root = new QVBoxLayout(TabSheetTK);
  PanelTkButtons = new QWidget(TabSheetTK);
  PanelTkButtons->setObjectName("PanelTkButtons");
  auto* buttons = new QHBoxLayout(PanelTkButtons);
  for (int i = 0; i < 5; ++i) {
    TestButtons[i] = new QPushButton(U(kTestButtons[i][1]), PanelTkButtons);
    TestButtons[i]->setObjectName(kTestButtons[i][0]);
    buttons->addWidget(TestButtons[i]);
    const uint8_t code = kTestCodes[i];
    connect(TestButtons[i], &QPushButton::clicked, this, [this, code] { RunTestControl(code); });
  }
  ButtonTkLinePu = new QPushButton(U("ПУ"), PanelTkButtons);
  ButtonTkLinePu->setObjectName("ButtonTkLinePu");
  ButtonTkLineVti = new QPushButton(U("ВТИ"), PanelTkButtons);
  ButtonTkLineVti->setObjectName("ButtonTkLineVti");
  buttons->addWidget(ButtonTkLinePu);
  buttons->addWidget(ButtonTkLineVti);
  connect(ButtonTkLinePu, &QPushButton::clicked, this, [this] { ButtonTkLinePuClick(); });
  connect(ButtonTkLineVti, &QPushButton::clicked, this, [this] { ButtonTkLineVtiClick(); });
  buttons->addStretch(1);
  root->addWidget(PanelTkButtons);
  auto* body = new QHBoxLayout;
  StringGridTK = new QTableWidget(TabSheetTK);
  StringGridTK->setObjectName("StringGridTK");
  // Other methods count on this layout. Level k (0..3) sits in column 2 + 2 * k, its test result
  // one column to the right, and column 10 holds the results of a test of a single line. The row
  // index is the unit's address. A moved column would need changes in SetRows, WriteLevels,
  // ColumnCommand and the grid's delegate.
  StringGridTK->setColumnCount(11);
  StringGridTK->verticalHeader()->hide();
  QStringList headers;
  for (const char* h : {"№", "Тип", "Ур.", "Шум", "Ур.", "Тест ПУ", "Ур.", "Линия 1", "Ур.", "Линия 2", "Линия 1+2"})
    headers << U(h);
  StringGridTK->setHorizontalHeaderLabels(headers);
  StringGridTK->setItemDelegate(MakeTkGridDelegate(StringGridTK));
  const int widths[11] = {30, 40, 40, 100, 40, 100, 40, 100, 40, 100, 100};
  for (int c = 0; c < 11; ++c) StringGridTK->setColumnWidth(c, widths[c]);
  // Every column in view: the grid keeps their room beside the log.
  foundation::KeepViewWideForColumns(StringGridTK);
  body->addWidget(StringGridTK, 3);
  ListBoxTK = new QListWidget(TabSheetTK);
  ListBoxTK->setObjectName("ListBoxTK");
  // PopupMenuTkLog: "Очистить" and "Копировать" (every line, CR LF after each).
  ListBoxTK->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* log_clear = new QAction(U("Очистить"), ListBoxTK);
  log_clear->setObjectName("pmTkLogClear");
  connect(log_clear, &QAction::triggered, ListBoxTK, &QListWidget::clear);
  auto* log_copy = new QAction(U("Копировать"), ListBoxTK);
  log_copy->setObjectName("pmTkLogCopy");
  connect(log_copy, &QAction::triggered, this, [this] {
    std::string text;
    for (int i = 0; i < ListBoxTK->count(); ++i) text += ListBoxTK->item(i)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  ListBoxTK->addActions({log_clear, log_copy});
  body->addWidget(ListBoxTK, 1);
  root->addLayout(body, 1);
  // Only the level columns are edited in place.
  connect(StringGridTK, &QTableWidget::currentCellChanged, this, [this](int, int column) {
    // Edit triggers belong to the whole table, not to a cell, so they are switched each time the
    // current cell moves to another place.
    const bool level = column == 2 || column == 4 || column == 6 || column == 8;
    StringGridTK->setEditTriggers(level ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
  });

  PopupMenuTK = new QMenu(StringGridTK);
  PopupMenuTK->setObjectName("PopupMenuTK");
  QMenu* column = PopupMenuTK->addMenu(U("Столбец"));
  column->menuAction()->setObjectName("pmTkCol");
  // Creates an action with its object name and connects it; the handler's type is left open so
  // that each lambda can be passed as it is.
  const auto item = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* action = menu->addAction(U(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  // The number selects the operation in ColumnCommand: 0 to 2 are cast to VtiLevelOp there, and 3
  // takes the separate path that derives levels from test results.
  item(column, "pmTkColValue", "Записать значение ...", [this] { ColumnCommand(0); });
  item(column, "pmTkRowInc", "Увеличить значение ...", [this] { ColumnCommand(1); });
  item(column, "pmTkColDec", "Уменьшить значение ...", [this] { ColumnCommand(2); });
  item(column, "pmTkLevSetAuto", "Назначить автоматически ...", [this] { ColumnCommand(3); });
  item(column, "pmTkLevelKalibrovka", "Калибровка ...", [this] { Calibrate(); });
  item(PopupMenuTK, "pmLevels", "Прочитать уровни", [this] { ReadLevels(); });
  item(PopupMenuTK, "pmWrLevels", "Записать уровни", [this] { WriteLevels(); });
  PopupMenuTK->addSeparator();
  // The last argument is the export kind of VtiExportGrid: 0 text, 1 CSV, 2 Excel.
  item(PopupMenuTK, "pmExport", "Экспорт в текстовый файл", [this] { VtiExportGrid(form_, StringGridTK, 0); });
  item(PopupMenuTK, "pmExportCsv", "Экспорт в CSV - файл для Microsoft Excel и Open Office",
       [this] { VtiExportGrid(form_, StringGridTK, 1); });
  item(PopupMenuTK, "pmExcel", "Экспорт в Microsoft Ecxel", [this] { VtiExportGrid(form_, StringGridTK, 2); });
  // The column submenu is open for the four level columns and goes by the current cell, as do
  // ColumnCommand and Calibrate, which test the column once more for themselves.
  connect(StringGridTK, &QWidget::customContextMenuRequested, this, [this, column](const QPoint& at) {
    const int c = StringGridTK->currentColumn();
    column->setEnabled(c == 2 || c == 4 || c == 6 || c == 8);
    PopupMenuTK->popup(StringGridTK->viewport()->mapToGlobal(at));
  });
  form->PageControl1->addTab(TabSheetTK, U("Тест-контроль"));
  TabSheetTK->installEventFilter(this);
}

// Opening the tab runs the firmware check and, if needed, the reading of levels; the event itself
// goes on to the page.
bool VtiTestControlTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TabSheetTK && event->type() == QEvent::Show) TabSheetTKShow();
  return QObject::eventFilter(watched, event);
}

// A table cell without an item reads as empty text, so callers need no null test.
QString VtiTestControlTab::Cell(int row, int column) const {
  const QTableWidgetItem* item = StringGridTK->item(row, column);
  return item ? item->text() : QString();
}

// Creates the item on first use and hands it to the table, which owns it from then on. An existing
// item keeps its background colour, so ColourRow and SetCell can be called in either order.
void VtiTestControlTab::SetCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = StringGridTK->item(row, column);
  if (!item) StringGridTK->setItem(row, column, item = new QTableWidgetItem);
  item->setText(text);
}

// Items missing in the row are created because the colour is stored in them; the grid's delegate
// reads it back as the background of the cell.
void VtiTestControlTab::ColourRow(int row, int r, int g, int b) {
  for (int c = 0; c < 11; ++c) {
    QTableWidgetItem* item = StringGridTK->item(row, c);
    if (!item) StringGridTK->setItem(row, c, item = new QTableWidgetItem);
    item->setBackground(QColor(r, g, b));
  }
}

// Rewrites number, type and levels for each row, and leaves the result columns and colours alone.
// Levels come from UnitLevels, which covers the addresses 0 to 63.
void VtiTestControlTab::SetRows(int count) {
  StringGridTK->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    const int a = r;
    SetCell(r, 0, QString::number(a));
    // The bound stands before the index, so UnitStatus is not read beyond the stored units. Bit
    // 0x80 of the first status byte marks a controller; address 0 is shown as one whatever its
    // status.
    const bool vti = a < intercom::kVtiStoredUnits && (form_->Units.UnitStatus[a][0] & 0x80);
    SetCell(r, 1, U(vti || a == 0 ? "ВТИ" : "ЛЗИ"));
    if (a < 64) {
      const uint8_t* l = UnitLevels[a];
      // Four zeros stand for levels not read, the state ShowLevels leaves after a failure, and are
      // shown blank. A single zero beside other levels is a real value: 0, 5, 0, 0 appears as "0",
      // "5", "0", "0".
      const bool any = l[1] || l[2] || l[3] || l[4];
      for (int k = 0; k < 4; ++k) SetCell(r, 2 + 2 * k, any ? QString::number(l[1 + k]) : QString());
    }
  }
}

// Runs on each opening of the page and from ReadLevels. With a minor version of 28 or less the
// buttons and the popup menu are switched off and nothing is asked of the units; otherwise both
// are switched on again, since the version may have become known since the last opening.
void VtiTestControlTab::TabSheetTKShow() {
  if (form_->Units.Minor() <= 28) {
    PanelTkButtons->setEnabled(false);
    StringGridTK->setContextMenuPolicy(Qt::NoContextMenu);
    DialogRequest request;
    request.caption = "Сообщение";
    request.text = "Для работы с тест-контролем необходимо обновить ПО всех ВТИ до версии не ниже 5.29 ...";
    foundation::RunDialog(request);
    return;
  }
  PanelTkButtons->setEnabled(true);
  StringGridTK->setContextMenuPolicy(Qt::CustomContextMenu);
  // Rebuilt only when the number of units has changed, so returning to the page with the same
  // units does not rewrite the cells here.
  if (StringGridTK->rowCount() != form_->Units.UnitCount) SetRows(form_->Units.UnitCount);
  // Queues one read for each address until LevelsRead is set. No write number is passed here, so
  // the answers are told from those that WriteLevels asks for.
  if (!LevelsRead && form_->Worker)
    for (int a = 0; a < form_->Units.UnitCount && a < 64; ++a) form_->Worker->tasks.AddReadLevels(static_cast<uint8_t>(a));
}

// The single way in for all tests: 250 to 254 from the row of buttons, a unit's address, or 128
// plus a controller's address. The calibration dialog calls it too.
void VtiTestControlTab::RunTestControl(uint8_t code) {
  if (form_->Worker) form_->Worker->tasks.AddTask(30, code);
}

// Takes the answers to two kinds of read. A nonzero write number means the read belongs to
// WriteLevels: the current number goes on to TakeLevelsForWrite, an outdated one is dropped, and
// the grid stays untouched either way. Number 0 is a read for display. levels[0] is the address
// and the next four bytes are the levels.
void VtiTestControlTab::ShowLevels(const uint8_t (&levels)[5], bool ok, uint8_t write) {
  if (write != 0) {
    if (write == level_write_) TakeLevelsForWrite(levels, ok);
    return;
  }
  const int a = levels[0];
  // The number of units may have dropped since the read was queued, and UnitLevels ends at 64;
  // such an answer is ignored.
  if (a >= form_->Units.UnitCount || a >= 64) return;
  if (ok) {
    std::copy(levels, levels + 5, UnitLevels[a]);
    if (a == form_->Units.UnitCount - 1) LevelsRead = true;
  } else {
    // Zeros make SetRows show the unit's levels blank, so a failed read is not mistaken for
    // current values.
    std::fill(UnitLevels[a], UnitLevels[a] + 5, 0);
  }
  if (StringGridTK->rowCount() != form_->Units.UnitCount) StringGridTK->setRowCount(form_->Units.UnitCount);
  // The whole row is blanked and turned white, test results included, because results measured
  // earlier need not fit the levels just read. SetRows then puts number, type and levels back.
  for (int c = 0; c < 11; ++c) SetCell(a, c, QString());
  ColourRow(a, 255, 255, 255);
  SetRows(StringGridTK->rowCount());
}

// The outcome is told in the window's title; the grid already got the levels in
// TakeLevelsForWrite. The bytes 3, 32, 40, 50, 60 give "WR LEVELS: Adr=3 LEV:32, 40, 50, 60", a
// failure gives "WR LEVELS: Adr=3 ERROR".
void VtiTestControlTab::ShowLevelsSet(const uint8_t (&levels)[5], bool ok) {
  const std::string head = "WR LEVELS: Adr=" + std::to_string(levels[0]);
  form_->setWindowTitle(U(ok ? head + " LEV:" + std::to_string(levels[1]) + ", " + std::to_string(levels[2]) + ", " +
                                   std::to_string(levels[3]) + ", " + std::to_string(levels[4])
                             : head + " ERROR"));
}

// record[0] is the test's code, record[2] the number of units and record[3 + i] the value of unit
// i. The log and the calibration dialog also get a failed result, which is why both come before
// the test of ok; the grid changes for a good one only.
void VtiTestControlTab::ShowTestResult(const uint8_t (&record)[57], bool ok) {
  ListBoxTK->clear();
  if (FormTkKalib) FormTkKalib->OnTestResult(record, ok);
  for (const std::string& line : intercom::VtiTestLog(record, ok)) ListBoxTK->addItem(U(line));
  if (!ok) return;
  // The record has 57 bytes and its values start at byte 3, so 54 is the most it can hold. A
  // larger count in the record is cut there to keep the loop inside the array.
  const int n = std::min<int>(record[2], 54);
  // With another number of units the old results no longer belong to their rows and are cleared.
  // With the same number they stay, so successive tests fill the grid column by column.
  if (StringGridTK->rowCount() != n) {
    StringGridTK->setRowCount(n);
    for (int r = 0; r < n; ++r) {
      SetCell(r, 0, QString::number(r));
      const bool vti = r < intercom::kVtiStoredUnits && (form_->Units.UnitStatus[r][0] & 0x80);
      if (r < form_->Units.UnitCount) SetCell(r, 1, U(vti || r == 0 ? "ВТИ" : "ЛЗИ"));
      for (int c : {3, 5, 7, 9, 10}) SetCell(r, c, QString());
    }
  }
  // The code decides which column the values go to, so the answer finds its place whichever test
  // was started last.
  const int column = intercom::VtiTestColumn(record[0]);
  int sum = 0, count = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t v = record[3 + i];
    // The two special values are marks, not measurements: white for a unit not tested, pale red
    // for one that did not answer as available. Both leave the cell's text alone and stay out of
    // the average.
    if (v == intercom::kVtiNotTested) {
      ColourRow(i, 255, 255, 255);
    } else if (v == intercom::kVtiUnavailable) {
      ColourRow(i, 255, 221, 221);
    } else {
      ColourRow(i, 213, 255, 213);
      SetCell(i, column, QString::number(v));
      sum += v;
      ++count;
    }
  }
  // Integer division drops the fraction: 10, 20 and 25 add up to 55 and show 18. With no measured
  // unit there is nothing to divide by, and the line is left as it was.
  if (count > 0) form_->ShowDetail("Среднее: " + std::to_string(sum / count));
}

// Asks for one number and applies it to the whole current level column. The change stays in the
// grid; WriteLevels sends it to the units. Cancel or a refused number leaves the column as it was.
void VtiTestControlTab::ColumnCommand(int which) {
  const int column = StringGridTK->currentColumn();
  if (column != 2 && column != 4 && column != 6 && column != 8) return;
  DialogRequest request;
  request.kind = "input";
  request.max_length = 7;
  const char* captions[4] = {"Введите значение", "Введите значение увеличения", "Введите значение уменьшения",
                             "Введите процент от результата теста"};
  request.caption = captions[which];
  const int auto_percent = ParamsIni ? ParamsIni->ReadInteger(kTabsSection, "TkLevelAuto", 50) : 50;
  const QString current = Cell(std::max(0, StringGridTK->currentRow()), column);
  // The preset is the current cell's level (32 when blank) for setting a value, the percentage
  // used last for automatic levels, and 1 for raising or lowering.
  request.value = which == 0 ? (current.isEmpty() ? std::string("32") : current.toStdString())
                             : which == 3 ? std::to_string(auto_percent) : std::string("1");
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const int max = which == 3 ? 100 : 255;
  // Zero is accepted only as a value to set: raising or lowering by 0 would do nothing, and 0
  // percent is refused too. The upper bound is 255 for a level byte and 100 for a percentage, and
  // the message below repeats the same bounds.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(answer.value, which == 0 ? 0 : 1, max, false);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, which == 0 ? 0 : 1, max), MB_OK | MB_ICONERROR);
    return;
  }
  std::vector<std::string> cells;
  for (int r = 0; r < StringGridTK->rowCount(); ++r) cells.push_back(Cell(r, column).toStdString());
  // Automatic levels need the measured results, which stand one column to the right of the level.
  // The accepted percentage is stored and becomes the preset next time.
  if (which == 3) {
    std::vector<std::string> results;
    for (int r = 0; r < StringGridTK->rowCount(); ++r) results.push_back(Cell(r, column + 1).toStdString());
    intercom::VtiAutoLevels(cells, results, static_cast<int>(*value));
    if (ParamsIni) ParamsIni->WriteInteger(kTabsSection, "TkLevelAuto", static_cast<int>(*value));
  } else {
    intercom::VtiApplyLevelOp(cells, static_cast<intercom::VtiLevelOp>(which), static_cast<int>(*value));
  }
  // The helpers change the strings in place, one for each row, so the index of a cell in the
  // vector is still its row.
  for (int r = 0; r < StringGridTK->rowCount(); ++r) SetCell(r, column, U(cells[static_cast<size_t>(r)]));
}

// The dialog gets the level column, the first status byte of up to 64 units and a way to start
// tests; the results reach it through ShowTestResult. After OK a negative level means that the
// unit has no new one, and its cell is kept. Nothing is sent to the units here.
void VtiTestControlTab::Calibrate() {
  const int column = StringGridTK->currentColumn();
  if (column != 2 && column != 4 && column != 6 && column != 8) return;
  std::vector<uint8_t> flags;
  for (int a = 0; a < form_->Units.UnitCount && a < 64; ++a) flags.push_back(form_->Units.UnitStatus[a][0]);
  TFormTkKalib dialog(form_, column, flags, [this](uint8_t code) { RunTestControl(code); });
  if (dialog.exec() != QDialog::Accepted) return;
  for (int i = 0; i < static_cast<int>(dialog.Levels.size()) && i < StringGridTK->rowCount(); ++i)
    if (dialog.Levels[static_cast<size_t>(i)] >= 0) SetCell(i, column, QString::number(dialog.Levels[static_cast<size_t>(i)]));
}

namespace {

// The unit "ПУ" tested last in this program run.
int LastTkUnit = 1;

void TkError(const std::string& text) {
  foundation::MessageBoxCaption("Ошибка", text, MB_OK | MB_ICONERROR);
}

// The address typed into the input box `caption` (preset `preset`) when it
// lies in 1..max; a refused text is told with its range.
std::optional<int> AskTkAddress(const std::string& caption, int preset, int max) {
  // An empty result covers both Cancel and a refused text, and the message for the latter has been
  // shown already, so callers simply return.
  DialogRequest request;
  request.kind = "input";
  request.caption = caption;
  request.max_length = 7;
  request.value = std::to_string(preset);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return std::nullopt;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(answer.value, 1, max, false);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 1, max), MB_OK | MB_ICONERROR);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

}  // namespace

// Column 10 serves one single test at a time. Its header takes the name of the unit now tested and
// the old values are cleared, since they would otherwise stand under the wrong name until the
// answer comes. The table owns the header item.
void VtiTestControlTab::SingleTest(uint8_t code, const std::string& header) {
  RunTestControl(code);
  StringGridTK->setHorizontalHeaderItem(10, new QTableWidgetItem(U(header)));
  for (int r = 0; r < StringGridTK->rowCount(); ++r) SetCell(r, 10, QString());
}

void VtiTestControlTab::ButtonTkLinePuClick() {
  // Address 0 is left out, so with 10 units the range is 1 to 9. The remembered address may lie
  // outside it after the number of units has changed, and then falls back to 1.
  const int last = form_->Units.UnitCount - 1;
  if (LastTkUnit < 1 || LastTkUnit > last) LastTkUnit = 1;
  // Codes from 128 up name a controller's test: a unit's address stays below.
  const std::optional<int> unit =
      AskTkAddress("Введите номер ПУ (1..." + std::to_string(last) + ")", LastTkUnit, std::min(last, 127));
  if (!unit) return;
  LastTkUnit = *unit;
  SingleTest(static_cast<uint8_t>(*unit), "ПУ " + std::to_string(*unit));
}

// Collects the controllers by status bit 0x80, starting at address 1, and offers their list in the
// caption with the last one preset.
void VtiTestControlTab::ButtonTkLineVtiClick() {
  std::vector<int> controllers;
  for (int a = 1; a < form_->Units.UnitCount && a < intercom::kVtiStoredUnits; ++a)
    if (form_->Units.UnitStatus[a][0] & 0x80) controllers.push_back(a);
  if (controllers.empty()) {
    TkError("Нет Slave-ВТИ");
    return;
  }
  std::string list;
  for (int a : controllers) list += (list.empty() ? "" : ", ") + std::to_string(a);
  const std::optional<int> address =
      AskTkAddress("Введите номер ВТИ: " + list, controllers.back(), form_->Units.UnitCount - 1);
  if (!address) return;
  // The input box checks a plain range, which also admits addresses between the controllers. With
  // controllers 3 and 7 the address 5 passes there and is turned down here.
  if (std::find(controllers.begin(), controllers.end(), *address) == controllers.end()) {
    TkError("Нужно задать номер Slave-ВТИ");
    return;
  }
  // 128 added to the address tells a controller's own test from a unit's: controller 5 is sent as
  // 133, unit 5 as 5.
  SingleTest(static_cast<uint8_t>(128 + *address), "ВТИ " + std::to_string(*address));
}

// Clearing the flag makes TabSheetTKShow queue the reads again, with the same firmware check as on
// opening the page.
void VtiTestControlTab::ReadLevels() {
  LevelsRead = false;
  TabSheetTKShow();
}

// First half of a write: it checks the cells, notes what the operator changed and reads the
// present levels of the units concerned. TakeLevelsForWrite does the sending once the answers are
// in. One refused cell ends the whole command with that cell selected, before anything has been
// queued.
void VtiTestControlTab::WriteLevels() {
  if (!form_->Worker) return;
  // Every level is checked before anything is sent.
  std::vector<LevelWrite> writes;
  for (int i = 0; i < form_->Units.UnitCount && i < StringGridTK->rowCount() && i < 64; ++i) {
    // Besides address 0, units whose status lacks bit 0x20 are left out. A read that fails would
    // cancel the write for all the others.
    if (i != 0 && !(form_->Units.UnitStatus[i][0] & 0x20)) continue;
    LevelWrite w;
    w.address = static_cast<uint8_t>(i);
    // The cells as the last read of the unit filled them.
    const uint8_t* shown = UnitLevels[i];
    const bool any = shown[1] || shown[2] || shown[3] || shown[4];
    bool all = true;
    for (int k = 0; k < 4; ++k) {
      const QString text = Cell(i, 2 + 2 * k);
      const std::string cell = text.toStdString();
      // A row with a blank level is skipped as a whole, because the four levels are sent together
      // and there is no value for the missing one.
      if (cell.empty()) {
        all = false;
        break;
      }
      const std::optional<uint8_t> level = intercom::VtiLevelByte(cell);
      if (!level) {
        foundation::MessageBoxText(foundation::FieldRangeMessage(cell, 0, 255), MB_OK | MB_ICONERROR);
        StringGridTK->setCurrentCell(i, 2 + 2 * k);
        return;
      }
      w.typed[k] = *level;
      // Compared as text with what SetRows shows for the last read, blank included when that was
      // four zeros. If 32 was read and the cell holds 40, the level counts as edited and 40 is
      // sent; if it still holds 32, the value read just before the write is sent instead.
      w.edited[k] = text != (any ? QString::number(shown[1 + k]) : QString());
    }
    if (all) writes.push_back(w);
  }
  if (writes.empty()) return;
  // The levels the units hold now are read first; what the operator did
  // not edit goes back as read, so that a change made meanwhile by another
  // operator or by the unit itself stays.
  level_write_ = static_cast<uint8_t>(level_write_ % 255 + 1);
  // The list must be in place before the reads are queued, because TakeLevelsForWrite matches the
  // answers against it. It replaces the list of an unfinished write, whose answers carry the
  // previous number and are dropped by ShowLevels.
  level_writes_ = std::move(writes);
  for (const LevelWrite& w : level_writes_) form_->Worker->tasks.AddReadLevels(w.address, level_write_);
}

void VtiTestControlTab::TakeLevelsForWrite(const uint8_t (&levels)[5], bool ok) {
  // Second half of a write. An answer is matched by address to an entry not yet read; repeated or
  // foreign ones find none and change nothing. Sending starts when the last entry is read, and one
  // failed read cancels the write for all units, so no unit gets levels built on unknown values.
  auto waiting = std::find_if(level_writes_.begin(), level_writes_.end(),
                              [&](const LevelWrite& w) { return w.address == levels[0] && !w.read; });
  if (waiting == level_writes_.end()) return;
  waiting->read = true;
  waiting->ok = ok;
  std::copy(levels + 1, levels + 5, waiting->present);
  if (std::any_of(level_writes_.begin(), level_writes_.end(), [](const LevelWrite& w) { return !w.read; })) return;
  // The list is emptied and the number moved on before the message or the sending, so the write is
  // already closed for an answer that arrives from here on.
  std::vector<LevelWrite> writes = std::move(level_writes_);
  level_writes_.clear();
  // The remainder keeps the number in 1..255: 254 gives 255, and 255 gives 1. Zero is left out
  // because ShowLevels takes it as a read for display.
  level_write_ = static_cast<uint8_t>(level_write_ % 255 + 1);  // late answers belong to no write
  std::string failed;
  for (const LevelWrite& w : writes)
    if (!w.ok) failed += (failed.empty() ? "" : ", ") + std::to_string(w.address);
  if (!form_->Worker) return;
  if (!failed.empty()) {
    foundation::MessageBoxText("Не удалось прочитать уровни перед записью (ПУ " + failed +
                                   "). Уровни не записаны.",
                               MB_OK | MB_ICONERROR);
    return;
  }
  for (const LevelWrite& w : writes) {
    uint8_t l[4];
    // Merges level by level. With 32, 40, 50, 60 just read and only the second one edited to 45,
    // the unit is sent 32, 45, 50, 60.
    for (int k = 0; k < 4; ++k) l[k] = w.edited[k] ? w.typed[k] : w.present[k];
    const int a = w.address;
    // UnitLevels and the cells take the values as sent, so the next WriteLevels compares against
    // them and treats untouched cells as not edited.
    UnitLevels[a][0] = w.address;
    std::copy(l, l + 4, UnitLevels[a] + 1);
    for (int k = 0; k < 4; ++k) SetCell(a, 2 + 2 * k, QString::number(l[k]));
    // The first argument packs the address into the low byte and three levels above it; the fourth
    // level goes separately. Address 3 with 32, 40, 50, 60 gives 0x32282003 and 60. The third
    // level is widened before the shift because a value from 128 up would reach the sign bit of an
    // int.
    form_->Worker->tasks.AddSetLevels(
        static_cast<uint32_t>(a) | l[0] << 8 | l[1] << 16 | static_cast<uint32_t>(l[2]) << 24, l[3]);
  }
}

// ---- "SDHC карта" ----

std::string VtiRecordFileName(uint16_t number, const std::string& unit_type, uint32_t start_seconds) {
  // Builds the name proposed for saving. Number 12 of type "A" begun at 09:05:07 gives "12_A
  // 09_05_07 " followed by the day, the month's short name in the system's language, the year and
  // ".wav". Underscores replace the colons of the time, which Windows does not allow in file
  // names; the trimmed type keeps its blanks from doubling.
  const intercom::CardDateTime t = intercom::SecondsSince2000ToDateTime(start_seconds);
  char time[32];
  std::snprintf(time, sizeof time, " %02d_%02d_%02d ", t.Hour, t.Minute, t.Second);
  const QDate date(t.Year, t.Month, t.Day);
  const std::string day = QLocale::system().toString(date, "dd_MMM_yyyy").toStdString();
  return std::to_string(number) + "_" + QString::fromStdString(unit_type).trimmed().toStdString() + time + day + ".wav";
}

VtiSdTab::VtiSdTab(TFormVti* form) : QObject(form), form_(form) {
  // Builds the list of records, the panel that plays a loaded record on this computer, the popup
  // menu and four entries in the form's first menu. The buttons at the top and a double click play
  // on the controller instead, through PlayOnVti.
  TabSheetSD = new QWidget;
  TabSheetSD->setObjectName("TabSheetSD");
  auto* root = new QVBoxLayout(TabSheetSD);
  auto* top = new QHBoxLayout;
  ButtonShowAll = new QPushButton(U("Показать записи"), TabSheetSD);
  ButtonShowAll->setObjectName("ButtonShowAll");
  CheckBoxSdScanAll = new QCheckBox(U("Проверить все записи"), TabSheetSD);
  CheckBoxSdScanAll->setObjectName("CheckBoxSdScanAll");
  LabelSdSectorCount = new QLabel(U("Секторов:"), TabSheetSD);
  LabelSdSectorCount->setObjectName("LabelSdSectorCount");
  LabelVolume = new QLabel(U("Объём:"), TabSheetSD);
  LabelVolume->setObjectName("LabelVolume");
  LabelRecordIndex = new QLabel(U("Записей:"), TabSheetSD);
  LabelRecordIndex->setObjectName("LabelRecordIndex");
  // The controller plays the selected record, or stops playing it.
  SpeedButtonPlayOnVti = new QToolButton(TabSheetSD);
  SpeedButtonPlayOnVti->setObjectName("SpeedButtonPlayOnVti");
  SpeedButtonPlayOnVti->setIcon(TabSheetSD->style()->standardIcon(QStyle::SP_MediaPlay));
  SpeedButtonPlayOnVti->setToolTip(U("Прослушать разговор на ВТИ..."));
  SpeedButton3 = new QToolButton(TabSheetSD);
  SpeedButton3->setObjectName("SpeedButton3");
  SpeedButton3->setIcon(TabSheetSD->style()->standardIcon(QStyle::SP_MediaStop));
  SpeedButton3->setToolTip(U("Остановить прослушивание на ВТИ..."));
  connect(SpeedButtonPlayOnVti, &QToolButton::clicked, this, [this] { PlayOnVti(false); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { PlayOnVti(true); });
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonShowAll, CheckBoxSdScanAll, SpeedButtonPlayOnVti, SpeedButton3,
                                                    LabelSdSectorCount, LabelVolume, LabelRecordIndex})
    top->addWidget(w);
  top->addStretch(1);
  root->addLayout(top);
  StringGridSD = new QTableWidget(2, 7, TabSheetSD);
  StringGridSD->setObjectName("StringGridSD");
  StringGridSD->verticalHeader()->hide();
  StringGridSD->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridSD->setSelectionBehavior(QAbstractItemView::SelectRows);
  QStringList headers;
  for (const char* h : {"№", "Название", "Тип ПУ", "Дата", "Время", "Длит.,с", "Индекс"}) headers << U(h);
  StringGridSD->setHorizontalHeaderLabels(headers);
  // One blank row is the empty state of the list. AddSdRecord fills it with the first record, and
  // SelectedRecordRow does not count it as a record.
  StringGridSD->setRowCount(1);
  root->addWidget(StringGridSD, 1);
  PanelPlayFile = new QWidget(TabSheetSD);
  PanelPlayFile->setObjectName("PanelPlayFile");
  auto* play = new QHBoxLayout(PanelPlayFile);
  ButtonLoadRecordFile = new QPushButton(U("Загрузить аудиозапись"), PanelPlayFile);
  ButtonLoadRecordFile->setObjectName("ButtonLoadRecordFile");
  ButtonLoadRecordFile->setToolTip(U("Загрузить текущую аудиозапись..."));
  BtnSaveSdRec = new QPushButton(U("Сохранить"), PanelPlayFile);
  BtnSaveSdRec->setObjectName("BtnSaveSdRec");
  BtnSaveSdRec->setToolTip(U("Сохранить загруженную аудиозапись в файл..."));
  BtnSaveSdRec->setEnabled(false);
  LabelSdIndex = new QLabel(PanelPlayFile);
  LabelSdIndex->setObjectName("LabelSdIndex");
  play->addWidget(ButtonLoadRecordFile);
  play->addWidget(BtnSaveSdRec);
  play->addWidget(LabelSdIndex);
  play->addStretch(1);
  FrameWave1 = new TFrameWave(PanelPlayFile);
  FrameWave1->setObjectName("FrameWave1");
  FrameWave1->setMinimumWidth(200);
  FrameWave1->hide();
  play->addWidget(FrameWave1, 4);
  BtnPlay = new QPushButton(U("Воспроизвести"), PanelPlayFile);
  BtnPlay->setObjectName("BtnPlay");
  BtnPlay->setToolTip(U("Воспроизвести загруженную аудиозапись..."));
  BtnStop = new QPushButton(U("Стоп"), PanelPlayFile);
  BtnStop->setObjectName("BtnStop");
  BtnStop->setToolTip(U("Остановить воспроизведение..."));
  LabelPos = new QLabel(U("00:00 / 00:00"), PanelPlayFile);
  LabelPos->setObjectName("LabelPos");
  for (QWidget* w : {static_cast<QWidget*>(BtnPlay), static_cast<QWidget*>(BtnStop)}) w->setEnabled(false);
  LabelPos->hide();
  play->addWidget(BtnPlay);
  play->addWidget(BtnStop);
  play->addWidget(LabelPos);
  TrackBarPos = new QSlider(Qt::Horizontal, PanelPlayFile);
  TrackBarPos->setObjectName("TrackBarPos");
  TrackBarPos->setRange(0, 0);
  // The slider only displays the position; jumping to another place is done by a click on the
  // wave, which the event filter below passes to WaveClick.
  TrackBarPos->setEnabled(false);
  TrackBarPos->hide();
  play->addWidget(TrackBarPos, 1);
  FrameWave1->installEventFilter(this);
  PosUpdateTimer = new QTimer(this);
  // 50 ms is the playing time of one buffer of kPlayBuffer bytes, so with four buffers queued the
  // timer comes several times before the sound could run dry.
  PosUpdateTimer->setInterval(50);
  connect(PosUpdateTimer, &QTimer::timeout, this, [this] { PosUpdate(); });
  connect(BtnPlay, &QPushButton::clicked, this, [this] { PlayRecord(); });
  connect(BtnStop, &QPushButton::clicked, this, [this] { StopRecord(); });
  // Stays hidden until a record is clicked or has been loaded.
  PanelPlayFile->hide();
  root->addWidget(PanelPlayFile);

  PopupMenuSD = new QMenu(StringGridSD);
  PopupMenuSD->setObjectName("PopupMenuSD");
  QAction* play_on = PopupMenuSD->addAction(U("Воспроизведение на ВТИ"));
  play_on->setObjectName("pmPlaySdOnVti");
  QAction* stop_on = PopupMenuSD->addAction(U("Стоп"));
  stop_on->setObjectName("pmStopOnVti");
  connect(play_on, &QAction::triggered, this, [this] { PlayOnVti(false); });
  connect(stop_on, &QAction::triggered, this, [this] { PlayOnVti(true); });
  PopupMenuSD->addSeparator();
  const char* const exports[3][2] = {{"pmSdExpText", "Экспорт в текстовый файл"},
                                     {"pmSdExpCvs", "Экспорт в CSV - файл для Microsoft Excel и Open Office"},
                                     {"pmSdExcel", "Экспорт в Microsoft Ecxel"}};
  for (int kind = 0; kind < 3; ++kind) {
    QAction* action = PopupMenuSD->addAction(U(exports[kind][1]));
    action->setObjectName(exports[kind][0]);
    connect(action, &QAction::triggered, this, [this, kind] { VtiExportGrid(form_, StringGridSD, kind); });
  }
  StringGridSD->setItemDelegate(MakeSdGridDelegate(StringGridSD));
  StringGridSD->installEventFilter(this);
  StringGridSD->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGridSD, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuSD->popup(StringGridSD->viewport()->mapToGlobal(at)); });
  connect(StringGridSD, &QTableWidget::cellDoubleClicked, this, [this] { PlayOnVti(false); });
  connect(StringGridSD, &QTableWidget::cellClicked, this, [this] { GridSelected(); });
  connect(ButtonShowAll, &QPushButton::clicked, this, [this] { ButtonShowAllClick(); });
  connect(ButtonLoadRecordFile, &QPushButton::clicked, this, [this] { ButtonLoadRecordFileClick(); });
  connect(BtnSaveSdRec, &QPushButton::clicked, this, [this] { BtnSaveSdRecClick(); });
  form->PageControl1->addTab(TabSheetSD, U("SDHC карта"));

  // The new entries go before Exit in the first menu of the main menu. If that menu does not
  // exist, the actions are still created and connected but appear nowhere.
  QMenu* file = form->MainMenu1->actions().isEmpty() ? nullptr : form->MainMenu1->actions().first()->menu();
  mWriteVtiFs = new QAction(U("Записать файловую систему на SD карту..."), this);
  mWriteVtiFs->setObjectName("mWriteVtiFs");
  mReadFs = new QAction(U("Прочитать файловую систему в файл..."), this);
  mReadFs->setObjectName("mReadFs");
  pmOpenRec = new QAction(U("Открыть аудиозаписи..."), this);
  pmOpenRec->setObjectName("pmOpenRec");
  mPlayLast = new QAction(U("Воспроизвести последнюю аузапись"), this);
  mPlayLast->setObjectName("mPlayLast");
  if (file) {
    QAction* exit = form->mExit;
    file->insertAction(exit, mWriteVtiFs);
    file->insertAction(exit, mReadFs);
    file->insertAction(exit, pmOpenRec);
    file->insertAction(exit, mPlayLast);
  }
  connect(mWriteVtiFs, &QAction::triggered, this, [this] { mWriteVtiFsClick(); });
  connect(mReadFs, &QAction::triggered, this, [this] { mReadFsClick(); });
  connect(pmOpenRec, &QAction::triggered, this, [this] { pmOpenRecClick(); });
  connect(mPlayLast, &QAction::triggered, this, [this] { mPlayLastClick(); });
}

// The name is joined to the folder as it is, so AudioFolder has to end with a separator.
std::string VtiSdTab::WorkFile(const char* name) const { return form_->AudioFolder + name; }

namespace {

// The overload with an error code does not throw: a file that is absent or cannot be removed is
// passed over.
void RemoveSdWorkFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

// Empties the list to its single blank row before the scan, as the records found are appended one
// by one. The options are set before task 20 is added; stop_request is cleared so that an earlier
// stop does not carry over to the new scan.
void VtiSdTab::ButtonShowAllClick() {
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker) return;
  StringGridSD->setRowCount(1);
  for (int c = 0; c < 7; ++c) StringGridSD->setItem(0, c, new QTableWidgetItem);
  worker->full_scan = CheckBoxSdScanAll->isChecked();
  worker->stop_request = false;
  if (!worker->tasks.Contains(20)) worker->tasks.AddTask(20);
}

void VtiSdTab::ShowSdCard(uint32_t sectors) {
  LabelSdSectorCount->setText(U("Секторов: " + std::to_string(sectors)));
  // A sector has 512 bytes, so 2048 of them make a megabyte and the shift by 11 divides by that:
  // 15523840 sectors give 7580.
  LabelVolume->setText(U("Объём: " + std::to_string(sectors >> 11) + " Mb"));
}

void VtiSdTab::ShowSdWritePointer(uint16_t pointer) {
  // The pointer is one more than the number of records: 13 is shown as 12. The subtraction is done
  // in int to stay clear of unsigned wrapping.
  LabelRecordIndex->setText(U("Записей: " + std::to_string(static_cast<int>(pointer) - 1)));
}

// Adds one record to the list. A header that cannot be parsed is skipped and leaves no gap,
// because the first column counts rows while the last one shows the record's number on the card.
void VtiSdTab::AddSdRecord(uint16_t number, const uint8_t (&header)[512]) {
  const std::optional<intercom::AudioRecordHeader> parsed = intercom::ParseRecordHeader(header);
  if (!parsed) return;
  int row = 0;
  const QTableWidgetItem* first = StringGridSD->item(0, 0);
  // The first record goes into the blank row left by ButtonShowAllClick; from then on each record
  // appends its own row.
  if (StringGridSD->rowCount() != 1 || (first && !first->text().isEmpty())) {
    row = StringGridSD->rowCount();
    StringGridSD->setRowCount(row + 1);
  }
  const intercom::CardDateTime t = intercom::SecondsSince2000ToDateTime(parsed->StartSeconds);
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.Day, t.Month, t.Year);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  const std::string cells[7] = {std::to_string(row + 1), parsed->Subscriber, parsed->Panel, date, time,
                                FormatFloat1(static_cast<float>(parsed->Sectors / 15.0)), std::to_string(number)};
  for (int c = 0; c < 7; ++c) {
    // The cells are made from text in the local 8-bit encoding, since the names come from the
    // record's header as bytes.
    auto* item = new QTableWidgetItem(QString::fromLocal8Bit(cells[c].c_str()));
    StringGridSD->setItem(row, c, item);
  }
  // The exact number, length in sectors and start time are kept as data in the first three cells.
  // Loading, playing and naming a record use these instead of parsing the displayed text.
  StringGridSD->item(row, 0)->setData(Qt::UserRole, number);
  StringGridSD->item(row, 1)->setData(Qt::UserRole, parsed->Sectors);
  StringGridSD->item(row, 2)->setData(Qt::UserRole, static_cast<qulonglong>(parsed->StartSeconds));
  // The time column grows to its text and two blanks.
  const int time_width = QFontMetrics(StringGridSD->font()).horizontalAdvance(QString::fromLatin1(time) + "  ");
  if (StringGridSD->columnWidth(4) < time_width) StringGridSD->setColumnWidth(4, time_width);
}

// Returns -1 when no row is current or the row is the blank one. Any other result is a row filled
// by AddSdRecord, so callers may use the items of its first three cells without a null test.
int VtiSdTab::SelectedRecordRow() const {
  const int row = StringGridSD->currentRow();
  if (row < 0 || !StringGridSD->item(row, 0) || StringGridSD->item(row, 0)->text().isEmpty()) return -1;
  return row;
}

// While the worker is busy a click changes nothing on the panel. Loading is offered for lengths
// from one sector up to a full slot; a header with another length still stays in the list.
void VtiSdTab::GridSelected() {
  intercom::ThreadVti* worker = form_->Worker.get();
  const int row = SelectedRecordRow();
  if (!worker || worker->state != intercom::kVtiStateIdle || row < 0) return;
  PanelPlayFile->show();
  const int sectors = StringGridSD->item(row, 1)->data(Qt::UserRole).toInt();
  ButtonLoadRecordFile->setEnabled(sectors >= 1 && sectors <= static_cast<int>(intercom::kVtiSlotSectors));
}

void VtiSdTab::ButtonLoadRecordFileClick() {
  intercom::ThreadVti* worker = form_->Worker.get();
  const int row = SelectedRecordRow();
  if (!worker || row < 0) return;
  const uint32_t number = StringGridSD->item(row, 0)->data(Qt::UserRole).toUInt();
  const uint32_t sectors = StringGridSD->item(row, 1)->data(Qt::UserRole).toUInt();
  // Repeats the bounds behind the button's state, because the selection may have moved to another
  // row since GridSelected ran.
  if (number == 0 || sectors < 1 || sectors > intercom::kVtiSlotSectors) return;
  // The folder and the cleared stop flag are set before the task that uses them is added.
  worker->work_dir = form_->AudioFolder;
  worker->stop_request = false;
  // The record's number fills the low 16 bits and the length in sectors the high ones: record 12
  // with 150 sectors gives 0x0096000C.
  worker->tasks.AddTaskLong(21, number | sectors << 16);
}

// Turns the raw mu-law file into a WAV file for playing and saving, then removes the two
// intermediate files. RecordWavPath tells the rest of the page whether a record is loaded: it is
// cleared first and set after both conversion steps have succeeded, so a failure leads to the
// branch that disables and hides the player.
void VtiSdTab::OnSdRecordRead() {
  const std::string raw = WorkFile("sdrecord.raw");
  const std::string linear = WorkFile("sdaudio.raw");
  const std::string wav = WorkFile("sdrecord.wav");
  std::error_code ec;
  if (!std::filesystem::exists(raw, ec)) return;
  RemoveSdWorkFile(linear);
  RecordWavPath.clear();
  // Playback of the previous record ends before its WAV file is replaced.
  StopRecord();
  // The wave is drawn from the raw file, so this has to come before that file is removed at the
  // end.
  FrameWave1->LoadFile(raw);
  const size_t samples = audio::MulawFileToLinear(raw, linear);
  if (samples > 0 && audio::WriteWavFile(audio::TalkRecordingFormat(), linear, wav)) RecordWavPath = wav;
  const int row = SelectedRecordRow();
  if (!RecordWavPath.empty() && row >= 0) {
    const uint16_t number = static_cast<uint16_t>(StringGridSD->item(row, 0)->data(Qt::UserRole).toUInt());
    const uint32_t start = static_cast<uint32_t>(StringGridSD->item(row, 2)->data(Qt::UserRole).toULongLong());
    RecordFileName = VtiRecordFileName(number, StringGridSD->item(row, 2)->text().toLocal8Bit().toStdString(), start);
    PanelPlayFile->show();
    BtnSaveSdRec->setEnabled(true);
    LabelSdIndex->setText(U("Запись " + std::to_string(number)));
    const auto cell = [&](int column) {
      const QTableWidgetItem* item = StringGridSD->item(row, column);
      return item ? item->text().toStdString() : std::string();
    };
    const std::string hint =
        "Запись " + std::to_string(number) + "\n" + cell(2) + "\n" + cell(3) + " " + cell(4) + "\n" + cell(5);
    FrameWave1->setToolTip(U(hint));
    FrameWave1->show();
    FrameWave1->update();
    BtnPlay->setEnabled(true);
    BtnStop->setEnabled(true);
    LabelPos->show();
    TrackBarPos->show();
    // The record is loaded now; the next click on a row enables the button again through
    // GridSelected.
    ButtonLoadRecordFile->setEnabled(false);
  } else {
    BtnSaveSdRec->setEnabled(false);
    LabelSdIndex->clear();
    FrameWave1->setToolTip(QString());
    FrameWave1->hide();
    BtnPlay->setEnabled(false);
    BtnStop->setEnabled(false);
    LabelPos->hide();
    TrackBarPos->hide();
  }
  RemoveSdWorkFile(linear);
  RemoveSdWorkFile(raw);
  // A record loaded is played at once from its start.
  if (BtnPlay->isEnabled()) PlayRecord();
}

namespace {

constexpr uint32_t kPlayBuffer = 800;  // 50 ms of 8 kHz 16-bit samples
// Four buffers hold 3200 bytes, which is 200 ms of sound. PosUpdate subtracts this length to find
// the place being heard.
constexpr uint32_t kPlayBuffers = 4;

// Minutes are not wrapped into hours, and fractions of a second are dropped: 125400 ms gives
// "02:05".
std::string PositionText(int64_t ms) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60));
  return text;
}

}  // namespace

// Brings label, wave and slider to the same position. The total reads 00:00 only at position 0
// without a player, which is the stopped state; a record just starting at 0 shows its full length.
void VtiSdTab::ShowPosition(int64_t ms) {
  LabelPos->setText(U(PositionText(ms) + " / " + PositionText(ms == 0 && !player_ ? 0 : play_length_ms_)));
  FrameWave1->SetPosition(ms);
  // The maximum comes before the value, because QSlider clamps the value to its present range.
  TrackBarPos->setMaximum(static_cast<int>(play_length_ms_));
  TrackBarPos->setValue(static_cast<int>(ms));
}

// Serves two widgets. The grid's resize is observed and passed on, while a mouse press on the wave
// is used up here.
bool VtiSdTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGridSD && event->type() == QEvent::Resize) {
    // Column 0 as wide as "0990", the others share the rest; rows as high
    // as the header's text plus 4.
    const QFontMetrics metrics(StringGridSD->font());
    const int first = metrics.horizontalAdvance(QStringLiteral("0990"));
    StringGridSD->setColumnWidth(0, first);
    // Measured on the viewport, so a scroll bar is already taken off. A viewport of 640 with a
    // first column of 40 leaves 600, or 100 for each of the six others; max keeps a very narrow
    // grid from giving negative widths.
    const int rest = std::max(0, StringGridSD->viewport()->width() - first) / 6;
    for (int c = 1; c < 7; ++c) StringGridSD->setColumnWidth(c, rest);
    StringGridSD->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  }
  if (watched == FrameWave1 && event->type() == QEvent::MouseButtonPress) {
    WaveClick(static_cast<QMouseEvent*>(event)->position().toPoint().x());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// Starts playing at the clicked place, or jumps there during playback. Without an envelope nothing
// is loaded. A click beyond the end is ignored during playback; when stopped it reaches
// PlayRecord, which then starts from the beginning.
void VtiSdTab::WaveClick(int x) {
  if (FrameWave1->Envelope().empty()) return;
  const int64_t ms = FrameWave1->PixelToMs(x);
  if (player_ && ms >= play_length_ms_) return;
  PlayRecord(ms);
}

namespace {

// Empty for blank cells and for text that is no number, so the delegate draws neither bar nor mark
// there.
std::optional<int64_t> TkCellValue(const QModelIndex& index) {
  const std::string text = index.data().toString().trimmed().toStdString();
  if (text.empty()) return std::nullopt;
  return foundation::ReadFieldInteger(text, 0, 1 << 30, false);
}

// Column 0 light grey, the others in their row's colour (the items'
// background, white when they have none) with black text; selected: blue,
// with the row's colour as the text of the other columns. Over the fading
// gradient, the text centred.
class RowColourGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int column = index.column();
    const QVariant background = index.data(Qt::BackgroundRole);
    const uint32_t row_colour =
        background.canConvert<QBrush>() && background.value<QBrush>().style() != Qt::NoBrush
            ? foundation::ColorValue(background.value<QBrush>().color())
            : 0xFFFFFFu;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // Colours carry red in the low byte and blue in the third, so 0xFF0000 is blue. Selection
    // overrides the grey of column 0 as well as the row's colour.
    FillRectFadingGradient(*painter, option.rect, selected ? 0xFF0000u : column == 0 ? 0xEFEFEFu : row_colour);
    painter->setPen(selected && column != 0 ? foundation::WinColor(row_colour) : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
    painter->restore();
  }
};

// Lets the base class draw background and text, then adds to result columns a green bar for the
// value and, where the column has a level of its own, a square that is green for passed and red
// for failed.
class TkGridDelegate final : public RowColourGridDelegate {
 public:
  using RowColourGridDelegate::RowColourGridDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    RowColourGridDelegate::paint(painter, option, index);
    const int column = index.column();
    if (column != 3 && column != 5 && column != 7 && column != 9 && column != 10) return;
    const std::optional<int64_t> value = TkCellValue(index);
    const QRect r = option.rect;
    painter->save();
    if (value && *value > 0) {
      // The bar reads the value as a percentage of the cell's width, cut at 100: in a cell 100
      // pixels wide, 37 gives 37 and 250 gives the full 100.
      const int width = static_cast<int>(r.width() * std::min<int64_t>(*value, 100) / 100);
      painter->setPen(Qt::black);
      painter->setBrush(QColor(0, 255, 0));
      // Outlined rows 17 to 20 below the top, as the width: up to its end.
      painter->drawRect(r.left(), r.top() + 17, std::max(width - 1, 0), 3);
    }
    if (column != 10 && value) {
      // The level to compare with is the cell to the left. Column 10 is left out because its
      // neighbour, column 9, is another result.
      const std::optional<int64_t> level = TkCellValue(index.siblingAtColumn(column - 1));
      if (level) {
        // Noise passes when it does not exceed its level, the other tests when they reach theirs.
        // With a level of 32, a result of 20 passes in column 3 and fails in columns 5, 7 and 9.
        const bool pass = column == 3 ? *level >= *value : *value >= *level;
        painter->setPen(Qt::NoPen);
        painter->setBrush(pass ? QColor(0, 255, 0) : QColor(255, 0, 0));
        // 2 to 16 pixels left of the cell's right edge (the first pixel beyond it).
        painter->drawRect(r.left() + r.width() - 16, r.top() + 2, 14, 16);
      }
    }
    painter->restore();
  }
};

}  // namespace

// Returned through the base type because the class is local to this source; the parent object
// deletes the delegate.
QAbstractItemDelegate* MakeTkGridDelegate(QObject* parent) { return new TkGridDelegate(parent); }

QAbstractItemDelegate* MakeRowColourGridDelegate(QObject* parent) { return new RowColourGridDelegate(parent); }

// Column 0 is grey even when blank; the others turn white without text. The decimal values have
// blue in the high byte: 14024703 is 0xD5FFFF, that is red 255, green 255, blue 213, a pale
// yellow. 15724527 is 0xEFEFEF, the grey that RowColourGridDelegate uses for its first column.
uint32_t VtiSdCellColour(int column, bool filled) {
  if (column == 0) return 15724527;
  if (!filled) return 16777215;
  switch (column) {
    case 1:
    case 6: return 14155735;
    case 2: return 14024703;
    case 3: return 16771797;
    case 4: return 13296895;
    case 5: return 15786495;
    default: return 16777215;
  }
}

namespace {

// Colours by column through VtiSdCellColour, whereas the test grid takes its colours from the
// items of each row. In a selected row the column's colour becomes the colour of the text.
class SdGridDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    const uint32_t colour = VtiSdCellColour(index.column(), !text.isEmpty());
    // Column 0 is the grid's fixed column: never shown as selected.
    const bool selected = index.column() != 0 && (option.state & QStyle::State_Selected);
    painter->save();
    FillRectFadingGradient(*painter, option.rect, selected ? 0xFF0000u : colour);
    painter->setPen(selected ? foundation::WinColor(colour) : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
};

}  // namespace

QAbstractItemDelegate* MakeSdGridDelegate(QObject* parent) { return new SdGridDelegate(parent); }

// Copies the texts into a separate table with the headers as row 0, so data row r becomes row r +
// 1 and the export gets the captions as ordinary cells. Missing items become empty ones, which
// spares the export null tests. The caller owns the copy, and the grid on screen is not changed.
std::unique_ptr<QTableWidget> VtiGridForExport(const QTableWidget* grid) {
  auto copy = std::make_unique<QTableWidget>(grid->rowCount() + 1, grid->columnCount());
  for (int c = 0; c < grid->columnCount(); ++c) {
    const QTableWidgetItem* header = grid->horizontalHeaderItem(c);
    copy->setItem(0, c, new QTableWidgetItem(header ? header->text() : QString()));
    for (int r = 0; r < grid->rowCount(); ++r) {
      const QTableWidgetItem* item = grid->item(r, c);
      copy->setItem(r + 1, c, new QTableWidgetItem(item ? item->text() : QString()));
    }
  }
  return copy;
}

void VtiExportGrid(TFormVti* form, const QTableWidget* grid, int kind) {
  const std::unique_ptr<QTableWidget> table = VtiGridForExport(grid);
  if (kind == 2)
    ExportGridToExcel(form, table.get(), "");
  else
    ExportGridToFile(form, table.get(), kind == 1);
}

// Defined here, where audio/real_audio.h is included, because destroying player_ needs the
// complete type.
VtiSdTab::~VtiSdTab() = default;

// Can be called at any time, also with nothing playing. The player is released before
// ShowPosition, which tells the stopped state by its absence and sets the total to 00:00.
void VtiSdTab::StopRecord() {
  PosUpdateTimer->stop();
  if (player_) player_->StopAndClose();
  player_.reset();
  play_frames_.clear();
  play_written_ = 0;
  ShowPosition(0);
}

// Stops what is playing, checks the WAV file, opens the sound device, and then fills the buffers
// for PosUpdate to feed. The members change after the device has started, so a refusal on the way
// leaves the page in the stopped state.
void VtiSdTab::PlayRecord(int64_t from_ms) {
  StopRecord();
  std::error_code ec;
  if (RecordWavPath.empty() || !std::filesystem::exists(RecordWavPath, ec)) return;
  std::string image;
  int error = 0;
  if (!sys::ReadWholeFile(RecordWavPath, sys::kSoundFileLimit, image, &error)) {
    foundation::MessageBoxText(
        "Не удалось открыть файл: " + RecordWavPath + "\n" + sys::WholeFileReadReason(sys::kSoundFileLimit, error),
        MB_OK | MB_ICONERROR);
    return;
  }
  const std::optional<audio::WavContents> wav =
      audio::ParseWav(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  // Positions and lengths are computed with 16 bytes per millisecond, which holds for 8000 samples
  // a second of 16 bits in one channel. Another format would play at the wrong speed and show
  // wrong times, so it is not played.
  if (!wav || wav->Format.SampleRate != 8000 || wav->Format.BitsPerSample != 16 || wav->Format.Channels != 1) return;
  auto player = std::make_unique<audio::RealAudioOut>(kPlayBuffer * kPlayBuffers * 4, kPlayBuffer, kPlayBuffers);
  if (!player->OpenAndStart()) {
    foundation::MessageBoxText("Ошибка звукового устройства", MB_OK | MB_ICONERROR);
    return;
  }
  player_ = std::move(player);
  // Taken before the silence is appended, so the displayed length is that of the record.
  play_length_ms_ = static_cast<int64_t>(wav->Frames.size() / 16);
  play_frames_ = wav->Frames;
  // Whole buffers only reach the card: silence completes the last one and
  // lets the card's queue play out.
  const size_t whole = (play_frames_.size() + kPlayBuffer - 1) / kPlayBuffer * kPlayBuffer;
  // With 1900 bytes of sound, whole is 2400, three buffers, and the four buffers of silence bring
  // the total to 5600 bytes.
  play_frames_.resize(whole + kPlayBuffer * kPlayBuffers, '\0');
  // A start at or beyond the end plays from the beginning.
  const size_t from = from_ms > 0 && from_ms < play_length_ms_ ? static_cast<size_t>(from_ms) * 16 : 0;
  // The start moves back to a buffer's edge so that whole buffers are written from there on: 1030
  // ms is byte 16480, which becomes 16000 and gives a start of 1000 ms.
  play_written_ = from / kPlayBuffer * kPlayBuffer;
  play_start_ms_ = static_cast<int64_t>(play_written_ / 16);
  ShowPosition(play_start_ms_);
  // Hands over the first buffers at once instead of waiting for the timer's first tick.
  PosUpdate();
  PosUpdateTimer->start();
}

// Feeds the player and shows the position, on each tick of the timer. The free space is rounded
// down to whole buffers. A refused write leaves play_written_ where it was, so the same bytes are
// tried again on the next tick.
void VtiSdTab::PosUpdate() {
  if (!player_) return;
  uint32_t free = player_->FreeSpace() / kPlayBuffer * kPlayBuffer;
  while (free > 0 && play_written_ < play_frames_.size()) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(free, play_frames_.size() - play_written_));
    if (!player_->Write(reinterpret_cast<const uint8_t*>(play_frames_.data()) + play_written_, n)) break;
    play_written_ += n;
    free -= n;
  }
  // Bytes written less those still pending have gone to the card, and a full queue of 200 ms is
  // taken off for what is not heard yet. With 16000 written and 3200 pending that is 800 - 200 =
  // 600 ms. The clamp hides the negative start and the silence at the end.
  const int64_t handed = static_cast<int64_t>(play_written_ - player_->Pending()) / 16;
  const int64_t queued = static_cast<int64_t>(kPlayBuffer * kPlayBuffers / 16);
  const int64_t position = std::clamp<int64_t>(handed - queued, play_start_ms_, play_length_ms_);
  ShowPosition(position);
  // Playing ends when the silence has been handed over too, by which time the record itself has
  // left the card's queue. This must stay the last step, since StopRecord destroys the player used
  // above.
  if (play_written_ >= play_frames_.size() && player_->Pending() == 0) StopRecord();
}

// Copies the converted WAV file to the chosen place under the name proposed by OnSdRecordRead. The
// file is read after the dialog closes, and a read error is reported before the target is touched.
void VtiSdTab::BtnSaveSdRecClick() {
  std::error_code ec;
  if (RecordWavPath.empty() || !std::filesystem::exists(RecordWavPath, ec)) return;
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Windows audio (*.wav)|*.wav";
  request.value = RecordFileName;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string bytes;
  int error = 0;
  if (!sys::ReadWholeFile(RecordWavPath, sys::kSoundFileLimit, bytes, &error)) {
    foundation::MessageBoxText("Не удалось сохранить файл: " + answer.value + "\n" +
                                   sys::WholeFileReadText(RecordWavPath, sys::kSoundFileLimit, error),
                               MB_OK | MB_ICONERROR);
    return;
  }
  if (!sys::WriteFileAtomically(answer.value, bytes, &error))
    foundation::MessageBoxText("Не удалось сохранить файл: " + answer.value + "\n" + std::strerror(error),
                               MB_OK | MB_ICONERROR);
}

// Stopping needs no selected row and is sent as number 0 with flags 0. Playing sends the record's
// number on the card, taken from the cell's data, with 0x20.
void VtiSdTab::PlayOnVti(bool stop) {
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker) return;
  if (stop) {
    worker->tasks.AddPlayback(0, 0);
    return;
  }
  const int row = SelectedRecordRow();
  if (row < 0) return;
  worker->tasks.AddPlayback(static_cast<uint16_t>(StringGridSD->item(row, 0)->data(Qt::UserRole).toUInt()), 0x20);
}

void VtiSdTab::mWriteVtiFsClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файловая система ВТИ (*.vfs)|*.vfs";
  const DialogAnswer answer = foundation::RunDialog(request);
  // The worker is tested after the dialog, at the point where it is used. The path goes into
  // fs_file before the task is added, and OnFsWritten shows it again on success.
  if (answer.button != IDOK || answer.value.empty() || !form_->Worker) return;
  form_->Worker->fs_file = answer.value;
  form_->Worker->stop_request = false;
  form_->Worker->tasks.AddTask(25);
}

void VtiSdTab::mReadFsClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файловая система ВТИ (*.hex)|*.vfs";
  request.value = "vfs";
  const DialogAnswer answer = foundation::RunDialog(request);
  // Same order as for writing: path first, then the cleared stop flag, then the task, here 26.
  if (answer.button != IDOK || answer.value.empty() || !form_->Worker) return;
  form_->Worker->fs_file = answer.value;
  form_->Worker->stop_request = false;
  form_->Worker->tasks.AddTask(26);
}

// Gives an empty string when there is no worker, nothing has been recorded or the file has since
// gone. mPlayLastClick then does nothing, while pmOpenRecClick opens the recordings folder
// instead.
std::string VtiSdTab::LastRecording() const {
  // Asked at any time: the worker may be busy with a poll or a transfer,
  // which leaves the last recording as it was.
  const intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker) return std::string();
  const std::string path = worker->recording.LastWav();
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

void VtiSdTab::pmOpenRecClick() {
  const std::string last = LastRecording();
  // The desktop's file manager shows the recording selected where it offers
  // that; otherwise the folder that holds it is opened.
  if (!last.empty() && ShowFileInFileManager(last)) return;
  OpenFileInViewer(last.empty() ? form_->AudioFolder : std::filesystem::path(last).parent_path().string());
}

void VtiSdTab::mPlayLastClick() {
  const std::string last = LastRecording();
  if (!last.empty()) PlayWaveFile(last);
}

// Code 0 means success, and another value appears in the message as the error's number. The
// success text reads the path from the worker, so the worker must still exist when this is called.
void VtiSdTab::OnFsWritten(int code) {
  DialogRequest request;
  if (code == 0) {
    request.caption = "ОK";
    request.text = "Файловая система успешно записана...\n" + form_->Worker->fs_file;
    request.flags = MB_OK | MB_ICONINFORMATION;
  } else {
    request.caption = "Ошибка записи";
    request.text = "Не удалось записать файловую систему...\nОшибка " + std::to_string(code);
    request.flags = MB_OK | MB_ICONERROR;
  }
  foundation::RunDialog(request);
}

// The counterpart for reading, with the same meaning of code and the same need for the worker on
// success.
void VtiSdTab::OnFsRead(int code) {
  DialogRequest request;
  if (code == 0) {
    request.caption = "ОK";
    request.text = "Файловая система успешно прочитана...\n" + form_->Worker->fs_file;
    request.flags = MB_OK | MB_ICONINFORMATION;
  } else {
    request.caption = "Ошибка чтения";
    request.text = "Не удалось прочитать файловую систему...\nОшибка " + std::to_string(code);
    request.flags = MB_OK | MB_ICONERROR;
  }
  foundation::RunDialog(request);
}
