#pragma once
// The main window's reads of a controller's links, control program, legends
// and link statistics into the site's files, its checksum view and its
// import of a monitoring poller's channel file
// (main_form_controller_reads.cpp). The exchanges and files are in
// siteio/controller_reads.h, siteio/checksum_view.h and
// shell/channel_file_import.h.

class TMainForm;

namespace shell {

// Adds the reads beside "Чтение таблицы оборудования" in the controller
// menu, the checksum view after them and the import to the configuration
// menu.
void AddControllerReadEntries(TMainForm* form);

// "aReadStatExecute": the link statistics of the connected controller
// appended to the site's "zvd.dat"; with `boxes` clear no message box is
// shown. True when read and written.
bool ReadLinkStatisticsCommand(TMainForm* form, bool boxes);

// The channel-file import on the selected site.
void ImportChannelFileCommand(TMainForm* form);

// The checksum view of the selected site.
void ShowChecksumViewCommand(TMainForm* form);

}  // namespace shell
