#pragma once
// The maker's KUB-XXX USB loader: a program of the maker that lies in the
// program folder when it was installed with this program. It is started
// and not waited for; nothing else of it is known here.

#include <optional>
#include <string>

namespace instruments {

inline constexpr const char* kKubLoaderProgram = "kub50xLoader.exe";

// Starts `program_folder` + "kub50xLoader.exe" in that folder. Nothing when
// it started; else the text for the operator: the program's "not found"
// box when the file is not there, or the start's failure.
std::optional<std::string> StartKubLoader(const std::string& program_folder);

}  // namespace instruments
