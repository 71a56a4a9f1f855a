#pragma once
// The search windows' choice of local interface and their message list.

#include <string>

class QComboBox;
class QListWidget;

namespace network {

// Adds "0.0.0.0" and up to 20 of this computer's Ethernet addresses (not
// the loopback) to the box.
void AddInterfaceAddresses(QComboBox* box);
// Adds them and chooses `chosen` when it is listed, else "0.0.0.0".
void FillInterfaceBox(QComboBox* box, const std::string& chosen);
// The chosen interface, "0.0.0.0" when the box is empty.
std::string ChosenInterface(const QComboBox* box);
// A new line at the end of the message list, shown.
void AddMessageLine(QListWidget* list, const std::string& text);

}  // namespace network
