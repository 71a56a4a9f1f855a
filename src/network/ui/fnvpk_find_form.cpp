/*
 * Runs a broadcast search for controllers and fills a table with the units that answer. FormCreate
 * must follow construction: it fills the interface box, starts the timer and begins the first
 * search. The timer then polls search_ through Timer1Timer, and a newly found unit goes to
 * ShowUnit as a table row. User actions turn the selected row into a unit through CurrentRow and
 * Unit, which count rows from 1, while ShowUnit and the table itself count from 0. The found units
 * live in search_; the table is only their display.
 */
#include "network/ui/fnvpk_find_form.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/terminal_launcher.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "link/link_settings.h"
#include "network/eth_search_thread.h"
#include "network/ui/interface_box.h"
#include "services/file_backup.h"
#include "services/main_window_services.h"
#include "foundation/dialog_seam.h"

namespace {

constexpr const char* kFnvPkSection = "FindFNVPK";
// OpenUnit and AddToInstruments both create their device with this type, so an opened unit and a
// listed one are of the same kind.
constexpr uint32_t kFnvPkInstrumentType = 19;

}  // namespace

TFindFNVPK::TFindFNVPK(QWidget* owner) : QDialog(owner) {
  setObjectName("FindFNVPK");
  setWindowTitle(foundation::U("Поиск ФНВ-ПК"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(foundation::U("Сетевой интерфейс:"), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  top->addWidget(ComboBox1, 1);
  root->addLayout(top);
  auto* middle = new QHBoxLayout;
  auto* buttons = new QVBoxLayout;
  ButtonSettings = new QPushButton(foundation::U("Настройка"), this);
  ButtonAddIp = new QPushButton(foundation::U("Добавить в список приборов по IP адресу"), this);
  ButtonAddMac = new QPushButton(foundation::U("Добавить в список приборов по MAC адресу"), this);
  ButtonTelnet = new QPushButton(foundation::U("Подключиться по протоколу Telnet"), this);
  for (QPushButton* b : {ButtonSettings, ButtonAddIp, ButtonAddMac, ButtonTelnet}) buttons->addWidget(b);
  buttons->addStretch();
  middle->addLayout(buttons);
  StringGrid1 = new QTableWidget(255, 7, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"N", "IP", foundation::U("Маска"), "MAC", foundation::U("Время старта"),
                                          foundation::U("Время"), foundation::U("Описание")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  // Numbers the empty rows in advance; ShowUnit replaces the number cell when a unit takes the
  // row.
  for (int r = 0; r < 255; ++r) StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
  middle->addWidget(StringGrid1, 1);
  root->addLayout(middle, 3);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  root->addWidget(ListBox1, 1);
  StatusPanel0 = new QLabel(foundation::U("Найдено ФНВ-ПК: 0"), this);
  StatusPanel0->setObjectName("StatusPanel0");
  root->addWidget(StatusPanel0);

  // The list's menu.
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu can live on the stack because exec returns only after it has closed. For a table the
  // position comes in viewport coordinates, so it is mapped through the viewport and not the
  // table, whose header would shift it.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(foundation::U("Новый поиск"), this, [this] { NewSearchClick(); });
    menu.addAction(foundation::U("Очистить окно сообщений"), this, [this] { ListBox1->clear(); });
    menu.addSeparator();
    menu.addAction(foundation::U("Добавить в список приборов по IP адресу"), this,
                   [this] { AddToInstruments(CurrentRow(), false); });
    menu.addAction(foundation::U("Добавить в список приборов по MAC адресу"), this,
                   [this] { AddToInstruments(CurrentRow(), true); });
    menu.addAction(foundation::U("Подключиться по протоколу Telnet"), this, [this] { TelnetClick(CurrentRow()); });
    menu.addSeparator();
    menu.addAction(foundation::U("Экспорт в текстовый файл"), this, [this] { ExportText(); });
    menu.addAction(foundation::U("Экспорт в CSV - файл для Microsoft Excel"), this,
                   [this] { ExportGridToFile(this, StringGrid1, true); });
    menu.addAction(foundation::U("Экспорт в Microsoft Ecxel"), this,
                   [this] { ExportGridToExcel(this, StringGrid1, nullptr); });
    menu.exec(StringGrid1->viewport()->mapToGlobal(at));
  });
  connect(ButtonSettings, &QPushButton::clicked, this, [this] { OpenUnit(CurrentRow()); });
  // The signal counts rows from 0 and OpenUnit from 1.
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenUnit(row + 1); });
  connect(ButtonAddIp, &QPushButton::clicked, this, [this] { AddToInstruments(CurrentRow(), false); });
  connect(ButtonAddMac, &QPushButton::clicked, this, [this] { AddToInstruments(CurrentRow(), true); });
  connect(ButtonTelnet, &QPushButton::clicked, this, [this] { TelnetClick(CurrentRow()); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  search_.OnMessage = [this](const std::string& text) { network::AddMessageLine(ListBox1, text); };
  // Only prepared here; FormCreate starts it, so no tick comes before the interface box is filled.
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  setMinimumWidth(300);
  // Each column as wide as its widest text (a number, an address, a MAC, a
  // time, the head over a description) and the window wide enough to show
  // them all beside the buttons; a longer description widens the window
  // when it comes (ShowUnit).
  const QFontMetrics fm(StringGrid1->font());
  const char* widest[7] = {"099990", "255.255.255.255", "255.255.255.255", "00-00-00-00-00-00",
                           "00:00:00  00.00.0000", "00:00:00  00.00.0000", ""};
  int columns = 0;
  for (int c = 0; c < 7; ++c) {
    // The wider of head and sample text wins, with 12 pixels to spare. The last sample is empty,
    // so the description column starts at the width of its head.
    const int width = std::max(StringGrid1->horizontalHeader()->sectionSizeHint(c),
                               fm.horizontalAdvance(QString::fromLatin1(widest[c])) + 12);
    StringGrid1->setColumnWidth(c, width);
    columns += width;
  }
  const QMargins margins = root->contentsMargins();
  // Besides the columns, the table needs room for its frame on both sides and for a vertical
  // scroll bar; without it the last column would be cut.
  const int grid = columns + 2 * StringGrid1->frameWidth() +
                   StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1);
  resize(std::max(900, margins.left() + buttons->sizeHint().width() + std::max(0, middle->spacing()) + grid + margins.right()),
         520);
}

TFindFNVPK::~TFindFNVPK() = default;

// With no current row the table gives -1, so this returns 0, which Unit answers with null; the
// buttons then do nothing.
int TFindFNVPK::CurrentRow() const { return StringGrid1->currentRow() + 1; }

// Valid rows run from 1 to the number of units found, so the numbered but empty rows below them
// give null. The pointer leads into the list of search_: use it at once and do not keep it over a
// tick or a new search, which change that list.
const network::FnvPkUnit* TFindFNVPK::Unit(int row) const {
  const auto& units = search_.Units();
  if (row < 1 || row > static_cast<int>(units.size())) return nullptr;
  return &units[static_cast<size_t>(row - 1)];
}

void TFindFNVPK::FormCreate() {
  // Filling the box emits currentIndexChanged. With the flag set ComboBox1Change ignores it, so no
  // search starts on a half-filled box.
  filling_ = true;
  network::FillInterfaceBox(ComboBox1, LocalNetInterface);
  filling_ = false;
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kFnvPkSection, this);
  timer_->start();
  search_.Start(ComboBox1->currentText().toStdString());
}

// Closing, Escape and reject end here. The timer stops first, so no further tick adds rows while
// the window goes away.
void TFindFNVPK::done(int result) {
  timer_->stop();
  if (ParamsIni) foundation::StoreForm(*ParamsIni, kFnvPkSection, this);
  QDialog::done(result);
}

void TFindFNVPK::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
  // The mask leaves out other modifiers, such as the keypad's, so the three keys count whatever
  // else is held. The flag outlives the key press and waits for the next OpenUnit that finds a
  // unit.
  if ((event->modifiers() & all) == all) ShowIdentifier = true;
  QDialog::keyPressEvent(event);
}

void TFindFNVPK::ComboBox1Change() {
  if (filling_) return;
  search_.Start(ComboBox1->currentText().toStdString());
}

// A request during a running search is dropped. Otherwise the units are cleared together with
// their cells, so that Unit and the table agree before the new search starts.
void TFindFNVPK::NewSearchClick() {
  if (!search_.Finished()) return;
  search_.Clear();
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    for (int c = 1; c < 7; ++c) delete StringGrid1->takeItem(r, c);
  StatusPanel0->setText(foundation::U("Найдено ФНВ-ПК: 0"));
  search_.Start(ComboBox1->currentText().toStdString());
}

// A true Tick is taken as one new unit at the end of the list, so just the last one is drawn.
void TFindFNVPK::Timer1Timer() {
  if (!search_.Tick()) return;
  ShowUnit(static_cast<int>(search_.Units().size()) - 1);
}

// The index counts from 0 and must already exist in search_.Units(), as there is no check here.
void TFindFNVPK::ShowUnit(int index) {
  const network::FnvPkUnit& u = search_.Units()[static_cast<size_t>(index)];
  const int count = index + 1;
  StatusPanel0->setText(foundation::U("Найдено ФНВ-ПК: " + std::to_string(count)));
  // Keeps at least one numbered empty row below the last unit: the 255th unit meets 255 rows, so
  // the table grows to 256 and the new row gets the number 256.
  if (count >= StringGrid1->rowCount()) {
    StringGrid1->setRowCount(count + 1);
    StringGrid1->setItem(count, 0, new QTableWidgetItem(QString::number(count + 1)));
  }
  const std::string cells[7] = {" " + std::to_string(count), IpToStr(u.Ip()), IpToStr(u.Mask()), MacToStr(u.Mac()),
                                u.TimeText(0), u.TimeText(1), u.Description()};
  for (int c = 0; c < 7; ++c) {
    auto* item = new QTableWidgetItem(foundation::U(cells[c]));
    item->setBackground(QColor(0, 255, 0));
    if (c < 4) item->setTextAlignment(Qt::AlignCenter);
    // The table takes ownership of the new cell and deletes the one it replaces.
    StringGrid1->setItem(index, c, item);
  }
  StringGrid1->resizeColumnsToContents();
  // Before the window is on screen its size is still open, so widening waits until it is visible.
  if (isVisible()) foundation::WidenWindowForColumns(StringGrid1);
}

void TFindFNVPK::OpenUnit(int row) {
  const network::FnvPkUnit* unit = Unit(row);
  if (!unit) return;
  if (ShowIdentifier) {
    // The request holds for one opening; the next double click opens the configuration again.
    ShowIdentifier = false;
    foundation::MessageBoxCaption("Идентификатор", "  SN: " + unit->IdentifierText(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The device is temporary: it belongs to this function, is deleted on return and does not enter
  // the registry.
  std::unique_ptr<rs_device> device(CreateDevice(kFnvPkInstrumentType));
  if (!device) return;
  // The unit's data is copied into the device before its window opens, so the unit pointer is not
  // needed while that window is up.
  device->set_conn(network::FnvPkOpenConnection(*unit));
  device->set_name(unit->Description());
  std::string errors;
  if (!device->open_window(&errors)) ShowInfoMessage("%s", errors.c_str());
}

// Both ways give the same device and name and differ only in the connection, which is built from
// the unit's IP or its MAC. A row without a unit adds nothing.
void TFindFNVPK::AddToInstruments(int row, bool by_mac) {
  const network::FnvPkUnit* unit = Unit(row);
  if (!unit) return;
  std::unique_ptr<rs_device> device(CreateDevice(kFnvPkInstrumentType));
  if (!device) return;
  device->set_conn(by_mac ? network::FnvPkConnectionByMac(*unit) : network::FnvPkConnectionByIp(*unit));
  device->set_name(unit->Description());
  // The registry becomes the owner, and the main window is told only after the device is in the
  // list.
  DeviceRegistry.devices.push_back(std::move(device));
  services::MainWindow().InstrumentsAdded();
}

void TFindFNVPK::TelnetClick(int row) {
  const network::FnvPkUnit* unit = Unit(row);
  if (unit) StartPuttyTelnetSession("ormixtelnet", IpToStr(unit->Ip()), 23);
}

// Two exports in a row: the table as shown, then a file with one FnvPkListLine per unit, built
// from search_ and not from the cells. The second runs whatever came of the first, and its failure
// is reported with the reason.
void TFindFNVPK::ExportText() {
  ExportGridToFile(this, StringGrid1, false);
  std::string text;
  for (const network::FnvPkUnit& u : search_.Units()) text += network::FnvPkListLine(u);
  const services::FileSave saved = services::SaveUserFile("sn#.txt", text);
  if (!saved) ShowErrorMessage("%s", saved.reason.c_str());
}

// FormCreate comes before ExecModal, which holds this function until the window closes; the window
// and its search are then destroyed together.
void network::ShowFnvPkSearchWindow(QWidget* owner) {
  TFindFNVPK window(owner);
  window.FormCreate();
  foundation::ExecModal(window);
}
