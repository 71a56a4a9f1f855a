#pragma once
// What the radio packet viewer shows of one packet: the byte list, the
// header texts and the decoded parameter rows with their colours, the
// command tab that fits the sender and the header labels its type changes.
// One table keyed by the type byte holds the title, the tab and the row
// decoding of each type the viewer knows.
//
// Every function takes the packet's 128-byte area (or any shorter span) and
// reads it through the bounds-checked packet reads: a length or count byte
// reaching past the span shows zeros there, never a read outside it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace radio_view {

// Row colours, 0x00BBGGRR.
inline constexpr uint32_t kRowWhite = 0xFFFFFF;
inline constexpr uint32_t kRowGreen = 0xE1FFE1;   // readings
inline constexpr uint32_t kRowRed = 0xF0F0FF;     // alarms and errors
inline constexpr uint32_t kRowYellow = 0xCCFFFF;  // battery between the thresholds

// The command tabs of the viewer's lower page control.
enum class ViewTab : uint8_t { kNone, kIrbas, kTdvk, kBrelok, kRetr, kRtrTable, kKio, kCtrl };

struct ParamRow {
  std::string name;
  std::string value;
  uint32_t color = kRowWhite;
};

// One entry row of the retransmitter table grid.
struct RtrTableRow {
  std::string id;        // "Идентификатор"
  uint32_t packed = 0;   // number + year x 65536, 0 for an empty row
  std::string zone;      // "Зона"
  std::string level;     // "Уровень"
};
inline constexpr int kRtrTableRows = 7;

// The decoding of one packet.
struct PacketView {
  // The title line; nothing when the type keeps the line's current text
  // (key fobs).
  std::optional<std::string> title;
  std::vector<ParamRow> rows;
  ViewTab tab = ViewTab::kNone;
  // The gas meter tab adapted to this model code (-1: the tab, if shown,
  // stays as it is).
  int gas_meter_model = -1;
  // The version label and its caption hidden (the bevel stays).
  bool hide_version = false;
  // The signature label emptied.
  bool clear_signature = false;
  // The version label's caption becomes this (a firmware block number).
  std::optional<std::string> version_caption;
  // The TDV-K tab's caption becomes this.
  std::optional<std::string> tdvk_tab_caption;
  // The retransmitter table's seven entry rows, refilled ('Q' only).
  std::optional<std::vector<RtrTableRow>> rtr_table;

  void Add(std::string name, std::string value, uint32_t color = kRowWhite) {
    rows.push_back({std::move(name), std::move(value), color});
  }
};

// The decoding of a packet by its type byte (byte 1); "Неизвестный
// радиопакет" and nothing else for a type the viewer does not know.
PacketView DecodePacketView(std::span<const uint8_t> area);
// True for a type the dispatch table lists.
bool IsViewedPacketType(uint8_t type);

// The byte list: "[%02d]: %02X (%03d)" for each byte 0 .. length-1 (at most
// the span's bytes), a byte above 32 followed by two blanks and the byte as
// a character (code page 1251) between single quotes.
std::vector<std::string> PacketByteLines(std::span<const uint8_t> area);
// "IB:" text: the type as a character and two blanks for a type of 32 or
// more, then "(0x<hex>)".
std::string PacketIbText(uint8_t type);
// "Идентификатор:" text: the 32-bit number of bytes 2..5 for key fobs, the
// block identifier of bytes 2..4 for the rest.
std::string PacketIdLabelText(std::span<const uint8_t> area);
bool IsKeyFobType(uint8_t type);
// The gas meter tab's caption for a model code; nothing when it stays.
std::optional<std::string> GasMeterTabCaption(int model_code);
// Model codes of 5 and more disable the meter-only buttons.
inline bool GasMeterButtonsDisabled(int model_code) { return model_code >= 5; }

// The packet line with every blank but a last one turned into ','
// ("03 2B 5E " -> "03,2B,5E ").
std::string PacketCommaText(const std::string& hex_line);

}  // namespace radio_view
