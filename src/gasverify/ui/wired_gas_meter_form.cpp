#include "gasverify/ui/wired_gas_meter_form.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <ctime>

#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace gasverify_ui {

using gasverify::GazCommand;

namespace {

devkit::PollWindowSetup GazSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.timer_ms = 1000;
  setup.panel_widths = {300, 400, 50};
  setup.error_panel = 1;
  return setup;
}

// The leading decimal number of the opener's text; 0 when there is none.
uint32_t LeadingAddress(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
  if (n == 0) return 0;
  const auto value = foundation::ReadFieldInteger(text.substr(0, n), 0, 0xFFFFFFFFLL);
  return value ? static_cast<uint32_t>(*value) : 0;
}

const char* const kRowTitles[] = {
    "Текущие показания", "Текущая температура", "Напряжение батареи", "Время работы", "Время саботажа",
    "Серийный номер", "Интерфейсный адрес", "Версия ПО", "Класс счетчика", "Дата выпуска",
    "Канал управления клапаном", "Состояние заслонки клапана", "Контроль цепи управления", "Коррекция",
};

QPushButton* StripButton(QWidget* owner, QVBoxLayout* strip, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), owner);
  button->setObjectName(name);
  button->setFlat(true);
  strip->addWidget(button);
  return button;
}

}  // namespace

TGaz::TGaz(QWidget* owner, const std::string& address_text, uint8_t port)
    : devkit::TPollWindow(owner, GazSetup()), port_(port), link_(CurrentConnection) {
  setObjectName("Gaz");
  setWindowTitle(QString::fromUtf8("Счетчик газа с интерфейсом M-BUS"));
  address_ = LeadingAddress(address_text);
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);

  auto* menu_bar = new QMenuBar(this);
  QMenu* file = menu_bar->addMenu(QString::fromUtf8("&Файл"));
  QAction* close_action = file->addAction(QString::fromUtf8("Закрыть"));
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  QMenu* set = menu_bar->addMenu(QString::fromUtf8("&Установить"));
  mSetAdr = set->addAction(QString::fromUtf8("Установить адрес..."));
  connect(mSetAdr, &QAction::triggered, this, [this] { SetAddressClick(); });

  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(menu_bar);
  auto* body = new QHBoxLayout;
  auto* strip = new QVBoxLayout;
  SpeedButtonRenew = StripButton(this, strip, "SpeedButtonRenew", "Обновить");
  SpeedButtonSetAdr = StripButton(this, strip, "SpeedButtonSetAdr", "Смена адреса");
  SpeedButtonOpen = StripButton(this, strip, "SpeedButtonOpen", "Открыть клапан");
  SpeedButtonClose = StripButton(this, strip, "SpeedButtonClose", "Закрыть клапан");
  SpeedButtonExit = StripButton(this, strip, "SpeedButtonExit", "Закрыть окно");
  strip->addStretch();
  body->addLayout(strip);
  StringGrid1 = new QTableWidget(16, 2, this);
  devkit::SetUpParamGrid(StringGrid1, [this] { return data_valid_; });
  StringGrid1->setColumnWidth(0, 330);
  StringGrid1->setColumnWidth(1, 200);
  StringGrid1->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8(" Параметр")));
  StringGrid1->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8(" Значение")));
  for (int row = 1; row <= 14; ++row)
    StringGrid1->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(kRowTitles[row - 1])));
  body->addWidget(StringGrid1, 1);
  outer->addLayout(body, 1);
  CheckBoxAuto = new QCheckBox(QString::fromUtf8("Автообновление"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  outer->addWidget(CheckBoxAuto);
  outer->addWidget(StatusPanels());
  SetPanel(2, "Адрес: " + std::to_string(address_));

  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(SpeedButtonSetAdr, &QPushButton::clicked, this, [this] { SetAddressClick(); });
  connect(SpeedButtonOpen, &QPushButton::clicked, this, [this] { Valve(false); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { Valve(true); });
  connect(SpeedButtonExit, &QPushButton::clicked, this, &QWidget::close);
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PollTimer()->start();
    else PollTimer()->stop();
  });
  resize(620, 460);
  if (CurrentConnection) CurrentConnection->AdapterSetDTR(true);
}

TGaz::~TGaz() = default;

bool TGaz::OpenPort() {
  if (port_open_) return true;
  TZVDConnection* connection = CurrentConnection;
  if (!connection || !connection->AdapterOpen(port_, 1, 2, 0, 0)) {
    const int32_t code = connection ? connection->GetLastError() : 0;
    ReportError("Ошибка подключения: " + (connection ? connection->GetLastErrorText() : std::string()) + " [" +
                std::to_string(code) + "]");
    return false;
  }
  port_open_ = true;
  connection->AdapterSetDTR(true);
  std::string name = connection->AdapterDescribe(100);
  setWindowTitle(QString::fromStdString("Счетчик газа адрес " + std::to_string(address_) + "  [" + name + "]"));
  return true;
}

void TGaz::ReportError(const std::string& text) {
  if (busy_) {
    SetPanel(1, text);
    return;
  }
  CheckBoxAuto->setChecked(false);
  ShowErrorBox(text);
}

void TGaz::SetCell(int row, const std::string& text) {
  StringGrid1->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(text)));
}

bool TGaz::Command(GazCommand command, std::span<const uint8_t> params, const char* data_error) {
  const uint8_t count = params.size() >= 2 ? params[1] : 0;
  const size_t length = gasverify::GazAnswerLength(command, count);
  const auto request = gasverify::BuildGazRequest(command, address_, params);
  if (!link_.Exchange(request, length, gasverify::GazTries(command))) {
    ReportError(link_.error());
    return false;
  }
  if (!gasverify::CheckGazAnswer(link_.answer(), command, address_, length)) {
    ReportError(data_error);
    return false;
  }
  return true;
}

bool TGaz::Refresh() {
  data_valid_ = false;
  if (!OpenPort()) return false;
  link_.set_timeout_ms(gasverify::kGazAnswerTimeoutMs);
  SetPanel(0, "Чтение номер " + std::to_string(++reads_));
  if (!Command(GazCommand::Current, {}, "Ошибка в данных состояния...")) return false;
  const auto current = gasverify::ReadGazCurrent(link_.answer());
  if (!current) return false;
  const auto rows = gasverify::GazRowsOf(*current, foundation::SystemDecimalSeparator());
  SetCell(1, rows.reading);
  SetCell(2, rows.temperature);
  SetCell(3, rows.battery);
  SetCell(4, rows.run_time);
  SetCell(5, rows.sabotage);
  SetCell(8, rows.version);
  SetCell(14, rows.correction);
  corrections_ = current->corrections;
  if (!Command(GazCommand::Serial, {}, "Ошибка в данных при чтении серийного номера...")) return false;
  const auto record = gasverify::ReadGazSerial(link_.answer());
  if (!record) return false;
  SetCell(6, gasverify::GazSerialText(*record));
  SetCell(7, std::to_string(*record));
  SetCell(9, "1,0");
  const uint8_t eprom[] = {0, 8};
  if (!Command(GazCommand::EpromRead, eprom, "Ошибка в данных при чтении EPROM...")) return false;
  const auto& a = link_.answer();
  const uint32_t made = a[9] | (a[10] << 8) | (a[11] << 16) | (static_cast<uint32_t>(a[12]) << 24);
  if (made == 0xFFFFFFFFu) {
    SetCell(10, "Не задана");
  } else {
    const std::time_t t = made;
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d   %d/%02d/%04d", local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    SetCell(10, text);
  }
  SetCell(11, "Включен");
  SetCell(12, "Газ подается");
  SetCell(13, "Цепь управления в норме");
  data_valid_ = true;
  SetPanel(0, "ОК");
  StringGrid1->viewport()->update();
  return true;
}

void TGaz::SetAddressClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Серийный номер";
  request.text = "Введите номер";
  request.value = "00-0000";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto writes = gasverify::GazAddressWrites(answer.value);
  if (!writes) {
    foundation::MessageBoxText("Ошибка в серийном номере...", MB_OK | MB_ICONERROR);
    return;
  }
  if (!OpenPort()) return;
  busy_ = true;
  bool ok = true;
  for (const auto& w : *writes) {
    if (!link_.WriteEpromByte(address_, w.address, w.value)) {
      ok = false;
      break;
    }
  }
  busy_ = false;
  if (!ok) {
    ReportError("Не удалось записать в EPROM...");
    return;
  }
  SetPanel(1, "Установлен новый адрес...");
  if (Command(GazCommand::Initialise, {}, "Ошибка в данных ...")) SetPanel(1, "Иннициализация");
}

void TGaz::Valve(bool close) {
  if (!OpenPort()) return;
  const uint8_t param[] = {close ? gasverify::kGazValveClose : uint8_t{0}};
  if (Command(GazCommand::Valve, param, "Ошибка в данных ...")) SetPanel(1, close ? "Клапан закрыт..." : "Клапан открыт...");
}

void TGaz::Tick() {
  if (!Refresh()) PollTimer()->stop();
}

std::unique_ptr<QDialog> MakeGazWindow(QWidget* owner, const std::string& address, uint8_t port) {
  return std::make_unique<TGaz>(owner, address, port);
}

void RegisterWiredGasMeter() {
  devkit::MenuPath menu(devkit::kDevicesMenu);
  menu.submenu_name = "GasMetersMenu";
  menu.submenu_caption = "Счетчики газа";
  devkit::DirectToolEntry gaz;
  gaz.prompt = "Сетевой адрес счетчика";
  gaz.max_length = 30;
  gaz.data_key = "GazG4";
  gaz.default_address = "0";
  gaz.status = "Работа со счетчиком газа G4 ...";
  gaz.make_window = &MakeGazWindow;
  devkit::AddDirectToolEntry(menu, "aGazG4", QString::fromUtf8("Счетчик газа ИРБАС-УВ G4 ..."), gaz);
}

}  // namespace gasverify_ui
