/*
 * Saves a verification to an INI-style result file and loads it back, with ResultState, a set of
 * text tables plus settings, standing between the bench and the file. BenchToTables fills the
 * tables for a save and leaves the settings alone; TablesToBench rebuilds the bench rows from a
 * loaded state and hands over the pole counts. The file's extension picks one of two table
 * layouts, so the saving and loading branches must stay alike. A load works on a copy and replaces
 * the caller's state only once the whole file has been accepted.
 */
#include "gasverify/verify_result_file.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/saved_file_check.h"
#include "gasverify/verify_bench.h"
#include "platform/safe_file.h"

namespace gasverify {

namespace {

constexpr char kInfo[] = "INFO";
constexpr char kEtalon[] = "IETALON";
constexpr char kWindowSection[] = "Kalib";
// These three key lists are indexed by flow point, Qmax first, like the settings arrays they
// serve. Individual reference volumes add the place number, so place 3 at Qmax is "Max3".
const char* const kEtalonKeys[3] = {"Max", "Mid", "Min"};
const char* const kTestLenKeys[3] = {"TestLenMax", "TestLenMid", "TestLenMin"};
const char* const kRashodKeys[3] = {"RashodMax", "RashodMid", "RashodMin"};
// A table grown past this many rows by a file is not a verification's
// (a Qmin run keeps at most kMaxPacketRows packets per meter).
constexpr int kMaxTableRows = static_cast<int>(kMaxPacketRows) + 2;

// Row comes first, although Cell and SetCell take the column first: column 0 of row 3 has the key
// "3.0".
std::string CellKey(int row, int col) { return std::to_string(row) + "." + std::to_string(col); }

}  // namespace

// Rows that remain keep their text, added rows start with empty cells, and shrinking drops rows
// from the end.
void ResultTable::SetRowCount(int rows) {
  if (rows < 0) rows = 0;
  rows_.resize(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns_)));
}

// Outside the table a read gives an empty text and SetCell does nothing, so callers need no bounds
// checks of their own.
std::string ResultTable::Cell(int col, int row) const {
  if (row < 0 || col < 0 || row >= RowCount() || col >= columns_) return {};
  return rows_[row][col];
}

void ResultTable::SetCell(int col, int row, const std::string& text) {
  if (row < 0 || col < 0 || row >= RowCount() || col >= columns_) return;
  rows_[row][col] = text;
}

// The names are the section names in the file, and their order must follow the kGrid indexes:
// renaming one makes the loader miss that section in files already saved.
const char* ResultGridName(int index) {
  static const char* const kNames[kResultGrids] = {
      "StringGrid1",          "StringGridMax",        "StringGridMid",        "StringGridMin",
      "StringGridCorr",       "StringGridAddQmin",    "StringGridAddQmid",    "StringGridAddQmax",
      "StringGridPacketMin1", "StringGridPacketMin2", "StringGridPacketMin3", "StringGridPacketMin4",
      "StringGridPacketMin5", "StringGridPacketMin6", "StringGridPacketMin7"};
  return index >= 0 && index < kResultGrids ? kNames[index] : "";
}

// The default covers the packet tables, whose 7 columns match the cells of PacketRow.
int ResultGridColumns(int index) {
  switch (index) {
    case kGridPlaces: return 7;
    case kGridMax:
    case kGridMid:
    case kGridMin: return 5;
    case kGridCorr: return 3;
    case kGridAddQmin: return 18;
    case kGridAddQmid:
    case kGridAddQmax: return 11;
    default: return 7;
  }
}

// Row 0 is the header. The place tables get one row per place at once, while a packet table starts
// with the header alone and grows with its packets.
ResultState::ResultState() {
  for (int i = 0; i < kResultGrids; ++i)
    grids[i] = ResultTable(ResultGridColumns(i), i >= kGridPackets ? 1 : kBenchPlaces + 1);
}

void WriteGridCells(TFastIniFile& ini, const std::string& section, const TGridCells& grid) {
  for (int row = 1; row < grid.RowCount(); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) ini.WriteString(section, CellKey(row, col), grid.Cell(col, row));
}

// Rows the table already has are filled first, and a missing key or section empties the cell, so
// no earlier text survives. Then the table grows for as long as the file has a column 0 key for
// the next row. A packet table with keys "1.0" and "2.0" but no "3.0" ends with three rows, header
// included.
void ReadGridCells(const TFastIniFile& ini, const std::string& section, TGridCells& grid) {
  const TIniSection* s = ini.FindSection(section);
  auto read_row = [&](int row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      const TIniParam* p = s ? s->Find(CellKey(row, col)) : nullptr;
      grid.SetCell(col, row, p ? p->AsString() : std::string());
    }
  };
  for (int row = 1; row < grid.RowCount(); ++row) read_row(row);
  if (!s) return;
  // The first gap in column 0 ends the table, and the limit keeps a huge file from growing it
  // without end.
  for (int row = grid.RowCount(); row < kMaxTableRows && s->Find(CellKey(row, 0)); ++row) {
    grid.SetRowCount(row + 1);
    read_row(row);
  }
}

void WriteResultSettings(TFastIniFile& ini, const ResultSettings& settings) {
  PlaceSetup setup;
  setup.errors = settings.place_errors;
  setup.durations = settings.durations;
  setup.rampa = settings.rampa;
  WritePlaceFile(ini, setup);
  for (int i = 0; i < 14; ++i) ini.WriteString(kInfo, kResultInfoKeys[i], settings.info[i]);
  ini.WriteString(kInfo, "Rampa", settings.rampa);
  ini.WriteBool(kInfo, "Poverka", settings.verification);
  for (int place = 1; place <= kBenchPlaces; ++place)
    ini.WriteInteger(kWindowSection, "Polus" + std::to_string(place), settings.poles[place]);
  ini.WriteString(kInfo, "CntType", settings.cnt_type);
  ini.WriteFloat(kInfo, "QmaxValue", settings.qmax_value);
  for (int f = 0; f < 3; ++f) ini.WriteFloat(kInfo, kTestLenKeys[f], settings.test_len[f]);
  for (int f = 0; f < 3; ++f) ini.WriteFloat(kInfo, kRashodKeys[f], settings.rashod[f]);
  // The loader takes the individual mode from the presence of this section, not from a flag.
  if (settings.individual)
    for (int place = 1; place <= kBenchPlaces; ++place)
      for (int f = 0; f < 3; ++f)
        ini.WriteFloat(kEtalon, kEtalonKeys[f] + std::to_string(place), settings.etalon[f][place]);
}

// Everything is read into a copy, and settings changes only when no value was refused; on false it
// is untouched. What a missing key does differs: the info texts, the meter type and the poles keep
// their present values, while the rampa, test lengths, flows and reference volumes are cleared.
bool ReadResultSettings(const TFastIniFile& ini, ResultSettings& settings, foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  ResultSettings next = settings;
  PlaceSetup setup;
  setup.errors = next.place_errors;
  setup.durations = next.durations;
  setup.rampa = next.rampa;
  // The rampa in setup is not taken back from here; it comes from the INFO section below.
  if (ApplyPlaceFile(ini, setup, &check)) {
    next.place_errors = setup.errors;
    next.durations = setup.durations;
  }
  // A number present is taken whole and within its range, or refuses the file.
  auto decimal = [&](const char* section, const std::string& key, double& value, double min, double max) {
    // A missing key leaves value as it is, which is why the calls below set their default first.
    if (!ini.ValueExists(section, key)) return false;
    if (const auto read = check.IniDecimal(section, key, ini.ReadString(section, key, ""), min, max)) value = *read;
    return true;
  };
  for (int i = 0; i < 14; ++i) next.info[i] = ini.ReadString(kInfo, kResultInfoKeys[i], next.info[i]);
  next.rampa = ini.ReadString(kInfo, "Rampa", "");
  // A file without this key counts as a verification.
  if (ini.ValueExists(kInfo, "Poverka"))
    next.verification = check.IniFlag(kInfo, "Poverka", ini.ReadString(kInfo, "Poverka", "")).value_or(true);
  else
    next.verification = true;
  for (int place = 1; place <= kBenchPlaces; ++place) {
    // A meter has 1 to 255 poles.
    const std::string key = "Polus" + std::to_string(place);
    if (!ini.ValueExists(kWindowSection, key)) continue;
    if (const auto poles = check.IniInteger(kWindowSection, key, ini.ReadString(kWindowSection, key, ""), 1, 255))
      next.poles[place] = static_cast<int>(*poles);
  }
  next.cnt_type = ini.ReadString(kInfo, "CntType", next.cnt_type);
  next.qmax_value = 6.0;
  decimal(kInfo, "QmaxValue", next.qmax_value, kMinQmaxValue, kMaxQmaxValue);
  for (int f = 0; f < 3; ++f) {
    next.test_len[f] = 0;
    next.rashod[f] = 0;
    decimal(kInfo, kTestLenKeys[f], next.test_len[f], 0, kMaxTestSeconds);
    decimal(kInfo, kRashodKeys[f], next.rashod[f], 0, kMaxFlowLitresPerHour);
  }
  next.individual = ini.SectionExists(kEtalon);
  for (int place = 1; place <= kBenchPlaces; ++place)
    for (int f = 0; f < 3; ++f) {
      next.etalon[f][place] = 0;
      decimal(kEtalon, kEtalonKeys[f] + std::to_string(place), next.etalon[f][place], 0, kMaxReferenceVolume);
    }
  // The check gathers refusals from all the reads above, so one bad number rejects the settings as
  // a whole.
  if (!check.ok()) return false;
  settings = next;
  return true;
}

bool SaveResultFile(const std::string& path, const ResultState& state) {
  const ResultKind kind = KindOfResultFile(path);
  if (kind == ResultKind::kNone) return false;
  TFastIniFile ini(path, true);
  // Keys of the old file that are not written again stay.
  std::error_code ec;
  // A file that does not exist yet sets ec, so the merge is skipped and the save goes on.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size <= kMaxResultFileBytes * 64) {
    std::string old;
    if (sys::ReadWholeFile(path, kMaxResultFileBytes * 64, old)) ini.LoadFromBytes(old);
  }
  for (int i = 0; i < kResultGrids; ++i) {
    // One layout has a key per cell, the other stores rows; LoadResultBytes has to choose by the
    // same kind.
    if (kind == ResultKind::kKlb) WriteGridCells(ini, ResultGridName(i), state.grids[i]);
    else ini.SaveRows(ResultGridName(i), state.grids[i], 1);
  }
  WriteResultSettings(ini, state.settings);
  return ini.Save();
}

// The extension and then the mode are checked before any table is read. A file with individual
// reference volumes loads only in the individual mode, and one without them only outside it. The
// error text is set for kDamaged alone.
LoadOutcome LoadResultBytes(ResultKind kind, std::string_view bytes, bool individual, ResultState& state,
                            std::string* error, const std::string& path) {
  if (kind == ResultKind::kNone) return LoadOutcome::kUnknownExtension;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  const bool etalon = ini.SectionExists(kEtalon);
  if (etalon && !individual) return LoadOutcome::kOnlyIndividual;
  if (!etalon && individual) return LoadOutcome::kNotIndividual;
  // Read into a copy: a damaged number leaves what the window shows.
  ResultState next = state;
  for (int i = 0; i < kResultGrids; ++i) {
    ResultTable& table = next.grids[i];
    // Starting from a fresh table drops the rows of the previous state, which matters most for
    // packet tables that had grown longer.
    table = ResultTable(ResultGridColumns(i), i >= kGridPackets ? 1 : kBenchPlaces + 1);
    if (kind == ResultKind::kKlb) {
      ReadGridCells(ini, ResultGridName(i), table);
    } else {
      const TIniSection* s = ini.FindSection(ResultGridName(i));
      // Rows beyond what a verification keeps are not taken.
      if (s && s->Count() <= kMaxTableRows) ini.LoadRows(ResultGridName(i), table, 1);
    }
  }
  foundation::SavedFileCheck check(path, bytes);
  const bool read = ReadResultSettings(ini, next.settings, &check);
  ini.LoadFromBytes("");
  if (!read) {
    if (error) *error = check.error();
    return LoadOutcome::kDamaged;
  }
  state = std::move(next);
  return LoadOutcome::kLoaded;
}

LoadOutcome LoadResultFile(const std::string& path, bool individual, ResultState& state, std::string* error) {
  const ResultKind kind = KindOfResultFile(path);
  if (kind == ResultKind::kNone) return LoadOutcome::kUnknownExtension;
  std::error_code ec;
  // The size is checked before reading, so an oversized file is turned away without being loaded
  // into memory.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxResultFileBytes * 64) return LoadOutcome::kUnreadable;
  std::string bytes;
  if (!sys::ReadWholeFile(path, kMaxResultFileBytes * 64, bytes)) return LoadOutcome::kUnreadable;
  return LoadResultBytes(kind, bytes, individual, state, error, path);
}

void BenchToTables(const VerifyBench& bench, ResultState& state) {
  auto& g = state.grids;
  for (int row = 1; row <= kBenchPlaces; ++row) {
    const BenchRow& r = bench.Row(row);
    g[kGridPlaces].SetCell(0, row, std::to_string(row));
    g[kGridPlaces].SetCell(1, row, r.serial_text);
    g[kGridPlaces].SetCell(2, row, r.temperature);
    g[kGridPlaces].SetCell(3, row, r.volume);
    for (int i = 0; i < 3; ++i) g[kGridPlaces].SetCell(4 + i, row, r.shown_corrections[i]);
    for (int f = 0; f < 3; ++f)
      for (int c = 0; c < 5; ++c) g[kGridMax + f].SetCell(c, row, r.result[f][c]);
    for (int i = 0; i < 3; ++i) g[kGridCorr].SetCell(i, row, r.corrections[i]);
    g[kGridAddQmin].SetCell(0, row, std::to_string(row));
    for (int c = 1; c < 18; ++c) g[kGridAddQmin].SetCell(c, row, r.qmin_detail[c]);
    for (int f = 0; f < 2; ++f) {
      // The detail tables are not numbered in flow order as the result tables are, so kGridMax + f
      // has no counterpart here. Qmin has its own detail table above.
      ResultTable& detail = g[f == kQmax ? kGridAddQmax : kGridAddQmid];
      detail.SetCell(0, row, std::to_string(row));
      for (int c = 1; c < 11; ++c) detail.SetCell(c, row, r.detail[f][c]);
    }
    ResultTable& packets = g[kGridPackets + row - 1];
    // One more row than packets, for the header: 3 packets need 4 rows. Setting the count also
    // cuts rows left from a longer list.
    packets.SetRowCount(static_cast<int>(r.packet_rows.size()) + 1);
    for (size_t i = 0; i < r.packet_rows.size(); ++i)
      for (int c = 0; c < 7; ++c) packets.SetCell(c, static_cast<int>(i) + 1, r.packet_rows[i][c]);
  }
}

void TablesToBench(const ResultState& state, VerifyBench& bench) {
  const auto& g = state.grids;
  for (int row = 1; row <= kBenchPlaces; ++row) {
    BenchRow& r = bench.Row(row);
    // Clearing the whole row also drops the packet heads, the route and the codes behind the
    // corrections, none of which the tables hold. The loaded corrections therefore rest on no
    // known basis.
    r = BenchRow{};
    r.serial_text = g[kGridPlaces].Cell(1, row);
    const auto serial = SerialFromText(r.serial_text);
    // A text that is no serial leaves 0, which marks the row as free even though its other cells
    // are still filled.
    r.serial = serial ? *serial : 0;
    r.temperature = g[kGridPlaces].Cell(2, row);
    r.volume = g[kGridPlaces].Cell(3, row);
    for (int i = 0; i < 3; ++i) r.shown_corrections[i] = g[kGridPlaces].Cell(4 + i, row);
    for (int f = 0; f < 3; ++f) {
      for (int c = 0; c < 5; ++c) r.result[f][c] = g[kGridMax + f].Cell(c, row);
      // The file keeps no finished flag; a point counts as finished when it has both a volume
      // (column 3) and an error (column 4).
      r.finished[f] = !r.result[f][3].empty() && !r.result[f][4].empty();
    }
    for (int i = 0; i < 3; ++i) r.corrections[i] = g[kGridCorr].Cell(i, row);
    for (int c = 1; c < 18; ++c) r.qmin_detail[c] = g[kGridAddQmin].Cell(c, row);
    for (int f = 0; f < 2; ++f) {
      const ResultTable& detail = g[f == kQmax ? kGridAddQmax : kGridAddQmid];
      for (int c = 1; c < 11; ++c) r.detail[f][c] = detail.Cell(c, row);
    }
    const ResultTable& packets = g[kGridPackets + row - 1];
    r.packet_rows.clear();
    r.packet_attention = false;
    for (int i = 1; i < packets.RowCount() && r.packet_rows.size() < kMaxPacketRows; ++i) {
      PacketRow line;
      for (int c = 0; c < 7; ++c) line[c] = packets.Cell(c, i);
      // The attention mark is not stored either, so it is found again from the notes: one marked
      // packet is enough.
      r.packet_attention = r.packet_attention || line[6] == "Внимание!";
      r.packet_rows.push_back(std::move(line));
    }
    if (row >= 1 && row <= kBenchPlaces) bench.SetPoles(row, state.settings.poles[row]);
  }
}

// Gives the first free number from 1 up: with 1.klf and 2.klf present it returns 3.klf. Nothing is
// created, so a second call before the save gives the same name.
std::string NextAutoSaveName(const std::string& folder) {
  for (int n = 1;; ++n) {
    const std::string name = folder + "/" + std::to_string(n) + ".klf";
    std::error_code ec;
    // A lookup that fails counts as taken, and the limit below then ends the search.
    if (!std::filesystem::exists(name, ec) && !ec) return name;
    if (n > 1000000) return name;  // a folder this full is no day's saves
  }
}

}  // namespace gasverify
