#pragma once
// The electricity meters in the main window: the meter entries of the
// "Приборы" menu and the meter windows registered with the instrument
// registry.

class TMainForm;

namespace shell {

void AddMeterEntries(TMainForm* form);

}  // namespace shell
