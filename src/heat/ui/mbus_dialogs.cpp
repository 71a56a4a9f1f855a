/*
 * Builds the three modal dialogs of the M-Bus window: choosing a device address, composing one
 * long frame by hand, and setting up a bus search. Constructors place the widgets at fixed pixel
 * positions and connect their signals to the public click methods; the caller then fills fields
 * through setters, runs the dialog and reads the getters once it was accepted. The address dialog
 * works directly on the caller's list, so a removal stays even if the dialog is cancelled
 * afterwards. The frame dialog keeps its histories itself, in ParamsIni section "FMbusCmd", while
 * the search dialog leaves storing to its caller. Both of these check the typed text before they
 * accept.
 */
#include "heat/ui/mbus_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <span>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "heat/mbus_frames.h"

namespace {

QFont MbusDialogFont(int points) {
  QFont font("Tahoma");
  font.setPointSize(points);
  return font;
}

// The parent owns the label, so a caller that needs no further change to it may drop the returned
// pointer.
QLabel* MbusDialogLabel(QWidget* parent, const char* text, int x, int y, int w, int h) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, w, h);
  return label;
}

std::string MbusComboText(const QComboBox* combo) { return combo->currentText().toStdString(); }

// The whole item text, number and words, goes to the byte parser and into the stored history. Keep
// the number in front: LoadHistory drops a stored entry that fails MbusCmdStartsWithDigit.
const char* const kMbusCmdCItems[] = {"0x53 Send User Data to Slave SND_UD", "0x73 Send User Data to Slave SND_UD"};
const char* const kMbusCmdCiItems[] = {
    "0x51 Посылка данных (Data Send)",
    "0x55 Посылка данных (Data Send)",
    "0x52 Выбор подчиненного (Selection of Slaves)",
    "0x56 Выбор подчиненного (Selection of Slaves)",
    "0x50 Сброс приложения (Application Reset)",
    "0x54 Синхронизация (synronize action)",
    "0xB8 Установка скорости 300 бод",
    "0xB9 Установка скорости 600 бод",
    "0xBA Установка скорости 1200 бод",
    "0xBB Установка скорости 2400 бод",
    "0xBC Установка скорости 4800 бод",
    "0xBD Установка скорости 9600 бод",
    "0xBE Установка скорости 19200 бод",
    "0xBF Установка скорости 38400 бод ",
    "0xB1 Запрос чтения содержимого ОЗУ",
    "0xB2 Посылка данных пользователя (нестандартная запись ОЗУ)",
    "0xB3 Инициализация теста режима калибровки",
    "0xB4 Чтение EEPROM",
    "0xB6 Начать программный тест",
};
// Suggestions for the data field. BuiltInLists preselects none of them, so the field starts blank.
const char* const kMbusCmdDataItems[] = {
    "0x00 All(App Reset)",
    "0x10 User data(App Reset)",
    "0x20 Simple billing(App Reset)",
    "0x30 Enhanced billing(App Reset)",
    "0x40 Multi tariff billing(App Reset)",
    "0x50 Instaneous values(App Reset)",
    "0x60 Load management values for management(App Reset)",
    "0x80 Installation and startup(App Reset)",
    "0x81 Testing(App Reset)",
    "0x82 Calibration(App Reset)",
    "0x83 Manufacturing(App Reset)",
    "0x84 Development(App Reset)",
    "0x85 Selftest(App Reset)",
};

// Takes the array by reference so that N comes from its declaration; an item added to a list needs
// no count changed elsewhere.
template <size_t N>
void MbusFillCombo(QComboBox* combo, const char* const (&items)[N], bool select_first) {
  combo->clear();
  for (const char* item : items) combo->addItem(QString::fromUtf8(item));
  if (select_first) {
    combo->setCurrentIndex(0);
  } else {
    // Qt makes the first item added to an empty combo box the current one, so selection and text
    // have to be taken back here to leave the field blank.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TSelMbusAdr::TSelMbusAdr(QWidget* owner, std::vector<std::string>* addresses)
    : QDialog(owner), addresses_(addresses) {
  // `addresses` is kept as a plain pointer and has to outlive the dialog.
  setObjectName("SelMbusAdr");
  setWindowTitle(QString::fromUtf8("Выбор адреса прибора M-BUS"));
  setFont(MbusDialogFont(8));
  resize(487, 374);
  MbusDialogLabel(this, "Список адресов M-BUS", 288, 12, 185, 16);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(288, 32, 185, 265);
  MbusDialogLabel(this, "Введите магистральный адрес или", 16, 32, 260, 16);
  MbusDialogLabel(this, "серийный номер прибора или выберите адрес", 16, 50, 260, 16);
  MbusDialogLabel(this, "двойным кликом в  \"Списке адресов M-BUS\"", 16, 68, 260, 16);
  auto* group = new QGroupBox(QString::fromUtf8("Адрес"), this);
  group->setGeometry(16, 100, 257, 57);
  // A starting text; mByAdrClick replaces it with the window's current address before the dialog
  // is shown.
  EditAdr = new QLineEdit("1", group);
  EditAdr->setObjectName("EditAdr");
  EditAdr->setGeometry(12, 22, 233, 22);
  ButtonOK = new QPushButton(QString::fromUtf8("ОК"), this);
  ButtonOK->setObjectName("ButtonOK");
  // x = (487 - 129) / 2 = 179 and y = 374 - 57 + 12 = 329, the place resizeEvent computes for the
  // designed size.
  ButtonOK->setGeometry((487 - 129) / 2, 374 - 57 + 12, 129, 33);
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Adds one entry to the pop-up menu. The member pointer is copied into the slot, because the
  // helper's parameters are gone when the entry is chosen.
  const auto item = [this](const char* name, const char* caption, void (TSelMbusAdr::*handler)()) {
    QAction* action = PopupMenu1->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  item("pmDel", "Удалить", &TSelMbusAdr::pmDelClick);
  PopupMenu1->addSeparator();
  item("pmClear", "Очистить", &TSelMbusAdr::pmClearClick);
  PopupMenu1->addSeparator();
  item("pmDelMag", "Удалить магистральные адреса", &TSelMbusAdr::pmDelMagClick);
  item("pmDelSer", "Удалить серийные номера", &TSelMbusAdr::pmDelSerClick);
  // With this policy Qt emits customContextMenuRequested instead of handling the right click
  // itself. The position it passes is relative to the viewport, hence the mapping through
  // viewport().
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBox1, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
  // Comes last, since it needs ListBox1 to exist.
  Fill();
}

namespace {

// The dialogs' bottom panels: a button of the given size centred in a panel
// of `panel` pixels along the bottom edge.
void MbusCentreInPanel(QWidget* dialog, QPushButton* button, int panel) {
  const QSize size = button->size();
  // Integer arithmetic in pixels. For the search dialog at its designed height: 396 - 65 + (65 -
  // 33) / 2 = 347, which is where its constructor puts the button.
  button->move((dialog->width() - size.width()) / 2, dialog->height() - panel + (panel - size.height()) / 2);
}

// The constructors repeat these heights as the literals 57 and 65 in their geometry; change both
// places together.
constexpr int kSelMbusAdrPanel = 57;
constexpr int kMbusParamsPanel = 65;

}  // namespace

// Uses ButtonOK and ListBox1 without a null test. Qt holds back the resize event of a widget that
// is not shown yet, so the constructor's resize() does not lead here before they exist.
void TSelMbusAdr::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  MbusCentreInPanel(this, ButtonOK, kSelMbusAdrPanel);
  // Anchored left, top and bottom: the list ends where it ended in the
  // designed size above the panel.
  const int bottom_gap = 374 - (32 + 265);
  // The gap is 374 - 297 = 77 pixels. A dialog 474 high gives a list of 474 - 32 - 77 = 365; a
  // very low one still keeps 40.
  ListBox1->resize(ListBox1->width(), std::max(40, height() - ListBox1->y() - bottom_gap));
}

// Moves the button alone; the tab widget keeps its designed size and place.
void TMbusParams::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  MbusCentreInPanel(this, ButtonOK, kMbusParamsPanel);
}

// Rebuilds the list box from the caller's vector, in the vector's order. clear() destroys the old
// items, so no item pointer may be used after this call.
void TSelMbusAdr::Fill() {
  ListBox1->clear();
  for (const std::string& address : *addresses_) ListBox1->addItem(foundation::U(address));
}

// With no current item, as in an empty list, the text typed into the field stays.
void TSelMbusAdr::ListBox1Click() {
  if (QListWidgetItem* item = ListBox1->currentItem()) EditAdr->setText(item->text());
}

// Takes the address over first and accepts afterwards, so the caller finds the clicked address in
// EditAdr.
void TSelMbusAdr::ListBox1DblClick() {
  ListBox1Click();
  accept();
}

void TSelMbusAdr::pmDelClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  // Copied before the removal because Fill destroys the item. The entry is then removed by its
  // text, not its row, so equal entries would go together.
  const std::string text = item->text().toStdString();
  addresses_->erase(std::remove(addresses_->begin(), addresses_->end(), text), addresses_->end());
  Fill();
}

void TSelMbusAdr::pmClearClick() {
  addresses_->clear();
  Fill();
}

// Tells the two kinds of address apart by length alone: up to three characters is a primary
// address, anything longer a serial number. With `primary` true "17" and "250" go and "12345678"
// stays; with false it is the other way round.
void TSelMbusAdr::RemoveWhere(bool primary) {
  addresses_->erase(std::remove_if(addresses_->begin(), addresses_->end(),
                                   [primary](const std::string& a) { return (a.size() <= 3) == primary; }),
                    addresses_->end());
  Fill();
}

void TSelMbusAdr::pmDelMagClick() { RemoveWhere(true); }

void TSelMbusAdr::pmDelSerClick() { RemoveWhere(false); }

// ---------------------------------------------------------------------------

TFMbusCmd::TFMbusCmd(QWidget* owner) : QDialog(owner) {
  // The widgets are all created before the stored values are loaded, because the loading writes
  // straight into them.
  setObjectName("FMbusCmd");
  setWindowTitle(QString::fromUtf8("Пакет данных от Мастера к Slave"));
  setFont(MbusDialogFont(9));
  resize(516, 429);
  auto* band = new QLabel(QString::fromUtf8("Пакет типа Long Frame"), this);
  band->setGeometry(0, 0, 516, 48);
  band->setAlignment(Qt::AlignCenter);
  band->setAutoFillBackground(true);
  band->setStyleSheet("background: white;");
  QFont title = MbusDialogFont(12);
  title.setBold(true);
  band->setFont(title);
  // Makes one caption with an editable box beside it. NoInsert keeps Enter from adding the typed
  // text to the list; a new text gets into the history through SaveHistory instead.
  const auto combo = [this](const char* name, const char* caption, int y, int width) {
    QLabel* label = MbusDialogLabel(this, caption, 8, y + 3, 110, 18);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(128, y, width, 24);
    return box;
  };
  ComboBoxC = combo("ComboBoxC", "Команда C", 72, 289);
  ComboBoxA = combo("ComboBoxA", "Адрес A", 110, 89);
  ComboBoxCI = combo("ComboBoxCI", "Поле CI", 148, 289);
  ComboBoxData = combo("ComboBoxData", "Данные", 186, 289);
  ComboBoxData->setToolTip(QString::fromUtf8("Введите данные...Используйте запятую для разделения байтов данных..."));
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  SpeedButton1->setToolTip(QString::fromUtf8("Удалить данные, введённые пользователем..."));
  SpeedButton1->setGeometry(428, 72, 28, 28);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  CheckBoxUD2 = new QCheckBox(QString::fromUtf8("Выполнить чтение данных класса 2"), this);
  CheckBoxUD2->setObjectName("CheckBoxUD2");
  CheckBoxUD2->setGeometry(128, 226, 289, 20);
  MbusDialogLabel(this, "Все поля заполняются в десятичном формате, ", 24, 268, 470, 18);
  MbusDialogLabel(this, "или в шестнадцатиричном с префиксом 0x (например 0xFF)", 24, 288, 470, 18);
  MbusDialogLabel(this, "Задайте необходимые данные и нажмите кнопку \"Послать\"", 24, 318, 470, 18);
  Button1 = new QPushButton(QString::fromUtf8("Послать"), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry((516 - 145) / 2, 429 - 52 + 10, 145, 33);
  Button1->setDefault(true);
  // Goes through Button1Click and not directly to accept, so that the fields are checked first.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // Once the section exists the stored lists replace the built-in ones for good; SpeedButton1
  // brings the built-in ones back.
  if (ParamsIni && ParamsIni->SectionExists("FMbusCmd")) {
    LoadHistory(ComboBoxC, "C");
    LoadHistory(ComboBoxA, "A");
    LoadHistory(ComboBoxCI, "CI");
    LoadHistory(ComboBoxData, "Data");
  } else {
    BuiltInLists();
  }
  // Without an ini file the box starts unchecked.
  CheckBoxUD2->setChecked(ParamsIni && ParamsIni->ReadBool("FMbusCmd", "UD2", false));
}

// Leaves the address box alone: there is no built-in list for it, and SpeedButton1Click clears it
// separately.
void TFMbusCmd::BuiltInLists() {
  MbusFillCombo(ComboBoxC, kMbusCmdCItems, true);
  MbusFillCombo(ComboBoxCI, kMbusCmdCiItems, true);
  MbusFillCombo(ComboBoxData, kMbusCmdDataItems, false);
}

// Reads prefix1, prefix2 and so on as the list and prefix0 as the text last sent, e.g. C1, C2 and
// C0. Needs ParamsIni, which the constructor has tested.
void TFMbusCmd::LoadHistory(QComboBox* combo, const std::string& prefix) {
  combo->clear();
  for (int i = 1;; ++i) {
    const std::string value = ParamsIni->ReadString("FMbusCmd", prefix + std::to_string(i), "");
    // A missing key and the empty end mark written by SaveHistory both read as "" and end the
    // list. An entry skipped by the digit test below does not end it.
    if (value.empty()) break;
    if (heat::MbusCmdStartsWithDigit(value)) combo->addItem(foundation::U(value));
  }
  std::string last = ParamsIni->ReadString("FMbusCmd", prefix + "0", "");
  const size_t first = last.find_first_not_of(' ');
  // Cuts the spaces at both ends: for "  0x53 " first is 2 and the last character is at 5, so 5 -
  // 2 + 1 = 4 characters are taken. A blank text is handled apart, since substr would throw on
  // npos.
  last = first == std::string::npos ? std::string() : last.substr(first, last.find_last_not_of(' ') - first + 1);
  // findText gives -1 for a text that is not in the list. The text is set after the index because
  // changing the index overwrites it.
  combo->setCurrentIndex(combo->findText(foundation::U(last)));
  combo->setEditText(foundation::U(last));
}

// Writes the items from key 1 on, then a newly typed text, an empty end mark, and the typed text
// under key 0. With two items and a new text for C: C1 and C2 are the items, C3 the new text, C4
// is empty and C0 is the new text.
void TFMbusCmd::SaveHistory(QComboBox* combo, const std::string& prefix) {
  if (!ParamsIni) return;
  int key = 1;
  for (int i = 0; i < combo->count(); ++i)
    ParamsIni->WriteString("FMbusCmd", prefix + std::to_string(key++), combo->itemText(i).toStdString());
  const std::string typed = MbusComboText(combo);
  // A text already in the list is not stored twice; the comparison is exact, so "0x53" and "0x53 "
  // count as different.
  if (heat::MbusCmdStartsWithDigit(typed) && combo->findText(combo->currentText()) < 0)
    ParamsIni->WriteString("FMbusCmd", prefix + std::to_string(key++), typed);
  // LoadHistory stops at this empty value, so leftovers of a longer list stored earlier under
  // higher numbers are not read.
  ParamsIni->WriteString("FMbusCmd", prefix + std::to_string(key), "");
  std::string trimmed = typed;
  const size_t first = trimmed.find_first_not_of(' ');
  trimmed = first == std::string::npos ? std::string() : trimmed.substr(first, trimmed.find_last_not_of(' ') - first + 1);
  ParamsIni->WriteString("FMbusCmd", prefix + "0", trimmed);
}

// Replaces the address restored from the history; the list of earlier addresses stays to choose
// from.
void TFMbusCmd::SetAddress(uint8_t address) { ComboBoxA->setEditText(QString::number(address)); }

// Everything is checked before anything is stored, so a refused text does not get into the
// history.
void TFMbusCmd::Button1Click() {
  // Each of C, A and CI is one byte as typed, or the dialog stays open.
  for (QComboBox* combo : {ComboBoxC, ComboBoxA, ComboBoxCI}) {
    // The first field that fails, in the order C, A, CI, gets the focus and the message; the ones
    // after it are checked at the next press.
    if (heat::MbusCmdParseByte(MbusComboText(combo))) continue;
    combo->setFocus();
    foundation::MessageBoxText(foundation::FieldRangeMessage(MbusComboText(combo), 0, 255), MB_OK | MB_ICONERROR);
    return;
  }
  // And so is every item of the data, no more of them than a frame takes,
  // or the dialog stays open.
  const std::string refusal = heat::MbusCmdDataRefusal(MbusComboText(ComboBoxData));
  // An empty refusal means the data can be sent as typed.
  if (!refusal.empty()) {
    ComboBoxData->setFocus();
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
    return;
  }
  // Stored when the dialog accepts, before the frame goes out, so a request the meter leaves
  // unanswered is in the history too.
  SaveHistory(ComboBoxC, "C");
  SaveHistory(ComboBoxA, "A");
  SaveHistory(ComboBoxCI, "CI");
  SaveHistory(ComboBoxData, "Data");
  if (ParamsIni) ParamsIni->WriteBool("FMbusCmd", "UD2", CheckBoxUD2->isChecked());
  accept();
}

// Changes the boxes alone; the stored history is replaced when "Послать" is next accepted.
void TFMbusCmd::SpeedButton1Click() {
  BuiltInLists();
  ComboBoxA->clear();
}

std::optional<uint8_t> TFMbusCmd::GetC() const { return heat::MbusCmdParseByte(MbusComboText(ComboBoxC)); }

std::optional<uint8_t> TFMbusCmd::GetA() const { return heat::MbusCmdParseByte(MbusComboText(ComboBoxA)); }

std::optional<uint8_t> TFMbusCmd::GetCI() const { return heat::MbusCmdParseByte(MbusComboText(ComboBoxCI)); }

// The size of `buffer` is the limit on the number of bytes; mMasterToSlaveClick passes one of
// kMbusMaxData.
std::optional<size_t> TFMbusCmd::GetData(std::span<uint8_t> buffer) const {
  return heat::MbusCmdParseBytes(MbusComboText(ComboBoxData), buffer);
}

// ---------------------------------------------------------------------------

TMbusParams::TMbusParams(QWidget* owner) : QDialog(owner) {
  setObjectName("MbusParams");
  setWindowTitle(QString::fromUtf8("Поиск приборов M-BUS"));
  setFont(MbusDialogFont(8));
  resize(446, 396);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setGeometry(8, 8, 430, 396 - 65 - 16);
  // The page has no parent until addTab gives it to the tab widget, which then owns it; the same
  // goes for setup_page.
  auto* type_page = new QWidget;
  auto* type_group = new QGroupBox(type_page);
  type_group->setObjectName("RadioGroupType");
  type_group->setGeometry(12, 12, 400, 90);
  TypePrimary = new QRadioButton(QString::fromUtf8("Поиск по первичному магистральному адресу"), type_group);
  TypePrimary->setGeometry(12, 16, 380, 24);
  TypeSecondary = new QRadioButton(QString::fromUtf8("Поиск по вторичному адресу (серийный номер)"), type_group);
  TypeSecondary->setGeometry(12, 50, 380, 24);
  TypePrimary->setChecked(true);
  // clicked reports the user's own clicks and not setChecked, which is why SetSearchType calls
  // RadioGroupTypeClick itself.
  connect(TypePrimary, &QRadioButton::clicked, this, [this] { RadioGroupTypeClick(); });
  connect(TypeSecondary, &QRadioButton::clicked, this, [this] { RadioGroupTypeClick(); });
  PageControl1->addTab(type_page, QString::fromUtf8("Тип поиска"));
  auto* setup_page = new QWidget;
  GroupBoxAdr = new QGroupBox(QString::fromUtf8("Начать поиск с адреса"), setup_page);
  GroupBoxAdr->setObjectName("GroupBoxAdr");
  GroupBoxAdr->setGeometry(12, 8, 190, 56);
  UpDownAdr = new QSpinBox(GroupBoxAdr);
  UpDownAdr->setObjectName("UpDownAdr");
  // One spin box serves both the start address and the device count, so the count is held to
  // 1..250 as well; setValue pulls a number outside it to the nearer end.
  UpDownAdr->setRange(1, 250);
  UpDownAdr->setValue(1);
  UpDownAdr->setGeometry(12, 22, 120, 22);
  MbusDialogLabel(setup_page, "Таймаут ожидания ответа (мс)", 214, 12, 200, 16);
  EditTimeOut = new QLineEdit(setup_page);
  EditTimeOut->setObjectName("EditTimeOut");
  EditTimeOut->setGeometry(214, 32, 120, 22);
  MbusDialogLabel(setup_page, "Подбираемые скорости", 12, 74, 190, 16);
  CheckListBoxBaud = new QListWidget(setup_page);
  CheckListBoxBaud->setObjectName("CheckListBoxBaud");
  CheckListBoxBaud->setGeometry(12, 92, 190, 130);
  // The row order is the bit order of the baud mask and has to match the window's speed indexes:
  // 300 is bit 0, 9600 is bit 5.
  for (const char* baud : {"300", "600", "1200", "2400", "4800", "9600"}) {
    auto* item = new QListWidgetItem(baud, CheckListBoxBaud);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  MbusDialogLabel(setup_page, "Подбираемые виды чётности", 214, 74, 200, 16);
  CheckListBoxParity = new QListWidget(setup_page);
  CheckListBoxParity->setObjectName("CheckListBoxParity");
  CheckListBoxParity->setGeometry(214, 92, 190, 130);
  // The same rule for parity: NONE is bit 0 and MARK bit 3, in the order of the window's parity
  // menu.
  for (const char* parity : {"NONE", "EVEN", "ODD", "MARK"}) {
    auto* item = new QListWidgetItem(parity, CheckListBoxParity);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  Button1 = new QPushButton(QString::fromUtf8("Использовать текущие настройки при следующем поиске"), setup_page);
  Button1->setObjectName("Button1");
  Button1->setGeometry(12, 232, 392, 28);
  // This button sets a flag and leaves the dialog open; the caller looks at the flag after
  // acceptance and then stores the search settings.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  PageControl1->addTab(setup_page, QString::fromUtf8("Настройка поиска"));
  PageControl1->setCurrentIndex(0);
  ButtonOK = new QPushButton(QString::fromUtf8("Начать поиск"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setGeometry((446 - 201) / 2, 396 - 65 + 16, 201, 33);
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
}

int TMbusParams::SearchType() const { return TypeSecondary->isChecked() ? 1 : 0; }

// Any type other than 1 selects the primary search. The explicit call brings the title and the
// number of the spin box in line.
void TMbusParams::SetSearchType(int type) {
  (type == 1 ? TypeSecondary : TypePrimary)->setChecked(true);
  RadioGroupTypeClick();
}

// Puts the stored number of the chosen type into the shared spin box. The way back, from the box
// to the stored number, is in the two getters.
void TMbusParams::RadioGroupTypeClick() {
  if (SearchType() == 0) {
    GroupBoxAdr->setTitle(QString::fromUtf8("Начать поиск с адреса"));
    UpDownAdr->setValue(start_address_);
  } else {
    GroupBoxAdr->setTitle(QString::fromUtf8("Количество приборов M-BUS"));
    UpDownAdr->setValue(device_count_);
  }
}

// The number is stored in either case but shown only if the box currently stands for a start
// address, so the setters may be called before or after SetSearchType.
void TMbusParams::SetStartAddress(int n) {
  start_address_ = n;
  if (SearchType() == 0) UpDownAdr->setValue(n);
}

// Not const, because it first takes the box's value over. With the secondary search chosen and 25
// in the box, this returns the stored start address and GetDeviceCount returns 25.
int TMbusParams::GetStartAddress() {
  if (SearchType() == 0) start_address_ = UpDownAdr->value();
  return start_address_;
}

void TMbusParams::SetDeviceCount(int n) {
  device_count_ = n;
  if (SearchType() == 1) UpDownAdr->setValue(n);
}

int TMbusParams::GetDeviceCount() {
  if (SearchType() == 1) device_count_ = UpDownAdr->value();
  return device_count_;
}

namespace {

// Bit i stands for row i: mask 0x28 checks rows 3 and 5, which is 2400 and 9600 in the baud list.
// Bits beyond the last row are ignored.
void MbusSetMask(QListWidget* list, int mask) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(mask & (1 << i) ? Qt::Checked : Qt::Unchecked);
}

// The reverse of MbusSetMask. Nothing checked gives 0, which mFindAllClick replaces with the
// port's current setting.
int MbusMaskOf(const QListWidget* list) {
  int mask = 0;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) mask |= 1 << i;
  return mask;
}

}  // namespace

void TMbusParams::SetParityMask(int mask) { MbusSetMask(CheckListBoxParity, mask); }

int TMbusParams::GetParityMask() const { return MbusMaskOf(CheckListBoxParity); }

void TMbusParams::SetBaudMask(int mask) { MbusSetMask(CheckListBoxBaud, mask); }

int TMbusParams::GetBaudMask() const { return MbusMaskOf(CheckListBoxBaud); }

// Takes the number as it is; the range is tested when the field is read.
void TMbusParams::SetSearchTimeOut(int ms) { EditTimeOut->setText(QString::number(ms)); }

std::optional<int> TMbusParams::TypedSearchTimeOut() const {
  const std::optional<int64_t> typed =
      foundation::ReadFieldInteger(EditTimeOut->text().toStdString(), kMbusSearchShortestTimeOutMs, kMbusSearchLongestTimeOutMs);
  if (!typed) return std::nullopt;
  return static_cast<int>(*typed);
}

// The fallback to 10 ms matters only if this is called without a successful ButtonOKClick.
int TMbusParams::GetSearchTimeOut() const { return TypedSearchTimeOut().value_or(kMbusSearchShortestTimeOutMs); }

void TMbusParams::ButtonOKClick() {
  // A time-out that is no whole number of its range is refused where it was
  // typed; the search does not start.
  if (!TypedSearchTimeOut()) {
    DialogRequest box;
    box.caption = "ВНИМАНИЕ";
    box.text = "Время ожидания ответа: " + foundation::FieldRangeMessage(EditTimeOut->text().toStdString(),
                                                                          kMbusSearchShortestTimeOutMs,
                                                                          kMbusSearchLongestTimeOutMs);
    box.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(box);
    // The dialog opens on the other tab, so the field may be hidden when the button is pressed.
    // setCurrentWidget needs the page itself, which works because the field's direct parent is the
    // page.
    PageControl1->setCurrentWidget(EditTimeOut->parentWidget());
    EditTimeOut->setFocus();
    return;
  }
  accept();
}
