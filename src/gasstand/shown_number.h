#pragma once
// The numbers the stand shows with a fixed count of decimals (its grids,
// its run's messages and log lines, the correction dialog's fields).

#include <string>

namespace gasstand {

// `value` with exactly `decimals` decimals and the user's decimal
// separator, an exact half of the last decimal rounded away from zero as
// the number reads in decimal (1,005 shows 1,01 and -2,675 shows -2,68).
std::string ShownNumber(double value, int decimals);

}  // namespace gasstand
