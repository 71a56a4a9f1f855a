/*
 * A window that lists the packets of several UDP streams as text lines, with an address frame and
 * a lamp for each stream. Restart reads the frames, builds a new TMultiTermThread whose handlers
 * call back into the window, and starts it; StreamData and StreamMessage turn what arrives into
 * list lines. The handlers hold a bare pointer to the window, so the thread is stopped before a
 * restart, on closing and in the destructor. Settings are read in the constructor and written on
 * closing, except the numbers asked for in the list's menu, which are stored as soon as they are
 * accepted.
 */
#include "network/ui/multi_term_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "network/eth_search_thread.h"
#include "network/ui/interface_box.h"
#include "platform/ticks.h"

namespace {

constexpr const char* kMultiTermSection = network::kMultiTermWindowSection;
// The one open window, or null. It does not own the window, which deletes itself after closing.
TFormMultiTerm* multi_term_window = nullptr;

// The colour is padded to six hex digits: 0x00FF00 has to become #00ff00, as the short form ff00
// would not mean the same colour. The plain number is also kept as a property, so the lamp's state
// can be read without parsing the style.
void MultiTermLamp(QToolButton* lamp, uint32_t rgb) {
  lamp->setStyleSheet(QString("background-color: #%1;").arg(rgb, 6, 16, QChar('0')));
  lamp->setProperty("lamp", rgb);
}

}  // namespace

TFrameUdpAdr::TFrameUdpAdr(QWidget* owner, int number)
    : QGroupBox(foundation::U(std::to_string(number) + ": ДРБФ-Е (UDP)"), owner) {
  setObjectName(QString("FrameUdpAdr%1").arg(number));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(foundation::U("IP адрес"), this), 0, 0);
  EditIp = new QLineEdit(this);
  EditIp->setObjectName("EditIp");
  grid->addWidget(EditIp, 0, 1);
  grid->addWidget(new QLabel(foundation::U("Порт"), this), 1, 0);
  EditPort = new QLineEdit("4001", this);
  EditPort->setObjectName("EditPort");
  grid->addWidget(EditPort, 1, 1);
  Shape1 = new QToolButton(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFixedSize(16, 16);
  grid->addWidget(Shape1, 0, 2, 2, 1);
  ShowState(network::StreamState::kClosed);
}

void TFrameUdpAdr::LoadSettings(const TFastIniFile& ini, const std::string& section) {
  EditIp->setText(foundation::U(ini.ReadString(section, "Ip", "")));
  // A damaged stored port shows as it is stored: the streams refuse it.
  EditPort->setText(foundation::U(network::MultiTermStoredPortText(ini, section)));
}

// The address is stored trimmed even when the port is refused, so the two are saved independently.
void TFrameUdpAdr::SaveSettings(TFastIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "Ip", EditIp->text().trimmed().toStdString());
  // A port typed wrong is not stored: the one stored before stays.
  if (const auto port = network::MultiTermPortOf(EditPort->text().toStdString()))
    ini.WriteInteger(section, "port", *port);
}

// Any state other than open or failed shows grey.
void TFrameUdpAdr::ShowState(network::StreamState state) {
  MultiTermLamp(Shape1, state == network::StreamState::kOpen     ? 0x00FF00
                        : state == network::StreamState::kFailed ? 0xFF0000
                                                                 : 0xC0C0C0);
}

TFormMultiTerm::TFormMultiTerm(QWidget* owner) : ormix_dialog(owner) {
  setObjectName(kMultiTermSection);
  setWindowTitle(foundation::U("МультиТерминал"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  // Closing leads to deletion, so a pointer to this window must not be used after it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  auto* menu_bar = new QMenuBar(this);
  root->setMenuBar(menu_bar);
  menu_bar->addMenu(foundation::U("Файл"))->addAction(foundation::U("Выход"), this, [this] { close(); });
  mSend = menu_bar->addMenu(foundation::U("Настройка"))->addAction(foundation::U("Посылать данные в ДРБФ-Е"));
  mSend->setCheckable(true);
  // While the constructor loads the settings there is no thread yet, and during Restart the new
  // one is still being set up. In both cases the check mark alone is changed, and Restart copies
  // it to the thread before starting it.
  connect(mSend, &QAction::toggled, this, [this](bool on) {
    if (!setting_up_ && thread_) thread_->SendFlag = on;
  });

  auto* top = new QHBoxLayout;
  for (int i = 0; i < network::kMultiTermStreams; ++i) {
    Frames[static_cast<size_t>(i)] = new TFrameUdpAdr(this, i + 1);
    top->addWidget(Frames[static_cast<size_t>(i)]);
  }
  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(foundation::U("Сетевой интерфейс"), this));
  ComboBoxInterface = new QComboBox(this);
  ComboBoxInterface->setObjectName("ComboBoxInterface");
  ComboBoxInterface->setToolTip(foundation::U("Выберите сетевой интерфейс для работы ..."));
  side->addWidget(ComboBoxInterface);
  auto* restart = new QPushButton(foundation::U("Перезапуск"), this);
  restart->setObjectName("ButtonRestart");
  connect(restart, &QPushButton::clicked, this, [this] { Restart(); });
  side->addWidget(restart);
  CheckBoxStop = new QCheckBox(foundation::U("Остановить"), this);
  CheckBoxStop->setObjectName("CheckBoxStop");
  side->addWidget(CheckBoxStop);
  top->addLayout(side);
  root->addLayout(top);

  ListBox1 = new QListWidget(this);
  // Every line is as wide as the view's width (`SW`, as a list box's
  // scroll width is) and as high as the font's line: the list lays its
  // lines out without measuring each, so selecting the newest line costs
  // the same with 10 lines or 100000.
  ListBox1->setUniformItemSizes(true);
  ListBox1->setObjectName("ListBox1");
  // With this policy the actions added to the list are its context menu.
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add = [this](const char* text, auto handler) {
    auto* action = new QAction(foundation::U(text), ListBox1);
    connect(action, &QAction::triggered, this, handler);
    ListBox1->addAction(action);
    return action;
  };
  add("Сбросить время", [this] { time_base_ = sys::GetTickCount64(); });
  add("Очистить", [this] { ListBox1->clear(); });
  // The handler is empty because the check mark is the whole effect: it is read whenever lines are
  // added.
  pmShowNew = add("Перемещать указатель на новый пакет", [] {});
  pmShowNew->setCheckable(true);
  pmShowNew->setChecked(true);
  add("Копировать строку", [this] {
    if (ListBox1->currentItem()) QApplication::clipboard()->setText(ListBox1->currentItem()->text());
  });
  add("Копировать всё", [this] {
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i) lines << ListBox1->item(i)->text();
    QApplication::clipboard()->setText(lines.join('\n'));
  });
  add("Максимальное количество строк ...",
      [this] { AskNumber("Введите количество строк", 6, StrCnt, 100, 999999, "StrCnt"); });
  // After a cancelled or refused entry FontSize is unchanged, and the steps below only apply the
  // same font again. Line heights depend on the font, so every existing line needs its size set
  // anew.
  add("Размер шрифта ...", [this] {
    AskNumber("Введите размер шрифта", 2, FontSize, 6, 20, "FS");
    QFont font = ListBox1->font();
    font.setPointSize(FontSize);
    ListBox1->setFont(font);
    ResizeLines();
  });
  add("Ширина окна ...", [this] {
    AskNumber("Введите ширину области просмотра", 4, ScrollWidth, 1000, 10000, "SW");
    ResizeLines();
  });
  root->addWidget(ListBox1, 1);

  auto* status = new QHBoxLayout;
  for (size_t p = 0; p < StatusPanels.size(); ++p) {
    StatusPanels[p] = new QLabel(this);
    StatusPanels[p]->setObjectName(QString("StatusPanel%1").arg(p));
    StatusPanels[p]->setFrameShape(QFrame::StyledPanel);
    // The filter lets a double click on any of the panels reset the packet counters.
    StatusPanels[p]->installEventFilter(this);
    status->addWidget(StatusPanels[p], p == 0 ? 0 : 1);
  }
  root->addLayout(status);

  // Settings, the frames and the interfaces.
  if (ParamsIni) {
    local_ = ParamsIni->ReadString(kMultiTermSection, "Local", "0.0.0.0");
    const network::MultiTermViewChoices view = network::LoadMultiTermViewChoices(*ParamsIni);
    StrCnt = view.lines;
    pmShowNew->setChecked(ParamsIni->ReadBool(kMultiTermSection, "ShowNew", true));
    mSend->setChecked(ParamsIni->ReadBool(kMultiTermSection, "Send", false));
    FontSize = view.font_size;
    ScrollWidth = view.scroll_width;
    for (int i = 0; i < network::kMultiTermStreams; ++i)
      Frames[static_cast<size_t>(i)]->LoadSettings(*ParamsIni, network::MultiTermStreamSection(i));
  }
  QFont font = ListBox1->font();
  font.setPointSize(FontSize);
  ListBox1->setFont(font);
  network::AddInterfaceAddresses(ComboBoxInterface);
  // The stored address may belong to an interface that is not present now. The box is made
  // editable after the choice so that setEditText can still show such an address, and Restart then
  // uses it as it stands.
  const int at = ComboBoxInterface->findText(foundation::U(local_));
  if (at >= 0) ComboBoxInterface->setCurrentIndex(at);
  else ComboBoxInterface->setCurrentText(foundation::U(local_));
  ComboBoxInterface->setEditable(true);
  ComboBoxInterface->setEditText(foundation::U(local_));

  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  // The timer only gets its handler here; showEvent starts it, once the thread exists.
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  time_base_ = sys::GetTickCount64();
  resize(900, 560);
}

// By now closeEvent has normally stopped the thread, and a second stop does nothing. The pointer
// is compared first because a new window may have been opened between the closing of this one and
// its deletion; that pointer has to stay.
TFormMultiTerm::~TFormMultiTerm() {
  StopThread();
  if (multi_term_window == this) multi_term_window = nullptr;
}

void TFormMultiTerm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LoadFormParams(this, nullptr, 0);
  Restart();
  timer_->start();
}

// Waits for the thread to end before freeing it, so no handler runs on a window that is going
// away. May be called repeatedly.
void TFormMultiTerm::StopThread() {
  if (!thread_) return;
  thread_->TerminateAndWait();
  thread_.reset();
}

// Takes the addresses now typed in the window and replaces the running thread with a new one. The
// streams and SendFlag are set before Start, so the thread begins with its full setup, and times
// in the list count from zero again.
void TFormMultiTerm::Restart() {
  setting_up_ = true;
  StopThread();
  local_ = ComboBoxInterface->currentText().trimmed().toStdString();
  if (local_.empty()) local_ = "0.0.0.0";
  network::MultiTermHandlers h;
  h.state = [this](int stream, network::StreamState state) { Frames[static_cast<size_t>(stream)]->ShowState(state); };
  h.data = [this](int stream, const std::vector<uint8_t>& bytes) { StreamData(stream, bytes); };
  h.message = [this](int stream, const std::string& text) { StreamMessage(stream, text); };
  thread_ = std::make_unique<network::TMultiTermThread>(local_, std::move(h));
  for (int i = 0; i < network::kMultiTermStreams; ++i) {
    TFrameUdpAdr* frame = Frames[static_cast<size_t>(i)];
    frame->ShowState(network::StreamState::kClosed);
    const QString host = frame->EditIp->text().trimmed();
    frame->EditIp->setText(host);
    // A frame without an address leaves its stream unset and its lamp grey; the other streams
    // still start.
    if (host.isEmpty()) continue;
    const std::string port_text = frame->EditPort->text().toStdString();
    const auto port = network::MultiTermPortOf(port_text);
    if (!port) {
      // The stream stays closed until its port is typed right.
      ShowErrorMessage("%s", foundation::FieldRangeMessage(port_text, 1, 65535).c_str());
      continue;
    }
    // The field is rewritten with the number as it was read, so it shows the port really used.
    frame->EditPort->setText(QString::number(*port));
    thread_->SetStream(i, host.toStdString(), *port);
  }
  thread_->SendFlag = mSend->isChecked();
  time_base_ = sys::GetTickCount64();
  thread_->Start();
  setting_up_ = false;
}

uint64_t TFormMultiTerm::SinceTimeBase() const { return sys::GetTickCount64() - time_base_; }

// The inverse of SinceTimeBase: after SetTimeBase(5000) it returns about 5000.
void TFormMultiTerm::SetTimeBase(uint64_t ms_ago) { time_base_ = sys::GetTickCount64() - ms_ago; }

// How many bytes of a packet fit one line of the set width. With a width of 1000, 24 pixels for a
// byte and 16 for the lead it is 984 / 24 = 41. The lower limits prevent a division by zero and a
// line without bytes.
size_t TFormMultiTerm::BytesShown() const {
  const QFontMetrics metrics(ListBox1->font());
  const int per_byte = std::max(1, metrics.horizontalAdvance(QStringLiteral("00 ")));
  const int lead = metrics.horizontalAdvance(QStringLiteral("  "));
  return static_cast<size_t>(std::max(1, (ScrollWidth - lead) / per_byte));
}

QSize TFormMultiTerm::LineSize() const {
  return QSize(ScrollWidth, QFontMetrics(ListBox1->font()).lineSpacing() + 2);
}

// Changes only the size of the lines already listed. Their text stays cut as it was; the new width
// decides the number of bytes from the next packet on.
void TFormMultiTerm::ResizeLines() {
  const QSize size = LineSize();
  for (int row = 0; row < ListBox1->count(); ++row) ListBox1->item(row)->setSizeHint(size);
}

void TFormMultiTerm::AddLine(const std::string& line) {
  auto* item = new QListWidgetItem(foundation::U(line));
  // The size is set before the item is added, so the list already lays it out at full width. The
  // list then owns the item.
  item->setSizeHint(LineSize());
  ListBox1->addItem(item);
}

void TFormMultiTerm::StreamData(int stream, const std::vector<uint8_t>& bytes) {
  // A packet that comes while the box is checked is dropped, not kept for later; the thread goes
  // on running.
  if (CheckBoxStop->isChecked()) return;
  const uint64_t ms = SinceTimeBase();
  const std::array<std::string, 3> lines = network::MultiTermDataLines(stream + 1, ms, bytes, BytesShown());
  AddLine(lines[0]);
  // After an hour, 3600000 ms, the time starts over. The packet that crosses the mark was
  // formatted above with its full time, and the next one counts from about zero.
  if (ms / 60000 >= 60) time_base_ = sys::GetTickCount64();
  AddLine(lines[1]);
  AddLine(lines[2]);
  // The newest line is selected before the surplus goes from the top. With a limit of 100 and 100
  // lines listed, a packet makes 103 and the three oldest are removed. takeItem hands the item
  // over, so it has to be deleted here.
  if (pmShowNew->isChecked()) ListBox1->setCurrentRow(ListBox1->count() - 1);
  while (ListBox1->count() > StrCnt) delete ListBox1->takeItem(0);
}

// Messages are listed even while the stop box is checked.
void TFormMultiTerm::StreamMessage(int stream, const std::string& text) {
  AddLine(network::MultiTermMessageLine(stream + 1, SinceTimeBase(), text));
  if (pmShowNew->isChecked()) ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TFormMultiTerm::Timer1Timer() {
  if (!thread_) return;
  uint64_t total = 0;
  for (int i = 0; i < network::kMultiTermStreams; ++i) {
    // Panel 0 is not used for a stream, hence the shift by one. The sum is 64 bits wide because
    // several 32-bit counters together could exceed 32 bits.
    const uint32_t n = thread_->Counters[static_cast<size_t>(i)];
    total += n;
    StatusPanels[static_cast<size_t>(i) + 1]->setText(foundation::U("ДРБФ" + std::to_string(i + 1) + ": " +
                                                                    std::to_string(n)));
  }
  StatusPanels[5]->setText(foundation::U("Всего пакетов: " + std::to_string(total)));
  StatusPanels[6]->setText(foundation::U("Всего строк: " + std::to_string(ListBox1->count())));
}

void TFormMultiTerm::ResetCounters() {
  if (thread_) thread_->ResetCounters();
}

bool TFormMultiTerm::eventFilter(QObject* watched, QEvent* event) {
  // The click is passed on after the reset, and the panels show the new counts at the next timer
  // tick.
  if (event->type() == QEvent::MouseButtonDblClick) ResetCounters();
  return QDialog::eventFilter(watched, event);
}

// Offers the present value for editing and writes to the setting through the reference. Any dialog
// result other than 1 leaves both the setting and the ini file untouched.
void TFormMultiTerm::AskNumber(const char* prompt, int digits, int& value, int low, int high, const char* key) {
  std::string text = std::to_string(value);
  if (InputStringWithPrompt(windowTitle().toStdString(), prompt, text, 300, digits, true, false) != 1) return;
  // One number of the setting's range alone; anything else is refused with
  // the range and the setting kept (a count of 50 is not taken as 100, a
  // font of 72 not as 20).
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, low, high);
  if (!typed) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, low, high).c_str());
    return;
  }
  value = static_cast<int>(*typed);
  if (ParamsIni) ParamsIni->WriteInteger(kMultiTermSection, key, value);
}

void TFormMultiTerm::closeEvent(QCloseEvent* event) {
  // Stopped first, so no more lines or lamp changes come while the settings are saved.
  StopThread();
  if (ParamsIni) {
    // This is the address of the last Restart; text typed into the box since then is not stored.
    ParamsIni->WriteString(kMultiTermSection, "Local", local_);
    ParamsIni->WriteBool(kMultiTermSection, "ShowNew", pmShowNew->isChecked());
    ParamsIni->WriteBool(kMultiTermSection, "Send", mSend->isChecked());
    for (int i = 0; i < network::kMultiTermStreams; ++i)
      Frames[static_cast<size_t>(i)]->SaveSettings(*ParamsIni, network::MultiTermStreamSection(i));
  }
  SaveFormParams(this);
  // Cleared here and not only in the destructor, because Qt deletes the window some time after
  // this event; until then ShowMultiTermWindow would bring back a window about to vanish.
  if (multi_term_window == this) multi_term_window = nullptr;
  QDialog::closeEvent(event);
}

// Opens the window or brings the open one to the front. The owner matters only when a new one is
// made, and the streams of a window already on screen are not restarted.
TFormMultiTerm* network::ShowMultiTermWindow(QWidget* owner) {
  if (!multi_term_window) multi_term_window = new TFormMultiTerm(owner);
  multi_term_window->show();
  multi_term_window->raise();
  return multi_term_window;
}
