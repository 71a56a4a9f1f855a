// Fuzz target: a calibration file (".rmp") read for the stand's reports and
// archive. Any bytes give a run whose serials fit 24 bits and agree with
// the file's serial list and with the archive's quick scan of the bytes
// (which marks a BlockId that is no serial and takes none from it),
// and a report program input of section DATA only, without a crash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "gasstand/stand_archive.h"
#include "gasstand/stand_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFastIniFile file("/nonexistent/fuzz.rmp", true);
  file.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const gasstand::ReportRun run = gasstand::RunFromCalibrationFile(file);
  const auto serials = gasstand::CalibrationFileSerials(file);
  // The quick scan agrees with the file's serials, but for a BlockId that is
  // no serial: marked damaged and never taken (0).
  std::array<std::optional<std::string>, 8> damaged{};
  const auto quick =
      gasstand::CalibrationSerialsFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), &damaged);
  for (size_t n = 0; n < quick.size(); ++n)
    if (damaged[n] ? quick[n] != 0 : quick[n] != serials[n]) std::abort();
  for (size_t n = 0; n < serials.size(); ++n) {
    if (serials[n] > 0xFFFFFF) std::abort();
    if (run.meters[n].present ? run.meters[n].serial != serials[n] : serials[n] != 0) std::abort();
  }
  gasstand::GraphScale scale;
  if (gasstand::CalibrationGraphScale(run, scale) && (scale.upper < 4 || scale.lower > -4)) std::abort();
  TFastIniFile input("/nonexistent/NJournals.ini", true);
  gasstand::WriteArchiveReportInput(input, run);
  if (input.SectionCount() != 1) std::abort();
  (void)input.ToFileBytes();
  input.LoadFromBytes({});  // nothing written back
  return 0;
}
