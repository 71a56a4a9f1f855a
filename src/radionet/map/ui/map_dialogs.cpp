/*
 * Builds the map window's helper windows and carries out the commands behind them. The find,
 * information and choice windows are modeless and exist at most once: a global pointer holds the
 * open one, and the Show functions create it or bring it forward. The setup and server dialogs are
 * modal, live on the stack and hand their result back to the Run functions. InstallMapDialogs ties
 * all this to a map's actions and callbacks; the windows themselves know the map just through the
 * functions given to them. Places and last entries are kept in ParamsIni, which may be null, and
 * then defaults are used and nothing is stored.
 */
#include "radionet/map/ui/map_dialogs.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "radionet/map/ui/auto_place_map.h"
#include "radionet/map/ui/fk_stat_form.h"
#include "radionet/map/ui/map_window.h"
#include "radionet/map/ui/radio_block_tile.h"

// Each pointer is null while its window is not open. The modeless windows clear theirs on closing
// and again in the destructor; the Run functions set and clear those of the modal dialogs.
TMapFind* MapFind = nullptr;
TMapInfo* MapInfo = nullptr;
TMapSetupForm* MapSetupForm = nullptr;
TSelFeKop* SelFeKop = nullptr;
TSelRadioBlock* SelRadioBlock = nullptr;


namespace {

constexpr const char* kMapFindSection = "MapFind";
constexpr const char* kMapInfoSection = "MapInfo";
constexpr const char* kSelRadioBlockSection = "SelRadioBlock";
constexpr const char* kMapDialogsDefaultFind = "11-1";
// A private address of the local network, offered until a server is kept.
constexpr const char* kFendaKopDefaultIp = "192.168.1.100";

std::string MapDialogsText(const QLineEdit* edit) { return edit->text().toStdString(); }

// The find and choice windows' first place: near the owner's right edge.
void MapDialogsPlaceFirstTime(QWidget* window, QWidget* owner) {
  // The constructors move the window to 0,0 before loading the stored form, so an x of 0 is taken
  // as "no place stored". A window that was left at x 0 is therefore placed anew as well.
  if (window->x() != 0 || !owner) return;
  // With an owner 1000 wide and a window 220 wide, x becomes 1000 - 220 - 32 = 748.
  window->move(owner->width() - window->width() - 32, 1);
}

void MapDialogsBox(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
}

}  // namespace

// ---- TMapFind

TMapFind::TMapFind(QWidget* owner, std::function<void(const std::string&)> find)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), find_(std::move(find)) {
  setObjectName("MapFind");
  // Closing destroys the window, so a later ShowMapFind builds a new one and reads the stored text
  // again.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Поиск"));
  auto* layout = new QHBoxLayout(this);
  EditFind = new QLineEdit(this);
  EditFind->setObjectName("EditFind");
  ButtonFind = new QPushButton(foundation::U("Найти"), this);
  ButtonFind->setObjectName("ButtonFind");
  ButtonFind->setDefault(true);
  layout->addWidget(EditFind);
  layout->addWidget(ButtonFind);
  resize(220, 48);
  // Gives x the value that MapDialogsPlaceFirstTime tests; it must come before the stored form is
  // loaded, or it would undo the stored place.
  move(0, 0);
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kMapFindSection, this);
    EditFind->setText(foundation::U(ParamsIni->ReadString(kMapFindSection, "Find", kMapDialogsDefaultFind)));
  } else {
    EditFind->setText(foundation::U(kMapDialogsDefaultFind));
  }
  // Comes after loading, when both the stored place and the final width are known.
  MapDialogsPlaceFirstTime(this, owner);
  QObject::connect(ButtonFind, &QPushButton::clicked, this, [this] {
    if (find_) find_(MapDialogsText(EditFind));
  });
  // Enter in the field goes through the button, so both ways run the one handler above.
  QObject::connect(EditFind, &QLineEdit::returnPressed, ButtonFind, &QPushButton::click);
}

TMapFind::~TMapFind() {
  // Covers a window destroyed without a close event, for example together with its owner. The
  // comparison keeps the pointer of a newer window untouched.
  if (MapFind == this) MapFind = nullptr;
}

// The place and the text are stored here and not in the destructor, so a window destroyed without
// being closed leaves the old entries in ParamsIni.
void TMapFind::closeEvent(QCloseEvent* event) {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kMapFindSection, this);
    ParamsIni->WriteString(kMapFindSection, "Find", MapDialogsText(EditFind));
  }
  // Delete-on-close destroys the window later, from the event loop. Clearing the pointer now keeps
  // ShowMapFind from bringing forward a window that is about to go.
  if (MapFind == this) MapFind = nullptr;
  QWidget::closeEvent(event);
}

// ---- TMapInfo

TMapInfo::TMapInfo(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("MapInfo");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Информация"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setFrameShape(QFrame::NoFrame);
  QFont font("Tahoma");
  font.setPixelSize(13);
  ListBox1->setFont(font);
  ListBox1->setStyleSheet("QListWidget { background: palette(button); }");
  layout->addWidget(ListBox1);
  resize(320, 360);
  // Loaded after the default size is set, so that a stored size can replace it.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kMapInfoSection, this);
}

TMapInfo::~TMapInfo() {
  if (MapInfo == this) MapInfo = nullptr;
}

// Replaces the whole content, so one window can serve tile after tile. The first line is made
// current, which also brings the list back to its top; an empty list has no current row.
void TMapInfo::SetLines(const std::vector<std::string>& lines) {
  ListBox1->clear();
  for (const std::string& line : lines) ListBox1->addItem(foundation::U(line));
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

void TMapInfo::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, kMapInfoSection, this);
  if (MapInfo == this) MapInfo = nullptr;
  QWidget::closeEvent(event);
}

// A plain QWidget does not close on Escape as a QDialog does, so it is handled here. It goes
// through close() so that the place is stored as with the window's own button.
void TMapInfo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- TMapSetupForm

TMapSetupForm::TMapSetupForm(QWidget* owner, const MAPSETUP& setup) : QDialog(owner) {
  setObjectName("MapSetupForm");
  setWindowTitle(foundation::U("Настройки карты"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* view = new QWidget(tabs);
  auto* view_layout = new QVBoxLayout(view);
  // Builds one captioned box of radio buttons and returns its button group through the last
  // parameter. The buttons are numbered from 0 in the order of the captions, and that number is
  // the value stored in the setup.
  auto group = [&](const char* object_name, const char* caption, std::initializer_list<const char*> items,
                   QButtonGroup*& buttons) {
    auto* box = new QGroupBox(foundation::U(caption), view);
    box->setObjectName(object_name);
    auto* box_layout = new QVBoxLayout(box);
    buttons = new QButtonGroup(box);
    buttons->setObjectName(object_name);
    int id = 0;
    for (const char* item : items) {
      auto* radio = new QRadioButton(foundation::U(item), box);
      buttons->addButton(radio, id++);
      box_layout->addWidget(radio);
    }
    view_layout->addWidget(box);
  };
  // The order of the captions is fixed by the meaning of LinkType: 0 black line, 1 coloured line,
  // 2 triangle. Reordering them would change what stored settings mean.
  group("RadioGroupLinkType", "Вид линии связи на карте",
        {"Линия связи черного цвета с маркером уровня сигнала", "Линия связи разного цвета без маркера уровня сигнала",
         "Линия связи в виде цветного треугольника без маркера уровня  сигнала"},
        RadioGroupLinkType);
  // Same rule for BlockSize: 0 picture, 1 identifier, 2 dots, 3 large picture.
  group("RadioGroupBlockSize", "Вид радиоблоков на карте",
        {"Картинка блока", "Идентификатор", "\"Горошины\"", "Крупная картинка"}, RadioGroupBlockSize);
  tabs->addTab(view, foundation::U("Вид"));
  auto* picture = new QWidget(tabs);
  auto* picture_layout = new QVBoxLayout(picture);
  CheckBoxPodlogka = new QCheckBox(foundation::U("Показывать подложку"), picture);
  CheckBoxPodlogka->setObjectName("CheckBoxPodlogka");
  picture_layout->addWidget(CheckBoxPodlogka);
  picture_layout->addStretch();
  tabs->addTab(picture, foundation::U("Подложка"));
  layout->addWidget(tabs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtonOk = new QPushButton(foundation::U("ОК"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  QObject::connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  // button() gives null for a value without a button, for example 7 from a settings file. No
  // button is then checked, checkedId() stays -1, and RunMapSetupDialog keeps the old value unless
  // the user picks one.
  if (QAbstractButton* b = RadioGroupLinkType->button(setup.LinkType)) b->setChecked(true);
  if (QAbstractButton* b = RadioGroupBlockSize->button(setup.BlockSize)) b->setChecked(true);
  CheckBoxPodlogka->setChecked(setup.ShowPicture != 0);
}

TMapSetupForm::~TMapSetupForm() {
  if (MapSetupForm == this) MapSetupForm = nullptr;
}

// ---- TSelFeKop

TSelFeKop::TSelFeKop(QWidget* owner) : QDialog(owner) {
  setObjectName("SelFeKop");
  setWindowTitle(foundation::U("Подключение к FendaKop"));
  auto* layout = new QVBoxLayout(this);
  // Puts a control into a captioned box and adds the box to the dialog. The control is created
  // without a parent and gets the box as its parent here, so it is destroyed with the dialog.
  auto boxed = [&](const char* caption, QWidget* inner) {
    auto* box = new QGroupBox(foundation::U(caption), this);
    auto* box_layout = new QVBoxLayout(box);
    inner->setParent(box);
    box_layout->addWidget(inner);
    layout->addWidget(box);
  };
  EditName = new QLineEdit(foundation::U("ФНВ-ПК RF 233"));
  EditName->setObjectName("EditName");
  EditName->setMaxLength(63);
  boxed("Название", EditName);
  EditIp = new QLineEdit(foundation::U(kFendaKopDefaultIp));
  EditIp->setObjectName("EditIp");
  EditIp->setMaxLength(63);
  boxed("Адрес", EditIp);
  ComboBoxPort = new QComboBox;
  ComboBoxPort->setObjectName("ComboBoxPort");
  // The item's index, not its text, is what Accept passes on as the port: 0 for "80", 1 for "81".
  ComboBoxPort->addItems({"80", "81"});
  boxed("Порт", ComboBoxPort);
  ComboBoxThread = new QComboBox;
  ComboBoxThread->setObjectName("ComboBoxThread");
  // Shown as 1 to 16 but passed on as the index 0 to 15, so the item "3" stands for 2.
  for (int i = 1; i <= 16; ++i) ComboBoxThread->addItem(QString::number(i));
  boxed("Поток", ComboBoxThread);
  ListBox1 = new QListWidget;
  ListBox1->setObjectName("ListBox1");
  // Without this policy the list would not emit the signal that opens the delete menu below.
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  boxed("Последние", ListBox1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ButtonOk = new QPushButton(foundation::U("OK"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);

  QObject::connect(ButtonOk, &QPushButton::clicked, this, [this] {
    // Accept() checks and stores the entries; accept() closes the dialog. A refused entry keeps
    // the dialog open for correction.
    if (Accept()) accept();
  });
  QObject::connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(ListBox1, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { ListClicked(ListBox1->row(item)); });
  QObject::connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    QAction* remove = menu.addAction(foundation::U("Удалить"));
    // A menu closed without a choice returns null, which differs from the action, so nothing is
    // deleted.
    if (menu.exec(ListBox1->mapToGlobal(pos)) == remove) DeleteSelected();
  });

  if (ParamsIni) {
    // The checker gets the settings in the form of file bytes, so that a damaged record can be
    // reported with its place. After the message the dialog still opens with the records that were
    // read.
    foundation::SavedFileCheck check(ParamsIni->FileName(), ParamsIni->ToFileBytes());
    if (!radionet::ReadFendaKopRecords(*ParamsIni, Records, &check))
      foundation::MessageBoxText(check.error(), MB_OK | MB_ICONERROR);
  }
  // The list must be filled first, because FillControls also selects the row of the record it
  // shows.
  FillList();
  FillControls(Records.index);
}

TSelFeKop::~TSelFeKop() {
  if (SelFeKop == this) SelFeKop = nullptr;
}

// One row per record in the order of Records, so a row number can be used directly as a record
// index.
void TSelFeKop::FillList() {
  ListBox1->clear();
  for (const radionet::FK_DESCRIPTION& d : Records.records) ListBox1->addItem(foundation::U(radionet::FendaKopListLine(d)));
}

void TSelFeKop::FillControls(int index) {
  // An index outside the list, such as -1 for no records, leaves the fields as they are; on
  // opening these are the defaults from the constructor.
  if (index < 0 || index >= static_cast<int>(Records.records.size())) return;
  const radionet::FK_DESCRIPTION& d = Records.records[static_cast<size_t>(index)];
  EditName->setText(foundation::U(radionet::FendaKopName(d)));
  EditIp->setText(foundation::U(radionet::FendaKopAddress(d)));
  // Any port value other than 0 selects the second item, and a thread outside 0..15 falls back to
  // the first.
  ComboBoxPort->setCurrentIndex(d.Port == 0 ? 0 : 1);
  ComboBoxThread->setCurrentIndex(d.Thread >= 0 && d.Thread < 16 ? d.Thread : 0);
  ListBox1->setCurrentRow(index);
}

// Makes the clicked record the current one and copies it into the fields, where it can be changed
// before OK.
void TSelFeKop::ListClicked(int row) {
  if (row < 0 || row >= static_cast<int>(Records.records.size())) return;
  Records.index = row;
  FillControls(row);
}

// Removes the record from the dialog's own copy. ParamsIni is written in Accept, so leaving with
// Cancel keeps the deleted record in the settings.
void TSelFeKop::DeleteSelected() {
  const int row = ListBox1->currentRow();
  if (row < 0) return;
  radionet::DeleteFendaKopRecord(Records, row);
  FillList();
  // The selection stays on the same row, or moves to the new last one. Deleting row 2 of three
  // records leaves two, and min(2, 1) selects row 1. Deleting the only record gives -1, and the
  // fields keep their text.
  const int selected = std::min(row, static_cast<int>(Records.records.size()) - 1);
  FillControls(selected);
}

bool TSelFeKop::Accept() {
  // Trimmed before the test, so an address of blanks counts as empty.
  const std::string address = QString(EditIp->text()).trimmed().toStdString();
  // An empty address would end the list of recent servers where it is
  // stored, and names no server to ask.
  if (address.empty()) {
    MapDialogsBox("Не указан адрес сервера");
    EditIp->setFocus();
    return false;
  }
  // Chosen is what RunFendaKopDialog hands to its caller; it is set just on this path, after the
  // address was accepted.
  Chosen = radionet::MakeFendaKopDescription(MapDialogsText(EditName), address, ComboBoxPort->currentIndex(),
                                             ComboBoxThread->currentIndex());
  radionet::StoreFendaKopRecord(Records, Chosen);
  if (ParamsIni) {
    radionet::WriteFendaKopRecords(*ParamsIni, Records);
    // A failed save is reported but does not refuse the choice: the connection can still be used,
    // and the list stays in memory in ParamsIni.
    if (!ParamsIni->Save()) MapDialogsBox("Не удалось записать список серверов в файл настроек");
  }
  return true;
}

// ---- TSelRadioBlock

TSelRadioBlock::TSelRadioBlock(QWidget* owner, SelRadioBlockHost host)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), host_(std::move(host)) {
  setObjectName("SelRadioBlock");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Выбор"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  EditFind = new QLineEdit(this);
  EditFind->setObjectName("EditFind");
  ButtonOk = new QPushButton(foundation::U("OK"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  top->addWidget(EditFind);
  top->addWidget(ButtonOk);
  layout->addLayout(top);
  ComboBoxType = new QComboBox(this);
  ComboBoxType->setObjectName("ComboBoxType");
  ComboBoxType->addItems({foundation::U("Все"), foundation::U("Радиоблоки"), foundation::U("Ретрансляторы"), foundation::U("ТДВ-Э")});
  layout->addWidget(ComboBoxType);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);
  resize(200, 320);
  // As in the find window, 0,0 marks a window without a stored place and must come before the
  // loading.
  move(0, 0);
  int type = 0;
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kSelRadioBlockSection, this);
    EditFind->setText(foundation::U(ParamsIni->ReadString(kSelRadioBlockSection, "Find", kMapDialogsDefaultFind)));
    type = ParamsIni->ReadInteger(kSelRadioBlockSection, "Type", 0);
  } else {
    EditFind->setText(foundation::U(kMapDialogsDefaultFind));
  }
  MapDialogsPlaceFirstTime(this, owner);
  // A stored type outside 0..3 falls back to the first item, all tiles.
  ComboBoxType->setCurrentIndex(type >= 0 && type < 4 ? type : 0);
  // Filled before the signal is connected below, so setting the stored type does not fill the list
  // a second time.
  FillList();
  QObject::connect(ComboBoxType, &QComboBox::currentIndexChanged, this, [this] { FillList(); });
  QObject::connect(ListBox1, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { EditFind->setText(item->text()); });
  QObject::connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The text is set here as well, so Ok() uses the row that was double-clicked without depending
    // on the order of the click signals.
    EditFind->setText(item->text());
    Ok();
  });
  QObject::connect(ButtonOk, &QPushButton::clicked, this, [this] { Ok(); });
  QObject::connect(EditFind, &QLineEdit::returnPressed, this, [this] { Ok(); });
}

TSelRadioBlock::~TSelRadioBlock() {
  if (SelRadioBlock == this) SelRadioBlock = nullptr;
}

// Asks the host for the lines of the chosen category, so the list shows the tiles as they are at
// this moment. It is not refreshed while the window stays open, except when the type changes.
void TSelRadioBlock::FillList() {
  ListBox1->clear();
  if (!host_.lines) return;
  for (const std::string& line : host_.lines(ComboBoxType->currentIndex())) ListBox1->addItem(foundation::U(line));
}

void TSelRadioBlock::Ok() {
  // The tile is placed before the window closes, because closing runs the host's closed function,
  // which ends the operation on the map. The window closes whether or not a tile was found.
  if (host_.place) host_.place(MapDialogsText(EditFind));
  close();
}

void TSelRadioBlock::closeEvent(QCloseEvent* event) {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kSelRadioBlockSection, this);
    ParamsIni->WriteString(kSelRadioBlockSection, "Find", MapDialogsText(EditFind));
    ParamsIni->WriteInteger(kSelRadioBlockSection, "Type", ComboBoxType->currentIndex());
  }
  // Cleared before the host is told, so that during its closed function this window no longer
  // counts as open.
  if (SelRadioBlock == this) SelRadioBlock = nullptr;
  if (host_.closed) host_.closed();
  QWidget::closeEvent(event);
}

namespace radionet_ui {

TMapFind* ShowMapFind(QWidget* owner, std::function<void(const std::string&)> find) {
  // A window that is already open keeps the function it was created with; the new one is then not
  // used.
  if (!MapFind) MapFind = new TMapFind(owner, std::move(find));
  MapFind->show();
  MapFind->raise();
  return MapFind;
}

TMapInfo* ShowMapInfo(QWidget* owner, const std::vector<std::string>& lines) {
  if (!MapInfo) MapInfo = new TMapInfo(owner);
  // Runs for an open window too, so asking about another tile changes the text in place.
  MapInfo->SetLines(lines);
  MapInfo->show();
  MapInfo->raise();
  return MapInfo;
}

// Runs the dialog on a copy of the values in its controls and writes back just the fields that
// differ. The returned flags tell the caller which parts of the map to redraw; with Cancel, setup
// stays as it was and no flag is set.
MapSetupChanges RunMapSetupDialog(QWidget* owner, MAPSETUP& setup) {
  MapSetupChanges changes;
  TMapSetupForm dialog(owner, setup);
  // Set for the time the dialog runs, and cleared before the function returns because the dialog
  // lives on the stack.
  MapSetupForm = &dialog;
  if (foundation::ExecModal(dialog) == QDialog::Accepted) {
    changes.accepted = true;
    const uint8_t show = dialog.CheckBoxPodlogka->isChecked() ? 1 : 0;
    if (show != setup.ShowPicture) {
      setup.ShowPicture = show;
      changes.show_picture = true;
    }
    const int block_size = dialog.RadioGroupBlockSize->checkedId();
    // checkedId() is -1 when no button is checked. The test keeps that from being stored, where
    // the cast to uint8_t would make it 255.
    if (block_size >= 0 && block_size != setup.BlockSize) {
      setup.BlockSize = static_cast<uint8_t>(block_size);
      changes.block_size = true;
    }
    const int link_type = dialog.RadioGroupLinkType->checkedId();
    if (link_type >= 0 && link_type != setup.LinkType) {
      setup.LinkType = static_cast<uint8_t>(link_type);
      changes.link_type = true;
    }
  }
  MapSetupForm = nullptr;
  return changes;
}

bool RunFendaKopDialog(QWidget* owner, radionet::FK_DESCRIPTION& connection) {
  TSelFeKop dialog(owner);
  SelFeKop = &dialog;
  const bool ok = foundation::ExecModal(dialog) == QDialog::Accepted;
  // The caller's connection is overwritten on OK alone; after Cancel it keeps its value.
  if (ok) connection = dialog.Chosen;
  SelFeKop = nullptr;
  return ok;
}

TSelRadioBlock* ShowSelRadioBlock(QWidget* owner, SelRadioBlockHost host) {
  // An open window keeps its first host, including the functions that place a tile and report the
  // closing.
  if (!SelRadioBlock) SelRadioBlock = new TSelRadioBlock(owner, std::move(host));
  SelRadioBlock->show();
  SelRadioBlock->raise();
  return SelRadioBlock;
}

// ---- the map's operations

namespace {

// Keys are listed in the order of TileList, so the index that FindMapTile returns can be used in
// that list directly.
std::vector<radionet::MapTileKey> MapDialogsKeys(const TFormMap& map) {
  std::vector<radionet::MapTileKey> keys;
  keys.reserve(map.TileList.size());
  for (const TFrameRadioBlock* t : map.TileList) keys.push_back({t->DeviceType, t->MasterIndex, t->BlockId});
  return keys;
}

}  // namespace

// Selects the tile that matches the text and returns it, or null. The previous selection and
// marker are removed first, so a search without a match leaves nothing marked.
TFrameRadioBlock* MapFindTile(TFormMap& map, const std::string& text) {
  for (TFrameRadioBlock* t : map.TileList) t->SetSelected(false);
  map.ShapeFind->hide();
  const int i = radionet::FindMapTile(MapDialogsKeys(map), text);
  if (i < 0) return nullptr;
  TFrameRadioBlock* tile = map.TileList[static_cast<size_t>(i)];
  tile->SetSelected(true);
  return tile;
}

void MapFindAndMark(TFormMap& map, const std::string& text) {
  TFrameRadioBlock* tile = MapFindTile(map, text);
  if (!tile) return;
  // The marker is placed around the tile's present position and size; it does not move with the
  // tile afterwards.
  const radionet::MapRect r = radionet::MapFindMarkerRect({tile->x(), tile->y(), tile->width(), tile->height()});
  map.ShapeFind->setGeometry(r.left, r.top, r.width, r.height);
  // Set again on each search, so a marker still shown from the last one starts with the full
  // count.
  map.ShapeFind->Tag = radionet::kFindMarkerTicks;
  map.ShapeFind->show();
  map.ShapeFind->raise();
  // The tile is raised after the marker, so the marker lies behind it and does not cover it.
  tile->raise();
}

std::vector<std::string> MapTileList(TFormMap& map, int category) {
  return radionet::MapTileListLines(MapDialogsKeys(map), category);
}

void MapPlaceTileAtPoint(TFormMap& map, const std::string& text) {
  TFrameRadioBlock* tile = MapFindTile(map, text);
  if (!tile) return;
  // The position is worked out from the point where the context menu was opened and the tile's
  // size; width and height of the result are not used, as the tile keeps its size.
  const radionet::MapRect r =
      radionet::MapPlacePosition(map.PopupPoint.x(), map.PopupPoint.y(), tile->width(), tile->height());
  tile->MoveTo(r.left, r.top);
  // The links run to the tile's old position until they are updated.
  map.UpdateAllLinks();
}

void MapSettings(TFormMap& map) {
  // A reference to the shared record, so the dialog's changes are already in force when the map is
  // brought up to date below.
  MAPSETUP& setup = radionet::MapSetup();
  const MapSetupChanges changes = RunMapSetupDialog(&map, setup);
  if (changes.show_picture) {
    map.Image1->setVisible(setup.ShowPicture == 1);
    map.Modified = true;
  }
  if (changes.block_size) {
    for (TFrameRadioBlock* t : map.TileList) t->SetViewMode(setup.BlockSize);
    // Comes after every tile has its new view, so the links are built for the tiles as they now
    // look.
    if (setup.LinksVisible == 1) map.ShowAllLinks();
    map.Modified = true;
  }
  if (changes.link_type) {
    for (TFrameRadioBlock* t : map.TileList) t->RepaintLinks();
    map.Modified = true;
  }
  // Runs after Cancel as well; the Modified flag, in contrast, is set just for a real change.
  map.UpdateAllLinks();
}

void InstallMapDialogs(TFormMap& map) {
  // The functions below keep this pointer by value, so they must not be called after the map is
  // destroyed.
  TFormMap* m = &map;
  // Connects an action to its command and enables it, so an action is usable from the moment it
  // has something to run. An action that the map does not have is skipped. The action itself is
  // the context object, so the connection ends with it.
  auto join = [](QAction* action, std::function<void()> run) {
    if (!action) return;
    QObject::connect(action, &QAction::triggered, action, [run] { run(); });
    action->setEnabled(true);
  };
  join(map.tbFind, [m] { ShowMapFind(m, [m](const std::string& text) { MapFindAndMark(*m, text); }); });
  join(map.aSettings, [m] { MapSettings(*m); });
  join(map.aStatistics, [m] {
    radionet::FK_DESCRIPTION connection;
    // Leaving the dialog with Cancel keeps a running fetch and the tables, since the reset happens
    // in MapStartStatistics.
    if (RunFendaKopDialog(m, connection)) MapStartStatistics(*m, connection);
  });
  join(map.aOpenXml, [m] { MapOpenXml(*m); });
  join(map.tbAutoRtr, [m] { MapAutoPlaceRetransmitters(*m); });
  join(map.tbAutoBlocks, [m] { MapAutoPlaceBlocks(*m); });
  join(map.pmPlaceHere, [m] {
    SelRadioBlockHost host;
    host.lines = [m](int category) { return MapTileList(*m, category); };
    host.place = [m](const std::string& text) { MapPlaceTileAtPoint(*m, text); };
    host.closed = [m] {
      // The window can close after the map has stopped being the current one; the pointer is
      // compared, not followed, before the pin is touched.
      if (FormMap == m) m->ImagePin->hide();
    };
    ShowSelRadioBlock(m, std::move(host));
  });
  map.ShowInfoLines = [m](const std::vector<std::string>& lines) { ShowMapInfo(m, lines); };
  map.OnTimerTick = [m] { MapStatisticsTick(*m); };
  map.OnClosing = [m] {
    // Stopped first, so no fetch or worker is still running for this map while its windows close.
    MapStopStatistics(*m);
    // The choice window's closing must not reach the map being destroyed.
    if (SelRadioBlock) SelRadioBlock->close();
    // Closed here rather than left to be destroyed with their owner, because it is the close event
    // that stores their place and text.
    if (MapFind) MapFind->close();
    if (MapInfo) MapInfo->close();
  };
}

}  // namespace radionet_ui
