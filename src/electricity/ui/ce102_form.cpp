#include "electricity/ui/ce102_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "electricity/meter_fields.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/serial_log.h"
#include "services/current_connection.h"

TFormCE102* FormCE102 = nullptr;

namespace {

constexpr const char* kCe102Section = "FormCE102";
constexpr int kCe102Bauds[6] = {300, 600, 1200, 2400, 4800, 9600};

electricity::MeterWindowSetup Ce102Setup() {
  electricity::MeterWindowSetup setup;
  setup.section = kCe102Section;
  setup.log_file = "CE102.log";
  setup.log_item = "Вести журнал обмена (\"CE102.log\")";
  setup.log_view_caption = "Журнал обмена с CE102";
  setup.timeout_key = "TimeOut";
  setup.default_timeout = 300;
  setup.min_timeout = 10;
  setup.sheet_name = "CE102";
  setup.panel_widths = {300, 400, 50};
  setup.message_panel = 1;
  setup.grid_columns = 2;
  setup.grid_rows = 60;
  setup.column_widths = {224, 291};
  return setup;
}

}  // namespace

TFormCE102::TFormCE102(QWidget* owner, uint8_t channel, const std::string&)
    : TMeterWindow(owner, Ce102Setup()), Channel(channel) {
  HoldCurrentConnection();
  Log()->show_characters = true;
  setWindowTitle(foundation::U("Электросчётчик CE102"));
  resize(675 + 129, 497);
  QPalette grey = StringGrid1->palette();
  grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
  StringGrid1->setPalette(grey);

  pmToExcel->setText(foundation::U("Экспорт в CSV - файл для Microsoft Excel и Open Office"));
  AddFontAndCopyRowItems("Шрифт");

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonFind = AddSpeedButton("SpeedButtonFind", "Поиск", QStyle::SP_FileDialogContentsView);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть", QStyle::SP_DialogCloseButton);
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  const auto add = &electricity::TMeterWindow::AddMenuItem;
  QMenu* file = MainMenu1->addMenu(foundation::U("&Файл"));
  mClose = add(file, "mClose", "Закрыть");
  connect(mClose, &QAction::triggered, this, &QWidget::close);
  QMenu* setup = MainMenu1->addMenu(foundation::U("Установки"));
  setup->setObjectName("mSetup");
  mTimeOut = add(setup, "mTimeOut", "Таймаут");
  connect(mTimeOut, &QAction::triggered, this, [this] { mTimeOutClick(); });
  QMenu* baud = setup->addMenu(foundation::U("Скорость"));
  baud->setObjectName("mBaud");
  auto* bauds = new QActionGroup(this);
  for (int i = 0; i < 6; ++i) {
    const std::string number = std::to_string(kCe102Bauds[i]);
    QAction* item = add(baud, ("m" + number).c_str(), number.c_str());
    item->setCheckable(true);
    bauds->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { m300Click(i); });
    BaudItems[static_cast<size_t>(i)] = item;
  }
  mStatusOnly = add(setup, "mStatusOnly", "Сообщения только в статусной строке");
  mStatusOnly->setCheckable(true);
  QMenu* run = MainMenu1->addMenu(foundation::U("Выполнить"));
  run->setObjectName("mRun");
  mRenew = add(run, "mRenew", "Обновить");
  pmWriteAdr = add(run, "pmWriteAdr", "Записать новый адрес");
  QMenu* find = MainMenu1->addMenu(foundation::U("&Поиск"));
  find->setObjectName("mFind");
  mByAdr = add(find, "mByAdr", "По адресу");
  mByAdr->setShortcut(Qt::Key_F7);
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  mBroadcastFind = add(find, "mBroadcastFind", "По &широковещательному адресу");
  connect(mBroadcastFind, &QAction::triggered, this, [this] { mBroadcastFindClick(); });
  mFindAll = add(find, "mFindAll", "Поиск");
  mFindAll->setShortcut(Qt::Key_F8);
  AddLogMenu();

  SetHeader({"Параметр[, ед]", "Значение"});
  LoadSettings();
  if (ParamsIni) {
    const int index = ParamsIni->ReadInteger(kCe102Section, "Baud", 5);
    BaudIndex = index < 0 || index > 5 ? 5 : index;
    mStatusOnly->setChecked(ParamsIni->ReadBool(kCe102Section, "StatusOnly", false));
    if (ParamsIni->ValueExists(kCe102Section, "Font_Name")) {
      QFont font = StringGrid1->font();
      QColor colour;
      foundation::ReadFont(*ParamsIni, kCe102Section, "Font", font, colour);
      StringGrid1->setFont(font);
    }
  }
  CheckBaudItem();
}

TFormCE102::~TFormCE102() {
  ReleaseConnection();
  if (FormCE102 == this) FormCE102 = nullptr;
}

void TFormCE102::FormClose() {
  ReleaseConnection();
  // The font record replaces the section it is written to: first the font,
  // then the rest.
  if (ParamsIni && ParamsIni->ValueExists(kCe102Section, "Font_Name"))
    foundation::WriteFont(*ParamsIni, kCe102Section, "Font", StringGrid1->font(), QColor(Qt::black));
  TMeterWindow::FormClose();
  if (ParamsIni) {
    ParamsIni->WriteInteger(kCe102Section, "Baud", BaudIndex);
    ParamsIni->WriteBool(kCe102Section, "StatusOnly", mStatusOnly->isChecked());
  }
}

void TFormCE102::CheckBaudItem() {
  for (int i = 0; i < 6; ++i) BaudItems[static_cast<size_t>(i)]->setChecked(i == BaudIndex);
}

void TFormCE102::m300Click(int index) {
  BaudIndex = index;
  CheckBaudItem();
}

void TFormCE102::mTimeOutClick() {
  std::string value = std::to_string(ExchangeTimeOut);
  if (InputString("Введите таймаут в мс", value, 10, false, false) != IDOK) return;
  // Below 10 ms is no time-out: raised to 10.
  std::string refusal;
  const std::optional<int> typed = electricity::ReadMeterTimeout(value, 10, &refusal);
  if (!typed) {
    ShowErrorMessage("%s", refusal.c_str());
    return;
  }
  ExchangeTimeOut = *typed;
}

void TFormCE102::SetAddress(const std::string& text) { AddressText = text.substr(0, 63); }

void TFormCE102::mByAdrClick() {
  std::string address = AddressText;
  if (!electricity::AskValue("Адрес", "Введите адрес счётчика", address)) return;
  SetAddress(address);
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormCE102::mBroadcastFindClick() {
  AddressText.clear();
  Timer1->setInterval(1000);
  Timer1->start();
}

void TFormCE102::FontChosen() {
  if (ParamsIni) foundation::WriteFont(*ParamsIni, kCe102Section, "Font", StringGrid1->font(), QColor(Qt::black));
}

