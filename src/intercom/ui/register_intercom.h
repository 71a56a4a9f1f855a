#pragma once
// The intercom family's entries: "ВТИ ..." among the instruments (the
// direct-connection tool) and the window of the ВТИ instrument type.

namespace intercom_ui {

void RegisterIntercom();

}  // namespace intercom_ui
