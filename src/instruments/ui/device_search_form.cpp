/*
 * Searches a range of addresses for instruments like a given prototype and lets the operator keep
 * or drop what was found. The settings are read from the controls into a worker thread, which
 * stores instruments in results_ under its lock and reports progress through hooks. The hooks
 * queue their work to the window's thread, where rows, progress and button states change. The
 * dialog's endings pass through done(), which stops and joins the worker first; after OK the
 * caller collects the instruments with TakeFound.
 */
#include "instruments/ui/device_search_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "instruments/device_types.h"
#include "foundation/ui/qt_text.h"

namespace {

using foundation::U;


// Progress values are kept in the bar's int range.
int Clamp(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

// Keeps the prototype as a plain pointer and passes it to the worker, so it must outlive the
// dialog. Its address range, allowed settings and connection type prefill the controls and decide
// which panels appear.
Tdevice_search::Tdevice_search(QWidget* owner, rs_device* prototype) : ormix_dialog(owner), prototype_(prototype) {
  setObjectName("device_search");
  // The dialog object has to survive its closing, because the found instruments are fetched from
  // it afterwards.
  setAttribute(Qt::WA_DeleteOnClose, false);
  const char* type_name = GetDeviceTypeName(prototype->type);
  setWindowTitle(U("Поиск ") + U(type_name ? type_name : ""));
  auto* layout = new QVBoxLayout(this);

  address_panel = new QWidget(this);
  address_panel->setObjectName("address_panel");
  auto* address_form = new QFormLayout(address_panel);
  start_label = new QLabel(U("Начальный адрес"), address_panel);
  end_label = new QLabel(U("Конечный адрес"), address_panel);
  start_edit = new QLineEdit(address_panel);
  start_edit->setObjectName("start_edit");
  end_edit = new QLineEdit(address_panel);
  end_edit->setObjectName("end_edit");
  tries_edit = new QLineEdit(address_panel);
  tries_edit->setObjectName("tries_edit");
  address_form->addRow(start_label, start_edit);
  address_form->addRow(end_label, end_edit);
  address_form->addRow(new QLabel(U("Количество попыток"), address_panel), tries_edit);
  layout->addWidget(address_panel);

  adapter_panel = new QWidget(this);
  adapter_panel->setObjectName("adapter_panel");
  auto* adapter_form = new QFormLayout(adapter_panel);
  adapter_edit = new QLineEdit(U("1-255"), adapter_panel);
  adapter_edit->setObjectName("adapter_edit");
  adapter_form->addRow(new QLabel(U("Адреса ДРБФ (разделенные запятыми, тире)"), adapter_panel), adapter_edit);
  layout->addWidget(adapter_panel);

  serial_panel = new QGroupBox(U("Скорости"), this);
  serial_panel->setObjectName("serial_panel");
  auto* serial_layout = new QVBoxLayout(serial_panel);
  serial_list = new QListWidget(serial_panel);
  serial_list->setObjectName("serial_list");
  serial_list->setSelectionMode(QAbstractItemView::SingleSelection);
  serial_list->setMaximumHeight(100);
  serial_layout->addWidget(serial_list);
  layout->addWidget(serial_panel);

  progress = new QProgressBar(this);
  progress->setObjectName("progress");
  progress->setTextVisible(false);
  layout->addWidget(progress);

  auto* search_row = new QHBoxLayout;
  search_button = new QPushButton(U("Начать поиск"), this);
  search_button->setObjectName("search_button");
  clear_button = new QPushButton(U("Очистить список"), this);
  clear_button->setObjectName("clear_button");
  search_row->addWidget(search_button);
  search_row->addWidget(clear_button);
  search_row->addStretch(1);
  layout->addLayout(search_row);

  result_list = new QTreeWidget(this);
  result_list->setObjectName("result_list");
  result_list->setColumnCount(3);
  result_list->setHeaderLabels({U("Название"), U("Подключение"), U("Адрес")});
  result_list->setRootIsDecorated(false);
  result_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  result_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  result_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(result_list, 1);

  status_panel = new QLabel(this);
  status_panel->setObjectName("status_panel");
  status_panel->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(status_panel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_button = new QPushButton(U("Добавить в список"), this);
  ok_button->setObjectName("ok_button");
  ok_button->setDefault(true);
  cancel_button = new QPushButton(U("Не добавлять в список"), this);
  cancel_button->setObjectName("cancel_button");
  buttons->addWidget(ok_button);
  buttons->addWidget(cancel_button);
  layout->addLayout(buttons);

  // One button starts and stops; searching_ decides which, in step with the caption set by
  // SetSearching.
  connect(search_button, &QPushButton::clicked, this, [this] { searching_ ? StopSearch() : StartSearch(); });
  connect(clear_button, &QPushButton::clicked, this, [this] { ClearList(); });
  connect(ok_button, &QPushButton::clicked, this, [this] {
    // Must be set before accept(), since done() empties the results when it is still false.
    applied_ = true;
    accept();
  });
  connect(cancel_button, &QPushButton::clicked, this, [this] { reject(); });

  // The prototype's range, the type's tries and address caption.
  std::string first, last;
  prototype->addr_range(&first, &last);
  start_edit->setText(U(first));
  end_edit->setText(U(last));
  const DEVICE_TYPE_INFO* info = prototype->type_info();
  tries_edit->setText(QString::number(info ? info->search_tries : 1));
  start_label->setText(U(prototype->addr_caption()) + U("; начальное значение"));
  end_label->setText(U(prototype->addr_caption()) + U("; конечное значение"));
  const int32_t conn_type = prototype->connection.type;
  // Replaces the "1-255" given at creation by the prototype's own number; the panel is shown just
  // for connections through such an adapter.
  adapter_edit->setText(QString::number(prototype->connection.number));
  adapter_panel->setVisible(conn_type == instruments::kConnDrbf);
  const std::span<const uint8_t> modes = prototype->allowed_settings();
  const int n = instruments::ComModeCount(modes);
  for (int i = 0; i < n; ++i) {
    std::string text;
    DescribeComSettings(instruments::ComModeAt(modes, i), text);
    serial_list->addItem(U(text));
    if (ComSettingsEqual(instruments::ComModeAt(modes, i), prototype->connection.settings))
      serial_list->setCurrentRow(i);
  }
  // A single setting leaves nothing to choose, and for the raw TCP and UDP connections the choice
  // is not offered. While the panel is hidden StartSearch passes no serial setting.
  serial_panel->setVisible(n >= 2 && conn_type != instruments::kConnRawTcp && conn_type != instruments::kConnRawUdp);

  resize(640, 520);
  // A width that is still 0 after loading leaves the column as it is.
  int32_t widths[3] = {};
  LoadFormParams(this, widths, 3);
  for (int i = 0; i < 3; ++i)
    if (widths[i] > 0) result_list->setColumnWidth(i, widths[i]);
  foundation::KeepColumnsFitted(result_list);  // a found row's long name widens its column
}

// The worker holds a pointer to results_, so it has to end before the members are destroyed.
Tdevice_search::~Tdevice_search() {
  if (worker_) {
    worker_->request_stop();
    worker_->join();
  }
  const int32_t widths[3] = {result_list->columnWidth(0), result_list->columnWidth(1), result_list->columnWidth(2)};
  SaveFormParams(this, widths, 3);
}

// Moves the instruments out under the lock the worker's results share; the caller owns them, and a
// second call without a new search returns an empty vector.
std::vector<std::unique_ptr<rs_device>> Tdevice_search::TakeFound() {
  std::lock_guard<std::mutex> hold(results_.lock);
  return std::move(results_.found);
}

void Tdevice_search::ShowStatusText(const QString& text) { status_panel->setText(text); }

// Locks the inputs and both closing buttons during a search. The search button stays enabled
// because it is then the stop button.
void Tdevice_search::SetSearching(bool on) {
  searching_ = on;
  for (QWidget* w : std::initializer_list<QWidget*>{ok_button, cancel_button, start_edit, end_edit, tries_edit,
                                                    serial_list, adapter_edit, clear_button})
    w->setEnabled(!on);
  search_button->setText(on ? U("Прекратить поиск") : U("Начать поиск"));
}

// Checks the input, copies it into `settings` and starts a worker. The returns on bad adapter
// addresses come before SetSearching(true), so the controls stay usable for correcting them.
// Earlier rows and instruments are kept: new finds add to them until ClearList.
void Tdevice_search::StartSearch() {
  if (searching_) return;
  devsearch_thread::Settings settings;
  if (prototype_->connection.type == instruments::kConnDrbf) {
    // A negative result means a number outside the permitted range, 0 means that nothing in the
    // text could be used as a list; each has its own message.
    const int matched = ParseAddressList(adapter_edit->text().toStdString(), settings.adapters);
    if (matched < 0) {
      ShowStatusText(U("Адреса ДРБФ должны быть числами от 0 до ") +
                     QString::number(instruments::kHighestAdapterAddress));
      return;
    }
    if (matched == 0) {
      ShowStatusText(U("Вы неправильно указали адреса ДРБФ. Их следует записать в виде списка, разделенного запятыми "
                       "и тире (напр. 1-12,24,99-113)"));
      return;
    }
  }
  const std::span<const uint8_t> modes = prototype_->allowed_settings();
  if (const int n = instruments::ComModeCount(modes); serial_panel->isVisibleTo(this) && n > 0) {
    // Without a selected row the index is -1 and becomes 0, the first setting.
    const int row = std::clamp(serial_list->currentRow(), 0, n - 1);
    const std::span<const uint8_t, 3> entry = instruments::ComModeAt(modes, row);
    settings.serial = std::array<uint8_t, 3>{entry[0], entry[1], entry[2]};
  }
  // Copied as text before the start, so the worker needs no access to the controls.
  settings.start = start_edit->text().toStdString();
  settings.end = end_edit->text().toStdString();
  settings.tries = tries_edit->text().toStdString();
  SetSearching(true);
  // The worker's reports reach the controls on the window's thread.
  QPointer<Tdevice_search> self(this);
  auto post = [self](std::function<void(Tdevice_search*)> f) {
    // Checked here and again inside the queued call, because the window may go away between
    // posting and delivery.
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self, f] { if (self) f(self.data()); }, Qt::QueuedConnection);
  };
  devsearch_thread::Hooks hooks;
  hooks.status = [post](const std::string& text) {
    post([text](Tdevice_search* w) { w->ShowStatusText(U(text)); });
  };
  hooks.progress_range = [post](int64_t minimum, int64_t maximum) {
    // Range and position pass through the same clamp: 5000000000 becomes 2147483647 and a negative
    // value 0.
    post([minimum, maximum](Tdevice_search* w) { w->progress->setRange(Clamp(minimum), Clamp(maximum)); });
  };
  hooks.progress = [post](int64_t position) {
    post([position](Tdevice_search* w) { w->progress->setValue(Clamp(position)); });
  };
  hooks.row_added = [post](const std::string& name, const std::string& conn, const std::string& address) {
    // The strings are captured by value, since the lambda runs later, after the worker's
    // references may have ended. The new row belongs to the list given as its parent.
    post([name, conn, address](Tdevice_search* w) {
      new QTreeWidgetItem(w->result_list, {U(name), U(conn), U(address)});
    });
  };
  hooks.finished = [post] { post([](Tdevice_search* w) { w->SetSearching(false); }); };
  worker_ = std::make_unique<devsearch_thread>(prototype_, &results_, std::move(settings), std::move(hooks));
  worker_->start();
}

// Only asks the worker to stop and returns at once; the controls are released when the worker's
// finished report arrives.
void Tdevice_search::StopSearch() {
  if (worker_) worker_->request_stop();
}

// Joining ends the thread but leaves its reports queued. They are delivered here, so that rows and
// button states are up to date on return.
void Tdevice_search::WaitForSearch() {
  if (worker_) worker_->join();
  QApplication::sendPostedEvents(this);
  QApplication::processEvents();
}

// Clears the rows and the instruments behind them together; otherwise TakeFound would return
// instruments no longer listed.
void Tdevice_search::ClearList() {
  result_list->clear();
  std::lock_guard<std::mutex> hold(results_.lock);
  results_.found.clear();
}

void Tdevice_search::reject() {
  // Esc while searching stops the search; the window stays.
  if (searching_) {
    StopSearch();
    return;
  }
  // Leads to done(), which discards the finds as OK was not pressed.
  QDialog::reject();
}

// Waits for the worker, so the window stands still until it has ended. The controls are reset here
// directly, because the worker's queued finished report may not have been delivered yet.
void Tdevice_search::done(int result) {
  if (worker_) {
    worker_->request_stop();
    worker_->join();
    SetSearching(false);
  }
  if (!applied_) ClearList();
  ormix_dialog::done(result);
}

void Tdevice_search::closeEvent(QCloseEvent* event) {
  // QDialog's own handling goes through reject(), which during a search merely stops it and keeps
  // the window open. Calling done() makes the window's close button end both.
  if (searching_) {
    done(QDialog::Rejected);
    event->accept();
    return;
  }
  QDialog::closeEvent(event);
}
