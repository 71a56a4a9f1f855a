#pragma once
// The equipment-table editor's own copies of a site's lists and what it
// does with them without a window: loading them at a roll-back level, adding,
// inserting and deleting rows together with their channels and legends, and
// saving with roll-back copies. The window (editors/ui) shows these lists
// and calls these operations; tests call them directly.

#include <cstdint>
#include <memory>
#include <string>

#include "editors/table_editor_rows.h"
#include "site/controller_records.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/trace_list.h"

namespace editors {

inline constexpr int kLinkStatRecords = 255;

class TableEditorData {
 public:
  TableEditorData(int site_index, int level, bool editable);

  // Reads "object.cfg" at the level, the current "object.leg" and
  // "object.trs" and the last link statistics. False when the table file did
  // not read completely (what was read stays). A table or legend file with a
  // damaged number is refused whole: its list stays empty and the editor is
  // not editable, so nothing of the site is saved or written into the
  // controller.
  bool Load();
  // After Load: the refusal of a table (or else legend) file with a damaged
  // number (it names the file and the line); empty when none.
  const std::string& cfg_refusal() const { return cfg_refusal_; }
  // After Load: the number (from 1) of the line of "object.cfg" at which
  // reading stopped; 0 when it read to its end or could not be opened.
  int cfg_bad_line() const { return cfg_bad_line_; }
  // The error text of a failed Load: the Part's "Ошибка загрузки
  // конфигурации ! (path)"; for a file that stopped at a bad line also the
  // line and that only the rows read before it stay when the table is saved;
  // for a refused file the refusal.
  std::string LoadErrorText() const;
  // The site's last link statistics from "zvd.dat".
  void LoadLinkStats();

  int site_index() const { return site_index_; }
  int level() const { return level_; }
  bool editable() const { return editable_; }
  // First 40 characters of the site record's name.
  std::string SiteName() const;
  // Path of a site file at level 0.
  std::string SitePath(const std::string& name) const;
  std::string CfgPath() const;
  bool Modified() const { return Table.IsModified() || Legends.IsModified(); }

  // The texts of a row's list item.
  std::array<std::string, kColumnCount> TextsOf(const SZvdRow& row) const;

  // Add: the new row's number in `number`; false when it would be above 254.
  bool AddRow(int* number);
  // Insert before row `number`, shifting the channels and legends.
  bool InsertRowBefore(int number);
  bool DeleteRow(int number);

  enum class SaveResult { kUnchanged, kSaved, kDuplicates, kWriteFailed };
  struct SaveOutcome {
    SaveResult result = SaveResult::kUnchanged;
    std::string duplicates;      // the duplicate report
    bool legends_failed = false; // "Ошибка записи легенд в %s !" is due; the window stays open
    std::string reason;          // why a file was not written (the file is kept)
  };
  // Saving as the "О&К" button does; the boxes are the caller's. A saved
  // table also gives its row count to the site record.
  SaveOutcome Save();
  // "Выход из редактора конфигурации без изменений: %s".
  void LogExitWithoutChanges() const;

  TZVDList Table{256};
  TChannelList Channels{300};
  TLegendList Legends{300};
  TTraceList Links{300};
  SLinkStatRecord LinkStats[kLinkStatRecords];
  int LinkStatCount = 0;
  double LinkStatTime = 0;
  LoopDetailMap LoopDetails;
  uint32_t RegenStartTick = 0;
  uint32_t RegenEndTick = 0;

 private:
  // Puts the table's row count into the site record's device count.
  void StoreDeviceCount();
  int site_index_;
  int level_;
  bool editable_;
  int cfg_bad_line_ = 0;
  std::string cfg_refusal_;
};

}  // namespace editors
