#pragma once
// What the Ethernet block windows tell the operator about their own files
// (description, key, loop and list files): where a damaged file went wrong,
// that a file could not be read, and why a save did not happen. A loader that
// refuses a file changes nothing, so the message says the file was not
// loaded; a failed save leaves the earlier file as it was.

#include <string>
#include <string_view>
#include <vector>

class TSaveParamsINI;

namespace network {

// Reads a whole file for a loader. False with the operator's text in
// `error` (when given) when the file is missing or cannot be read.
bool ReadBlockFile(const std::string& path, std::string& bytes, std::string* error);

// Writes a store's file now, through the safe routine of the ini file. False
// with the operator's text in `error` (when given) when it was not written;
// the earlier file is then as it was.
bool WriteBlockFileNow(TSaveParamsINI& ini, std::string* error);

// The 1-based line of `key` in `section` of an ini file's bytes, found the
// way the named parameter store finds it: the first section of that name,
// its first key of that name, blanks and tabs in the key ignored, Latin
// letters in either case. 0 when there is no such key.
int IniKeyLine(std::string_view bytes, const std::string& section, const std::string& key);
// The keys of that section in file order (blanks and tabs removed).
std::vector<std::string> IniSectionKeys(std::string_view bytes, const std::string& section);

// "Файл <path> не загружен: неверное значение в строке <n>: <line>" for the
// key's line (the line text without its line end).
std::string BadValueText(const std::string& path, std::string_view bytes, const std::string& section,
                         const std::string& key);
// "Не удалось прочитать файл <path>" with the system's reason when known.
std::string UnreadableFileText(const std::string& path, int error);
// "Не найден файл: <path>".
std::string MissingFileText(const std::string& path);
// "Файл "<path>" не записан, прежний файл сохранен" with the system's reason
// when known.
std::string FileNotWrittenText(const std::string& path, int error);

}  // namespace network
