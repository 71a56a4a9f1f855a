/*
 * Shows a site's legends in a three-column grid, takes edits into a list in memory, and saves that
 * list or sends one legend to the controller. The constructor loads the list and FillGrid draws
 * it; an edited cell comes through itemChanged to CommitRow, which checks the row and updates the
 * list. Saving and writing therefore read the list and not the grid. While filling_ is set, the
 * window's own changes to cells are not taken for edits. Lengths and sizes noted at opening let
 * PositionsKept tell whether the controller's layout still matches.
 */
#include "editors/ui/legends_editor_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editors/editor_site_access.h"
#include "editors/legends_editing.h"
#include "editors/ui/site_editor_widgets.h"
#include "foundation/message_log.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/site_list.h"

// The order matters: widgets and signals come first, then the files are read, then the opening
// sizes are noted, and only then is the grid filled. itemChanged is already connected when
// FillGrid runs, so filling relies on filling_ to hold CommitRow off.
TLegEditForm::TLegEditForm(QWidget* owner, bool ok_visible, int level, int site_index)
    : QWidget(owner, Qt::Window),
      site_index_(site_index),
      level_(level),
      table_(std::make_unique<TZVDList>(256)),
      channels_(std::make_unique<TChannelList>(300)),
      legends_(std::make_unique<TLegendList>(300)) {
  setObjectName(QStringLiteral("TLegEditForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Легенды"));
  resize(560, 480);

  GroupBox = new QGroupBox(this);
  GroupBox->setObjectName(QStringLiteral("GroupBox"));
  Grid = new QTableWidget(0, 3, GroupBox);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setHorizontalHeaderLabels({QString::fromUtf8("Устр."), QString::fromUtf8("Канал"), QString::fromUtf8("Строка")});
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setColumnWidth(0, 60);
  Grid->setColumnWidth(1, 60);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setItemDelegate(new editors::DigitCellDelegate({0, 1}, Grid));
  foundation::KeepColumnsFitted(Grid);
  // Every legend whole: the window widens to the longest text rather than
  // cut it at the grid's edge.
  foundation::KeepColumnsInView(Grid);
  auto* group_layout = new QVBoxLayout(GroupBox);
  group_layout->addWidget(Grid);

  AddButton = editors::NewButton("AddButton", "Добавить", nullptr, this);
  DeleteButton = editors::NewButton("DeleteButton", "Удалить", nullptr, this);
  WriteButton = editors::NewButton("WriteButton", "Записать", nullptr, this);
  OkButton = editors::NewButton("OkButton", "О&К", nullptr, this);
  CancelButton = editors::NewButton("CancelButton", "О&тменить", nullptr, this);
  TextButton = editors::NewButton("TextButton", "В виде текста...", nullptr, this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {AddButton, DeleteButton, WriteButton, TextButton}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox, 1);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar);

  connect(AddButton, &QPushButton::clicked, this, &TLegEditForm::AddClick);
  connect(DeleteButton, &QPushButton::clicked, this, &TLegEditForm::DeleteClick);
  connect(WriteButton, &QPushButton::clicked, this, &TLegEditForm::WriteClick);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &TLegEditForm::CancelClick);
  connect(TextButton, &QPushButton::clicked, this, &TLegEditForm::TextClick);
  connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { CommitRow(item->row()); });

  // The site's current table, and the legends of the chosen level.
  const std::string cfg_path = GetObjectFilePath(site_index_, "object.cfg", 0);
  // A file with a damaged number is refused: its text names the file and the line.
  std::string cfg_refusal;
  // A failure here is reported and the window opens all the same; Write and OK depend on the
  // refusal of the legends, not on this one. The joined "\n" text is a temporary that lives until
  // the call ends, so its c_str() is valid for the message.
  if (!ReadObjectCfg(cfg_path, table_.get(), channels_.get(), nullptr, &cfg_refusal))
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)%s", cfg_path.c_str(),
                     cfg_refusal.empty() ? "" : ("\n" + cfg_refusal).c_str());
  path_ = GetObjectFilePath(site_index_, "object.leg", level_);
  // A file with a damaged row or channel is refused naming its line: it is
  // neither saved over nor written into the controller from this window.
  std::string legends_refusal;
  if (!legends_->LoadFromFile(path_, &legends_refusal)) {
    ShowErrorMessage("Ошибка загрузки легенд ! (%s)%s", path_.c_str(),
                     legends_refusal.empty() ? "" : ("\n" + legends_refusal).c_str());
    // Whatever was read before the failure is dropped, and one empty legend for device 0, channel
    // 0 takes its place, so the grid has a row to show.
    legends_->Clear();
    legends_->SetLegend(SLegend(0, 0, std::string()));
  }
  // Loading and the stand-by legend above must not count as edits, since OkClick and CancelClick
  // decide by this flag whether there is anything to save.
  legends_->SetModified(false);
  // Taken before any edit can happen; index i here is matched with index i of the list in
  // PositionsKept.
  for (int i = 0; i < legends_->count(); ++i) {
    opening_lengths_.push_back(static_cast<int>(legends_->at(i).TextLength()));
    opening_sizes_.push_back(legends_->at(i).PackedSize(true));
  }
  FillGrid();
  // The connection is looked at only once, at opening, which is why WriteClick tests
  // CurrentConnection again. A load that fails without a refusal text leaves this button and OK
  // available.
  WriteButton->setEnabled(legends_refusal.empty() && editors::IsControllerConnected());
  const std::string caption = editors::LegendsCaption(level_, editors::SiteName(site_index_));
  setWindowTitle(QString::fromStdString(caption));
  LogOperator("%s", caption.c_str());
  OkButton->setVisible(ok_visible && legends_refusal.empty());
  LoadFormParams(this);
  editors::FollowMainStatus(this, StatusBar);
}

// Defined here, where the list types are complete: the header only declares them, and unique_ptr
// needs the full type to delete its object.
TLegEditForm::~TLegEditForm() = default;

// Runs however the window is closed, so its parameters are stored after OK, Cancel and the title
// bar's button alike.
void TLegEditForm::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QWidget::closeEvent(event);
}

void TLegEditForm::FillGrid() {
  // setItem emits itemChanged, and without the flag CommitRow would run on rows whose cells are
  // only partly there.
  filling_ = true;
  Grid->setRowCount(legends_->count());
  for (int i = 0; i < legends_->count(); ++i) {
    const SLegend& legend = legends_->at(i);
    Grid->setItem(i, 0, new QTableWidgetItem(QString::number(legend.row)));
    Grid->setItem(i, 1, new QTableWidgetItem(QString::number(legend.channel)));
    // The length is passed explicitly, so the conversion does not depend on a terminating zero in
    // the text field.
    Grid->setItem(i, 2, new QTableWidgetItem(QString::fromStdString(cp::Cp1251ToUtf8(
                            std::string_view(legend.text, legend.TextLength())))));
  }
  filling_ = false;
  // The columns are measured after the rows are in place, so that the new texts count.
  foundation::FitColumnsNow(Grid);
  foundation::FitColumnsInViewNow(Grid);
  UpdateGroupCaption();
}

// Computed anew from the list, so it has to be called after the list changes; FillGrid and
// CommitRow both do so.
void TLegEditForm::UpdateGroupCaption() {
  GroupBox->setTitle(QString::fromStdString(editors::LegendsGroupCaption(*legends_)));
}

// Reads the whole row from the grid, whichever cell changed, and replaces the stored legend only
// when both numbers and the text pass. A refused number leaves the list as it was.
void TLegEditForm::CommitRow(int row) {
  if (filling_ || row < 0 || row >= legends_->count()) return;
  auto cell = [this, row](int column) {
    const QTableWidgetItem* item = Grid->item(row, column);
    return item ? item->text() : QString();
  };
  // A row or channel number the legend cannot hold is refused with the
  // range and the row shows the stored legend again.
  const std::optional<uint8_t> device = editors::CellByte(cell(0));
  // Both numbers must fit a byte, so 255 can be stored and 300 cannot.
  const std::optional<uint8_t> channel = editors::CellByte(cell(1));
  if (!device || !channel) {
    // Copied before the cells are reset below, because cell() reads the grid as it is at that
    // moment. When both numbers are bad, the device is the one reported.
    const QString refused = !device ? cell(0) : cell(1);
    // setText emits itemChanged again; the flag stops CommitRow from entering itself for the
    // half-restored row.
    filling_ = true;
    const SLegend& stored = legends_->at(row);
    if (QTableWidgetItem* item = Grid->item(row, 0)) item->setText(QString::number(stored.row));
    if (QTableWidgetItem* item = Grid->item(row, 1)) item->setText(QString::number(stored.channel));
    filling_ = false;
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    ShowErrorMessage("%s", editors::CellByteRefusal(refused).c_str());
    return;
  }
  const std::string typed = cell(2).toStdString();
  const std::string storable = editors::StorableLegendText(typed);
  // The cell is rewritten when the text had to be changed, so the grid shows what will really be
  // stored.
  if (storable != typed) {
    filling_ = true;
    Grid->item(row, 2)->setText(QString::fromStdString(storable));
    filling_ = false;
  }
  // The limit is applied after the conversion to the one-byte code page, where a Cyrillic letter
  // takes one byte instead of the two it has in UTF-8. Cutting the UTF-8 text would lose letters
  // too early and could split one; the cut also bounds the memcpy below.
  std::string text = cp::Utf8ToCp1251(storable);
  if (text.size() > SLegend::kMaxText) text.resize(SLegend::kMaxText);
  SLegend legend;
  legend.row = *device;
  legend.channel = *channel;
  std::memcpy(legend.text, text.data(), text.size());
  const SLegend& stored = legends_->at(row);
  // An edit that ends on the same values does not reach ReplaceAt.
  if (legend.row != stored.row || legend.channel != stored.channel ||
      std::string_view(legend.text) != std::string_view(stored.text, stored.TextLength())) {
    legends_->ReplaceAt(row, legend);
  }
  UpdateGroupCaption();
}

// A row outside the grid is ignored, so callers may pass rowCount() - 1 even for an empty grid,
// where it is -1. The current cell is set to the text column, and WriteClick takes its legend from
// the current row.
void TLegEditForm::SelectRow(int row) {
  if (row < 0 || row >= Grid->rowCount()) return;
  Grid->setCurrentCell(row, 2);
  Grid->selectRow(row);
}

// Worked out afresh at each call: a text that grows from 5 to 6 characters makes it false, and
// cutting it back to the old length and packed size makes it true again. An added or deleted
// legend makes it false for good, even if the count returns to its old value, because nothing sets
// length_check_ again.
bool TLegEditForm::PositionsKept() const {
  if (!length_check_ || static_cast<size_t>(legends_->count()) != opening_lengths_.size()) return false;
  for (int i = 0; i < legends_->count(); ++i) {
    if (static_cast<int>(legends_->at(i).TextLength()) != opening_lengths_[static_cast<size_t>(i)] ||
        legends_->at(i).PackedSize(true) != opening_sizes_[static_cast<size_t>(i)]) {
      return false;
    }
  }
  return true;
}

// The new legend starts as device 0, channel 255 with no text, for the user to fill in.
void TLegEditForm::AddClick() {
  legends_->SetLegend(SLegend(0, 255, std::string()));
  FillGrid();
  SelectRow(Grid->rowCount() - 1);
  length_check_ = false;
}

// Removes the last legend of the list, whichever row is selected.
void TLegEditForm::DeleteClick() {
  legends_->DeleteAt(legends_->count() - 1);
  FillGrid();
  SelectRow(Grid->rowCount() - 1);
  length_check_ = false;
}

void TLegEditForm::WriteClick() {
  const int index = Grid->currentRow();
  if (!CurrentConnection || index < 0 || index >= legends_->count()) return;
  // The window takes no input during the write, so the list cannot be edited from it while the
  // legend is being sent.
  setEnabled(false);
  editors::WriteLegendInPlace(*CurrentConnection, *legends_, index, PositionsKept(),
                              editors::SiteName(site_index_));
  setEnabled(true);
}

// Writes only a modified list; otherwise it just logs and closes, so confirming an unedited
// roll-back copy does not make it the current file.
bool TLegEditForm::OkClick() {
  const std::string site_name = editors::SiteName(site_index_);
  if (legends_->IsModified()) {
    // Level 0 whatever level was opened: edits made to a roll-back copy are saved as the current
    // file, while path_ still names the copy.
    const std::string current = GetObjectFilePath(site_index_, "object.leg", 0);
    const services::FileSave saved =
        current.empty() ? services::FileSave{}
                        : services::SaveUserFile(current, [this](const std::string& p) { return legends_->SaveToFile(p); });
    if (!saved.ok) {
      ShowErrorMessage("Ошибка записи легенд в %s !\n%s", current.c_str(), saved.reason.c_str());
      return false;
    }
    LogOperator("Изменение легенд объекта: %s", site_name.c_str());
  } else {
    LogOperator("Выход из редактора легенд объекта \"%s\" без изменений.", site_name.c_str());
  }
  close();
  return true;
}

// Answering yes hands over to OkClick, so a failed save keeps the window open with the edits.
void TLegEditForm::CancelClick() {
  if (legends_->IsModified() && AskYesNo("%s", "Легенды объекта изменились, сохранить их ?")) {
    OkClick();
    return;
  }
  LogOperator("Выход из редактора легенд объекта \"%s\" без изменений.", editors::SiteName(site_index_).c_str());
  close();
}

void TLegEditForm::TextClick() {
  // Copied first, because OkClick closes the window and closing deletes it. The text editor starts
  // only when OkClick succeeded, so edits that could not be saved stay on screen.
  const std::string path = path_;
  if (OkClick()) editors::OpenInTextEditor(path);
}
