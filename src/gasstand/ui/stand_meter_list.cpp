// The stand window's list of meters heard by radio with its commands, and
// the meters dragged between the list and the ramp grids. A drag starts once
// a left press on a row holding a meter has moved the system's drag
// distance; it ends where the button is released.

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/serial_range.h"
#include "gasstand/ui/irbas_stend.h"
#include "radio/block_id.h"
#include "radio/packet_format.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "foundation/typed_number.h"

namespace gasstand_ui {

using foundation::U;

namespace {

// Tests a screen point against a widget in that widget's own coordinates. A grid on the tab page
// that is not shown is invisible and so cannot catch a drop, even where it would occupy the same
// place on the screen.
bool Contains(QWidget* widget, const QPoint& global) {
  return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
}

}  // namespace

// Wires the heard list: its context menu, the double click, the button that adds meters in a row,
// and the mouse filter for dragging. The three grids and EditTo with its parent must exist before
// this runs.
void TIrbasStend::InstallMeterList() {
  StringGridCnt->setContextMenuPolicy(Qt::ActionsContextMenu);
  const struct {
    const char* name;
    const char* text;
    void (TIrbasStend::*handler)();
  } items[] = {
      {"pmAdd", "Добавить", &TIrbasStend::StringGridCntDblClick},
      {"pmAddAll", "Добавить все", &TIrbasStend::pmAddAllClick},
      {"pmClear", "Очистить", &TIrbasStend::pmClearClick},
      {"mChangeSerNum", "Изменить серийный номер", &TIrbasStend::mChangeSerNumClick},
      {"pmValueToCnt", "Записать значение в счетчик", &TIrbasStend::pmValueToCntClick},
  };
  for (const auto& item : items) {
    auto* action = new QAction(U(item.text), StringGridCnt);
    action->setObjectName(item.name);
    StringGridCnt->addAction(action);
    // Copied out of the table because items is gone once this method returns, while the connection
    // lives on.
    const auto handler = item.handler;
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  }
  connect(StringGridCnt, &QTableWidget::cellDoubleClicked, this, [this] { StringGridCntDblClick(); });
  SpeedButtonAll = new QPushButton(U("Добавить подряд"), EditTo->parentWidget());
  SpeedButtonAll->setObjectName("SpeedButtonAll");
  // In a parent without a box layout the button remains a child widget but is not placed by any
  // layout.
  if (auto* row = qobject_cast<QBoxLayout*>(EditTo->parentWidget()->layout())) row->addWidget(SpeedButtonAll);
  connect(SpeedButtonAll, &QPushButton::clicked, this, [this] { SpeedButtonAllClick(); });
  // Item views receive their mouse events on the viewport, so a filter on the table itself would
  // miss the presses and moves that eventFilter needs.
  for (QTableWidget* grid : {StringGridCnt, StringGrid1, StringGrid2}) grid->viewport()->installEventFilter(this);
}

// Gives the ramp, 1 or 2, whose page is in front and whose places may be edited. 0 stands for
// neither, and the commands that add meters then do nothing.
int TIrbasStend::ShownEditableRamp() const {
  if (PageControl1->currentWidget() == TabSheetRampa1 && places_->Editable(1)) return 1;
  if (PageControl1->currentWidget() == TabSheetRampa2 && places_->Editable(2)) return 2;
  return 0;
}

void TIrbasStend::StringGridCntDblClick() {
  const int ramp = ShownEditableRamp();
  const int row = StringGridCnt->currentRow();
  if (ramp == 0 || row < 0 || row >= gasstand::kMeterTableSize) return;
  const int n = gasstand::AddMeterToRamp(*places_, ramp, table_->Records[row].Serial);
  // A negative result names no place, so the selection stays where it was. Otherwise n serves
  // directly as the grid row.
  if (n >= 0) (ramp == 1 ? StringGrid1 : StringGrid2)->setCurrentCell(n, 1);
}

void TIrbasStend::pmAddAllClick() {
  if (const int ramp = ShownEditableRamp()) gasstand::AddAllMetersToRamp(*places_, *table_, ramp);
}

void TIrbasStend::SpeedButtonAllClick() {
  const int ramp = ShownEditableRamp();
  if (ramp == 0) return;
  // The ramp stays as it was when "от" is no whole block name.
  std::string refusal;
  const auto from = gasstand::ReadSerialField(gasstand::kShownFromField, EditFrom->text().toStdString(), &refusal);
  if (!from) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  gasstand::AddMetersInRow(*places_, ramp, *from);
}

void TIrbasStend::pmClearClick() { gasstand::ClearMeterTable(*table_); }

void TIrbasStend::pmValueToCntClick() {
  const int row = StringGridCnt->currentRow();
  // The grid can have more rows than there are records; a row past the last record has no meter to
  // write to.
  if (row < 0 || row >= gasstand::CountMeterRecords(*table_)) return;
  // A copy, so the serial and info used after the dialog are those its caption was made from,
  // whatever happens to the table row meanwhile.
  const gasstand::METER_RECORD record = table_->Records[row];
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Показания счетчика " + gasstand::FormatGasMeterSerial(record.Serial);
  ask.text = "Введите значение в м.куб. ...";
  ask.value = "0.0";
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return;
  // A typed value that is no reading of the meter is refused with its
  // range; nothing is queued.
  if (const auto refusal = places_->WriteMeterReading(record.Serial, record.Info, answer.value))
    foundation::MessageBoxText(*refusal, MB_OK | MB_ICONWARNING);
}

void TIrbasStend::mChangeSerNumClick() {
  const int row = StringGridCnt->currentRow();
  if (row < 0 || row >= gasstand::CountMeterRecords(*table_)) return;
  // A reference, unlike in pmValueToCntClick, because the new number is noted in the table row
  // itself at the end.
  gasstand::METER_RECORD& record = table_->Records[row];
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Изменение номера счетчика";
  ask.text = "Введите новый номер...";
  ask.value = gasstand::FormatGasMeterSerial(record.Serial);
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  // The year and the number, each a whole number of its field: anything
  // else is refused with its range and nothing is sent.
  const std::string typed = answer.value;
  // Splits at the first dash: "12-345" gives year 12 and number 345. Without a dash the whole
  // input is taken as the number and the year text is empty. A second dash stays in the number
  // text, which then is no whole number.
  const size_t dash = typed.find('-');
  const std::string year_text = dash == std::string::npos ? std::string() : typed.substr(0, dash);
  const std::string number_text = dash == std::string::npos ? typed : typed.substr(dash + 1);
  const auto year = foundation::ReadFieldInteger(year_text, 0, 255, false);
  const auto number = foundation::ReadFieldInteger(number_text, 0, 65535, false);
  if (!year || !number) {
    foundation::MessageBoxText(!year ? foundation::FieldRangeMessage(year_text, 0, 255, 0)
                                     : foundation::FieldRangeMessage(number_text, 0, 65535, 0),
                               MB_OK | MB_ICONWARNING);
    return;
  }
  // The year takes bits 16 to 23 and the number the low 16 bits, so 12-345 becomes 12 * 65536 +
  // 345 = 786777. The ranges checked above keep the two fields from overlapping.
  const uint32_t serial = static_cast<uint32_t>(*year) << 16 | static_cast<uint32_t>(*number);
  // Confirming the unchanged number costs no radio task.
  if (serial == record.Serial) return;
  radio::RadioTaskQueue* queue = options_.tasks ? options_.tasks() : nullptr;
  if (!queue) return;
  queue->QueueIrbasSerialChange(record.Info, record.Serial, serial, radio::ClearRetransAddr());
  // Serial keeps the old number here; the new one is only noted beside it, and only once the
  // change has been queued. The repaint lets the list draw from the updated record.
  record.ReplacementSerial = serial;
  StringGridCnt->viewport()->update();
}

// Ends a drag at a screen point. The drag state is copied and cleared first, so each early return
// below leaves no drag behind. The ramp grids are tested before the pages: a point over a grid
// also lies inside its page, and testing the page first would take the meter off the ramp instead
// of placing it.
void TIrbasStend::DropAt(const QPoint& global) {
  const gasstand::DragSource source = drag_source_;
  const uint32_t serial = drag_serial_;
  drag_source_ = gasstand::DragSource::None;
  dragging_ = false;
  if (source == gasstand::DragSource::None) return;
  for (int ramp = 1; ramp <= 2; ++ramp) {
    QTableWidget* grid = ramp == 1 ? StringGrid1 : StringGrid2;
    if (!Contains(grid->viewport(), global)) continue;
    const int n = grid->rowAt(grid->viewport()->mapFromGlobal(global).y());
    // Below the last row rowAt gives -1. The drop then ends without effect, since falling through
    // to the page test would remove the meter from the ramp.
    if (n < 0 || n > 7) return;
    gasstand::DropOnRamp(*places_, ramp, source, serial, n);
    // Keeps the operator's column; a grid without a current cell gets column 1.
    grid->setCurrentCell(n, grid->currentColumn() < 0 ? 1 : grid->currentColumn());
    return;
  }
  // The heard list or a ramp page outside its grid: off the ramp.
  if (Contains(StringGridCnt->viewport(), global) ||
      (source == gasstand::DragSource::Ramp1 && Contains(TabSheetRampa1, global)) ||
      (source == gasstand::DragSource::Ramp2 && Contains(TabSheetRampa2, global)))
    gasstand::DropOffRamp(*places_, source, serial);
}

// Follows a drag through press, move and release on the three viewports. A press records the
// source, serial and start point, a move past the threshold sets dragging_, and the release hands
// over to DropAt. Mouse events are only observed: false is returned for them, so the tables go on
// handling selection and double clicks themselves.
bool TIrbasStend::eventFilter(QObject* watched, QEvent* event) {
  // Entering the ambient temperature or clicking the reminder acknowledges
  // the ambient values.
  if ((watched == EditTemperature && event->type() == QEvent::FocusIn) ||
      (watched == LabelUserData && event->type() == QEvent::MouseButtonPress))
    AcknowledgeReminder();
  const bool list = watched == StringGridCnt->viewport();
  const bool ramp1 = watched == StringGrid1->viewport();
  const bool ramp2 = watched == StringGrid2->viewport();
  if (!list && !ramp1 && !ramp2) return QWidget::eventFilter(watched, event);
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return QWidget::eventFilter(watched, event);
  // Screen coordinates, because a drag begins in one widget and may end over another.
  const QPoint global = mouse->globalPosition().toPoint();
  if (event->type() == QEvent::MouseButtonPress) {
    // Each press starts afresh, so a drag whose release never arrived cannot carry its serial into
    // this one.
    drag_source_ = gasstand::DragSource::None;
    dragging_ = false;
    if (mouse->button() != Qt::LeftButton) return false;
    auto* grid = list ? StringGridCnt : (ramp1 ? StringGrid1 : StringGrid2);
    const int row = grid->rowAt(mouse->position().toPoint().y());
    uint32_t serial = 0;
    // On a ramp grid a press with Ctrl held starts no drag; on the heard list the modifier makes
    // no difference.
    if (list) {
      if (row >= 0 && row < gasstand::CountMeterRecords(*table_)) serial = table_->Records[row].Serial;
    } else if (!(mouse->modifiers() & Qt::ControlModifier) && row >= 0 && row <= 7) {
      serial = places_->Place(ramp1 ? 1 : 2, row).Serial;
    }
    // Serial 0 means an empty place or no record under the pointer. The source then stays None and
    // the following moves are ignored.
    if (serial != 0) {
      drag_source_ = list ? gasstand::DragSource::MeterTable
                          : (ramp1 ? gasstand::DragSource::Ramp1 : gasstand::DragSource::Ramp2);
      drag_serial_ = serial;
      drag_start_ = global;
    }
    return false;
  }
  // The distance is the sum of both axes: with a threshold of 10, a move of 6 across and 4 down
  // already starts the drag.
  if (event->type() == QEvent::MouseMove && drag_source_ != gasstand::DragSource::None &&
      (mouse->buttons() & Qt::LeftButton) &&
      (global - drag_start_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    // Without dragging_ the release was a plain click and no meter moves, but the source noted at
    // the press still has to be cleared.
    if (dragging_) DropAt(global);
    drag_source_ = gasstand::DragSource::None;
    dragging_ = false;
  }
  return false;
}

}  // namespace gasstand_ui
