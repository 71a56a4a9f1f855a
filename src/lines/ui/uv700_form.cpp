/*
 * Polls the status words of a lift board and shows them as rows of clickable bit lamps with a
 * small picture of the lift. Tick reads the board into the frames at the poll timer's pace, while
 * a second timer turns the frames' current values into the picture, so the frames are the state
 * the two share. With auto update the poll timer keeps running; without it the timer stops after
 * one good read and waits for the refresh button. The constructor restores the settings from the
 * parameters file, and FormClose writes them back under the same keys.
 */
#include "lines/ui/uv700_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "lines/ui/line_block_form.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace lines {

namespace {

constexpr const char* kUv700Section = "FUV700";

devkit::PollWindowSetup Uv700WindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  // Just the starting pace: Tick changes the interval after a good read.
  s.timer_ms = 1000;
  // The count of reads, the last result or failure, a spare panel.
  s.panel_widths = {300, 400, 50};
  s.error_panel = 1;
  s.holds_connection = true;
  return s;
}

// The lift state pictures: a shaft with the cabin and a mark of the state.
QPixmap Uv700StatePicture(int index) {
  QPixmap picture(64, 64);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(Qt::black);
  p.drawRect(16, 2, 32, 60);
  // States 6 and 7 have cabin colours of their own, red and grey; the other indexes get green.
  const QColor cabin = index == 6 ? QColor(255, 0, 0) : index == 7 ? QColor(128, 128, 128) : QColor(0, 160, 0);
  p.fillRect(20, 22, 24, 20, cabin);
  if (index == 2) p.fillRect(28, 22, 8, 20, Qt::white);  // doors open
  if (index == 4 || index == 5) {
    QPolygon arrow;
    // In Qt y grows downwards, so for state 5 the tip at 4 over the base at 16 points up, and for
    // state 4 the tip at 60 under the base at 48 points down.
    if (index == 5)
      arrow << QPoint(32, 4) << QPoint(24, 16) << QPoint(40, 16);
    else
      arrow << QPoint(32, 60) << QPoint(24, 48) << QPoint(40, 48);
    p.setBrush(Qt::blue);
    p.drawPolygon(arrow);
  }
  if (index == 7) p.drawText(QRect(16, 22, 32, 20), Qt::AlignCenter, "?");
  return picture;
}

struct Uv700Row {
  const char* name;
  const char* caption;
  const char* bits[16];  // the signal names by bit (null: the bit's number)
};

// The order must be that of the board's words, as one index serves both. The name is the frame's
// object name and also the key its value is stored under, so a rename loses the stored value. Bits
// left out of a list are null and keep their number as caption.
const Uv700Row kUv700Rows[kUv700Words] = {
    {"IR226", "IR226 (координаты/движение)",
     {"UP", "DOWN", nullptr, nullptr, "TO", "TO_D", "TO_U", nullptr, "FL0", "FL1", "FL2"}},
    {"IR227", "IR227(двери)", {"A_Z", "B_Z", "A_OP", "B_OP", "CL", "OPEN", "FOTOB"}},
    {"IR228", "IR228 (состояние системы)", {}},
    {"IR229", "IR229 (аварийные сигналы)", {}},
    {"IR230", "IR230", {}},
    {"IR231", "IR231 (команды приказ-вызов)", {}},
};

}  // namespace

TFrameWord::TFrameWord(QWidget* parent, const char* name, const QString& caption) : QGroupBox(caption, parent) {
  setObjectName(name);
  auto* grid = new QGridLayout(this);
  grid->setSpacing(2);
  for (int n = 15; n >= 0; --n) {
    // Bit 15 goes to column 0 and bit 0 to column 15, so the row reads like a written binary
    // number.
    const int column = 15 - n;
    auto* led = new QLabel(this);
    led->setObjectName(QString("Led%1").arg(n));
    led->setFixedSize(22, 22);
    led->setFrameShape(QFrame::Box);
    // The tag is the way back from a clicked lamp to its bit; eventFilter reads it.
    led->setProperty("tag", n);
    led->installEventFilter(this);
    auto* label = new QLabel(QString::number(n), this);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(led, 0, column, Qt::AlignCenter);
    grid->addWidget(label, 1, column, Qt::AlignCenter);
    leds_[static_cast<size_t>(n)] = led;
    names_[static_cast<size_t>(n)] = label;
  }
  // The sixteen lamps must exist by now, since ShowBits paints the whole array.
  ShowBits();
}

void TFrameWord::SetValue(uint16_t value) {
  value_ = value;
  ShowBits();
}

// Changes the value without repainting, so the caller runs ShowBits afterwards; a bit outside
// 0..15 is ignored. Starting from 5, setting bit 1 gives 7 and clearing bit 0 gives 4.
void TFrameWord::SetBit(int n, bool on) {
  if (n < 0 || n > 15) return;
  value_ = static_cast<uint16_t>(on ? value_ | (1u << n) : value_ & ~(1u << n));
}

void TFrameWord::ShowBits() {
  for (int n = 0; n < 16; ++n) PaintBackground(leds_[static_cast<size_t>(n)], GetBit(n) ? Colour::kLime : Colour::kWhite);
}

void TFrameWord::SetBitName(int n, const char* name) { names_[static_cast<size_t>(n)]->setText(foundation::U(name)); }

bool TFrameWord::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const QVariant tag = watched->property("tag");
    if (tag.isValid()) {
      // A click flips the bit in the window alone and sends nothing to the board. The picture
      // timer and FormClose use the flipped value until the next good read replaces it.
      SetBit(tag.toInt(), !GetBit(tag.toInt()));
      ShowBits();
      return true;
    }
  }
  return QGroupBox::eventFilter(watched, event);
}

TFUV700::TFUV700(QWidget* owner, const std::string&, uint8_t port_address)
    : devkit::TPollWindow(owner, Uv700WindowSetup(), Qt::Window) {
  setObjectName("FUV700");
  setWindowTitle(foundation::U("Плата UV700"));
  // The connection is opened before the board takes the pointer; without a current connection the
  // board is created with null.
  if (CurrentConnection) CurrentConnection->Connect();
  board_ = std::make_unique<Uv700Board>(CurrentConnection, port_address, ProgramFolder);
  board_->on_error = [this](const std::string& text) { ShowErrorBox(text); };
  board_->on_caption = [this](const std::string& text) { setWindowTitle(foundation::U(text)); };

  auto* layout = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  layout->setMenuBar(menu_bar);
  QMenu* file = menu_bar->addMenu(foundation::U("&Файл"));
  QAction* node_item = file->addAction(foundation::U("Номер узла"));
  node_item->setObjectName("mUsel");
  QAction* timeout_item = file->addAction(foundation::U("Таймаут обмена"));
  timeout_item->setObjectName("mTimeOut");
  mSkipNoAnswer = file->addAction(foundation::U("Не показывать \"Нет ответа от контроллера...\""));
  mSkipNoAnswer->setObjectName("mSkipNoAnswer");
  mSkipNoAnswer->setCheckable(true);
  file->addSeparator();
  QAction* close_item = file->addAction(foundation::U("&Закрыть"));
  close_item->setObjectName("mClose");
  QMenu* speed = menu_bar->addMenu(foundation::U("Скорость"));
  auto* speeds = new QActionGroup(this);
  AddJournalMenu(menu_bar, &board_->journal(), "Вести журнал обмена с платой UV700 (\"UV700.log\")",
                 "Журнал обмена с платой UV700");

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(64, 64);
  Led1 = new QLabel(this);
  Led1->setObjectName("Led1");
  Led1->setFixedSize(16, 16);
  SpeedButtonRenew = new QPushButton(foundation::U("Обновить"), this);
  SpeedButtonRenew->setObjectName("SpeedButtonRenew");
  CheckBoxAuto = new QCheckBox(foundation::U("Автообновление через"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  EditAutoTime = new QLineEdit(this);
  EditAutoTime->setObjectName("EditAutoTime");
  EditAutoTime->setMaximumWidth(60);
  auto* close_button = new QPushButton(foundation::U("Закрыть окно"), this);
  close_button->setObjectName("ButtonClose");
  left->addWidget(Image1);
  left->addWidget(Led1);
  left->addWidget(SpeedButtonRenew);
  left->addWidget(CheckBoxAuto);
  auto* time_row = new QHBoxLayout;
  time_row->addWidget(EditAutoTime);
  time_row->addWidget(new QLabel(foundation::U("млсек"), this));
  left->addLayout(time_row);
  left->addStretch(1);
  left->addWidget(close_button);
  body->addLayout(left);
  auto* words = new QVBoxLayout;
  for (int i = 0; i < kUv700Words; ++i) {
    const Uv700Row& row = kUv700Rows[i];
    Frames[static_cast<size_t>(i)] = new TFrameWord(this, row.name, foundation::U(row.caption));
    for (int bit = 0; bit < 16; ++bit)
      if (row.bits[bit]) Frames[static_cast<size_t>(i)]->SetBitName(bit, row.bits[bit]);
    words->addWidget(Frames[static_cast<size_t>(i)]);
  }
  body->addLayout(words, 1);
  layout->addLayout(body, 1);
  layout->addWidget(StatusPanels());

  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { Renew(); });
  // Turning auto update on hides the manual button and starts the timer that a manual read may
  // have stopped. Turning it off leaves the timer running: the next good Tick stops it.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    SpeedButtonRenew->setVisible(!on);
    if (on) PollTimer()->start();
  });
  connect(close_button, &QPushButton::clicked, this, [this] { close(); });
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  connect(node_item, &QAction::triggered, this, [this] { AskNode(); });
  connect(timeout_item, &QAction::triggered, this, [this] { AskTimeOut(); });
  connect(EditAutoTime, &QLineEdit::editingFinished, this, [this] { TakeAutoTime(); });

  // Settings.
  bool log = false, clear_on_renew = false, auto_update = true, skip = false;
  std::string auto_time = "200";
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kUv700Section, this);
    log = ParamsIni->ReadBool(kUv700Section, "Log", false);
    clear_on_renew = ParamsIni->ReadBool(kUv700Section, "ClearOnRenew", false);
    board_->baud = static_cast<int>(foundation::ReadStoredNumberOf(
        *ParamsIni, kUv700Section, "BaudRate", 19200, 2400, 19200,
        [](int64_t baud) { return baud == 2400 || baud == 4800 || baud == 9600 || baud == 19200; }));
    auto_update = ParamsIni->ReadBool(kUv700Section, "AutoUpdate", true);
    auto_time = ParamsIni->ReadString(kUv700Section, "AutoTime", "200");
    board_->node = static_cast<uint8_t>(foundation::ReadStoredNumber(*ParamsIni, kUv700Section, "Usel", 0, 0, 255));
    board_->timeout_ms = devkit::ReadStoredTimeout(*ParamsIni, kUv700Section, "TimeOut", 1000, devkit::TimeoutRange{1, kUv700MaxTimeOutMs});
    // The words stored at the last closing are shown until the first good read replaces them.
    for (int i = 0; i < kUv700Words; ++i)
      Frames[static_cast<size_t>(i)]->SetValue(
          static_cast<uint16_t>(foundation::ReadStoredNumber(*ParamsIni, kUv700Section, kUv700Rows[i].name, 0, 0, 65535)));
    skip = ParamsIni->ReadBool(kUv700Section, "SkipNoAnswer", false);
  }
  // A last check that also holds without a parameters file: anything but the three lower speeds
  // becomes 19200, so one of the menu items below is sure to match.
  if (board_->baud != 2400 && board_->baud != 4800 && board_->baud != 9600) board_->baud = 19200;
  // The speed items only show the stored speed.
  for (int baud : {2400, 4800, 9600, 19200}) {
    QAction* item = speed->addAction(foundation::U(std::to_string(baud) + " бод"));
    item->setCheckable(true);
    item->setChecked(baud == board_->baud);
    item->setEnabled(baud == board_->baud);
    speeds->addAction(item);
  }
  // Outside a service copy the stored choice is overridden and its menu hidden. The journal item
  // is left unchecked, and FormClose saves its state, so the stored "Log" does not stay true.
  if (!IsServiceCopy()) {
    log = false;
    HideJournalMenu();
  }
  Journal().keep->setChecked(log);
  Journal().clear_on_renew->setChecked(clear_on_renew);
  if (log) {
    board_->journal().enable(true);
    if (clear_on_renew) board_->journal().clear();
  }
  mSkipNoAnswer->setChecked(skip);
  // A stored interval that is not one number keeps the usual one.
  if (const auto ms = foundation::ReadFieldInteger(auto_time, 0, kUv700MaxAutoTimeMs)) auto_time_ms_ = static_cast<int>(*ms);
  EditAutoTime->setText(foundation::U(std::to_string(auto_time_ms_)));
  CheckBoxAuto->setChecked(auto_update);
  // The toggled signal comes on a change alone: with auto update off the box is unchecked already
  // and the handler does not run, so the button's visibility is set here.
  SpeedButtonRenew->setVisible(!auto_update);
  SetLiftPicture(0);
  // The picture has a timer of its own, so it goes on blinking and following the frames when the
  // poll timer is stopped after a manual read.
  picture_timer_ = new QTimer(this);
  picture_timer_->setObjectName("Timer2");
  picture_timer_->setInterval(500);
  connect(picture_timer_, &QTimer::timeout, this, [this] { ShowPicture(); });
  picture_timer_->start();
  resize(980, 560);
  StartPolling();
}

TFUV700::~TFUV700() = default;

void TFUV700::SetLiftPicture(int index) {
  // An unchanged index is skipped, so the half-second timer does not redraw the same pixmap; an
  // index outside 0..7 is ignored.
  if (index == picture_index_ || index < 0 || index > 7) return;
  picture_index_ = index;
  Image1->setPixmap(Uv700StatePicture(index));
}

void TFUV700::ShowPicture() {
  // The phase flips on each call and the earlier one is passed on, so the picture alternates every
  // 500 ms.
  const bool old_blink = blink_;
  blink_ = !blink_;
  std::array<uint16_t, kUv700Words> words{};
  // The values come from the frames and not from board_->words, so restored and hand-flipped bits
  // shape the picture too.
  for (int i = 0; i < kUv700Words; ++i) words[static_cast<size_t>(i)] = Frames[static_cast<size_t>(i)]->Value();
  const Uv700Picture picture = Uv700PictureOf(words, board_->data_received(), mSkipNoAnswer->isChecked(), old_blink);
  SetLiftPicture(picture.index);
  picture_hint_ = picture.hint;
  Image1->setToolTip(foundation::U(picture.hint));
}

void TFUV700::Renew() {
  if (Journal().clear_on_renew->isChecked()) board_->journal().clear();
  // Nothing is read here: the read comes when the timer fires, which is 1000 ms later once an
  // earlier manual read has finished.
  PollTimer()->start();
}

void TFUV700::Tick() {
  PaintBackground(Led1, Colour::kRed);
  // A failed read leaves the lamp red, keeps the old words in the frames and does not touch the
  // timer here, so the next tick tries again even with auto update off.
  if (!board_->Read()) return;
  for (int i = 0; i < kUv700Words; ++i) Frames[static_cast<size_t>(i)]->SetValue(board_->words[static_cast<size_t>(i)]);
  SetPanel(1, "Данные получены...");
  SetPanel(0, "Прочитано: " + std::to_string(board_->read_count()));
  if (CheckBoxAuto->isChecked()) {
    // Short intervals are raised to 100 ms: 0 and 50 both poll at 100, while 200 stays 200. As the
    // interval is set here, a newly typed one takes effect after the next good read.
    PollTimer()->setInterval(auto_time_ms_ < 100 ? 100 : auto_time_ms_);
  } else {
    // One good read completes a manual refresh; the interval returns to 1000 for the next Renew.
    PollTimer()->stop();
    PollTimer()->setInterval(1000);
  }
  // The two greens alternate, so successive good reads can be seen even when the words do not
  // change.
  green_ = !green_;
  PaintBackground(Led1, green_ ? Colour::kGreen : Colour::kLime);
}

namespace {

// A typed number refused: the box tells the range, the setting stays.
void RefuseUv700Number(const std::string& text, int64_t min, int64_t max) {
  foundation::MessageBoxCaption("ВНИМАНИЕ",
                                foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max)),
                                MB_OK | MB_ICONERROR);
}

}  // namespace

void TFUV700::AskNode() {
  std::string value = std::to_string(board_->node);
  // A cancelled dialog leaves the node as it was.
  if (InputStringWithPrompt("Номер узла", "Введите число 0-99", value, 0, 0, false, false) != IDOK) return;
  // The request has room for two digits only.
  const auto node = foundation::ReadFieldInteger(value, 0, kUv700MaxNode);
  if (!node) {
    RefuseUv700Number(value, 0, kUv700MaxNode);
    return;
  }
  board_->node = static_cast<uint8_t>(*node);
}

void TFUV700::AskTimeOut() {
  std::string value = std::to_string(board_->timeout_ms);
  if (InputStringWithPrompt("Таймаут обмена", "Введите число в млсек", value, 0, 0, false, false) != IDOK) return;
  const auto ms = foundation::ReadFieldInteger(value, 0, kUv700MaxTimeOutMs);
  if (!ms) {
    RefuseUv700Number(value, 0, kUv700MaxTimeOutMs);
    return;
  }
  // A typed 0 passes the range check and means the usual timeout: 0 gives 1000, 250 stays 250.
  board_->timeout_ms = *ms == 0 ? 1000 : static_cast<int>(*ms);
}

void TFUV700::TakeAutoTime() {
  const std::string text = EditAutoTime->text().toStdString();
  const auto ms = foundation::ReadFieldInteger(text, 0, kUv700MaxAutoTimeMs);
  if (ms) {
    auto_time_ms_ = static_cast<int>(*ms);
    return;
  }
  // The interval in force is shown again.
  EditAutoTime->setText(foundation::U(std::to_string(auto_time_ms_)));
  // The field is restored before the box opens, because QLineEdit can emit editingFinished on
  // losing focus too; a second call then finds a valid number and does not open another box.
  RefuseUv700Number(text, 0, kUv700MaxAutoTimeMs);
}

void TFUV700::FormClose() {
  devkit::TPollWindow::FormClose();
  // Stopped ahead of the return below, so the picture timer ends with the window even when there
  // is no parameters file.
  picture_timer_->stop();
  if (!ParamsIni) return;
  foundation::StoreForm(*ParamsIni, kUv700Section, this);
  ParamsIni->WriteBool(kUv700Section, "Log", Journal().keep->isChecked());
  ParamsIni->WriteBool(kUv700Section, "ClearOnRenew", Journal().clear_on_renew->isChecked());
  ParamsIni->WriteInteger(kUv700Section, "BaudRate", board_->baud);
  ParamsIni->WriteBool(kUv700Section, "AutoUpdate", CheckBoxAuto->isChecked());
  // The accepted interval is stored, not the field's text, so an entry still being typed is not
  // saved.
  ParamsIni->WriteString(kUv700Section, "AutoTime", std::to_string(auto_time_ms_));
  ParamsIni->WriteInteger(kUv700Section, "Usel", board_->node);
  ParamsIni->WriteInteger(kUv700Section, "TimeOut", board_->timeout_ms);
  // The keys are the row names that the constructor reads, so these values come back at the next
  // opening, hand-flipped bits included.
  for (int i = 0; i < kUv700Words; ++i)
    ParamsIni->WriteInteger(kUv700Section, kUv700Rows[i].name, Frames[static_cast<size_t>(i)]->Value());
  ParamsIni->WriteBool(kUv700Section, "SkipNoAnswer", mSkipNoAnswer->isChecked());
}

}  // namespace lines
