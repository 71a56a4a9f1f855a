/*
 * Turns found devices into the cell texts of a search list, compares them with the equipment table
 * and moves the list between memory and its file. The text functions depend on their arguments
 * alone. The two file functions deal with a missing file or folder first and leave the actual
 * reading and writing to the site and platform layers.
 */
#include "lines/found_device_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/folders.h"
#include "platform/safe_file.h"
#include "site/equipment_table.h"
#include "site/found_device_list.h"

namespace lines {

bool TableTypeMatches(uint8_t row_type, uint8_t kind) {
  if (row_type == kind) return true;
  static const uint8_t kPairs[][2] = {{22, 29}, {21, 31}, {23, 30}, {27, 24}, {31, 3}, {29, 40}, {30, 34}, {32, 39}};
  // The pairs work in one direction, row type first: a row of type 22 accepts kind 29, but a row
  // of type 29 accepts 29 and 40, not 22.
  for (const auto& pair : kPairs)
    if (pair[0] == row_type && pair[1] == kind) return true;
  return false;
}

std::string TableMarkText(int position, const SRufDevice& device, bool by_table, const TZVDList* table) {
  std::string text = std::to_string(position);
  if (!by_table || device.address == 0 || table == nullptr) return text;
  for (int i = 0; i < table->count(); ++i) {
    const SZvdRow& row = table->at(i);
    if (row.ADDR != device.address) continue;
    // The first row with the device's address decides; later rows with the same address are not
    // looked at.
    return TableTypeMatches(row.TYPE, device.kind) ? text : text + " тип не совпадает !";
  }
  return text + " новый!";
}

std::string IdCellText(const SRufDevice& device) {
  std::string text = std::to_string(device.id);
  if (device.sub_variant1 != 0 || device.sub_variant2 != 0)
    text += "   (" + std::to_string(device.sub_variant1) + "." + std::to_string(device.sub_variant2) + ")";
  return text;
}

std::string VersionCellText(const SRufDevice& device) {
  std::string text = std::to_string(device.version);
  // Version 515 reads "515   (2.3)", since 515 = 2 * 256 + 3.
  if (device.version >= 256)
    text += "   (" + std::to_string(device.version >> 8) + "." + std::to_string(device.version & 0xFF) + ")";
  return text;
}

std::string SearchCaption(int found, bool by_table, int table_rows) {
  char buffer[96];
  if (by_table)
    std::snprintf(buffer, sizeof buffer, "Поиск: %d устройств [из %d]", found, table_rows);
  else
    std::snprintf(buffer, sizeof buffer, "Поиск: %d устройств", found);
  return buffer;
}

int LowestFreeAddress(const TRUFSearchList& list) {
  bool used[256] = {};
  for (int i = 0; i < list.count(); ++i) used[list[i].address] = true;
  // Address 0 is never offered, even when free. With 1, 2 and 4 taken the result is 3.
  for (int address = 1; address < 256; ++address)
    if (!used[address]) return address;
  return 256;
}

bool LoadFoundDeviceFile(const std::string& path, TRUFSearchList* list, std::string* reason) {
  // A site never searched has no list yet: that is an empty list.
  struct stat st;
  // Only "no such file" counts as an empty list; other stat failures go on to the loader, which
  // can give a reason.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    list->Clear();
    return true;
  }
  return site::LoadFoundDevices(path, list, reason);
}

bool SaveFoundDeviceFile(const std::string& path, std::string_view bytes, int* error) {
  // The site's folder may not exist yet: it is made with its first list.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !sys::MakeFolders(path.substr(0, slash + 1))) {
    // A failure that left errno at 0 is reported as ENOENT, so the caller does not get "no error"
    // together with false.
    if (error) *error = errno != 0 ? errno : ENOENT;
    return false;
  }
  // A temporary file and a rename: a full disk leaves the previous list.
  return sys::WriteFileAtomically(path, bytes, error);
}

}  // namespace lines
