/*
 * Builds the pop-up menu of the unit grid and the two train-number items, and turns their clicks
 * into jobs on the worker's queue or direct polls. The grid row doubles as the unit address, so a
 * handler narrows the current row to a byte and passes it on. Answers come back later through the
 * Take and Show methods, which ask the follow-up question or show a box; asked_consist_ and
 * AskTkResult carry a pending request across that gap. The constructor borrows actions and menus
 * from form->Firmware and form->Server, so whichever of these is to take part must be set before
 * it runs.
 */
#include "intercom/ui/unit_commands_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "intercom/unit_commands.h"
#include "intercom/unit_setup_frame.h"
#include "intercom/ui/small_dialogs.h"
#include "intercom/ui/unit_firmware_commands.h"
#include "intercom/ui/unit_setup_frame.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_form.h"
#include "intercom/ui/vti_server_commands.h"

using foundation::U;

namespace {

void Box(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK);
}

// "Настройка ПУ" with `suffix` after its caption and `preset` in the number
// field; the typed text on OK, nullopt on Cancel.
std::optional<std::string> AskTrainNumber(QWidget* owner, const std::string& suffix, const std::string& preset) {
  TFormTrainNum dialog(owner, suffix);
  dialog.EditTrainNum->setText(U(preset));
  // The dialog is a local object, so its text is copied out as a std::string before it goes.
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.EditTrainNum->text().toStdString();
}

}  // namespace

// Handlers fetch form_->Worker at the click instead of keeping it, so the menu can be built before
// a worker exists; without one, a click that needs it queues nothing.
VtiUnitCommands::VtiUnitCommands(TFormVti* form) : QObject(form), form_(form) {
  PopupMenuList = new QMenu(form->StringGrid1);
  PopupMenuList->setObjectName("PopupMenuList");
  // Items appear in the order of these calls. The action is stored through a reference to the
  // member pointer, so PopupMenuListPopup can reach it later. With this as the context object, Qt
  // drops the connection when this object is destroyed.
  const auto item = [&](QAction*& action, const char* name, const char* caption, auto handler) {
    action = PopupMenuList->addAction(U(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  // Calls the worker's Poll directly, unlike queue_row, which leaves a job on the task list. Both
  // are captured by value in the handlers below, because these locals are gone once the
  // constructor returns.
  const auto poll = [this](uint8_t command, uint8_t data) {
    const int row = Row();
    if (row < 0 || !form_->Worker) return;
    form_->Worker->Poll(static_cast<uint8_t>(row), command, data);
  };
  // With not_row0 set, a command on row 0 is dropped here, whatever state the menu item has.
  const auto queue_row = [this](uint8_t code, bool not_row0) {
    const int row = Row();
    if (row < 0 || (not_row0 && row == 0) || !form_->Worker) return;
    form_->Worker->tasks.AddTaskAt(code, static_cast<uint8_t>(row));
  };
  // The text now in column 2 of the row is offered for editing. Text that VtiSerialFromText
  // refuses ends in a warning box and queues nothing.
  item(pmSerNum, "pmSerNum", "Задать серийный номер...", [this] {
    const int row = Row();
    if (row <= 0 || !form_->Worker) return;
    DialogRequest request;
    request.kind = "input";
    request.caption = "Серийный номер";
    request.text = "Введите номер в формате 17-12345 или 19-1-123";
    const QTableWidgetItem* cell = form_->StringGrid1->item(row, 2);
    request.value = cell ? cell->text().toStdString() : std::string();
    const DialogAnswer answer = foundation::RunDialog(request);
    if (answer.button != IDOK) return;
    intercom::VTI_SERIAL serial;
    std::string refusal;
    if (!intercom::VtiSerialFromText(serial, answer.value, &refusal)) {
      foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
      return;
    }
    // Job 15 takes a memory block for the unit at the given address; the date, the train number
    // and the setup dialog go out through the same job number.
    form_->Worker->tasks.AddTaskBlock(15, intercom::VtiSerialBlock(serial), static_cast<uint8_t>(row));
  });
  // Takes the date and time of the click and asks nothing first, which is why the item shows only
  // while Shift is held.
  item(pmProdDate, "pmProdDate", "Записать дату производства", [this] {
    const int row = Row();
    if (row <= 0 || !form_->Worker) return;
    form_->Worker->tasks.AddTaskBlock(15, intercom::VtiProductionDateBlock(intercom::PackVtiDateTime()),
                                      static_cast<uint8_t>(row));
  });
  item(pmSetPorog, "pmSetPorog", "Установить порог...", [queue_row] { queue_row(28, false); });
  // The poll helper accepts row 0, so the test for a row above 0 has to stand here.
  item(pmSound, "pmSound", "Звуковая фраза", [this, poll] {
    if (Row() > 0) poll(57, 0);
  });
  item(pmTK, "pmTK", "Тест-контроль", [poll] { poll(8, 1); });
  // The flag is raised before the poll goes out, so TakeTkResult is ready for the answer. Without
  // a selected row nothing is polled and the flag is left alone.
  item(pmTKresult, "pmTKresult", "Результат тест-контроля...", [this, poll] {
    if (Row() < 0) return;
    AskTkResult = true;
    poll(13, 0);
  });
  item(mStartSpeak, "mStartSpeak", "Начать разговор ВТИ-ЛЗИ", [queue_row] { queue_row(19, true); });
  // queue_row can only exclude row 0; the IsVti test keeps the job away from other kinds of unit.
  item(pmRestart, "pmRestart", "Перезапуск...", [this, queue_row] {
    if (IsVti(Row())) queue_row(31, true);
  });
  item(pmHwId, "pmHwId", "Информация...", [queue_row] { queue_row(35, false); });
  // Needs no selected row: each address that VtiPresentAddresses returns gets its own job 36. The
  // version read below passes false as the last argument and queues job 34 in the same way.
  item(pmHwIdAll, "pmHwIdAll", "Информация о всех ВТИ", [this] {
    if (!form_->Worker) return;
    for (uint8_t a : intercom::VtiPresentAddresses(form_->Units.UnitStatus, form_->Units.UnitCount, true))
      form_->Worker->tasks.AddTaskAt(36, a);
  });
  item(pmVerPO, "pmVerPO", "Версия ПО...", [queue_row] { queue_row(27, false); });
  item(pmReadAllVerPO, "pmReadAllVerPO", "Прочитать все версии ПО", [this] {
    if (!form_->Worker) return;
    for (uint8_t a : intercom::VtiPresentAddresses(form_->Units.UnitStatus, form_->Units.UnitCount, false))
      form_->Worker->tasks.AddTaskAt(34, a);
  });
  // These actions belong to the grid; the menu only displays them, so Firmware must already have
  // created them.
  if (form->Firmware) {
    PopupMenuList->addAction(form->Firmware->pmUpdatePo);
    PopupMenuList->addAction(form->Firmware->pmUpdateAllLzi);
  }
  // Job 14 requests the part of memory that fits the unit: 39 bytes from address 0 for a VTI,
  // otherwise 3 bytes from address 40, where the train number is kept. ShowSlaveSetup tests for
  // exactly these pairs, so a change here must be repeated there.
  item(mSlaveSetup, "mSlaveSetup", "Настройка...", [this] {
    const int row = Row();
    if (row <= 0 || !form_->Worker) return;
    intercom::VtiMemoryBlock block;
    block.address = IsVti(row) ? 0 : 40;
    block.length = IsVti(row) ? 39 : 3;
    form_->Worker->tasks.AddTaskBlock(14, block, static_cast<uint8_t>(row));
  });
  item(pmReadTrainNum, "pmReadTrainNum", "Прочитать настройки всех ПУ", [this] {
    if (form_->Worker) form_->Worker->tasks.AddTaskAt(33, 254);
  });
  // The unit list as a workbook named after the window.
  item(pmListMicrosoftEcxel, "pmListMicrosoftEcxel", "Экспорт в Microsoft Ecxel",
       [this] { VtiExportGrid(form_, form_->StringGrid1, 2); });
  // VtiFirmwareCommands sets the same grid to show its own actions as a menu. This call has to
  // come after that one, or a right click would offer only the firmware items.
  form->StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(form->StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The keys are queried at this moment, and availability is set before the menu pops up, so the
    // engineer sees the state of the row selected now.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    PopupMenuListPopup(mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    PopupMenuList->popup(form_->StringGrid1->viewport()->mapToGlobal(at));
  });

  // Both items are inserted before the same old first action, so they end up on top in order: a
  // menu of A, B becomes 1, 2, A, B. In an empty menu first is null, and insertAction then
  // appends.
  if (form->Server && form->Server->mRun) {
    QAction* first = form->Server->mRun->actions().isEmpty() ? nullptr : form->Server->mRun->actions().first();
    mWriteTrainNum1 = new QAction(U("Записать номер поезда в 1-й состав"), this);
    mWriteTrainNum1->setObjectName("mWriteTrainNum1");
    mWriteTrainNum2 = new QAction(U("Записать номер поезда во 2-й состав"), this);
    mWriteTrainNum2->setObjectName("mWriteTrainNum2");
    form->Server->mRun->insertAction(first, mWriteTrainNum1);
    form->Server->mRun->insertAction(first, mWriteTrainNum2);
    connect(mWriteTrainNum1, &QAction::triggered, this, [this] { WriteTrainNumber(1); });
    connect(mWriteTrainNum2, &QAction::triggered, this, [this] { WriteTrainNumber(2); });
  }
}

// A current row outside the grid's row count is treated like no selection.
int VtiUnitCommands::Row() const {
  const int row = form_->StringGrid1->currentRow();
  return row >= 0 && row < form_->StringGrid1->rowCount() ? row : -1;
}

// Row 0 counts as present without looking at its status. For other rows bit 0x20 of the first
// status byte decides, and the bound is tested first so that UnitStatus is not read past its
// stored units.
bool VtiUnitCommands::Present(int row) const {
  return row == 0 || (row > 0 && row < intercom::kVtiStoredUnits && (form_->Units.UnitStatus[row][0] & 0x20));
}

// The sign is tested before the cast, since -1 as size_t would be a huge index. A row beyond the
// table yields false, so callers handle it as a unit that is not a VTI.
bool VtiUnitCommands::IsVti(int row) const {
  return row >= 0 && static_cast<size_t>(row) < form_->Units.rows.size() && form_->Units.rows[row].is_vti;
}

// An absent unit makes any, vti and lzi all false, which greys out the commands tied to the row.
// For a present unit exactly one of vti and lzi is true. Items that address all units are not
// touched here.
void VtiUnitCommands::PopupMenuListPopup(bool ctrl, bool shift) {
  const int row = Row();
  const bool any = row >= 0 && Present(row);
  const bool vti = any && IsVti(row);
  const bool lzi = any && !IsVti(row);
  // The two production items are hidden unless their keys are held: Ctrl+Shift shows the serial
  // number, Shift alone the date, Ctrl alone neither.
  pmSerNum->setVisible(ctrl && shift);
  pmSerNum->setEnabled(lzi);
  pmProdDate->setVisible(shift && !ctrl);
  pmProdDate->setEnabled(lzi);
  pmSetPorog->setEnabled(lzi);
  pmSound->setEnabled(lzi);
  pmTK->setEnabled(any);
  pmTKresult->setEnabled(any);
  mStartSpeak->setEnabled(any);
  pmRestart->setEnabled(vti && row != 0);
  pmHwId->setEnabled(vti);
  pmVerPO->setEnabled(any);
  mSlaveSetup->setEnabled(any && row != 0);
  if (form_->Firmware) form_->Firmware->pmUpdatePo->setEnabled(any);
}

// Copies of other commands pass by without using up the request. The first copy of command 13
// clears the flag even if bit 0 of its flags byte is unset; then no box appears and a later answer
// cannot raise a stale one.
void VtiUnitCommands::TakeTkResult(const uint8_t (&copy)[6]) {
  if (!AskTkResult || copy[1] != 13) return;
  AskTkResult = false;
  if (copy[5] & 1) Box("Тест-контроль", "Результат тест контроля: " + std::to_string(copy[4]));
}

// Job 33 is queued behind the write, so the train number is read again after the unit has been
// given new data. Callers make sure that Worker is set.
void VtiUnitCommands::Queue15Then33(uint8_t address, const intercom::VtiMemoryBlock& block) {
  form_->Worker->tasks.AddTaskBlock(15, block, address);
  form_->Worker->tasks.AddTaskAt(33, address);
}

namespace {

// The row whose train number a consist's write offers.
uint8_t ConsistSourceRow(int consist) { return consist == 1 ? 0 : 18; }

}  // namespace

// Only one request is remembered: asking for the other consist before the answer arrives replaces
// the first.
void VtiUnitCommands::WriteTrainNumber(int consist) {
  if (!form_->Worker) return;
  asked_consist_ = consist;
  form_->Worker->tasks.AddTaskAt(33, ConsistSourceRow(consist));
}

// Job 33 is also queued after writes and by the command that reads all settings, so an answer
// counts only if a consist is waiting and the address is its source row. With consist 2 pending,
// an answer from address 0 is ignored and one from 18 is taken.
void VtiUnitCommands::TakeTrainNumber(uint8_t address, uint16_t number, bool read) {
  if (asked_consist_ == 0 || address != ConsistSourceRow(asked_consist_) || !form_->Worker) return;
  const int consist = asked_consist_;
  // Cleared before a box or dialog opens, so another answer from the same address does not ask a
  // second time.
  asked_consist_ = 0;
  if (!read) {
    // Nothing read to offer: a number from an older read, or none at all,
    // confirmed here would go to every unit of the consist.
    foundation::MessageBoxText("Не удалось прочитать номер поезда (адрес " + std::to_string(address) +
                                   "): номер поезда не записан",
                               MB_OK | MB_ICONERROR);
    return;
  }
  // Number 0 leaves the field empty instead of offering 0.
  const std::optional<std::string> typed = AskTrainNumber(
      form_, consist == 1 ? " (Состав 1)" : " (Состав 2)", number == 0 ? std::string() : std::to_string(number));
  if (!typed) return;
  std::string refusal;
  const std::optional<std::vector<uint8_t>> bytes = intercom::VtiTrainNumberBytes(*typed, &refusal);
  if (!bytes) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
    return;
  }
  // The text was checked once above, so a refused number reaches no unit at all. Each target gets
  // its own write and read-back, with t.controller passed on to build the block for that kind of
  // unit.
  for (const intercom::VtiTrainTarget& t : intercom::VtiConsistTargets(consist, form_->Units.Minor()))
    Queue15Then33(t.address, intercom::VtiTrainNumberBlock(*bytes, t.controller));
}

void VtiUnitCommands::EditThreshold(uint8_t address, uint8_t value) {
  TFormPorogLzi dialog(form_);
  dialog.SetThreshold(value);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const uint8_t chosen = dialog.GetThreshold();
  // An unchanged threshold causes no write. Worker is tested after the dialog, right before it is
  // used.
  if (chosen == value || !form_->Worker) return;
  form_->ShowOperation("Установка порога");
  form_->Worker->tasks.AddTaskAt(29, address, chosen);
}

void VtiUnitCommands::OnThresholdSet(uint8_t address, uint8_t value) {
  Box("Адрес ЛЗИ: " + std::to_string(address), "Установлен порог " + intercom::VtiThresholdText(value) + " [В]");
}

void VtiUnitCommands::ShowRestartResult(const std::string& text) { Box("Перезапуск ВТИ", text); }

void VtiUnitCommands::ShowHwid(uint8_t address, uint8_t hwid, uint8_t audio) {
  Box("ВТИ " + std::to_string(address), intercom::VtiHwidBoxText(hwid, audio));
}

void VtiUnitCommands::AddHwidLine(uint8_t address, uint8_t hwid, uint8_t audio) {
  const std::string head = "ВТИ " + std::to_string(address) + ": ";
  // A hwid of 0 stands for a failed read and gives one line. Otherwise three lines follow, the
  // last two both derived from the audio byte.
  if (hwid == 0) {
    form_->ListBoxLog->addItem(U(head + "Не удалось прочитать..."));
    return;
  }
  form_->ListBoxLog->addItem(U(head));
  form_->ListBoxLog->addItem(U("   Аудио: " + intercom::VtiSwitchText(audio)));
  form_->ListBoxLog->addItem(U("   УМ: " + intercom::VtiAmplifierText(audio)));
}

// The version comes from the worker's fields, not from arguments, so Worker must be set and the
// fields must still hold the read being reported. ShowPanelVersion reads the same fields but adds
// a log line instead of a box.
void VtiUnitCommands::ShowVersion() {
  const intercom::ThreadVti& w = *form_->Worker;
  Box("Версия ПО", intercom::VtiVersionBoxText(w.version_address, w.version, w.version_build));
}

void VtiUnitCommands::ShowPanelVersion() {
  const intercom::ThreadVti& w = *form_->Worker;
  form_->ListBoxLog->addItem(U(intercom::VtiPanelVersionLine(w.version_address, w.version, w.version_build)));
}

// Accepts only the two address and length pairs requested by the setup command; any other block is
// ignored.
void VtiUnitCommands::ShowSlaveSetup(uint8_t address, const intercom::VtiMemoryBlock& block) {
  if (address >= form_->StringGrid1->rowCount() || !form_->Worker) return;
  if (IsVti(address) && block.address == 0 && block.length == 39) {
    TFormVtiSetup dialog(form_);
    dialog.setWindowTitle(U("Настройка ВТИ (Адрес: " + std::to_string(address) + ")"));
    // The frame works on 64 bytes while the unit delivered 39, so bytes 39 to 63 are padded with
    // 0xFF.
    uint8_t full[64];
    std::fill(std::begin(full), std::end(full), 0xFF);
    std::copy(block.data, block.data + 39, full);
    dialog.Frame->ShowBlock(full);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
    uint8_t taken[64];
    // The dialog's accept has already run this check into its own buffer; this call collects the
    // result for the job.
    if (!dialog.Frame->TakeBlock(taken)) return;
    // The unit is read again just before the write: only the fields changed
    // here go over what it holds then.
    form_->Worker->tasks.AddTaskEditedBlock(15, intercom::VtiSlaveSetupBlock(taken), full, address);
    form_->Worker->tasks.AddTaskAt(33, address);
    return;
  }
  if (!IsVti(address) && block.address == 40 && block.length == 3) {
    // When VtiStoredTrainNumber finds no number in the bytes, the field starts empty.
    const std::optional<uint16_t> number = intercom::VtiStoredTrainNumber(block.data);
    const std::optional<std::string> typed = AskTrainNumber(
        form_, " (Адрес ЛЗИ: " + std::to_string(address) + ")", number ? std::to_string(*number) : std::string());
    if (!typed) return;
    std::string refusal;
    const std::optional<std::vector<uint8_t>> bytes = intercom::VtiTrainNumberBytes(*typed, &refusal);
    if (!bytes) {
      foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
      return;
    }
    // The typed number gives the same bytes the unit already holds, so no write is queued.
    if (std::equal(bytes->begin(), bytes->end(), block.data)) return;
    Queue15Then33(address, intercom::VtiTrainNumberBlock(*bytes, false));
  }
}
