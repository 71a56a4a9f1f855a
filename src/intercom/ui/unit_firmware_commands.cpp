/*
 * Picks a firmware file, loads it into the worker's image buffer, checks it and queues the update:
 * job 1 for the controller, job 3 for a selected VTI, job 2 for an LZI. Both kinds of firmware
 * share the one firmware_image and firmware_size, so each load replaces the last, and the click
 * handlers refuse to start while an update is running. The chosen paths are kept in ParamsIni when
 * it exists. Grid, main menu and, for the item that updates all LZI, the server commands must be
 * in place before the constructor runs.
 */
#include "intercom/ui/unit_firmware_commands.h"

#include <QAction>
#include <QToolButton>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>

#include <array>
#include <filesystem>

#include "controllers/firmware_files.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "intercom/unit_firmware.h"
#include "intercom/ui/vti_form.h"
#include "intercom/ui/vti_server_commands.h"

using foundation::U;

namespace {

constexpr const char* kSection = "FormVti";
// The value of the worker's state during which the image buffer must not be overwritten.
constexpr uint8_t kUpdatingState = 3;
constexpr int32_t kLziType = 119;

void ErrorBox(const std::string& caption, const std::string& text, unsigned icon) {
  foundation::MessageBoxCaption(caption, text, MB_OK | icon);
}

}  // namespace

VtiFirmwareCommands::VtiFirmwareCommands(TFormVti* form) : QObject(form), form_(form) {
  if (ParamsIni) {
    VtiFirmwarePath = ParamsIni->ReadString(kSection, "UpdatePO", "");
    LziFirmwarePath = ParamsIni->ReadString(kSection, "UpdatePOLzi", "");
  }
  // "&Файл" is the first menu; the update goes at its top.
  QMenu* file = form->MainMenu1->actions().isEmpty() ? nullptr : form->MainMenu1->actions().first()->menu();
  mVtiUpdate = new QAction(U("Обновить программное обеспечение ВТИ..."), this);
  mVtiUpdate->setObjectName("mVtiUpdate");
  // Inserting before the first action puts the item on top; with an empty menu the null argument
  // makes insertAction append it.
  if (file) file->insertAction(file->actions().isEmpty() ? nullptr : file->actions().first(), mVtiUpdate);
  connect(mVtiUpdate, &QAction::triggered, this, [this] { mVtiUpdateClick(); });
  if (form->SpeedButtonUpdatePO) connect(form->SpeedButtonUpdatePO, &QToolButton::clicked, this, [this] { mVtiUpdateClick(); });
  mUpdateAllLzi = new QAction(U("Обновить ПО всех ЛЗИ ..."), this);
  mUpdateAllLzi->setObjectName("mUpdateAllLzi");
  if (form->Server && form->Server->mRun) form->Server->mRun->addAction(mUpdateAllLzi);
  connect(mUpdateAllLzi, &QAction::triggered, this, [this] { pmUpdateAllLziClick(); });
  // The two grid actions are children of the grid, while the menu actions above belong to this
  // object.
  pmUpdatePo = new QAction(U("Обновить ПО..."), form->StringGrid1);
  pmUpdatePo->setObjectName("pmUpdatePo");
  connect(pmUpdatePo, &QAction::triggered, this, [this] { pmUpdatePoClick(); });
  pmUpdateAllLzi = new QAction(U("Обновить ПО всех ЛЗИ..."), form->StringGrid1);
  pmUpdateAllLzi->setObjectName("pmUpdateAllLzi");
  connect(pmUpdateAllLzi, &QAction::triggered, this, [this] { pmUpdateAllLziClick(); });
  // Alone, this makes a right click list the grid's own actions. VtiUnitCommands later switches
  // the policy and places the same two actions in its own menu.
  form->StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  form->StringGrid1->addAction(pmUpdatePo);
  form->StringGrid1->addAction(pmUpdateAllLzi);
}

// Both keys are written whichever path changed; the other one simply gets its current value again.
// Without ParamsIni the paths last only as long as this object.
void VtiFirmwareCommands::SavePaths() {
  if (!ParamsIni) return;
  ParamsIni->WriteString(kSection, "UpdatePO", VtiFirmwarePath);
  ParamsIni->WriteString(kSection, "UpdatePOLzi", LziFirmwarePath);
}

// The state is loaded anew at each call, because it may change while a dialog is open; that is why
// some handlers ask again before they queue.
bool VtiFirmwareCommands::Updating() const {
  return form_->Worker && form_->Worker->state.load() == kUpdatingState;
}

bool VtiFirmwareCommands::ChooseHexFile() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "HEX file (*.hex)|*.hex";
  request.value = VtiFirmwarePath;
  const DialogAnswer answer = foundation::RunDialog(request);
  // Cancel or an empty name leaves the old path in place. A chosen path is saved before the file
  // is looked at, so even a file refused later is offered next time.
  if (answer.button != IDOK || answer.value.empty()) return false;
  VtiFirmwarePath = answer.value;
  SavePaths();
  return true;
}

// Worker must be set. The dialog opens only if the remembered file does not exist; the error_code
// overload makes a failed lookup count as missing instead of throwing.
bool VtiFirmwareCommands::LoadVtiFirmware() {
  std::error_code ec;
  if (!std::filesystem::exists(VtiFirmwarePath, ec) && !ChooseHexFile()) return false;
  intercom::ThreadVti& worker = *form_->Worker;
  std::array<uint8_t, kHexConfigSize> config{};
  const int32_t length = LoadHexImage(worker.firmware_image.data(), config.data(), VtiFirmwarePath,
                                      intercom::kVtiImageSize);
  // A zero or negative result is stored as size 0; cast directly, -1 would become 4294967295.
  worker.firmware_size = static_cast<uint32_t>(length > 0 ? length : 0);
  form_->AddMessage("Файл прошивки ВТИ: " + VtiFirmwarePath);
  // A file the loader refused (unreadable, a bad record or checksum) is
  // never offered to the controller.
  if (length <= 0) {
    form_->AddMessage("Выбранный файл не содержит прошивки !");
    return false;
  }
  const std::string refusal = intercom::VtiFirmwareLengthRefusal(worker.firmware_size);
  if (!refusal.empty()) {
    form_->AddMessage(refusal);
    return false;
  }
  return true;
}

bool VtiFirmwareCommands::LoadLziFirmware() {
  intercom::ThreadVti& worker = *form_->Worker;
  // Goes in as the buffer's capacity and comes back as the size of the loaded file.
  uint32_t length = intercom::kVtiImageSize;
  if (!SelectFirmwareFile(kLziType, LziFirmwarePath, worker.firmware_image.data(), length, false)) {
    worker.firmware_size = 0;
    return false;
  }
  worker.firmware_size = length;
  SavePaths();
  int32_t type = 0, version = 0;
  // Only whether the name can be parsed matters here; type and version are not used further. On
  // failure the size goes back to 0, so the loaded bytes do not count as firmware.
  if (!ParseFirmwareFileName(std::filesystem::path(LziFirmwarePath).filename().string(), type, version)) {
    worker.firmware_size = 0;
    ErrorBox("", "Неверное имя файла прошивки !", MB_ICONERROR);
    return false;
  }
  form_->AddMessage("Файл прошивки ЛЗИ: " + LziFirmwarePath);
  return true;
}

// The file is asked for each time, even when a path is remembered. The verdict compares the image
// with the 16 information bytes of the controller: a refusal ends the command, a question leaves
// the decision to the engineer, and if both are empty the job is queued directly.
void VtiFirmwareCommands::mVtiUpdateClick() {
  if (!form_->Worker) return;
  // The image is the running update's: nothing is loaded over it.
  if (Updating()) return;
  if (!ChooseHexFile()) return;
  if (!LoadVtiFirmware()) return;
  intercom::ThreadVti& worker = *form_->Worker;
  uint8_t info[16];
  std::copy(std::begin(form_->Units.Info), std::end(form_->Units.Info), info);
  const intercom::VtiFirmwareVerdict verdict = intercom::CheckVtiFirmware(worker.firmware_image.data(), info);
  if (!verdict.refusal.empty()) {
    worker.firmware_size = 0;
    ErrorBox("ВНИМАНИЕ", verdict.refusal, MB_ICONERROR);
    return;
  }
  if (!verdict.question.empty()) {
    DialogRequest request;
    request.caption = "ВНИМАНИЕ";
    request.text = verdict.question;
    request.flags = MB_YESNO | MB_ICONWARNING;
    if (foundation::RunDialog(request).button != IDYES) return;
  }
  // The dialogs above take time, so the state is tested once more before job 1 is queued.
  if (!Updating()) worker.tasks.AddTask(1);
}

void VtiFirmwareCommands::pmUpdatePoClick() {
  if (!form_->Worker || Updating()) return;
  const int row = form_->StringGrid1->currentRow();
  // Row 0 or no selection means the controller itself, which has its own command with its own
  // checks.
  if (row <= 0) return mVtiUpdateClick();
  const bool is_vti = static_cast<size_t>(row) < form_->Units.rows.size() && form_->Units.rows[row].is_vti;
  if (is_vti) {
    if (ChooseHexFile() && LoadVtiFirmware() && !Updating())
      form_->Worker->tasks.AddTaskAt(3, static_cast<uint8_t>(row));
    return;
  }
  if (!LoadLziFirmware()) return;
  const std::string refusal = intercom::LziFirmwareLengthRefusal(form_->Worker->firmware_size);
  if (!refusal.empty()) return form_->AddMessage(refusal);
  form_->Worker->tasks.AddTaskAt(2, static_cast<uint8_t>(row));
}

void VtiFirmwareCommands::pmUpdateAllLziClick() {
  if (!form_->Worker || Updating()) return;
  if (!LoadLziFirmware()) return;
  const std::string refusal = intercom::LziFirmwareLengthRefusal(form_->Worker->firmware_size);
  if (!refusal.empty()) return form_->AddMessage(refusal);
  for (int row = 1; row < form_->Units.UnitCount && row < intercom::kVtiStoredUnits; ++row) {
    const uint8_t flags = form_->Units.UnitStatus[row][0];
    // Bit 0x20 must be set and bit 0x80 clear: a status of 0x20 is queued, 0xA0 and 0x00 are
    // skipped. The jobs all use the image loaded once above.
    if (!(flags & 0x80) && (flags & 0x20)) form_->Worker->tasks.AddTaskAt(2, static_cast<uint8_t>(row));
  }
}
