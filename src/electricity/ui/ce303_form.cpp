/*
 * Reads a CE303 meter into a grid, writes its address and searches a range of addresses for
 * meters. A read runs on the main thread from the timer tick: sign-on, programming mode, then each
 * parameter of a fixed table. The search runs on a thread of its own but uses the same session, so
 * while it exists the tick only watches it, and reads and address writes must wait. `read_busy_`
 * keeps reads, writes and the start of a search apart on the main thread. The thread must be
 * stopped before the connection or the session goes.
 */
#include "electricity/ui/ce303_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "electricity/stored_choices.h"
#include "foundation/dialog_seam.h"
#include "electricity/meter_fields.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFCE303* FCE303 = nullptr;

namespace {

constexpr const char* kCe303Section = "FCE303";
constexpr int kCe303Rows = 60;

electricity::MeterWindowSetup Ce303Setup() {
  electricity::MeterWindowSetup setup =
      electricity::TimeOutKeySetup(kCe303Section, "CE303.log", "Журнал обмена с CE303", "CE303", kCe303Rows);
  setup.heads = {"Параметр[, ед]", "Значение"};
  return setup;
}

// One request and the captions of its answer: label k belongs to operand k, so the number of
// labels is also the number of grid rows the parameter takes.
struct Ce303Param {
  const char* command;
  std::vector<const char*> labels;
};

// Built once, at the first call. The order of the entries fixes the grid rows: the 53 labels take
// rows 4 to 56, after the three rows of the sign-on. Added entries must keep the total within the
// grid.
const std::vector<Ce303Param>& Ce303Params() {
  static const std::vector<Ce303Param> params = {
      {"IDPAS()", {"Адрес-идентификатор счетчика"}},
      {"V_BAT()", {"Напряжение батареи"}},
      {"SNUMB()", {"Серийный номер"}},
      {"MODEL()", {"Модель"}},
      {"VOLTA()", {"Напряжение A, Вольт", "Напряжение B, Вольт", "Напряжение C, Вольт"}},
      {"CURRE()", {"Ток A, а", "Ток B, а", "Ток C, а"}},
      {"POWPP()", {"Мощность A, кВт", "Мощность B, кВт", "Мощность C, кВт"}},
      {"POWPQ()", {"Реактивная мощность A, квар", "Реактивная мощность B, квар", "Реактивная мощность C, квар"}},
      {"CORUU()", {"Угол между А и В, Град", "Угол между В и С, Град", "Угол между С и А, Град"}},
      {"COS_f()", {"Cos F суммарный", "Cos F фаза A", "Cos F фаза B", "Cos F фаза C"}},
      {"FREQU()", {"Частота, Гц"}},
      {"ET0PE()",
       {"Энергия активная потреблённая суммарная, кВт*ч", "Энергия активная потр. тариф 1, кВт*ч",
        "Энергия активная потр. тариф 2, кВт*ч", "Энергия активная потр. тариф 3, кВт*ч",
        "Энергия активная потр. тариф 4, кВт*ч", "Энергия активная потр. тариф 5, кВт*ч"}},
      {"ET0PI()",
       {"Энергия активная отпущенная суммарная, кВт*ч", "Энергия активная отп. тариф 1, кВт*ч",
        "Энергия активная отп. тариф 2, кВт*ч", "Энергия активная отп. тариф 3, кВт*ч",
        "Энергия активная отп. тариф 4, кВт*ч", "Энергия активная отп. тариф 5, кВт*ч"}},
      {"ET0QE()",
       {"Энергия реактивная потреблённая суммарная, квар*ч", "Энергия реактивная потр. тариф 1, квар*ч",
        "Энергия реактивная потр. тариф 2, квар*ч", "Энергия реактивная потр. тариф 3, квар*ч",
        "Энергия реактивная потр. тариф 4, квар*ч", "Энергия реактивная потр. тариф 5, квар*ч"}},
      {"ET0QI()",
       {"Энергия реактивная отпущенная суммарная, кВт*ч", "Энергия реактивная отп. тариф 1, квар*ч",
        "Энергия реактивная отп. тариф 2, квар*ч", "Энергия реактивная отп. тариф 3, квар*ч",
        "Энергия реактивная отп. тариф 4, квар*ч", "Энергия реактивная отп. тариф 5, квар*ч"}},
      {"TIME_()", {"Время"}},
      {"DATE_()", {"Дата"}},
      {"FCCUR()", {"Коэффициент трансформации тока"}},
      {"FCVOL()", {"Коэффициент трансформации напряжения"}},
      {"TEMPR()", {"Параметр текущего температурного режима"}},
  };
  return params;
}

// Blanks and control characters off both ends.
std::string Ce303Trimmed(const std::string& text) {
  // The casts to unsigned char keep the bytes of Cyrillic letters, negative where char is signed,
  // from passing for control characters.
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

int Ce303Box(const std::string& text, unsigned flags) {
  DialogRequest box;
  box.caption = "ВНИМАНИЕ";
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

}  // namespace

// The address search on its own thread: signs on at each address of the
// range and lists each meter that answers with its serial number. Its
// reports reach the search window on the main thread by queued calls (to
// nothing once the window or the search window is gone), so waiting for
// the thread never waits for the main thread.
class Ce303SearchThread {
 public:
  Ce303SearchThread(TFCE303* window, electricity::Ce303Session* session, int start, int end, int baud)
      : window_(window), session_(session), start_(start), end_(end), baud_(baud) {}
  // Asks the thread to end and waits for it. An exchange already under way is finished first, so
  // this can block for as long as that exchange takes.
  ~Ce303SearchThread() {
    Terminate();
    if (thread_.joinable()) thread_.join();
  }
  // Kept apart from the constructor, so that the owner can store the object and start its timer
  // before the first exchange.
  void Start() { thread_ = std::thread([this] { Execute(); }); }
  // Only sets a flag. Execute looks at it between exchanges and never breaks one off.
  void Terminate() { terminated_ = true; }
  bool Finished() const { return finished_; }

 private:
  // Runs `change` on the search window on the main thread, if both windows
  // are still there then.
  template <class F>
  void Report(F change) {
    // `change` and the guarded pointer are copied into the call, because the thread goes on while
    // the call waits in the queue. The pointer is tested when the call runs, on the thread that
    // owns the widgets.
    QPointer<TFindDevice> find = FindDevice;
    QMetaObject::invokeMethod(
        window_,
        [find, change] {
          if (find) change(*find);
        },
        Qt::QueuedConnection);
  }
  // Asks the addresses from start_ to end_, both included; with the two equal, one address is
  // asked. The step label shows the addresses already done, so it begins at 0.
  void Execute() {
    int address = start_;
    int steps = 0;
    const std::string baud = std::to_string(baud_);
    Report([baud](TFindDevice& f) { f.SetParams(baud); });
    while (!terminated_) {
      Report([address, steps](TFindDevice& f) {
        f.SetProgress(address);
        f.LabelPos->setText(QString::number(address));
        f.LabelSteps->setText(QString::number(steps));
      });
      // Purged before each sign-on, so that leftovers of the address before are not read as an
      // answer of this one.
      if (session_->connection()) session_->connection()->AdapterPurge();
      if (session_->SignOn(std::to_string(address))) {
        // Tested after each exchange that succeeds, so a stop waits for one exchange at most and
        // not for the whole visit to a meter.
        if (terminated_) break;
        std::string serial;
        if (session_->SelectProgrammingMode()) {
          if (terminated_) break;
          if (session_->ReadParam("SNUMB()")) serial = session_->GetOperand(0);
        }
        // A meter that signs on is listed even when its serial number cannot be read: address 17
        // then appears as "17  S/N:" with nothing after it.
        const std::string found = std::to_string(address) + "  S/N:" + serial;
        Report([found](TFindDevice& f) { f.AddFound(found); });
        if (terminated_) break;
        session_->SendBreak();
      }
      ++steps;
      if (++address > end_) break;
    }
    Report([](TFindDevice& f) { f.SetFinished(true); });
    // Set last, after the final use of the session: once the main thread sees it, joining takes
    // hardly any time.
    finished_ = true;
  }

  TFCE303* window_;
  electricity::Ce303Session* session_;
  int start_;
  int end_;
  int baud_;
  // Written by one thread and read by the other, hence atomic; no lock is used.
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

TFCE303::TFCE303(QWidget* owner, uint8_t channel, const std::string& opening_text)
    : TCeMeterWindow(owner, Ce303Setup(),
                     {"Шрифт ...", nullptr,
                      {electricity::kCe303Bauds[0], electricity::kCe303Bauds[1], electricity::kCe303Bauds[2],
                       electricity::kCe303Bauds[3], electricity::kCe303Bauds[4], electricity::kCe303Bauds[5]}}) {
  const std::string text = Ce303Trimmed(opening_text);
  // The first comma parts the address from the password, and later commas belong to the password:
  // "12,ab,c" gives address "12" and password "ab,c". Without a comma the whole text is the
  // address and the password is empty.
  const size_t comma = text.find(',');
  const std::string address = text.substr(0, comma);
  const std::string password = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  std::string refusal;
  // Checked before the connection is taken, since a throw from here skips ~TFCE303 and its
  // release. The password is checked only if the address fits.
  if (!foundation::TextFitsField(address, electricity::kCe303AddressChars, "Адрес", &refusal) ||
      !foundation::TextFitsField(password, electricity::kCe303PasswordChars, "Пароль", &refusal))
    throw std::invalid_argument(refusal);
  HoldCurrentConnection();
  session_ = std::make_unique<electricity::Ce303Session>(CurrentConnection, channel, Log(),
                                                         [this](const std::string& text) { Report(text); });
  Log()->show_characters = true;
  session_->AddressText = address;
  session_->Password = password;
  setWindowTitle(foundation::U("Электросчётчик CE303"));
  resize(675 + 129, 497);

  // This window searches and writes the address too.
  connect(SpeedButtonFind, &QToolButton::clicked, this, [this] { mFindAllClick(); });
  connect(mRenew, &QAction::triggered, this, [this] { Renew(); });
  connect(pmWriteAdr, &QAction::triggered, this, [this] { pmWriteAdrClick(); });
  connect(mFindAll, &QAction::triggered, this, [this] { mFindAllClick(); });

  LoadSettings();
  if (ParamsIni) {
    // ReadMeterChoice keeps the index within 0..5, which matters beyond the menu ticks:
    // mFindAllClick uses it to index kCe303Bauds.
    session_->BaudIndex = electricity::ReadMeterChoice(*ParamsIni, electricity::kCe303Baud);
    mStatusOnly->setChecked(ParamsIni->ReadBool(kCe303Section, "StatusOnly", false));
    LoadGridFont();
  }
  // A time-out below 10 ms is no time-out.
  ExchangeTimeOut = std::max(10, ExchangeTimeOut);
  // The value is at least 10 here, so the cast to unsigned cannot turn a negative number into a
  // huge wait.
  session_->TimeOut = static_cast<uint32_t>(ExchangeTimeOut);
  CheckBaudItem();
  SetPanel(2, "Адрес: " + session_->AddressText);
}

// The search stops before anything else, because its thread holds plain pointers to this window
// and its session.
TFCE303::~TFCE303() {
  StopSearch();
  ReleaseConnection();
  if (FCE303 == this) FCE303 = nullptr;
}

// May be called at any time: without a search it does nothing. With one it holds the main thread
// until the exchange in progress is over.
void TFCE303::StopSearch() {
  if (!SearchThread) return;
  SearchThread->Terminate();
  SearchThread.reset();  // waits for the thread
}

// The search must end before the connection is released, as its thread exchanges over it.
void TFCE303::FormClose() {
  StopSearch();
  ReleaseConnection();
  // mTimeOutClick changes only the session's value, so it is copied back here before the base
  // class closes the window.
  ExchangeTimeOut = static_cast<int>(session_->TimeOut);
  // The font record replaces the section it is written to: first the font,
  // then the rest.
  SaveGridFont();
  TMeterWindow::FormClose();
  if (ParamsIni) {
    ParamsIni->WriteInteger(kCe303Section, "Baud", session_->BaudIndex);
    ParamsIni->WriteBool(kCe303Section, "StatusOnly", mStatusOnly->isChecked());
  }
}

// The session's error callback. Stopping the timer keeps a failed read from being repeated, and
// with a box for each failure, at every tick. In status-only mode the panel alone shows the text.
void TFCE303::Report(const std::string& text) {
  Timer1->stop();
  SetPanel(1, text);
  if (!mStatusOnly->isChecked()) Ce303Box(text, MB_OK | MB_ICONERROR);
}

void TFCE303::CheckBaudItem() {
  for (int i = 0; i < 6; ++i) BaudItems[static_cast<size_t>(i)]->setChecked(i == session_->BaudIndex);
}

bool TFCE303::SetAddress(const std::string& text) {
  if (!TypedAddressFits(text, electricity::kCe303TypedAddressChars)) return false;
  // Reached only by a text that fits; a refused one leaves the former address in force.
  session_->AddressText = text;
  return true;
}

// Empties the labels too, since a read writes a label only together with its value; row 0 keeps
// the heads.
void TFCE303::ClearValues() {
  for (int row = 1; row < StringGrid1->rowCount(); ++row) SetRow(row, "", "");
}

void TFCE303::SetRow(int row, const std::string& label, const std::string& value) {
  StringGrid1->setItem(row, 0, new QTableWidgetItem(foundation::U(label)));
  StringGrid1->setItem(row, 1, new QTableWidgetItem(foundation::U(value)));
}

// With a search thread present, the tick only passes on a requested break and clears up a finished
// thread. The timer is not stopped then, so a following tick goes on to an ordinary read.
// Otherwise this is one complete read of the meter.
void TFCE303::Timer1Timer() {
  if (SearchThread) {
    if (FindDevice && FindDevice->break_requested) SearchThread->Terminate();
    if (SearchThread->Finished()) StopSearch();
    return;
  }
  // processEvents below can deliver another tick or a click in the middle of a read. The flag
  // turns those away, and it also blocks ticks while pmWriteAdrClick is at work.
  if (read_busy_) return;
  read_busy_ = true;
  electricity::Ce303Session& s = *session_;
  // Switched back on purpose: both a search and the parameter loop of the last read leave it true.
  s.Quiet = false;
  SetPanel(2, "Адрес: " + s.AddressText);
  ClearValues();
  // Any failed step below returns with the timer still stopped; only a complete read in automatic
  // mode starts it again.
  Timer1->stop();
  SetPanel(0, "Чтение номер " + std::to_string(++ReadCount));
  SetPanel(1, "Запрос параметров прибора...");
  data_fresh_ = false;
  StringGrid1->viewport()->update();
  QCoreApplication::processEvents();
  // Every exit from here on goes through this; one that left the flag set would block all later
  // reads, searches and address writes.
  const auto finish = [this] { read_busy_ = false; };
  TWaitCursor wait;
  // Done for the first read and again after m300Click has chosen a speed; other reads keep the
  // speed and the title.
  if (!s.SpeedApplied) {
    if (!s.SetPortSpeed(s.BaudIndex)) return finish();
    const std::string channel = CurrentConnection ? CurrentConnection->AdapterDescribe(100) : std::string();
    const std::string caption = "Прибор адрес " + s.DeviceId + "  [" + channel + "]";
    setWindowTitle(foundation::U(caption));
    if (Log()) Log()->write_text(caption);
  }
  if (CurrentConnection) CurrentConnection->AdapterPurge();
  if (!s.SignOn(s.AddressText)) return finish();
  SetRow(1, "VendorId", s.VendorId);
  SetRow(2, "DeviceId", s.DeviceId);
  QCoreApplication::processEvents();
  if (!s.SelectProgrammingMode()) return finish();
  SetRow(3, "SecurityOperand", s.SecurityOperand);
  // From here a failure concerns one parameter: it is skipped and the read goes on.
  s.Quiet = true;
  int row = 4;
  for (const Ce303Param& param : Ce303Params()) {
    if (s.ReadParam(param.command)) {
      for (size_t k = 0; k < param.labels.size(); ++k)
        SetRow(row + static_cast<int>(k), param.labels[k], s.GetOperand(static_cast<int>(k)));
    }
    // Advances whether or not the parameter was read, so each one keeps its place. The voltages
    // always have rows 8 to 10: if they fail, those rows stay blank and the currents still begin
    // at 11.
    row += static_cast<int>(param.labels.size());
    QCoreApplication::processEvents();
  }
  s.SendBreak();
  SetPanel(0, "ОК");
  // Means that the pass ran to its end, not that every parameter answered.
  data_fresh_ = true;
  SetPanel(1, "Данные получены...");
  if (Log()) Log()->write_text("Данные получены...");
  if (CheckBoxAuto->isChecked()) {
    Timer1->setInterval(10000);
    Timer1->start();
  } else {
    // The timer stays stopped, but the interval matters: mFindAllClick starts the timer without
    // setting one.
    Timer1->setInterval(1000);
  }
  StringGrid1->viewport()->update();
  finish();
}

// Writes a new address into the meter now reached at the session's address, after the operator has
// pressed the button on the meter itself.
void TFCE303::pmWriteAdrClick() {
  if (read_busy_) return;
  // The search thread drives the session and the line until it has
  // finished.
  if (SearchThread && !SearchThread->Finished()) {
    Ce303Box("Идёт поиск счётчиков: новый адрес можно записать после его окончания", MB_OK | MB_ICONWARNING);
    return;
  }
  // The new address stays in a local variable, because the sign-on below must still use the one
  // the meter has now.
  std::string address = session_->AddressText;
  if (!electricity::AskValue("Адрес", "Введите адрес счётчика", address)) return;
  Ce303Box("Дважды нажите кнопку ДСТП на электросчётчике (под крышкой !)...", MB_OK);
  // Set once the dialogs above are answered and held until the result box is closed, so no tick or
  // search uses the session in between.
  read_busy_ = true;
  electricity::Ce303Session& s = *session_;
  // Each step needs the one before it; the first that fails ends the attempt, with neither a write
  // nor a result box.
  if (s.SignOn(s.AddressText) && s.SelectProgrammingMode() && s.SendPassword(s.Password)) {
    // Success is an answer of exactly one byte, the acknowledgement. The length is tested before
    // the byte, so a longer answer that merely begins with it counts as a refusal.
    const bool written = s.WriteParam("IDPAS(" + address + ")") && s.AnswerLength == 1 &&
                         s.Answer[0] == electricity::kCe303Ack;
    if (written) {
      Ce303Box("Успешно записан новый адрес...", MB_OK);
    } else {
      Ce303Box("Не удаётся записать...", MB_OK | MB_ICONWARNING);
    }
    s.SendBreak();
  }
  read_busy_ = false;
}

// Refused while a search or a read runs, and also while the last search window is still there, so
// a new search cannot replace the window of an old one.
void TFCE303::mFindAllClick() {
  if (SearchThread || read_busy_ || FindDevice) return;
  // Each bound is one whole number of the search window's range 0..240.
  const auto ask = [](const char* prompt, const char* preset, int* value) {
    std::string text = preset;
    if (!electricity::AskValue("Адрес", prompt, text)) return false;
    const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, 240);
    if (!typed) {
      Ce303Box(foundation::FieldRangeMessage(text, 0, 240), MB_OK | MB_ICONWARNING);
      return false;
    }
    *value = static_cast<int>(*typed);
    return true;
  };
  int start = 0, end = 0;
  // If the first bound is cancelled or refused, the second is not asked for.
  if (!ask("Введите начальный адрес поиска", "1", &start) || !ask("Введите конечный адрес поиска", "100", &end))
    return;
  // The range the search window's gauge takes: 0..240, the end not before
  // the start.
  if (start < 0 || start > 240 || end < start) {
    Ce303Box("Неправильный диапазон адресов поиска: " + std::to_string(start) + " - " + std::to_string(end),
             MB_OK | MB_ICONWARNING);
    return;
  }
  // Made before the thread starts, because the thread's reports go to FindDevice and are dropped
  // when there is none.
  FindDevice = new TFindDevice(this);
  FindDevice->SetHeader("Поиск электросчётчиков CE303...");
  FindDevice->CGauge1->setRange(start, end);
  FindDevice->SetProgress(start);
  FindDevice->show();
  // An address without a meter is an ordinary result of a search, not an error to announce.
  session_->Quiet = true;
  // The thread object borrows the window and the session as plain pointers, which is why closing
  // and destruction both call StopSearch first.
  SearchThread = std::make_unique<Ce303SearchThread>(this, session_.get(), start, end,
                                                     electricity::kCe303Bauds[session_->BaudIndex]);
  // From now on the ticks watch the thread; without them a requested break would not reach it and
  // a finished one would not be cleared up.
  Timer1->start();
  SearchThread->Start();
}

void TFCE303::mByAdrClick() {
  std::string address = session_->AddressText;
  if (!electricity::AskValue("Адрес", "Введите адрес счётчика", address)) return;
  if (!SetAddress(address)) return;
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFCE303::mBroadcastFindClick() {
  SetAddress("");
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFCE303::m300Click(int index) {
  // Makes the next read set the port speed again; a change of the index alone would not reach the
  // line.
  session_->SpeedApplied = false;
  session_->BaudIndex = index;
  CheckBaudItem();
}

// Edits the session's time-out directly, so it holds for the next exchange; FormClose later
// carries it to the stored setting. Cancelled or refused input leaves it unchanged.
void TFCE303::mTimeOutClick() {
  std::string value = std::to_string(session_->TimeOut);
  DialogRequest request;
  request.kind = "input";
  request.caption = "Введите таймаут в мс";
  request.value = value;
  request.max_length = 10;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // Below 10 ms is no time-out: raised to 10.
  std::string refusal;
  const std::optional<int> typed = electricity::ReadMeterTimeout(answer.value, 10, &refusal);
  if (!typed) {
    Ce303Box(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  session_->TimeOut = static_cast<uint32_t>(*typed);
}

