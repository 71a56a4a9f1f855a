#pragma once
// Guard and fire zones of a site: numbered groups of device channels armed,
// disarmed and reported together. The site keeps the zones with their
// members in "object.ohr" (Windows Cyrillic, CR LF); the controller keeps
// the member table only, as 5-byte records ending at a member of device 255.
//
// Zone names are kept in the file's code page (1251) in the records.
// Operations report by their result only and show no message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "site/controller_records.h"

class TLegendList;
namespace foundation {
class SavedFileCheck;
}

inline constexpr uint8_t kZoneEndDevice = 255;

struct SOhrZone {
  static constexpr size_t kNameSize = 50;
  uint8_t number = 0;
  uint8_t state = 0;
  char name[kNameSize] = {};  // zero-terminated, 1251 bytes, no ','
  uint8_t flag = 0;           // 0 or 1
  uint16_t A1 = 0;            // monitoring-server address, four levels
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;

  // Name from UTF-8, cut to 49 bytes of 1251.
  void SetName(const std::string& utf8);
  std::string Name() const;  // UTF-8
};


class TOhrZoneList {
 public:
  explicit TOhrZoneList(int capacity);
  ~TOhrZoneList();
  TOhrZoneList(const TOhrZoneList&) = delete;
  TOhrZoneList& operator=(const TOhrZoneList&) = delete;

  // Overwrites a zone of the same number when `replace` (else false), or
  // appends when there is room.
  bool Add(const SOhrZone& zone, bool replace);
  bool Get(uint8_t number, SOhrZone* out) const;
  bool Update(uint8_t number, const SOhrZone& zone);
  // The zone's name in UTF-8, "без имени" when there is no such zone.
  std::string GetName(uint8_t number) const;
  void Delete(uint8_t number);
  uint8_t GetState(uint8_t number) const;
  void SetState(uint8_t number, uint8_t state);
  void Clear();

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  const SOhrZone& at(int index) const { return records_[index]; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }

 private:
  int IndexOf(uint8_t number) const;
  int capacity_;
  SOhrZone* records_;
  int count_ = 0;
  uint8_t modified_ = 0;
};

class TOhrZoneItemList {
 public:
  explicit TOhrZoneItemList(int capacity);
  ~TOhrZoneItemList();
  TOhrZoneItemList(const TOhrZoneItemList&) = delete;
  TOhrZoneItemList& operator=(const TOhrZoneItemList&) = delete;

  void Clear();
  // 1 when stored: appended, or an equal (device, channel, zone) member
  // overwritten when `replace`; 0 when it exists and is not replaced, or the
  // list is full.
  int Add(const SOhrZoneItem& item, bool replace);
  // The zone of the first member with that device and channel, or -1.
  int GetZone(uint8_t device, uint8_t channel) const;
  // Removes the zone's members whose device and channel match (-1 any).
  void DeleteMembers(uint8_t zone, int device, int channel);

  // The zone checksum over the members up to the first end member.
  uint16_t Sum() const;
  uint16_t Crc() const;

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  const SOhrZoneItem& at(int index) const { return records_[index]; }
  SOhrZoneItem& at(int index) { return records_[index]; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }

 private:
  int capacity_;
  SOhrZoneItem* records_;
  int count_ = 0;
  uint8_t modified_ = 0;
};

// "object.ohr". Every number is taken whole within its field (a zone
// number, its state and the channels' devices and channels 0..255, the
// four addresses 0..65535); a zone field after the line's last ',' is
// absent and reads as 0. A zone number met again keeps the first zone: the
// repeated one and its members are passed over and the program log names
// the file and the line. A damaged number, a line that is no zone or
// member line or a zone past the list's capacity refuses the file: false, the lists as they were, the line in
// `line_number` and the operator's text naming the file and the line in
// `error` (when given). A repeated member or one past the member list's
// capacity is dropped. A file that cannot be read empties the lists (the
// site has no zones) and gives false with no text.
bool ReadObjectOhr(const std::string& path, TOhrZoneList* zones, TOhrZoneItemList* members,
                   int* line_number = nullptr, std::string* error = nullptr);
namespace site {

// The same on the file's bytes (the refusal in `check`).
bool ReadObjectOhrBytes(std::string_view bytes, TOhrZoneList* zones, TOhrZoneItemList* members,
                        foundation::SavedFileCheck& check, int* line_number = nullptr);
bool ReadObjectOhrBytes(std::string_view bytes, TOhrZoneList* zones, TOhrZoneItemList* members,
                        int* line_number = nullptr);

}  // namespace site
bool WriteObjectOhr(const std::string& path, TOhrZoneList* zones, TOhrZoneItemList* members,
                    const TLegendList* legends);
namespace site {

std::string FormatObjectOhr(const TOhrZoneList& zones, const TOhrZoneItemList& members, const TLegendList* legends);

}  // namespace site

// The zones (256) and members (1024) of the current site.
extern TOhrZoneList* CurrentOhrZoneList;
extern TOhrZoneItemList* CurrentOhrZoneItemList;
