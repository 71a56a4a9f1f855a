// The stand window's smaller commands: the shown serial range of the heard
// list, run meters switched off and on, and the arrows of the ambient edits.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/stand_dialogs.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/shell_functions.h"
#include "gasstand/serial_range.h"
#include "gasstand/shown_number.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_grid_export.h"
#include "radio/block_id.h"
#include "radio/packet_format.h"

namespace gasstand_ui {

using foundation::U;

// Wires the menus, arrows and edit boxes of the window to their handlers. Each action has a grid,
// an edit or the message list as its Qt parent and is deleted with it. Call it once, after the
// widgets exist: a second call would add every action again and run the handlers twice for one
// click.
void TIrbasStend::InstallWindowCommands() {
  // Both ends of the range lead to one handler, as the range is taken as a pair. The signal comes
  // on Enter and when the box loses the focus.
  for (QLineEdit* edit : {EditFrom, EditTo}) connect(edit, &QLineEdit::editingFinished, this, [this] { EditFromExit(); });
  for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
    const struct {
      const char* name;
      const char* text;
      void (TIrbasStend::*handler)();
    } items[] = {{"pmOff1", "Выключить", &TIrbasStend::pmOff1Click}, {"pmOn1", "Включить", &TIrbasStend::pmOn1Click}};
    for (const auto& item : items) {
      auto* action = new QAction(U(item.text), grid);
      action->setObjectName(item.name);
      grid->addAction(action);
      // Copied so that the lambda holds the method pointer itself: the table and the loop's item
      // are gone when the action fires.
      const auto handler = item.handler;
      connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
  }
  for (int ramp = 1; ramp <= 2; ++ramp) {
    QTableWidget* grid = ramp == 1 ? StringGrid1 : StringGrid2;
    auto* add = new QAction(U("Добавить счётчик"), grid);
    add->setObjectName("pmAddCnt");
    grid->addAction(add);
    connect(add, &QAction::triggered, this, [this] { pmAddCntClick(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this, ramp](int row, int column) {
      // Without Ctrl the double click does nothing here. Ctrl counts if either the window's own
      // key state or Qt's current modifiers have it. The kept state is cleared before the handler,
      // which may open a dialog: a bit left set would let a later plain double click through.
      if (!(ShiftState & kCtrlBit) && !(QApplication::keyboardModifiers() & Qt::ControlModifier)) return;
      ShiftState = 0;
      RampGridCtrlDblClick(ramp, row, column);
    });
  }
  const struct {
    QLineEdit* edit;
    const char* name;
    void (TIrbasStend::*handler)(bool);
  } arrows[] = {{EditTemperature, "UpDownTokr", &TIrbasStend::UpDownTokrClick},
                {EditPressure, "UpDownPokr", &TIrbasStend::UpDownPokrClick},
                {EditPressIzb, "UpDownPizb", &TIrbasStend::UpDownPizbClick}};
  for (const auto& arrow : arrows) {
    for (const bool up : {true, false}) {
      auto* action = new QAction(style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown), {}, arrow.edit);
      // The direction ends the name, so the temperature edit gets UpDownTokrUp and UpDownTokrDown.
      action->setObjectName(QString(arrow.name) + (up ? "Up" : "Down"));
      arrow.edit->addAction(action, QLineEdit::TrailingPosition);
      const auto handler = arrow.handler;
      connect(action, &QAction::triggered, this, [this, handler, up] { (this->*handler)(up); });
    }
  }
  for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
    const struct {
      const char* name;
      const char* text;
      void (TIrbasStend::*handler)();
    } exports[] = {{"pmExcel", "Экспорт в Microsoft Excel", &TIrbasStend::pmExcelClick},
                   {"pmCsv", "Экспорт в CSV - файл для Microsoft Excel", &TIrbasStend::pmCsvClick},
                   {"pmText", "Экспорт в текстовый файл", &TIrbasStend::pmTextClick}};
    for (const auto& e : exports) {
      auto* action = new QAction(U(e.text), grid);
      action->setObjectName(e.name);
      grid->addAction(action);
      const auto handler = e.handler;
      connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
  }
  // "Копировать" of the message list: every line, CR LF after each.
  ListBoxDebug->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(U("Копировать"), ListBoxDebug);
  copy->setObjectName("pmDebugCopy");
  ListBoxDebug->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] {
    std::string text;
    for (int i = 0; i < ListBoxDebug->count(); ++i) text += ListBoxDebug->item(i)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  connect(EditType, &QLineEdit::editingFinished, this, [this] { EditTypeExit(); });
  EditTemperature->installEventFilter(this);
  LabelUserData->installEventFilter(this);
  connect(SpeedButtonCompensation, &QPushButton::clicked, this, [this] { mCompensationKapriumModeClick(); });
}

// Hides the label at once, without waiting for a tick; the flag then makes BlinkReminder keep it
// hidden.
void TIrbasStend::AcknowledgeReminder() {
  reminder_acknowledged = true;
  LabelUserData->hide();
}

void TIrbasStend::BlinkReminder() {
  if (reminder_acknowledged) {
    LabelUserData->hide();
    return;
  }
  // Dark red (128) and red (255) in turn, one each sequence tick.
  reminder_dark_ = !reminder_dark_;
  LabelUserData->setStyleSheet(reminder_dark_ ? "color: #800000;" : "color: #FF0000;");
  LabelUserData->show();
}

// The page shown decides the ramp, for the grid and for the title alike; a current page other than
// TabSheetRampa1 counts as ramp 2.
void TIrbasStend::pmExcelClick() {
  const bool ramp1 = PageControl1->currentWidget() == TabSheetRampa1;
  ExportGridToExcelWithHeader(this, ramp1 ? StringGrid1 : StringGrid2,
                              std::string("Результаты калибровки на рампе ") + (ramp1 ? "1" : "2"));
}

// The last argument picks the format: true here for CSV, false in pmTextClick for plain text.
void TIrbasStend::pmCsvClick() {
  ExportGridToFile(this, PageControl1->currentWidget() == TabSheetRampa1 ? StringGrid1 : StringGrid2, true);
}

void TIrbasStend::pmTextClick() {
  ExportGridToFile(this, PageControl1->currentWidget() == TabSheetRampa1 ? StringGrid1 : StringGrid2, false);
}

void TIrbasStend::EditTypeExit() { store_.settings.SetMeterType(EditType->text().toStdString()); }

void TIrbasStend::mSelOperatorClick() {
  if (!ParamsIni) return;
  OperatorChoiceDialogs();
}

// TakeShownRange comes first: it either returns a refusal text or takes the typed range, which
// ShownRange then gives back.
void TIrbasStend::EditFromExit() {
  // A text that is no whole block name removes nothing: the range shown
  // before stays.
  if (const auto refusal = run_->TakeShownRange()) {
    foundation::MessageBoxText(*refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  const gasstand::SerialRange range = run_->ShownRange();
  // An empty range (from above to) removes nothing.
  if (range.Empty()) return;
  // Meters outside the range leave the table itself, not just the view. The list is told of a
  // change only when at least one was removed.
  if (gasstand::RemoveMetersOutsideRange(*table_, range.from, range.to) > 0) MeterListChanged();
}

// Marks the meter of the selected row in the run's places, 1 for off and 0 for on. The run covers
// one ramp, so the command is ignored while another page is shown: the row there would point at a
// meter of the tested ramp.
void TIrbasStend::SetRunMeterSwitchedOff(uint8_t mark) {
  QWidget* tested_page = run_->ramp1 ? TabSheetRampa1 : TabSheetRampa2;
  if (PageControl1->currentWidget() != tested_page) return;
  QTableWidget* grid = run_->ramp1 ? StringGrid1 : StringGrid2;
  const int n = grid->currentRow();
  // Without a selected row currentRow is -1; the places are 0..7.
  if (n < 0 || n > 7) return;
  places_->Run(n).SwitchedOff = mark;
  // The mark lies in the run's record, not in a grid item, so the grid has to be told to repaint.
  grid->viewport()->update();
}

void TIrbasStend::pmOff1Click() { SetRunMeterSwitchedOff(1); }
void TIrbasStend::pmOn1Click() { SetRunMeterSwitchedOff(0); }

// Reads the edits before stepping, so that a number just typed is not lost: with 21.5 accepted
// from the box and a step of 0.1 the record gets 21.6, and the box is rewritten from the record.
// The member pointer lets one method serve all three values.
void TIrbasStend::StepEnvironmentEdit(QLineEdit* edit, double gasstand::STAND_SETTINGS::*value, double step) {
  // A refused edit keeps the record's value before: the arrows step from it.
  ReadEnvironmentEdits(store_.settings);
  store_.settings.*value += step;
  edit->setText(U(gasstand::ShownNumber(store_.settings.*value, 1)));
}

void TIrbasStend::UpDownTokrClick(bool up) {
  // Stepping the temperature also counts as the answer to the reminder; the two pressure arrows
  // leave it blinking.
  AcknowledgeReminder();
  StepEnvironmentEdit(EditTemperature, &gasstand::STAND_SETTINGS::Temperature, up ? 0.1 : -0.1);
}
void TIrbasStend::UpDownPokrClick(bool up) {
  StepEnvironmentEdit(EditPressure, &gasstand::STAND_SETTINGS::Pressure, up ? 1.0 : -1.0);
}
void TIrbasStend::UpDownPizbClick(bool up) {
  StepEnvironmentEdit(EditPressIzb, &gasstand::STAND_SETTINGS::PressureIzb, up ? 1.0 : -1.0);
}

// Asks for a block name and returns its serial, or 0 when there is no ini, the dialog is cancelled
// or the entry is refused. Callers take 0 as "change nothing".
uint32_t TIrbasStend::AskBlockId() {
  if (!ParamsIni) return 0;
  TFormBlockId dialog(this);
  const uint32_t last = gasstand::StoredBlockId(*ParamsIni, "IrbasStend");
  // The boxes start from the stored serial: its upper 16 bits are the year, the lower 16 the
  // number. 0x00130005 shows as 19 and 5.
  dialog.EditYear->setText(QString::number(last >> 16));
  dialog.EditNum->setText(QString::number(last & 0xFFFF));
  if (foundation::ExecModal(dialog) != kModalOk) return 0;
  const gasstand::EnteredBlockId entered = gasstand::TakeBlockId(
      *ParamsIni, "IrbasStend", dialog.EditYear->text().trimmed().toStdString(),
      dialog.EditNum->text().trimmed().toStdString());
  if (entered.serial == 0 && !entered.refusal.empty())
    foundation::MessageBoxText(entered.refusal, MB_OK | MB_ICONWARNING);
  return entered.serial;
}

void TIrbasStend::pmAddCntClick() {
  const int ramp = PageControl1->currentWidget() == TabSheetRampa1 ? 1 : 2;
  const int n = (ramp == 1 ? StringGrid1 : StringGrid2)->currentRow();
  if (n < 0 || n > 7) return;
  // The dialog runs its own event loop, in which the window's timers go on, so the ramp's state is
  // asked after it closes.
  const uint32_t serial = AskBlockId();
  // A running ramp keeps the meter of its place: the place is emptied only
  // when the new meter can take it.
  if (serial == 0 || !places_->Editable(ramp)) return;
  places_->ClearPlace(ramp, n);
  places_->AssignPlace(ramp, serial, n);
}

// Takes the double click only on the ramp that is shown and editable. The column picks the
// command: 1 asks for a new meter, 3 for a new volume, 4..6 for the correction to the counter;
// other columns do nothing but move the current cell.
void TIrbasStend::RampGridCtrlDblClick(int ramp, int row, int column) {
  if (row < 0 || row > 7 || ShownEditableRamp() != ramp) return;
  QTableWidget* grid = ramp == 1 ? StringGrid1 : StringGrid2;
  // The commands called at the end take no row, so the clicked cell is made current first.
  grid->setCurrentCell(row, column);
  if (column == 1) {
    const uint32_t serial = AskBlockId();
    if (serial == 0) return;
    places_->ClearPlace(ramp, row);
    places_->AssignPlace(ramp, serial, row);
    return;
  }
  // Column 1 can fill an empty place and is handled above; the other commands need a meter, and
  // serial 0 means there is none.
  if (places_->Place(ramp, row).Serial == 0) return;
  if (column == 3) pmNewVolumeClick();
  if (column >= 4 && column <= 6) pmCorrToCntClick();
}

}  // namespace gasstand_ui
