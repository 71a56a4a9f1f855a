#pragma once
// "zvd.dat", a site's link-statistics file: one block appended after each
// statistics read of the controller. A block is the 12-byte records of the
// rows of one reading in row order (each with the time the read began),
// then a closing record whose time is that of the reading and whose row
// byte is the number of row records before it. Only the last block is read
// back.

#include <cstdint>
#include <string>
#include <string_view>

#include "site/controller_records.h"

namespace site {

// Parses the last block of the file's bytes into at most `maximum` records
// (the first ones of the block); the closing record's time goes to `time`.
// Returns the records copied, 0 when the bytes hold no whole block (a
// closing record that counts more records than lie before it, or a length
// that is no multiple of 12, gives 0 too).
int ParseLastLinkStats(std::string_view bytes, SLinkStatRecord* records, int maximum, double* time);

// ParseLastLinkStats of the file; 0 when it cannot be read.
int ReadLastLinkStats(const std::string& path, SLinkStatRecord* records, int maximum, double* time);

// Appends one block of `count` records closed by a record with `time`;
// false when the file cannot be written.
bool AppendLinkStats(const std::string& path, const SLinkStatRecord* records, int count, double time);

}  // namespace site
