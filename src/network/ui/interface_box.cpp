/*
 * Fills a combo box with local interface addresses, reads the choice back as text and appends
 * lines to a message list.
 */
#include "network/ui/interface_box.h"

#include <QComboBox>
#include <QListWidget>
#include <vector>

#include "foundation/ui/qt_text.h"
#include "network/eth_search_thread.h"

namespace network {

void AddInterfaceAddresses(QComboBox* box) {
  box->addItem("0.0.0.0");
  std::vector<std::string> addresses;
  GetEthernetInterfaceAddresses(addresses);
  int added = 0;
  for (const std::string& a : addresses) {
    if (a == "0.0.0.0" || a == "127.0.0.1" || added == 20) continue;
    box->addItem(foundation::U(a));
    ++added;
  }
}

void FillInterfaceBox(QComboBox* box, const std::string& chosen) {
  AddInterfaceAddresses(box);
  const int selected = box->findText(foundation::U(chosen));
  // findText gives -1 for an address that is not listed, so a miss and a hit at 0 both end on the
  // first item.
  box->setCurrentIndex(selected > 0 ? selected : 0);
}

std::string ChosenInterface(const QComboBox* box) {
  const std::string text = box->currentText().toStdString();
  return text.empty() ? std::string("0.0.0.0") : text;
}

void AddMessageLine(QListWidget* list, const std::string& text) {
  list->addItem(foundation::U(text));
  list->setCurrentRow(list->count() - 1);
}

}  // namespace network
