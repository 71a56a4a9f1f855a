#pragma once
// The editor's functions over the whole table that need no controller: the
// tab-separated report for a spreadsheet, the voice-call gatekeeper's
// configuration from the call units behind subordinate controllers, and the
// two bulk settings of the contact hubs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editors/table_editor_data.h"

namespace editors {

// The note column of the report for a row.
std::string ReportNote(const SZvdRow& row);
// The report: rows by number in `order` (the list's order), `now` the
// date-time text of its first line.
std::string TableReport(const TableEditorData& data, const std::vector<int>& order, const std::string& now);

// Asks for the phone-number prefix of a subordinate controller (in: the
// current prefix); false when cancelled.
using PrefixQuestion = std::function<bool(std::string& prefix)>;
// The gatekeeper text; empty when there are no call units behind
// subordinate controllers. False when the operator cancelled a question.
bool GatekeeperConfig(const TableEditorData& data, const PrefixQuestion& ask, std::string* out);

// Every contact hub gets RIGHT = (RIGHT & 0x9F) | filters; the table is
// marked modified.
void ApplyHubFilters(TableEditorData& data, uint8_t filters);
// The fire flag of every contact-hub channel in use whose legend (first 100
// characters) contains `text`; nothing for an empty text.
void ApplyFireFlagByName(TableEditorData& data, const std::string& text, bool fire);

}  // namespace editors
