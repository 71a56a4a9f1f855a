/*
 * Shows the settings of a site or of a group of sites in a two-page dialog and puts them into
 * record_ once OK has passed its checks. The constructor builds the widgets and then fills them in
 * a fixed order, because choosing a controller type or a remote protocol overwrites the boxes that
 * depend on it. The controller type selects a layout, which decides the connection boxes shown and
 * the checks made. The connection text is parsed into the widgets and built from them again on OK.
 * OK edits a copy of the record and assigns it last, so a refused input changes nothing.
 */
#include "shell/ui/obj_cfg_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "channels/channel_tree.h"
#include "controllers/fnv_m_connection.h"
#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/interface_language.h"
#include "foundation/ini_text.h"
#include "foundation/program_globals.h"
#include "foundation/serial_port.h"
#include "foundation/string_list.h"
#include "foundation/text_buffer.h"
#include "link/connection_kinds.h"
#include "shell/shell_helpers.h"
#include "foundation/ui/qt_text.h"

namespace {

// The page shown when a site dialog was last closed, for the run of the program.
int g_last_page = 0;

using foundation::U;
// The result is UTF-8, which toStdString gives on every platform.
std::string S(const QString& text) { return text.toStdString(); }

// Only one argument counts: `index` with the English interface, `russian` with the other. A caller
// that has tested EnglishUi itself may therefore pass any text as `russian`.
QString English(const char* russian, int index) {
  if (!EnglishUi) return U(russian);
  std::string text;
  LoadEnglishString(text, index);
  return QString::fromStdString(text);
}

// The id of each button is its position in `items`, so a "НЕТ"/"ДА" group reads as 0 or 1 and the
// order of the texts is part of the stored meaning. `items` must not be empty, because button 0 is
// checked without a test. The button group comes back through `group` and belongs to the box.
QGroupBox* RadioGroup(QWidget* parent, const char* caption, const std::vector<const char*>& items,
                      QButtonGroup*& group, const char* name) {
  auto* box = new QGroupBox(U(caption), parent);
  auto* layout = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  group->setObjectName(name);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(U(items[i]), box);
    group->addButton(button, static_cast<int>(i));
    layout->addWidget(button);
  }
  group->button(0)->setChecked(true);
  return box;
}

// `inner` may come without a parent: adding it to the layout makes the box its parent and owner.
QGroupBox* Group(QWidget* parent, const char* caption, QWidget* inner, const char* name) {
  auto* box = new QGroupBox(U(caption), parent);
  box->setObjectName(name);
  auto* layout = new QHBoxLayout(box);
  layout->addWidget(inner);
  return box;
}

// Returns the pointer with its own type, so a widget is created, named and assigned to its member
// in one expression.
template <class Edit>
Edit* Named(Edit* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// checkedId() is -1 when no button is checked; that counts as the first button here.
int Checked(const QButtonGroup* group) { return group->checkedId() < 0 ? 0 : group->checkedId(); }
// An id without a button leaves the present choice as it is: for a group of two, 1 checks the
// second button and 5 does nothing.
void Check(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace

// given_folder_ keeps the folder as it was on opening, since AutoFolderText needs it at every
// change of the name. BuildControls connects the signals before any value is set, so the filling
// below already runs slots: a new text in CfgPathEdit calls UpdateOkButton, and the first type
// added to FnvCB calls FnvCBChange.
TObjCfgForm::TObjCfgForm(QWidget* owner, bool mode_two, bool group, SObjectRecord& record)
    : QDialog(owner), record_(record), given_folder_(record.Folder), mode_two_(mode_two), group_(group) {
  setObjectName("ObjCfgForm");
  setWindowTitle(U(group ? "Параметры группы объектов" : "Параметры объекта"));
  BuildControls();

  // 1-2: name, folder, the offered types.
  NameEdit->setText(QString::fromStdString(record.Name));
  CfgPathEdit->setText(QString::fromStdString(record.Folder));
  // The system's serial ports before the types: the first type added shows
  // its connection, which adds the record's port when the list lacks it.
  TStringList ports;
  FillPortNames(ports);
  for (const auto& item : ports.Items()) SerialPortCB->addItem(QString::fromStdString(item.text));
  // The kind goes in as the item's data because skipped kinds make rows and kinds differ: if only
  // kind 1 is left out, kind 2 stands on row 1. Elsewhere the kind must be read from the data, not
  // from the row.
  for (int32_t kind = 0; kind <= kMaxObjectType; ++kind) {
    if (mode_two_ && !IsModeTwoObjectType(kind)) continue;
    if (link_layer::FindConnectionKind(kind) == nullptr) continue;
    FnvCB->addItem(QString::fromStdString(link_layer::ObjectTypeName(kind)), kind);
  }
  // 3: the record's type.
  const int line = FnvCB->findData(record.ConnectionKind);
  // A type that is not offered, for example one that mode two leaves out, falls back to the first
  // row.
  FnvCB->setCurrentIndex(line < 0 ? 0 : line);
  // setCurrentIndex emits no signal when the row is already the current one, so this call shows
  // the connection boxes in either case.
  FnvCBChange();
  // 4: the remote port; the stored port wins over the type's default.
  Check(RemoteComRG, std::clamp(record.RemoteComType, 0, 4));
  // Checking a button from code does not emit idClicked, so the slot is called by hand. It must
  // run before the stored values are set: with type 2 and a stored port of 5000 the box first gets
  // "1030" and then "5000".
  UseRemoteRSClick();
  RemoteCOMAddrEdit->setText(QString::fromStdString(record.RemoteComAddr));
  RemoteCOMPortEdit->setText(QString::number(record.RemoteComPort));
  // 5: dispatch names.
  std::string error;
  // The row of a name is the address that OK stores, so the names go in one by one, in the order
  // they are returned, with none left out.
  for (const auto& name : siteedit::LoadDispatchNames(ProgramFolder + "disp.txt", &error))
    DispCB->addItem(QString::fromStdString(name));
  if (!error.empty()) {
    DispErrorLabel->setText(QString::fromStdString(error));
    DispErrorLabel->show();
  }
  // An address outside 0 to 31, or beyond the loaded names, selects row 0. With 10 names, 9
  // selects the last row and 12 selects the first.
  DispCB->setCurrentIndex(record.Address >= 0 && record.Address < 32 && record.Address < DispCB->count()
                              ? record.Address
                              : 0);
  // 6: the monitoring page.
  GKClearLogCB->setChecked(record.GKClearLog != 0);
  GKPeriodEdit->setText(QString::number(record.GKPeriod));
  SetChannel(GKPCQualEdit, record.GKPCQual);
  SetChannel(GKDevQualEdit, record.GKDevQual);
  GKWriteLogCB->setChecked(record.GKWriteLog != 0);
  GKWriteTrafficCB->setChecked(record.GKWriteTraffic != 0);
  GKDisableNoiseProofCB->setChecked(record.GKDisableNoiseProof != 0);
  // 7-9.
  if (mode_two_) {
    // The page is hidden but keeps its widgets and values, and OK still reads its check boxes and
    // channels. The address and the period are the exceptions: in mode two OK leaves both as they
    // are in the record.
    DispGB->hide();
    PageControl->setTabVisible(PageControl->indexOf(GorKevTabSheet), false);
  }
  if (group_) {
    // These boxes must be filled for a group as well: OK reads the name, folder and type from them
    // whether they are shown or not.
    ObjectGB->hide();
    FnvGB->hide();
    QualityGB->hide();
  }
  // If the last dialog closed on page 1 and this one hides that page, the dialog stays on page 0.
  if (PageControl->isTabVisible(g_last_page)) PageControl->setCurrentIndex(g_last_page);
  // Needed for an empty folder: setting an empty text in an empty box emits no textChanged, so the
  // button's state would not have been worked out yet.
  UpdateOkButton(false);
}

// The child widgets are still alive here; QWidget's destructor deletes them after this body has
// run.
TObjCfgForm::~TObjCfgForm() { g_last_page = PageControl->currentIndex(); }

// Creates and connects the widgets without reading the record. The order of the two addTab calls
// fixes the page numbers, which g_last_page carries from one dialog to the next. Widgets made
// without a parent get one when they are put into a box.
void TObjCfgForm::BuildControls() {
  auto* main_layout = new QVBoxLayout(this);
  PageControl = Named(new QTabWidget(this), "PageControl");
  main_layout->addWidget(PageControl);

  auto* common = new QWidget(PageControl);
  auto* common_layout = new QVBoxLayout(common);
  PageControl->addTab(common, U("Общие"));

  ObjectGB = Named(new QGroupBox(U("Объект"), common), "ObjectGB");
  auto* object_form = new QFormLayout(ObjectGB);
  NameEdit = Named(new QLineEdit(ObjectGB), "NameEdit");
  NameEdit->setMaxLength(static_cast<int>(siteedit::kNameChars));
  NameEdit->setToolTip(U("Название объекта в списке объектов"));
  object_form->addRow(U("Название:"), NameEdit);
  auto* folder_row = new QHBoxLayout;
  CfgPathEdit = Named(new QLineEdit(ObjectGB), "CfgPathEdit");
  CfgPathEdit->setMaxLength(static_cast<int>(siteedit::kFolderEditChars));
  CfgPathEdit->setToolTip(U("Если указанная Вами папка не существует - она будет создана"));
  SelectFolderButton = Named(new QPushButton(U("..."), ObjectGB), "SelectFolderButton");
  SelectFolderButton->setToolTip(U("Выбор папки"));
  folder_row->addWidget(CfgPathEdit);
  folder_row->addWidget(SelectFolderButton);
  object_form->addRow(U("Папка для файлов:"), folder_row);
  common_layout->addWidget(ObjectGB);

  auto* middle = new QHBoxLayout;
  FnvCB = Named(new QComboBox, "FnvCB");
  FnvCB->setMaxVisibleItems(12);
  FnvGB = Group(common, "Тип контроллера", FnvCB, "FnvGB");
  middle->addWidget(FnvGB);
  DispCB = Named(new QComboBox, "DispCB");
  DispCB->setMaxVisibleItems(15);
  DispCB->setToolTip(U("Названия диспетчерских задаются в файле disp.txt"));
  DispGB = Group(common, "Диспетчерская", DispCB, "DispGB");
  // Why "disp.txt" was not taken, when it was not.
  DispErrorLabel = Named(new QLabel(DispGB), "DispErrorLabel");
  DispErrorLabel->setStyleSheet("color: red");
  DispErrorLabel->setWordWrap(true);
  DispErrorLabel->hide();
  DispGB->layout()->addWidget(DispErrorLabel);
  middle->addWidget(DispGB);
  common_layout->addLayout(middle);

  RemotePortGB = Named(new QGroupBox(U("Сетевой последовательный порт через медиаконвертер"), common), "RemotePortGB");
  auto* remote_layout = new QHBoxLayout(RemotePortGB);
  remote_layout->addWidget(RadioGroup(RemotePortGB, "Тип протокола",
                                      {"Нет", "Последовательный порт через RA2ZUR сервер",
                                       "Последовательный порт UDP (прозрачный)",
                                       "Последовательный порт по TCP/IP (прозрачный)",
                                       "Последовательный порт по протоколу VortanUDP (ДРБФ-Е)"},
                                      RemoteComRG, "RemoteComRG"));
  auto* remote_form = new QFormLayout;
  RemoteCOMAddrEdit = Named(new QLineEdit(RemotePortGB), "RemoteCOMAddrEdit");
  // One less than the buffer size to which OK cuts this text, so the box does not accept more
  // characters than the buffer has room for.
  RemoteCOMAddrEdit->setMaxLength(static_cast<int>(kObjectHostSize - 1));
  RemoteCOMPortEdit = Named(new QLineEdit(RemotePortGB), "RemoteCOMPortEdit");
  // Five digits are enough for the highest port number, 65535.
  RemoteCOMPortEdit->setMaxLength(5);
  remote_form->addRow(English("Адрес узла:", 21), RemoteCOMAddrEdit);
  remote_form->addRow(English("Порт:", 22), RemoteCOMPortEdit);
  remote_layout->addLayout(remote_form);
  common_layout->addWidget(RemotePortGB);

  // The per-type groups, hidden until a type shows them.
  auto* types = new QWidget(common);
  types->setObjectName("ConnectionPanel");
  auto* types_layout = new QHBoxLayout(types);
  types_layout->setSpacing(5);
  SerialPortCB = Named(new QComboBox, "SerialPortCB");
  // Editable, so that a port this computer does not list can be typed. That is why OK has to check
  // the text of this box.
  SerialPortCB->setEditable(true);
  SerialPortGB = Group(types, "Последовательный порт", SerialPortCB, "SerialPortGB");
  SpeedGB = RadioGroup(types, "Скорость", {"19200", "115200"}, SpeedRG, "SpeedRG");
  MzrAddrUD = Named(new QSpinBox, "MzrAddrUD");
  MzrAddrUD->setRange(1, 255);
  MzrGB = Group(types, "Адрес МЗР", MzrAddrUD, "MzrGB");
  FlowGB = RadioGroup(types, "RTS/CTS", {"НЕТ", "ДА"}, FlowRG, "FlowRG");
  FastRufGB = RadioGroup(types, "Fast RUF", {"НЕТ", "ДА"}, FastRufRG, "FastRufRG");
  LutchUD = Named(new QSpinBox, "LutchUD");
  LutchUD->setRange(1, 4);
  LutchGB = Group(types, "Номер луча", LutchUD, "LutchGB");
  IPEdit = Named(new QLineEdit, "IPEdit");
  IPGB = Group(types, "IP адрес", IPEdit, "IPGB");
  PortEdit = Named(new QLineEdit, "PortEdit");
  PortEdit->setToolTip(U("По умолчанию 2001"));
  PortGB = Group(types, "Порт", PortEdit, "PortGB");
  TimeOutEdit = Named(new QLineEdit, "TimeOutEdit");
  TimeOutEdit->setToolTip(U("по умолчанию 1000 мсек."));
  TimeOutGB = Group(types, "Таймаут, мсек", TimeOutEdit, "TimeOutGB");
  ExclusiveGB = RadioGroup(types, "Монопольно", {"НЕТ", "ДА"}, ExclusiveRG, "ExclusiveRG");
  FindButton = Named(new QPushButton(U("Поиск")), "FindButton");
  FindButton->setToolTip(U("Поиск ФНВ-МЕ в сети"));
  connect(FindButton, &QPushButton::clicked, this, [this] { FindFnvMeClick(); });
  // The shortcut works for the whole dialog, also when the search button is hidden, so
  // FindFnvMeClick itself tests the selected type.
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] { FindFnvMeClick(); });
  FindGB = Group(types, "Поиск ФНВ-МЕ", FindButton, "FindGB");
  auto* gateway = new QWidget;
  auto* gateway_layout = new QHBoxLayout(gateway);
  gateway_layout->setContentsMargins(0, 0, 0, 0);
  Ruf47GwPortCB = Named(new QComboBox(gateway), "Ruf47GwPortCB");
  Ruf47GwPortCB->setEditable(true);
  GetRuf47GwPortsButton = Named(new QPushButton(U("?"), gateway), "GetRuf47GwPortsButton");
  GetRuf47GwPortsButton->setToolTip(U("Получить список портов от шлюза ruf47gateway"));
  connect(GetRuf47GwPortsButton, &QPushButton::clicked, this, [this] { GetRuf47GwPortsButtonClick(); });
  gateway_layout->addWidget(Ruf47GwPortCB);
  gateway_layout->addWidget(GetRuf47GwPortsButton);
  Ruf47GwGB = Group(types, "Порт ruf47gateway", gateway, "Ruf47GwGB");
  StringEdit = Named(new QLineEdit, "StringEdit");
  StringEdit->setMaxLength(static_cast<int>(kObjectTextSize - 1));
  StringGB = Group(types, "", StringEdit, "StringGB");
  // RadioGroup gives its name to the button group and not to the box, so these four boxes are
  // named here; the others got their names in Group.
  SpeedGB->setObjectName("SpeedGB");
  FlowGB->setObjectName("FlowGB");
  FastRufGB->setObjectName("FastRufGB");
  ExclusiveGB->setObjectName("ExclusiveGB");
  for (QGroupBox* box : ConnectionGroups()) {
    types_layout->addWidget(box);
    box->hide();
  }
  // The stretch stays behind the boxes and keeps them to the left. ShowConnectionText inserts from
  // position 0, so it does not get in front of them.
  types_layout->addStretch(1);
  common_layout->addWidget(types);
  common_layout->addStretch(1);

  // The monitoring driver's page.
  GorKevTabSheet = new QWidget(PageControl);
  GorKevTabSheet->setObjectName("GorKevTabSheet");
  auto* gk_layout = new QVBoxLayout(GorKevTabSheet);
  auto* note = new QLabel(U("На этой вкладке задаются настройки драйверов GorKev для контроллеров ФНВ-RS/ТП/Ethernet"),
                          GorKevTabSheet);
  note->setWordWrap(true);
  gk_layout->addWidget(note);
  auto* monitoring = new QGroupBox(U("Мониторинг"), GorKevTabSheet);
  auto* monitoring_layout = new QFormLayout(monitoring);
  GKClearLogCB = Named(new QCheckBox(U("Очищать журнал событий в начале работы"), monitoring), "GKClearLogCB");
  GKClearLogCB->setToolTip(U("По умолчанию выключена"));
  monitoring_layout->addRow(GKClearLogCB);
  GKPeriodEdit = Named(new QLineEdit(monitoring), "GKPeriodEdit");
  GKPeriodEdit->setToolTip(U("По умолчанию 500 мсек."));
  monitoring_layout->addRow(U("Период опроса, мсек."), GKPeriodEdit);
  gk_layout->addWidget(monitoring);
  QualityGB = Named(new QGroupBox(U("Качество связи"), GorKevTabSheet), "QualityGB");
  auto* quality_layout = new QFormLayout(QualityGB);
  // Builds one row for a diagnostics channel and sets the member passed as `edit`. The box is
  // read-only because its text is only the channel's display name; a typed text would not reach
  // the record.
  auto channel_row = [&](const char* caption, QLineEdit*& edit, const char* name) {
    auto* row = new QHBoxLayout;
    edit = Named(new QLineEdit(QualityGB), name);
    edit->setReadOnly(true);
    auto* choose = new QPushButton(U("..."), QualityGB);
    choose->setToolTip(U("Выбрать канал из дерева..."));
    choose->setObjectName(QString(name) + "Choose");
    auto* clear = new QPushButton(U("X"), QualityGB);
    clear->setObjectName(QString(name) + "Clear");
    clear->setToolTip(U("Удалить канал диагностики..."));
    // The slots run long after this lambda has returned, so they capture a copy of the pointer,
    // taken once the box exists.
    QLineEdit* target = edit;
    connect(choose, &QPushButton::clicked, this, [this, target] { ChooseChannel(target); });
    // Clearing stores an empty address through SetChannel, so that the text and the hint change
    // together.
    connect(clear, &QPushButton::clicked, this, [this, target] { SetChannel(target, SData()); });
    row->addWidget(edit);
    row->addWidget(choose);
    row->addWidget(clear);
    quality_layout->addRow(U(caption), row);
  };
  channel_row("Компьютер - ФНВ", GKPCQualEdit, "GKPCQualEdit");
  channel_row("В луче РУФ-47", GKDevQualEdit, "GKDevQualEdit");
  gk_layout->addWidget(QualityGB);
  auto* debug = new QGroupBox(U("Отладка"), GorKevTabSheet);
  auto* debug_layout = new QVBoxLayout(debug);
  GKWriteLogCB = Named(new QCheckBox(U("Писать подробный протокол опроса"), debug), "GKWriteLogCB");
  GKWriteLogCB->setToolTip(U("Запись файла OPROS.LOG в директории объекта (по умолчанию выключена)"));
  GKWriteTrafficCB =
      Named(new QCheckBox(U("Запись трафика обмена с ФНВ в файл \"fnvspy_*.txt\""), debug), "GKWriteTrafficCB");
  GKWriteTrafficCB->setToolTip(U("Запись файла \"fnvspy_*.txt\" в директории объекта (по умолчанию выключена)"));
  GKDisableNoiseProofCB = Named(new QCheckBox(U("Запретить помехозащищенный протокол обмена с ФНВ"), debug),
                                "GKDisableNoiseProofCB");
  GKDisableNoiseProofCB->setToolTip(U("По умолчанию помехозащищенный обмен разрешен"));
  debug_layout->addWidget(GKWriteLogCB);
  debug_layout->addWidget(GKWriteTrafficCB);
  debug_layout->addWidget(GKDisableNoiseProofCB);
  gk_layout->addWidget(debug);
  gk_layout->addStretch(1);
  PageControl->addTab(GorKevTabSheet, U("Драйвер GorKev fnv.dll"));

  // OK and Cancel, kept centred by resizeEvent.
  auto* bottom = new QWidget(this);
  bottom->setObjectName("BottomPanel");
  bottom->setMinimumHeight(40);
  OKButton = Named(new QPushButton(EnglishUi ? English("", 27) : U("О&К"), bottom), "OKButton");
  OKButton->setToolTip(U("Надо указать название объекта, тип контроллера и папку для файлов объекта (она не должна "
                         "совпадать с папкой программы)"));
  // Stays off until UpdateOkButton finds the folder text acceptable.
  OKButton->setEnabled(false);
  OKButton->setDefault(true);
  CancelButton = Named(new QPushButton(EnglishUi ? English("", 28) : U("О&тменить"), bottom), "CancelButton");
  main_layout->addWidget(bottom);

  // textEdited comes only from the user's typing, so a name set by code does not rewrite the
  // folder. The folder box below needs textChanged, because code fills it too, from the name or
  // from the folder choice.
  connect(NameEdit, &QLineEdit::textEdited, this, [this] { UpdateOkButton(true); });
  connect(CfgPathEdit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(false); });
  connect(FnvCB, &QComboBox::currentIndexChanged, this, [this] { FnvCBChange(); });
  // idClicked comes only from a click, so checking a button from code does not put a default port
  // over a stored one.
  connect(RemoteComRG, &QButtonGroup::idClicked, this, [this] { UseRemoteRSClick(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(SelectFolderButton, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, U("Укажите папку"), CfgPathEdit->text());
    // A cancelled choice gives an empty string, and the folder typed before stays.
    if (!folder.isEmpty()) CfgPathEdit->setText(folder);
  });
  resize(900, 520);
}

// The one list of boxes that depend on the type. BuildControls lays them out from it and
// ShowConnectionText hides them by it, so a new box must be added here or it would stay visible
// after a change of type. The order here is only the initial one.
std::vector<QGroupBox*> TObjCfgForm::ConnectionGroups() const {
  return {SerialPortGB, SpeedGB,     MzrGB,  FlowGB,    FastRufGB, LutchGB,  IPGB,
          PortGB,       TimeOutGB,   ExclusiveGB, FindGB, Ruf47GwGB, StringGB};
}

// The bottom panel has no layout, so the buttons are placed by hand, each 16 pixels from the
// middle. With a panel 900 wide and an OK button 80 wide, OK starts at 450 - 80 - 16 = 354 and
// Cancel at 466.
void TObjCfgForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  QWidget* panel = OKButton->parentWidget();
  const int half = panel->width() / 2;
  OKButton->move(half - OKButton->width() - 16, 8);
  CancelButton->move(half + 16, 8);
}

// Every change of a channel has to go through here: ChooseChannel and OKButtonClick parse the
// address from the hint, so a new text alone would not be saved.
void TObjCfgForm::SetChannel(QLineEdit* edit, const SData& address) {
  // The channel's name (A2.A3.A4, numbers where a level has no name); the
  // hint keeps the address that OK reads back. Without a loaded channel
  // tree the numbers stand for the name.
  const std::string name = BuildChannelName(address, 2 | 4 | 8, true);
  edit->setText(QString::fromStdString(name.empty() ? address.ToText() : name));
  edit->setToolTip(QString::fromStdString(address.ToText()));
}

void TObjCfgForm::ChooseChannel(QLineEdit* edit) {
  // The channel tree belongs to the monitoring-server client's family.
  const devkit::ChannelPicker* pick = devkit::FindChannelPicker();
  // A null pointer means that no picker is available; the channel then stays as it is.
  if (!pick) {
    ShowErrorMessage("%s", "Выбор канала из дерева каналов не поддерживается: дерево каналов не подключено.");
    return;
  }
  // One variable carries the present address in and the chosen one out. When the picker returns
  // false it is dropped and the box is not touched.
  SData address;
  address.Parse(S(edit->toolTip()));
  if ((*pick)(this, &address)) SetChannel(edit, address);
}

// `from_name` is true only when the user edits the name. Setting the folder below emits
// textChanged, which calls this method again with false, so the nested call only updates the
// button and the recursion ends there.
void TObjCfgForm::UpdateOkButton(bool from_name) {
  if (from_name && auto_folder_) {
    CfgPathEdit->setText(QString::fromStdString(siteedit::AutoFolderText(given_folder_, S(NameEdit->text()))));
  }
  // Only the folder text and the group flag decide; the name counts just through the folder made
  // from it.
  OKButton->setEnabled(siteedit::OkEnabled(S(CfgPathEdit->text()), group_));
}

// Gives -1 when the list has no current row; FnvCBChange and OKButtonClick test for that before
// they use the kind.
int32_t TObjCfgForm::SelectedKind() const {
  return FnvCB->currentIndex() < 0 ? -1 : FnvCB->currentData().toInt();
}

// A kind that is not in the list leaves the selection alone. A real change of row runs FnvCBChange
// through the signal, so the connection boxes follow.
void TObjCfgForm::SelectKind(int32_t kind) {
  const int line = FnvCB->findData(kind);
  if (line >= 0) FnvCB->setCurrentIndex(line);
}

// The text comes from record_ and not from the boxes, so whatever was typed for the previous type
// is dropped when the type changes.
void TObjCfgForm::FnvCBChange() {
  const int32_t kind = SelectedKind();
  if (kind < 0) return;
  ShowConnectionText(kind, GetObjectConnectionString(record_, kind));
  RemotePortGB->setVisible(SupportsRemotePort(kind));
}

// The button's id is the index into the default ports, so both must keep the same order: id 3
// gives "4001". Each call with a protocol selected replaces the port, even one typed by hand. With
// id 0 the boxes are disabled but keep their texts.
void TObjCfgForm::UseRemoteRSClick() {
  const int type = RemoteComRG->checkedId();
  const bool on = type > 0;
  RemoteCOMAddrEdit->setEnabled(on);
  RemoteCOMPortEdit->setEnabled(on);
  static const char* const kDefaultPorts[] = {"", "2000", "1030", "4001", "1030"};
  if (on && type <= 4) RemoteCOMPortEdit->setText(U(kDefaultPorts[type]));
}

void TObjCfgForm::ShowConnectionText(int32_t kind, const std::string& text) {
  using siteedit::ConnectionLayout;
  // All boxes are hidden first, so none is left over from the type shown before.
  for (QGroupBox* box : ConnectionGroups()) box->hide();
  const siteedit::SConnectionFields f = siteedit::ParseConnectionText(kind, text);
  const QString port = QString("COM%1").arg(f.port);
  // The record may name a port that this computer lacks. Port 7 becomes "COM7" and is added to the
  // list if it is not there, so it can be picked again after another choice.
  if (SerialPortCB->findText(port) < 0) SerialPortCB->addItem(port);
  SerialPortCB->setCurrentText(port);
  // From here on all fields are filled, including those of boxes that stay hidden, because
  // BuildConnectionText later reads all of them. Values of the previous type are overwritten this
  // way.
  Check(SpeedRG, f.speed_index);
  MzrAddrUD->setValue(f.mzr_address);
  Check(FlowRG, f.flow);
  Check(FastRufRG, f.fast);
  LutchUD->setValue(f.ray);
  IPEdit->setText(QString::fromStdString(f.ip));
  PortEdit->setText(QString::fromStdString(f.port_text));
  TimeOutEdit->setText(QString::fromStdString(f.timeout_text));
  Check(ExclusiveRG, f.exclusive);
  Ruf47GwPortCB->setCurrentText(QString::fromStdString(f.gateway_port));
  StringEdit->setText(QString::fromStdString(f.free_text));
  std::vector<QGroupBox*> shown;
  // Each layout lists its boxes from left to right. There is no default case, so a new layout
  // needs its own line here or no connection box would appear for it.
  switch (siteedit::LayoutOfKind(kind)) {
    case ConnectionLayout::kSerial: shown = {SerialPortGB, SpeedGB}; break;
    case ConnectionLayout::kLineAdapter: shown = {SerialPortGB, MzrGB}; break;
    case ConnectionLayout::kFreeText: {
      const SConnectionKind* row = link_layer::FindConnectionKind(kind);
      // The free text has no fixed caption; the box takes the name of the kind, or a blank title
      // when the kind is not found.
      StringGB->setTitle(row ? U(row->name) : QString());
      shown = {StringGB};
      break;
    }
    case ConnectionLayout::kIp: shown = {IPGB, PortGB, TimeOutGB}; break;
    case ConnectionLayout::kFlow: shown = {SerialPortGB, FlowGB, FastRufGB}; break;
    case ConnectionLayout::kSerialLineAdapter: shown = {SerialPortGB, SpeedGB, MzrGB}; break;
    case ConnectionLayout::kGateway: shown = {IPGB, Ruf47GwGB, ExclusiveGB, FastRufGB}; break;
    case ConnectionLayout::kRay: shown = {SerialPortGB, LutchGB}; break;
    case ConnectionLayout::kSearch: shown = {IPGB, FastRufGB, FindGB}; break;
    case ConnectionLayout::kIpLineAdapter: shown = {IPGB, MzrGB, PortGB, TimeOutGB}; break;
  }
  // Left to right in the type's own order.
  auto* layout = static_cast<QBoxLayout*>(SerialPortGB->parentWidget()->layout());
  // Each box is taken out and put back at its place in `shown`; the hidden ones move to the right
  // and take no room. For kIpLineAdapter, IPGB goes to 0 and MzrGB to 1, although ConnectionGroups
  // has them the other way round.
  for (size_t i = 0; i < shown.size(); ++i) {
    layout->removeWidget(shown[i]);
    layout->insertWidget(static_cast<int>(i), shown[i]);
    shown[i]->show();
  }
}

// The reverse of ShowConnectionText: it reads all connection boxes, shown or not, and passes them
// on together with the kind. A field added to one of the two methods must be added to the other,
// or its value would be lost between opening and OK.
std::string TObjCfgForm::BuildConnectionText(int32_t kind) const {
  siteedit::SConnectionFields f;
  // OK has checked the port box (CheckObjectInput) while the kind uses it.
  f.port = siteedit::SerialPortOfText(S(SerialPortCB->currentText())).value_or(siteedit::kFirstSerialPort);
  f.speed_index = Checked(SpeedRG);
  f.mzr_address = MzrAddrUD->value();
  f.flow = Checked(FlowRG);
  f.fast = Checked(FastRufRG);
  f.ray = LutchUD->value();
  f.ip = S(IPEdit->text());
  f.port_text = S(PortEdit->text());
  f.timeout_text = S(TimeOutEdit->text());
  f.exclusive = Checked(ExclusiveRG);
  f.gateway_port = S(Ruf47GwPortCB->currentText());
  f.free_text = S(StringEdit->text());
  std::vector<std::string> gateway_ports;
  // The whole list goes along with the current text, since the box is editable and the text need
  // not be one of the listed ports.
  for (int i = 0; i < Ruf47GwPortCB->count(); ++i) gateway_ports.push_back(S(Ruf47GwPortCB->itemText(i)));
  return siteedit::BuildConnectionText(kind, f, gateway_ports);
}

// Gathers the raw texts and a flag for each check that depends on the layout, so a value left in a
// box that the type does not use cannot block OK.
siteedit::SObjectInput TObjCfgForm::CollectInput() const {
  using siteedit::ConnectionLayout;
  siteedit::SObjectInput input;
  input.name = S(NameEdit->text());
  input.folder = S(CfgPathEdit->text());
  input.group = group_;
  const ConnectionLayout layout = siteedit::LayoutOfKind(SelectedKind());
  input.checks_ip = layout == ConnectionLayout::kIp || layout == ConnectionLayout::kGateway ||
                    layout == ConnectionLayout::kSearch || layout == ConnectionLayout::kIpLineAdapter;
  input.ip = S(IPEdit->text());
  input.checks_port = layout == ConnectionLayout::kIp || layout == ConnectionLayout::kIpLineAdapter;
  // An empty box is checked as "2001", the default that its hint names. Only the check sees this
  // value; BuildConnectionText gets the empty text.
  input.port_text = PortEdit->text().isEmpty() ? "2001" : S(PortEdit->text());
  input.remote_type = RemotePortGB->isVisibleTo(this) ? RemoteComRG->checkedId() : 0;
  input.remote_port_text = S(RemoteCOMPortEdit->text());
  // This asks whether the tab exists for the user, not whether it is the open page, so the period
  // is checked from the first page too.
  input.checks_period = PageControl->isTabVisible(PageControl->indexOf(GorKevTabSheet));
  input.period_text = S(GKPeriodEdit->text());
  // Every layout with the port box: a port typed wrong ("COMX") is refused,
  // never stored as the first port.
  input.checks_serial_port = siteedit::LayoutTakesSerialPort(layout);
  input.serial_port_text = S(SerialPortCB->currentText());
  return input;
}

// Runs in three stages: check the input, fill a copy, assign it. Each early return leaves the
// dialog open with the user's input still in the boxes.
void TObjCfgForm::OKButtonClick() {
  const siteedit::SObjectInput input = CollectInput();
  const std::string problem = siteedit::CheckObjectInput(input);
  if (!problem.empty()) {
    foundation::MessageBoxText(problem, MB_OK | MB_ICONERROR);
    return;
  }
  // Everything is written into a copy first: a folder that cannot be made
  // leaves the record as it was.
  SObjectRecord edited = record_;
  // The size is one more than the characters allowed in the box, in line with kObjectHostSize
  // below, where the box allows one less than the size.
  edited.Name = foundation::CutToBufferSize(S(NameEdit->text()), siteedit::kNameChars + 1);
  const std::string folder_text = siteedit::FolderFromText(S(CfgPathEdit->text()));
  // The box was filled from Folder, so a text equal to it means that the folder was not changed,
  // and then both FolderText and Folder stay as stored.
  if (folder_text != record_.Folder) {
    // A folder typed relative lies in the data folder, as when it is read,
    // and is written back as typed.
    edited.FolderText = folder_text;
    edited.Folder = SiteFolderOfText(folder_text);
  }
  const int32_t kind = SelectedKind();
  // With no type selected, the kind and its connection text stay as they were in the record.
  if (kind >= 0) {
    edited.ConnectionKind = kind;
    SetObjectConnectionString(edited, BuildConnectionText(kind));
  }
  // -1, for no checked button, is stored as 0.
  edited.RemoteComType = std::max(0, RemoteComRG->checkedId());
  edited.RemoteComAddr = foundation::CutToBufferSize(S(RemoteCOMAddrEdit->text()), kObjectHostSize);
  edited.RemoteComPort = siteedit::RemotePortOfText(S(RemoteCOMPortEdit->text()));
  // In mode two the list of names is hidden, so the stored address is kept.
  if (!mode_two_) edited.Address = DispCB->currentIndex();
  // For a single site the folder must be ready before anything is stored. On failure only the
  // local copy is lost and record_ is untouched. Groups skip this step.
  if (!group_ && !EnsureObjectLogFolder(edited)) return;
  edited.GKClearLog = GKClearLogCB->isChecked() ? 1 : 0;
  // Without the driver page (mode 2) the stored period stays.
  if (input.checks_period) edited.GKPeriod = siteedit::PeriodOfText(input.period_text).value_or(edited.GKPeriod);
  // Parsing starts from an empty address, so no part of the old channel can remain in the new one.
  edited.GKPCQual = SData();
  edited.GKPCQual.Parse(S(GKPCQualEdit->toolTip()));
  edited.GKDevQual = SData();
  edited.GKDevQual.Parse(S(GKDevQualEdit->toolTip()));
  edited.GKWriteLog = GKWriteLogCB->isChecked() ? 1 : 0;
  edited.GKWriteTraffic = GKWriteTrafficCB->isChecked() ? 1 : 0;
  edited.GKDisableNoiseProof = GKDisableNoiseProofCB->isChecked() ? 1 : 0;
  // Must stay behind the last early return, since from here on the record is changed.
  record_ = std::move(edited);
  done(QDialog::Accepted);
}

void TObjCfgForm::GetRuf47GwPortsButtonClick() {
  // Restores the cursor when it goes out of scope, so the early return below needs no code for it.
  TWaitCursor wait;
  const std::string ip = S(IPEdit->text());
  TFNV_MOverGatewayConnection gateway(ip);
  // Read before clear(), which empties the editable box along with its list.
  const QString remembered = Ruf47GwPortCB->currentText();
  Ruf47GwPortCB->clear();
  TStringList ports;
  if (!gateway.GetPortList(ports)) {
    ShowErrorMessage("Не могу подключиться к шлюзу ruf47gateway %s:4000", ip.c_str());
    return;
  }
  for (int i = 0; i < ports.Count(); ++i) Ruf47GwPortCB->addItem(QString::fromStdString(ports.Strings(i)));
  // The port chosen before stays chosen if the gateway still lists it with exactly the same text;
  // otherwise the first listed port is taken.
  const int again = Ruf47GwPortCB->findText(remembered);
  if (again >= 0) {
    Ruf47GwPortCB->setCurrentIndex(again);
  } else if (Ruf47GwPortCB->count() > 0) {
    Ruf47GwPortCB->setCurrentIndex(0);
  }
}

// Serves both the search button and F5. The result goes only into the boxes; the record gets it
// when OK is pressed.
void TObjCfgForm::FindFnvMeClick() {
  // Only the kinds whose dialog shows the search (ФНВ-МЕ) have it.
  if (siteedit::LayoutOfKind(SelectedKind()) != ConnectionLayout::kSearch) return;
  // The network search belongs to the Ethernet devices' family.
  const devkit::FnvMePicker* pick = devkit::FindFnvMePicker();
  // A null pointer means that no search window is available; the boxes then keep their values.
  if (!pick) {
    ShowErrorMessage("%s", "Поиск ФНВ-МЕ в сети не поддерживается: окно поиска не подключено.");
    return;
  }
  std::string ip;
  // A false result leaves all connection boxes as they were.
  if (!(*pick)(this, &ip)) return;
  // The chosen controller's address as the kind's connection text ("Fast
  // RUF" back to "НЕТ").
  ShowConnectionText(SelectedKind(), ip);
}
