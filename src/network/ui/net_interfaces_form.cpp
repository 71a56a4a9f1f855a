/*
 * Lists the computer's network adapters as text lines that can be copied whole to the clipboard.
 * ShowNetInterfacesWindow creates the window when none is recorded and raises the recorded one
 * otherwise; a show event runs FormShow, which reads the adapter table afresh. The opener,
 * closeEvent and the destructor share one pointer, and the last two clear it so that the opener
 * does not reach a freed window.
 */
#include "network/ui/net_interfaces_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "network/net_interfaces.h"

namespace {

TFormNetInterfaces* net_interfaces_window = nullptr;

}  // namespace

TFormNetInterfaces::TFormNetInterfaces(QWidget* owner) : ormix_dialog(owner) {
  setObjectName("FormNetInterfaces");
  setWindowTitle(foundation::U("Сетевые интерфейсы"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(foundation::U("Копировать"), ListBox1);
  connect(copy, &QAction::triggered, this, [this] { pmCopyClick(); });
  ListBox1->addAction(copy);
  root->addWidget(ListBox1);
  resize(520, 560);
}

TFormNetInterfaces::~TFormNetInterfaces() {
  // Covers deletion by the owner, which sends no close event. The comparison matters because
  // deletion after a close is deferred: a new window may be recorded by then, and its pointer must
  // stay.
  if (net_interfaces_window == this) net_interfaces_window = nullptr;
}

void TFormNetInterfaces::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormNetInterfaces::FormShow() {
  LoadFormParams(this, nullptr, 0);
  // A window shown again would otherwise get a second copy of the lines.
  ListBox1->clear();
  std::vector<network::AdapterRecord> adapters;
  int error = 0;
  if (!network::ReadAdapterTable(adapters, &error)) {
    ListBox1->addItem(foundation::U("GetAdaptersInfo failed with error: " + std::to_string(error)));
    return;
  }
  for (const network::AdapterRecord& a : adapters)
    for (const std::string& line : network::AdapterLines(a)) ListBox1->addItem(foundation::U(line));
}

void TFormNetInterfaces::pmCopyClick() {
  QStringList lines;
  for (int i = 0; i < ListBox1->count(); ++i) lines << ListBox1->item(i)->text();
  // The added line break ends the last line, as join puts breaks only between lines.
  QApplication::clipboard()->setText(lines.join('\n') + '\n');
}

void TFormNetInterfaces::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  if (net_interfaces_window == this) net_interfaces_window = nullptr;
  QDialog::closeEvent(event);
}

TFormNetInterfaces* network::ShowNetInterfacesWindow(QWidget* owner) {
  if (!net_interfaces_window) net_interfaces_window = new TFormNetInterfaces(owner);
  net_interfaces_window->show();
  net_interfaces_window->raise();
  return net_interfaces_window;
}
