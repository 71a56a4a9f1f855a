#pragma once
// The list operations of the Ethernet block search window that need no
// window: the list of found blocks (*.find, section "List": row number ->
// the block's description file beside it), the production serial list of
// each family kept on the maker's FTP server (newest entry first) with the
// entry the window adds for the next number, and the two exchange settings
// as the operator types them.

#include <optional>
#include <string>
#include <vector>

#include "network/eth_block_frames.h"
#include "network/eth_block_search.h"

namespace network {

inline constexpr const char* kFindListSection = "List";
// The ФНВ-МЕ controllers' serial list; their factory MACs are
// 00-04-A3-FF-<high byte>-<low byte>.
inline constexpr int kFnvMeSerialFamily = 0xFF;

// Writes every row that holds a block: its description file (MAC text +
// ".drbf" in the folder of `find_path`, with its by-IP flag) and key r in
// section "List"; keys already in the file stay unless overwritten. Each
// file is replaced only once its new version is whole. False when any file
// could not be written; `error` (when given) then names them.
bool SaveFoundBlockList(const std::string& find_path, const std::vector<FoundBlockRow>& rows,
                        std::string* error = nullptr);

struct ListedBlock {
  ZIB_FIND_INFO_DRBF record;
  bool by_ip = false;
  std::string file;  // without folder
};
// Every row of section "List" (keys 1, 2, ... up to the highest; a number
// without a key is a row that held no block) whose description file lies
// beside the list and reads whole. A row that cannot be loaded (no such
// file, a damaged file, a name that leads out of the folder) is left out
// and named in `problems` (when given), as is a list that cannot be read.
std::vector<ListedBlock> LoadFoundBlockList(const std::string& find_path,
                                            std::vector<std::string>* problems = nullptr);

// The serial list of a family (1..3, or the ФНВ-МЕ controllers'
// kFnvMeSerialFamily): remote path, local copy and backup names; false for
// another family.
struct SerialListFiles {
  std::string remote, local, backup;
};
bool SerialListFilesOf(int family, SerialListFiles& files);

// The factory MAC address of serial number n of a family (1..3):
// 00-04-A3-<family code>-<high byte>-<low byte>.
std::string FactoryMacText(int family, int number);
// An entry line: when, " ", surname, "  N ", number, " MAC: 00-04-A3-",
// family code, "-", high and low byte of the number, " ORMIX" (no line
// end). The texts are UTF-8.
std::string SerialEntryLine(int family, const std::string& when, const std::string& surname, int number);

// The list with the entry for n + 1 put before the first line that holds
// 'N' and a non-zero decimal number n (spaces allowed between); `number`
// is n + 1, or 0 when no line holds one (the text is then returned as it
// is). `list` is the file's bytes (code page 1251, CR LF); the entry is
// written in the same code page and line end.
std::string InsertNextSerial(const std::string& list, int family, const std::string& when, const std::string& surname,
                             int& number);

// "Количество повторов": one whole number 1..100; "Таймаут": one whole
// number of ms 50..60000. Anything else is refused (nullopt, `refusal`
// holding the message with the range), never replaced or clamped.
inline constexpr int kLeastAttempts = 1;
inline constexpr int kMostAttempts = 100;
inline constexpr int kShortestUdpTimeOutMs = 50;
inline constexpr int kLongestUdpTimeOutMs = 60000;
std::optional<int> AttemptsFromText(const std::string& text, std::string* refusal = nullptr);
std::optional<int> UdpTimeOutFromText(const std::string& text, std::string* refusal = nullptr);

}  // namespace network
