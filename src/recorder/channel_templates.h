#pragma once
// Channel templates (Template.txt in the current folder): saving selected
// channel rows as a named template of a block type, listing a type's
// templates and inserting one into a channel table with new addresses, an
// optional device number and a common addition to the names. The file is in
// code page 1251; rows are UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recorder/channel_lines.h"

namespace recorder {

std::string TemplateFilePath();

// Appends the template (header, format line, one line per row, an empty
// line) to the file through the safe rewrite; false when it cannot be
// written.
bool SaveTemplate(const std::string& path, const std::string& block, const std::string& name,
                  const std::vector<ChannelRow>& rows);
// The template text alone, in code page 1251 with CR LF.
std::string TemplateText(const std::string& block, const std::string& name, const std::vector<ChannelRow>& rows);

// The names of the block type's templates; nullopt when the file cannot be
// read.
std::optional<std::vector<std::string>> LoadTemplateNames(const std::string& path, const std::string& block);

// Asked for the device number at the first subtype that carries one:
// nullopt is Cancel (no subtype is changed from then on), otherwise the
// answer's integer value (a negative one is asked again at the next such
// subtype).
using DeviceNumberQuestion = std::function<std::optional<int>()>;

struct TemplateInsertion {
  bool file_opened = false;
  bool found = false;
  int first_row = 0;  // the rows inserted, numbered after the insertion
  int last_row = 0;
  // A row's offset that is no whole number -65535..65535: the text naming
  // the file and the line; nothing was inserted.
  std::string error;
};

// Inserts the rows of the template whose header equals `header` (whole line,
// case-insensitive) after row `after` of the table.
TemplateInsertion InsertTemplate(const std::string& path, ChannelTable& table, const std::string& header,
                                 const std::string& addition, const GKADRINFO& start, int after,
                                 const DeviceNumberQuestion& ask_device_number);

}  // namespace recorder
