/*
 * Drives a tester through typed or ready-made commands and four test steps. Each button leads to
 * SendCommand or RunStep, which set the port up through OpenPort where needed, pass the work to
 * link_, and put the reply in panel 1 or hand the error to ReportError. link_ reports back through
 * two callbacks, one feeding the journal and one the list. port_ready_ remembers that a set-up has
 * succeeded, and no exchange starts before that. Settings are loaded at the end of the constructor
 * and stored in FormClose.
 */
#include "gasstand/ui/gpt79804_form.h"

#include <QAction>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "devkit/port_texts.h"
#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace gasstand_ui {

namespace {

devkit::PollWindowSetup Gpt79804Setup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar1";
  setup.panel_widths = {200, 300, 50};
  // SendCommand, RunStep and ReportError write to panel 1 by number, so this must change together
  // with them.
  setup.error_panel = 1;
  return setup;
}

// Upper limit for a typed time-out. LoadSettings repeats 60000 for the stored one, so the two have
// to be changed together.
constexpr int64_t kGptLongestTimeoutMs = 60000;
constexpr const char* kGptSection = "FormGPT79804";

}  // namespace

TFormGPT79804::TFormGPT79804(QWidget* owner, uint8_t port)
    : devkit::TPollWindow(owner, Gpt79804Setup()), port_(port), link_(CurrentConnection) {
  setObjectName("FormGPT79804");
  setWindowTitle(QString::fromUtf8("Прибор GPT79804"));
  auto* menu_bar = new QMenuBar(this);
  QMenu* file = menu_bar->addMenu(QString::fromUtf8("&Файл"));
  connect(file->addAction(QString::fromUtf8("Закрыть")), &QAction::triggered, this, &QWidget::close);
  QMenu* setup = menu_bar->addMenu(QString::fromUtf8("Установки"));
  mTimeOut = setup->addAction(QString::fromUtf8("Таймаут"));
  setup->addSeparator();
  mShowErrors = setup->addAction(QString::fromUtf8("Показывать окно ошибки"));
  mShowErrors->setCheckable(true);
  mShowErrors->setChecked(true);
  connect(mTimeOut, &QAction::triggered, this, [this] { TimeOutClick(); });
  // Created before the journal callback and AddJournalMenu, since the callback dereferences log_
  // and the menu takes the bare pointer.
  log_ = std::make_unique<SERIAL_LOG>(DataFolder + "GPT79804.log");
  link_.set_journal([this](const std::string& line) { log_->write_text(line); });
  AddJournalMenu(menu_bar, log_.get(), "Вести журнал обмена (\"GPT79804.log\")",
                 "Журнал обмена с прибором \"GPT79804\"");
  // This window's journal menu has no "clear on renew" item.
  Journal().clear_on_renew->setVisible(false);

  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(menu_bar);
  auto* grid = new QGridLayout;
  EditCmd = new QLineEdit(QStringLiteral("*idn?"), this);
  EditCmd->setObjectName("EditCmd");
  ButtonSend = new QPushButton(QStringLiteral("Send"), this);
  ButtonSend->setObjectName("ButtonSend");
  grid->addWidget(EditCmd, 0, 0);
  grid->addWidget(ButtonSend, 0, 1);
  ListBoxCmd = new QListWidget(this);
  ListBoxCmd->setObjectName("ListBoxCmd");
  // With this policy Qt builds the pop-up from the list's own actions, so adding pmName below is
  // enough and no menu handler is needed.
  ListBoxCmd->setContextMenuPolicy(Qt::ActionsContextMenu);
  pmName = new QAction(QString::fromUtf8("Очистить"), ListBoxCmd);
  pmName->setObjectName("pmName");
  ListBoxCmd->addAction(pmName);
  connect(pmName, &QAction::triggered, ListBoxCmd, &QListWidget::clear);
  grid->addWidget(ListBoxCmd, 1, 0, 8, 1);
  auto button = [this, grid](const char* name, const char* caption, int row) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(name);
    grid->addWidget(b, row, 1);
    return b;
  };
  ButtonT1 = button("ButtonT1", "TEST GB mOm", 1);
  ButtonT2 = button("ButtonT2", "TEST IR МОм", 2);
  ButtonT3 = button("ButtonT3", "TEST ACW mA", 3);
  Button4 = button("Button4", "TEST DCW mA", 4);
  Button1 = button("Button1", "CLEAR", 5);
  Button2 = button("Button2", "ERR ?", 6);
  Button3 = button("Button3", "MEAS?", 7);
  outer->addLayout(grid, 1);
  outer->addWidget(StatusPanels());

  link_.set_listing([this](const std::string& line) {
    ListBoxCmd->addItem(QString::fromStdString(line));
    ListBoxCmd->setCurrentRow(ListBoxCmd->count() - 1);
  });
  connect(ButtonSend, &QPushButton::clicked, this, [this] { SendCommand(EditCmd->text().toStdString()); });
  connect(ButtonT1, &QPushButton::clicked, this, [this] { RunStep(gasstand::Gpt79804Step::GB); });
  connect(ButtonT2, &QPushButton::clicked, this, [this] { RunStep(gasstand::Gpt79804Step::IR); });
  connect(ButtonT3, &QPushButton::clicked, this, [this] { RunStep(gasstand::Gpt79804Step::ACW); });
  connect(Button4, &QPushButton::clicked, this, [this] { RunStep(gasstand::Gpt79804Step::DCW); });
  connect(Button1, &QPushButton::clicked, this, [this] { SendCommand("*CLS"); });
  connect(Button2, &QPushButton::clicked, this, [this] { SendCommand("SYSTem:ERRor ?"); });
  // Passing false skips the set-up, so this needs a port that an earlier command or step prepared;
  // a port lost since then is still set up again.
  connect(Button3, &QPushButton::clicked, this, [this] { SendCommand("MEAS ?", false); });
  resize(520, 420);
  // Comes last because it changes mShowErrors, the journal menu and link_, which must be ready by
  // then.
  LoadSettings();
}

TFormGPT79804::~TFormGPT79804() = default;

void TFormGPT79804::LoadSettings() {
  bool log = false;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    foundation::LoadForm(ini, kGptSection, this);
    log = ini.ReadBool(kGptSection, "Log", false);
    mShowErrors->setChecked(ini.ReadBool(kGptSection, "ShowErrors", true));
    // A time-out written by hand is kept within 10 ms .. 60 s.
    link_.set_timeout_ms(static_cast<uint32_t>(
        devkit::ReadStoredTimeout(ini, kGptSection, "TimeOut", 1000, devkit::TimeoutRange{10, 60000})));
  }
  // Outside a service copy the menu is hidden, so a stored Log=true is overridden; otherwise a
  // journal would run with no item to stop it.
  if (!IsServiceCopy()) {
    HideJournalMenu();
    log = false;
  }
  if (log) {
    log_->enable(true);
    // The tick follows log_->on() rather than the stored wish, so it stays clear if the journal
    // could not be enabled.
    Journal().keep->setChecked(log_->on());
  }
}

void TFormGPT79804::FormClose() {
  devkit::TPollWindow::FormClose();
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kGptSection, this);
  ini.WriteBool(kGptSection, "Log", log_->on());
  ini.WriteBool(kGptSection, "ShowErrors", mShowErrors->isChecked());
  ini.WriteInteger(kGptSection, "TimeOut", static_cast<int>(link_.timeout_ms()));
}

// The journal and panel 1 are given the text in any case; mShowErrors only decides about the box.
void TFormGPT79804::ReportError(const std::string& text) {
  log_->write_text(text);
  SetPanel(1, text);
  if (mShowErrors->isChecked()) foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

bool TFormGPT79804::OpenPort() {
  if (link_layer::AdapterPortHeld(port_ready_, CurrentConnection)) return true;
  // Journalled before each try, so that a failed set-up shows in the journal.
  log_->write_text("Установка посл.интерфейса: скорость=115200 Четность: NO");
  TZVDConnection* connection = CurrentConnection;
  if (!connection || !connection->AdapterOpen(port_, 11, 0, 0, 0)) {
    // With no connection object the code is 0 and the error text empty, so the text given to
    // NamingPort ends in "[0]".
    const int32_t code = connection ? connection->GetLastError() : 0;
    ReportError(devkit::NamingPort("Ошибка подключения: " + (connection ? connection->GetLastErrorText() : std::string()) +
                                       " [" + std::to_string(code) + "]",
                                   connection));
    return false;
  }
  // Set only after a successful set-up; after a failed first one it stays false and "MEAS ?" is
  // refused.
  port_ready_ = true;
  return true;
}

void TFormGPT79804::SendCommand(const std::string& command, bool setup) {
  // A port lost since it was set up (a pulled adapter) is set up again by
  // its name, as the set-up did.
  const bool lost = port_ready_ && !link_layer::AdapterPortHeld(port_ready_, CurrentConnection);
  // With set-up asked for, OpenPort returns at once if the port is still held. Panel 1 is cleared
  // only on this path, so "MEAS ?" on a held port leaves the former reply until the new result
  // replaces it.
  if (setup || lost) {
    if (!OpenPort()) return;
    SetPanel(1, "");
  }
  // A command before the port was set up cannot go out.
  if (!port_ready_) {
    // Listed by hand, because Exchange is not reached for this command.
    ListBoxCmd->addItem(QString::fromStdString(command));
    ReportError(devkit::NamingPort("Не удалось послать запрос...", CurrentConnection));
    return;
  }
  if (!link_.Exchange(command)) {
    ReportError(link_.error());
    return;
  }
  SetPanel(1, link_.reply());
}

void TFormGPT79804::RunStep(gasstand::Gpt79804Step step) {
  if (!OpenPort()) return;
  SetPanel(1, "");
  if (!link_.RunStep(step)) {
    ReportError(link_.error());
    return;
  }
  SetPanel(1, link_.reply());
}

void TFormGPT79804::TimeOutClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Введите таймаут в мс";
  request.text = "Введите таймаут в мс";
  request.value = std::to_string(link_.timeout_ms());
  request.max_length = 10;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // The limits are 0 and 60000 ms; 70000 brings the range message and keeps the old time-out. An
  // accepted value reaches the ini file in FormClose.
  const auto ms = foundation::ReadFieldInteger(answer.value, 0, kGptLongestTimeoutMs);
  if (!ms) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 0, kGptLongestTimeoutMs), MB_OK | MB_ICONERROR);
    return;
  }
  link_.set_timeout_ms(static_cast<uint32_t>(*ms));
}

// The address goes unused, but the parameter has to stay: the function is assigned to make_window
// with this signature.
std::unique_ptr<QDialog> MakeGpt79804Window(QWidget* owner, const std::string&, uint8_t port) {
  return std::make_unique<TFormGPT79804>(owner, port);
}

void RegisterGpt79804() {
  devkit::DirectToolEntry tool;
  tool.status = "Работа с GPT79804...";
  tool.make_window = &MakeGpt79804Window;
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aGPT79804",
                             QString::fromUtf8("Прибор GPT79804 ..."), tool);
}

}  // namespace gasstand_ui
