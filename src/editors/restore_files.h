#pragma once
// The site files the restore window can roll back, and the roll-back of the
// generations chosen for them.

#include <array>
#include <string>

namespace editors {

// What a file's view buttons open.
enum class RestoreViewer { kNone, kEquipmentTable, kLegends, kLinks, kProgram, kRecorderSettings };

struct RestoreFile {
  const char* caption;    // group caption
  const char* file_name;  // in the site folder
  // Captions of generations 0..3 in the group's grammatical form.
  std::array<const char*, 4> generations;
  RestoreViewer viewer;
};

inline constexpr int kRestoreFileCount = 10;

// The files in the window's order.
const std::array<RestoreFile, kRestoreFileCount>& RestoreFiles();

// Whether generation `generation` (0 the current file, 1..3 its roll-back
// copies) of the file exists for the site.
bool RestoreGenerationExists(int site_index, int file, int generation);
// The path of that generation.
std::string RestoreGenerationPath(int site_index, int file, int generation);

// Rolls back, in the files' order, every file whose chosen generation is 1, 2
// or 3 by that many generations (RestoreFileFromOld); 0 leaves a file alone.
// Returns how many files were rolled back.
int RestoreChosenGenerations(int site_index, const std::array<int, kRestoreFileCount>& chosen);

}  // namespace editors
