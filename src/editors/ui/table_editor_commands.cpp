// The equipment-table editor's menus and its exchanges with the controller.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "editors/editor_site_access.h"
#include "editors/table_editor_exchanges.h"
#include "editors/ui/program_editor_form.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "editors/ui/table_editor_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "services/operator_log.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"

namespace {

// Builds an action whose object name comes from the caller and need not match the field it is
// stored in. With an empty key sequence the action is left without a shortcut. Given keys work
// while this window is the active one.
QAction* NewTableEditorAction(QObject* owner, const char* name, const char* caption, const QKeySequence& keys = {}) {
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  action->setObjectName(name);
  if (!keys.isEmpty()) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  return action;
}

}  // namespace

// The empty menus are made first, then the actions, then the menus are filled in display order.
// The same QAction objects go into both the menu bar and PopupMenu, so a change to one action
// shows in both places.
void TCfgEditForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  EditMenu = bar->addMenu(QString::fromUtf8("Редактирование"));
  EditMenu->setObjectName("EditMenu");
  CommandsMenu = bar->addMenu(QString::fromUtf8("Ко&манды"));
  CommandsMenu->setObjectName("CommandsMenu");
  SpecialMenu = bar->addMenu(QString::fromUtf8("Спецфункции"));
  SpecialMenu->setObjectName("SpecialMenu");
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");

  // Adding the action to the form itself lets its shortcut fire whether or not a menu holding it
  // is open. The lambda drops the checked flag that triggered carries, so a handler without
  // arguments can be bound.
  auto bind = [this](QAction* action, void (TCfgEditForm::*handler)()) {
    addAction(action);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  aAddString = bind(NewTableEditorAction(this, "aAddString", "Добавить строку в таблицу оборудования", QKeySequence("Ctrl+A")),
                    &TCfgEditForm::AddStringButtonClick);
  aInsString = bind(NewTableEditorAction(this, "aInsString", "Вставить строку в таблицу оборудования", QKeySequence("Ctrl+Ins")),
                    &TCfgEditForm::mInsStringClick);
  aDelString = bind(NewTableEditorAction(this, "aDelString", "Удалить строку из таблицы оборудования", QKeySequence("Ctrl+Del")),
                    &TCfgEditForm::mDelStringClick);
  aAllLBN = bind(NewTableEditorAction(this, "aAllLBN", "Для всех ЛБН..."), &TCfgEditForm::mAllLBNClick);
  aAllLBNCh = bind(NewTableEditorAction(this, "aAllLBNCh", "Для всех каналов ЛБН..."), &TCfgEditForm::mAllLBNChClick);
  EditMenu->addActions({aAddString, aInsString, aDelString});
  EditMenu->addSeparator();
  EditMenu->addActions({aAllLBN, aAllLBNCh});

  aRegen = bind(NewTableEditorAction(this, "aRegen", "Получить состояние текущего устройства", QKeySequence("Ctrl+F3")),
                &TCfgEditForm::aRegenExecute);
  aRegenAll = bind(NewTableEditorAction(this, "aRegenAll", "&Получить состояние всех датчиков", QKeySequence(Qt::Key_F3)),
                   &TCfgEditForm::RegenAllButtonClick);
  aGetStat = bind(NewTableEditorAction(this, "aGetStat", "П&олучить качество связи всех датчиков", QKeySequence(Qt::Key_F4)),
                  &TCfgEditForm::N_GetStatClick);
  aReadString = bind(NewTableEditorAction(this, "aReadString", "Извлечь строку конфигурации из ФНВ"),
                     &TCfgEditForm::aReadStringExecute);
  aWriteString = bind(NewTableEditorAction(this, "aWriteString", "Прошить строку конфигурации в ФНВ (и заглушить АОЗ у ЛБН)"),
                      &TCfgEditForm::aWriteStringExecute);
  aON = NewTableEditorAction(this, "aON", "Включить опрос устройства");
  aOFF = NewTableEditorAction(this, "aOFF", "Выключить опрос устройства");
  aOhrOn = NewTableEditorAction(this, "aOhrOn", "Поставить устройство на охрану");
  aOhrOff = NewTableEditorAction(this, "aOhrOff", "Снять устройство с охраны");
  // Each action carries the byte that SendDeviceCommand sends for the focused row. The captures
  // are by value because this array is gone when BuildMenus returns, while the connections live
  // on.
  const std::pair<QAction*, uint8_t> kCommands[] = {{aON, 32}, {aOFF, 48}, {aOhrOn, 144}, {aOhrOff, 160}};
  for (const auto& [action, command] : kCommands) {
    addAction(action);
    connect(action, &QAction::triggered, this, [this, command = command] { SendDeviceCommand(command); });
  }
  aUprON = NewTableEditorAction(this, "aUprON", "Включить канал управления...");
  aUprOFF = NewTableEditorAction(this, "aUprOFF", "Выключить канал управления...");
  aControlON = NewTableEditorAction(this, "aControlON", "Включить канал контроля...");
  aControlOFF = NewTableEditorAction(this, "aControlOFF", "Выключить канал контроля...");
  // Each entry pairs a question with the base code of its command group. The bases lie at least
  // 0x10 apart, which matches the 1..16 range the questions offer. The captured question pointer
  // stays valid because it points to a string literal.
  const struct {
    QAction* action;
    const char* question;
    uint8_t base;
  } kChannels[] = {{aUprON, "Включить канал управления №(1..16)", 0x00},
                   {aUprOFF, "Выключить канал управления №(1..16)", 0x10},
                   {aControlON, "Включить канал контроля №(1..16)", 0x40},
                   {aControlOFF, "Выключить канал контроля №(1..16)", 0x50}};
  for (const auto& c : kChannels) {
    addAction(c.action);
    connect(c.action, &QAction::triggered, this,
            [this, question = c.question, base = c.base] { ChannelCommand(question, base); });
  }
  aRunCmd = bind(NewTableEditorAction(this, "aRunCmd", "Выполнить команду..."), &TCfgEditForm::aRunCmdExecute);
  aCommonCmd = bind(NewTableEditorAction(this, "aCommonCmd", "Выполнить команду для всех устройств..."),
                    &TCfgEditForm::aCommonCmdExecute);
  aAozOff = bind(NewTableEditorAction(this, "aAozOff", "Выключить светодиоды и пищалку АОЗа"), &TCfgEditForm::aAozOffExecute);
  aAllAozOff = bind(NewTableEditorAction(this, "aAllAozOff", "Выключить светодиоды и пищалку у всех ЛБН"),
                    &TCfgEditForm::aAllAozOffExecute);
  aAllAozZero = bind(NewTableEditorAction(this, "aAllAozZero", "Сбросить ручки у всех АОЗов у всех ЛБН"),
                     &TCfgEditForm::aAllAozZeroExecute);
  aGetDevCount = bind(NewTableEditorAction(this, "aGetDevCount", "Получить количество устройств из ФНВ"),
                      &TCfgEditForm::aGetDevCountExecute);
  aSetDevCount = bind(NewTableEditorAction(this, "aSetDevCount", "Установить количество устройств в ФНВ"),
                      &TCfgEditForm::aSetDevCountExecute);
  // The object names of these two actions, mCreateExcelReport and C1, differ from the fields that
  // hold them, so a lookup by object name has to use the strings given here.
  aExcelReport = bind(NewTableEditorAction(this, "mCreateExcelReport", "Создать отчет в Excel"),
                      &TCfgEditForm::CreateExcelReport);
  aMorvexa = bind(NewTableEditorAction(this, "C1", "Создать конфигурацию Morvexa"), &TCfgEditForm::C1Click);

  CommandsMenu->addActions({aRegen, aRegenAll, aGetStat});
  CommandsMenu->addSeparator();
  CommandsMenu->addActions({aReadString, aWriteString});
  CommandsMenu->addSeparator();
  CommandsMenu->addActions({aON, aOFF, aOhrOn, aOhrOff});
  CommandsMenu->addSeparator();
  CommandsMenu->addActions({aUprON, aUprOFF, aControlON, aControlOFF, aRunCmd, aAozOff});
  SpecialMenu->addActions({aCommonCmd, aAllAozOff, aAllAozZero});
  SpecialMenu->addSeparator();
  SpecialMenu->addActions({aGetDevCount, aSetDevCount});
  SpecialMenu->addSeparator();
  SpecialMenu->addActions({aExcelReport, aMorvexa});
  PopupMenu->addActions({aRegen, aRegenAll, aGetStat});
  PopupMenu->addSeparator();
  PopupMenu->addActions({aReadString, aWriteString, aON, aOFF, aOhrOn, aOhrOff});

  // This has to come after SpecialMenu and PopupMenu are made, because the call appends to both.
  // It has to come before the code below, which uses the device actions and the DispatchMenu
  // created in it.
  BuildDeviceActions();

  // These lists hold copies of the action pointers, so they are filled after every action in them
  // exists. An action replaced later would have to be replaced here too.
  editable_actions_ = {aReadString, aWriteString, aON,     aOFF,       aOhrOn,     aOhrOff,
                       aUprON,      aUprOFF,      aControlON, aControlOFF, aRunCmd, aCommonCmd,
                       aAozOff,     aGetDevCount, aSetDevCount, aAllAozOff};
  // mViewSigs, aSigTextEdit, aNewFnvObject and aAllAozZero are in neither list; their handlers
  // work from the loaded table and do not test for a connection.
  connected_actions_ = {aRegen, aRegenAll, aGetStat, aTest, aTest1, aSetupDev, aChangeFW, aChangeAddr, aReadZA};
  // Opening one of the four menu-bar menus switches off both automatic refreshes, so a timer tick
  // does not start a new one while the operator picks a command. PopupMenu is not in this loop and
  // leaves the check boxes as they are.
  for (QMenu* menu : {EditMenu, CommandsMenu, SpecialMenu, DispatchMenu})
    connect(menu, &QMenu::aboutToShow, this, [this] { StopRegenClick(); });
}

// The common path for exchanges with the current connection. It returns false without running the
// body when the window is busy or nothing is connected, and shows no message of its own. A caller
// therefore can't tell a refusal from a failed exchange by the result. RunEditorExchange drives
// the busy state through the callback. take_lock is true for the two device state reads and false
// for the other callers.
bool TCfgEditForm::RunFramed(bool take_lock, const std::function<bool(TZVDConnection&)>& body) {
  if (busy_ || !Connected()) return false;
  TZVDConnection& connection = *CurrentConnection;
  return editors::RunEditorExchange(connection, take_lock, [this](bool busy) { SetBusy(busy); },
                                    [&] { return body(connection); });
}

// Reads the state of the focused row. FocusedRow gives a row number, not a list position, and a
// negative value means that no row is focused. The row is redrawn after a successful read;
// otherwise the list keeps what it showed.
void TCfgEditForm::aRegenExecute() {
  const int number = FocusedRow();
  if (number < 0) return;
  if (RunFramed(true, [&](TZVDConnection& c) { return editors::ReadRowState(*data_, c, number); })) {
    ShowRowByNumber(number);
    ShowCurrentRow();
  }
}

void TCfgEditForm::RegenAllButtonClick() {
  TWaitCursor wait;
  const foundation::ColumnFitsHeld fits(ListView);  // one fit once every row is shown
  // The callback redraws a row by its number as ReadAllStates reports it, so the list fills in
  // while the exchange is still going on. The result is not used: the date and the current row
  // below are refreshed in either case.
  RunFramed(true, [&](TZVDConnection& c) {
    return editors::ReadAllStates(*data_, c, [this](int row) { ShowRowByNumber(row); }, ticks_);
  });
  ShowStatDate();
  ShowCurrentRow();
}

// Reads the link quality and then redraws the whole table. The body returns true whatever the
// reading gave, so the rows are redrawn once the body has run.
void TCfgEditForm::N_GetStatClick() {
  TWaitCursor wait;
  const foundation::ColumnFitsHeld fits(ListView);
  RunFramed(false, [&](TZVDConnection& c) {
    editors::ReadLinkQuality(*data_, c);
    // The loop goes by position, but the redraw needs the row's own number, which is why it is
    // taken from the entry and not from i.
    for (int i = 0; i < data_->Table.count(); ++i) ShowRowByNumber(data_->Table.at(i).number);
    return true;
  });
  ShowStatDate();
}

// Replaces the focused row's data with what the controller holds for that number. The row on
// screen is touched after a successful read and not otherwise.
void TCfgEditForm::aReadStringExecute() {
  const int number = FocusedRow();
  if (number < 0) return;
  if (RunFramed(false, [&](TZVDConnection& c) { return editors::ReadRowFromController(*data_, c, number); })) {
    ShowRowByNumber(number);
    ShowCurrentRow();
  }
}

void TCfgEditForm::aWriteStringExecute() { WriteFocusedRow(); }

// Writes the focused row to the controller and returns true if that worked. WriteRowFramed is
// handed the connection and the busy callback directly, so this method bypasses RunFramed and has
// to repeat its busy and connection checks. The address change in the device actions also ends
// with this call.
bool TCfgEditForm::WriteFocusedRow() {
  const int number = FocusedRow();
  if (number < 0 || busy_ || !Connected()) return false;
  if (!editors::WriteRowFramed(*data_, *CurrentConnection, number, [this](bool busy) { SetBusy(busy); }))
    return false;
  ShowRowByNumber(number);
  ShowCurrentRow();
  return true;
}

// Sends one command byte to the focused row's device. The row is redrawn after a failure as well
// as after a success. The result is false for no focused row, a busy window, a missing connection
// or a failed exchange; aCommonCmdExecute beeps on it and aAllAozOffExecute stops.
bool TCfgEditForm::SendDeviceCommand(uint8_t command) {
  const int number = FocusedRow();
  if (number < 0) return false;
  const bool ok =
      RunFramed(false, [&](TZVDConnection& c) { return editors::SendRowCommand(*data_, c, number, command); });
  ShowRowByNumber(number);
  ShowCurrentRow();
  return ok;
}

namespace {

// The one-line question of a number of min..max; false on Cancel, and false
// after a message naming the text and the range for anything else (a
// number is never cut to the bits a command has room for).
bool AskNumber(const char* question, const char* initial, int max_length, int min, int max, int* number) {
  // The caller's number is written after the range check has passed, so on a false return it keeps
  // its earlier value.
  std::string value = initial;
  if (InputString(question, value, max_length, true, false) != IDOK) return false;
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(value, min, max);
  if (!typed) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(value, min, max).c_str());
    return false;
  }
  *number = static_cast<int>(*typed);
  return true;
}

}  // namespace

// The row is checked before the question, so the operator isn't asked for a channel that has no
// device to go to. The number is passed on as typed, counted from 1, and editors::ChannelCommand
// turns it and the base into the command byte. The qualified name is needed because this method
// has the same name.
void TCfgEditForm::ChannelCommand(const char* question, uint8_t base) {
  if (FocusedRow() < 0) return;
  int n = 0;
  if (!AskNumber(question, "1", 2, 1, 16, &n)) return;
  SendDeviceCommand(editors::ChannelCommand(base, n));
}

void TCfgEditForm::aRunCmdExecute() {
  if (FocusedRow() < 0) return;
  int n = 0;
  // The limits 0..255 are exactly what a byte holds, so the cast below keeps the typed value.
  if (!AskNumber("Введите байт команды", "0", 3, 0, 255, &n)) return;
  SendDeviceCommand(static_cast<uint8_t>(n));
}

// Sends one chosen command to the device of each row in the list, one exchange per row.
void TCfgEditForm::aCommonCmdExecute() {
  TCommonCmdForm form(this);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  // The position in the dialog selects the byte: index 2, for example, sends 144. The order here
  // must follow the order of choices in TCommonCmdForm.
  static const uint8_t kCommands[] = {32, 48, 144, 160};
  const int index = form.ItemIndex();
  // Keeps an index outside the four entries, such as a negative one for no choice, from reading
  // past the array.
  if (index < 0 || index > 3) return;
  TWaitCursor wait;
  // SendDeviceCommand works on the focused row, so the selection is moved to each item before the
  // call. A failure is signalled with a beep and the loop goes on to the next row. Afterwards the
  // last row remains selected.
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    ListView->setCurrentItem(ListView->topLevelItem(i));
    if (!SendDeviceCommand(kCommands[index])) QApplication::beep();
  }
}

void TCfgEditForm::aAozOffExecute() {
  const int number = FocusedRow();
  if (number < 0) return;
  // All three commands share one exchange. The first one that fails ends it, and the operator log
  // entry is then not written, so an entry means that 16, 17 and 18 all went through.
  RunFramed(false, [&](TZVDConnection& c) {
    for (uint8_t command : {16, 17, 18})
      if (!editors::SendRowCommand(*data_, c, number, command)) return false;
    LogOperator("Выключение орания АОЗа у ЛБН №%u для ФНВ: %s", static_cast<unsigned>(number),
                data_->SiteName().c_str());
    return true;
  });
}

// Sends commands 16, 17 and 18 to each listed row of type 3. Unlike aCommonCmdExecute, it stops
// altogether at the first failed command, leaving later rows untouched.
void TCfgEditForm::aAllAozOffExecute() {
  TWaitCursor wait;
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView->topLevelItem(i);
    SZvdRow row;
    // The list item keeps its row number under Qt::UserRole in column 0. An item whose number is
    // not in the table is skipped, as is a row of another type.
    if (!data_->Table.GetRow(item->data(0, Qt::UserRole).toInt(), &row) || row.TYPE != 3) continue;
    ListView->setCurrentItem(item);
    for (uint8_t command : {16, 17, 18})
      if (!SendDeviceCommand(command)) return;
  }
}

// Works on the loaded table without a connection, and the callback redraws the rows. The
// controller gets the new values when the table is written to it, which is what the closing
// message asks for.
void TCfgEditForm::aAllAozZeroExecute() {
  editors::ZeroAllHandles(*data_, [this](int row) { ShowRowByNumber(row); });
  ShowStatus("ОК");
  ShowInfoMessage("После обнуления всех ручек АОЗов надо прошить всю таблицу оборудования !");
}

void TCfgEditForm::aGetDevCountExecute() {
  int32_t count = 0;
  // On a failed read the method ends here, so the count of zero it started with is neither shown
  // nor logged.
  if (!RunFramed(false, [&](TZVDConnection& c) { return c.ReadDeviceCount(&count); })) return;
  ShowInfoMessage("В таблице оборудования %d устройств.", count);
  LogOperator("Получить количество устройств таблицы оборудования ФНВ [%d]: %s", count, data_->SiteName().c_str());
}

void TCfgEditForm::aSetDevCountExecute() {
  unsigned count = 0;
  // The question is asked inside the exchange body, so it appears after the busy and connection
  // checks have passed. Cancel and a refused number return false just like a failed write, and the
  // code below then reports and logs nothing.
  const bool ok = RunFramed(false, [&](TZVDConnection& c) {
    std::string value;
    if (InputString("Введите количество устройств:", value, 3, true, false) != IDOK) return false;
    // One byte: 300 is refused, not written as 44.
    const std::optional<int64_t> number = foundation::ReadFieldInteger(value, 0, 255);
    if (!number) {
      ShowErrorMessage("%s", foundation::FieldRangeMessage(value, 0, 255).c_str());
      return false;
    }
    count = static_cast<unsigned>(*number);
    return editors::WriteDeviceCount(c, static_cast<uint8_t>(count));
  });
  if (!ok) return;
  ShowInfoMessage("В таблице оборудования %u устройств.", count);
  LogOperator("Установить количество устройств таблицы оборудования ФНВ [%u]: %s", count, data_->SiteName().c_str());
}

// One tick updates the status line and the caption first, and then starts the automatic refreshes
// whose check boxes are set. The first two happen even during an exchange.
void TCfgEditForm::TimerTimer() {
  // The main window's status line, while there is a main window.
  if (services::MainWindowServices* main = services::InstalledMainWindowServices()) {
    const QString text = QString::fromStdString(main->StatusText());
    // The text is set when it differs, so an unchanged message is not shown anew at each tick.
    if (text != StatusBar->currentMessage()) StatusBar->showMessage(text);
  }
  UpdateCaption();
  // A tick that arrives while an exchange lets messages run starts nothing:
  // this window's own, or another window's on the same connection.
  if (busy_ || editors::IsConnectionBusy()) return;
  // A supplied ticks_ function replaces the system clock; without one the system tick count is
  // used.
  const uint32_t now = ticks_ ? ticks_() : sys::GetTickCount();
  if (AutoRegenAllBox->isChecked() && editors::AutoRefreshDue(data_->RegenStartTick, data_->RegenEndTick, now))
    RegenAllButtonClick();
  // The busy checks are repeated because the full refresh above may have run in this same tick and
  // let messages through, and another exchange may have begun meanwhile.
  if (AutoRegenCurrentBox->isChecked() && !busy_ && !editors::IsConnectionBusy()) aRegenExecute();
}

// Clearing the two boxes is enough to stop further refreshes, since TimerTimer reads them at each
// tick. A refresh that is already running is not interrupted by this.
void TCfgEditForm::StopRegenClick() {
  AutoRegenAllBox->setChecked(false);
  AutoRegenCurrentBox->setChecked(false);
}
