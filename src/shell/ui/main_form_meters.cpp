// The electricity meters in the main window: the instrument list's meter
// instruments open the meter windows of the meter window library.

#include "shell/ui/main_form_meters.h"

#include "meters/ui/meters_windows.h"
#include "shell/ui/main_form.h"

void shell::AddMeterEntries(TMainForm* /*form*/) { meters_ui::RegisterInstrumentWindows(); }
