/*
 * Keeps a running sum over a 32-slot ring, so the average needs no rescan.
 */
#include "gas/gouf2_records.h"

void LINK_QUALITY::add(int32_t outcome) {
  sum -= ring[static_cast<size_t>(index)];
  ring[static_cast<size_t>(index)] = outcome;
  sum += outcome;
  index = (index + 1) % 32;
  if (count < 32) ++count;
  average = static_cast<double>(sum) / count;
}

void LINK_QUALITY::reset() { *this = LINK_QUALITY(); }
