#pragma once
// The line search's "Приборы" menu: the instruments reached through a ДРБФ
// line adapter, one entry per model (lines/adapter_instruments.h). An entry
// checks the connection and the selected adapter, asks the instrument's
// address, number or password where the model needs one (offering the
// text typed last time, kept in [DATA] of "params.ini"), and opens the
// window that the instrument's family registered with the kit; a model
// whose window this version lacks says so.

class QMenu;
class TSearchForm;

namespace lines {

struct AdapterInstrument;

// The menu, owned by `form`; its items are named "pmInstrument<n>" in
// table order.
QMenu* BuildAdapterInstrumentMenu(TSearchForm* form);
// What an entry does.
void RunAdapterInstrument(TSearchForm* form, const AdapterInstrument& instrument);

}  // namespace lines
