// The "Автоматика" page of the control unit window: the situation editor,
// the transfers to and from the unit and the configuration files.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/widget_functions.h"
#include "gas/gouf2_situations.h"
#include "gas/ui/gouf2_form.h"
#include "gas/ui/gouf2_nzt_form.h"
#include "ui_gouf2_form.h"

namespace gas_ui {

namespace {

// A signal number typed in a field (0..255); -1 when the field holds no
// such number alone, which the situation check marks as a wrong value.
int Gouf2FieldNumber(const QLineEdit* edit) {
  // Range 0 to kGouf2MaxField. Callers tell a bad field by the sign of the result, since 0 is a
  // valid number here.
  return gas::ReadGouf2Field(edit->text().toStdString(), 0, gas::kGouf2MaxField).value_or(-1);
}

// The "situation_state" property is the button's data: StoreSituation and SituationChannelClick
// read it back, so it keeps the real state even where the colours don't show it. States 2 and 3
// look the same, black on light grey; only state 3 gets a tooltip.
void Gouf2SetSituationButton(QToolButton* button, int state) {
  const int shown = state == kGouf2Nothing ? kGouf2Unknown : state;
  const char* colour = shown == kGouf2On ? "#229922" : shown == kGouf2Off ? "#444444" : "#eeeeee";
  button->setProperty("situation_state", state);
  button->setStyleSheet(QString("background-color: %1; color: %2; border: 1px solid #888;")
                            .arg(colour, shown == kGouf2Unknown ? "black" : "white"));
  button->setToolTip(state == kGouf2Unknown ? QString() : foundation::U(Gouf2StateText(state)));
}

constexpr const char* kGouf2ConfigFilter = "Файлы конфигурации ГОУФ (*.gou)|*.gou|Все файлы |*";

}  // namespace

// Commits the editor and follows the list selection. The row being left is stored only if its
// fields pass the check; otherwise its edits are dropped when another row is shown. The button
// handlers also call this with the row unchanged, which stores the edits without refilling the
// fields.
void Tgouf2form::viewSituationsClick() {
  Ui::Gouf2Form& ui = *ui_;
  const int a = ui.viewSituations->currentRow();
  {
    // The lock ends with this block because StoreSituation, ShowSituation and ShowSituationPage
    // each take the same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(session_.mutex());
    if (session_.read_stage != gas::kGouf2StageIdle) return;
  }
  const int b = edited_situation_;
  // While the fields are refilled, -1 means they belong to no situation, so StoreSituation refuses
  // them. The new row becomes the edited one only at the end.
  edited_situation_ = -1;
  if (CheckSituationInput() && b != -1) StoreSituation(b);
  if (a != b) ShowSituation(a);
  ShowSituationPage();
  CheckSituationInput();
  edited_situation_ = a;
}

// Fills the editor from the working settings. They are copied under the lock and the widgets are
// set after it is released, because widget changes can run handlers that lock the mutex again.
void Tgouf2form::ShowSituation(int a) {
  Ui::Gouf2Form& ui = *ui_;
  std::unique_lock<std::mutex> lock(session_.mutex());
  const bool read = session_.read_stage == gas::kGouf2StageIdle;
  const bool editable = read && a >= 0 && a < 4;
  const GOUF2_SETTINGS settings = session_.working;
  lock.unlock();
  for (QWidget* widget : {static_cast<QWidget*>(ui.editSituationStart), static_cast<QWidget*>(ui.editSituationCount),
                          static_cast<QWidget*>(ui.editSituationType), static_cast<QWidget*>(ui.buttonSituationDelete),
                          static_cast<QWidget*>(ui.labelSituationType), static_cast<QWidget*>(ui.checkSituationInverse),
                          static_cast<QWidget*>(ui.checkSituationAlarm),
                          static_cast<QWidget*>(ui.editSituationTypeSettings)})
    widget->setEnabled(editable);
  for (QToolButton* button : situation_buttons_) button->setEnabled(editable);
  // The delay is one value for all the settings, so the slider depends only on the read being idle
  // and not on a selected row.
  ui.trackSituationDelay->setEnabled(read);
  ui.labelSituationTrackbar->setEnabled(read);
  if (read) {
    // With the slider's signals blocked, showing the value does not count as a user's change, so
    // the label has to be set here as well.
    const QSignalBlocker quiet(ui.trackSituationDelay);
    ui.trackSituationDelay->setValue(settings.delay);
    ui.labelSituationTrackbar->setText(QString::number(ui.trackSituationDelay->value()) + foundation::U(" с."));
  }
  // With no row selected, or during a read, the channel buttons turn neutral and the other fields
  // keep their last contents, disabled.
  if (!editable) {
    for (QToolButton* button : situation_buttons_) Gouf2SetSituationButton(button, kGouf2Unknown);
    return;
  }
  const GOUF2_SITUATION& s = settings.situations[static_cast<size_t>(a)];
  for (int n = 0; n < 32; ++n)
    Gouf2SetSituationButton(situation_buttons_[static_cast<size_t>(n)], gas::Gouf2SituationChannelState(s, n));
  ui.editSituationStart->setText(QString::number(s.first_signal));
  ui.editSituationCount->setText(QString::number(s.block_count));
  // The low four bits of the type are the list index, 16 is the inverse flag and 32 the alarm
  // flag. For example, 35 selects index 3 with alarm set and inverse clear.
  ui.editSituationType->setCurrentIndex(s.type & 0x0F);
  ui.checkSituationInverse->setChecked(s.type & 16);
  ui.checkSituationAlarm->setChecked(s.type & 32);
}

// Copies the editor into one situation of the working settings. An index outside 0..3, such as -1
// for nothing edited, or a read in progress leaves everything unchanged, the delay included. The
// logical table is not touched; editSituationTypeSettingsClick stores it.
void Tgouf2form::StoreSituation(int a) {
  Ui::Gouf2Form& ui = *ui_;
  std::lock_guard<std::mutex> lock(session_.mutex());
  if (session_.read_stage != gas::kGouf2StageIdle || a < 0 || a > 3) return;
  GOUF2_SITUATION& s = session_.working.situations[static_cast<size_t>(a)];
  // Both masks are rebuilt from the 32 buttons, so they start empty and no bit of an earlier state
  // remains.
  s.on_mask.fill(0);
  s.off_mask.fill(0);
  for (int n = 0; n < 32; ++n) {
    const int state = situation_buttons_[static_cast<size_t>(n)]->property("situation_state").toInt();
    gas::SetGouf2SituationChannelState(s, n, state);
  }
  // A field that holds no number keeps the value the situation had.
  const int first = Gouf2FieldNumber(ui.editSituationStart);
  const int count = Gouf2FieldNumber(ui.editSituationCount);
  if (first >= 0) s.first_signal = first;
  if (count >= 0) s.block_count = count;
  // The reverse of the split in ShowSituation: index 2 with both boxes checked gives 2 + 16 + 32 =
  // 50.
  s.type = (ui.editSituationType->currentIndex() & 0x0F) + (ui.checkSituationInverse->isChecked() ? 16 : 0) +
           (ui.checkSituationAlarm->isChecked() ? 32 : 0);
  session_.working.delay = ui.trackSituationDelay->value();
}

bool Tgouf2form::CheckSituationInput() {
  Ui::Gouf2Form& ui = *ui_;
  const int kind = ui.editSituationType->currentIndex();
  const int first = Gouf2FieldNumber(ui.editSituationStart);
  const int count = Gouf2FieldNumber(ui.editSituationCount);
  // The logical settings need at least one block. A count field without a valid number reads as -1
  // and so disables the button too.
  ui.editSituationTypeSettings->setEnabled(ui.editSituationType->isEnabled() && kind == gas::kGouf2LogicalKind &&
                                           count > 0);
  // Both fields are reset first, so that a mark from an earlier call does not outlive the
  // corrected input.
  MarkInvalidInput(ui.editSituationStart, std::string());
  MarkInvalidInput(ui.editSituationCount, std::string());
  const gas::Gouf2SituationCheck check = gas::CheckGouf2Situation(kind, first, count);
  if (!check.start_mark.empty()) MarkInvalidInput(ui.editSituationStart, check.start_mark);
  if (!check.count_mark.empty()) MarkInvalidInput(ui.editSituationCount, check.count_mark);
  // A field that holds no number of 0..255 is marked with the range.
  std::string refusal;
  // This pass runs last, so for a field that can't be read the text with the range replaces the
  // mark set above.
  for (QLineEdit* edit : {ui.editSituationStart, ui.editSituationCount}) {
    if (!gas::ReadGouf2Field(edit->text().toStdString(), 0, gas::kGouf2MaxField, &refusal))
      MarkInvalidInput(edit, std::string(gas::kGouf2BadValue) + ": " + refusal);
  }
  return check.ok();
}

void Tgouf2form::SituationChannelClick(int channel) {
  QToolButton* button = situation_buttons_[static_cast<size_t>(channel)];
  // The new state lives only on the button until viewSituationsClick stores it, which waits while
  // a field is marked wrong.
  Gouf2SetSituationButton(button, gas::NextGouf2SituationChannelState(button->property("situation_state").toInt()));
  viewSituationsClick();
}

void Tgouf2form::labelSituationTrackbarChange() {
  const int position = ui_->trackSituationDelay->value();
  {
    // The delay goes straight to the working settings, without the field check and without a
    // situation being selected.
    std::lock_guard<std::mutex> lock(session_.mutex());
    session_.working.delay = position;
  }
  ui_->labelSituationTrackbar->setText(QString::number(position) + foundation::U(" с."));
}

void Tgouf2form::buttonSituationDeleteClick() {
  // A block count of 0 is what the list shows as an unused situation. The type, first signal and
  // channel states are not cleared.
  ui_->editSituationCount->setText("0");
  viewSituationsClick();
}

void Tgouf2form::situationWriteButtonClick() {
  // Nothing goes to the unit while a field is marked wrong.
  if (!CheckSituationInput()) return;
  // The edits must be in the working settings before the stage is set, since the worker may act on
  // the request from then on.
  StoreSituation(edited_situation_);
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    session_.write_stage = 0;
  }
  RefreshView();
  WakeWorker();
}

void Tgouf2form::situationReadButtonClick() {
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Any stage but idle freezes the editor: viewSituationsClick returns early, StoreSituation
    // refuses and ShowSituation disables the fields.
    session_.read_stage = 0;
  }
  viewSituationsClick();
  RefreshView();
  WakeWorker();
}

void Tgouf2form::situationStopButtonClick() {
  {
    // Both stages change under one lock, so the worker can't see one transfer stopped and the
    // other still requested.
    std::lock_guard<std::mutex> lock(session_.mutex());
    session_.read_stage = gas::kGouf2StageIdle;
    session_.write_stage = gas::kGouf2StageIdle;
  }
  RefreshView();
}

void Tgouf2form::situationSaveButtonClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.caption = "SaveDialog";
  request.text = kGouf2ConfigFilter;
  request.value = "gou";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // Puts the edits on screen into the saved file. The settings are then copied, so the file is
  // written without holding the lock.
  StoreSituation(edited_situation_);
  GOUF2_SETTINGS settings;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    settings = session_.working;
  }
  std::string reason;
  if (!gas::SaveGouf2Config(answer.value, settings, &reason)) ShowErrorMessage("%s", reason.c_str());
}

void Tgouf2form::situationLoadButtonClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "OpenDialog";
  request.text = kGouf2ConfigFilter;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(session_.mutex());
    // Loading works on a copy, and the working settings are replaced only when the whole load
    // succeeds.
    GOUF2_SETTINGS settings = session_.working;
    // A missing, unreadable or damaged file changes nothing.
    if (!gas::LoadGouf2Config(answer.value, &settings, &error)) failed = true;
    else {
      session_.working = settings;
      session_.working_from_file = true;
    }
  }
  if (failed) {
    ShowErrorMessage("%s", error.c_str());
    return;
  }
  // Without this, viewSituationsClick would store the old field contents over the loaded settings.
  // It also makes a selected row differ from the edited one, so the fields are refilled.
  edited_situation_ = -1;
  viewSituationsClick();
}

void Tgouf2form::editSituationTypeSettingsClick() {
  if (!CheckSituationInput()) return;
  // The index is kept because the window goes on handling events while the dialog is open, and a
  // refresh can change edited_situation_. The result must go back to the situation it came from.
  const int a = edited_situation_;
  if (a >= 0 && a < 4 && ui_->editSituationType->currentIndex() == gas::kGouf2LogicalKind) {
    // The dialog edits this local table, so the mutex is not held while it is open and a cancelled
    // dialog changes nothing.
    std::array<uint8_t, 256> logical{};
    {
      std::lock_guard<std::mutex> lock(session_.mutex());
      logical = session_.working.situations[static_cast<size_t>(a)].logical;
    }
    Tgouf2_nzt_settings_form dialog(this, logical.data(), Gouf2FieldNumber(ui_->editSituationCount),
                                    Gouf2FieldNumber(ui_->editSituationStart));
    if (foundation::ExecModal(dialog) == QDialog::Accepted) {
      std::lock_guard<std::mutex> lock(session_.mutex());
      session_.working.situations[static_cast<size_t>(a)].logical = logical;
    }
  }
  viewSituationsClick();
}

// Refresh of the page (step 5 of RefreshView).
void Tgouf2form::ShowSituationPage() {
  Ui::Gouf2Form& ui = *ui_;
  std::unique_lock<std::mutex> lock(session_.mutex());
  while (ui.viewSituations->count() < 4)
    ui.viewSituations->addItem(foundation::U("Ситуация ") + QString::number(ui.viewSituations->count() + 1));
  const bool read = session_.read_stage == gas::kGouf2StageIdle;
  for (int s = 0; s < 4; ++s) {
    // During a read every row shows as unused, whatever its block count.
    const bool blocks = read && session_.working.situations[static_cast<size_t>(s)].block_count != 0;
    QListWidgetItem* item = ui.viewSituations->item(s);
    item->setData(Qt::UserRole, blocks ? 0 : 1);
    item->setIcon(style()->standardIcon(blocks ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogNoButton));
  }
  const bool reading = session_.read_stage != gas::kGouf2StageIdle;
  const bool writing = session_.write_stage != gas::kGouf2StageIdle;
  // Reading is offered only while the working settings differ from the copy of the unit's
  // settings.
  const bool differ = !(session_.working == session_.unit_copy);
  const bool just_read = session_.settings_read_complete;
  // Cleared before viewSituationsClick is called below, because that calls this method again; a
  // flag still set would make the two call each other without end.
  session_.settings_read_complete = false;
  lock.unlock();
  ui.situationStopButton->setEnabled(reading || writing);
  ui.situationWriteButton->setEnabled(true);
  ui.situationReadButton->setEnabled(!reading && !writing && differ);
  ui.situationSaveButton->setEnabled(!reading && !writing);
  ui.situationLoadButton->setEnabled(!reading && !writing);
  if (just_read) {
    // The settings just read must replace what is in the fields, so the old contents are disowned
    // first and not stored.
    edited_situation_ = -1;
    viewSituationsClick();
  }
}

}  // namespace gas_ui
