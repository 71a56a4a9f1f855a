/*
 * Checks that the loader is on disk, starts it in the program folder, and returns either nothing
 * or a Russian text that tells the operator what failed.
 */
#include "instruments/maker_loader.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

std::optional<std::string> instruments::StartKubLoader(const std::string& program_folder) {
  // Plain concatenation, so program_folder must end with its separator.
  const std::string program = program_folder + kKubLoaderProgram;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec))
    return "Не найдена программа:\n" + program + "\nПереустановитье программу ORMIX !";
  pid_t pid = 0;
  const int failure = sys::SpawnProcess({program}, program_folder, &pid);
  if (failure != 0) return "Не удалось запустить программу:\n" + program + "\n" + std::strerror(failure);
  // The loader runs on its own; the list does not wait for it.
  sys::ReapInBackground(pid);
  return std::nullopt;
}
