/*
 * Describes ten site files with older generations and rolls chosen ones back. A file is known by
 * its index in one fixed table, and RestoreGenerationPath turns index and generation into a path
 * for the existence check and the roll-back alike.
 */
#include "editors/restore_files.h"

#include "platform/folders.h"
#include "services/file_backup.h"
#include "site/site_list.h"

namespace {

constexpr std::array<const char*, 4> kFeminine{"Текущая", "Старая", "Очень старая", "Очень очень старая"};
constexpr std::array<const char*, 4> kMasculine{"Текущий", "Старый", "Очень старый", "Очень очень старый"};
constexpr std::array<const char*, 4> kPlural{"Текущие", "Старые", "Очень старые", "Очень очень старые"};

using editors::RestoreViewer;

// The position in this table is the file index used by all functions here and by the caller's
// array of choices, so reordering it changes which file a choice refers to.
const std::array<editors::RestoreFile, editors::kRestoreFileCount> kFiles{{
    {"Таблица оборудования ФНВ", "object.cfg", kFeminine, RestoreViewer::kEquipmentTable},
    {"Легенды ФНВ", "object.leg", kPlural, RestoreViewer::kLegends},
    {"Связи ФНВ", "object.trs", kPlural, RestoreViewer::kLinks},
    {"Охрано-Пожарные зоны ФНВ", "object.ohr", kPlural, RestoreViewer::kNone},
    {"Исходный текст программы ФНВ", "object.src", kMasculine, RestoreViewer::kProgram},
    {"Исходная таблица для наладки", "object.txt", kFeminine, RestoreViewer::kNone},
    {"Пожарная конфигурация УВЛ (01)", "object.01", kFeminine, RestoreViewer::kNone},
    {"Охранная конфигурация УВЛ (01)", "object.02", kFeminine, RestoreViewer::kNone},
    {"Сообщения УВЛ", "object.msg", kPlural, RestoreViewer::kNone},
    {"Настройки Домового Регистратора DEVICE.INI", "device.ini", kPlural, RestoreViewer::kRecorderSettings},
}};

}  // namespace

const std::array<editors::RestoreFile, editors::kRestoreFileCount>& editors::RestoreFiles() { return kFiles; }

std::string editors::RestoreGenerationPath(int site_index, int file, int generation) {
  // The empty path for an unknown index is what RestoreGenerationExists reports as not existing.
  if (file < 0 || file >= kRestoreFileCount) return std::string();
  return GetObjectFilePath(site_index, kFiles[static_cast<size_t>(file)].file_name, generation);
}

bool editors::RestoreGenerationExists(int site_index, int file, int generation) {
  const std::string path = RestoreGenerationPath(site_index, file, generation);
  return !path.empty() && sys::FileExists(path);
}

int editors::RestoreChosenGenerations(int site_index, const std::array<int, kRestoreFileCount>& chosen) {
  int rolled_back = 0;
  for (int i = 0; i < kRestoreFileCount; ++i) {
    const int generation = chosen[static_cast<size_t>(i)];
    // Besides 0, negative numbers and those above the number of kept generations leave the file
    // alone.
    if (generation < 1 || generation > kRollBackGenerations) continue;
    // The path is that of the current file; the generation to bring back is passed separately. A
    // failed roll-back is not counted and does not stop the remaining files.
    if (RestoreFileFromOld(RestoreGenerationPath(site_index, i, 0), generation, false)) ++rolled_back;
  }
  return rolled_back;
}
