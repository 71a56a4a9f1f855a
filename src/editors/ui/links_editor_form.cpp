/*
 * Shows a site's links as rows of five byte values, with the two ends of the selected link
 * described in words below. The constructor loads the links, the equipment table and the legends;
 * the last two serve only for the descriptions. An edited cell goes through CommitRow into the
 * list, and selecting a cell goes through RowSelected to the labels. Toggling, writing and saving
 * work on the list, after which ShowRow redraws a row where needed. A grid row and a list index
 * are the same number, so the two must grow together.
 */
#include "editors/ui/links_editor_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editors/editor_site_access.h"
#include "editors/links_editing.h"
#include "editors/ui/site_editor_widgets.h"
#include "foundation/message_log.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/trace_list.h"

namespace {

// The grid's columns in the order of the file's fields.
uint8_t& Field(STrace& link, int column) {
  // Returns a reference, so ShowRow reads and CommitRow writes through the same mapping. Columns 0
  // to 3 are the two ends; column 4 falls to the default and is the length.
  switch (column) {
    case 0: return link.device1;
    case 1: return link.channel1;
    case 2: return link.device2;
    case 3: return link.channel2;
    default: return link.length;
  }
}

}  // namespace

// Signals are connected before the files are read, so CommitRow and RowSelected must cope with
// being called early: both check the row against the list. The table and legends have to be loaded
// before the first cell is selected at the end.
TTraceEditForm::TTraceEditForm(QWidget* owner, bool ok_visible, int level, int site_index)
    : QWidget(owner, Qt::Window),
      site_index_(site_index),
      level_(level),
      table_(std::make_unique<TZVDList>(256)),
      channels_(std::make_unique<TChannelList>(300)),
      legends_(std::make_unique<TLegendList>(300)),
      links_(std::make_unique<TTraceList>(300)) {
  setObjectName(QStringLiteral("TTraceEditForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(600, 500);

  GroupBox = new QGroupBox(this);
  GroupBox->setObjectName(QStringLiteral("GroupBox"));
  Label1 = new QLabel(GroupBox);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(GroupBox);
  Label2->setObjectName(QStringLiteral("Label2"));
  auto* group_layout = new QVBoxLayout(GroupBox);
  group_layout->addWidget(Label1);
  group_layout->addWidget(Label2);

  Grid = new QTableWidget(0, 5, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setHorizontalHeaderLabels({QString::fromUtf8("Устр. 1"), QString::fromUtf8("Канал 1"),
                                   QString::fromUtf8("Устр. 2"), QString::fromUtf8("Канал 2"),
                                   QString::fromUtf8("Длина (мин)")});
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setItemDelegate(new editors::DigitCellDelegate({0, 1, 2, 3, 4}, Grid));
  foundation::ColumnsFromContents(Grid);  // the heads' widths; the links listed widen them
  foundation::KeepColumnsFitted(Grid);

  AddButton = editors::NewButton("AddButton", "Д&обавить связь", nullptr, this);
  ToggleButton = editors::NewButton("ToggleButton", "&Вкл./Выкл. связь", nullptr, this);
  WriteButton = editors::NewButton("WriteButton", "&Записать связь в ЗВД", nullptr, this);
  OkButton = editors::NewButton("OkButton", "О&К", nullptr, this);
  CancelButton = editors::NewButton("CancelButton", "О&тменить", nullptr, this);
  TextButton = editors::NewButton("TextButton", "В виде текста...", nullptr, this);
  ClearButton = editors::NewButton("ClearButton", "&Очистить", nullptr, this);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {AddButton, ToggleButton, WriteButton, ClearButton, TextButton}) side->addWidget(b);
  side->addStretch();
  side->addWidget(OkButton);
  side->addWidget(CancelButton);
  auto* top = new QHBoxLayout;
  top->addWidget(Grid, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(GroupBox);

  connect(AddButton, &QPushButton::clicked, this, &TTraceEditForm::AddClick);
  connect(ToggleButton, &QPushButton::clicked, this, &TTraceEditForm::ToggleClick);
  connect(WriteButton, &QPushButton::clicked, this, &TTraceEditForm::WriteClick);
  connect(OkButton, &QPushButton::clicked, this, &TTraceEditForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &TTraceEditForm::CancelClick);
  connect(TextButton, &QPushButton::clicked, this, &TTraceEditForm::TextClick);
  connect(ClearButton, &QPushButton::clicked, this, &TTraceEditForm::ClearClick);
  connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { CommitRow(item->row()); });
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { RowSelected(row); });

  path_ = GetObjectFilePath(site_index_, "object.trs", level_);
  // A file with a damaged number is refused naming its line: it is neither
  // saved over nor written into the controller from this window.
  std::string links_refusal;
  if (!links_->LoadFromFile(path_, &links_refusal))
    ShowErrorMessage("Ошибка загрузки связей ! (%s)%s", path_.c_str(),
                     links_refusal.empty() ? "" : ("\n" + links_refusal).c_str());
  // An empty list gets one link so that there is a row to edit. The flag is cleared because this
  // row is not a user's change, and Cancel would otherwise ask about saving it.
  if (links_->count() == 0) {
    links_->AddEmpty();
    links_->SetModified(false);
  }
  const std::string cfg_path = GetObjectFilePath(site_index_, "object.cfg", 0);
  // A file with a damaged number is refused: its text names the file and the line.
  std::string cfg_refusal;
  // A failed read of the table or of the legends is only reported; Write and OK depend on the
  // refusal of the links file alone.
  if (!ReadObjectCfg(cfg_path, table_.get(), channels_.get(), nullptr, &cfg_refusal))
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)%s", cfg_path.c_str(),
                     cfg_refusal.empty() ? "" : ("\n" + cfg_refusal).c_str());
  const std::string leg_path = GetObjectFilePath(site_index_, "object.leg", 0);
  std::string legends_refusal;
  if (!legends_->LoadFromFile(leg_path, &legends_refusal))
    ShowErrorMessage("Ошибка загрузки легенд ! (%s)%s", leg_path.c_str(),
                     legends_refusal.empty() ? "" : ("\n" + legends_refusal).c_str());

  FillGrid();
  // Tested once at opening, so WriteClick checks the connection again for itself.
  WriteButton->setEnabled(links_refusal.empty() && editors::IsControllerConnected());
  const std::string caption = editors::LinksCaption(level_, editors::SiteName(site_index_));
  setWindowTitle(QString::fromStdString(caption));
  LogOperator("%s", caption.c_str());
  OkButton->setVisible(ok_visible && links_refusal.empty());
  LoadFormParams(this);
  // Making the first cell current fires currentCellChanged, and RowSelected then fills the caption
  // and both labels.
  if (Grid->rowCount() > 0) Grid->setCurrentCell(0, 0);
}

// Defined here because the header need not know the list types, while unique_ptr must see them
// whole to delete them.
TTraceEditForm::~TTraceEditForm() = default;

// The parameters are stored on the way out, so OK, Cancel and the title bar's button all keep
// them.
void TTraceEditForm::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QWidget::closeEvent(event);
}

// The row count is set first, since setItem needs the row to exist. ShowRow guards itself with
// filling_, so no guard is needed here.
void TTraceEditForm::FillGrid() {
  Grid->setRowCount(links_->count());
  for (int i = 0; i < links_->count(); ++i) ShowRow(i);
  foundation::FitColumnsNow(Grid);  // the links show whole at once
}

// Puts new items into the cells, and the table deletes the old ones, so it must not be called
// while a change of one of those items is being handled. It leaves filling_ false rather than as
// it found it, so a caller cannot rely on a guard of its own lasting past this call.
void TTraceEditForm::ShowRow(int row) {
  filling_ = true;
  STrace& link = links_->at(row);
  for (int column = 0; column < 5; ++column) {
    Grid->setItem(row, column, new QTableWidgetItem(QString::number(Field(link, column))));
  }
  filling_ = false;
}

// Builds a complete link from the five cells before touching the list. With 1, 2, 3, 4 and 300 in
// the row, the first four are accepted into the local link, 300 does not fit a byte, and the
// stored link stays as it was.
void TTraceEditForm::CommitRow(int row) {
  if (filling_ || row < 0 || row >= links_->count()) return;
  STrace link;
  for (int column = 0; column < 5; ++column) {
    const QTableWidgetItem* item = Grid->item(row, column);
    const QString text = item ? item->text() : QString();
    const std::optional<uint8_t> value = editors::CellByte(text);
    if (!value) {
      // A number the link cannot hold: refused with the range, the row shows
      // the stored link again (in its own items: this runs inside a change
      // of one of them).
      filling_ = true;
      for (int c = 0; c < 5; ++c)
        if (QTableWidgetItem* shown = Grid->item(row, c)) shown->setText(QString::number(Field(links_->at(row), c)));
      filling_ = false;
      ShowErrorMessage("%s", editors::CellByteRefusal(text).c_str());
      return;
    }
    Field(link, column) = *value;
  }
  // The link is written through a reference into the list, so the modified flag is set by hand;
  // equal values leave it alone.
  if (!(link == links_->at(row))) {
    links_->at(row) = link;
    links_->SetModified(true);
  }
  // A changed device or channel changes the description of that end, so the labels are refreshed
  // without a new selection.
  RowSelected(row);
}

// A row of -1, which Qt reports when no cell is current, is ignored and the old texts stay. Links
// are numbered from 1 for the user: row 0 is shown as №1.
void TTraceEditForm::RowSelected(int row) {
  if (row < 0 || row >= links_->count()) return;
  GroupBox->setTitle(QString::fromUtf8("Связь: №") + QString::number(row + 1));
  const STrace& link = links_->at(row);
  Label1->setText(QString::fromStdString(editors::LinkEndText(*table_, *legends_, link.device1, link.channel1)));
  Label2->setText(QString::fromStdString(editors::LinkEndText(*table_, *legends_, link.device2, link.channel2)));
}

void TTraceEditForm::AddClick() {
  // A result of 0 means the link was not added, so the grid is left alone and the user is told
  // why.
  if (links_->Add(STrace()) == 0) {
    ShowErrorMessage("%s", "Связь с нулевой длиной уже есть !");
    return;
  }
  // The grid grows before ShowRow fills the new last row; the other rows need no redrawing. Making
  // its cell current then updates the labels through RowSelected.
  Grid->setRowCount(links_->count());
  ShowRow(links_->count() - 1);
  Grid->setCurrentCell(links_->count() - 1, 0);
}

// Takes in what the cells show, switches the stored link and draws it again. If CommitRow refuses
// a number, the link as last stored is the one switched.
void TTraceEditForm::ToggleClick() {
  const int row = Grid->currentRow();
  if (row < 0 || row >= links_->count()) return;
  CommitRow(row);
  editors::ToggleLink(&links_->at(row));
  // ToggleLink gets the link without its list, so the list has to be marked here or OkClick would
  // not save the change.
  links_->SetModified(true);
  ShowRow(row);
  RowSelected(row);
}

// Sends the stored link, not the text of the cells. Its number is row + 1, so the first row goes
// out as link 1, the same number the caption shows.
void TTraceEditForm::WriteClick() {
  const int row = Grid->currentRow();
  if (!CurrentConnection || row < 0 || row >= links_->count()) return;
  // Disabled for the length of the write, so no edit from this window can change the link being
  // sent.
  setEnabled(false);
  editors::WriteLinkInPlace(*CurrentConnection, links_->at(row), row + 1, editors::SiteName(site_index_));
  setEnabled(true);
}

// Saves only when the list is modified, and closes unless the save failed.
void TTraceEditForm::OkClick() {
  const std::string site_name = editors::SiteName(site_index_);
  if (links_->IsModified()) {
    // The target is level 0 even when a roll-back copy was opened, so saving an edited copy
    // replaces the current links.
    const std::string current = GetObjectFilePath(site_index_, "object.trs", 0);
    const services::FileSave saved =
        current.empty() ? services::FileSave{}
                        : services::SaveUserFile(current, [this](const std::string& p) { return links_->SaveToFile(p); });
    if (!saved.ok) {
      // The file is kept as it was and the window stays open with the edits.
      ShowErrorMessage("Ошибка записи связей в %s !\n%s", current.c_str(), saved.reason.c_str());
      return;
    }
    LogOperator("Изменение связей объекта: %s", site_name.c_str());
  } else {
    LogOperator("Выход из редактора связей без изменений: %s", site_name.c_str());
  }
  close();
}

// On yes, closing is left to OkClick, which keeps the window open if the file cannot be written.
void TTraceEditForm::CancelClick() {
  if (links_->IsModified() && AskYesNo("%s", "Связи изменились, сохранить их ?")) {
    OkClick();
    return;
  }
  LogOperator("Выход из редактора связей без изменений: %s", editors::SiteName(site_index_).c_str());
  close();
}

void TTraceEditForm::ClearClick() {
  if (!AskYesNo("%s", "Текущие связи будут уничтожены, продолжить ?")) return;
  links_->Clear();
  // Without the flag OkClick could take the branch for no changes and leave the links in the file;
  // with it, the emptied list is saved at once and the window closes.
  links_->SetModified(true);
  OkClick();
}

void TTraceEditForm::TextClick() {
  // Copied while the window still exists, since OkClick may close it and a closed window deletes
  // itself.
  const std::string path = path_;
  OkClick();
  editors::OpenInTextEditor(path);
}
