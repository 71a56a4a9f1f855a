#pragma once
// The links of a site: each pairs a channel of one device with a channel of
// another, so that the controller counts an alarm of one only when the other
// also goes off within the link's time. Kept in the site's "object.trs" and
// in the controller's memory right after the control program, as 5-byte
// records ending at the first empty link.
//
// "object.trs": CR LF lines "%3u,%3u,%3u,%3u,%3u" (device 1, channel 1,
// device 2, channel 2, length), no header; everything after ';' is a comment.
//
// Operations report by their result only and show no message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "site/controller_records.h"

class TChannelList;

inline constexpr int kTraceListGrowth = 300;
// A channel number of 100 or more is the switched-off form of channel - 100.
inline constexpr uint8_t kTraceChannelOff = 100;


class TTraceList {
 public:
  explicit TTraceList(int capacity);
  ~TTraceList();
  TTraceList(const TTraceList&) = delete;
  TTraceList& operator=(const TTraceList&) = delete;

  bool Grow();
  // 1 when appended (growing when full); 0 when the same five bytes are
  // already in the list or growth fails.
  int Add(const STrace& link);
  // Makes the list end with an empty link: 0 when it already does, else the
  // result of Add of an all-zero link.
  int AddEmpty();
  // Links with (device, channel) at either end; the first copied to `out`.
  int FindByDeviceChannel(uint8_t device, uint8_t channel, STrace* out) const;
  void Clear();

  bool SaveToFile(const std::string& path);
  // A line with a damaged number ("7x", "abc", empty, above 255) refuses
  // the file with the list as it was and `error` naming the file and the
  // line. A file that cannot be read empties the list.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  // LoadFromFile on the file's bytes (`path` names the file in `error`).
  bool LoadFromBytes(std::string_view bytes, std::string* error = nullptr, const std::string& path = std::string());
  std::string FormatFile() const;

  // The links checksum over the links up to the first empty one: the sum of
  // their bytes, or the CRC-16 of length, device 1, device 2, channel 1,
  // channel 2 of each.
  uint16_t Sum() const;
  uint16_t Crc() const;

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  const STrace& at(int index) const { return records_[index]; }
  STrace& at(int index) { return records_[index]; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }

  // Crc() when the list was last read from its file.
  uint16_t stored_crc = 0;

 private:
  int capacity_;
  STrace* records_;
  int count_ = 0;
  uint8_t modified_ = 0;
};

// The shared link ids of the channel list as links of 15 minutes: for each
// record and each of its ids, a link to every later record holding the same
// id. The list is emptied first; false when an add is refused (the walk
// stops there) or no list is given.
bool MakeTraces(const TChannelList& channels, TTraceList* links);

// The links of the current site (capacity 300, grows).
extern TTraceList* CurrentTraceList;

class TLegendList;
class TZVDList;
struct SZvdRow;

namespace site {

// The lines of the link frame for device `device`, channel `channel`: one
// "%u. %-5s[%c] %-15s %c%c%c%c" line per link with that end (the other end's
// device, type name, channel digit, legend and four state letters).
std::vector<std::string> TraceLines(const TZVDList& table, const TLegendList& legends, const TTraceList& links,
                                    int device, int channel);

// The channels whose links the frame shows for a row: for TYPE 3 each loop
// 1..8 whose LEFT bit is set (loop 7 as channel 0), for any other type
// channel 0.
std::vector<int> TraceChannelsOfRow(const SZvdRow& row);

}  // namespace site
