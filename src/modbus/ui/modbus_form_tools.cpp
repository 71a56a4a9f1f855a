// The tool's services beside the table: the slave and register search, the
// device identification, file records, the lift program views, the desktop
// shortcut, the manual, the connection indicator and the counter reset.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QSpinBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QCheckBox>
#include <QApplication>

#include "devkit/port_texts.h"
#include "foundation/interface_language.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/ui/shell_functions.h"
#include "lift/ui/romb4_forms.h"
#include "link/raw_serial_connection.h"
#include "modbus/ui/modbus_dialogs.h"
#include "services/current_connection.h"

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "modbus/ui/modbus_find_form.h"
#include "modbus/ui/modbus_form.h"

namespace {

// A caption in the interface language.
QString ToolCaption(const char* ru, const char* en) { return foundation::U(EnglishUi ? en : ru); }

}  // namespace

// Builds the search and reading menus, the file menu's extra items, the connection indicator and
// the stress test panel. The menus "mFile" and "mSetup", GroupBoxLink with its layout, the status
// panels and the filled register page must exist already.
void TFModbus::BuildToolMenus() {
  QMenu* search = MainMenu->addMenu(ToolCaption("&Поиск", "Find"));
  search->setObjectName("mSearch");
  mFindRegs = search->addAction(ToolCaption("Регистров ...", "Registers"));
  mFindRegs->setObjectName("mFindRegs");
  mFindSlaves = search->addAction(foundation::U("Slave устройств ..."));
  mFindSlaves->setObjectName("mFindSlaves");
  // The number is the page on which the search window opens: 0 for registers, 1 for slaves.
  connect(mFindRegs, &QAction::triggered, this, [this] { mFindRegsClick(0); });
  connect(mFindSlaves, &QAction::triggered, this, [this] { mFindRegsClick(1); });

  const bool en = EnglishUi;
  QMenu* read = MainMenu->addMenu(foundation::U(en ? "Read" : "Чтение"));
  read->setObjectName("mRead");
  mFunc43 = read->addAction(ToolCaption("Идентификация устройства (Функция 43)", "Read Device Identification (Function 43)"));
  mFunc43->setObjectName("mFunc43");
  mFunc20 = read->addAction(ToolCaption("Чтение записи файла (функция 20)", "Read File Record (Function 20)"));
  mFunc20->setObjectName("mFunc20");
  QMenu* romb4 = read->addMenu(ToolCaption("Программа ROMB4 ...", "Program R4 ..."));
  romb4->setObjectName("mRomb4");
  mLifts = romb4->addAction(foundation::U("Лифты ..."));
  mLifts->setObjectName("mLifts");
  mSigs = romb4->addAction(foundation::U("Сигналы ..."));
  mSigs->setObjectName("mSigs");
  connect(mFunc43, &QAction::triggered, this, [this] { mFunc43Click(); });
  connect(mFunc20, &QAction::triggered, this, [this] { mFunc20Click(); });
  connect(mLifts, &QAction::triggered, this, [this] { mLiftsClick(); });
  connect(mSigs, &QAction::triggered, this, [this] { mSigsClick(); });

  QMenu* file = MainMenu->findChild<QMenu*>("mFile");
  // The last item of the file menu is taken to be the exit command, and the new items go in front
  // of it. With an empty menu the pointer is null and insertAction adds them at the end.
  QAction* exit = file->actions().isEmpty() ? nullptr : file->actions().back();
  mShortCut = new QAction(ToolCaption("Создать ярлык окна на рабочем столе", "Create the window shortcut on the desktop"), file);
  mShortCut->setObjectName("mShortCut");
  mFendaKopDoc = new QAction(foundation::U("Руководство FendaKop ..."), file);
  mFendaKopDoc->setObjectName("mFendaKopDoc");
  file->insertAction(exit, mShortCut);
  file->insertAction(exit, mFendaKopDoc);
  connect(mShortCut, &QAction::triggered, this, [this] { mShortCutClick(); });
  connect(mFendaKopDoc, &QAction::triggered, this, [this] { mFendaKopDocClick(); });

  ShapeOpen = new QFrame(GroupBoxLink);
  ShapeOpen->setObjectName("ShapeOpen");
  ShapeOpen->setFixedSize(12, 12);
  GroupBoxLink->layout()->addWidget(ShapeOpen);
  Timer3 = new QTimer(this);
  Timer3->setObjectName("Timer3");
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  // The indicator asks the connection for its state five times a second, so it follows any opening
  // or closing without being told.
  Timer3->start(200);
  // A QLabel has no clicked signal, so the form watches the panels' events through its event
  // filter.
  for (QLabel* panel : StatusPanel) panel->installEventFilter(this);

  // The stress test panel at the right of the register page.
  QMenu* setup = MainMenu->findChild<QMenu*>("mSetup");
  mStressTest = setup->addAction("MODBUS/TCP stress test");
  mStressTest->setObjectName("mStressTest");
  mStressTest->setCheckable(true);
  connect(mStressTest, &QAction::triggered, this, [this] { mStressTestClick(); });
  PanelStress = new QWidget(this);
  PanelStress->setObjectName("PanelStress");
  auto* stress = new QVBoxLayout(PanelStress);
  stress->addWidget(new QLabel(ToolCaption("Чтение всех регистров будет  ", "The reading of all registers will be"), PanelStress));
  auto* packets_row = new QHBoxLayout();
  packets_row->addWidget(new QLabel(ToolCaption("послано в  ", "sent in"), PanelStress));
  UpDownPackets = new QSpinBox(PanelStress);
  UpDownPackets->setObjectName("UpDownPackets");
  // The lower limit is 1, which also becomes the first value. ButtonSendPacketsClick can therefore
  // rely on at least one packet and, by the box below, one round.
  UpDownPackets->setRange(1, 10);
  packets_row->addWidget(UpDownPackets);
  packets_row->addWidget(new QLabel(ToolCaption("пакете (пакетах)", "packet(s)"), PanelStress));
  stress->addLayout(packets_row);
  auto* repeats_row = new QHBoxLayout();
  repeats_row->addWidget(new QLabel(ToolCaption("Выполнить", "Run"), PanelStress));
  UpDownQRead = new QSpinBox(PanelStress);
  UpDownQRead->setObjectName("UpDownQRead");
  UpDownQRead->setRange(1, 32767);
  repeats_row->addWidget(UpDownQRead);
  repeats_row->addWidget(new QLabel(ToolCaption("раз", "times"), PanelStress));
  stress->addLayout(repeats_row);
  ButtonSendPackets = new QPushButton(ToolCaption("Послать", "Send"), PanelStress);
  ButtonSendPackets->setObjectName("ButtonSendPackets");
  stress->addWidget(ButtonSendPackets);
  // Adds a row of a caption and a value to the stress panel and returns the value label, which
  // starts as "-" until a run fills it.
  auto counter = [this, stress](const char* caption, const char* english, const char* name) {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(ToolCaption(caption, english), PanelStress));
    auto* value = new QLabel("-", PanelStress);
    value->setObjectName(name);
    row->addWidget(value, 1);
    stress->addLayout(row);
    return value;
  };
  LabelQRead = counter("Повторов:", "Repeat:", "LabelQRead");
  LabelQBytes = counter("Послано байтов:", "Bytes sent:", "LabelQBytes");
  LabelStressAnswers = counter("Ответов:", "Answers:", "LabelStressAnswers");
  ListBoxStress = new QListWidget(PanelStress);
  ListBoxStress->setObjectName("ListBoxStress");
  stress->addWidget(ListBoxStress, 1);
  PanelStress->setFixedWidth(300);
  PanelStress->hide();
  QWidget* page = PageControl1->widget(0);
  // The cast is not checked, so the register page must have a box layout.
  auto* page_layout = static_cast<QBoxLayout*>(page->layout());
  auto* left = new QWidget(page);
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  // Moves what the page already holds into a column of its own, so that the stress panel can stand
  // at its right. takeAt hands the layout item to the caller, hence the delete; the widget itself
  // lives on in the new column. Items that are not widgets are not carried over.
  while (QLayoutItem* item = page_layout->takeAt(0)) {
    // The table gets all the spare height, and the other widgets keep their natural size.
    if (QWidget* w = item->widget()) left_layout->addWidget(w, w == StringGrid1 ? 1 : 0);
    delete item;
  }
  auto* row = new QHBoxLayout();
  row->addWidget(left, 1);
  row->addWidget(PanelStress);
  page_layout->addLayout(row);
  // The timer is only prepared here. ButtonSendPacketsClick starts it after sending, and
  // Timer2Timer stops it.
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(20);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  connect(ButtonSendPackets, &QPushButton::clicked, this, [this] { ButtonSendPacketsClick(); });
}

namespace {

// The same choice of language as ToolCaption, but as plain text for message boxes and string
// building, where a QString would not fit.
const char* ToolText(const char* ru, const char* en) { return EnglishUi ? en : ru; }

}  // namespace

// Reads the device identification, shows it and puts the same text on the clipboard. The controls
// are copied into the session first, so the request goes to the slave now set on the form.
void TFModbus::mFunc43Click() {
  SyncSessionFromControls();
  if (!session_.OpenChannel()) return;
  std::string text;
  std::string vendor;
  std::string product;
  std::string version;
  const bool ok = session_.ReadDeviceId(&text, &vendor, &product, &version);
  if (ok) {
    modbus::ShowBox("MODBUS", text, 0);
    CopyTextToClipboard(text);
  } else if (session_.tcp) {
    modbus::ShowBox(ToolText("ВНИМАНИЕ", "Attention"),
                    ToolText("Не удалось прочитать (функция 43) ...", "Failed to read function 43 ..."), MB_ICONWARNING);
  } else {
    modbus::ShowBox("MODBUS", ToolText("Не удалось прочитать (функция 43) ...", "Failed to read function 43 ..."),
                    MB_ICONWARNING);
  }
  // A TCP session is closed after the exchange whether it succeeded or not. A serial port is left
  // open.
  if (session_.tcp) session_.CloseTcpSession();
}

// Reads one file record over TCP. With a serial connection, or when the channel does not open, it
// ends before the dialog appears.
void TFModbus::mFunc20Click() {
  SyncSessionFromControls();
  if (!session_.OpenChannel() || !session_.tcp) return;
  uint16_t file = 0;
  uint16_t record = 0;
  uint16_t count = 0;
  {
    TFormFileRecord dialog(this);
    // The inner block ends the dialog's life before the request goes out, so only the three
    // numbers are carried on.
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
    file = static_cast<uint16_t>(dialog.FileNumber());
    record = static_cast<uint16_t>(dialog.RecordNumber());
    count = static_cast<uint16_t>(dialog.RegisterCount());
  }
  std::string text;
  // The answer text is shown only for kOk; a missing answer and a faulty one have messages of
  // their own.
  switch (session_.ReadFileRecord(file, record, count, &text)) {
    case modbus::RecordResult::kNoAnswer:
      modbus::ShowBox(ToolText("ВНИМАНИЕ", "Attention"), ToolText("Не удалось прочитать ...", "Failed to read ..."),
                      MB_ICONWARNING);
      break;
    case modbus::RecordResult::kBadAnswer:
      modbus::ShowBox(ToolText("ВНИМАНИЕ", "Attention"),
                      ToolText("Ошибка в ответе ...", "Error in the response ..."), MB_ICONWARNING);
      break;
    case modbus::RecordResult::kOk:
      modbus::ShowBox("File " + std::to_string(file) + " Record " + std::to_string(record), text, 0);
      break;
  }
  session_.CloseTcpSession();
}

// Reads the lift program from slave 1 over TCP and opens its window. mSigsClick does the same for
// the signals from slave 2.
void TFModbus::mLiftsClick() {
  if (!session_.tcp) {
    modbus::ShowBox("MODBUS", "Чтение доступно только в режиме TCP MODBUS...", MB_ICONWARNING);
    return;
  }
  if (!session_.OpenChannel()) return;
  // The number goes through the form's field and SyncSessionFromControls copies it into the
  // session. The field therefore still shows 1 afterwards, and later requests use it too.
  SpinSlave->setValue(1);
  SyncSessionFromControls();
  modbus::Romb4Reading data;
  // A reading that breaks off part way opens no window, so the views below get complete data only.
  if (!session_.ReadRomb4(true, &data) || !data.complete) return;
  // When this callback is set it receives the data in place of the window.
  if (show_romb4) {
    show_romb4(true, data);
    return;
  }
  lift_ui::Romb4Lifts view;
  view.site = data.title;
  view.names = data.texts;
  view.bits = data.bits;
  view.alarms = data.alarms;
  view.maker = data.maker;
  view.product = data.product;
  view.version = data.version;
  lift_ui::OpenRomb4Lifts(this, view);
}

void TFModbus::mSigsClick() {
  if (!session_.tcp) {
    modbus::ShowBox("MODBUS", "Чтение доступно только в режиме TCP MODBUS...", MB_ICONWARNING);
    return;
  }
  if (!session_.OpenChannel()) return;
  SpinSlave->setValue(2);
  SyncSessionFromControls();
  modbus::Romb4Reading data;
  // The first argument tells the two readings apart: false asks for the signals, true in
  // mLiftsClick for the lifts.
  if (!session_.ReadRomb4(false, &data) || !data.complete) return;
  if (show_romb4) {
    show_romb4(false, data);
    return;
  }
  lift_ui::OpenRomb4Signals(this, data.title, data.texts, data.bits);
}

void TFModbus::mShortCutClick() {
  const std::string name = "MODBUS";
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The desktop folder can be unknown, in which case the path is empty. The link is then not
  // attempted and the user gets the same message as for a failed creation.
  bool ok = !desktop.isEmpty();
  if (ok) {
    const std::string link = desktop.toStdString() + "/" + name + ".lnk";
    ok = CreateShellLink(QCoreApplication::applicationFilePath().toStdString(), ProgramFolder, link, "",
                         "-modbus") == S_OK_;
  }
  if (!ok) {
    modbus::ShowBox("Error", "Error while creating shortcut \"" + name + "\"", MB_ICONERROR);
    return;
  }
  modbus::ShowBox("Information",
                  std::string(ToolText("Ярлык ", "Shortcut ")) + "\"" + name + "\"" +
                      ToolText(" успешно создан ...", " successfully created ..."),
                  MB_ICONINFORMATION);
}

// The path is joined without a separator, so ProgramFolder must end with one.
void TFModbus::mFendaKopDocClick() { OpenFileInViewer(ProgramFolder + "doc/Manual_FENDAKOP.pdf"); }

// Shows the state of the port: green when open, grey when closed. For a connection of another
// kind, or none, the cast gives null and the indicator is hidden.
void TFModbus::Timer3Timer() {
  auto* raw = dynamic_cast<TRawRS232Connection*>(session_.link());
  if (!raw) {
    ShapeOpen->hide();
    LabelLink->clear();
    return;
  }
  const bool open = raw->IsOpen();
  ShapeOpen->show();
  ShapeOpen->setStyleSheet(open ? "background: #00FF00;" : "background: #C0C0C0;");
  // The link text describes an open connection, so it is cleared as soon as the port is found
  // closed.
  if (!open) LabelLink->clear();
}

// Sets the session's counters to zero and rewrites both status panels at once, without waiting for
// the next reading to do it.
void TFModbus::StatusBar1Click() {
  session_.cycles = 0;
  session_.requests = 0;
  session_.answers = 0;
  StatusPanel[modbus::kPanelCycle]->setText(foundation::U(EnglishUi ? "Read: 0" : "Чтение: 0"));
  StatusPanel[modbus::kPanelCounters]->setText(foundation::U(EnglishUi ? "  Answers: 0" : "Ответов:"));
}

// Runs the search window on the form's own connection. The session is brought up to date and
// opened first; without an open channel the window would have nothing to search with.
void TFModbus::mFindRegsClick(int page) {
  SyncSessionFromControls();
  if (!session_.OpenChannel()) {
    modbus::ShowBox("Ошибка", "Порт устройства недоступен...", MB_ICONWARNING);
    return;
  }
  TModbusFind window(this);
  window.slave = session_.slave;
  window.tcp = session_.tcp;
  window.journal = session_.journal;
  window.port_address = session_.port_address;
  window.baud = session_.baud;
  window.parity = session_.parity;
  window.stop_bits = session_.stop_bits;
  window.connection = session_.connection;
  // The window hands its finds back through this call while it is still open. The lambda holds
  // only the form, which outlives the local window.
  window.on_add_to_table = [this](int32_t type, const std::vector<int32_t>& addresses) {
    AddFoundRegisters(type, addresses);
  };
  window.PageControl1->setCurrentIndex(page);
  // The refresh stays off while the search uses the connection.
  const bool timer_was_on = Timer1->isActive();
  Timer1->stop();
  // When run_search is set it takes the place of the modal dialog and gets the window fully
  // prepared.
  if (run_search) {
    run_search(window);
  } else {
    foundation::ExecModal(window);
  }
  // The refresh is restarted only if it was running before, so a search does not switch on
  // automatic reading by itself.
  if (timer_was_on) Timer1->start();
  session_.CloseTcpSession();
}

// Appends the found registers with empty descriptions. The question comes only when the table has
// rows; answering no keeps them and adds the new ones after them.
void TFModbus::AddFoundRegisters(int32_t type, const std::vector<int32_t>& addresses) {
  if (table_.Count() > 0 &&
      AskYesNo("В таблице уже есть регистры!...\nОчистить таблицу перед добавлением ?")) {
    table_.Clear();
  }
  for (int32_t address : addresses) table_.Append(address, type, "");
  ShowTable();
  // The heading is grid row 0, so the row number of the last variable equals the count: with 5
  // variables it is row 5.
  SelectRow(table_.Count());
  ShowVariableCount();
}

// --- the stress test ----------------------------------------------------------

void TFModbus::mStressTestClick() { ShowStressPanel(!PanelStress->isVisible()); }

// setChecked does not emit triggered, so the menu item can be brought in line here without calling
// mStressTestClick again. Automatic reading is switched off on showing and on hiding alike.
void TFModbus::ShowStressPanel(bool on) {
  PanelStress->setVisible(on);
  mStressTest->setChecked(on);
  CheckBoxAuto->setChecked(false);
  FormResize();
}

void TFModbus::StressLine(const char* ru, const char* en, const std::string& tail) {
  ListBoxStress->addItem(foundation::U(std::string(ToolText(ru, en)) + tail));
}

// Sends all read requests of the table as one block, cut into the chosen number of packets and
// repeated. It does not wait for answers: Timer2Timer collects them and writes them into the
// table.
void TFModbus::ButtonSendPacketsClick() {
  SyncSessionFromControls();
  const std::string address_error = ToolText("Ошибочный адрес...", "Address error");
  // Old values and read marks are cleared first, so whatever appears in the table afterwards comes
  // from this run.
  for (int32_t i = 0; i < table_.Count(); ++i) {
    table_.SetValueText(i, "");
    table_.SetReadMark(i, -1);
    if (table_.Count() > 1) table_.SetVariableGroup(i, 0);
  }
  ShowTable();
  ListBoxStress->clear();
  stress_answers_ = 0;
  // Bytes left over from an earlier run would be taken for the beginning of the first new answer.
  stress_pending_.clear();
  LabelStressAnswers->setText("0");
  // Lets the window draw the emptied table and list before the sending loop holds the interface.
  QApplication::processEvents();
  if (!session_.OpenChannel()) return;
  ++session_.cycles;
  StatusPanel[modbus::kPanelCycle]->setText(foundation::U(std::string(ToolText("Чтение", "Read")) + ": " +
                                                          std::to_string(session_.cycles)));
  // The run is kept in a member because Timer2Timer needs the list of requests to match each
  // answer to its registers.
  stress_run_ = modbus::BuildStressRun(&table_, session_.group_read, session_.slave, address_error,
                                       [this](const std::string& kind, int32_t a, int32_t k) {
                                         session_.LogReadRequest(kind, a, k);
                                       });
  ShowTable();
  const auto length = static_cast<int32_t>(stress_run_.block.size());
  if (length == 0) {
    StressLine("Нет запросов", "No requests");
    session_.CloseTcpSession();
    return;
  }
  StressLine("MODBUS/TCP Запросов: ", "MODBUS/TCP Requests: ", std::to_string(stress_run_.used));
  StressLine("Суммарная длина запроса: ", "Request total length: ", std::to_string(length));
  const int32_t repeats = UpDownQRead->value();
  if (repeats > 1) {
    StressLine("Повторов: ", "Repeats: ", std::to_string(repeats));
    // The product is computed in 64 bits: 32767 repeats of a 70000-byte block make 2293690000
    // bytes, more than a 32-bit signed number can hold.
    StressLine("Всего байтов: ", "Total bytes: ", std::to_string(static_cast<int64_t>(repeats) * length));
  }
  // The sizes must add up to the block's length, since the loop below walks through the block with
  // them. Sizes of 100, 100 and 40 are sent from offsets 0, 100 and 200.
  const std::vector<int32_t> sizes = modbus::StressPacketSizes(length, UpDownPackets->value());
  TZVDConnection* c = session_.link();
  int64_t sent = 0;
  for (int32_t j = 0; j < repeats; ++j) {
    // Each repeat sends the same block from its beginning, while sent goes on counting over all
    // repeats.
    int32_t offset = 0;
    for (size_t p = 0; p < sizes.size(); ++p) {
      const int32_t size = sizes[p];
      // The packet sizes are the same in every round, so they are listed, and their bytes written
      // to the journal, in the first round only. Later rounds leave just a line with the repeat's
      // number.
      if (j == 0) {
        const std::string text = std::string(ToolText("Пакет ", "Packet ")) + std::to_string(p + 1) +
                                 ToolText(". Посылаем байтов: ", ". Send bytes: ") + std::to_string(size);
        ListBoxStress->addItem(foundation::U(text));
        if (session_.journal) {
          session_.LogLine(text);
          session_.journal->write_out_bytes(stress_run_.block.data() + offset, static_cast<size_t>(size));
        }
      } else if (session_.journal) {
        session_.LogLine("Повтор №" + std::to_string(j + 1));
      }
      if (!c || !c->AdapterWrite(stress_run_.block.data() + offset, size)) {
        ListBoxStress->addItem(
            foundation::U(devkit::NamingPort(ToolText("Не удалось послать запрос...", "Failed to send request ..."), c)));
        return;
      }
      offset += size;
      sent += size;
    }
    LabelQRead->setText(QString::number(j + 1));
    LabelQBytes->setText(QString::number(sent));
  }
  // The countdown starts at 100 ticks of 20 ms, which gives the device about 2 seconds to begin
  // answering.
  Timer2Tag = 100;
  Timer2->start();
}

// Collects the answers of the stress test. Each tick without data lowers the countdown; at zero
// the timer stops and the session is closed.
void TFModbus::Timer2Timer() {
  if (Timer2Tag == 0) {
    Timer2->stop();
    session_.CloseTcpSession();
    return;
  }
  --Timer2Tag;
  TZVDConnection* c = session_.link();
  int32_t waiting = 0;
  if (!c || !c->AdapterGetInQueue(&waiting) || waiting <= 0) return;
  // Any received data starts the countdown again, so the test ends after about 2 seconds of
  // silence and not 2 seconds after sending.
  Timer2Tag = 100;
  StressLine("Ответ: ", "Answer: ", std::to_string(waiting) + ToolText(" байтов", " bytes"));
  std::vector<uint8_t> bytes(static_cast<size_t>(waiting));
  if (!c->AdapterRead(bytes.data(), waiting)) {
    StressLine("Не удается выбрать байты из буфера!", "Unable to select bytes from the buffer!");
    return;
  }
  // An answer split by the tick waits for its remaining bytes.
  stress_pending_.insert(stress_pending_.end(), bytes.begin(), bytes.end());
  const std::string address_error = ToolText("Ошибочный адрес...", "Address error");
  size_t used = 0;
  // The walk reports each complete answer to the lambda and returns in used how many bytes those
  // answers took up.
  const modbus::StressWalkEnd end = modbus::WalkStressAnswers(
      stress_pending_, stress_run_,
      [this, &address_error](const modbus::StressAnswer& a) {
        ++stress_answers_;
        LabelStressAnswers->setText(QString::number(stress_answers_));
        // An answer that belongs to none of the requests is counted but changes nothing in the
        // table.
        if (!a.matched) return;
        for (uint16_t k = 0; k < a.count; ++k) {
          // The registers of an answer follow one another: a start of 100 and a count of 3 fill
          // addresses 100, 101 and 102.
          const int32_t address = a.start + k;
          // An exception answer carries no values, so its error text is written to every address
          // the request covered. Otherwise values are read only when fits is set.
          if (a.exception) {
            modbus::StressSetError(&table_, session_.group_read, a.function, address, modbus::TcpErrorText(a.code),
                                   a.request_number, address_error);
          } else if (a.fits) {
            modbus::StressSetValue(&table_, session_.group_read, a.function, address, a.values[k], a.request_number,
                                   address_error);
          }
        }
      },
      &used);
  if (end == modbus::StressWalkEnd::kBadData) {
    StressLine("Ошибка в данных ответа!", "Error in response data!");
    // After faulty data the beginning of the next answer can't be found, so all waiting bytes are
    // dropped and collecting starts afresh with the next ones received.
    stress_pending_.clear();
  } else {
    // Only the bytes already worked through are removed. With 30 bytes waiting and 20 used, the
    // last 10 move to the front and the next tick adds to them.
    stress_pending_.erase(stress_pending_.begin(), stress_pending_.begin() + static_cast<std::ptrdiff_t>(used));
  }
  ShowTable();
}
