#pragma once
// The shell's start-up hook that makes a device window's exchange journal
// ("show the journal") open in the program's own text viewer.

namespace shell {

// Installs the text viewer (modeless, at the end of the file) as the viewer
// of SERIAL_LOG::show.
void InstallSerialLogViewer();

}  // namespace shell
