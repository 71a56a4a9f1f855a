/*
 * Reads and writes the block windows' files through the shared file routines and turns a failed
 * save into the operator's message.
 */
#include "network/block_file_texts.h"

#include <cerrno>

#include "foundation/param_sets.h"
#include "platform/safe_file.h"

#include "platform/win_errors.h"

namespace network {
namespace {

std::string Reason(int error) {
  if (error == 0) return std::string();
  const std::string text = win::SystemMessageText(win::ErrnoToWin32(error));
  return ": " + (text.empty() ? std::to_string(error) : text);
}

}  // namespace

bool ReadBlockFile(const std::string& path, std::string& bytes, std::string* error) {
  return foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error);
}

bool WriteBlockFileNow(TSaveParamsINI& ini, std::string* error) {
  // Cleared so that an errno left by some earlier call is not reported as the cause; if it is
  // still 0 after a failure, the message gives no reason.
  errno = 0;
  if (ini.Flush()) return true;
  if (error) *error = FileNotWrittenText(ini.File(), errno);
  return false;
}

std::string FileNotWrittenText(const std::string& path, int error) {
  return "Файл \"" + path + "\" не записан, прежний файл сохранен" + Reason(error);
}

}  // namespace network
