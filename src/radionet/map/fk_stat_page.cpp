/*
 * Turns a statistics page in XML into table rows and map tile records, in two stages. ReadDoutPage
 * or ReadDoutPageBytes checks the size, decodes the bytes and builds a node tree without touching
 * the map; ApplyDoutPage then checks the root, logs what it finds and lets DoutReader read the
 * devices. A DoutPage links the stages and carries either the tree or the reason why there is
 * none. DoutReader writes each row into the tables as text first and updates tiles from those
 * cells, so the column order and the tile updates depend on each other.
 */
#include "radionet/map/fk_stat_page.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/convert_error.h"
#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"
#include "radionet/map/map_model.h"

namespace radionet {

namespace {

// A reading error inside the devices (a missing attribute, a node without
// one text): ends the reading of the devices.
class DoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A node of the page: an element with its attributes in document order and
// its children, or a text, or another node (a comment).
struct DoutNode {
  // kOther covers comments and processing instructions. They stay in the tree and take up a place
  // among the children, which matters where a value's position decides its column.
  enum Kind { kElement, kText, kOther } kind = kElement;
  std::string name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<DoutNode>> children;

  bool IsElement(std::string_view n) const { return kind == kElement && name == n; }
  // One child, and that a text.
  bool IsTextElement() const { return kind == kElement && children.size() == 1 && children[0]->kind == kText; }
  // The text of a text element; "" for an element without children; any
  // other node has no text of its own.
  std::string Text() const {
    if (kind == kText) return text;
    if (children.empty()) return std::string();
    if (IsTextElement()) return children[0]->text;
    // Reached by an element with several children or a single one that is not a text. Inside the
    // devices the exception ends the reading in ParseDevices.
    throw DoutError("узел " + name + " не содержит одного текста");
  }
  // Null means the attribute is absent, which differs from an empty value. The pointer leads into
  // this node and lasts no longer than the tree.
  const std::string* Attribute(std::string_view n) const {
    for (const auto& a : attributes)
      if (a.first == n) return &a.second;
    return nullptr;
  }
  // An attribute read as text: an error when the element lacks it.
  std::string AttributeText(std::string_view n) const {
    if (const std::string* v = Attribute(n)) return *v;
    throw DoutError("нет атрибута " + std::string(n) + " у узла " + name);
  }
  // Looks at direct children only, and the first match wins.
  const DoutNode* FirstChild(std::string_view n) const {
    for (const auto& c : children)
      if (c->IsElement(n)) return c.get();
    return nullptr;
  }
  std::string NodeName() const {
    if (kind == kElement) return name;
    // A processing instruction is shown as #comment too, since it shares kOther with comments.
    return kind == kText ? "#text" : "#comment";
  }
};

std::string DoutUtf8(const QString& s) { return s.toStdString(); }

// The page's bytes as UTF-8: valid UTF-8 stays, anything else is code page
// 1251.
QString DoutDecodePage(std::string_view bytes) {
  // The bytes alone decide the encoding; what the page's XML declaration names plays no part in
  // this choice.
  if (cp::IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const std::string utf8 = cp::Cp1251ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Builds the node tree; the error text when the page is not well-formed.
std::unique_ptr<DoutNode> DoutReadTree(const QString& page, std::string& error) {
  QXmlStreamReader xml(page);
  // Names are then kept as written, prefix included, and a prefix without a declaration is no
  // error.
  xml.setNamespaceProcessing(false);
  std::unique_ptr<DoutNode> root;
  // The elements not yet closed, innermost last. The raw pointers stay good while the owning
  // unique_ptrs move, because the nodes themselves stay where they are.
  std::vector<DoutNode*> open;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Limits the depth of the tree, which is also freed recursively, one nested destructor call
      // per level.
      if (static_cast<int>(open.size()) >= kDoutMaxDepth) {
        error = "Слишком глубокая вложенность узлов (строка " + std::to_string(xml.lineNumber()) + ")";
        return nullptr;
      }
      auto node = std::make_unique<DoutNode>();
      node->name = DoutUtf8(xml.qualifiedName().toString());
      for (const QXmlStreamAttribute& a : xml.attributes())
        node->attributes.emplace_back(DoutUtf8(a.qualifiedName().toString()), DoutUtf8(a.value().toString()));
      // Taken before `node` is moved into the tree, since the move leaves it empty.
      DoutNode* raw = node.get();
      if (open.empty()) root = std::move(node);
      else open.back()->children.push_back(std::move(node));
      open.push_back(raw);
    } else if (token == QXmlStreamReader::EndElement) {
      if (!open.empty()) open.pop_back();
    } else if (token == QXmlStreamReader::Characters) {
      // Blank texts between elements are not nodes (as the reader of the
      // page's first users ignored them).
      if (open.empty() || xml.isWhitespace()) continue;
      DoutNode* parent = open.back();
      // The reader may deliver one text in several pieces, for instance around a CDATA section.
      // Joining them keeps a single text child, which IsTextElement requires; a comment between
      // two pieces still separates them.
      if (!parent->children.empty() && parent->children.back()->kind == DoutNode::kText) {
        parent->children.back()->text += DoutUtf8(xml.text().toString());
      } else {
        auto text = std::make_unique<DoutNode>();
        text->kind = DoutNode::kText;
        text->text = DoutUtf8(xml.text().toString());
        parent->children.push_back(std::move(text));
      }
    } else if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction) {
      // Comments before or after the root have no parent node and are dropped.
      if (open.empty()) continue;
      auto other = std::make_unique<DoutNode>();
      other->kind = DoutNode::kOther;
      open.back()->children.push_back(std::move(other));
    }
  }
  // An error can come late in the page. The part already read is then discarded, so a broken page
  // is not applied in part.
  if (xml.hasError()) {
    error = DoutUtf8(xml.errorString()) + " (строка " + std::to_string(xml.lineNumber()) + ", позиция " +
            std::to_string(xml.columnNumber()) + ")";
    return nullptr;
  }
  if (!root) error = "В файле нет корневого узла";
  return root;
}

// A text shorter than `head` gives a shorter piece and so compares unequal.
bool DoutStartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Characters from the 1-based position `from` on (a code page 1251
// character each, as the page's texts count them); "" past the end.
std::string DoutCharsFrom(const std::string& utf8, size_t from, size_t count = std::string::npos) {
  // In UTF-8 a Cyrillic letter takes two bytes, so cutting there could split one; in code page
  // 1251 it is one byte. From position 2, seven characters of "[1234567]" give "1234567".
  const std::string bytes = cp::Utf8ToCp1251(utf8);
  if (from < 1 || from > bytes.size()) return std::string();
  return cp::Cp1251ToUtf8(std::string_view(bytes).substr(from - 1, count));
}

// The page's numbers as the server writes them: the number at the start of
// a cell (blanks, a sign, digits; what follows is the cell's unit or text),
// 0 when there is none; beyond 32 bits it is brought to the nearer end.
int DoutDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // The value stops at 2147483648, one past the largest int, so a long run of digits cannot
  // overflow and a negative number can still reach INT32_MIN. "-12 dB" gives -12 and "abc" gives
  // 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  return static_cast<int>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}
float DoutFloat(std::string_view text) {
  // A view need not end with a NUL, which a C string must, so the text is copied, up to its first
  // NUL if it has one.
  const std::string copy(text.substr(0, text.find('\0')));
  return static_cast<float>(foundation::CStrtod(copy.c_str(), nullptr));
}

BLOCK_ID DoutBlockId(const std::string& text) {
  BLOCK_ID id;
  radio::ParseBlockIdDigits(id, text.c_str());
  return id;
}

// "a/b/c": the parts in order; a missing part is absent.
std::vector<std::string> DoutSlashParts(const std::string& text) {
  // "12/3/" gives three parts, the last one empty; "12" gives one, and so does an empty text.
  // Callers must check the size before they use a part.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Serves the reading of one page. It keeps references to the map and the tables, which must
// outlive it, while `label_` carries the current device's label from ParseDevices to the rows that
// StartRow begins.
class DoutReader {
 public:
  DoutReader(DoutMap& map, MapTables& tables, const QDateTime& now) : map_(map), tables_(tables), now_(now) {}

  bool ParseDevices(const DoutNode& devices);

 private:
  int StartRow(int table);
  void SetCell(int table, int column, int row, const std::string& text);
  std::string ValueText(const DoutNode& value) const;
  void ReadRow(int kind, const DoutNode& row);
  void ReadRetransmissionTable(const DoutNode& sdevice);
  void ReadChannel(const DoutNode& cs2);
  void ReadChannelAddress(const DoutNode& cs);
  void UpdateTdveTile(int row);
  void UpdateBlockTile(int row);
  void UpdateRetransmitterTile(int row);
  int FindOrAddById(BLOCK_ID id);
  // Refers to the live cell, not a copy; a position outside the table reads as an empty text.
  const std::string& Cell(int table, int column, int row) const { return tables_[table].Cell(column, row); }

  DoutMap& map_;
  MapTables& tables_;
  QDateTime now_;
  // Ends up as type and address, so a device with the address 1 is labelled "GPNR:1" in its rows.
  std::string label_;
};

// Begins the next row and returns its index. Row 0 holds the headings, so the counter is raised
// first and data starts at row 1. A row left from an earlier page is blanked and reused, and the
// table grows only when the counter passes its end.
int DoutReader::StartRow(int table) {
  MapTable& t = tables_[table];
  const int r = ++t.row_counter;
  // The width comes from the heading row, so ResetTables must have run before the first row is
  // started.
  const int columns = t.ColumnCount();
  if (t.RowCount() < r + 1) {
    // Cells and colours grow together, so that one row index serves both.
    t.cells.resize(static_cast<size_t>(r) + 1, std::vector<std::string>(static_cast<size_t>(columns)));
    t.row_colors.resize(static_cast<size_t>(r) + 1, 0);
  }
  t.cells[static_cast<size_t>(r)].assign(static_cast<size_t>(columns), std::string());
  t.row_colors[static_cast<size_t>(r)] = 0;
  // A retransmitter row takes column 0 from the page's first value instead of the counter. In the
  // TDV-E and channel tables column 1 belongs to the page's data, so they get no device label.
  if (table != kTableRetransmitters) SetCell(table, 0, r, std::to_string(r));
  if (table == kTableBlocks || table == kTableRetransmitters || table == kTableUnknown) SetCell(table, 1, r, label_);
  return r;
}

void DoutReader::SetCell(int table, int column, int row, const std::string& text) {
  MapTable& t = tables_[table];
  // Writes outside the table are dropped, and callers need no check of their own.
  if (row < 0 || row >= t.RowCount() || column < 0 || column >= t.ColumnCount()) return;
  t.cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
}

// The first child decides how a value is read. A text must be the only child, or Text throws;
// otherwise the sval children with a text are joined, so the two texts a and b give "a&b".
std::string DoutReader::ValueText(const DoutNode& value) const {
  if (value.children.empty()) return std::string();
  if (value.children[0]->kind == DoutNode::kText) return value.Text();
  std::string joined;
  bool first = true;
  for (const auto& c : value.children) {
    if (!c->IsElement("sval") || !c->IsTextElement()) continue;
    if (!first) joined += "&";
    joined += c->Text();
    first = false;
  }
  return joined;
}

// Fills one table row by the positions of the values and then updates the tile it describes.
// `kind` is an index into kTables, so the caller must keep it between 0 and 3.
void DoutReader::ReadRow(int kind, const DoutNode& row) {
  static constexpr int kTables[4] = {kTableTdve, kTableBlocks, kTableRetransmitters, kTableUnknown};
  const int table = kTables[kind];
  const int r = StartRow(table);
  for (size_t i = 0; i < row.children.size(); ++i) {
    const DoutNode& child = *row.children[i];
    if (!child.IsElement("value")) continue;
    const std::string text = ValueText(child);
    // An empty value leaves the blank cell that StartRow made but still uses up its position, so
    // the values after it keep their columns.
    if (text.empty()) continue;
    const int pos = static_cast<int>(i);
    switch (kind) {
      case 0:
        // Column 0 holds the row number, so positions 0 to 7 go to columns 1 to 8.
        if (pos <= 7) SetCell(table, pos + 1, r, text);
        break;
      case 1:
      case 3:
        // Columns 0 and 1 are already filled with the row number and the device label. Position 4
        // thus lands in column 6, the SNR, which is the value tested for the row colour.
        if (pos <= 6) SetCell(table, pos + 2, r, text);
        if (kind == 1 && pos == 4 && DoutFloat(text) < 3.0f) tables_[table].row_colors[static_cast<size_t>(r)] = kLowSnrRowColor;
        break;
      case 2:
        // Column 1 holds the device label, so position 0 goes to column 0, position 1 to column 2
        // and positions 2 to 8 to columns 3 to 9. An identifier written as "[1234567]" is stored
        // without its brackets.
        if (pos == 0) SetCell(table, 0, r, text);
        else if (pos == 1) SetCell(table, 2, r, DoutStartsWith(text, "[") ? DoutCharsFrom(text, 2, 7) : text);
        else if (pos <= 8) SetCell(table, pos + 1, r, text);
        break;
    }
  }
  // Runs after the whole row is stored, because the update methods read the cells back. Rows of
  // kind 3, the unknown blocks, change no tile.
  if (kind == 0) UpdateTdveTile(r);
  else if (kind == 1) UpdateBlockTile(r);
  else if (kind == 2) UpdateRetransmitterTile(r);
}

// A new tile gets only its identifier here; each caller sets the device type itself.
int DoutReader::FindOrAddById(BLOCK_ID id) {
  int tile = map_.FindTileById(id);
  if (tile < 0) {
    tile = map_.AddTile();
    map_.SetBlockId(tile, id);
  }
  return tile;
}

void DoutReader::UpdateTdveTile(int r) {
  const int number = DoutDecimal(Cell(kTableTdve, 1, r));
  int tile = map_.FindTdveTile(static_cast<uint8_t>(number));
  // A TDV-E tile is found by its number, not by a block identifier, so a new one gets its kind and
  // number at once and later rows can find it.
  if (tile < 0) {
    tile = map_.AddTile();
    map_.SetDeviceType(tile, kKindTdve);
    map_.SetMasterIndex(tile, static_cast<uint8_t>(number));
  }
  RadioBlockRecord& rec = map_.Tile(tile);
  rec.Version = static_cast<uint8_t>(DoutDecimal(Cell(kTableTdve, 3, r)));
  rec.Adr = static_cast<uint8_t>(DoutDecimal(Cell(kTableTdve, 2, r)));
  rec.MasterState = CutText(Cell(kTableTdve, 4, r), 31);
  rec.Vcc = DoutFloat(Cell(kTableTdve, 5, r));
  rec.Noise = DoutFloat(Cell(kTableTdve, 8, r));
  // "120/3/0" gives 120 packets, 3 CRC errors and 0 overloads. With fewer parts the remaining
  // fields keep their earlier values.
  const std::vector<std::string> packets = DoutSlashParts(Cell(kTableTdve, 7, r));
  int32_t* packet_fields[3] = {&rec.PacketCnt, &rec.ErrorCrcCnt, &rec.OverloadCnt};
  for (size_t i = 0; i < 3 && i < packets.size(); ++i) *packet_fields[i] = DoutDecimal(packets[i]);
  // Column 6 is split the same way into exchanges and their errors.
  const std::vector<std::string> exchanges = DoutSlashParts(Cell(kTableTdve, 6, r));
  int32_t* exchange_fields[2] = {&rec.ExchangeCnt, &rec.ErrorExchangeCnt};
  for (size_t i = 0; i < 2 && i < exchanges.size(); ++i) *exchange_fields[i] = DoutDecimal(exchanges[i]);
  map_.UpdateHint(tile);
}

void DoutReader::UpdateBlockTile(int r) {
  const BLOCK_ID id = DoutBlockId(Cell(kTableBlocks, 2, r));
  // A row without a usable identifier stays in the table but must not create or change a tile.
  if (id.Value() == 0) return;
  const int tile = FindOrAddById(id);
  RadioBlockRecord& rec = map_.Tile(tile);
  rec.Snr = DoutFloat(Cell(kTableBlocks, 6, r));
  // The number at the start of the best receiver cell is the TDV-E number. In a joined list such
  // as "3&1" reading stops at the "&", so the first entry, 3, is taken.
  const uint8_t master = static_cast<uint8_t>(DoutDecimal(Cell(kTableBlocks, 5, r)));
  map_.SetMasterIndex(tile, master);
  // Any other type text, an empty one included, makes the tile a kKindTdvk.
  map_.SetDeviceType(tile, Cell(kTableBlocks, 3, r) == "Ирбас-УВ" ? kKindIrbas : kKindTdvk);
  // Passes the full cell texts, with the "&" joins made by ValueText, rather than the single
  // numbers read above.
  SetReceivers(map_.Tile(tile).Receivers, Cell(kTableBlocks, 5, r), Cell(kTableBlocks, 4, r),
               Cell(kTableBlocks, 7, r), Cell(kTableBlocks, 8, r), now_);
  map_.UpdateHint(tile);
  // A block can name a TDV-E that has no tile yet. One is added with just its kind and number,
  // which a later TDV-E row can fill in.
  if (map_.FindTdveTile(master) < 0) {
    const int tdve = map_.AddTile();
    map_.SetDeviceType(tdve, kKindTdve);
    map_.SetMasterIndex(tdve, master);
    map_.UpdateHint(tdve);
  }
}

void DoutReader::UpdateRetransmitterTile(int r) {
  const BLOCK_ID id = DoutBlockId(Cell(kTableRetransmitters, 2, r));
  if (id.Value() == 0) return;
  const int tile = FindOrAddById(id);
  {
    RadioBlockRecord& rec = map_.Tile(tile);
    rec.RtrLevelText = CutText(Cell(kTableRetransmitters, 5, r), 127);
    rec.Snr = DoutFloat(Cell(kTableRetransmitters, 6, r));
    rec.RtrLastTime = ParseDoutTime(Cell(kTableRetransmitters, 7, r), now_);
    rec.Version = static_cast<uint8_t>(DoutDecimal(Cell(kTableRetransmitters, 3, r)));
  }
  // The zone is set through the map instead of in the record. The record is fetched again
  // afterwards, so no reference to it is held across the call.
  map_.SetZona(tile, static_cast<uint8_t>(DoutDecimal(Cell(kTableRetransmitters, 4, r))));
  {
    RadioBlockRecord& rec = map_.Tile(tile);
    // Read as a whole number, unlike the noise of a TDV-E: "-97.5" gives -97.
    rec.Noise = static_cast<float>(DoutDecimal(Cell(kTableRetransmitters, 8, r)));
    rec.RtrStatus = CutText(Cell(kTableRetransmitters, 9, r), 63);
  }
  map_.SetDeviceType(tile, kKindRetransmitter);
  map_.UpdateHint(tile);
}

// Reads the table of one retransmitter, whose identifier stands in the title itself. The tile is
// created when the map does not have it yet, so the table may come before or without a row in the
// retransmitter list.
void DoutReader::ReadRetransmissionTable(const DoutNode& sdevice) {
  static const std::string kHead = "Таблица ретрансляции блока";
  const std::string descr = sdevice.AttributeText("descr");
  // 1-based: the title, one more character, then the digits (after a "[").
  const size_t head_chars = cp::Utf8ToCp1251(kHead).size();
  const bool bracket = DoutCharsFrom(descr, head_chars + 2, 1) == "[";
  const BLOCK_ID id = DoutBlockId(DoutCharsFrom(descr, head_chars + (bracket ? 3 : 2)));
  map_.Line("Ретранслятор ID=" + radio::BlockIdToText(id));
  const int tile = FindOrAddById(id);
  map_.SetDeviceType(tile, kKindRetransmitter);
  // Cleared first, so the tile shows this page's table and does not gather entries from earlier
  // pages.
  map_.Tile(tile).RtrTable.Clear();
  FK_RTR_ENTRY entry;
  for (const auto& row : sdevice.children) {
    if (!row->IsElement("row")) continue;
    for (size_t i = 0; i < row->children.size(); ++i) {
      const DoutNode& value = *row->children[i];
      if (!value.IsElement("value")) continue;
      const std::string text = ValueText(value);
      if (text.empty()) continue;
      if (i == 0) {
        map_.Line("  ID=" + text);
        entry.Id = DoutBlockId(text);
      } else if (i == 1) {
        map_.Line("  Зона=" + text);
        entry.Zona = static_cast<uint8_t>(DoutDecimal(text));
      } else if (i == 2) {
        // The level completes the entry: a row whose third child gives no text adds nothing to the
        // table.
        map_.Line("  Уровень(dB)=" + text);
        entry.Level = DoutFloat(text);
        map_.Tile(tile).RtrTable.Add(entry);
      }
    }
  }
  map_.UpdateHint(tile);
}

// Stores a named channel in the channel table, then attaches it to the tile that its name points
// to.
void DoutReader::ReadChannel(const DoutNode& cs2) {
  const int r = StartRow(kTableChannels);
  static const std::pair<const char*, int> kColumns[] = {{"name", 1}, {"type", 2}, {"active", 3}, {"state", 4},
                                                         {"val", 5},  {"sc", 6},   {"rem", 7}};
  // Columns are found by attribute name, so the order in the page does not matter and unknown
  // attributes are skipped.
  for (const auto& a : cs2.attributes)
    for (const auto& c : kColumns)
      if (a.first == c.first) SetCell(kTableChannels, c.second, r, a.second);
  const std::string& name = Cell(kTableChannels, 1, r);
  int tile = -1;
  std::string channel;
  // The prefix tells which device the channel belongs to and where the parts start. In
  // "radio_1234567_T" the identifier begins at position 7 and the channel name "T" at position 15.
  if (DoutStartsWith(name, "radio_")) {
    tile = map_.FindTileById(DoutBlockId(DoutCharsFrom(name, 7)));
    channel = DoutCharsFrom(name, 15);
  } else if (DoutStartsWith(name, "repeater_")) {
    // This prefix is three characters longer than "radio_", and both positions move by three.
    tile = map_.FindTileById(DoutBlockId(DoutCharsFrom(name, 10)));
    channel = DoutCharsFrom(name, 18);
  } else if (DoutStartsWith(name, "_tdve_A")) {
    // A TDV-E is found by its address here, not by its number. The positions fit a two-digit
    // address: "_tdve_A05_Noise" gives address 5 and channel "Noise".
    tile = map_.FindTdveTileByAddress(static_cast<uint8_t>(DoutDecimal(DoutCharsFrom(name, 8))));
    channel = DoutCharsFrom(name, 11);
  }
  // A channel without a tile stays in the table; no tile is added for it.
  if (tile < 0) return;
  CS_INFO info;
  info.Name = CutText(channel, 31);
  info.Type = CutText(Cell(kTableChannels, 2, r), 31);
  info.Value = CutText(Cell(kTableChannels, 5, r), 31);
  info.Remark = CutText(Cell(kTableChannels, 7, r), 63);
  info.Active = static_cast<uint8_t>(DoutDecimal(Cell(kTableChannels, 3, r)));
  info.State = static_cast<uint8_t>(DoutDecimal(Cell(kTableChannels, 4, r)));
  info.Sc = DoutDecimal(Cell(kTableChannels, 6, r));
  map_.Tile(tile).Channels.AddOrReplace(info);
  map_.UpdateColor(tile);
}

void DoutReader::ReadChannelAddress(const DoutNode& cs) {
  const int r = StartRow(kTableChannels);
  for (const auto& a : cs.attributes) {
    // a1 overwrites the cell while the other parts append to it, so the address comes out right
    // only when the attributes stand in order with a1 first.
    if (a.first == "a1") SetCell(kTableChannels, 1, r, a.second);
    else if (a.first == "a2" || a.first == "a3" || a.first == "a4")
      SetCell(kTableChannels, 1, r, Cell(kTableChannels, 1, r) + "." + a.second);
    else if (a.first == "type") SetCell(kTableChannels, 2, r, a.second);
    else if (a.first == "state") SetCell(kTableChannels, 4, r, a.second);
    else if (a.first == "val") SetCell(kTableChannels, 5, r, a.second);
    else if (a.first == "sc") SetCell(kTableChannels, 6, r, a.second);
    else if (a.first == "rem") SetCell(kTableChannels, 7, r, a.second);
  }
}

// The table kind a title begins with; -1 for none.
int DoutKindOfTitle(const std::string& title) {
  // Kinds 0 to 3 must keep the order of kTables in ReadRow; kind 4 is the table of a single
  // retransmitter. Only the beginning of a title is compared, so text after it does not matter.
  static const std::pair<const char*, int> kTitles[] = {{"Список подустройств", 0},
                                                        {"Информация радиоблоков", 1},
                                                        {"Ретрансляторы", 2},
                                                        {"Неизвестные радиоблоки", 3},
                                                        {"Таблица ретрансляции", 4}};
  for (const auto& t : kTitles)
    if (DoutStartsWith(title, t.first)) return t.second;
  return -1;
}

// Walks the devices and sends each table and channel to its reading method. The result is false
// only when a GPNR device has no sdevices element. An exception is reported, yet the result stays
// true and the rows read before it remain in the tables and on the map.
bool DoutReader::ParseDevices(const DoutNode& devices) {
  try {
    int device_count = 0;
    for (const auto& d : devices.children)
      if (d->kind == DoutNode::kElement) ++device_count;
    map_.Line("Узлов в devices:" + std::to_string(device_count));
    // Only the counters go back to 0. Old rows are blanked one at a time as StartRow reaches them.
    for (MapTable& t : tables_.tables) t.row_counter = 0;
    int i = 0;
    for (const auto& device_node : devices.children) {
      if (device_node->kind != DoutNode::kElement) continue;
      const DoutNode& device = *device_node;
      label_ = device.name;
      map_.Line(std::to_string(i++) + "." + device.name);
      label_ = device.AttributeText("type");
      // Other device types are logged and skipped, so only a GPNR device needs an address.
      if (label_ != "GPNR") {
        map_.Line(" Тип:" + label_);
        continue;
      }
      label_ += ":" + device.AttributeText("addr");
      map_.Line(" Тип:" + label_);
      const DoutNode* sdevices = device.FirstChild("sdevices");
      // Ends the whole reading, including the devices that would follow.
      if (!sdevices) {
        map_.Report("Не найден описатель sdevices...");
        return false;
      }
      for (const auto& sdevice : sdevices->children) {
        if (!sdevice->IsElement("sdevice")) continue;
        map_.Line("sdevice:" + sdevice->name);
        std::string title;
        int kind = -1;
        bool has_idx = false;
        for (const auto& a : sdevice->attributes) {
          if (a.first == "descr") title = a.second;
          else if (a.first == "idx") {
            has_idx = true;
            kind = DoutDecimal(a.second);
          }
        }
        // An idx attribute outranks the title, which is consulted only when idx is absent.
        if (!has_idx) kind = DoutKindOfTitle(title);
        map_.Line(title);
        // Kinds 0 to 3 are plain row tables. For any higher kind the title must also begin with
        // the retransmission table's full heading, because the identifier is cut out of the text
        // behind it.
        if (kind >= 0 && kind <= 3) {
          for (const auto& row : sdevice->children)
            if (row->IsElement("row")) ReadRow(kind, *row);
        } else if (kind >= 4 && DoutStartsWith(sdevice->AttributeText("descr"), "Таблица ретрансляции блока")) {
          ReadRetransmissionTable(*sdevice);
        }
      }
      // Channels come after the device's tables because ReadChannel only searches for tiles; the
      // rows above may have just added the ones it needs.
      for (const auto& c : device.children) {
        if (c->IsElement("cs2")) ReadChannel(*c);
        else if (c->IsElement("cs")) ReadChannelAddress(*c);
      }
    }
  } catch (const std::exception&) {
    map_.Line("При анализе файла произошла ошибка...");
    map_.Box("Ошибка чтения файла Dout.xml...");
  }
  return true;
}

}  // namespace

// The heading row sets the width for the whole table.
int MapTable::ColumnCount() const { return cells.empty() ? 0 : static_cast<int>(cells[0].size()); }

// A position outside the table gives a shared empty text, so the update methods can read any
// column without checking first.
const std::string& MapTable::Cell(int column, int row) const {
  static const std::string kEmpty;
  if (row < 0 || row >= RowCount() || column < 0) return kEmpty;
  const auto& cells_of_row = cells[static_cast<size_t>(row)];
  return static_cast<size_t>(column) < cells_of_row.size() ? cells_of_row[static_cast<size_t>(column)] : kEmpty;
}

// A heading's place in its list is the column number used by ReadRow, the update methods and the
// channel methods. Inserting or moving a column means changing those numbers as well.
const std::vector<std::pair<std::string, int>>& MapTableColumns(int table) {
  static const std::vector<std::pair<std::string, int>> kTdve = {
      {"№пп", 48},        {"Номер ТДВ-Э", 67},    {"Адрес", 61},
      {"Версия ПО", 57},  {"Состояние", 78},      {"VCC", 77},
      {"Обменов/ошибок", 91}, {"Пакетов/Ошибок CRC/Переполнений", 205}, {"Шум", 189}};
  static const std::vector<std::pair<std::string, int>> kBlocks = {
      {"№пп", 48},   {"ТДВ-Э", 77},           {"Блок", 82},
      {"Тип", 93},   {"Уровень MAX/AVG/MIN/LAST", 200}, {"Лучший приемник", 119},
      {"SNR, дБ", 81}, {"Время посл.", 107},  {"Пакетов", 60}};
  static const std::vector<std::pair<std::string, int>> kRetransmitters = {
      {"№пп", 48},  {"ТДВ-Э", 77},   {"Номер", 82},   {"Версия ПО", 93},
      {"Зона", 66}, {"Уровень MAX/AVG/MIN/LAST", 191}, {"SNR, дБ", 81},
      {"Время посл.", 107}, {"Шум", 60}, {"Cтатус", 48}};
  static const std::vector<std::pair<std::string, int>> kChannels = {
      {"№пп", 48},       {"Имя", 228},      {"Тип", 82}, {"Активность", 74},
      {"Состояние", 80}, {"Значение", 78}, {"sc", 81},  {"Примечание", 207}};
  switch (table) {
    case kTableTdve: return kTdve;
    // Known and unknown blocks share one layout, because ReadRow fills both in the same way.
    case kTableBlocks:
    case kTableUnknown: return kBlocks;
    case kTableRetransmitters: return kRetransmitters;
    default: return kChannels;
  }
}

// Every table starts with its heading row and one blank row. The first StartRow fills that blank
// row, row 1, without growing the table.
void ResetTables(MapTables& tables) {
  for (int i = 0; i < kMapTableCount; ++i) {
    MapTable& t = tables[i];
    const auto& columns = MapTableColumns(i);
    t.cells.assign(2, std::vector<std::string>(columns.size()));
    for (size_t c = 0; c < columns.size(); ++c) t.cells[0][c] = columns[c].first;
    t.row_colors.assign(2, 0);
    t.row_counter = 0;
  }
}

void DoutMap::Report(const std::string& text) {
  Line(text);
  Box(text);
}

void DoutMap::Box(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
}

DoutRecordMap::DoutRecordMap() = default;
DoutRecordMap::~DoutRecordMap() = default;

void DoutRecordMap::Report(const std::string& text) {
  Line(text);
  Box(text);
}

// Returns the first match in list order, or -1, which FindOrAddById takes as the sign to add a
// tile.
int DoutRecordMap::FindTileById(BLOCK_ID id) {
  for (size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i]->BlockId.Value() == id.Value()) return static_cast<int>(i);
  return -1;
}

// Number 0 matches any TDV-E, so the first one in the list is returned for it.
int DoutRecordMap::FindTdveTile(uint8_t number) {
  for (size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i]->DeviceType == kKindTdve && (number == 0 || tiles[i]->MasterIndex == number))
      return static_cast<int>(i);
  return -1;
}

// Address 0 is a wildcard here, just as number 0 is in FindTdveTile.
int DoutRecordMap::FindTdveTileByAddress(uint8_t address) {
  for (size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i]->DeviceType == kKindTdve && (address == 0 || tiles[i]->Adr == address)) return static_cast<int>(i);
  return -1;
}

// Each record is allocated on its own and the list holds pointers, so references from Tile survive
// the growth of the list.
int DoutRecordMap::AddTile() {
  tiles.push_back(std::make_unique<RadioBlockRecord>());
  return static_cast<int>(tiles.size()) - 1;
}

// An index outside the list, -1 included, throws std::out_of_range, which ParseDevices catches
// while the devices are read.
RadioBlockRecord& DoutRecordMap::Tile(int tile) { return *tiles.at(static_cast<size_t>(tile)); }
void DoutRecordMap::SetDeviceType(int tile, uint8_t kind) { Tile(tile).DeviceType = kind; }
void DoutRecordMap::SetBlockId(int tile, BLOCK_ID id) { Tile(tile).BlockId = id; }
void DoutRecordMap::SetMasterIndex(int tile, uint8_t number) { Tile(tile).MasterIndex = number; }
void DoutRecordMap::SetZona(int tile, uint8_t zone) { Tile(tile).Zona = zone; }

// A page read into its node tree, or why it could not be.
struct DoutPage {
  // kMissing stands for every read failure other than a file that is too large. With kMalformed
  // the root is null and `error` holds the text.
  enum Failure { kNone, kMissing, kTooLarge, kMalformed } failure = kNone;
  std::string name;
  bool from_file = false;
  std::string error;  // the XML reader's error (kMalformed)
  std::unique_ptr<DoutNode> root;
};

// Touches no map: a failure is stored in the page and reported later by ApplyDoutPage. The
// returned pointer is not null even when reading failed. `name` is kept for messages only.
std::shared_ptr<DoutPage> ReadDoutPageBytes(std::string_view bytes, const std::string& name) {
  auto page = std::make_shared<DoutPage>();
  page->name = name;
  // A page of exactly kDoutPageLimit bytes still passes.
  if (bytes.size() > kDoutPageLimit) {
    page->failure = DoutPage::kTooLarge;
    return page;
  }
  page->root = DoutReadTree(DoutDecodePage(bytes), page->error);
  if (!page->root) page->failure = DoutPage::kMalformed;
  return page;
}

std::shared_ptr<DoutPage> ReadDoutPage(const std::string& path) {
  std::string bytes;
  int error = 0;
  if (!sys::ReadWholeFile(path, kDoutPageLimit, bytes, &error)) {
    auto page = std::make_shared<DoutPage>();
    page->name = path;
    page->from_file = true;
    // EFBIG is the one error told apart, because a file over the limit gets its own message.
    page->failure = error == EFBIG ? DoutPage::kTooLarge : DoutPage::kMissing;
    return page;
  }
  std::shared_ptr<DoutPage> page = ReadDoutPageBytes(bytes, path);
  // Set afterwards, because the byte reader cannot know that its input came from a file. It makes
  // the log start with the loading line.
  page->from_file = true;
  return page;
}

namespace {

// The page's view of the map with its lines counted: past kDoutShownLines
// they are left out; everything else goes through.
class DoutShownLines final : public DoutMap {
 public:
  explicit DoutShownLines(DoutMap& map) : map_(map) {}
  void Line(const std::string& text) override {
    // Lines over the limit are counted but not stored, so a page with very many values cannot
    // flood the message list.
    if (shown_ < kDoutShownLines) {
      ++shown_;
      map_.Line(text);
    } else {
      ++left_out_;
    }
  }
  // Goes straight to the wrapped map, so a reported problem neither counts towards the limit nor
  // gets left out.
  void Report(const std::string& text) override { map_.Report(text); }
  void Box(const std::string& text) override { map_.Box(text); }
  int FindTileById(BLOCK_ID id) override { return map_.FindTileById(id); }
  int FindTdveTile(uint8_t number) override { return map_.FindTdveTile(number); }
  int FindTdveTileByAddress(uint8_t address) override { return map_.FindTdveTileByAddress(address); }
  int AddTile() override { return map_.AddTile(); }
  RadioBlockRecord& Tile(int tile) override { return map_.Tile(tile); }
  void SetDeviceType(int tile, uint8_t kind) override { map_.SetDeviceType(tile, kind); }
  void SetBlockId(int tile, BLOCK_ID id) override { map_.SetBlockId(tile, id); }
  void SetMasterIndex(int tile, uint8_t number) override { map_.SetMasterIndex(tile, number); }
  void SetZona(int tile, uint8_t zone) override { map_.SetZona(tile, zone); }
  void UpdateHint(int tile) override { map_.UpdateHint(tile); }
  void UpdateColor(int tile) override { map_.UpdateColor(tile); }
  // The line that tells the lines left out, when there were any.
  void Finish() {
    // Written to the wrapped map directly; through Line this text would itself be left out, as the
    // limit has been reached.
    if (left_out_ > 0) map_.Line(DoutLinesLeftOutText(left_out_));
  }

 private:
  DoutMap& map_;
  int shown_ = 0;
  int64_t left_out_ = 0;
};

// Declared ahead because ApplyDoutPage, which wraps it, is defined first.
DoutResult ApplyDoutPageLines(const DoutPage& page, DoutMap& map, MapTables& tables, const QDateTime& now_given);

}  // namespace

std::string DoutLinesLeftOutText(int64_t left_out) {
  return "Строк сообщений не показано: " + std::to_string(left_out);
}

// Runs the real work behind the line counter. Finish comes after it, so the count of lines left
// out closes the list whichever way the inner function returned.
DoutResult ApplyDoutPage(const DoutPage& page, DoutMap& map, MapTables& tables, const QDateTime& now_given) {
  DoutShownLines shown(map);
  const DoutResult result = ApplyDoutPageLines(page, shown, tables, now_given);
  shown.Finish();
  return result;
}

namespace {

// Checks the page step by step and gives up at the first problem. Each early return hands back the
// default result; `applied` is set only from ParseDevices.
DoutResult ApplyDoutPageLines(const DoutPage& page, DoutMap& map, MapTables& tables, const QDateTime& now_given) {
  DoutResult result;
  if (page.from_file) map.Line("Загрузка файла " + page.name);
  if (page.failure == DoutPage::kMissing) {
    map.Report("Файл " + page.name + " не найден...");
    return result;
  }
  if (page.failure == DoutPage::kTooLarge) {
    map.Report("Файл " + page.name + " больше " + std::to_string(kDoutPageLimit / (1024 * 1024)) +
               " МБ: это не страница статистики сервера опроса...");
    return result;
  }
  // Without a valid time from the caller the current one is used. The reader passes it on wherever
  // it interprets the page's times.
  const QDateTime now = now_given.isValid() ? now_given : QDateTime::currentDateTime();
  // The tables are laid out only when still empty, and it must happen before the reader starts
  // rows. A page that is missing or too large has returned by now and leaves them as they were.
  if (tables[0].cells.empty()) ResetTables(tables);
  if (!page.root) {
    map.Box("Ошибка чтения файла " + page.name + ": " + page.error);
    return result;
  }
  const std::unique_ptr<DoutNode>& root = page.root;
  map.Line("Файл успешно открыт... ROOT=" + root->name);
  const std::string* dnr = root->Attribute("dnr");
  if (!dnr) {
    map.Box("Ошибка чтения файла " + page.name + ": нет атрибута dnr");
    return result;
  }
  map.Line("Значение аттрибута dnr=" + *dnr);
  // By the messages below, 1 means that the data is not ready yet and any other value except 0
  // that the stream does not exist. Only 0 goes on.
  const int ready = DoutDecimal(*dnr);
  if (ready == 1) {
    map.Report("Данные ещё не готовы...Повторите запрос позже...");
    return result;
  }
  if (ready != 0) {
    map.Report("Указанный поток не существует...");
    return result;
  }
  map.Line("Всего узлов в файле: " + std::to_string(root->children.size()));
  // This pass only logs the root's children; the devices element is read after it.
  for (const auto& child : root->children) {
    if (child->IsElement("license")) {
      map.Line("license");
      const std::string* auth = child->Attribute("auth");
      const std::string* used = child->Attribute("used");
      if (auth) map.Line("    auth=" + *auth);
      if (auth && used) map.Line("    used=" + *used);
      if (!auth || !used) map.Line(" Ошибка чтения аттрибутов auth");
    } else if (child->IsTextElement()) {
      // Text cannot throw here, because the branch has already checked for a single text. That
      // matters, as this loop runs outside the try block of ParseDevices.
      map.Line(child->name + "=" + child->Text());
    } else {
      map.Line(child->NodeName());
    }
  }
  const DoutNode* devices = root->FirstChild("devices");
  if (!devices) {
    map.Report("В файле не найден описатель devices...");
    return result;
  }
  DoutReader reader(map, tables, now);
  result.applied = reader.ParseDevices(*devices);
  return result;
}

}  // namespace

// Runs both stages in one call; the temporary page lives until ApplyDoutPage has returned. The
// stages can also be called separately, since reading needs neither the map nor the tables.
DoutResult ParseDout(const std::string& path, DoutMap& map, MapTables& tables, const QDateTime& now) {
  return ApplyDoutPage(*ReadDoutPage(path), map, tables, now);
}

DoutResult ParseDoutBytes(std::string_view bytes, const std::string& name, DoutMap& map, MapTables& tables,
                          const QDateTime& now) {
  return ApplyDoutPage(*ReadDoutPageBytes(bytes, name), map, tables, now);
}

}  // namespace radionet
