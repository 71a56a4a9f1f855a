#include "editors/legends_editing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "devkit/device_write.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "services/operator_log.h"
#include "editors/editor_site_access.h"
#include "site/legend_list.h"

namespace {
DEVKIT_WRITE_ACTION(kLegendWrite, "editors", "legend_in_place", "Редактор легенд", "Записать");
}  // namespace

namespace {

// The budget of the legend image built for a write.
constexpr int kLegendImageBudget = 65536;
// The controller's legend memory is written in blocks of this many bytes.
constexpr int kLegendBlock = 10;

}  // namespace

std::string editors::LegendsCaption(int level, const std::string& site_name) {
  return "Легенды" + LevelSuffix(level) + ": \"" + site_name + "\"";
}

std::string editors::LegendsGroupCaption(const TLegendList& legends) {
  char text[128];
  std::snprintf(text, sizeof text, "Легенды: %d строк %d байт%s", legends.count(), legends.PackedSize(true) - 1,
                legends.IsModified() ? "*" : "");
  return text;
}

std::string editors::StorableLegendText(const std::string& utf8_text) {
  bool replaced = false;
  std::string text = ReplaceSeparators(utf8_text, ";", &replaced);
  if (replaced) {
    ShowErrorMessage("%s", "Символ \";\" в названии недопустим: в файле легенд с него начинается комментарий.\n"
                           "Он заменён пробелом.");
  }
  return text;
}

bool editors::RenameLegend(TLegendList& legends, uint8_t row, uint8_t channel, const std::string& utf8_text) {
  if (utf8_text.empty()) {
    if (!legends.Exists(row, channel)) return false;
    legends.Delete(row, channel);
    return true;
  }
  const SLegend legend(row, channel, cp::Utf8ToCp1251(FirstChars(utf8_text, SLegend::kMaxText)));
  const char* current = legends.RecordText(row, channel);
  if (current && std::string_view(current) == std::string_view(legend.text, legend.TextLength())) return false;
  return legends.SetLegend(legend);
}

int editors::LegendBytePosition(const TLegendList& legends, int index) {
  int position = 0;
  for (int i = 0; i < index && i < legends.count(); ++i) position += legends.at(i).PackedSize(true);
  return position;
}

editors::LegendWrite editors::WriteLegendInPlace(TZVDConnection& connection, const TLegendList& legends, int index,
                                                 bool positions_kept, const std::string& site_name) {
  if (connection.GetModel() == 2) {
    ShowInfoMessage("%s", "Для ФНВ-Р нельзя записать 1 легенду !\nЗапишите все легенды.");
    return LegendWrite::kRadioRefused;
  }
  if (!positions_kept || index < 0 || index >= legends.count()) {
    ShowErrorMessage("%s", "Невозможно выполнить операцию!\nВоспользуйтесь функцией \"записать все легенды\".");
    return LegendWrite::kLengthRefused;
  }
  const int position = LegendBytePosition(legends, index);
  const int size = legends.at(index).PackedSize(true);
  bool ok = connection.BeginUse();
  if (ok) {
    std::vector<uint8_t> image(kLegendImageBudget, 0);
    const int built = legends.SaveToBlock(image.data(), kLegendImageBudget, true);
    // Whole 10-byte blocks around the legend: the controller writes its
    // legend memory in blocks. The blocks are read from the controller just
    // before and only the legend's own bytes are put into them, so the
    // neighbours' bytes go back as the controller has them (another
    // operator may have written them since the site's file was made); a
    // read that fails writes nothing.
    const int first = position - position % kLegendBlock;
    const int end = (position + size + kLegendBlock - 1) / kLegendBlock * kLegendBlock;
    ok = position + size <= built && end <= kLegendImageBudget;
    std::vector<uint8_t> blocks(static_cast<size_t>(ok ? end - first : 0), 0);
    int32_t read = 0;
    // The read counts the bytes before the controller's end mark; after the
    // last legend that mark lies in the legend's own last block, so the
    // read must cover the legend, not the whole blocks.
    ok = ok && connection.ReadLegends(first, end - first, blocks.data(), &read) && read >= position + size - first;
    if (ok) {
      std::copy(image.begin() + position, image.begin() + position + size, blocks.begin() + (position - first));
      int32_t written = 0;
      ok = devkit::SendWrite(kLegendWrite,
                             [&] { return connection.WriteLegends(first, end - first, blocks.data(), &written); });
    }
  }
  if (ok) {
    ShowInfoMessage("Легенда №%d успешно записана", index);
    LogOperator("Легенда №%d прошита в ЗВД объекта: %s", index, site_name.c_str());
  } else {
    ShowErrorMessage("Ошибка записи легенды №%d !", index);
  }
  connection.EndUse();
  return ok ? LegendWrite::kWritten : LegendWrite::kFailed;
}
