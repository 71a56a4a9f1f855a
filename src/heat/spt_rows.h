#pragma once
// The row names of the SPT941 and SPT943 windows (rows 1 on); a final "$"
// stands for the energy unit and "@" for the pressure unit.

namespace heat {

inline constexpr int kSpt941Rows = 67;
inline constexpr int kSpt943Rows = 69;

extern const char* const kSpt941RowNames[kSpt941Rows - 1];
extern const char* const kSpt943RowNames[kSpt943Rows - 1];

}  // namespace heat
