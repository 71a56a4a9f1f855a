/*
 * Loads one site's equipment table, channels, legends and trace links into memory, lets the editor
 * change rows, and writes the changed lists back. Channels and legends refer to a row by its
 * number, so inserting or deleting a row must renumber them in the same operation as the table. A
 * refusal noted by Load makes the data not editable and stops Save. The modified flags decide
 * which files Save writes, and its outcome tells the caller which message is due.
 */
#include "editors/table_editor_data.h"

#include <algorithm>
#include <cstring>

#include "editors/editor_site_access.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/link_stats_file.h"
#include "site/site_list.h"

namespace editors {

TableEditorData::TableEditorData(int site_index, int level, bool editable)
    : site_index_(site_index), level_(level), editable_(editable) {}

// An index outside the site array gives an empty name, so the log lines can be built without a
// check of their own.
std::string TableEditorData::SiteName() const {
  if (site_index_ < 0 || site_index_ >= kMaxObjects) return std::string();
  return FirstChars(SiteRecords[site_index_].Name, 40);
}

std::string TableEditorData::SitePath(const std::string& name) const { return GetObjectFilePath(site_index_, name, 0); }

// Only the table follows the roll-back level; legends, links and statistics come from level 0
// whatever level is open.
std::string TableEditorData::CfgPath() const { return GetObjectFilePath(site_index_, "object.cfg", level_); }

bool TableEditorData::Load() {
  const bool table_ok = ReadObjectCfg(CfgPath(), &Table, &Channels, &cfg_bad_line_, &cfg_refusal_);
  if (!cfg_refusal_.empty()) editable_ = false;
  // Filling the lists is not an edit: with the flags cleared, Modified reports only what is
  // changed after the load.
  Table.SetModified(false);
  Channels.SetModified(false);
  // Damaged legends are refused like a damaged table: nothing of the site
  // is then saved or written from the editor.
  std::string legends_refusal;
  Legends.LoadFromFile(SitePath("object.leg"), &legends_refusal);
  Legends.SetModified(false);
  if (!legends_refusal.empty()) {
    // The first refusal stays, in the order table, legends, links. One text is enough to block
    // saving, since Save looks only at whether it is empty.
    if (cfg_refusal_.empty()) cfg_refusal_ = legends_refusal;
    editable_ = false;
  }
  std::string links_refusal;
  Links.LoadFromFile(SitePath("object.trs"), &links_refusal);
  if (!links_refusal.empty()) {
    if (cfg_refusal_.empty()) cfg_refusal_ = links_refusal;
    editable_ = false;
  }
  LoadLinkStats();
  return table_ok && legends_refusal.empty() && links_refusal.empty();
}

// A refusal goes before a bad line number; a file that could not be opened has neither and gives
// just the first line.
std::string TableEditorData::LoadErrorText() const {
  std::string text = "Ошибка загрузки конфигурации ! (" + CfgPath() + ")";
  if (!cfg_refusal_.empty()) {
    text += "\n" + cfg_refusal_;
  } else if (cfg_bad_line_ > 0) {
    // Saving writes the table as it is now: the rows after the bad line
    // would be gone from the file.
    text += "\nОшибка в строке " + std::to_string(cfg_bad_line_) + ": прочитано " + std::to_string(Table.count()) +
            " строк; при записи останутся только они.";
  }
  return text;
}

void TableEditorData::LoadLinkStats() {
  LinkStatTime = 0;
  LinkStatCount = site::ReadLastLinkStats(SitePath("zvd.dat"), LinkStats, kLinkStatRecords, &LinkStatTime);
}

std::array<std::string, kColumnCount> TableEditorData::TextsOf(const SZvdRow& row) const {
  // The search stays within both lists: 40 rows with 30 statistics records give 30.
  const int search = std::min(Table.count(), LinkStatCount);
  return RowTexts(row, Legends, LinkStats, search, LoopDetails);
}

bool TableEditorData::AddRow(int* number) {
  const int next = Table.NextRowNumber();
  // The highest number a new row can get is 254, so it fits the byte-sized row number.
  if (next > 254) return false;
  SZvdRow row;
  std::memset(row.Bytes(), 0, sizeof row);
  row.number = static_cast<uint8_t>(next);
  Table.SetRow(row);
  Table.SetModified(true);
  if (number) *number = next;
  LogOperator("Добавлена строка №%d в таблицу оборудования ФНВ: %s", next, SiteName().c_str());
  return true;
}

bool TableEditorData::InsertRowBefore(int number) {
  // The table goes first because it can refuse; channels and legends are then still untouched and
  // the numbers agree.
  if (Table.InsertRowBefore(number) < 0) return false;
  Channels.InsertRowNumber(static_cast<uint8_t>(number));
  Channels.SetModified(true);
  Legends.InsertRowNumber(static_cast<uint8_t>(number));
  Legends.SetModified(true);
  LogOperator("Вставлено устройство №%d в таблицу оборудования ФНВ: %s", number, SiteName().c_str());
  return true;
}

bool TableEditorData::DeleteRow(int number) {
  if (!Table.DeleteRow(number)) return false;
  Channels.DeleteRow(static_cast<uint8_t>(number));
  Channels.SetModified(true);
  if (Legends.DeleteRow(static_cast<uint8_t>(number))) Legends.SetModified(true);
  LogOperator("Удалена строка №%d из таблицы оборудования ФНВ: %s", number, SiteName().c_str());
  return true;
}

void TableEditorData::LogExitWithoutChanges() const {
  LogOperator("Выход из редактора конфигурации без изменений: %s", SiteName().c_str());
}

void TableEditorData::StoreDeviceCount() {
  // The bound is the number of existing sites, not the array size, so an unused record gets no
  // count.
  if (site_index_ < 0 || site_index_ >= SiteCount) return;
  SiteRecords[static_cast<size_t>(site_index_)].DeviceCount = Table.count();
}

// Duplicate addresses stop the save before any file is touched, even when nothing was modified.
// The table is written before the legends, so a failed table write leaves the legend file as it
// was.
TableEditorData::SaveOutcome TableEditorData::Save() {
  SaveOutcome outcome;
  if (!cfg_refusal_.empty()) return outcome;  // a refused file is never written over
  const TZVDList::LegendLookup lookup = [this](uint8_t row, uint8_t channel) {
    return Legends.GetText(row, channel);
  };
  if (Table.ReportDuplicateAddresses(0, Table.count(), &outcome.duplicates, lookup)) {
    outcome.result = SaveResult::kDuplicates;
    return outcome;
  }
  if (!Modified()) {
    LogExitWithoutChanges();
    return outcome;
  }
  // Writes to the level 0 path, so a table opened from a roll-back level becomes the current one
  // when saved.
  if (Table.IsModified() || Channels.IsModified()) {
    const services::FileSave saved = services::SaveUserFile(
        SitePath("object.cfg"), [this](const std::string& path) { return WriteObjectCfg(path, Table, Channels, &Legends); });
    if (!saved.ok) {
      outcome.result = SaveResult::kWriteFailed;
      outcome.reason = saved.reason;
      return outcome;
    }
    Channels.SetModified(false);
    StoreDeviceCount();
  }
  if (Legends.IsModified()) {
    const services::FileSave saved = services::SaveUserFile(
        SitePath("object.leg"), [this](const std::string& path) { return Legends.SaveToFile(path); });
    if (saved.ok) {
      Legends.SetModified(false);
      LogOperator("Изменение легенд объекта: %s", SiteName().c_str());
    } else {
      // The window stays open with the names: no exit to log yet.
      outcome.legends_failed = true;
      // The legends keep their modified flag, so the next Save tries them again. The result reads
      // kSaved here too; the caller has to look at legends_failed.
      outcome.reason = saved.reason;
      outcome.result = SaveResult::kSaved;
      return outcome;
    }
  }
  LogOperator("Выход из редактора конфигурации с изменениями: %s", SiteName().c_str());
  outcome.result = SaveResult::kSaved;
  return outcome;
}

}  // namespace editors
