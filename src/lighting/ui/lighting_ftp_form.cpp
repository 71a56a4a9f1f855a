/*
 * Runs the window that keeps a list of FTP sites and moves files between a site's scene folder and
 * a local folder. Choosing a site goes through SelectSite, which drops the old remote listing,
 * derives LocalFolder from the site's name and refills the local list. ReadRemoteDirectory then
 * fetches the listing and sets ListingValid, which LocalSelected requires before it enables
 * uploading. The transfers block until they end; each hands its outcome to Report for the status
 * line and a possible message box. Changes to sites stay in Sites until closeEvent writes them to
 * disk. Grid rows and positions in Sites match one to one, and several methods depend on that.
 */
#include "lighting/ui/lighting_ftp_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/dialog_seam.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "lighting/ui/dmx_script_form.h"
#include "lighting/ui/lighting_ftp_transfer.h"
#include "platform/codepage.h"
#include "platform/folders.h"

namespace lighting_ui {

// Set at the end of the window's constructor and cleared on closing or destruction;
// ShowLightingFtp uses it to keep a single window.
TFormFnvpkFTP* FormFnvpkFTP = nullptr;

namespace {

constexpr const char* kFtpSection = "FormFnvpkFTP";

// Both file lists share this shape. Column 0 must stay the file name, because SelectedLocalFile
// and SelectedRemoteFile read it back from there as the key for a transfer.
QTableWidget* FileList(QWidget* parent, const char* name) {
  auto* list = new QTableWidget(0, 3, parent);
  list->setObjectName(name);
  list->setHorizontalHeaderLabels({foundation::U("Имя файла"), foundation::U("Размер"), foundation::U("Дата изменения")});
  list->verticalHeader()->hide();
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  foundation::FitColumnsNow(list);  // each head whole ("Дата изменения")
  return list;
}

// The site grid's own cells: the number column grey like the title row,
// with black text; the other cells white with black text, or blue with
// white text in the selected row. The name sits 4 pixels in from the left,
// the other columns centred (1 pixel in when the text is wider than the
// cell); every text centred vertically.
class SiteCellPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the whole cell itself and never calls the base class, so the alignment and background
  // set on the items in FillSiteGrid do not reach the screen; a change of look has to be made
  // here. Column 0 is tested before the selection, which keeps it grey in the selected row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    QColor ground = Qt::white, ink = Qt::black;
    if (index.column() == 0) {
      ground = QColor(0xEF, 0xEF, 0xEF);
    } else if (selected) {
      ground = QColor(0, 0, 255);
      ink = Qt::white;
    }
    const QString text = index.data().toString();
    QRect room = option.rect;
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    if (index.column() == 1) {
      room.setLeft(room.left() + 4);
      align |= Qt::AlignLeft;
    } else if (option.fontMetrics.horizontalAdvance(text) > room.width()) {
      room.setLeft(room.left() + 1);
      align |= Qt::AlignLeft;
    } else {
      align |= Qt::AlignHCenter;
    }
    // The view uses one painter for all its cells, so the clip, font and pen must be put back
    // afterwards. The clip keeps a long text out of the neighbouring cell.
    painter->save();
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, ground);
    painter->setFont(option.font);
    painter->setPen(ink);
    painter->drawText(room, align, text);
    painter->restore();
  }
};

// Appends at the end and fills the cells by row number. That holds only while the list is
// unsorted: with sorting switched on, the first setItem could move the row and the other two would
// land elsewhere.
void AddRow(QTableWidget* list, const std::string& name, long long size, const std::string& time) {
  const int row = list->rowCount();
  list->insertRow(row);
  list->setItem(row, 0, new QTableWidgetItem(foundation::U(name)));
  list->setItem(row, 1, new QTableWidgetItem(QString::number(size)));
  list->setItem(row, 2, new QTableWidgetItem(foundation::U(time)));
}

// Makes a fixed table of kFnvpkNames rows, with the numbers 1 and up in column 0 and editable
// names in column 1. Every name cell gets an item here, since SetName uses it without a null test.
QTableWidget* NameGrid(QWidget* parent, const char* name) {
  auto* grid = new QTableWidget(lighting::kFnvpkNames, 2, parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels({foundation::U("  №"), foundation::U("  Название")});
  grid->verticalHeader()->hide();
  for (int i = 0; i < lighting::kFnvpkNames; ++i) {
    auto* number = new QTableWidgetItem(QString::number(i + 1));
    // Enabled alone leaves out the selectable and editable flags, so the operator can type only in
    // the name column.
    number->setFlags(Qt::ItemIsEnabled);
    grid->setItem(i, 0, number);
    grid->setItem(i, 1, new QTableWidgetItem);
  }
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// The index counts from 0 while the grid shows numbers from 1, so index 0 fills the row marked 1.
// An index outside the grid is ignored.
void SetName(QTableWidget* grid, int index, const std::string& text) {
  if (index >= 0 && index < grid->rowCount()) grid->item(index, 1)->setText(foundation::U(text));
}

// An index outside the grid reads as an empty name, the same as a blank cell; EditSite takes
// either as the end of the names.
std::string GetName(const QTableWidget* grid, int index) {
  if (index < 0 || index >= grid->rowCount() || !grid->item(index, 1)) return std::string();
  return grid->item(index, 1)->text().toStdString();
}

// The site file keeps its texts in code page 1251: a field's width counts
// characters there.
std::string CutTo(const QString& text, size_t width) { return cp::CutToCp1251Width(text.toStdString(), width); }

// Returns the identifier of the button pressed, which DeleteSiteClick compares with IDYES; the
// other callers only inform and drop it.
int Box(const std::string& caption, const std::string& text, unsigned flags) {
  DialogRequest box;
  box.caption = caption;
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

}  // namespace

// Only collects text: the dialog knows no site and checks nothing. EditSite fills the fields
// before it opens and reads them back after OK.
TFormPkFtpEdit::TFormPkFtpEdit(QWidget* owner) : QDialog(owner) {
  setObjectName("FormPkFtpEdit");
  setWindowTitle(foundation::U("Объект"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* access = new QWidget(tabs);
  auto* form = new QFormLayout(access);
  EditName = new QLineEdit(access);
  EditAdr = new QLineEdit(access);
  EditLogin = new QLineEdit(access);
  EditPassword = new QLineEdit(access);
  form->addRow(foundation::U("Название:"), EditName);
  form->addRow(foundation::U("Адрес:"), EditAdr);
  form->addRow(foundation::U("Пользователь:"), EditLogin);
  form->addRow(foundation::U("Пароль:"), EditPassword);
  tabs->addTab(access, foundation::U("FTP доступ"));
  StringGridFIDER = NameGrid(tabs, "StringGridFIDER");
  tabs->addTab(StringGridFIDER, foundation::U("Фидерные каналы"));
  StringGridDMX = NameGrid(tabs, "StringGridDMX");
  tabs->addTab(StringGridDMX, foundation::U("Каналы DMX"));
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(foundation::U("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(foundation::U("Отмена"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TFormPkFtpEdit::SetFeederName(int index, const std::string& text) { SetName(StringGridFIDER, index, text); }
void TFormPkFtpEdit::SetDmxName(int index, const std::string& text) { SetName(StringGridDMX, index, text); }
std::string TFormPkFtpEdit::FeederName(int index) const { return GetName(StringGridFIDER, index); }
std::string TFormPkFtpEdit::DmxName(int index) const { return GetName(StringGridDMX, index); }

// The order matters here. All widgets are made and connected first, then the stored settings are
// applied, then the sites are loaded, and only then does FillSiteGrid run, because it goes on to
// SelectSite and FillLocalList, which touch the buttons, labels and both file lists. The global
// pointer is set last.
TFormFnvpkFTP::TFormFnvpkFTP(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormFnvpkFTP");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Объекты FTP"));
  setMinimumWidth(300);
  auto* layout = new QVBoxLayout(this);
  StringGrid1 = new QTableWidget(0, 6, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({foundation::U("№пп"), foundation::U("Название"), foundation::U("Адрес"),
                                          foundation::U("Логин"), foundation::U("Кол.фидеров"),
                                          foundation::U("Кол.DMX")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setItemDelegate(new SiteCellPainter(StringGrid1));
  // Grey title row with black text; the selected row blue with white text.
  StringGrid1->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: #EFEFEF; color: black; }"));
  {
    // SiteCellPainter has its own fixed colours, so the palette serves only what the view draws
    // itself. The inactive group is set as well to keep the same colours while another window is
    // active.
    QPalette palette = StringGrid1->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    StringGrid1->setPalette(palette);
  }
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Actions added to the grid make up its context menu under ActionsContextMenu. The window is the
  // context object of the connection, so the slot cannot run after the window is gone.
  const auto menu_item = [this](const char* caption, auto slot) {
    auto* a = new QAction(foundation::U(caption), StringGrid1);
    StringGrid1->addAction(a);
    connect(a, &QAction::triggered, this, slot);
  };
  menu_item("Добавить", [this] { AddSiteClick(); });
  menu_item("Удалить", [this] { DeleteSiteClick(); });
  menu_item("Изменить", [this] { ChangeSiteClick(); });
  // The clicked row is passed on, and SelectSite moves the current cell only when the row differs
  // from it.
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { SelectSite(row); });
  // The site grid above the two file lists; the engineer sets its height,
  // kept as "SGH".
  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName("Splitter");
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(StringGrid1);
  layout->addWidget(Splitter, 1);

  auto* files = new QHBoxLayout;
  auto* remote = new QVBoxLayout;
  LabelRemote = new QLabel(foundation::U("Удалённый каталог:"), this);
  ListRemote = FileList(this, "ListRemote");
  remote->addWidget(LabelRemote);
  remote->addWidget(ListRemote, 1);
  files->addLayout(remote, 1);
  auto* buttons = new QVBoxLayout;
  // Each button starts disabled. SelectSite enables reading once there is a site; the other three
  // wait for a choice in one of the file lists.
  const auto button = [this, buttons](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setEnabled(false);
    buttons->addWidget(b);
    return b;
  };
  ButtonRead = button("ButtonRead", foundation::U("Прочитать"));
  ButtonChange = button("ButtonChange", foundation::U("Изменить"));
  ButtonGet = button("ButtonGet", QString::fromUtf8("\xE2\x86\x92"));
  ButtonGet->setToolTip(foundation::U("Получить файл"));
  ButtonPut = button("ButtonPut", QString::fromUtf8("\xE2\x86\x90"));
  ButtonPut->setToolTip(foundation::U("Записать файл"));
  buttons->addStretch(1);
  files->addLayout(buttons);
  auto* local = new QVBoxLayout;
  LabelLocal = new QLabel(this);
  ListLocal = FileList(this, "ListLocal");
  local->addWidget(LabelLocal);
  local->addWidget(ListLocal, 1);
  files->addLayout(local, 1);
  auto* files_panel = new QWidget(this);
  files_panel->setLayout(files);
  files->setContentsMargins(0, 0, 0, 0);
  Splitter->addWidget(files_panel);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 1);
  status_ = new QLabel(this);
  status_->setObjectName("StatusPanel0");
  layout->addWidget(status_);
  connect(ButtonRead, &QPushButton::clicked, this, [this] {
    ReadRemoteDirectory();
    ButtonChange->setEnabled(false);
  });
  connect(ButtonChange, &QPushButton::clicked, this, [this] { ChangeFileClick(); });
  connect(ButtonGet, &QPushButton::clicked, this, [this] { DownloadClick(); });
  connect(ButtonPut, &QPushButton::clicked, this, [this] { UploadClick(); });
  // Connected only after the four buttons exist, as RemoteSelected and LocalSelected switch them.
  connect(ListRemote, &QTableWidget::itemSelectionChanged, this, [this] { RemoteSelected(); });
  connect(ListLocal, &QTableWidget::itemSelectionChanged, this, [this] { LocalSelected(); });

  // Without a settings file the members keep their initial values, such as the timeout of 20000.
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kFtpSection, this);
    // The window has no box for it: a stored value is kept between a second
    // and the longest wait of a window.
    Timeout = devkit::ReadStoredTimeout(*ParamsIni, kFtpSection, "Timeout", 20000,
                                        devkit::TimeoutRange{1000, devkit::kLongestAnswerTimeoutMs});
    for (QTableWidget* grid : {ListRemote, ListLocal, StringGrid1}) foundation::LoadGrid(*ParamsIni, kFtpSection, grid);
    // The grid's height as the engineer left it; none stored (or no height)
    // keeps the design's.
    const int height = ParamsIni->ReadInteger(kFtpSection, "SGH", 0);
    if (height > 0) StoredGridHeight = std::min(height, 10000);
  }
  std::string refusal;
  if (!Sites.LoadFromFile(SitesFile(), &refusal)) foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
  FillSiteGrid();
  resize(820, 560);
  // The files panel gets what the grid leaves of the 560 pixels, but at least 64: a stored 300
  // gives 300 and 260, a stored 540 gives 540 and 64. QSplitter treats these as proportions and
  // fits them to the room it really has.
  if (StoredGridHeight > 0) Splitter->setSizes({StoredGridHeight, std::max(64, 560 - StoredGridHeight)});
  FormFnvpkFTP = this;
}

TFormFnvpkFTP::~TFormFnvpkFTP() {
  // Covers a window destroyed by its owner without a close event. The comparison matters when a
  // new window was opened between the closing of this one and its deletion: the pointer then
  // belongs to the new one and must stay.
  if (FormFnvpkFTP == this) FormFnvpkFTP = nullptr;
}

std::string TFormFnvpkFTP::SitesFile() const { return DataFolder + "Fnvpkftp.ini"; }

std::string TFormFnvpkFTP::StatusText() const { return status_->text().toStdString(); }

// The only place where the sites and the settings are written. A failed write of the sites is
// reported, but the window closes all the same.
void TFormFnvpkFTP::closeEvent(QCloseEvent* event) {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kFtpSection, this);
    ParamsIni->WriteInteger(kFtpSection, "Timeout", static_cast<int>(Timeout));
    for (QTableWidget* grid : {ListRemote, ListLocal, StringGrid1}) foundation::StoreGrid(*ParamsIni, kFtpSection, grid);
    ParamsIni->WriteInteger(kFtpSection, "SGH", StringGrid1->height());
  }
  if (!Sites.SaveToFile(SitesFile()))
    Box("ВНИМАНИЕ", "Не удалось записать файл \"" + SitesFile() + "\" !", MB_OK | MB_ICONERROR);
  // WA_DeleteOnClose deletes the window later, from the event loop. Clearing the pointer now keeps
  // ShowLightingFtp from handing out a window that is about to go.
  if (FormFnvpkFTP == this) FormFnvpkFTP = nullptr;
  QWidget::closeEvent(event);
}

void TFormFnvpkFTP::ShowConnectedStatus(const char* text) {
  status_->setText(foundation::U(text));
  // Drawn while the transfer goes on; the operator's input waits for its end.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The status line is always replaced, while a box opens only if the outcome carries a text for it.
void TFormFnvpkFTP::Report(const lighting::FtpOutcome& outcome) {
  status_->setText(foundation::U(outcome.status));
  if (!outcome.box_text.empty()) Box(outcome.box_caption, outcome.box_text, MB_OK | MB_ICONWARNING);
}

// Edits the site in place and answers whether OK was pressed; on a cancel the site is left
// untouched. AddSiteClick relies on this to drop a new site, and ChangeSiteClick to keep the old
// values.
bool TFormFnvpkFTP::EditSite(lighting::FTP_FNVPK& site) {
  TFormPkFtpEdit dialog(this);
  dialog.EditName->setText(foundation::U(site.Name));
  dialog.EditAdr->setText(foundation::U(site.Address));
  dialog.EditLogin->setText(foundation::U(site.Login));
  dialog.EditPassword->setText(foundation::U(site.Password));
  // The stored count is capped at the size of the name array, so a larger number cannot lead to
  // reading past its end.
  for (int i = 0; i < std::min(site.CountFider, lighting::kFnvpkNames); ++i)
    dialog.SetFeederName(i, site.NameFider[static_cast<size_t>(i)]);
  for (int i = 0; i < std::min(site.CountDMX, lighting::kFnvpkNames); ++i)
    dialog.SetDmxName(i, site.NameDMX[static_cast<size_t>(i)]);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return false;
  // The widths are in characters of code page 1251, not in the bytes of the UTF-8 text, so 127
  // Cyrillic letters fit whole.
  site.Name = CutTo(dialog.EditName->text(), 127);
  site.Address = CutTo(dialog.EditAdr->text(), 63);
  site.Login = CutTo(dialog.EditLogin->text(), 63);
  site.Password = CutTo(dialog.EditPassword->text(), 63);
  // Reads names up to the first blank one and returns how many there were, so the count always
  // covers an unbroken run from index 0. The rows "A", "", "C" give a count of 1, and "C" is not
  // kept. The array is emptied first so that no old names remain beyond a shorter list. A name of
  // spaces alone is trimmed to nothing and ends the run too.
  const auto take = [](auto name_of, std::array<std::string, lighting::kFnvpkNames>& names) {
    int n = 0;
    names = {};
    for (; n < lighting::kFnvpkNames; ++n) {
      const std::string name = QString::fromStdString(name_of(n)).trimmed().toStdString();
      if (name.empty()) break;
      names[static_cast<size_t>(n)] = cp::CutToCp1251Width(name, 63);
    }
    return n;
  };
  site.CountFider = take([&dialog](int i) { return dialog.FeederName(i); }, site.NameFider);
  site.CountDMX = take([&dialog](int i) { return dialog.DmxName(i); }, site.NameDMX);
  return true;
}

// The new site lives in a local until OK, so a cancel leaves Sites unchanged. FillSiteGrid keeps
// the current row, so the new site does not become the selected one unless its row is the one
// kept.
void TFormFnvpkFTP::AddSiteClick() {
  lighting::FTP_FNVPK site;
  site.SetDefaults();
  if (!EditSite(site)) return;
  Sites.Put(site);
  FillSiteGrid();
}

// The dialog works directly on the entry in Sites. The refill that follows also runs SelectSite,
// so a changed name leads to the folder of that new name at once.
void TFormFnvpkFTP::ChangeSiteClick() {
  lighting::FTP_FNVPK* site = SelectedSite();
  if (!site || !EditSite(*site)) return;
  FillSiteGrid();
}

void TFormFnvpkFTP::DeleteSiteClick() {
  if (!SelectedSite()) return;
  if (Box("Удалить объект", "Действительно удалить?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The row number serves as the index into Sites, which works because FillSiteGrid lays them out
  // in the same order.
  Sites.Delete(StringGrid1->currentRow());
  FillSiteGrid();
}

// Rebuilds all rows from Sites and selects a site again, which also clears the remote list. Call
// it after every change to Sites, or row numbers and indexes drift apart.
void TFormFnvpkFTP::FillSiteGrid() {
  // Read before setRowCount, because shrinking the grid can move the current row.
  const int keep = StringGrid1->currentRow();
  StringGrid1->setRowCount(Sites.Count());
  for (int i = 0; i < Sites.Count(); ++i) {
    const lighting::FTP_FNVPK& s = *Sites.At(i);
    const std::string cells[6] = {std::to_string(i + 1),          s.Name,
                                  s.Address,                      s.Login,
                                  std::to_string(s.CountFider), std::to_string(s.CountDMX)};
    for (int c = 0; c < 6; ++c) {
      // The number column grey like the title row; the name from the left,
      // the other columns centred (SiteCellPainter draws them so).
      auto* item = new QTableWidgetItem(foundation::U(cells[c]));
      item->setTextAlignment(Qt::AlignVCenter | (c == 1 ? Qt::AlignLeft : Qt::AlignHCenter));
      if (c == 0) item->setBackground(QColor(0xEF, 0xEF, 0xEF));
      StringGrid1->setItem(i, c, item);
    }
  }
  // Stays on the same row number if it still exists, otherwise goes to the first, or to -1 with no
  // sites. Deleting row 2 of five selects the site that moved up into row 2; deleting row 4, the
  // last, goes back to row 0.
  const int row = keep >= 0 && keep < Sites.Count() ? keep : (Sites.Count() > 0 ? 0 : -1);
  if (row >= 0) StringGrid1->setCurrentCell(row, 0);
  SelectSite(row);
}

// Callers must test for null, and must not hold the pointer across a change to Sites.
lighting::FTP_FNVPK* TFormFnvpkFTP::SelectedSite() { return Sites.At(StringGrid1->currentRow()); }

// The listing on screen belongs to the site chosen before, so it is dropped together with
// ListingValid, and both transfer buttons go off until files are chosen anew. Row -1 stands for no
// site: reading is disabled and the local list shows the common "FTP" folder.
void TFormFnvpkFTP::SelectSite(int row) {
  if (row >= 0 && row != StringGrid1->currentRow()) StringGrid1->setCurrentCell(row, 0);
  ListRemote->setRowCount(0);
  RemoteFiles.Clear();
  ListingValid = false;
  LabelRemote->setText(foundation::U("Удалённый каталог:"));
  ButtonPut->setEnabled(false);
  ButtonGet->setEnabled(false);
  const lighting::FTP_FNVPK* site = Sites.At(row);
  ButtonRead->setEnabled(site != nullptr);
  // The common folder comes first and the site's name is appended, so a site "Park" gets
  // "FTP/Park" under the data folder. FillLocalList creates that last folder.
  LocalFolder = DataFolder + "FTP";
  std::error_code ignored;
  std::filesystem::create_directories(LocalFolder, ignored);
  if (site) LocalFolder += "/" + site->Name;
  FillLocalList();
}

// Creates the folder when it does not exist yet, so a new site starts with an empty list. If the
// folder cannot be opened, the error code form of the iterator begins at its end and the list
// stays empty. Subfolders are left out.
void TFormFnvpkFTP::FillLocalList() {
  LabelLocal->setText(foundation::U("Локальный каталог: " + LocalFolder));
  std::error_code ignored;
  std::filesystem::create_directories(LocalFolder, ignored);
  ListLocal->setRowCount(0);
  for (const auto& entry : std::filesystem::directory_iterator(LocalFolder, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    const QFileInfo info(QString::fromStdString(entry.path().string()));
    AddRow(ListLocal, entry.path().filename().string(), info.size(),
           lighting::FtpFileTimeText(info.lastModified()));
  }
  // Names, sizes and times whole: the columns grow to their texts, never
  // narrower than they were; the list scrolls sideways.
  foundation::FitColumnsNow(ListLocal);
}

// Everything about the old listing is reset before connecting, and ListingValid is set only as the
// last step, so a failed read leaves an empty list and no uploading. On success the raw listing
// also goes to the clipboard, replacing what was there.
bool TFormFnvpkFTP::ReadRemoteDirectory() {
  ListRemote->setRowCount(0);
  RemoteFiles.Clear();
  ListingValid = false;
  status_->setText(foundation::U("Подключение..."));
  ButtonChange->setEnabled(false);
  ButtonGet->setEnabled(false);
  ButtonPut->setEnabled(false);
  // Lets the status appear before the blocking call. Waiting input is handled here too and may
  // change the selection, so the site is looked up only afterwards.
  QApplication::processEvents();
  const lighting::FTP_FNVPK* site = SelectedSite();
  if (!site) return false;
  lighting::FtpOutcome outcome;
  {
    // The block ends the wait cursor before Report, which may open a message box.
    TWaitCursor wait;
    outcome = lighting::ReadSiteDirectory(*site, Timeout, &RemoteFiles, &Listing, Port,
                                          [this] { ShowConnectedStatus("FTP соединение...Чтение каталога..."); });
  }
  Report(outcome);
  if (!outcome.ok) return false;
  LabelRemote->setText(foundation::U(std::string("Удалённый каталог: ") + lighting::kLightingScenes));
  CopyTextToClipboard(Listing);
  for (int i = 0; i < RemoteFiles.Count(); ++i) {
    const lighting::FTP_FILE& f = *RemoteFiles.At(i);
    AddRow(ListRemote, f.Name, f.Size, lighting::FtpFileTimeText(f.Time));
  }
  foundation::FitColumnsNow(ListRemote);
  ListingValid = true;
  return true;
}

// The current row can outlive its selection, so the item must be selected as well. An empty answer
// means no file.
std::string TFormFnvpkFTP::SelectedLocalFile() const {
  const int row = ListLocal->currentRow();
  return row >= 0 && ListLocal->item(row, 0) && ListLocal->item(row, 0)->isSelected()
             ? ListLocal->item(row, 0)->text().toStdString()
             : std::string();
}

std::string TFormFnvpkFTP::SelectedRemoteFile() const {
  const int row = ListRemote->currentRow();
  return row >= 0 && ListRemote->item(row, 0) ? ListRemote->item(row, 0)->text().toStdString() : std::string();
}

void TFormFnvpkFTP::RemoteSelected() { ButtonGet->setEnabled(!SelectedRemoteFile().empty()); }

// Switches everything off first, so losing the selection leaves all three buttons disabled.
// Uploading needs a valid listing at this moment, which is why the operator reads the remote
// folder first and picks the local file after that.
void TFormFnvpkFTP::LocalSelected() {
  ButtonChange->setEnabled(false);
  ButtonGet->setEnabled(false);
  ButtonPut->setEnabled(false);
  const std::string name = SelectedLocalFile();
  if (name.empty()) return;
  // The length test must come first: size() - 4 is unsigned and would wrap round for a shorter
  // name. "a.dst" passes with its 5 characters, a bare ".dst" does not, and neither does "a.DST",
  // as the case has to match.
  const bool script = name.size() > 4 && name.compare(name.size() - 4, 4, ".dst") == 0;
  ButtonChange->setEnabled(script || name == "calendar.ini");
  ButtonPut->setEnabled(ListingValid);
}

// Stores the remote file under its own name in LocalFolder. The local list is read again only
// after success; a failure changes just the status and perhaps shows a box.
void TFormFnvpkFTP::DownloadClick() {
  const std::string name = SelectedRemoteFile();
  const lighting::FTP_FNVPK* site = SelectedSite();
  if (name.empty() || !site) return;
  status_->setText(foundation::U("Подключение..."));
  QApplication::processEvents();
  lighting::FtpOutcome outcome;
  {
    TWaitCursor wait;
    outcome = lighting::DownloadSiteFile(*site, Timeout, name, LocalFolder + "/" + name, Port,
                                         [this] { ShowConnectedStatus("FTP соединение...Чтение файла..."); });
  }
  Report(outcome);
  if (outcome.ok) FillLocalList();
}

void TFormFnvpkFTP::UploadClick() {
  const std::string name = SelectedLocalFile();
  const lighting::FTP_FNVPK* site = SelectedSite();
  // The list is a snapshot, so the file may have been removed from the disk since. The button then
  // goes off without a message.
  if (name.empty() || !site || !sys::FileExists(LocalFolder + "/" + name)) {
    ButtonPut->setEnabled(false);
    return;
  }
  lighting::FtpOutcome outcome;
  {
    TWaitCursor wait;
    outcome = lighting::UploadSiteFile(*site, Timeout, name, LocalFolder + "/" + name, Port,
                                       [this] { ShowConnectedStatus("FTP соединение...Запись файла..."); });
  }
  Report(outcome);
  if (outcome.ok) {
    // Reading the folder again shows the uploaded file as the site now reports it. It also
    // replaces the status of the upload with its own and leaves uploading disabled until a local
    // file is selected again.
    ReadRemoteDirectory();
    ButtonChange->setEnabled(false);
  }
}

// Only a name ending in ".dst" opens the script editor, by the same test as in LocalSelected. The
// local list is filled again in any case once that call returns.
void TFormFnvpkFTP::ChangeFileClick() {
  const std::string name = SelectedLocalFile();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dst") == 0)
    ShowDmxScriptEditor(this, LocalFolder + "/" + name);
  FillLocalList();
}

TFormFnvpkFTP* ShowLightingFtp(QWidget* owner) {
  // The owner counts only for a new window; one already open keeps the owner it was made with.
  TFormFnvpkFTP* window = FormFnvpkFTP ? FormFnvpkFTP : new TFormFnvpkFTP(owner);
  window->show();
  window->raise();
  return window;
}

}  // namespace lighting_ui
