/*
 * Shows the register block of one module as a table of channels with a panel of labels, and keeps
 * a list of such windows. SetRegisters() stores a block and redraws everything, while
 * UpdateRegisters() compares the new block with the stored one and rewrites the parts whose
 * registers changed. The writers read only the stored block, so it has to be updated before they
 * are called. The context menu passes the selected channel to the open_graph and open_test
 * callbacks, exports the table, or switches on two extra columns. A closing window saves its
 * parameters, reports through on_close and deletes itself later.
 */
#include "gas/ui/kio_registers_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"

namespace gas_ui {

namespace {
// Counts the heading as row 0, so the channels are rows 1 to 12, while the table widget itself has
// one row less.
constexpr int kRows = 13;
// The last two columns exist only while the debug item of the menu is checked.
constexpr const char* kHeaders[8] = {"№",           "  Состояние канала  ", "Концентрация ,%", "Напряжение ,В",
                                     "Ток ,мА",     "  Информация  ",       "Ток утечки ,мА",  "Ток отв. ,мА"};
bool Off(const gas::KioBlock& b, int i) { return (gas::KioFlags(b, i) & 0x01) != 0; }
// Any of the flag bits 1 to 3 makes the concentration and voltage cells show a dash instead of a
// number.
bool Broken(const gas::KioBlock& b, int i) { return (gas::KioFlags(b, i) & 0x0E) != 0; }
const char* Operated(bool on) { return on ? "СРАБАТЫВАНИЕ" : "Норма"; }
// A reading with `decimals` places, rounded on the value as it reads in
// decimal (15.195 V shows 15.20, not the 15.19 of its nearest float), with
// the user's separator.
std::string KioCellNumber(double value, int decimals) {
  std::string text = foundation::FormatFixedPoint(value, decimals);
  std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
  return text;
}
}  // namespace

// The order of the tests is the priority: a channel switched off hides an alarm, and an alarm
// hides a fault. The last mask covers bits 0 to 12 of the channel's register, so once the first
// two tests fail, 0x0010 gives the fault colour and 0x2000 alone the normal one.
uint32_t KioRowColour(const gas::KioBlock& block, int channel) {
  if (Off(block, channel)) return kKioRowOff;
  if (gas::KioFlags(block, channel) & 0xC0) return kKioRowAlarm;
  if (block[static_cast<size_t>(channel)] & 0x1FFF) return kKioRowFault;
  return kKioRowNormal;
}

TFrameKioRegs::TFrameKioRegs(QWidget* parent) : QWidget(parent) {
  setObjectName("FrameKioRegs1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(kRows - 1, 6, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setStyleSheet("QTableWidget { background: silver; selection-background-color: blue; }");
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int c = 0; c < 6; ++c) StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(foundation::U(kHeaders[c])));
  for (int r = 1; r < kRows; ++r) SetCell(0, r, std::to_string(r));
  StringGrid1->setColumnWidth(0, 32);
  layout->addWidget(StringGrid1, 1);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  auto* grid = new QGridLayout(panel);
  // Each pair takes two grid columns, the caption and then the value: col 1 fills columns 2 and 3.
  // The returned value label is what WriteLabels() later changes.
  const auto pair = [&](int row, int col, const char* caption, const char* name, const char* initial) {
    grid->addWidget(new QLabel(foundation::U(caption), panel), row, col * 2);
    auto* l = new QLabel(foundation::U(initial), panel);
    l->setObjectName(name);
    grid->addWidget(l, row, col * 2 + 1);
    return l;
  };
  LabelAdr = pair(0, 0, "Адрес: ", "LabelAdr", "000");
  LabelSerNum = pair(1, 0, "Сер.номер:", "LabelSerNum", "00-000000");
  LabelPO = pair(2, 0, "Версия ПО:", "LabelPO", "---");
  LabelKS = pair(3, 0, "КС ПО:", "LabelKS", "---");
  LabelID = pair(0, 1, "ID платы:", "LabelID", "---");
  LabelBlk = pair(1, 1, "Блокировка:", "LabelBlk", "НЕТ");
  LabelOhr = pair(2, 1, "Охрана:", "LabelOhr", "Срабатывание");
  LabelQuality = pair(3, 1, "Кач. связи:", "LabelQuality", "---");
  LabelX15 = pair(0, 2, "Реле \"Тревога\" X15: ", "LabelX15", "Срабатывание");
  LabelX16 = pair(1, 2, "Реле \"Неисправность\" X16: ", "LabelX16", "Норма");
  LabelX17 = pair(2, 2, "Реле \"Блокировка\" X17: ", "LabelX17", "Норма");
  layout->addWidget(panel);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [this](const char* name, const char* caption, std::function<void()> run) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  // The number is the first graph index of the series, to which MenuItem() adds the selected
  // channel. The values must agree with the index ranges of the graph windows.
  item("pmGraph", "График концентрации метана в канале", [this] { MenuItem(0, false); });
  item("N3", "График напряжения в канале", [this] { MenuItem(12, false); });
  item("N4", "График тока в канале", [this] { MenuItem(24, false); });
  item("pmPoverka", "Поверка", [this] { MenuItem(0, true); });
  PopupMenu1->addSeparator();
  item("pmToText", "Экспорт в текстовый файл", [this] { ExportGridToFile(window(), StringGrid1, false); });
  item("pmToCsv", "Экспорт в CSV - файл для Microsoft Excel и Open Office",
       [this] { ExportGridToFile(window(), StringGrid1, true); });
  item("pmToExcel", "Экспорт в Microsoft Ecxel", [this] { ExportGridToExcel(window(), StringGrid1, ""); });
  PopupMenu1->addSeparator();
  // Triggering the item toggles its check mark first, so AutoSizeColumns() already sees the new
  // state and adds or removes the extra columns.
  pmDebug = item("pmDebug", "Отладочная информация", [this] { AutoSizeColumns(); });
  pmDebug->setCheckable(true);
  // The position arrives in viewport coordinates, so it is the viewport that maps it to the
  // screen.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
}

// Row r of the table is grid row r - 1 (the header row is the table's own).
void TFrameKioRegs::SetCell(int column, int row, const std::string& text) {
  // Writes to a column that is not shown are dropped, which lets the leak and tap writers run
  // without asking for the debug state. AutoSizeColumns() fills those columns from the stored
  // block when they appear.
  if (column >= StringGrid1->columnCount()) return;
  QTableWidgetItem* item = StringGrid1->item(row - 1, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    StringGrid1->setItem(row - 1, column, item);
  }
  item->setText(foundation::U(text));
}

std::string TFrameKioRegs::Cell(int column, int row) const {
  // Row 0 reads the heading, so that the width calculation can treat it like any other row.
  if (row == 0) {
    const QTableWidgetItem* h = StringGrid1->horizontalHeaderItem(column);
    return h ? h->text().toStdString() : std::string();
  }
  const QTableWidgetItem* item = StringGrid1->item(row - 1, column);
  return item ? item->text().toStdString() : std::string();
}

void TFrameKioRegs::PaintRow(int i) {
  const uint32_t c = KioRowColour(block_, i);
  // The colour is packed as red, green, blue from the high byte down: 0xFF8000 would give 255,
  // 128, 0.
  const QColor colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  // Starts at 1 to leave the channel number in the table's own colours. Missing cells are created
  // first, since a colour can only be set on an existing item.
  for (int col = 1; col < StringGrid1->columnCount(); ++col) {
    if (StringGrid1->item(i, col) == nullptr) SetCell(col, i + 1, "");
    StringGrid1->item(i, col)->setBackground(colour);
    StringGrid1->item(i, col)->setForeground(Qt::black);
  }
}

// Takes a channel counted from 0, as the other writers do; SetCell() wants the table row, hence i
// + 1. The row is repainted here because its colour depends on the state.
void TFrameKioRegs::WriteState(int i) {
  const std::string text = Off(block_, i) ? std::string("ВЫКЛЮЧЕН") : gas::KioStateText(block_, i);
  SetCell(1, i + 1, text);
  PaintRow(i);
}
// Off gives an empty cell and a broken channel a dash, so an old number cannot be mistaken for a
// reading.
void TFrameKioRegs::WriteConcentration(int i) {
  if (Off(block_, i)) return SetCell(2, i + 1, "");
  SetCell(2, i + 1, Broken(block_, i) ? "-" : KioCellNumber(gas::KioConcentration(block_, i), 2));
}
void TFrameKioRegs::WriteVoltage(int i) {
  if (Off(block_, i)) return SetCell(3, i + 1, "");
  SetCell(3, i + 1, Broken(block_, i) ? "-" : KioCellNumber(gas::KioVoltage(block_, i), 2));
}
// Unlike concentration and voltage, the current is shown for a broken channel too.
void TFrameKioRegs::WriteCurrent(int i) {
  SetCell(4, i + 1, Off(block_, i) ? "" : KioCellNumber(gas::KioCurrent(block_, i), 1));
}
void TFrameKioRegs::WriteLeak(int i) {
  SetCell(6, i + 1, Off(block_, i) ? "" : KioCellNumber(gas::KioLeakCurrent(block_, i), 1));
}
void TFrameKioRegs::WriteTap(int i) {
  SetCell(7, i + 1, Off(block_, i) ? "" : KioCellNumber(gas::KioTapCurrent(block_, i), 1));
}
void TFrameKioRegs::WriteRow(int i) {
  // The state goes first: it creates and colours the cells of the row, and the writers after it
  // change only their text.
  WriteState(i);
  WriteConcentration(i);
  WriteVoltage(i);
  WriteCurrent(i);
  WriteLeak(i);
  WriteTap(i);
}

void TFrameKioRegs::WriteLabels() {
  // Tests one bit of one register: with 0x4000 in register 48, bit(48, 14) is true and the label
  // reads "ДА".
  const auto bit = [this](int reg, int b) { return ((block_[static_cast<size_t>(reg)] >> b) & 1) != 0; };
  LabelAdr->setText(gas::KioAddressValid(block_) ? QString::number(gas::KioAddressOf(block_)) : QString("---"));
  LabelSerNum->setText(foundation::U(gas::KioSerialText(gas::KioSerialOf(block_))));
  LabelPO->setText(foundation::U(gas::KioVersionText(block_)));
  LabelKS->setText(foundation::U(gas::KioChecksumText(block_)));
  LabelID->setText(QString::number(block_[gas::kKioRegBoard]));
  LabelBlk->setText(foundation::U(bit(48, 14) ? "ДА" : "НЕТ"));
  LabelOhr->setText(foundation::U(bit(50, 12) ? "Срабатывание" : "Норма"));
  LabelX15->setText(foundation::U(Operated(bit(51, 0))));
  LabelX16->setText(foundation::U(Operated(bit(51, 1))));
  LabelX17->setText(foundation::U(Operated(bit(51, 2))));
}

void TFrameKioRegs::SetRegisters(const gas::KioBlock& block) {
  // Stored before any writer runs, since they take their values from block_ and not from the
  // argument.
  block_ = block;
  for (int i = 0; i < gas::kKioChannels; ++i) WriteRow(i);
  WriteLabels();
  AutoSizeColumns();
  StringGrid1->viewport()->update();
}

void TFrameKioRegs::UpdateRegisters(const gas::KioBlock& block) {
  bool other = false;
  // Compares one register and copies it at once, so the writer called next already sees the new
  // value. A second call for the same register returns false.
  const auto changed = [&](size_t reg) {
    if (block_[reg] == block[reg]) return false;
    block_[reg] = block[reg];
    return true;
  };
  for (int i = 0; i < gas::kKioChannels; ++i) {
    const size_t u = static_cast<size_t>(i);
    if (changed(u)) {
      other = true;
      WriteState(i);
      // The concentration cell depends on the channel's state as well as on its own register, so
      // it is rewritten here too.
      WriteConcentration(i);
      // A channel that is now off must lose its readings even if their own registers did not
      // change.
      if (Off(block_, i)) {
        WriteVoltage(i);
        WriteCurrent(i);
        WriteLeak(i);
        WriteTap(i);
      }
    }
    // From here each group holds one register per channel: for channel index 2 these are registers
    // 14, 26, 38, 54 and 66.
    if (changed(12 + u)) other = true, WriteConcentration(i);
    if (changed(24 + u)) other = true, WriteVoltage(i);
    if (changed(36 + u)) other = true, WriteCurrent(i);
    if (changed(52 + u)) other = true, WriteLeak(i);
    if (changed(64 + u)) other = true, WriteTap(i);
  }
  const size_t labels[] = {51, 76, 82, 81, 83, 48, 50};
  bool label_changed = false;
  // Only compares and does not copy, so the differences are still there for the serial number test
  // below.
  for (size_t reg : labels) label_changed |= block_[reg] != block[reg];
  bool serial_changed = false;
  for (size_t reg = 77; reg <= 80; ++reg) serial_changed |= block_[reg] != block[reg];
  // Takes over the registers that were not copied one by one. It must come after the comparisons,
  // which need the old values, and before WriteLabels(), which needs the new ones.
  block_ = block;
  if (label_changed || serial_changed) WriteLabels();
  // A change in registers 77 to 80 alone rewrites the labels but does not measure the columns
  // again.
  other |= label_changed;
  if (other) {
    AutoSizeColumns();
    StringGrid1->viewport()->update();
  }
}

void TFrameKioRegs::SetLinkQuality(double q) {
  // Repeated equal values end here, so quality_updates counts changes and not calls.
  if (q == quality_) return;
  quality_ = q;
  ++quality_updates;
  LabelQuality->setText(foundation::U(KioCellNumber(q, 1) + " %"));
}

void TFrameKioRegs::SetInfoText(const std::string& text_cp1251) {
  info_.SetText(text_cp1251);
  // The information keys count channels from 1, like the table rows. The text is kept in code page
  // 1251 and converted only for display.
  for (int i = 0; i < gas::kKioChannels; ++i)
    SetCell(5, i + 1, cp::Cp1251ToUtf8(info_.GetValue(gas::KioInfoKey(i + 1))));
  AutoSizeColumns();
}

// Brings the number of columns in line with the debug item and then fits each width to its longest
// text. It is called after each change of contents, so the table follows the menu item without
// further calls.
void TFrameKioRegs::AutoSizeColumns() {
  const int columns = pmDebug->isChecked() ? 8 : 6;
  if (StringGrid1->columnCount() != columns) {
    const int old = StringGrid1->columnCount();
    // The count has to grow before the cells are written, because SetCell() ignores columns beyond
    // it. When it shrinks, the loop below does nothing.
    StringGrid1->setColumnCount(columns);
    for (int c = old; c < columns; ++c) {
      StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(foundation::U(kHeaders[c])));
      for (int i = 0; i < gas::kKioChannels; ++i) {
        if (c == 6) WriteLeak(i);
        if (c == 7) WriteTap(i);
        PaintRow(i);
      }
    }
  }
  QFont font = StringGrid1->font();
  font.setPointSize(10);
  const QFontMetrics m(font);
  // Column 0 keeps its fixed width. The others are measured over the heading and all channels,
  // with two spaces added as a margin.
  for (int c = 1; c < columns; ++c) {
    int width = 0;
    for (int r = 0; r < kRows; ++r) width = std::max(width, m.horizontalAdvance(foundation::U(Cell(c, r) + "  ")));
    StringGrid1->setColumnWidth(c, width);
  }
}

void TFrameKioRegs::MenuItem(int tag_series, bool test) {
  // currentRow() is -1 when nothing is selected, which becomes 0 and is refused below.
  const int row = StringGrid1->currentRow() + 1;
  if (row < 1 || row > gas::kKioChannels || !gas::KioAddressValid(block_)) return;
  const int address = gas::KioAddressOf(block_);
  if (test) {
    if (open_test) open_test(address, row - 1);
  } else if (open_graph) {
    // The graph index is the start of the series plus the channel from 0: the current of the third
    // row is 24 + 3 - 1 = 26. The test callback gets the plain channel, 2 for the same row.
    open_graph(address, tag_series + row - 1);
  }
}

// ---------------------------------------------------------------- window

TFormKioRegs::TFormKioRegs(QWidget* owner, int address)
    // A window of its own on the taskbar with only the system menu and
    // the close button in its title.
    : ormix_dialog(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      address_(address),
      tag_(address * 256 + 255) {
  // The tag set above ends in 255, while a graph window's tag is address * 256 plus an index of at
  // most 36, so the two kinds cannot share a tag.
  setObjectName("FormKioRegs");
  resize(765, 375);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FrameKioRegs1 = new TFrameKioRegs(this);
  layout->addWidget(FrameKioRegs1);
  // Comes after resize(), which would otherwise override any size set by the stored parameters.
  LoadFormParams(this);
}

void TFormKioRegs::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormKioRegs::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  // The handler still gets a living window here, and deleteLater() keeps it alive until CloseAt()
  // has returned from close().
  if (on_close) on_close(this);
  event->accept();
  deleteLater();
}

// ---------------------------------------------------------------- list

TFormKioRegs* FORMS_KIOREGS_LIST::Get(int index) const {
  // An index outside the list gives null, which CloseAt() relies on.
  if (index < 0 || index >= Count()) return nullptr;
  return windows_[static_cast<size_t>(index)];
}

TFormKioRegs* FORMS_KIOREGS_LIST::FindByAddress(int address) const {
  for (TFormKioRegs* w : windows_)
    if (w->address() == address) return w;
  return nullptr;
}

// Does nothing for a window that is no longer listed, so on_close and CloseAt() may both call it
// for the same window. It does not delete the window.
void FORMS_KIOREGS_LIST::Remove(TFormKioRegs* window) {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) windows_.erase(it);
}

// A window leaves the list while it closes; one that does not is taken off
// here so that the loops end.
void FORMS_KIOREGS_LIST::CloseAt(int index) {
  TFormKioRegs* w = Get(index);
  if (w == nullptr) return;
  w->close();
  Remove(w);
}

void FORMS_KIOREGS_LIST::CloseAll() {
  while (!windows_.empty()) CloseAt(0);
}

// Closes the first match only and returns at once, because closing shortens the list and shifts
// the indices the loop is using.
void FORMS_KIOREGS_LIST::CloseByAddress(int address) {
  for (int i = 0; i < Count(); ++i)
    if (Get(i)->address() == address) return CloseAt(i);
}

}  // namespace gas_ui
