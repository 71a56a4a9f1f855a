/*
 * Shows the four-level channel tree in a dialog and edits the channel tables A1List to A4List
 * behind it. A node keeps its text, its own number and an image index; its full address is put
 * together from its ancestors, and a channel's other fields are looked up in A4List. Single edits
 * go to GKThread first and reach the tree widget only when that call succeeds, while bulk changes
 * and file loads set a changed mark that a one-second timer turns into a full rebuild. The same
 * window also serves as a modal channel picker. At start the tables are created before the thread
 * and the window, and at exit they are freed last.
 */
#include "channeltree/ui/ch_tree_form.h"
#include "foundation/ui/widget_functions.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "channels/channel_tree.h"
#include "channels/channel_utils.h"
#include "channels/gk_settings.h"
#include "channels/gk_thread.h"
#include "channeltree/ui/gk_files_command.h"
#include "channeltree/ui/tree_drops.h"
#include "channeltree/ui/gk_tree_form.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "ui_ch_tree_form.h"
#include "ui_gk_tree_form.h"

// The one tree window of the program. StartChannelTree, ShowChannelTreeWindow and PickChannel
// create it if it is still null, so every user must allow for it being absent.
TChTreeForm* ChTreeForm = nullptr;

namespace {

// Both overloads read the bytes as UTF-8, so text in the Windows code page has to be converted
// first, as ReadListFile does.
QString U(const std::string& text) { return QString::fromStdString(text); }
QString U(const char* text) { return QString::fromUtf8(text); }

// The tags of the two trees that nodes are dragged between: this window's
// and the binding window's ("Датчики ФНВ").
constexpr int kOwnTreeTag = 100;
// TreeViewDragOver compares the source of a drag with this tag, so a drag that starts in this
// window's own tree is turned down.
constexpr int kBindingWindowTreeTag = 99;

// The node's own number at its level, that is one of the four parts of an address. NodeAddress
// joins it with the numbers of the parents.
constexpr int kNumberRole = Qt::UserRole;
// The image index. For a channel it also stands in for the type: TreeViewChange gets the type back
// from it through ImageToDtype.
constexpr int kImageRole = Qt::UserRole + 1;

// Used when DTYPE.TXT cannot be read. The order matters, because the row chosen in the list is
// turned into the stored type by channels::ListPositionToDtype.
const char* const kBuiltInTypes[] = {
    "Bit",         "Byte",       "Short",      "Int",          "Long",         "Float",           "String",
    "reserved",    "reserved",   "Температура", "Контакт",     "Охрана",       "Дым",             "Фаза",
    "Газ",         "Насос",      "Вентилятор", "Управление",   "Лифт \"Отис\"", "ЭРУ",            "Состояние охраны",
    "Диагностика", "Состояние молнии", "Лифт \"Вортан\"", "РЗЛ", "АОЗ-Р",    "Карта",           "Оператор"};
// The position in this list is what a channel record stores as its subsystem, so moving an entry
// would change the meaning of saved channels and of the colours in SubsystemColor.
const char* const kBuiltInSubsystems[] = {"?",
                                          "Теплоснабжение",
                                          "Электроснабжение",
                                          "Водоснабжение",
                                          "Газоснабжение",
                                          "Лифтовая диспетчеризация",
                                          "Охранная сигнализация",
                                          "Пожарная сигнализация",
                                          "Сигнализация загазованности",
                                          "Диспетчеризация объекта",
                                          "Служебная подсистема",
                                          "Сигнализация затоплений",
                                          "Система голосовой связи"};
// The position here is stored as the record's paramType, so the order is part of the saved data as
// well.
const char* const kBuiltInParams[] = {"?",
                                      "Дискретный параметр (перечисление состояний)",
                                      "Градус Цельсия",
                                      "Тонны",
                                      "кГс/см2",
                                      "Гкал",
                                      "м3/час",
                                      "кВатт/час",
                                      "0-100%"};

// Lines of a list file in the program folder (Windows Cyrillic, or UTF-8
// when typed so); false when it cannot be read.
bool ReadListFile(const std::string& name, QStringList* lines) {
  std::string bytes;
  if (!sys::ReadWholeFile(ProgramFolder + name, sys::kSettingsFileLimit, bytes)) return false;
  // UTF-8 is tested first because Cyrillic text in the Windows code page rarely forms valid UTF-8,
  // whereas nearly any bytes can be read as that code page. Plain ASCII comes out the same either
  // way.
  const std::string text = cp::IsValidUtf8(bytes) ? bytes : cp::Cp1251ToUtf8(bytes);
  *lines = QString::fromStdString(text).split('\n');
  // Files with CR LF ends leave a CR on each line after the split. The text "a\r\nb\r\n" first
  // gives "a\r", "b\r" and an empty string, and ends as "a" and "b".
  for (QString& line : *lines)
    if (line.endsWith('\r')) line.chop(1);
  // Drops only the empty piece after the final line break. Blank lines in the middle stay, because
  // the position of a line is its meaning.
  if (!lines->isEmpty() && lines->last().isEmpty()) lines->removeLast();
  return true;
}

// Colour of a channel by its subsystem (0xRRGGBB); black for the others.
QColor SubsystemColor(int subsystem) {
  // The keys are positions in the subsystem list: with the built-in names, 3 (Водоснабжение) is
  // blue and 7 (Пожарная сигнализация) is red.
  static const std::map<int, unsigned> colors = {
      {1, 0x800000}, {2, 0xFFFF00}, {3, 0x0000FF}, {4, 0x008000}, {5, 0x808000},  {6, 0x008080},
      {7, 0xFF0000}, {8, 0x800080}, {9, 0x00FFFF}, {10, 0x00FF00}, {11, 0xFF00FF}};
  const auto it = colors.find(subsystem);
  return QColor::fromRgb(it == colors.end() ? 0 : it->second);
}

// Number of ancestors: 0 for a top node, 3 for a channel. Depth is one less than the level of the
// record tables, and a null node gives 0, the same as a top node.
int Depth(const QTreeWidgetItem* node) {
  int depth = 0;
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++depth;
  return depth;
}

// Lists the node and then its branch, parents before children and in the order shown on the
// screen.
void Preorder(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) Preorder(node->child(i), out);
}

// Counts the channels below the node and not the node itself, so a channel gives 0, as does a
// group whose branch has no fourth level.
int CountChannelNodes(const QTreeWidgetItem* node) {
  int count = 0;
  for (int i = 0; i < node->childCount(); ++i) {
    const QTreeWidgetItem* child = node->child(i);
    count += Depth(child) == 3 ? 1 : CountChannelNodes(child);
  }
  return count;
}

}  // namespace

TChTreeForm::TChTreeForm(QWidget* owner) : ormix_dialog(owner), ui_(std::make_unique<Ui::TChTreeForm>()) {
  ui_->setupUi(this);
  // Channels are dragged from here onto the binding window ("Датчики ФНВ"),
  // and that window's channels are dropped here to become new channels.
  ui_->TreeView->setProperty("tag", kOwnTreeTag);
  // The view must be both a source and a target of drags: channels leave for the binding window
  // and arrive from it.
  ui_->TreeView->setDragEnabled(true);
  ui_->TreeView->setDragDropMode(QAbstractItemView::DragDrop);
  // With a move, Qt would remove the dragged node from this tree after a successful drop, so
  // copying is the default.
  ui_->TreeView->setDefaultDropAction(Qt::CopyAction);
  ui_->TreeView->setAcceptDrops(true);
  ui_->TreeView->viewport()->setAcceptDrops(true);
  // Drag and drop events reach the viewport and not the tree widget. A filter installed later runs
  // first, so eventFilter decides about a drop before the view's own handling.
  ui_->TreeView->viewport()->installEventFilter(this);
  setObjectName("ChTreeForm");
  // Its own task-bar button: a window of its own, not a child dialog.
  foundation::ShowOnTaskbar(this);
  LoadLists();
  ui_->GeneratorButton->hide();
  ui_->GeneratorButton->setEnabled(false);
  LoadFormParams(this, nullptr, 0);

  connect(ui_->AddDownButton, &QToolButton::clicked, this, [this] { AddDownClick(); });
  connect(ui_->AddSameButton, &QToolButton::clicked, this, [this] { AddSameClick(); });
  connect(ui_->ModifyButton, &QToolButton::clicked, this, [this] { ModifyClick(); });
  connect(ui_->DeleteButton, &QToolButton::clicked, this, [this] { DeleteClick(); });
  connect(ui_->ExpandAllButton, &QToolButton::clicked, this, [this] { ExpandAllClick(); });
  connect(ui_->CollapseAllButton, &QToolButton::clicked, this, [this] { CollapseAllClick(); });
  connect(ui_->ExpandBranchButton, &QToolButton::clicked, this, [this] { ExpandBranchClick(); });
  connect(ui_->CountButton, &QToolButton::clicked, this, [this] { CountClick(); });
  connect(ui_->ReplaceButton, &QToolButton::clicked, this, [this] { ReplaceClick(); });
  connect(ui_->OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(ui_->CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(ui_->StayOnTopCB, &QCheckBox::toggled, this, [this](bool on) {
    // Qt hides a window when its flags change, so the visibility is read beforehand and the window
    // is shown again only if it was shown.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
  });
  connect(ui_->TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
  connect(ui_->TreeView, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node) { ui_->CEdit->setText(node->text(0)); });
  // The end of editing a node's text in place: the new text is the name.
  connect(ui_->TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
    // itemChanged comes for a change of text, data or colour alike. BuildTree and ShowRecordNode
    // therefore block the tree's signals while they write; otherwise refreshing the current node
    // would send it out again as an edit.
    if (ui_->TreeView->signalsBlocked() || node != ui_->TreeView->currentItem()) return;
    ui_->CEdit->setText(node->text(0));
    // Deferred until control is back in the event loop, because ModifyClick can open message boxes
    // and rewrites the very node whose editor is still finishing.
    QTimer::singleShot(0, this, [this] { ModifyClick(); });
  });
  ui_->TreeView->installEventFilter(this);
  ui_->CEdit->installEventFilter(this);
  ui_->ADDRLabel->installEventFilter(this);
  ui_->ChannelNameLabel->installEventFilter(this);

  // The form is the parent, so the timer is deleted with it and cannot fire into a destroyed
  // window.
  Timer = new QTimer(this);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
  Timer->start();
}

TChTreeForm::~TChTreeForm() {
  SaveFormParams(this, nullptr, 0);
  // Qt deletes the window together with its parent, without passing through StopChannelTree.
  // Clearing the pointer here keeps it from outliving the window in that case too.
  if (ChTreeForm == this) ChTreeForm = nullptr;
}

// Each list falls back to its built-in names on its own, when its file cannot be read. A file that
// is read but empty leaves its list empty.
void TChTreeForm::LoadLists() {
  QStringList types;
  if (ReadListFile("DTYPE.TXT", &types)) {
    // Only this file has a heading. In the two subsystem and parameter files the first line is
    // already entry 0.
    if (!types.isEmpty()) types.removeFirst();  // the heading
  } else {
    for (const char* t : kBuiltInTypes) types << U(t);
  }
  ui_->CListBox->clear();
  ui_->CListBox->addItems(types);
  QStringList subsystems;
  if (!ReadListFile("ID_SYSM.txt", &subsystems))
    for (const char* t : kBuiltInSubsystems) subsystems << U(t);
  ui_->ComboBox1->clear();
  ui_->ComboBox1->addItems(subsystems);
  QStringList params;
  if (!ReadListFile("ID_PARAM.txt", &params))
    for (const char* t : kBuiltInParams) params << U(t);
  ui_->ComboBox2->clear();
  ui_->ComboBox2->addItems(params);
}

// Image of a channel by its type; a type missing from the table gets image 3. Images 0 to 2 belong
// to the three group levels. The images here must stay distinct, because ImageToDtype searches
// this table backwards.
int TChTreeForm::DtypeToImage(int dtype) {
  static const std::map<int, int> images = {
      {1, 24},  {2, 25},  {3, 26},  {4, 27},  {5, 28},  {6, 4},   {7, 29},  {8, 30},  {9, 31},  {10, 5},
      {11, 6},  {12, 7},  {13, 8},  {14, 9},  {15, 10}, {16, 11}, {17, 12}, {18, 13}, {19, 14}, {20, 16},
      {21, 15}, {22, 17}, {23, 18}, {24, 19}, {25, 20}, {26, 21}, {254, 22}, {255, 23}};
  const auto it = images.find(dtype);
  return it == images.end() ? 3 : it->second;
}

// Reverse of DtypeToImage, found by trying each known type: image 5 gives type 10. It is not exact
// for unknown types, since they all share image 3 and come back as type 1.
int TChTreeForm::ImageToDtype(int image) {
  if (image == 3 || image == 24) return 1;
  for (int dtype : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 254,
                    255})
    if (DtypeToImage(dtype) == image) return dtype;
  return 1;
}

int TChTreeForm::NodeImage(const QTreeWidgetItem* node) { return node ? node->data(0, kImageRole).toInt() : -1; }

// Level from 1 to 4, as the record tables count it. No node counts as level 1, so adding on the
// same level in an empty tree makes a first-level group.
int TChTreeForm::NodeLevel(const QTreeWidgetItem* node) const { return node ? Depth(node) + 1 : 1; }

// Address of a node, with zeros below its own level: node 5 under 2 under 1 gives 1, 2, 5, 0. A
// null node gives all zeros.
SData TChTreeForm::NodeAddress(const QTreeWidgetItem* node) const {
  std::vector<uint16_t> chain;
  // The walk goes from the node up to the root, so each number is put in front to end with the
  // first level at index 0.
  for (const QTreeWidgetItem* n = node; n; n = n->parent())
    chain.insert(chain.begin(), static_cast<uint16_t>(n->data(0, kNumberRole).toUInt()));
  chain.resize(4, 0);
  return SData(chain[0], chain[1], chain[2], chain[3]);
}

// Appends the node after its siblings, and the tree owns it from then on. Both callers hold the
// tree's signals blocked, since the text and data set here would raise itemChanged.
QTreeWidgetItem* TChTreeForm::MakeNode(QTreeWidgetItem* parent, const std::string& name, uint16_t number,
                                       int image, int subsystem) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui_->TreeView);
  node->setText(0, U(name));
  node->setData(0, kNumberRole, number);
  node->setData(0, kImageRole, image);
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  // The node already hangs under its parent here, so Depth gives its final level. Only channels
  // are coloured, and groups ignore the subsystem argument.
  if (Depth(node) == 3) node->setForeground(0, SubsystemColor(subsystem));
  return node;
}

// Rebuilds the whole widget from the tables, level by level from the top, so that each record
// finds its parent node already made. The selection and the expanded state are not carried over.
void TChTreeForm::BuildTree() {
  TWaitCursor wait;
  // Nodes are appended in table order, so the order of siblings on the screen comes from this
  // sort.
  SortChannelTreeLists();
  // Keeps TreeViewChange and the rename handler from running on a half-built tree.
  const QSignalBlocker block(ui_->TreeView);
  ui_->TreeView->clear();
  // clear() has deleted the nodes, so the remembered one must be forgotten with them.
  searchCursor = nullptr;
  if (A1List && A2List && A3List && A4List) {
    // Maps a group's address to its node, which saves a search of the tree for every record. If
    // two records share an address, both nodes are shown and the children go under the later one.
    std::map<uint64_t, QTreeWidgetItem*> groups;
    // Packs level and numbers into 16-bit fields: level 2 at 1, 5 is 2<<48 | 1<<32 | 5<<16. The
    // level is part of the key because a second-level group numbered 0 would otherwise collide
    // with its own parent.
    auto key = [](int level, const SData& a) {
      return (uint64_t(level) << 48) | (uint64_t(a.A1) << 32) | (uint64_t(a.A2) << 16) | a.A3;
    };
    SConfigA1 r1;
    for (int i = 0; A1List->GetAt(i, &r1); ++i)
      groups[key(1, channels::AddressOf(r1))] = MakeNode(nullptr, channels::RecordName(r1), r1.A1, 0, 0);
    SConfigA2 r2;
    for (int i = 0; A2List->GetAt(i, &r2); ++i) {
      const auto parent = groups.find(key(1, SData(r2.A1, 0, 0, 0)));
      // A record whose parent is missing is left out of the tree, and so is everything below it.
      // It stays in the table, which is why CountClick reports shown and real channels separately.
      if (parent != groups.end())
        groups[key(2, channels::AddressOf(r2))] = MakeNode(parent->second, channels::RecordName(r2), r2.A2, 1, 0);
    }
    SConfigA3 r3;
    for (int i = 0; A3List->GetAt(i, &r3); ++i) {
      const auto parent = groups.find(key(2, SData(r3.A1, r3.A2, 0, 0)));
      if (parent != groups.end())
        groups[key(3, channels::AddressOf(r3))] = MakeNode(parent->second, channels::RecordName(r3), r3.A3, 2, 0);
    }
    SConfigA4 r4;
    // Channels are not entered in the map, as nothing hangs below them.
    for (int i = 0; A4List->GetAt(i, &r4); ++i) {
      const auto parent = groups.find(key(3, SData(r4.A1, r4.A2, r4.A3, 0)));
      if (parent != groups.end())
        MakeNode(parent->second, channels::RecordName(r4), r4.A4, DtypeToImage(r4.DTYPE), r4.subsystem);
    }
  }
  // Cleared even when there are no tables, otherwise the timer would come back here every second.
  ClearChannelTreeChangedMark();
}

// Finds a node by address. The level here is a depth from 0 to 3, not the 1 to 4 of the records.
// The search starts at the last node found and wraps round, so that runs of neighbouring lookups
// end early.
QTreeWidgetItem* TChTreeForm::FindNode(int level, const SData& address) {
  std::vector<QTreeWidgetItem*> nodes;
  for (int i = 0; i < ui_->TreeView->topLevelItemCount(); ++i) Preorder(ui_->TreeView->topLevelItem(i), nodes);
  if (nodes.empty()) {
    searchCursor = nullptr;
    return nullptr;
  }
  size_t start = 0;
  if (searchCursor) {
    // The remembered pointer is only compared and never followed, so a value that is not in the
    // tree simply starts the search from the top.
    const auto at = std::find(nodes.begin(), nodes.end(), searchCursor);
    if (at != nodes.end()) start = static_cast<size_t>(at - nodes.begin());
  }
  const uint16_t want[4] = {address.A1, address.A2, address.A3, address.A4};
  for (size_t k = 0; k < nodes.size(); ++k) {
    // Wraps round: with 5 nodes and a start of 3 the order is 3, 4, 0, 1, 2.
    QTreeWidgetItem* node = nodes[(start + k) % nodes.size()];
    if (Depth(node) != level) continue;
    const SData a = NodeAddress(node);
    const uint16_t have[4] = {a.A1, a.A2, a.A3, a.A4};
    bool same = true;
    // Only the parts down to the wanted level are compared. A full channel address can thus be
    // used to find its group, as ShowRecordNode does.
    for (int i = 0; i <= level; ++i)
      if (have[i] != want[i]) same = false;
    if (same) {
      searchCursor = node;
      return node;
    }
  }
  searchCursor = nullptr;
  return nullptr;
}

// Brings one node in line with a stored record: refreshes it if it is there, otherwise adds it
// under its parent. The level runs from 1 to 4, and dtype and subsystem matter only for level 4.
void TChTreeForm::ShowRecordNode(int level, const SData& address, const std::string& name, int dtype,
                                 int subsystem) {
  const QSignalBlocker block(ui_->TreeView);
  // Groups use images 0, 1 and 2 for levels 1, 2 and 3, the same as in BuildTree.
  const int image = level == 4 ? DtypeToImage(dtype) : level - 1;
  if (QTreeWidgetItem* node = FindNode(level - 1, address)) {
    node->setText(0, U(name));
    node->setData(0, kImageRole, image);
    if (level == 4) node->setForeground(0, SubsystemColor(subsystem));
    return;
  }
  const uint16_t numbers[4] = {address.A1, address.A2, address.A3, address.A4};
  QTreeWidgetItem* parent = nullptr;
  if (level > 1) {
    // The parent is one level up, and FindNode counts from 0, hence minus 2: for a channel (4)
    // this looks for the third-level group at depth 2.
    parent = FindNode(level - 2, address);
    if (!parent) return;  // the next rebuild shows it
  }
  // A new node goes after its siblings, whatever its number, until the next rebuild puts it in
  // sorted order.
  MakeNode(parent, name, numbers[level - 1], image, subsystem);
}

// Common path of adding and modifying: builds a record from the fields of the window, hands it to
// GKThread and then updates the tree. A modification is the same call with the selected node's own
// number and level.
void TChTreeForm::AddItem(uint16_t number, bool same_level) {
  QTreeWidgetItem* selected = ui_->TreeView->currentItem();
  if (!selected && ui_->TreeView->topLevelItemCount() > 0) {
    ShowErrorMessage("Укажите место в дереве от которого надо добавлять !");
    return;
  }
  // The parts above the new level come from the selection. With 1, 2, 5 selected and number 7,
  // adding on the same level gives 1, 2, 7 and adding below gives 1, 2, 5, 7.
  const SData at = selected ? NodeAddress(selected) : SData();
  const int level = NodeLevel(selected);
  // There is no fifth level, so adding below a channel adds another channel in the same group.
  const int new_level = same_level ? level : std::min(level + 1, 4);
  const std::string name = ui_->CEdit->text().toStdString();
  if (!GKThread) return;
  // Asked before anything is sent. It can put a question to the user, and a refusal leaves tables
  // and tree as they were.
  if (!channels_ui::ChannelLevelsEditable(new_level, new_level)) return;
  bool ok = false;
  SData address;
  int dtype = 0;
  int subsystem = 0;
  std::string shown_name;
  switch (new_level) {
    case 1: {
      SConfigA1 r;
      r.A1 = number;
      channels::SetRecordName(r, name);
      ok = GKThread->PutA1(r);
      // Taken from the record after the call and not before, because a number left at 0 is chosen
      // during it. The name is read back as well, so that the tree shows what the record holds.
      address = channels::AddressOf(r);
      shown_name = channels::RecordName(r);
      break;
    }
    case 2: {
      SConfigA2 r;
      r.A1 = at.A1;
      r.A2 = number;
      channels::SetRecordName(r, name);
      ok = GKThread->PutA2(r);
      address = channels::AddressOf(r);
      shown_name = channels::RecordName(r);
      break;
    }
    case 3: {
      SConfigA3 r;
      r.A1 = at.A1;
      r.A2 = at.A2;
      r.A3 = number;
      channels::SetRecordName(r, name);
      ok = GKThread->PutA3(r);
      address = channels::AddressOf(r);
      shown_name = channels::RecordName(r);
      break;
    }
    default: {
      const int position = ui_->CListBox->currentRow();
      // A list can have a current row that is not selected, so both are checked. Otherwise a
      // channel could be created with a type the user never picked.
      if (position < 0 || !ui_->CListBox->currentItem() || !ui_->CListBox->currentItem()->isSelected()) {
        ShowErrorMessage("Вы не задали тип переменной !");
        return;
      }
      SConfigA4 r;
      r.A1 = at.A1;
      r.A2 = at.A2;
      r.A3 = at.A3;
      r.A4 = number;
      r.DTYPE = static_cast<uint8_t>(channels::ListPositionToDtype(position));
      // The index is -1 when nothing is chosen in the box, which is stored as entry 0.
      r.subsystem = std::max(0, ui_->ComboBox1->currentIndex());
      r.paramType = std::max(0, ui_->ComboBox2->currentIndex());
      channels::SetRecordName(r, name);
      ok = GKThread->PutA4(r);
      address = channels::AddressOf(r);
      shown_name = channels::RecordName(r);
      dtype = r.DTYPE;
      subsystem = r.subsystem;
      break;
    }
  }
  if (ok) ShowRecordNode(new_level, address, shown_name, dtype, subsystem);
}

void TChTreeForm::NumberedAdd(bool same_level) {
  // An empty field lets the server or the table choose; 65536 is refused,
  // not taken as its low 16 bits.
  std::string refusal;
  const std::optional<int64_t> typed = ReadChannelField(ui_->AddrEdit->text().toStdString(), 0, 65535, true, &refusal);
  if (!typed) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  const auto number = static_cast<uint16_t>(*typed);
  // Offers the next number for a run of additions, 12 becoming 13. The sum is an int, so 65535
  // becomes 65536, which the check above refuses, and does not wrap to 0. The field moves on
  // before the result of the addition is known.
  if (number != 0) ui_->AddrEdit->setText(QString::number(number + 1));
  AddItem(number, same_level);
}

void TChTreeForm::AddDownClick() { NumberedAdd(false); }

void TChTreeForm::AddSameClick() {
  // Leaves silently, before NumberedAdd can advance the number field.
  if (!ui_->TreeView->currentItem() && ui_->TreeView->topLevelItemCount() > 0) return;
  NumberedAdd(true);
}

void TChTreeForm::ModifyClick() {
  const QTreeWidgetItem* selected = ui_->TreeView->currentItem();
  // The name, type and other fields come from the window's controls, which were filled when the
  // node was selected. With an empty tree the number is 0 and a new first-level group is added.
  AddItem(selected ? static_cast<uint16_t>(selected->data(0, kNumberRole).toUInt()) : 0, true);
}

void TChTreeForm::DeleteClick() {
  QTreeWidgetItem* selected = ui_->TreeView->currentItem();
  if (!selected || !GKThread) return;
  // Only groups ask for confirmation, since a whole branch goes with them. A channel is deleted at
  // once.
  if (Depth(selected) < 3) {
    DialogRequest request;
    request.caption = windowTitle().toStdString();
    request.text = "Удалить ?";
    request.flags = MB_YESNO | MB_ICONQUESTION;
    if (foundation::RunDialog(request).button != IDYES) return;
  }
  // The branch reaches down to the channels, so every level from the node's own to 4 must be
  // editable. For a second-level group that is 2 to 4.
  if (!channels_ui::ChannelLevelsEditable(Depth(selected) + 1, 4)) return;
  // The records go first. If that fails the node stays, so the tree does not lose something that
  // still exists.
  if (!GKThread->DeleteBranch(NodeAddress(selected))) return;
  // The remembered node may lie inside the branch that is about to be deleted.
  searchCursor = nullptr;
  delete selected;
}

void TChTreeForm::ExpandAllClick() {
  TWaitCursor wait;
  // Repainting is held back until all nodes have changed, because a large tree would otherwise
  // redraw many times over.
  ui_->TreeView->setUpdatesEnabled(false);
  ui_->TreeView->expandAll();
  ui_->TreeView->setUpdatesEnabled(true);
}

void TChTreeForm::CollapseAllClick() {
  TWaitCursor wait;
  ui_->TreeView->setUpdatesEnabled(false);
  ui_->TreeView->collapseAll();
  ui_->TreeView->setUpdatesEnabled(true);
}

void TChTreeForm::ExpandBranchClick() {
  if (QTreeWidgetItem* selected = ui_->TreeView->currentItem()) {
    ui_->TreeView->setUpdatesEnabled(false);
    ui_->TreeView->expandRecursively(ui_->TreeView->indexFromItem(selected));
    ui_->TreeView->setUpdatesEnabled(true);
  }
}

void TChTreeForm::CountClick() {
  const QTreeWidgetItem* selected = ui_->TreeView->currentItem();
  if (!selected || !A4List) return;
  // A selected channel shows 0 here although its record is counted below, because
  // CountChannelNodes looks only under the node.
  const int shown = Depth(selected) == 3 ? 0 : CountChannelNodes(selected);
  const SData mask = NodeAddress(selected);
  // The order must follow the lines of the message below, since the counts are passed by position;
  // that is why 22 (Диагностика) stands after 26. Types without a line, such as 1 to 5, are part
  // of the total only, so the lines can add up to less than it.
  static const int kinds[] = {6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 22, 254, 255};
  std::map<int, int> by_type;
  int records = 0;
  SConfigA4 r;
  for (int i = 0; A4List->GetAt(i, &r); ++i) {
    if (!channels::AddressOf(r).Matches(mask)) continue;
    ++records;
    ++by_type[r.DTYPE];
  }
  int n[20];
  // A type that was not met is created in the map with count 0.
  for (int i = 0; i < 20; ++i) n[i] = by_type[kinds[i]];
  ShowInfoMessage(
      "*****  НАЙДЕНО  *****:\n%d КАНАЛОВ В ОТОБРАЖАЕМОМ ДЕРЕВЕ\n%d КАНАЛОВ В РЕАЛЬНОЙ КОНФИГУРАЦИИ, ИЗ "
      "НИХ:\nПараметр: %d\nТемпература: %d\nКонтакт: %d\nОхрана: %d\nДым: %d\nФаза: %d\nГаз: %d\nНасос: "
      "%d\nВентилятор: %d\nКанал управления: %d\nЛифт: %d\nЭРУ: %d\nСостояние охраны: %d\nСост.молнии: %d\nЛифт EI: "
      "%d\nРЗЛ: %d\nАОЗ-Р: %d\nДиагностика: %d\nКарта: %d\nОператор: %d\n",
      shown, records, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
      n[15], n[16], n[17], n[18], n[19]);
}

void TChTreeForm::ReplaceClick() {
  const QTreeWidgetItem* selected = ui_->TreeView->currentItem();
  if (!selected && ui_->TreeView->topLevelItemCount() > 0) {
    ShowErrorMessage("Укажите место в дереве от которого надо производить поиск !");
    return;
  }
  // Only channel names are changed, so only level 4 has to be editable.
  if (!channels_ui::ChannelLevelsEditable(4, 4)) return;
  std::string find;
  std::string replacement;
  if (!foundation::AskTextReplace(find, replacement) || !A4List) return;
  const SData mask = NodeAddress(selected);
  // An empty search text matches no name (it would only insert the
  // replacement in front of every name).
  const int replaced = find.empty() ? 0 : A4List->EditAll([&](SConfigA4& r) {
    // Returning true reports the record as changed. Records outside the selected branch, and names
    // without the text, are left alone.
    if (!channels::AddressOf(r).Matches(mask)) return false;
    std::string name = channels::RecordName(r);
    const size_t at = name.find(find);
    if (at == std::string::npos) return false;
    // Replaces the first occurrence only: with "ab" to "x", the name "ab ab" becomes "x ab". The
    // number reported is therefore of names changed.
    name.replace(at, find.size(), replacement);
    channels::SetRecordName(r, name);
    return true;
  });
  ShowInfoMessage("Произведено %d замен в именах каналов (уровень А4).", replaced);
  // The records were edited past the tree, so the mark makes the next timer tick rebuild it.
  if (replaced > 0) MarkChannelTreeChanged();
}

void TChTreeForm::OKClick() {
  // With nothing selected this is the all-zero address. A group gives zeros for the levels below
  // it.
  selectedAddress = NodeAddress(ui_->TreeView->currentItem());
  if (modal)
    accept();
  else
    close();
}

void TChTreeForm::CancelClick() {
  if (modal)
    reject();
  else
    close();
}

// Runs the window as a picker: selectedAddress is the starting point on entry and the choice on
// return. The result is 1 for OK and 2 for anything else.
int TChTreeForm::ShowSelectModal() {
  searchCursor = nullptr;
  // Only a channel is preselected. If the address is not that of a channel in the tree, the
  // current selection stays.
  if (QTreeWidgetItem* node = FindNode(3, selectedAddress)) ui_->TreeView->setCurrentItem(node);
  // While this is set, OKClick and CancelClick end the modal loop with a result; at other times
  // they just close the window.
  modal = true;
  const int result = foundation::ExecModal(*this);
  modal = false;
  return result == QDialog::Accepted ? 1 : 2;
}

// Stores a third-level group. A3 goes in as the wanted number and comes back as the stored one,
// and it is untouched on failure. The tree is not updated here.
bool TChTreeForm::AddGroup(uint16_t A1, uint16_t A2, const std::string& name, uint16_t& A3) {
  if (!GKThread || !channels_ui::ChannelLevelsEditable(3, 3)) return false;
  SConfigA3 r;
  r.A1 = A1;
  r.A2 = A2;
  r.A3 = A3;
  channels::SetRecordName(r, name);
  if (!GKThread->PutA3(r)) return false;
  A3 = r.A3;
  return true;
}

// Stores a channel. As in AddGroup, the last number goes in and out by reference and the caller
// has to show the node; TreeViewDragDrop does this with ShowRecordNode. The type is cut to 8 bits.
bool TChTreeForm::AddChannel(uint16_t A1, uint16_t A2, uint16_t A3, uint16_t& A4, int dtype, const std::string& name,
                             int subsystem, int paramType) {
  if (!GKThread || !channels_ui::ChannelLevelsEditable(4, 4)) return false;
  SConfigA4 r;
  r.A1 = A1;
  r.A2 = A2;
  r.A3 = A3;
  r.A4 = A4;
  r.DTYPE = static_cast<uint8_t>(dtype);
  r.subsystem = subsystem;
  r.paramType = paramType;
  channels::SetRecordName(r, name);
  if (!GKThread->PutA4(r)) return false;
  A4 = r.A4;
  return true;
}

void TChTreeForm::TreeViewChange() {
  const QTreeWidgetItem* node = ui_->TreeView->currentItem();
  const SData address = NodeAddress(node);
  ui_->ADDRLabel->setText(U(address.ToText()));
  const QString name = U(BuildChannelName(address, 2 | 4 | 8, true));
  ui_->ChannelNameLabel->setText(name);
  ui_->ChannelNameLabel->setToolTip(name);
  // Groups have no subsystem or parameter, so the boxes go back to entry 0. The type list keeps
  // its last row, which AddItem then uses for a channel added below.
  if (!node || Depth(node) < 3) {
    ui_->ComboBox1->setCurrentIndex(0);
    ui_->ComboBox2->setCurrentIndex(0);
  } else {
    // The type comes from the node's image, so a channel of an unknown type selects the row of
    // type 1.
    const int position = channels::DtypeToListPosition(ImageToDtype(NodeImage(node)));
    if (position >= 0 && position < ui_->CListBox->count()) ui_->CListBox->setCurrentRow(position);
    SConfigA4 r;
    // Subsystem and parameter are not kept in the node. The values are checked against the boxes
    // because the lists may come from files shorter than the stored numbers.
    if (A4List && A4List->FindByAddress(address, &r)) {
      if (r.subsystem >= 0 && r.subsystem < ui_->ComboBox1->count()) ui_->ComboBox1->setCurrentIndex(r.subsystem);
      if (r.paramType >= 0 && r.paramType < ui_->ComboBox2->count()) ui_->ComboBox2->setCurrentIndex(r.paramType);
    }
    // The binding window follows when asked to ("Синхронно").
    if (GKTreeForm && !suppressSync && GKTreeForm->ui().SyncCB->isChecked()) {
      if (QTreeWidgetItem* there = GKTreeForm->FindChannelNode(address.A1, address.A2, address.A3, address.A4)) {
        // Marks the selection made in the other window as coming from this tree, for just as long
        // as setCurrentItem runs.
        GKTreeForm->fromTree = true;
        GKTreeForm->ui().TreeView->setCurrentItem(there);
        GKTreeForm->fromTree = false;
      }
    }
  }
  // Works once: it holds back the synchronous move for one selection change, and a change to a
  // group uses it up too.
  suppressSync = false;
}

void TChTreeForm::TimerTick() {
  if (!GKThread) return;
  // Qt widgets may be touched only from the window's own thread, so changes made elsewhere set the
  // mark and the rebuild happens here, within about a second.
  if (ChannelTreeChangedMark()) BuildTree();
  setWindowTitle(U(GKThread->fromFiles() ? "Каналы с диска" : "Каналы с сервера"));
  ui_->ServerLabel->setText(U("Подключение к серверу: ") + U(GKStageText(GKThread->stage())));
}

void TChTreeForm::closeEvent(QCloseEvent* event) {
  // The tables are written on each close when they come from files. A failed save is reported but
  // does not keep the window open.
  if (channels::GKSettings().GKConfigFromFiles) channels_ui::SaveChannelTreeFiles();
  QDialog::closeEvent(event);
}

// A drag from another program has no source object and is refused. An object without the tag
// property reads as 0 and is refused too.
bool TChTreeForm::TreeViewDragOver(QObject* source) const {
  return source && source->property("tag").toInt() == kBindingWindowTreeTag;
}

void TChTreeForm::TreeViewDragDrop(QObject* source, QTreeWidgetItem* target) {
  auto* tree = qobject_cast<QTreeWidget*>(source);
  if (!TreeViewDragOver(source) || !tree || !target || !GKTreeForm) return;
  // A channel of the binding window (a node under its device) onto a group
  // of the third level or a channel here.
  QTreeWidgetItem* dragged = tree->currentItem();
  // Accepts only nodes exactly one level below the top: they have a parent, and that parent has
  // none.
  if (!dragged || !dragged->parent() || dragged->parent()->parent()) return;
  const SData at = NodeAddress(target);
  // A target above the third level has a zero in its address, so there is no group to put the
  // channel in. Dropping on channel 1, 2, 5, 7 uses its group 1, 2, 5.
  if (at.A1 == 0 || at.A2 == 0 || at.A3 == 0) return;
  SConfigA4 channel;
  channel.A1 = at.A1;
  channel.A2 = at.A2;
  channel.A3 = at.A3;
  channel.A4 = 0;
  channel.DTYPE = static_cast<uint8_t>(GKTreeForm->NodeDtype(dragged));
  channels::SetRecordName(channel, dragged->text(0).toStdString());
  GuessChannelKind(channel);
  if (channel.DTYPE == 14) {
    if (const std::optional<int> chosen = GKTreeForm->ChosenPanelDtype()) channel.DTYPE = static_cast<uint8_t>(*chosen);
  }
  // Starts at 0 to have a number chosen; after AddChannel it holds the real one, which both the
  // new node and the binding below need.
  uint16_t A4 = 0;
  const std::string stored_name = channels::RecordName(channel);
  if (!AddChannel(at.A1, at.A2, at.A3, A4, channel.DTYPE, stored_name, channel.subsystem, channel.paramType)) {
    ShowErrorMessage("%s", "Ошибка добавления канала !");
    return;
  }
  const SData added(at.A1, at.A2, at.A3, A4);
  ShowRecordNode(4, added, stored_name, channel.DTYPE, channel.subsystem);
  // Binding comes last because it refers to the new channel by its final address.
  GKTreeForm->BindChannel(dragged, added);
}

// Takes the events of the watched widgets: drops on the tree, clicks on the two labels, and keys
// in the name field and the tree. Returning true keeps an event from its widget.
bool TChTreeForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->TreeView->viewport() &&
      channels_ui::TakeCopyDrops(
          event, ui_->TreeView, [this](QObject* source) { return TreeViewDragOver(source); },
          [this](QObject* source, QTreeWidgetItem* target) { TreeViewDragDrop(source, target); }))
    return true;
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == ui_->ADDRLabel || watched == ui_->ChannelNameLabel)) {
    CopyTextToClipboard(static_cast<QLabel*>(watched)->text().toStdString());
    // The click copies the text but still goes on to the label.
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (watched == ui_->CEdit) {
    // Enter adds below the selection and Insert modifies it. Both are consumed here; an Enter let
    // through could press the dialog's default button.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      AddDownClick();
      return true;
    }
    if (key->key() == Qt::Key_Insert) {
      ModifyClick();
      return true;
    }
  }
  // Keys typed while a node's text is edited go to the editor, not here.
  if (watched == ui_->TreeView) {
    // Plus and minus on the main keyboard are left to the tree's own handling; only the keypad
    // ones open and close a branch.
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    switch (key->key()) {
      case Qt::Key_Delete: DeleteClick(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: OKClick(); return true;
      case Qt::Key_Plus:
        if (keypad) {
          ExpandBranchClick();
          return true;
        }
        break;
      case Qt::Key_Minus:
        if (keypad) {
          if (QTreeWidgetItem* node = ui_->TreeView->currentItem()) {
            std::vector<QTreeWidgetItem*> nodes;
            Preorder(node, nodes);
            // Collapses every node of the branch and not just the top one, so that opening it
            // again shows a single level.
            for (QTreeWidgetItem* n : nodes) n->setExpanded(false);
          }
          return true;
        }
        break;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The tables must exist before the thread and the window, as both work on them.
void channels_ui::StartChannelTree(QWidget* main_window) {
  WriteLog("INFO\tЧтение дерева каналов из файлов A*.DAT...");
  CreateChannelTreeLists();
  const SGKSettings settings = channels::GKSettings();
  if (settings.GKConfigFromFiles) {
    if (LoadChannelTreeLists(channels::GKConfigFolder(), true)) {
      // The window may not exist yet, so the loaded tables are only marked; its timer builds the
      // tree once it runs.
      MarkChannelTreeChanged();
    } else {
      WriteLog("ERROR\tНе могу прочитать дерево каналов из файлов A*.DAT !");
      ReportRefusedChannelFiles();
    }
  }
  if (!GKThread) {
    GKThread = new TGKThread();
    // Set before Resume, so that the thread already knows its source on its first pass.
    GKThread->setFromFiles(settings.GKConfigFromFiles);
    GKThread->Resume();
  }
  if (!ChTreeForm) ChTreeForm = new TChTreeForm(main_window);
}

// The thread is stopped first so that the tables no longer change while they are saved, and it is
// deleted only after WaitFor has seen it end. The tables are freed last because the window uses
// them.
void channels_ui::StopChannelTree() {
  if (GKThread) {
    GKThread->Terminate();
    GKThread->WaitFor();
    delete GKThread;
    GKThread = nullptr;
  }
  // The tables are saved while the window is still there, so that a file
  // that cannot be written is shown before the program goes.
  if (ChTreeForm && channels::GKSettings().GKConfigFromFiles) SaveChannelTreeFiles();
  delete ChTreeForm;
  ChTreeForm = nullptr;
  FreeChannelTreeLists();
}

void channels_ui::ReloadChannelTreeAfterSettings() {
  if (!GKThread) return;
  GKThread->Disconnect();
  // The thread closes the connection on its next pass; the tables are
  // reloaded only after that, so no late record lands in them.
  for (int i = 0; i < 2000 && GKThread->clientID() >= 0; ++i) QThread::msleep(1);
  const SGKSettings settings = channels::GKSettings();
  if (!settings.GKConfigFromFiles) return;
  if (LoadChannelTreeLists(channels::GKConfigFolder(), true)) {
    MarkChannelTreeChanged();
    WriteLog("INFO\tДерево каналов прочитано из файлов A*.DAT");
  } else {
    WriteLog("ERROR\tНе могу прочитать дерево каналов из файлов A*.DAT !");
    ReportRefusedChannelFiles();
  }
  GKThread->setFromFiles(true);
}

void channels_ui::ReportRefusedChannelFiles() {
  const std::vector<channels::RefusedTable> refused = channels::RefusedTables();
  if (refused.empty()) return;
  std::string list;
  for (const channels::RefusedTable& t : refused) {
    WriteLog("ERROR\tФайл %s не прочитан: %s", t.path.c_str(), t.reason.c_str());
    list += "А" + std::to_string(t.level) + ": " + t.path + " (" + t.reason + ")\n";
  }
  // The list is passed as an argument and is not part of the format, because a path may contain a
  // percent sign.
  ShowErrorMessage(
      "Файлы дерева каналов не прочитаны:\n%s\nЭти уровни открыты только для чтения, их файлы не будут "
      "перезаписаны.",
      list.c_str());
}

// True means that the tables were written. Each failed file gets its own log line, while the user
// sees one message with all of them.
bool channels_ui::SaveChannelTreeFiles() {
  std::vector<channels::TableSaveFailure> failures;
  if (SaveChannelTreeLists(channels::GKConfigFolder(), &failures)) return true;
  if (failures.empty()) return false;  // no tables to save
  std::string list;
  for (const channels::TableSaveFailure& f : failures) {
    WriteLog("ERROR\tФайл %s не сохранен: %s", f.path.c_str(), f.reason.c_str());
    list += "А" + std::to_string(f.level) + ": " + f.path + " (" + f.reason + ")\n";
  }
  ShowErrorMessage("Файлы дерева каналов не сохранены:\n%s\nПрежние файлы остались без изменений, изменения этих "
                   "уровней есть только в программе.",
                   list.c_str());
  return false;
}

// Gate before every edit: true when no table from first to last was refused on loading. Otherwise
// the user may start those levels empty, and on No the caller gives up its change. Refused tables
// outside the range are neither mentioned nor touched.
bool channels_ui::ChannelLevelsEditable(int first, int last) {
  std::vector<channels::RefusedTable> refused;
  for (const channels::RefusedTable& t : channels::RefusedTables())
    if (t.level >= first && t.level <= last) refused.push_back(t);
  if (refused.empty()) return true;
  std::string list;
  for (const channels::RefusedTable& t : refused)
    list += "А" + std::to_string(t.level) + ": " + t.path + " (" + t.reason + ")\n";
  if (!AskYesNo("Файлы дерева каналов не прочитаны, эти уровни открыты только для чтения:\n%s\nНачать эти уровни "
                "заново (пустыми)? Непрочитанные файлы будут сохранены в папке old.",
                list.c_str()))
    return false;
  for (const channels::RefusedTable& t : refused) {
    channels::StartTableAnew(t.level);
    WriteLog("WARNING\tУровень А%d дерева каналов начат заново, файл %s будет сохранен в папке old", t.level,
             t.path.c_str());
  }
  return true;
}

void channels_ui::ShowChannelTreeWindow(QWidget* main_window) {
  if (!ChTreeForm) ChTreeForm = new TChTreeForm(main_window);
  // With files as the source the window can be opened at once. With the server it waits until the
  // configuration has arrived, otherwise the user would see an empty tree.
  if (!channels::GKSettings().GKConfigFromFiles && !(GKThread && GKThread->configReceived())) {
    ShowInfoMessage("Конфигурация еще не получена с сервера, попробуйте позже...");
    return;
  }
  ChTreeForm->show();
  // For a window that is already open, show() does nothing, so it is raised and activated as well.
  ChTreeForm->raise();
  ChTreeForm->activateWindow();
}

// Registers callbacks only; the tables, the thread and the window are made later, by
// StartChannelTree or on first use.
void channels_ui::RegisterChannels() {
  const devkit::MenuPath menu(devkit::kAdditionalMenu);
  devkit::AddMenuEntry(menu, "aChTree", QString::fromUtf8("Каналы ..."),
                       [](const devkit::MenuContext& at) { channels_ui::ShowChannelTreeWindow(at.main_window); });
  devkit::AddSiteEntry(menu, "aGKTree", "Датчики ФНВ ...", &channels_ui::ShowGKTreeWindow);
  devkit::AddSiteEntry(menu, "aGorKevFiles", "Создать файлы .tr, .map и каналы ...", [](QWidget* main_window, int site) {
    channels_ui::CreateGorKevFiles(main_window, site, true, false);
  });
  devkit::AddMenuEntry(menu, "aCfgChange", QString::fromUtf8("Смена адресов каналов ..."),
                       [](const devkit::MenuContext& at) { channels_ui::ChangeChannelAddresses(at.main_window); });
  // What the site editors of other families ask of this one.
  devkit::AddChannelPicker(&channels_ui::PickChannel);
  devkit::AddSourceTableGenerator([](QWidget* owner, int32_t site, bool channels_and_map, bool old_panel_firmware) {
    return channels_ui::CreateGorKevFiles(owner, site, channels_and_map, old_panel_firmware);
  });
}

// The address is the starting selection on entry and is overwritten only on OK, so a cancelled
// choice leaves it as it was. The user may also confirm a group, which gives an address such as 1,
// 2, 0, 0.
bool channels_ui::PickChannel(QWidget* /*owner*/, SData* address) {
  if (!address) return false;
  // The one tree window of the program; made here when start-up has not.
  if (!ChTreeForm) ChTreeForm = new TChTreeForm(nullptr);
  ChTreeForm->selectedAddress = *address;
  if (ChTreeForm->ShowSelectModal() != 1) return false;
  *address = ChTreeForm->selectedAddress;
  return true;
}
