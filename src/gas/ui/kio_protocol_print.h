#pragma once
// The printed verification protocol of a methane alarm channel: one
// portrait page with the heading, the conditions, serial numbers, the
// inspection results, the three tables of the metrological results, the
// conclusion and the signature line, all taken from the verification
// window's report page at the moment of printing.

#include <QString>

#include <string>

class QPainter;
class QWidget;

namespace gas_ui {

class TFormKioTest;

// The set threshold and the reading at which the alarm operated, as typed
// (% vol, 0..100, empty allowed): false with the refusal naming the range
// when either is no such number.
bool CheckKioProtocolNumbers(const TFormKioTest& window, std::string* refusal);
// The print dialog of the dialog seam; false when the operator cancelled.
bool AskKioProtocolTarget(QWidget* parent, QString* target);
// Prints to "pdf:<file>" or "printer:<name>"; false when printing failed.
bool PrintKioProtocol(const TFormKioTest& window, const std::string& target);
// Draws the page on a painter of page width w and height h.
void DrawKioProtocol(const TFormKioTest& window, QPainter& painter, int w, int h);

}  // namespace gas_ui
