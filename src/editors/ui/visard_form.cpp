/*
 * Edits a site's list of macros and generates a control program from it. The constructor loads the
 * site's files, fills the tree, the zone box and the list, and only then connects the signals. A
 * row of ListBox is used directly as an index into macros_, so every change to one must be matched
 * in the other. Field edits go through StoreControls into macros_, and ShowTemplate goes the other
 * way with filling_ set so that it does not store what it shows. OKButtonClick writes object.tml,
 * and closeEvent calls it when the user agrees to save.
 */
#include "editors/ui/visard_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "editors/editor_site_access.h"
#include "editors/program_generator.h"
#include "editors/special_editor.h"
#include "editors/ui/editors_windows.h"
#include "editors/ui/site_editor_widgets.h"
#include "editors/ui/special_edit_widgets.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "services/main_window_services.h"
#include "site/site_list.h"

namespace editors_ui {

// The tag comes back through on_drop and tells the owner which label was hit. Without
// setAcceptDrops the two drag handlers below would not be called.
DeviceDropLabel::DeviceDropLabel(QWidget* parent, int tag) : QLabel(parent), tag_(tag) {
  setAcceptDrops(true);
  setFrameShape(QFrame::StyledPanel);
  setObjectName(QStringLiteral("DeviceLabel%1").arg(tag));
}

// Only drags that began in the `source` widget are welcomed. A drag from another program has a
// null source() and is ignored once `source` is set.
void DeviceDropLabel::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == source) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void DeviceDropLabel::dropEvent(QDropEvent* event) {
  if (event->source() != source) return event->ignore();
  // The copy action is forced because an item view that sees its drag end as a move removes the
  // dragged rows, and the equipment tree must keep them.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The dropped data is not read here: the form takes the device from the tree's selection. With
  // no callback set, the drop is accepted and has no effect.
  if (on_drop) on_drop(tag_);
}

}  // namespace editors_ui

namespace {

// The pattern admits signs and an empty text, and three characters reach 999. Whether the text is
// a byte is decided later, in StoreControls.
QLineEdit* NumberEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setMaxLength(3);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+\\-]*")), edit));
  return edit;
}



// The lines of a file as its text; false when it cannot be read.
bool ReadText(const std::string& path, std::string* text) {
  return sys::ReadWholeFile(path, sys::kSiteTableLimit, *text);
}

}  // namespace

TVisardForm::TVisardForm(QWidget* owner, int site_index) : QWidget(owner, Qt::Window), site_index_(site_index) {
  setObjectName(QStringLiteral("TVisardForm"));
  // The window deletes itself once closed, so it must be created with new, and a pointer kept
  // elsewhere is dead after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Генератор программы автоуправления ФНВ \"%1\"")
                     .arg(QString::fromStdString(editors::SiteName(site_index))));
  resize(1000, 640);

  DevicesGB = new QGroupBox(QString::fromUtf8("Датчики ФНВ"), this);
  TreeView = new QTreeWidget(DevicesGB);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  TreeView->setDragEnabled(true);
  TreeView->setDragDropMode(QAbstractItemView::DragOnly);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setIconSize(QSize(34, 16));
  (new QVBoxLayout(DevicesGB))->addWidget(TreeView);

  MacrosGB = new QGroupBox(QString::fromUtf8("Макросы"), this);
  ListBox = new QListWidget(MacrosGB);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  // The list has the focus while the user works in it and gets the key presses, so the form has to
  // filter them there to see Insert, Delete and the move keys.
  ListBox->installEventFilter(this);
  EditGB = new QGroupBox(QString::fromUtf8("Редактирование макросов"), MacrosGB);
  AddButton = editors::NewButton("AddButton", "+", "Добавить новый стандартный макрос <INSERT>", EditGB);
  AddAozButton = editors::NewButton("AddAozButton", "+ АОЗ",
                                    "Добавить макрос для работы АОЗов. Этот макрос автоматически создается при "
                                    "трансляции исходной таблицы.",
                                    EditGB);
  AddUserButton = editors::NewButton("AddUserButton", "+ ?",
                                     "Добавить макрос пользователя. Этот макрос может включать специальный код, не "
                                     "реализованный ни в одном из стандартных макросов.",
                                     EditGB);
  DeleteButton = editors::NewButton("DeleteButton", "-", "Удалить макрос <DEL>", EditGB);
  UpButton = editors::NewButton("UpButton", "↑", "Поместить выше", EditGB);
  DownButton = editors::NewButton("DownButton", "↓", "Поместить ниже", EditGB);
  auto* edit_row = new QHBoxLayout(EditGB);
  for (QPushButton* b : {AddButton, AddAozButton, AddUserButton, DeleteButton, UpButton, DownButton}) {
    b->setMaximumWidth(48);
    edit_row->addWidget(b);
  }
  auto* macros_layout = new QVBoxLayout(MacrosGB);
  macros_layout->addWidget(ListBox, 1);
  macros_layout->addWidget(EditGB);

  ParamsGB = new QGroupBox(QString::fromUtf8("Параметры макроса"), this);
  NameEdit = new QLineEdit(ParamsGB);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->setMaxLength(49);
  ZoneBox = new QComboBox(ParamsGB);
  ZoneBox->setObjectName(QStringLiteral("ZoneBox"));
  FileEdit = new QLineEdit(ParamsGB);
  FileEdit->setObjectName(QStringLiteral("FileEdit"));
  FileButton = editors::NewButton("FileButton", "...", "Выбрать файл макроса...", ParamsGB);
  EditFileButton = editors::NewButton("EditFileButton", "✎", "Редактирование выбранного макроса в NOTEPAD...", ParamsGB);
  TimerEdit = NumberEdit(ParamsGB, "TimerEdit");
  Usr1Edit = NumberEdit(ParamsGB, "Usr1Edit");
  Usr2Edit = NumberEdit(ParamsGB, "Usr2Edit");
  auto* params = new QGridLayout(ParamsGB);
  // `line` is the next free grid row. The caption helper uses it and steps past it, so a caption
  // and its field take two rows.
  int line = 0;
  auto caption = [&](const char* text) { params->addWidget(new QLabel(QString::fromUtf8(text), ParamsGB), line++, 0, 1, 3); };
  caption("Название");
  params->addWidget(NameEdit, line++, 0, 1, 3);
  caption("Охранно-пожарная зона");
  params->addWidget(ZoneBox, line++, 0, 1, 3);
  caption("Файл программы");
  // The edit and its two buttons share one row, so only the last of the three additions advances
  // `line`.
  params->addWidget(FileEdit, line, 0);
  params->addWidget(FileButton, line, 1);
  params->addWidget(EditFileButton, line++, 2);
  const char* device_captions[] = {"Входная дверь (%DA, %DC)", "Постановка на охрану (Кнопка или ЗДТ) (%BA, %BC)",
                                   "Светодиод состояния зоны (%LA, %LC)"};
  for (int i = 0; i < 3; ++i) {
    caption(device_captions[i]);
    // Tags start at 1, and DropOnDevice relies on this order: 1 is the door, 2 the arming device,
    // 3 the light.
    DeviceLabels[i] = new editors_ui::DeviceDropLabel(ParamsGB, i + 1);
    DeviceLabels[i]->source = TreeView;
    DeviceLabels[i]->on_drop = [this](int tag) { DropOnDevice(tag); };
    params->addWidget(DeviceLabels[i], line++, 0, 1, 3);
  }
  const char* number_captions[] = {"Таймер (сек.)", "%USR1", "%USR2"};
  const char* number_hints[] = {"", "Дополнительный параметр макроса №1", "Дополнительный параметр макроса №2"};
  QLineEdit* numbers[] = {TimerEdit, Usr1Edit, Usr2Edit};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromUtf8(number_captions[i]), ParamsGB);
    label->setToolTip(QString::fromUtf8(number_hints[i]));
    numbers[i]->setToolTip(QString::fromUtf8(number_hints[i]));
    params->addWidget(label, line, 0);
    params->addWidget(numbers[i], line++, 1, 1, 2);
  }
  // The empty row after the last field takes the spare height and keeps the fields together at the
  // top.
  params->setRowStretch(line, 1);

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  // The memo only displays the macro's file; changes to that file are made through EditFileButton
  // in a separate editor.
  Memo->setReadOnly(true);
  CreateButton = editors::NewButton("CreateButton", "Создать", "Создать программу автоуправления ФНВ по списку макросов", this);
  AppendCB = new QCheckBox(QString::fromUtf8("Добавить к программе"), this);
  AppendCB->setObjectName(QStringLiteral("AppendCB"));
  AppendCB->setToolTip(QString::fromUtf8("Добавить новую программу к уже имеющейся. Это нужно, например, если Вы "
                                         "хотите сохранить имеющуюся программу ФНВ."));
  OKButton = editors::NewButton("OKButton", "О&К", "Сохранить список макросов программы автоуправления", this);
  CancelButton = editors::NewButton("CancelButton", "О&тменить", "Выход без сохранения макросов", this);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));

  splitter_ = new QSplitter(this);
  splitter_->addWidget(DevicesGB);
  splitter_->addWidget(MacrosGB);
  splitter_->addWidget(ParamsGB);
  for (int i = 0; i < 3; ++i) splitter_->setStretchFactor(i, 1);
  splitter_->setChildrenCollapsible(false);
  auto* bottom = new QWidget(this);
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setContentsMargins(0, 0, 0, 0);
  bottom_layout->addWidget(Memo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CreateButton);
  buttons->addWidget(AppendCB);
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  bottom_layout->addLayout(buttons);
  vertical_ = new QSplitter(Qt::Vertical, this);
  vertical_->addWidget(splitter_);
  vertical_->addWidget(bottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(vertical_, 1);
  layout->addWidget(StatusBar);

  // The site's files.
  const std::string cfg = GetObjectFilePath(site_index_, "object.cfg", 0);
  // A file with a damaged number is refused: its text names the file and the line.
  std::string cfg_refusal;
  // A failed load is reported but does not stop the constructor: the window still opens, with
  // whatever the tables hold. The same goes for the three files below.
  if (!ReadObjectCfg(cfg, &table_, &channels_, nullptr, &cfg_refusal))
    ShowErrorMessage("Ошибка загрузки конфигурации ! (%s)%s", cfg.c_str(),
                     cfg_refusal.empty() ? "" : ("\n" + cfg_refusal).c_str());
  const std::string leg = GetObjectFilePath(site_index_, "object.leg", 0);
  std::string legends_refusal;
  if (!legends_.LoadFromFile(leg, &legends_refusal))
    ShowErrorMessage("Ошибка загрузки легенд ! (%s)%s", leg.c_str(),
                     legends_refusal.empty() ? "" : ("\n" + legends_refusal).c_str());
  const std::string ohr = GetObjectFilePath(site_index_, "object.ohr", 0);
  std::string zones_refusal;
  // Unlike the other three files, a failure without a refusal text is passed over in silence here.
  if (!ReadObjectOhr(ohr, &zones_, &members_, nullptr, &zones_refusal) && !zones_refusal.empty())
    ShowErrorMessage("Ошибка чтения файла охранных зон ! (%s)\n%s", ohr.c_str(), zones_refusal.c_str());
  const std::string tml = GetObjectFilePath(site_index_, "object.tml", 0);
  std::string macros_refusal;
  if (!macros_.LoadFromFile(tml, &macros_refusal))
    ShowErrorMessage("Ошибка загрузки макросов автоуправления ! (%s)%s", tml.c_str(),
                     macros_refusal.empty() ? "" : ("\n" + macros_refusal).c_str());
  // A refusal text means the file has contents that were not taken over, and OKButtonClick will
  // then decline to overwrite it. A failure without such a text leaves the flag false, so new
  // macros can still be saved.
  macros_refused_ = !macros_refusal.empty();
  // Needs both the configuration and the legends, so it must stay after their loading.
  editors_ui::FillEquipmentTree(TreeView, editors::BuildEquipmentNodes(table_, legends_, site_index_, true));
  for (int i = 0; i < zones_.count(); ++i) {
    // The zone's number is stored as item data, because a macro refers to its zone by number and
    // not by its place in the box.
    ZoneBox->addItem(QStringLiteral("%1. %2").arg(zones_.at(i).number).arg(QString::fromStdString(zones_.at(i).Name())),
                     zones_.at(i).number);
  }
  // Rows are added blank first, since RenumberItems only rewrites rows that exist.
  for (int i = 0; i < macros_.count(); ++i) ListBox->addItem(QString());
  RenumberItems();

  connect(TreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
    // With nothing selected the node is 0, and the separate flag passed below tells this apart
    // from a selected node whose value is 0.
    const uint32_t node = selected.isEmpty() ? 0 : selected.first()->data(0, editors_ui::kNodeDataRole).toUInt();
    StatusBar->showMessage(QString::fromStdString(editors::NodeStatusText(table_, !selected.isEmpty(), node)));
  });
  connect(ListBox, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list loses its current item, so it cannot be used as an index
    // unchecked.
    if (row >= 0 && row < macros_.count()) ShowTemplate(macros_.at(row), true);
  });
  connect(AddButton, &QPushButton::clicked, this, [this] { AddMacro("Новый", ""); });
  connect(AddAozButton, &QPushButton::clicked, this, [this] { AddMacro("Работа АОЗов", "aoz.prg"); });
  connect(AddUserButton, &QPushButton::clicked, this, [this] { AddMacro("Макрос пользователя", "user.prg"); });
  connect(DeleteButton, &QPushButton::clicked, this, &TVisardForm::DeleteMacro);
  connect(UpButton, &QPushButton::clicked, this, [this] { MoveMacro(-1); });
  connect(DownButton, &QPushButton::clicked, this, [this] { MoveMacro(1); });
  connect(FileButton, &QPushButton::clicked, this, &TVisardForm::ChooseMacroFile);
  connect(EditFileButton, &QPushButton::clicked, this, [this] {
    const int index = GetSelectedTemplate();
    // The stored name may be a bare file name, so it is turned into a path by the same function
    // that ShowTemplate uses for the memo.
    if (index >= 0) editors::OpenInTextEditor(editors::ResolveMacroFile(site_index_, macros_.at(index).TAKTIKS));
  });
  connect(CreateButton, &QPushButton::clicked, this, &TVisardForm::CreateClick);
  connect(OKButton, &QPushButton::clicked, this, &TVisardForm::OKButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TVisardForm::CancelButtonClick);
  // textChanged is also sent when the code sets a text, not only on typing. StoreControls tells
  // the two apart by filling_.
  for (QLineEdit* edit : {NameEdit, TimerEdit, Usr1Edit, Usr2Edit})
    connect(edit, &QLineEdit::textChanged, this, [this] { StoreControls(); });
  connect(ZoneBox, &QComboBox::currentIndexChanged, this, [this] { StoreControls(); });
  connect(FileEdit, &QLineEdit::textChanged, this, [this] {
    // The new name has to be stored first, because ShowTemplate below reads the macro back from
    // macros_ to load the file into the memo.
    StoreControls();
    const int index = GetSelectedTemplate();
    // Without the filling_ test, the setText inside ShowTemplate would start a nested
    // ShowTemplate. The nested call would clear filling_ halfway, and the outer call's remaining
    // fields would be stored as if typed.
    if (!filling_ && index >= 0) ShowTemplate(macros_.at(index), true);
  });

  int32_t sizes[3] = {0, 0, 0};
  LoadFormParams(this, sizes, 3);
  // A size of 0 counts as not saved and gets the default, while a small saved one is raised: 0
  // gives 280 for the tree, 12 gives 30. The lower pane follows the same rule with 160 and 20.
  splitter_->setSizes({sizes[0] ? std::max(30, sizes[0]) : 280, sizes[1] ? std::max(30, sizes[1]) : 260, 420});
  vertical_->setSizes({440, sizes[2] ? std::max(20, sizes[2]) : 160});
  // Runs after the connections and the zone list are ready. An empty macro list leaves the fields
  // blank.
  if (macros_.count() > 0) Select(0);
}

TVisardForm::~TVisardForm() = default;

// The position is part of the row's text, so adding, deleting or moving one macro can change other
// rows too. The double bound keeps the loop within the shorter of the two lists.
void TVisardForm::RenumberItems() {
  for (int i = 0; i < ListBox->count() && i < macros_.count(); ++i)
    ListBox->item(i)->setText(QStringLiteral("%1. %2").arg(i + 1).arg(QString::fromStdString(macros_.at(i).NAME)));
}

// Returns -1 both when no row is current and when the row has no macro behind it; callers test for
// a negative value.
int TVisardForm::GetSelectedTemplate() const {
  const int row = ListBox->currentRow();
  return row >= 0 && row < macros_.count() ? row : -1;
}

// The macro is replaced as a whole, so callers copy the stored one, change the copy and hand it
// back.
void TVisardForm::SetSelectedTemplate(const TProgTemplate& macro) {
  const int index = GetSelectedTemplate();
  if (index < 0) return;
  macros_.SetAt(index, macro);
}

void TVisardForm::Select(int index) {
  ListBox->setCurrentRow(index);
  // Called directly because setCurrentRow sends no signal when the row is already current, which
  // can be so after DeleteMacro has changed the rows with signals blocked. With -1 the selection
  // is cleared and nothing is shown.
  if (index >= 0 && index < macros_.count()) ShowTemplate(macros_.at(index), true);
}

void TVisardForm::ShowTemplate(const TProgTemplate& m, bool load) {
  // While this is set, the signals of the fields filled below store nothing. Otherwise the first
  // setText would write the new name together with the previous macro's other values.
  filling_ = true;
  NameEdit->setText(QString::fromStdString(m.NAME));
  // findData returns -1 for a zone that is not in the box, which leaves the box without a choice.
  // StoreControls then keeps the macro's zone number.
  ZoneBox->setCurrentIndex(ZoneBox->findData(m.ZONE));
  FileEdit->setText(QString::fromStdString(m.TAKTIKS));
  // Same order as the labels: the pair at index 0 belongs to tag 1.
  const std::pair<uint8_t, uint8_t> pairs[] = {{m.DA, m.DC}, {m.BA, m.BC}, {m.LA, m.LC}};
  for (int i = 0; i < 3; ++i) {
    DeviceLabels[i]->setText(QString::fromStdString(editors::ChannelCaption(table_, legends_, pairs[i].first, pairs[i].second)));
    DeviceLabels[i]->setToolTip(QString::fromStdString(editors::ChannelHint(pairs[i].first, pairs[i].second)));
  }
  TimerEdit->setText(QString::number(m.TIMER));
  Usr1Edit->setText(QString::number(m.USR1));
  Usr2Edit->setText(QString::number(m.USR2));
  // `load` false leaves the memo alone, for changes that do not touch the macro's file.
  if (load) {
    const std::string path = editors::ResolveMacroFile(site_index_, m.TAKTIKS);
    std::string text;
    if (ReadText(path, &text)) {
      // Macro files are in CP1251, while the memo takes Unicode text.
      Memo->setPlainText(QString::fromStdString(cp::Cp1251ToUtf8(text)));
    } else {
      Memo->setPlainText(QString::fromUtf8("Ошибка открытия файла: ") + QString::fromStdString(path));
    }
  }
  // Must be reached on each path through the method: an early return above would leave filling_
  // set, and later edits would be dropped.
  filling_ = false;
}

void TVisardForm::StoreControls() {
  const int index = GetSelectedTemplate();
  if (filling_ || index < 0) return;
  // Starting from the stored macro keeps what the edits do not hold, namely the device rows and
  // channels set by DropOnDevice.
  TProgTemplate m = macros_.at(index);
  m.NAME = NameEdit->text().toStdString();
  // No choice in the box means that the macro's zone is not listed, so its number stays.
  if (ZoneBox->currentIndex() >= 0) m.ZONE = ZoneBox->currentData().toUInt();
  m.TAKTIKS = FileEdit->text().toStdString();
  // A byte field keeps its stored value while its text is no byte (it is
  // marked; 300 was once stored as 44).
  if (const std::optional<int64_t> v = editors::LiveFieldNumber(TimerEdit, 0, 255)) m.TIMER = static_cast<uint8_t>(*v);
  if (const std::optional<int64_t> v = editors::LiveFieldNumber(Usr1Edit, 0, 255)) m.USR1 = static_cast<uint8_t>(*v);
  if (const std::optional<int64_t> v = editors::LiveFieldNumber(Usr2Edit, 0, 255)) m.USR2 = static_cast<uint8_t>(*v);
  SetSelectedTemplate(m);
  // The order has not changed, so only this row's caption is renewed.
  ListBox->item(index)->setText(QStringLiteral("%1. %2").arg(index + 1).arg(QString::fromStdString(m.NAME)));
}

// Binds the device selected in the tree to the macro selected in the list. Nothing happens when
// either selection is missing or the tag is outside 1 to 3.
void TVisardForm::DropOnDevice(int tag) {
  const int index = GetSelectedTemplate();
  const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
  if (index < 0 || selected.isEmpty() || tag < 1 || tag > 3) return;
  const uint32_t node = selected.first()->data(0, editors_ui::kNodeDataRole).toUInt();
  TProgTemplate m = macros_.at(index);
  const auto row = static_cast<uint8_t>(editors::NodeRow(node));
  const auto channel = static_cast<uint8_t>(editors::NodeChannel(node));
  // The comma joins both assignments into one statement, so row and channel are set together under
  // the condition.
  if (tag == 1) m.DA = row, m.DC = channel;
  if (tag == 2) m.BA = row, m.BC = channel;
  if (tag == 3) m.LA = row, m.LC = channel;
  SetSelectedTemplate(m);
  // The macro's file is the same as before, so it is not read again.
  ShowTemplate(m, false);
}

void TVisardForm::AddMacro(const char* name, const char* file) {
  TProgTemplate m;
  m.NAME = name;
  m.TAKTIKS = file;
  // macros_ grows first, and the list gets a row only on success, so a refused macro leaves both
  // with the same count.
  if (!macros_.Add(m)) {
    ShowErrorMessage("Ошибка добавления макроса !");
    return;
  }
  ListBox->addItem(QString());
  RenumberItems();
  // The new macro is the last one, hence count() - 1, and selecting it loads its fields and its
  // file.
  Select(macros_.count() - 1);
}

void TVisardForm::DeleteMacro() {
  const int index = GetSelectedTemplate();
  if (index < 0) return;
  // The macro goes before its row, so until takeItem has run the list is one longer than macros_.
  macros_.Delete(index);
  {
    // Removing the current row makes the list choose another one and report it in the middle of
    // the change. The handler would then use that row as an index into the already shortened
    // macros_.
    const QSignalBlocker blocker(ListBox);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox->takeItem(index);
  }
  RenumberItems();
  // The following macro moves into the gap and is selected, or the new last one if there is none.
  // Of three macros, deleting index 1 selects 1 and deleting index 2 also selects 1; deleting a
  // sole macro gives -1.
  Select(index < macros_.count() ? index : macros_.count() - 1);
}

void TVisardForm::MoveMacro(int step) {
  const int index = GetSelectedTemplate();
  const int other = index + step;
  // `index` needs its own test: with nothing selected, a step of 1 gives other = 0, which would
  // pass as a valid row.
  if (index < 0 || other < 0 || other >= macros_.count()) return;
  macros_.Exchange(index, other);
  RenumberItems();
  // The moved macro stays selected and its fields are already on the screen, so the row change is
  // kept quiet and nothing is loaded again.
  const QSignalBlocker blocker(ListBox);
  ListBox->setCurrentRow(other);
}

void TVisardForm::ChooseMacroFile() {
  const int index = GetSelectedTemplate();
  if (index < 0) return;
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Задайте имя программы макроса";
  request.text = "Шаблон программы ФНВ (*.prg)|*.prg|Все файлы (*.*)|*.*";
  request.value = ProgramFolder + "program/";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // A file of the program's macro folder or of the site folder is kept by
  // its name alone.
  const QString chosen = QString::fromStdString(answer.value);
  // Without a slash this is -1: `folder` becomes empty and mid(0) below keeps the whole text.
  // Otherwise `folder` includes its final slash, as program_folder does.
  const int slash = chosen.lastIndexOf('/');
  const QString folder = chosen.left(slash + 1);
  const QString site_folder = QString::fromStdString(GetObjectFilePath(site_index_, "", 0));
  const QString program_folder = QString::fromStdString(ProgramFolder + "program/");
  const bool short_name = folder.compare(site_folder, Qt::CaseInsensitive) == 0 ||
                          folder.compare(program_folder, Qt::CaseInsensitive) == 0;
  // Setting the text runs the FileEdit handler, which stores the name and loads the file, so
  // neither is done here.
  FileEdit->setText(short_name ? chosen.mid(slash + 1) : chosen);
}

void TVisardForm::CreateClick() {
  // Works from macros_ as it stands in memory, including changes not yet saved. The program editor
  // is opened only when generation succeeds.
  if (editors::GenerateProgram(site_index_, table_, macros_, AppendCB->isChecked()))
    editors::OpenProgramEditor(parentWidget(), site_index_);
}

void TVisardForm::OKButtonClick() {
  if (macros_.IsModified() && macros_refused_) {
    // The file was refused: the macros shown are not its macros, and
    // writing them would lose the file's own.
    ShowErrorMessage("Ошибка записи файла макросов \"%s\" !\nФайл не был загружен: неверное значение в нем.",
                     GetObjectFilePath(site_index_, "object.tml", 0).c_str());
    return;
  }
  // Unchanged macros skip both the save and the question about creating a program, and the window
  // just closes.
  if (macros_.IsModified()) {
    const std::string path = GetObjectFilePath(site_index_, "object.tml", 0);
    const services::FileSave saved =
        services::SaveUserFile(path, [this](const std::string& p) { return macros_.SaveToFile(p); });
    if (!saved.ok) {
      ShowErrorMessage("Ошибка записи файла макросов \"%s\" !\n%s", path.c_str(), saved.reason.c_str());
      return;
    }
    // Asked only after a successful save. The last argument is false here, whatever AppendCB says.
    // Declining, or a failed generation, skips the write request but the window still closes.
    if (AskYesNo("Создать программу ?") && editors::GenerateProgram(site_index_, table_, macros_, false))
      services::PostProgramWriteRequest();
  }
  // Tells closeEvent that the matter of saving is settled. The failing paths above return before
  // this, so the window stays open and a later close asks again.
  asked_ = true;
  close();
}

// Does not drop changes by itself: closeEvent still offers to save them.
void TVisardForm::CancelButtonClick() { close(); }

void TVisardForm::closeEvent(QCloseEvent* event) {
  if (!asked_) {
    // Set before the question, so a second close event arriving while it is open does not ask
    // again. It stays set when the answer is no.
    asked_ = true;
    if (macros_.IsModified() && AskYesNo("Макросы объекта изменилась, сохранить их ?")) {
      // Cleared so that a failed save leaves the question to be asked at the next close; a
      // successful OKButtonClick sets it again.
      asked_ = false;
      OKButtonClick();
      if (isVisible() && macros_.IsModified()) {
        // The save failed: the window stays open.
        event->ignore();
        return;
      }
    }
  }
  const QList<int> sizes = splitter_->sizes();
  // The order must match the constructor's reading: tree width, macro list width, height of the
  // lower pane. value() gives 0 for a missing entry, which the constructor takes as not saved.
  const int32_t params[3] = {sizes.value(0), sizes.value(1), vertical_->sizes().value(1)};
  SaveFormParams(this, params, 3);
  QWidget::closeEvent(event);
}

// Handles the list's keys. Returning true consumes a key, so that Ctrl+Up moves the macro without
// the list also moving its current row.
bool TVisardForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Either modifier is enough. Plain arrow keys fall through to the list and change the
    // selection as usual.
    const bool moving = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (key->key() == Qt::Key_Insert) {
      // Going through the button gives the same result as a mouse click, and a disabled button
      // would ignore the key too.
      AddButton->click();
    } else if (key->key() == Qt::Key_Delete) {
      DeleteButton->click();
    } else if (moving && key->key() == Qt::Key_Up) {
      MoveMacro(-1);
    } else if (moving && key->key() == Qt::Key_Down) {
      MoveMacro(1);
    } else {
      return false;
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
