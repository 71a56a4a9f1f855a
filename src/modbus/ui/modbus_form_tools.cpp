// The tool's services beside the table: the slave and register search.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QSpinBox>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "modbus/ui/modbus_find_form.h"
#include "modbus/ui/modbus_form.h"

void TFModbus::BuildToolMenus() {
  QMenu* search = MainMenu->addMenu(foundation::U("&Поиск"));
  search->setObjectName("mSearch");
  mFindRegs = search->addAction(foundation::U("Регистров ..."));
  mFindRegs->setObjectName("mFindRegs");
  mFindSlaves = search->addAction(foundation::U("Slave устройств ..."));
  mFindSlaves->setObjectName("mFindSlaves");
  connect(mFindRegs, &QAction::triggered, this, [this] { mFindRegsClick(0); });
  connect(mFindSlaves, &QAction::triggered, this, [this] { mFindRegsClick(1); });
}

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
  window.on_add_to_table = [this](int32_t type, const std::vector<int32_t>& addresses) {
    AddFoundRegisters(type, addresses);
  };
  window.PageControl1->setCurrentIndex(page);
  // The refresh stays off while the search uses the connection.
  const bool timer_was_on = Timer1->isActive();
  Timer1->stop();
  if (run_search) {
    run_search(window);
  } else {
    foundation::ExecModal(window);
  }
  if (timer_was_on) Timer1->start();
  session_.CloseTcpSession();
}

void TFModbus::AddFoundRegisters(int32_t type, const std::vector<int32_t>& addresses) {
  if (table_.Count() > 0 &&
      AskYesNo("В таблице уже есть регистры!...\nОчистить таблицу перед добавлением ?")) {
    table_.Clear();
  }
  for (int32_t address : addresses) table_.Append(address, type, "");
  ShowTable();
  SelectRow(table_.Count());
  ShowVariableCount();
}
