/*
 * A modal window that shows a heat calculator's version, model and serial number in a small table.
 * The constructor builds the widgets, restores the saved placement and then does the first read;
 * the renew button runs the same read again. A read goes through the connection handed in by the
 * opener, passes three checks (something came, it is long enough, it holds no fault) and only then
 * touches the table. A failed check puts its reason into the status bar and leaves the rows as
 * they were. The window owns neither the connection nor the device, so both must outlive it.
 */
#include "heat/ui/vkt7_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <span>
#include <string>

#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "instruments/heat_meter_frames.h"
#include "instruments/meter_devices.h"

namespace heat {

namespace {

// The parent owns the button, so callers keep the pointer without deleting it. The caption goes
// through foundation::U for the conversion to Qt text, while the object name is passed on as it
// is.
QToolButton* Vkt7Button(QWidget* parent, const char* name, const char* caption, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(foundation::U(caption));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setMinimumWidth(120);
  return button;
}

}  // namespace

TVKT_7_form::TVKT_7_form(QWidget* owner, TZVDConnection* connection, device_VKT& device)
    // A window of its own (its own taskbar button), not a dialog of the
    // main window.
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      connection_(connection),
      device_(device) {
  setObjectName("VKT_7_form");
  setWindowTitle(foundation::U("ВКТ-7"));
  resize(649, 267);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  QMenu* file = MainMenu1->addMenu(foundation::U("Файл"));
  file->setObjectName("N1");
  QAction* close_item = file->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("N2");
  connect(close_item, &QAction::triggered, this, &QWidget::close);
  layout->setMenuBar(MainMenu1);
  auto* row = new QHBoxLayout();
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* panel_layout = new QVBoxLayout(Panel1);
  SpeedButtonRenew = Vkt7Button(Panel1, "SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonClose = Vkt7Button(Panel1, "SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton);
  panel_layout->addWidget(SpeedButtonRenew);
  panel_layout->addWidget(SpeedButtonClose);
  panel_layout->addStretch();
  row->addWidget(Panel1);
  param_list = new QTableWidget(4, 2, this);
  param_list->setObjectName("param_list");
  param_list->horizontalHeader()->hide();
  param_list->verticalHeader()->hide();
  param_list->setColumnWidth(0, 201);
  param_list->setColumnWidth(1, 263);
  param_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  row->addWidget(param_list, 1);
  layout->addLayout(row, 1);
  status_bar = new QStatusBar(this);
  status_bar->setObjectName("status_bar");
  layout->addWidget(status_bar);
  // Row 0 serves as the heading, since both real headers are hidden; the values therefore start at
  // row 1.
  SetCell(0, 0, " Параметр");
  SetCell(0, 1, " Значение");
  SetCell(1, 0, "Версия");
  SetCell(2, 0, "Модель");
  SetCell(3, 0, "Серийный номер");
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);
  LoadFormParams(this);
  // The first read comes last because it writes to param_list and status_bar, which must exist by
  // then. It runs inside the constructor, so the exchange is over before the window is shown.
  SpeedButtonRenewClick();
}

// The child widgets are still alive in this body: QObject deletes them later, in the base
// destructor.
TVKT_7_form::~TVKT_7_form() { SaveFormParams(this); }

// Makes the cell's item on first use and afterwards only changes its text, so repeated reads add
// no items. The table owns the items.
void TVKT_7_form::SetCell(int row, int column, const std::string& text) {
  QTableWidgetItem* item = param_list->item(row, column);
  if (!item) {
    item = new QTableWidgetItem();
    param_list->setItem(row, column, item);
  }
  item->setText(foundation::U(text));
}

void TVKT_7_form::SpeedButtonRenewClick() {
  std::array<uint8_t, 64> answer{};
  std::string error;
  // A count of 0 stands for failure, with the reason in error. Without a connection no exchange is
  // tried, and the next line supplies the reason instead.
  const int n = connection_ ? Vkt7Exchange(*connection_, static_cast<uint8_t>(device_.number), 16377, 0, answer, &error)
                            : 0;
  if (!connection_) error = "Нет ответа на посланную команду";
  if (n == 0) {
    status_bar->showMessage(foundation::U(error));
    return;
  }
  // The serial number takes bytes 8 to 15, so 16 is the least length that can be decoded below. An
  // answer of 12 bytes, for example, is reported with its length and goes no further.
  if (n < 16) {
    status_bar->showMessage(foundation::U("Получено недостаточно байтов: " + std::to_string(n) +
                                          " (необходимо хотя бы 16)"));
    return;
  }
  // Only the n bytes received are checked, not the whole 64-byte buffer, whose tail is still
  // zeros.
  const std::string fault =
      Vkt7AnswerFault(std::span<const uint8_t>(answer).first(static_cast<size_t>(n)), static_cast<uint8_t>(device_.number));
  if (!fault.empty()) {
    status_bar->showMessage(foundation::U(fault));
    return;
  }
  // The model byte lies beyond the 16 bytes asked for: a shorter answer
  // leaves the model unknown rather than reading past what came.
  version_ = std::to_string(answer[3]);
  model_ = n > 18 ? "ВКТ-7-" + std::to_string(answer[18]) : std::string();
  // The serial number is eight characters padded with zeros on the left: "00012345" is shown as
  // "12345". Eight zeros leave no first digit to find and give an empty text.
  std::string digits(answer.begin() + 8, answer.begin() + 16);
  const size_t first = digits.find_first_not_of('0');
  serial_ = first == std::string::npos ? std::string() : digits.substr(first);
  SetCell(1, 1, version_);
  SetCell(2, 1, model_);
  SetCell(3, 1, serial_);
  status_bar->clearMessage();
}

// A device of another type is ignored without a message. The form lives on the stack while
// ExecModal runs, so its reference to the device stays valid and its destructor saves the
// placement on return.
void OpenVkt7Meter(QWidget* main_window, rs_device& device) {
  auto* meter = dynamic_cast<device_VKT*>(&device);
  if (!meter) return;
  TVKT_7_form form(main_window, meter->window_connection, *meter);
  foundation::ExecModal(form);
}

}  // namespace heat
