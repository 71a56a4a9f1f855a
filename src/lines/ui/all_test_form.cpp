/*
 * Sends typed commands to one block through CurrentConnection and shows what comes back in several
 * number forms, with running counts. The button, Enter in an edit and the timer's tick all lead to
 * SingleRequest, which checks the fields, opens the count and hands over to ShortRequest or
 * LongRequest by the page shown; these time the exchange, fill the answer fields and close the
 * count. The timer's message enters through event() and OnTick, which reports ready after the
 * request is finished. All of them share counters_, timer_ and the auto-repeat box.
 * ShowAllTestForm takes the line hold before building the window, because the constructor already
 * talks to the device.
 */
#include "lines/ui/all_test_form.h"
#include "foundation/ui/widget_functions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "controllers/fnv_m_connection.h"
#include "devkit/line_commands.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_timer.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "lines/ui/owned_modal.h"
#include "foundation/window_message.h"
#include "lines/line_test_conventions.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/line_hold.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "foundation/ui/qt_text.h"

namespace {

constexpr const char* kSection = "AllTestForm";
// The slider's starting position in milliseconds, set before LoadFormParams runs.
constexpr int kDesignPeriod = 50;
// The GetLastError value that lights the red mark of either page; it is compared after the
// exchange whether or not the device answered.
constexpr int32_t kCollisionError = 85;
// Marks the answer edits after a failed exchange; setting an empty style sheet takes the colour
// off again.
const char* const kYellow = "background-color: yellow;";

using foundation::U;

QLineEdit* NumberEdit(QWidget* parent, const char* name, int width = 70) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setFixedWidth(width);
  return edit;
}

QLabel* Label(QWidget* parent, const char* name, const char* text = "") {
  auto* label = new QLabel(U(text), parent);
  label->setObjectName(name);
  return label;
}

// The red mark of a possible address collision.
QLabel* CollisionMark(QWidget* parent, const char* name) {
  // The corner radius of 8 is half of the 16 pixel side, so the square label is drawn as a circle.
  // It stays hidden until a request ends with kCollisionError.
  QLabel* mark = Label(parent, name);
  mark->setFixedSize(16, 16);
  mark->setStyleSheet("background-color: red; border-radius: 8px;");
  mark->setToolTip(U("Возможно совмещение адресов нескольких устройств"));
  mark->setVisible(false);
  return mark;
}

// An empty result means that the text is no byte in the forms ReadTypedByte knows; EditBytes turns
// it into the refusal.
std::optional<uint8_t> EditByte(const QLineEdit* edit) { return lines::ReadTypedByte(edit->text().toStdString()); }

// The bytes of the edits; false after the refusal of the first that does
// not hold one, in the status line (an auto-repeat stops).
bool EditBytes(std::initializer_list<std::pair<const QLineEdit*, uint8_t*>> edits, QStatusBar* status,
               QCheckBox* auto_repeat) {
  // The bytes are stored one by one, so after a refusal the edits before the bad one have already
  // been written and the rest have not. Callers must not use the outputs when the result is false.
  for (const auto& [edit, byte] : edits) {
    const std::optional<uint8_t> value = EditByte(edit);
    if (value) {
      *byte = *value;
      continue;
    }
    status->showMessage(U(foundation::FieldRangeMessage(edit->text().toStdString(), 0, 255)));
    // Callers that must leave the auto-repeat alone pass null here. Clearing the box fires
    // toggled, which reaches SetAutoRepeat and stops the timer.
    if (auto_repeat) auto_repeat->setChecked(false);
    return false;
  }
  return true;
}

// Keys the number edits take: after a leading "b" only blanks, 0, 1 and
// control keys; otherwise digits, control keys, + and - and the letters of
// the number forms (blanks and commas too for the long command's data).
bool KeyAccepted(const QString& text, const QKeyEvent* key, bool list) {
  const QString typed = key->text();
  // Arrows and similar keys carry no text, Backspace gives code 8, Enter 13 and Delete 127. They
  // have to pass before the tests below, or a field that starts with "b" could not be erased or
  // sent.
  if (typed.isEmpty() || typed[0].unicode() < 32 || typed[0].unicode() == 127) return true;
  const QChar c = typed[0];
  // The test looks at the text already in the edit, not at the caret. The first "b" is let in by
  // the letter list below; from then on "b10" takes another 0 but refuses a 2, and in the long
  // data a comma as well.
  if (text.startsWith('b') || text.startsWith('B')) return c == ' ' || c == '0' || c == '1';
  if (c.isDigit() || c == '+' || c == '-') return true;
  // Only typed keys are filtered, one at a time and without regard to their order, so "FFX" or a
  // pasted word can still get in. That is why EditBytes checks the whole text before a request.
  if (QString("XHBACDEFxhbacdef").contains(c)) return true;
  return list && (c == ' ' || c == ',');
}

}  // namespace

// Builds the widgets, reads the device, fills in the saved values, and connects the edits last.
// With the connections made earlier, filling the address here would start a further identity read
// and counter reset.
TAllTestForm::TAllTestForm(QWidget* owner, uint8_t address) : QDialog(owner) {
  setObjectName("AllTestForm");
  setWindowTitle(U("Устройство без ID"));
  foundation::ShowOnTaskbar(this);
  setModal(true);

  auto* menu_bar = new QMenuBar(this);
  aBurst = menu_bar->addAction(U("Выполнить 3000 опросов с максимальной быстротой"));
  aBurst->setObjectName("aBurst");
  connect(aBurst, &QAction::triggered, this, [this] { RunBurst(); });

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");

  // The first page: one request, two answer bytes.
  ShortPage = new QWidget(PageControl);
  ShortPage->setObjectName("ShortPage");
  auto* grid = new QGridLayout(ShortPage);
  AddrEdit = NumberEdit(ShortPage, "AddrEdit");
  DataEdit = NumberEdit(ShortPage, "DataEdit");
  CmdEdit = NumberEdit(ShortPage, "CmdEdit");
  AddrLabel = Label(ShortPage, "AddrLabel");
  DataLabel = Label(ShortPage, "DataLabel");
  CmdLabel = Label(ShortPage, "CmdLabel");
  grid->addWidget(Label(ShortPage, "AddrCaption", "Адрес"), 0, 0);
  grid->addWidget(AddrEdit, 0, 1);
  grid->addWidget(AddrLabel, 0, 2);
  grid->addWidget(Label(ShortPage, "DataCaption", "Данные"), 1, 0);
  grid->addWidget(DataEdit, 1, 1);
  grid->addWidget(DataLabel, 1, 2);
  grid->addWidget(Label(ShortPage, "CmdCaption", "Команда"), 2, 0);
  grid->addWidget(CmdEdit, 2, 1);
  grid->addWidget(CmdLabel, 2, 2);
  D1Edit = NumberEdit(ShortPage, "D1Edit");
  D2Edit = NumberEdit(ShortPage, "D2Edit");
  D1Edit->setReadOnly(true);
  D2Edit->setReadOnly(true);
  D1HexLabel = Label(ShortPage, "D1HexLabel");
  D2HexLabel = Label(ShortPage, "D2HexLabel");
  D1BinLabel = Label(ShortPage, "D1BinLabel");
  D2BinLabel = Label(ShortPage, "D2BinLabel");
  grid->addWidget(Label(ShortPage, "D1Caption", "Байт1"), 0, 3);
  grid->addWidget(D1Edit, 0, 4);
  grid->addWidget(D1HexLabel, 0, 5);
  grid->addWidget(D1BinLabel, 0, 6);
  grid->addWidget(Label(ShortPage, "D2Caption", "Байт2"), 1, 3);
  grid->addWidget(D2Edit, 1, 4);
  grid->addWidget(D2HexLabel, 1, 5);
  grid->addWidget(D2BinLabel, 1, 6);
  UnsignedLabel = Label(ShortPage, "UnsignedLabel");
  SignedLabel = Label(ShortPage, "SignedLabel");
  ShapeZalip = CollisionMark(ShortPage, "ShapeZalip");
  grid->addWidget(UnsignedLabel, 2, 3, 1, 2);
  grid->addWidget(SignedLabel, 2, 5, 1, 2);
  grid->addWidget(ShapeZalip, 0, 7);
  grid->setColumnStretch(8, 1);
  PageControl->addTab(ShortPage, U("Обычная команда 3>2"));

  // The second page: a long command over the ФНВ-М controllers.
  LongPage = new QWidget(PageControl);
  LongPage->setObjectName("LongPage");
  auto* long_grid = new QGridLayout(LongPage);
  EditLongAdr = NumberEdit(LongPage, "EditLongAdr");
  EditLongCmd = NumberEdit(LongPage, "EditLongCmd");
  EditLongData = NumberEdit(LongPage, "EditLongData", 400);
  LongAdrLabel = Label(LongPage, "LongAdrLabel");
  LongCmdLabel = Label(LongPage, "LongCmdLabel");
  LongDataLabel = Label(LongPage, "LongDataLabel");
  EditLongAnswer = new QLineEdit(LongPage);
  EditLongAnswer->setObjectName("EditLongAnswer");
  EditLongAnswer->setReadOnly(true);
  LabelLongAnswerHex = Label(LongPage, "LabelLongAnswerHex");
  // The custom policy makes the label emit customContextMenuRequested, which opens the menu below.
  // Its two check items are read when a long answer arrives, so switching one changes the next
  // answer and not the text already shown.
  LabelLongAnswerHex->setContextMenuPolicy(Qt::CustomContextMenu);
  answer_menu_ = new QMenu(this);
  TextItem = answer_menu_->addAction(U("Текст"));
  TextItem->setObjectName("TextItem");
  TextItem->setCheckable(true);
  ModbusItem = answer_menu_->addAction(U("Регистры MODBUS"));
  ModbusItem->setObjectName("ModbusItem");
  ModbusItem->setCheckable(true);
  connect(LabelLongAnswerHex, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { answer_menu_->exec(LabelLongAnswerHex->mapToGlobal(at)); });
  ShapeZalipLong = CollisionMark(LongPage, "ShapeZalipLong");
  long_grid->addWidget(Label(LongPage, "LongAdrCaption", "Адрес"), 0, 0);
  long_grid->addWidget(EditLongAdr, 0, 1);
  long_grid->addWidget(LongAdrLabel, 0, 2);
  long_grid->addWidget(ShapeZalipLong, 0, 3);
  long_grid->addWidget(Label(LongPage, "LongCmdCaption", "Команда"), 1, 0);
  long_grid->addWidget(EditLongCmd, 1, 1);
  long_grid->addWidget(LongCmdLabel, 1, 2);
  long_grid->addWidget(Label(LongPage, "LongDataCaption", "Данные"), 2, 0);
  long_grid->addWidget(EditLongData, 2, 1, 1, 3);
  long_grid->addWidget(LongDataLabel, 3, 1, 1, 3);
  long_grid->addWidget(Label(LongPage, "LongAnswerCaption", "Ответ"), 4, 0);
  long_grid->addWidget(EditLongAnswer, 4, 1, 1, 3);
  long_grid->addWidget(LabelLongAnswerHex, 5, 1, 1, 3);
  long_grid->setColumnStretch(3, 1);

  // The request row, the period and the quality.
  OnceButton = new QPushButton(U("Однократный запрос"), this);
  OnceButton->setObjectName("OnceButton");
  // Buttons in a QDialog are auto-default, and Enter in an edit would click one. The edits already
  // send on returnPressed, so without this one Enter could send two requests.
  OnceButton->setAutoDefault(false);
  AutoRepeatCheck = new QCheckBox(U("Автоповтор"), this);
  AutoRepeatCheck->setObjectName("AutoRepeatCheck");
  StopOnErrorCheck = new QCheckBox(U("Остановить при ошибке"), this);
  StopOnErrorCheck->setObjectName("StopOnErrorCheck");
  TrackBar = new QSlider(Qt::Horizontal, this);
  TrackBar->setObjectName("TrackBar");
  // The lower bound of 1 keeps a zero period from reaching the timer.
  TrackBar->setRange(1, 1000);
  TrackBar->setValue(kDesignPeriod);
  MinusButton = new QPushButton("-", this);
  MinusButton->setObjectName("MinusButton");
  MinusButton->setFixedWidth(24);
  MinusButton->setAutoDefault(false);
  PlusButton = new QPushButton("+", this);
  PlusButton->setObjectName("PlusButton");
  PlusButton->setFixedWidth(24);
  PlusButton->setAutoDefault(false);
  PeriodLabel = Label(this, "PeriodLabel");
  QualityLabel = Label(this, "QualityLabel");
  QualityBar = new QProgressBar(this);
  QualityBar->setObjectName("QualityBar");
  QualityBar->setRange(0, 100);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // eventFilter takes a double click on the status line as the order to restart the counts.
  StatusBar->installEventFilter(this);

  auto* request_row = new QHBoxLayout;
  request_row->addWidget(OnceButton);
  request_row->addWidget(AutoRepeatCheck);
  request_row->addWidget(StopOnErrorCheck);
  request_row->addStretch(1);
  auto* period_row = new QHBoxLayout;
  period_row->addWidget(MinusButton);
  period_row->addWidget(TrackBar, 1);
  period_row->addWidget(PlusButton);
  period_row->addWidget(PeriodLabel);
  auto* quality_row = new QHBoxLayout;
  quality_row->addWidget(QualityLabel);
  quality_row->addWidget(QualityBar, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_bar);
  layout->addWidget(PageControl);
  layout->addLayout(request_row);
  layout->addLayout(period_row);
  layout->addLayout(quality_row);
  layout->addWidget(StatusBar);

  // Opening.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The address must be in its edit before the next line, since ReadIdentity takes it from there
  // and not from a parameter.
  AddrEdit->setText(QString::number(address));
  // The counters start from whether the device answered the identity read.
  counters_ = lines::RequestCounters(ReadIdentity());
  LoadFormParams(this);
  // The long command exists only over the ФНВ-М family.
  if (FnvmFamily())
    PageControl->addTab(LongPage, U("Длинная команда"));
  else
    LongPage->hide();
  // Without ParamsIni the long data stays as it is, and the other fields get the same defaults as
  // missing keys do: command 255 and data 0.
  if (ParamsIni) {
    EditLongData->setText(U(ParamsIni->ReadString(kSection, "LongData", "")));
    EditLongCmd->setText(U(ParamsIni->ReadString(kSection, "LongCmd", "255")));
    DataEdit->setText(U(ParamsIni->ReadString(kSection, "Data", "0")));
    CmdEdit->setText(U(ParamsIni->ReadString(kSection, "Cmd", "255")));
  } else {
    EditLongCmd->setText("255");
    DataEdit->setText("0");
    CmdEdit->setText("255");
  }
  PageControl->setCurrentIndex(0);
  // The slider is not connected yet, so this call is needed to show the period and to create the
  // first timer, which SetAutoRepeat expects to find.
  ApplyPeriod();
  ShowCounters();
  QApplication::restoreOverrideCursor();

  // Typing aids and commands.
  const std::pair<QLineEdit*, QLabel*> edits[] = {{AddrEdit, AddrLabel}, {DataEdit, DataLabel}, {CmdEdit, CmdLabel},
                                                  {EditLongAdr, LongAdrLabel}, {EditLongCmd, LongCmdLabel}};
  for (const auto& pair : edits) {
    // Named copies: clang 14 cannot capture a structured binding.
    QLineEdit* edit = pair.first;
    QLabel* label = pair.second;
    // The label is the context object, so the connection ends with it.
    connect(edit, &QLineEdit::textChanged, label,
            [label](const QString& text) { label->setText(U(lines::OtherBaseText(text.toStdString()))); });
    connect(edit, &QLineEdit::returnPressed, this, [this] { SingleRequest(); });
    edit->installEventFilter(this);
  }
  // The texts were set before textChanged was connected, so the labels are filled once by hand.
  for (auto [edit, label] : edits) label->setText(U(lines::OtherBaseText(edit->text().toStdString())));
  connect(EditLongData, &QLineEdit::textChanged, LongDataLabel,
          [this](const QString& text) { LongDataLabel->setText(U(lines::LongDataOtherBaseText(text.toStdString()))); });
  LongDataLabel->setText(U(lines::LongDataOtherBaseText(EditLongData->text().toStdString())));
  connect(EditLongData, &QLineEdit::returnPressed, this, [this] { SingleRequest(); });
  EditLongData->installEventFilter(this);
  // This runs on each change of the text, so typing "123" asks addresses 1, 12 and 123 in turn.
  // The counts start afresh because they would otherwise mix the answers of different devices.
  connect(AddrEdit, &QLineEdit::textChanged, this, [this] {
    ReadIdentity();
    counters_.Reset();
    ShowCounters();
  });
  // Only the counts restart here; the identity is not read again, and the caption still describes
  // the address of the first page.
  connect(EditLongAdr, &QLineEdit::textChanged, this, [this] {
    counters_.Reset();
    ShowCounters();
  });
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    // Opening the long page takes over the first page's address; nothing is copied back. If the
    // text differs, textChanged fires and the counts restart, while an equal text leaves them
    // alone.
    if (PageControl->widget(index) == LongPage) EditLongAdr->setText(AddrEdit->text());
  });
  // The space bar stops the auto-repeat wherever the focus is.
  for (QWidget* w : std::initializer_list<QWidget*>{OnceButton, AutoRepeatCheck, StopOnErrorCheck, TrackBar,
                                                    MinusButton, PlusButton, PageControl})
    w->installEventFilter(this);
  connect(OnceButton, &QPushButton::clicked, this, [this] { SingleRequest(); });
  connect(AutoRepeatCheck, &QCheckBox::toggled, this, [this](bool on) { SetAutoRepeat(on); });
  connect(TrackBar, &QSlider::valueChanged, this, [this] { ApplyPeriod(); });
  // The limits match the slider's range. A changed value reaches ApplyPeriod through valueChanged;
  // at the end of the range nothing changes and the timer is left as it was.
  connect(MinusButton, &QPushButton::clicked, this, [this] { TrackBar->setValue(std::max(1, TrackBar->value() - 1)); });
  connect(PlusButton, &QPushButton::clicked, this,
          [this] { TrackBar->setValue(std::min(1000, TrackBar->value() + 1)); });
}

// Covers a window destroyed without being closed: the settings are still saved. During destruction
// the call resolves to this class's own done().
TAllTestForm::~TAllTestForm() {
  if (!closed_) done(QDialog::Rejected);
}

void TAllTestForm::done(int result) {
  // The flag makes the clean-up and the saving happen once, although both closing and the
  // destructor can come here. OnTick also reads it, since a tick may still arrive after the window
  // is closed.
  if (!closed_) {
    closed_ = true;
    timer_.reset();
    retry_question_off_.Release();
    SaveFormParams(this);
    if (ParamsIni) {
      ParamsIni->WriteString(kSection, "LongData", EditLongData->text().toStdString());
      ParamsIni->WriteString(kSection, "LongCmd", EditLongCmd->text().toStdString());
      ParamsIni->WriteString(kSection, "Data", DataEdit->text().toStdString());
      ParamsIni->WriteString(kSection, "Cmd", CmdEdit->text().toStdString());
    }
  }
  // Outside the guard, so a repeated call still sets the dialog's result.
  QDialog::done(result);
}

// False without a connection. The answer decides whether the long page gets its tab and whether
// ShortRequest shows the bytes of a failed request.
bool TAllTestForm::FnvmFamily() const {
  const TZVDConnection* connection = CurrentConnection;
  if (!connection) return false;
  return link_layer::IsFnvMFamilyKind(connection->kind());
}

// Runs two exchanges, the ID and then the version, and builds the caption from both. Only a bad
// address field, a missing connection or a missing ID answer makes it fail.
bool TAllTestForm::ReadIdentity() {
  uint8_t address = 0;
  if (!EditBytes({{AddrEdit, &address}}, StatusBar, nullptr)) return false;
  TZVDConnection* connection = CurrentConnection;
  SRufDevice device;
  uint8_t a1 = 0, a2 = 0;
  // Unlike the test requests, this read uses the configured number of attempts, so one lost answer
  // does not make the device look absent.
  if (!connection || !connection->LineExchange(address, 0, devkit::line_command::kReadId, 0, &a1, &a2, link_layer::TestOprosAttempts(), 1)) {
    StatusBar->showMessage(U("Ошибка чтения ID датчика (ком.255)"));
    setWindowTitle(U("Устройство не отвечает"));
    return false;
  }
  // The second answer byte carries the ID; the first is not used for this command.
  device.id = a2;
  device.address = address;
  // A missing version does not fail the read. When it comes, the second byte is the high one: a1 =
  // 4 and a2 = 1 give 1 * 256 + 4 = 260.
  if (connection->LineExchange(address, 0, devkit::line_command::kReadVersion, 0, &a1, &a2, link_layer::TestOprosAttempts(), 1))
    device.version = static_cast<uint16_t>(a2 * 256 + a1);
  device.kind = static_cast<uint8_t>(connection->DetectDeviceType(address));
  // snprintf cuts a caption that does not fit, so long kind or model names cannot overrun the
  // buffer.
  char caption[256];
  std::snprintf(caption, sizeof caption, "%s ID=%u VER=%u [%s]", GetDeviceKindName(device).c_str(),
                static_cast<unsigned>(device.id), static_cast<unsigned>(device.version),
                GetDeviceModelName(device).c_str());
  setWindowTitle(U(caption));
  return true;
}

// The common path of the button, Enter and the tick. The parsed bytes are thrown away here,
// because this pass only decides whether a request may start; the page's own method reads them
// again.
void TAllTestForm::SingleRequest() {
  // A field that holds no byte is refused before the request and counts
  // nothing; its message stays in the status line.
  uint8_t unused = 0;
  const bool long_page = PageControl->currentWidget() == LongPage;
  if (!(long_page ? EditBytes({{EditLongAdr, &unused}, {EditLongCmd, &unused}}, StatusBar, AutoRepeatCheck)
                  : EditBytes({{AddrEdit, &unused}, {DataEdit, &unused}, {CmdEdit, &unused}}, StatusBar,
                              AutoRepeatCheck)))
    return;
  // The long data has its own check, which gives a ready message instead of a byte range. The
  // repeat is switched off as well, or the same refusal would come back with the next tick.
  if (long_page) {
    const std::string refusal = lines::LongDataRefusal(EditLongData->text().toStdString());
    if (!refusal.empty()) {
      StatusBar->showMessage(U(refusal));
      AutoRepeatCheck->setChecked(false);
      return;
    }
  }
  // Comes after the last refusal, so that a count opened here belongs to a request that is really
  // made.
  counters_.BeginRequest(sys::GetTickCount());
  if (PageControl->currentWidget() == LongPage)
    LongRequest();
  else
    ShortRequest();
  ShowCounters();
}

// Shows the two answer bytes in decimal, hex and binary and as one word, then closes the count
// that SingleRequest opened.
void TAllTestForm::ShortRequest() {
  uint8_t address = 0, data = 0, command = 0;
  if (!EditBytes({{AddrEdit, &address}, {DataEdit, &data}, {CmdEdit, &command}}, StatusBar, AutoRepeatCheck)) return;
  TZVDConnection* connection = CurrentConnection;
  const uint32_t start = sys::GetTickCount();
  uint8_t a1 = 0, a2 = 0;
  // One attempt only, where ReadIdentity passes the configured number: a retry would hide a lost
  // answer from the quality figure. A missing connection counts as no answer.
  const bool answered = connection && connection->LineExchange(address, data, command, 0, &a1, &a2, 1, 1);
  const uint32_t now = sys::GetTickCount();
  const char* face = answered ? "" : kYellow;
  D1Edit->setStyleSheet(face);
  D2Edit->setStyleSheet(face);
  // Over the ФНВ-М family the bytes are shown even after a failure, on yellow; they start at 0, so
  // 0 is seen if the exchange stored nothing. Other connections show dashes instead.
  if (answered || FnvmFamily()) {
    D1Edit->setText(QString::number(a1));
    D2Edit->setText(QString::number(a2));
    D1HexLabel->setText(U(lines::HexByteText(a1)));
    D2HexLabel->setText(U(lines::HexByteText(a2)));
    D1BinLabel->setText(U(ByteToBinaryText(a1)));
    D2BinLabel->setText(U(ByteToBinaryText(a2)));
  } else {
    D1Edit->setText("---");
    D2Edit->setText("---");
    D1HexLabel->setText("0x--");
    D2HexLabel->setText("0x--");
    D1BinLabel->setText("--------");
    D2BinLabel->setText("--------");
  }
  // The word labels change only with an answer, so after a failure they still show the last good
  // one.
  if (answered) {
    UnsignedLabel->setText(U(lines::UnsignedWordText(a1, a2)));
    SignedLabel->setText(U(lines::SignedWordText(a1, a2)));
  } else if (StopOnErrorCheck->isChecked()) {
    AutoRepeatCheck->setChecked(false);
  }
  ShapeZalip->setVisible(connection && connection->GetLastError() == kCollisionError);
  // The unsigned difference stays right when the tick counter wraps: start 0xFFFFFFF0 and now 0x10
  // give 32 ms.
  counters_.Count(answered, now, now - start);
}

// The long page's counterpart of ShortRequest. The answer has a variable length and is shown as a
// decimal line and as a label whose form depends on the context menu.
void TAllTestForm::LongRequest() {
  uint8_t address = 0, command = 0;
  if (!EditBytes({{EditLongAdr, &address}, {EditLongCmd, &command}}, StatusBar, AutoRepeatCheck)) return;
  uint8_t data[lines::kLongDataMax];
  const int length = ParseLongData(EditLongData->text().toStdString(), data, nullptr);
  if (length < 0) return;  // refused by SingleRequest
  // The cast gives null for no connection and for one of another class; either way the request is
  // counted as an error and not sent.
  auto* connection = dynamic_cast<TFNV_MConnection*>(CurrentConnection);
  uint8_t answer[256] = {};
  int32_t answer_length = 0;
  const uint32_t start = sys::GetTickCount();
  const bool answered =
      connection && connection->LongLineExchange(address, command, length, data, &answer_length, answer, 1);
  // Taken before the answer is formatted, so the time counted is that of the exchange alone.
  const uint32_t now = sys::GetTickCount();
  if (answered) {
    // The length comes from the exchange, and the span below trusts it; the clamp keeps the span
    // inside the 256 byte buffer.
    answer_length = std::clamp<int32_t>(answer_length, 0, static_cast<int32_t>(sizeof answer));
    EditLongAnswer->setStyleSheet("");
    const std::span<uint8_t> received(answer, static_cast<size_t>(answer_length));
    EditLongAnswer->setText(U(lines::LongAnswerDecimalText(received)));
    // The swap works in place on the answer buffer, so it has to follow the decimal text. The
    // decimal line keeps the order received, and only the label shows the swapped one.
    if (ModbusItem->isChecked()) lines::SwapModbusPairs(received);
    LabelLongAnswerHex->setText(U(lines::LongAnswerLabelText(received, TextItem->isChecked())));
  } else {
    EditLongAnswer->setStyleSheet(kYellow);
    EditLongAnswer->clear();
    LabelLongAnswerHex->clear();
    if (StopOnErrorCheck->isChecked()) AutoRepeatCheck->setChecked(false);
  }
  ShapeZalipLong->setVisible(CurrentConnection && CurrentConnection->GetLastError() == kCollisionError);
  counters_.Count(answered, now, now - start);
}

void TAllTestForm::ShowCounters() {
  QualityLabel->setText(U(counters_.QualityText()));
  QualityBar->setValue(static_cast<int>(counters_.quality()));
  // With nothing counted yet the status line is left alone, so that a message from ReadIdentity is
  // not covered by empty statistics.
  if (counters_.answers() + counters_.errors() > 0) StatusBar->showMessage(U(counters_.StatusText()));
}

// Uses the fields of the first page whichever page is shown, and reads them once for the whole
// run. The result has its own counts and goes to the status line; counters_ is not touched.
void TAllTestForm::RunBurst() {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) return;
  uint8_t address = 0, data = 0, command = 0;
  if (!EditBytes({{AddrEdit, &address}, {DataEdit, &data}, {CmdEdit, &command}}, StatusBar, nullptr)) return;
  const lines::BurstResult result = lines::RunBurst(*connection, address, data, command, 3000);
  StatusBar->showMessage(U(result.StatusText()));
}

// The period is fixed when a timer is constructed, so a change means a new timer in place of the
// old one.
void TAllTestForm::ApplyPeriod() {
  const int period = TrackBar->value();
  char hint[96];
  std::snprintf(hint, sizeof hint, "Частота опроса устройства: %d мсек", period);
  TrackBar->setToolTip(U(hint));
  PeriodLabel->setText(QString::number(period) + U(" мсек"));
  // The new timer stands idle until resumed, so a running repeat must be carried over. When
  // SetAutoRepeat(false) calls this, the box is already clear and the timer stays idle.
  const bool running = AutoRepeatCheck->isChecked();
  timer_ = std::make_unique<TFastTimer>(true, this, kTickMessage, static_cast<uint32_t>(period));
  if (running) timer_->Resume();
}

void TAllTestForm::SetAutoRepeat(bool on) {
  if (on) {
    if (timer_) timer_->Resume();
  } else {
    // A stopped timer cannot be resumed: a new one waits for the next check.
    ApplyPeriod();
  }
}

// One step of the auto-repeat. The returns before the request need no SetReady: the box is clear
// by then, and clearing it has already replaced the timer, or the window is closed.
void TAllTestForm::OnTick() {
  // With a short period the ticks could crowd out the user, so waiting clicks and keys are handled
  // first. They may close the window or clear the box, which is why both are tested after this
  // line.
  QCoreApplication::processEvents();
  if (closed_ || !AutoRepeatCheck->isChecked()) return;
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  // Holding Ctrl, Shift, Alt or the right mouse button stops the repeat. The keys are asked for as
  // they stand at this moment, so no key event has to reach the window.
  if ((held & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ||
      (QGuiApplication::mouseButtons() & Qt::RightButton)) {
    AutoRepeatCheck->setChecked(false);
    return;
  }
  SingleRequest();
  // Told only after the request is over, so a slow device does not let ticks pile up. The pointer
  // is tested because done() drops the timer.
  if (timer_) timer_->SetReady();
}

bool TAllTestForm::event(QEvent* event) {
  // Window messages with other numbers are swallowed too and do not reach QDialog.
  if (event->type() == TWindowMessageEvent::EventType()) {
    if (static_cast<TWindowMessageEvent*>(event)->Message() == kTickMessage) OnTick();
    return true;
  }
  // Catches a space that no child widget consumed; the focused ones are handled in eventFilter.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    AutoRepeatCheck->setChecked(false);
    return true;
  }
  return QDialog::event(event);
}

// Serves three kinds of watched widgets: the status line, the number edits, and the buttons and
// other controls, which are told apart by the cast to QLineEdit giving null.
bool TAllTestForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StatusBar && event->type() == QEvent::MouseButtonDblClick) {
    counters_.Reset();
    ShowCounters();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!edit && key->key() == Qt::Key_Space) {
      AutoRepeatCheck->setChecked(false);
      return true;
    }
    // Returning true drops the key before the edit sees it. A blank that is accepted, as in the
    // long data or after a leading "b", is typed as usual and does not stop the repeat.
    if (edit && !KeyAccepted(edit->text(), key, edit == EditLongData)) {
      // A blank the edit does not take is the space bar's stop.
      if (key->key() == Qt::Key_Space) AutoRepeatCheck->setChecked(false);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

namespace lines {

void ShowAllTestForm(QWidget* owner, uint8_t address) {
  // Declared before the form so that it is destroyed after it: the identity read in the
  // constructor and the closing both happen under the hold. It stays empty without a connection,
  // and the window opens all the same.
  std::optional<link_layer::LineHold> hold;
  if (CurrentConnection) hold.emplace(*CurrentConnection);
  OwnedModal<TAllTestForm> form(owner, address);
  form.Exec();
}

// The site index is not used; the test works on whatever CurrentConnection is.
void TestDeviceByHand(QWidget* owner, int) {
  if (!CurrentConnection) {
    ShowErrorMessage("Нет подключения !");
    return;
  }
  ShowAllTestForm(owner, 255);
}

}  // namespace lines
