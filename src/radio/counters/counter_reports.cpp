/*
 * Builds the text reports of the meter tiles and saves them to a file. The short reports first
 * write each tile's place into its ReportOrder and then list the tiles by it, so making one
 * changes state that the tiles keep afterwards. The full report leaves the places alone and goes
 * through the tiles in list order, taking each cell from the tile's numbered parameter texts.
 * Texts are built in UTF-8 and converted when saved.
 */
#include "radio/counters/counter_reports.h"

#include <algorithm>

#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/par_monitor.h"
#include "radio/levels.h"
#include "radio/packet_format.h"

namespace radio_counters {

namespace {
// Titles and cells both run over 1..49, which keeps the columns of the full report aligned; the
// two loops must use the same limit.
constexpr int kReportParams = 49;
}

void NumberCountersById(const std::vector<MeterTile*>& tiles) {
  std::vector<MeterTile*> order;
  for (MeterTile* t : tiles) {
    if (!t) continue;
    t->ReportOrder = -1;
    order.push_back(t);
  }
  // The stable sort keeps tiles with equal identifiers in list order, so repeated reports over the
  // same list number them alike.
  std::stable_sort(order.begin(), order.end(),
                   [](const MeterTile* a, const MeterTile* b) { return a->IdValue() < b->IdValue(); });
  for (size_t i = 0; i < order.size(); ++i) order[i]->ReportOrder = static_cast<int32_t>(i);
}

std::string CounterReportText(int kind, const std::vector<MeterTile*>& tiles, double start, double now) {
  NumberCountersById(tiles);
  std::string text = "Таблица счетчиков\r\n";
  text += "Дата начала:     \t" + MonitorDateText(start) + "\tВремя начала:    \t" + MonitorTimeText(start) + "\t\r\n";
  text += "Дата окончания: \t" + MonitorDateText(now) + "\tВремя окончания: \t" + MonitorTimeText(now) + "\t\r\n";
  // The difference of two TDateTime values is a span in days, so 0.25 stands for six hours.
  text += "Время приема: " + MonitorTimeText(now - start) + "\t\r\n";
  text += std::string("№пп\tСчетчик     \tТип") + (kind == 1 ? "\tУровень,дб" : "") + "\r\n";
  std::vector<MeterTile*> order;
  for (MeterTile* t : tiles)
    if (t) order.push_back(t);
  std::sort(order.begin(), order.end(),
            [](const MeterTile* a, const MeterTile* b) { return a->ReportOrder < b->ReportOrder; });
  for (const MeterTile* t : order) {
    char id[16];
    // Places count from 0 in the tile and from 1 in the report; parameter 3 is the meter's type
    // text.
    text += std::to_string(t->ReportOrder + 1) + ".\t" + radio::FormatBlockId(t->Id, id) + "\t" + t->ParamText(3);
    if (kind == 1) text += "\t" + radio::RssiToText(t->Level, true);
    text += "\r\n";
  }
  text += "\r\n";
  return text;
}

std::string FullReportCell(const MeterTile& tile, int parameter) {
  std::string text = tile.ParamText(parameter);
  // Parameter 8 is a date, whose dots are not decimal points and must stay.
  if (parameter != 8) PointToComma(text);
  return text;
}

std::string FullReportText(const std::vector<MeterTile*>& tiles, bool csv, const FullReportHeading& heading) {
  const std::string s = csv ? ";" : "\t";
  std::string text = "Таблица счетчиков\r\n";
  text += "Счетчики" + s + s + "Дата: " + MonitorDateText(heading.now) + s + "Подключение:" + heading.version + s +
          heading.connection + s;
  if (heading.tdve_address) text += "ТДВ-Э:" + s + std::to_string(*heading.tdve_address);
  text += "\r\n";
  text += s + s + "Время: " + MonitorTimeText(heading.now) + s + "\r\n";
  // A separator follows each title, the last one included, and the rows below do the same, so both
  // have an equal number of fields.
  for (int n = 1; n <= kReportParams; ++n) text += CounterParamTitle(n) + s;
  text += "\r\n";
  for (const MeterTile* t : tiles) {
    // Null entries are left out without an empty line, as in the short reports.
    if (!t) continue;
    for (int n = 1; n <= kReportParams; ++n) text += FullReportCell(*t, n) + s;
    text += "\r\n";
  }
  return text;
}

bool SaveCounterReport(const std::string& path, const std::string& text) {
  return sys::WriteFileAtomically(path, cp::Utf8ToCp1251(text));
}

}  // namespace radio_counters
