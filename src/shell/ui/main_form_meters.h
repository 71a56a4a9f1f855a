#pragma once
// The electricity meters in the main window: their windows registered with
// the instrument registry.

class TMainForm;

namespace shell {

void AddMeterEntries(TMainForm* form);

}  // namespace shell
