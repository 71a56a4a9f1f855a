#pragma once
// The main window's reads of what a classic controller holds besides its
// equipment table, as core routines without a window: the links, the
// control program, the legends and the link statistics, each kept in the
// site's files.
//
// Every read runs under ExchangeLock with the connection marked busy
// (BeginUse .. EndUse): first the controller's version record (its
// capacities place and bound the areas read), then the transfer under the
// progress window (Esc ends it). Nothing is written before the transfer
// has come whole: a failed or cancelled read leaves the site's files as
// they were. A file that is replaced keeps its previous contents as the
// newest roll-back copy in "OLD/".
//
//   links     records from the controller's program capacity on, up to its
//             link capacity, ending at the first empty link (kept as the
//             list's end); "object.trs", one line per record;
//   program   records from 0, at most the program capacity (and 1000),
//             ending before the end record (0xFF); "object.prg" is written
//             first, then "object.src" is converted from it (both with
//             roll-back copies, the old "object.src" replaced only once the
//             new program file is whole). When the text cannot be written
//             the program file is put back as it was where it existed, and
//             the failure is "Ошибка декомпиляции программы \"%s\" !";
//   legends   the legend image of the controller's legend memory (classic
//             controllers) or the legend list of the R family (class 2,
//             one transact a row; rows without text are not kept);
//             "object.leg";
//   link statistics  one record per row the controller counts (at most
//             255), appended as one block to "zvd.dat", which the
//             equipment-table editor and the auto-read runner read.
//
// The operator log gets every result, the program log every failure. The
// result carries the status-line text; the window shows it (and a box on
// failure).

#include <string>

class TZVDConnection;

struct SControllerReadResult {
  // The read came whole and the site's file was written.
  bool ok = false;
  // Records (links, program commands), legends or rows read.
  int count = 0;
  // Text for the main window's status line (and its box on failure).
  std::string status;
  // The site file written (or that would have been).
  std::string path;
};

namespace siteio {

SControllerReadResult ReadLinksOfSite(TZVDConnection& connection, int site_index);
SControllerReadResult ReadProgramOfSite(TZVDConnection& connection, int site_index);
SControllerReadResult ReadLegendsOfSite(TZVDConnection& connection, int site_index);
SControllerReadResult ReadLinkStatsOfSite(TZVDConnection& connection, int site_index);

}  // namespace siteio
