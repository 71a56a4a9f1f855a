// The equipment-table editor's device actions: a row's test window through
// the kit's table-row registry, the manual test, the set-up, the firmware
// write, the address change, the remote panel's signals and a subordinate
// controller made a site of its own.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "controllers/line_device_firmware.h"
#include "controllers/ui/kza_sig_view.h"
#include "devkit/ui/family_kit.h"
#include "editors/table_device_actions.h"
#include "editors/ui/site_editor_widgets.h"
#include "editors/ui/table_editor_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/text_view_form.h"
#include "foundation/ui/wait_cursor.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "services/operator_log.h"
#include "services/progress_seam.h"
#include "site/equipment_table_file.h"
#include "site/site_list.h"

namespace {

// Type 17 is the row type for which the signal monitor and the signal view open. Together with
// type 21 it is also set up with its polling paused, while type 6 is set up without a pause.
constexpr uint8_t kRemotePanelType = 17;
constexpr uint8_t kUpsType = 21;
constexpr uint8_t kMzrPanelType = 6;
// OpenRowWindow returns this when no window is registered. A window may itself return a negative
// result for an error, so a caller that tells the two apart must compare with this value before it
// tests for less than zero.
constexpr int kNoRowWindow = -2;

// The form becomes the action's owner, so Qt deletes the action together with the window.
QAction* NewDeviceAction(QObject* owner, const char* name, const char* caption, const QKeySequence& keys = {}) {
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  action->setObjectName(name);
  if (!keys.isEmpty()) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  return action;
}

// Asks the device at an address one command with zero data and tells whether it answered. Callers
// that need just the yes or no leave out a1 and a2, and the two answer bytes then go into locals
// that are dropped.
bool DeviceActionAnswers(TZVDConnection& connection, uint8_t address, uint8_t command, int attempts,
                         uint8_t* a1 = nullptr, uint8_t* a2 = nullptr) {
  uint8_t x = 0, y = 0;
  return connection.LineExchange(address, 0, command, 0, a1 ? a1 : &x, a2 ? a2 : &y, attempts, 1);
}

}  // namespace

// Makes the actions that work on one device and appends them to menus BuildMenus has already
// created. DispatchMenu is created here, and the loop at the end of BuildMenus connects it, so the
// two methods depend on each other's order.
void TCfgEditForm::BuildDeviceActions() {
  auto bind = [this](QAction* action, void (TCfgEditForm::*handler)()) {
    addAction(action);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  aTest = bind(NewDeviceAction(this, "aTest", "Тестирование устройства...", QKeySequence(Qt::Key_F5)),
               &TCfgEditForm::aTestExecute);
  aTest1 = bind(NewDeviceAction(this, "aTest1", "Ручной тест..."), &TCfgEditForm::aTest1Execute);
  aSetupDev = bind(NewDeviceAction(this, "aSetupDev", "Настройка устройства...", QKeySequence(Qt::Key_F6)),
                   &TCfgEditForm::aSetupDevExecute);
  aChangeFW = bind(NewDeviceAction(this, "aChangeFW", "Прошить устройство..."), &TCfgEditForm::aChangeFWExecute);
  aChangeAddr = bind(NewDeviceAction(this, "aChangeAddr", "Сменить адрес..."), &TCfgEditForm::aChangeAddrExecute);
  aReadZA = bind(NewDeviceAction(this, "aReadZA", "Мониторинг сигналов ЗА...", QKeySequence(Qt::Key_F7)),
                 &TCfgEditForm::aReadZAExecute);
  mViewSigs = bind(NewDeviceAction(this, "mViewSigs", "Просмотр сигналов ЗА..."), &TCfgEditForm::mViewSigsClick);
  aSigTextEdit = bind(NewDeviceAction(this, "aSigTextEdit", "Редактирование сигналов в виде текста..."),
                      &TCfgEditForm::aSigTextEditExecute);
  aNewFnvObject = bind(NewDeviceAction(this, "aNewFnvObject", "Добавить подчиненный ФНВ как новый объект"),
                       &TCfgEditForm::aNewFnvObjectExecute);
  SpecialMenu->addSeparator();
  SpecialMenu->addActions({aTest, aTest1, aSetupDev, aChangeFW, aChangeAddr});
  SpecialMenu->addSeparator();
  SpecialMenu->addAction(aNewFnvObject);
  DispatchMenu = menuBar()->addMenu(QString::fromUtf8("Диспетчеризация"));
  DispatchMenu->setObjectName("DispatchMenu");
  DispatchMenu->addActions({aReadZA, mViewSigs, aSigTextEdit});
  PopupMenu->addSeparator();
  PopupMenu->addActions({aTest, aTest1, aSetupDev, aChangeFW, aChangeAddr});
  // The signal passes the item and column, which the lambda ignores; the handler goes by the
  // focused row instead.
  connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewDblClick(); });
}

// Looks up the window registered for this row type and action, and hands it a copy of the row's
// data. The action arrives as an int and is cast back to TableRowAction. The result is the
// window's own, or kNoRowWindow if the registry has no entry, in which case nothing is opened.
int TCfgEditForm::OpenRowWindow(const SZvdRow& row, int action) {
  const auto kind = static_cast<devkit::TableRowAction>(action);
  const devkit::TableRowOpener* open = devkit::FindTableRowWindow(row.TYPE, kind);
  if (!open) return kNoRowWindow;
  devkit::TableRowDevice device;
  device.site_index = data_->site_index();
  device.row_number = row.number;
  device.address = row.ADDR;
  device.type = row.TYPE;
  device.left = row.LEFT;
  device.right = row.RIGHT;
  // A channel with no legend in the table keeps the default text of its slot. The size of the
  // legends array sets how many channels are looked at.
  for (int channel = 0; channel < static_cast<int>(device.legends.size()); ++channel)
    if (data_->Legends.Exists(row.number, static_cast<uint8_t>(channel)))
      device.legends[static_cast<size_t>(channel)] = data_->Legends.GetText(row.number, static_cast<uint8_t>(channel));
  return (*open)(this, device);
}

// Runs the test window for the focused row with the device's polling paused. The type, the place
// behind a subordinate controller and the registered window are all checked before the pause, so a
// refused test leaves polling as it was. After that the order is pause, window, resume, log.
void TCfgEditForm::aTestExecute() {
  const int number = FocusedRow();
  if (number < 0 || busy_ || !Connected()) return;
  TZVDConnection& connection = *CurrentConnection;
  SetBusy(true);
  std::string refusal;  // a poll pause the controller's row refused
  SZvdRow row;
  // The window is already marked busy here, so this early return has to clear the mark itself;
  // otherwise later commands and timer refreshes would be refused.
  if (!data_->Table.GetRow(number, &row)) {
    SetBusy(false);
    return;
  }
  if (!editors::TestableRowType(row.TYPE)) {
    ShowErrorMessage("Тестирование данного устройства не реализовано (тип №%d) !", row.TYPE);
  } else if (editors::IsBehindSubordinate(data_->Table, number)) {
    ShowErrorMessage("%s",
                     "Тестирование устройства в подчиненном ФНВ не реализовано !\nСоздайте отдельный объект для "
                     "подчиненного ФНВ с подключением \"ФНВ,МЗР\" и, подключившись к нему, протестируйте датчик.");
  } else if (!devkit::FindTableRowWindow(row.TYPE, devkit::TableRowAction::kTest)) {
    // No family registered a test window for this kind: nothing is
    // switched off.
    ShowErrorMessage("Окно тестирования устройства (тип №%d) не поддерживается: семейство приборов этого типа не зарегистрировано.", row.TYPE);
  } else {
    editors::DevicePollPause pause(connection, row);
    // The inner block limits the wait cursor to the switching off, so the normal cursor is back
    // before the test window or a message appears.
    bool off = false;
    {
      TWaitCursor wait;
      off = pause.Off();
    }
    // The text is copied because pause goes out of scope before the status line is written at the
    // end.
    refusal = pause.Refusal();
    if (off) {
      OpenRowWindow(row, static_cast<int>(devkit::TableRowAction::kTest));
      // Polling is switched on again after OpenRowWindow has returned, and in the branch where Off
      // succeeded.
      pause.On();
      LogOperator("Тестирование устройства №%u из таблицы оборудования ФНВ: %s", static_cast<unsigned>(number),
                  data_->SiteName().c_str());
    }
  }
  SetBusy(false);
  // A refused pause takes precedence in the status line; without one the connection's last error
  // text is shown.
  ShowStatus("%s", refusal.empty() ? connection.GetLastErrorText().c_str() : refusal.c_str());
}

// The same pause and resume as aTestExecute, but without its checks of the type and of a
// subordinate controller: any row found in the table may be tried by hand.
void TCfgEditForm::aTest1Execute() {
  const int number = FocusedRow();
  if (number < 0 || busy_ || !Connected()) return;
  TZVDConnection& connection = *CurrentConnection;
  SetBusy(true);
  std::string refusal;  // a poll pause the controller's row refused
  SZvdRow row;
  if (data_->Table.GetRow(number, &row)) {
    editors::DevicePollPause pause(connection, row);
    bool off = false;
    {
      TWaitCursor wait;
      off = pause.Off();
    }
    refusal = pause.Refusal();
    if (off) {
      // The registry is asked here with the polling already off, so a missing window gives a
      // message and still goes on to pause.On().
      if (OpenRowWindow(row, static_cast<int>(devkit::TableRowAction::kManualTest)) == kNoRowWindow)
        ShowErrorMessage("%s", "Окно ручного теста не поддерживается: семейство линейных блоков не зарегистрировано.");
      pause.On();
      LogOperator("Проверка связи с устройством №%u из таблицы оборудования ФНВ: %s", static_cast<unsigned>(number),
                  data_->SiteName().c_str());
    }
  }
  SetBusy(false);
  ShowStatus("%s", refusal.empty() ? connection.GetLastErrorText().c_str() : refusal.c_str());
}

// Chooses one of three ways by row type. Type 6 opens its window directly, types 17 and 21 open
// theirs with the polling paused, and for the others a note explains that there is nothing to set
// up.
void TCfgEditForm::aSetupDevExecute() {
  const int number = FocusedRow();
  if (number < 0 || busy_ || !Connected()) return;
  TZVDConnection& connection = *CurrentConnection;
  SetBusy(true);
  std::string refusal;  // a poll pause the controller's row refused
  SZvdRow row;
  if (!data_->Table.GetRow(number, &row)) {
    SetBusy(false);
    return;
  }
  if (row.TYPE == kMzrPanelType) {
    if (OpenRowWindow(row, static_cast<int>(devkit::TableRowAction::kSetup)) == kNoRowWindow)
      ShowInfoMessage("%s", "Окно пульта не поддерживается: семейство линейных блоков не зарегистрировано.");
  } else if (row.TYPE != kRemotePanelType && row.TYPE != kUpsType) {
    ShowInfoMessage("%s",
                    "Устройство не нуждается в настройке.\nДанная функция позволяет настроить ДРБФ и применяется для "
                    "КЗА и UPS.\nЕщё она позволяет настроить УВЛ.");
  } else {
    editors::DevicePollPause pause(connection, row);
    bool off = false;
    {
      TWaitCursor wait;
      off = pause.Off();
    }
    refusal = pause.Refusal();
    if (off) {
      const int result = OpenRowWindow(row, static_cast<int>(devkit::TableRowAction::kSetup));
      // The order of these two tests matters: kNoRowWindow is -2, so testing for a negative result
      // first would report a missing window as a line error.
      if (result == kNoRowWindow)
        ShowErrorMessage("%s", "Окно настройки ДРБФ не поддерживается: семейство линейных блоков не зарегистрировано.");
      else if (result < 0)
        ShowErrorMessage("Ошибка: %s !", connection.GetLastErrorTextNamingPort().c_str());
      pause.On();
      LogOperator("Проверка связи с устройством №%u из таблицы оборудования ФНВ: %s", static_cast<unsigned>(number),
                  data_->SiteName().c_str());
    }
  }
  SetBusy(false);
  ShowStatus("%s", refusal.empty() ? connection.GetLastErrorText().c_str() : refusal.c_str());
}

// Writes firmware to the focused device. Polling is paused, the device is asked until it answers
// or the time runs out, its identity and version are read, the firmware is written, and the report
// is shown. Without an answer the write is skipped, but the polling is still resumed.
void TCfgEditForm::aChangeFWExecute() {
  const int number = FocusedRow();
  SZvdRow row;
  // GetRow stands last so that the table is searched when the other conditions allow the work, and
  // row is filled by the time this line is passed.
  if (number < 0 || busy_ || !Connected() || !data_->Table.GetRow(number, &row)) return;
  TZVDConnection& connection = *CurrentConnection;
  SetBusy(true);
  if (editors::IsBehindSubordinate(data_->Table, number)) {
    ShowErrorMessage("%s",
                     "Прошивка устройства в подчиненном ФНВ не реализовано !\nСоздайте отдельный объект для "
                     "подчиненного ФНВ с подключением \"ФНВ,МЗР\" и, подключившись к нему, прошейте устройство.");
    SetBusy(false);
    return;
  }
  editors::DevicePollPause pause(connection, row);
  if (pause.Off()) {
    bool answered = false;
    uint8_t a1 = 0, a2 = 0;
    {
      // This block bounds the retry-question guard and the first use of the connection. Both end
      // before the version is read, which takes the connection again with its own ConnectionUse.
      RetryQuestionOff quiet;
      link_layer::ConnectionUse use(connection);
      if (use.Begin()) {
        // The device comes back after its polling was switched off.
        constexpr uint32_t kRecoveryMs = 6000;
        ShowProgress(static_cast<int>(kRecoveryMs), "Оправляемся после отключения опроса");
        const uint32_t start = sys::GetTickCount();
        // The device is asked before the time is checked, so it gets at least one try. The last
        // exchange may end after the limit: a try begun at 5900 ms that takes 300 ms still counts
        // if it is answered.
        for (;;) {
          answered = DeviceActionAnswers(connection, row.ADDR, 255, 1, &a1, &a2);
          // The unsigned subtraction stays right when the tick counter wraps: a start of
          // 0xFFFFFF00 and a present value of 0x100 give 0x200, which is 512 ms.
          const uint32_t elapsed = sys::GetTickCount() - start;
          // The value is held to the progress maximum, so 6200 ms elapsed is shown as 6000.
          SetProgress(static_cast<int>(std::min(elapsed, kRecoveryMs)));
          if (answered || elapsed >= kRecoveryMs) break;
        }
        ShowProgress(0, kIdleProgressCaption);
      }
    }
    if (answered) {
      SRufDevice device;
      // The second answer byte of command 255 serves as the device id. It comes from the try that
      // ended the loop, because a1 and a2 are passed to each one.
      device.id = a2;
      device.address = row.ADDR;
      {
        link_layer::ConnectionUse use(connection);
        uint8_t v1 = 0, v2 = 0;
        // v2 is the high byte and v1 the low one, so v2 = 2 and v1 = 5 give version 517. If the
        // exchange fails, the version keeps its initial value and the firmware write is still
        // started.
        if (use.Begin() && connection.LineExchange(row.ADDR, 0, 248, 0, &v1, &v2, 10, 1))
          device.version = static_cast<uint16_t>(v2 * 256 + v1);
      }
      std::string report;
      // Called after both ConnectionUse objects have ended, so this method holds no use of the
      // connection during the write. The outcome comes back as text in report.
      WriteLineDeviceFirmware(device, report);
      // The report window is not modal: show() returns at once, and polling resumes while the
      // operator is still reading. WA_DeleteOnClose frees the window when it is closed, so the
      // pointer must not be kept.
      auto* view = new TTextViewForm(this, "Отчет о прошивке устройства", std::string(), false);
      view->setAttribute(Qt::WA_DeleteOnClose);
      view->setObjectName("FirmwareReport");
      view->setWindowTitle(QString::fromUtf8("Отчет о прошивке устройства"));
      view->Memo->setPlainText(QString::fromStdString(report));
      view->show();
    }
    pause.On();
  }
  LogOperator("Прошивка устройства №%u из таблицы оборудования ФНВ: %s", static_cast<unsigned>(number),
              data_->SiteName().c_str());
  SetBusy(false);
  // Here pause lives until the end of the method, so its refusal can be read directly without the
  // copy that aTestExecute makes.
  ShowStatus("%s", pause.Refusal().empty() ? connection.GetLastErrorText().c_str() : pause.Refusal().c_str());
}

// Moves the focused device to another line address. The new address is first probed to see that
// nothing answers there, then the change is sent, and the device must answer at the new address
// before the table is altered. A failure up to that point leaves the table unchanged.
void TCfgEditForm::aChangeAddrExecute() {
  const int number = FocusedRow();
  if (number < 0) {
    ShowErrorMessage("%s", "Выделите устройство !");
    return;
  }
  // With 255 rows in the table no address is taken to be left, so the method ends before it asks
  // for a proposal.
  if (data_->Table.count() >= 255) {
    ShowErrorMessage("%s", "Свободных адресов нет !");
    return;
  }
  if (busy_ || !Connected()) return;
  SZvdRow row;
  if (!data_->Table.GetRow(number, &row)) return;
  // The proposed address is the starting text of the question. The operator may type another,
  // which is why the line itself is probed below.
  std::string text = std::to_string(editors::ProposeFreeAddress(data_->Table));
  if (InputString("Установить новый адрес", text, 3, true, false) != IDOK) return;
  // A line address is 1..255: a larger number is refused, not cut to its
  // low byte (300 would move the device to 44).
  const std::optional<int64_t> entered = foundation::ReadFieldInteger(text, 1, 255);
  if (!entered) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(text, 1, 255).c_str());
    return;
  }
  const auto new_address = static_cast<uint8_t>(*entered);
  const uint8_t old_address = row.ADDR;
  TZVDConnection& connection = *CurrentConnection;
  // Both flags stay false when use.Begin() fails, and the method then ends with the address change
  // error.
  bool taken = false, changed = false;
  {
    // The messages come after this block, so they appear with the normal cursor and with the
    // connection no longer in use here.
    TWaitCursor wait;
    RetryQuestionOff quiet;
    link_layer::ConnectionUse use(connection);
    if (use.Begin()) {
      // An answer to either command 255 or command 2 marks the address as taken; the second is
      // tried when the first gets no answer. The device's present address counts as taken too if
      // the device answers there.
      taken = DeviceActionAnswers(connection, new_address, 255, 10) || DeviceActionAnswers(connection, new_address, 2, 10);
      if (!taken) {
        uint8_t a1 = 0, a2 = 0;
        // The new address travels as the second argument, with command 8 for a row of type 2 and
        // command 6 for other types, followed by command 254. The results are not looked at,
        // because the answer at the new address decides whether the change worked.
        connection.LineExchange(old_address, new_address, row.TYPE == 2 ? 8 : 6, 0, &a1, &a2, 20, 1);
        connection.LineExchange(old_address, new_address, 254, 0, &a1, &a2, 20, 1);
        // The same two commands as in the probe, but with more attempts, 40 and then 20. Here an
        // answer means success.
        changed = DeviceActionAnswers(connection, new_address, 255, 40) ||
                  DeviceActionAnswers(connection, new_address, 2, 20);
      }
    }
  }
  if (taken) {
    ShowErrorMessage("Выбранный адрес %u занят !", static_cast<unsigned>(new_address));
    return;
  }
  if (!changed) {
    ShowErrorMessage("%s", "Ошибка смены адреса !");
    return;
  }
  // Each row that carries the old address is updated, not just the focused one, so rows that share
  // a device stay together. The entry is copied, changed and put back under its own number.
  for (int i = 0; i < data_->Table.count(); ++i) {
    SZvdRow other = data_->Table.at(i);
    if (other.ADDR != old_address) continue;
    other.ADDR = new_address;
    data_->Table.UpdateRow(other.number, other);
    ShowRowByNumber(other.number);
  }
  // The change is marked before the row is written, so the table counts as modified even if the
  // write to the controller fails.
  data_->Table.SetModified(true);
  ShowCurrentRow();
  // The row's write reports its own failure (a row it could not read first
  // in a box, an exchange in the status line); "ОК" is the address change,
  // which the device's answer at its new address has confirmed. A line
  // master without a table (ФНВ-Т) changes addresses but takes no row.
  WriteFocusedRow();
  ShowInfoMessage("%s", "ОК");
}

// Opens the live signal monitor for a row of type 17. A missing connection and a wrong type each
// get a message, while no focused row or a busy window ends the method silently. The window stays
// busy until the monitor returns, which holds back timer refreshes. Polling is not paused here,
// unlike in the tests.
void TCfgEditForm::aReadZAExecute() {
  if (!Connected()) {
    ShowErrorMessage("%s", "Необходимо установить связь с ФНВ !");
    return;
  }
  const int number = FocusedRow();
  SZvdRow row;
  if (number < 0 || !data_->Table.GetRow(number, &row)) return;
  if (row.TYPE != kRemotePanelType) {
    ShowErrorMessage("%s", "Данная функция возможна только для пультов ЗА и МФЗ, подключенных через ДРБФ !");
    return;
  }
  if (busy_) return;
  LogOperator("Запуск теста пульта ЗА или ГОуФ для объекта: %s", data_->SiteName().c_str());
  SetBusy(true);
  const int result = OpenRowWindow(row, static_cast<int>(devkit::TableRowAction::kSignalMonitor));
  // As in the set-up, the missing window is tested before the general negative result, which here
  // stands for a failed reading of the signals.
  if (result == kNoRowWindow)
    ShowErrorMessage("%s", "Окно мониторинга сигналов ЗА не поддерживается: семейство линейных блоков не зарегистрировано.");
  else if (result < 0)
    ShowErrorMessage("%s", "Ошибка чтения сигналов КЗА из ФНВ !");
  SetBusy(false);
  // The connection pointer is read afresh after the monitor has closed, and a null pointer gives
  // an empty status text.
  ShowStatus("%s", CurrentConnection ? CurrentConnection->GetLastErrorText().c_str() : "");
}

// Shows the signals of a type 17 row without a connection. It is also what a double click opens
// when nothing is connected.
void TCfgEditForm::mViewSigsClick() {
  const int number = FocusedRow();
  SZvdRow row;
  if (number < 0 || !data_->Table.GetRow(number, &row)) return;
  if (row.TYPE != kRemotePanelType) {
    ShowErrorMessage("%s", "Данная функция возможна только для пультов ЗА и МФЗ, подключенных через ДРБФ !");
    return;
  }
  SKzaSigViewParams params;
  // The row's LEFT field gives the number of signals, with 0 standing for 256: LEFT = 40 makes 40
  // entries. All of them start at zero, since no states are read here.
  params.states.assign(row.LEFT == 0 ? 256u : row.LEFT, 0);
  // The view frees itself on closing and does not block the editor, so several may be open at
  // once.
  auto* view = new TKZASigView(this, params, row.ADDR, data_->site_index());
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->show();
  LogOperator("Просмотр сигналов КЗА или ГОуФ для объекта: %s", data_->SiteName().c_str());
}

void TCfgEditForm::aSigTextEditExecute() {
  const int number = FocusedRow();
  SZvdRow row;
  if (number < 0 || !data_->Table.GetRow(number, &row)) return;
  // The file name is built from the device address, not the row number: address 12 gives ZA12.TXT
  // under the site's path. After an address change the row therefore leads to a different file.
  const std::string path = data_->SitePath("ZA" + std::to_string(row.ADDR) + ".TXT");
  LogOperator("Редактирование сигналов в виде текста для объекта: %s", data_->SiteName().c_str());
  editors::OpenInTextEditor(path);
}

// Makes a new site out of a subordinate controller. The current site's record is copied and
// adapted, the site is added to the list, and the rows and legends belonging to the controller are
// saved as the new site's own files. The table being edited is only read from.
void TCfgEditForm::aNewFnvObjectExecute() {
  const int number = FocusedRow();
  SZvdRow row;
  if (number < 0 || !data_->Table.GetRow(number, &row)) return;
  if (row.TYPE != kTypeController) {
    ShowErrorMessage("%s", "Это не ФНВ !\nНаведите курсор на ФНВ и попробуйте еще раз.");
    return;
  }
  // LEFT is read here as the controller's number of devices. With none there would be no rows to
  // copy, so the method stops before asking.
  if (row.LEFT == 0) {
    ShowErrorMessage("%s", "Число устройств у ФНВ должно быть больше нуля !");
    return;
  }
  char question[200];
  std::snprintf(question, sizeof question, "Вы хотите добавить ФНВ с адресом %u\nкак новый объект в список объектов ORMIX ?",
                static_cast<unsigned>(row.ADDR));
  if (foundation::MessageBoxText(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const int site = data_->site_index();
  // The index is checked before it is used on SiteRecords; outside the list the method ends
  // without a message.
  if (site < 0 || site >= SiteCount) return;
  SObjectRecord record = SiteRecords[site];
  // The reset has to come before the assignments below, which give the copied record its own name,
  // line and folder.
  ResetObjectSetup(record);
  record.Name = data_->SiteName() + " ФНВ";
  // The line text joins the parent's serial text and the controller's address with a comma, so
  // address 7 ends it with ",7".
  record.LineText = SiteRecords[site].SerialText + "," + std::to_string(row.ADDR);
  record.ConnectionKind = 6;
  // The folder is built from the new name, so Name must already be set.
  record.Folder = DataFolder + record.Name + "/";
  if (!services::MainWindow().AddSite(record)) return;
  // The new site is taken to be the last in the list: with SiteCount at 5 after the addition, its
  // index is 4. The file paths below depend on this.
  const int added = SiteCount - 1;
  TZVDList table(256);
  TLegendList legends(300);
  editors::CopySubordinateRows(data_->Table, data_->Legends, number, &table, &legends);
  TChannelList channels(300);
  bool saved = legends.SaveToFile(GetObjectFilePath(added, "object.leg"));
  // The call stands before "&& saved" so that object.cfg is written even when saving the legends
  // failed. The result is true when both files were written.
  saved = WriteObjectCfg(GetObjectFilePath(added, "object.cfg"), table, channels, &legends) && saved;
  LogOperator("Добавление ФНВ №%u объекта \"%s\" как новый объект ORMIX", static_cast<unsigned>(number),
              data_->SiteName().c_str());
  // The site has already been added at this point, so a failed save is reported but the new site
  // stays in the list.
  if (saved)
    ShowInfoMessage("%s", "ОК");
  else
    ShowErrorMessage("Ошибка записи таблицы оборудования объекта \"%s\" !", record.Name.c_str());
}

// A double click acts on rows of type 17 and does nothing on others. With a connection it starts
// the live monitor, and without one it opens the view with zero states.
void TCfgEditForm::ListViewDblClick() {
  const int number = FocusedRow();
  SZvdRow row;
  if (number < 0 || !data_->Table.GetRow(number, &row) || row.TYPE != kRemotePanelType) return;
  if (Connected())
    aReadZAExecute();
  else
    mViewSigsClick();
}
