/*
 * Polls one ОМВР unit on a timer and shows what the poll found, and lets the operator reset it,
 * read and write its ringing settings and read a RAM byte. The exchange itself is left to core_,
 * built for one address; the form hands it typed text and copies its strings, lamps and frame into
 * widgets. TimerTimer runs the poll, while the button handlers call the core directly. The level
 * and bell-timer writes stop the timer around their exchange. The constructor opens the core first
 * and starts polling as its last step.
 */
#include "multiline/ui/omvr_test_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

// Set by the callbacks that open the window and cleared by them once it is destroyed; the form
// itself does not touch it.
TOMVRTestForm* OMVRTestForm = nullptr;

namespace {

// The order is that of core_.line_lamps(): TimerTimer colours label i from lamp i, so moving a
// name here would put it on another lamp. The two tables below are tied to state_lamps() and
// error_lamps() in the same way.
const char* const kOmvrLineNames[7] = {"COMP",  "В линии 60 В", "BELL (звонок)", "SOUND", "LINE (подключен к линии)",
                                       "NABOR", "COMP 1"};
const char* const kOmvrStateNames[3] = {"Ошибка обмена по RS", "Автоматически принят блок", "Подключен к линии"};
const char* const kOmvrErrorNames[3] = {"Ошибка обмена по посл. инт. (был принят другой байт)",
                                        "Ошибка обмена по посл. инт. (ошибка KC)",
                                        "Ошибка обмена по посл. инт. (ошибка Таймаута)"};

// The lamp state is kept twice, as the text colour and as the dynamic property "red", so it can be
// read back from the label without looking at its colour.
void OmvrLampText(QLabel* label, bool red) {
  lines::PaintText(label, red ? lines::Colour::kRed : lines::Colour::kGrey);
  label->setProperty("red", red);
}

QLineEdit* OmvrEdit(QWidget* parent, const char* name, const char* text = "") {
  auto* edit = new QLineEdit(foundation::U(text), parent);
  edit->setObjectName(name);
  edit->setMaximumWidth(90);
  return edit;
}

QPushButton* OmvrButton(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(foundation::U(text), parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// The base class receives the polling interval and core_ the unit's address. The widgets are built
// before the core is opened, because a tick writes into them.
TOMVRTestForm::TOMVRTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ОМВР (МЗР без ID)", multiline::OmvrTest::kTimerMs), core_(address) {
  using foundation::U;
  auto* menu_bar = new QMenuBar(this);
  QMenu* file = menu_bar->addMenu(U("&Файл"));
  mExit = file->addAction(U("&Выход"));
  mExit->setObjectName("mExit");
  connect(mExit, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
  QMenu* view = menu_bar->addMenu(U("Вид"));
  mPanel2 = view->addAction(U("Панель отладки"));
  mPanel2->setObjectName("mPanel2");
  mPanel2->setCheckable(true);
  mPanel2->setChecked(true);
  connect(mPanel2, &QAction::triggered, this, [this] { mPanel2Click(); });

  auto* line = new QGroupBox(U("СОСТОЯНИЕ ЛИНИИ"), this);
  auto* line_layout = new QVBoxLayout(line);
  for (int i = 0; i < 7; ++i) {
    LineLabel[i] = new QLabel(U(kOmvrLineNames[i]), line);
    LineLabel[i]->setObjectName(QString("LineLabel%1").arg(i));
    OmvrLampText(LineLabel[i], false);
    line_layout->addWidget(LineLabel[i]);
  }
  auto* status = new QGroupBox(U("СТАТУС"), this);
  auto* status_layout = new QVBoxLayout(status);
  StateText = new QLabel(status);
  StateText->setObjectName("StateText");
  status_layout->addWidget(StateText);
  for (int i = 0; i < 3; ++i) {
    StateLabel[i] = new QLabel(U(kOmvrStateNames[i]), status);
    StateLabel[i]->setObjectName(QString("StateLabel%1").arg(i));
    OmvrLampText(StateLabel[i], false);
    status_layout->addWidget(StateLabel[i]);
  }
  auto* errors = new QGroupBox(U("ОШИБКИ"), this);
  auto* error_layout = new QVBoxLayout(errors);
  SignalText = new QLabel(errors);
  SignalText->setObjectName("SignalText");
  error_layout->addWidget(SignalText);
  for (int i = 0; i < 3; ++i) {
    ErrorLabel[i] = new QLabel(U(kOmvrErrorNames[i]), errors);
    ErrorLabel[i]->setObjectName(QString("ErrorLabel%1").arg(i));
    OmvrLampText(ErrorLabel[i], false);
    error_layout->addWidget(ErrorLabel[i]);
  }
  ClearButton = OmvrButton(this, "ClearButton", "Сброс ОМВР");
  ClearButton->setToolTip(U("Сброс ошибок"));
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
  CancelButton = OmvrButton(this, "CancelButton", "&Закрыть");
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

  PanelDebug = new QWidget(this);
  PanelDebug->setObjectName("PanelDebug");
  auto* level = new QGroupBox(U("Уровень сигнала ВЫЗОВ"), PanelDebug);
  auto* level_layout = new QHBoxLayout(level);
  ProgressBar1 = new QProgressBar(level);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  CheckBoxAuto = new QCheckBox(U("Автообновление"), level);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  // toggled also fires when the box is changed from code, so the setChecked(false) in mPanel2Click
  // reaches core_.auto_bell too.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) { core_.auto_bell = on; });
  LabelBell = new QLabel(level);
  LabelBell->setObjectName("LabelBell");
  level_layout->addWidget(ProgressBar1, 1);
  level_layout->addWidget(LabelBell);
  level_layout->addWidget(CheckBoxAuto);

  auto* bell = new QGroupBox(U("Настройка сигнала \"ВЫЗОВ\""), PanelDebug);
  auto* bell_layout = new QGridLayout(bell);
  ButtonGetBellPar = OmvrButton(bell, "ButtonGetBellPar", "Извлечь");
  EditBellLevel = OmvrEdit(bell, "EditBellLevel");
  ButtonSaveBel = OmvrButton(bell, "ButtonSaveBel", "Записать");
  EditFr = OmvrEdit(bell, "EditFr");
  ButtonWL = OmvrButton(bell, "ButtonWL", "Зап L");
  ButtonWH = OmvrButton(bell, "ButtonWH", "Зап H");
  EditDel = OmvrEdit(bell, "EditDel");
  EditDel->setMaximumWidth(140);
  bell_layout->addWidget(ButtonGetBellPar, 0, 0);
  bell_layout->addWidget(new QLabel(U("Уровень"), bell), 1, 0);
  bell_layout->addWidget(EditBellLevel, 1, 1);
  bell_layout->addWidget(ButtonSaveBel, 1, 2);
  bell_layout->addWidget(new QLabel(U("Частота (Гц)"), bell), 2, 0);
  bell_layout->addWidget(EditFr, 2, 1);
  bell_layout->addWidget(ButtonWL, 2, 2);
  bell_layout->addWidget(ButtonWH, 2, 3);
  bell_layout->addWidget(EditDel, 3, 1, 1, 3);
  connect(ButtonGetBellPar, &QPushButton::clicked, this, [this] { ButtonGetBellParClick(); });
  connect(ButtonSaveBel, &QPushButton::clicked, this, [this] { ButtonSaveBelClick(); });
  connect(ButtonWL, &QPushButton::clicked, this, [this] { ButtonWLClick(); });
  connect(ButtonWH, &QPushButton::clicked, this, [this] { ButtonWHClick(); });

  auto* ram = new QGroupBox(U("ОЗУ"), PanelDebug);
  auto* ram_layout = new QHBoxLayout(ram);
  EditRamAdr = OmvrEdit(ram, "EditRamAdr", "96");
  ButtonReadRam = OmvrButton(ram, "ButtonReadRam", "Прочитать");
  EditRamVal = OmvrEdit(ram, "EditRamVal");
  ram_layout->addWidget(EditRamAdr);
  ram_layout->addWidget(ButtonReadRam);
  ram_layout->addWidget(EditRamVal);
  connect(ButtonReadRam, &QPushButton::clicked, this, [this] { ButtonReadRamClick(); });
  auto* debug_layout = new QVBoxLayout(PanelDebug);
  debug_layout->setContentsMargins(0, 0, 0, 0);
  debug_layout->addWidget(level);
  debug_layout->addWidget(bell);
  debug_layout->addWidget(ram);

  auto* groups = new QHBoxLayout;
  groups->addWidget(line);
  groups->addWidget(status, 1);
  groups->addWidget(errors, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ClearButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_bar);
  layout->addLayout(groups);
  layout->addLayout(buttons);
  layout->addWidget(PanelDebug);
  layout->addWidget(StatusBar);

  // Set before Open(), so the core can already let Qt handle events while it opens. Whenever the
  // core calls this, other slots of the window may run in the middle of a core call.
  core_.process_messages = [] { QApplication::processEvents(); };
  // Open() supplies the caption and has to precede ShowFrame, which then shows the frame as the
  // opening left it.
  setWindowTitle(U(core_.Open()));
  ShowFrame(core_.frame());
  StartPolling();
}

// The timer stops first, so no tick arrives while the window is being taken down. The callback is
// dropped before core_ is destroyed, so the core's own teardown cannot run the event loop on a
// half-destroyed form.
TOMVRTestForm::~TOMVRTestForm() {
  Timer->stop();
  core_.process_messages = nullptr;
}

// One poll: Tick() runs first and the rest copies its outcome, so the lamps, texts and status line
// belong to the same tick.
void TOMVRTestForm::TimerTimer() {
  using foundation::U;
  core_.Tick();
  for (int i = 0; i < 7; ++i) OmvrLampText(LineLabel[i], core_.line_lamps()[i].red);
  StateText->setText(U(core_.state_text()));
  for (int i = 0; i < 3; ++i) OmvrLampText(StateLabel[i], core_.state_lamps()[i].red);
  SignalText->setText(U(core_.signal_text()));
  for (int i = 0; i < 3; ++i) OmvrLampText(ErrorLabel[i], core_.error_lamps()[i].red);
  // With automatic refresh off, the label and bar keep their last reading instead of dropping to
  // zero.
  if (core_.auto_bell) {
    LabelBell->setText(U(core_.bell_text()));
    lines::PaintText(LabelBell, core_.bell_red() ? lines::Colour::kRed : lines::Colour::kBlack);
    ProgressBar1->setValue(core_.bell_value());
  }
  // A good tick shows the fixed "ОК."; otherwise the frame's own hint stands beside the status
  // text.
  ShowStatus(core_.frame().status_text(), core_.last_tick_good() ? std::string("ОК.") : core_.frame().hint());
}

void TOMVRTestForm::ClearButtonClick() { core_.ClearErrors(); }

// The panel's own state decides the new one. A click has already flipped the checkable action's
// mark, and it is set again from the panel to keep the two in step. setChecked does not emit
// triggered, so this handler is not entered a second time.
void TOMVRTestForm::mPanel2Click() {
  const bool shown = PanelDebug->isHidden();
  PanelDebug->setVisible(shown);
  mPanel2->setChecked(shown);
  // Hiding the panel also ends the level refresh through the box's toggled signal. Showing the
  // panel again leaves it off until the box is ticked.
  if (!shown) CheckBoxAuto->setChecked(false);
}

// Replaces whatever was typed in these edits with the strings the core holds.
void TOMVRTestForm::ShowFields() {
  using foundation::U;
  EditBellLevel->setText(U(core_.EditBellLevel));
  EditFr->setText(U(core_.EditFr));
  EditDel->setText(U(core_.EditDel));
  EditRamAdr->setText(U(core_.EditRamAdr));
  EditRamVal->setText(U(core_.EditRamVal));
}

void TOMVRTestForm::Refuse(const std::string& text) {
  foundation::MessageBoxCaption("Неправильные данные", text, MB_OK | MB_ICONWARNING);
}

// kOk passes silently, so a caller can hand over its result without testing it first.
void TOMVRTestForm::Report(multiline::OmvrTest::Result result) {
  if (result == multiline::OmvrTest::Result::kOk) return;
  foundation::MessageBoxCaption("Ошибка", multiline::OmvrTest::ResultText(result), MB_OK | MB_ICONERROR);
}

// The fields are refreshed whatever the result, and before it is reported, so the edits already
// show the core's strings when an error box appears.
void TOMVRTestForm::ButtonGetBellParClick() {
  const multiline::OmvrTest::Result result = core_.ReadBellParameters();
  ShowFields();
  Report(result);
}

// Accepts a level from 0 to 255: "200" goes out as the byte 200, while "256" brings up the range
// message and nothing is sent.
void TOMVRTestForm::ButtonSaveBelClick() {
  const std::string text = EditBellLevel->text().toStdString();
  const std::optional<int64_t> level = foundation::ReadFieldInteger(text, 0, 255);
  // Refused before the timer is stopped, so this early return has nothing to restart.
  if (!level) {
    Refuse(foundation::FieldRangeMessage(text, 0, 255));
    return;
  }
  // With the timer stopped no poll can cut into the write, even if the core lets events run
  // meanwhile. It starts again after Report, so polling also rests while an error box is open.
  Timer->stop();
  const multiline::OmvrTest::Result result =
      core_.WriteUnitByte(multiline::OmvrTest::kBellLevel, static_cast<uint8_t>(*level));
  Report(result);
  Timer->start();
}

// Shared by both timer buttons: ButtonWLClick passes false and ButtonWHClick true. The text goes
// to the core as typed, and EditDel takes the core's string back even when the text was refused.
void TOMVRTestForm::WriteBellTimer(bool high) {
  Timer->stop();
  std::string refusal;
  const multiline::OmvrTest::Result result = core_.WriteBellTimer(EditFr->text().toStdString(), high, &refusal);
  EditDel->setText(foundation::U(core_.EditDel));
  // The refusal and the exchange result are looked at separately. There is no early return between
  // stop and start, so polling resumes after a refusal or a failure too.
  if (!refusal.empty()) Refuse(refusal);
  Report(result);
  Timer->start();
}

// A failed read with a refusal text shows that text and leaves both edits as typed. A failure
// without one goes on, and the edits take the core's strings as they do after a good read.
void TOMVRTestForm::ButtonReadRamClick() {
  std::string refusal;
  if (!core_.ReadRam(EditRamAdr->text().toStdString(), &refusal) && !refusal.empty()) {
    Refuse(refusal);
    return;
  }
  EditRamAdr->setText(foundation::U(core_.EditRamAdr));
  EditRamVal->setText(foundation::U(core_.EditRamVal));
}
