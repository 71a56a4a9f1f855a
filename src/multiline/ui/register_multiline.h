#pragma once
// The multichannel line units' windows: the line search opens them for a
// found block of their kind.

namespace multiline {
void RegisterMultiline();
}  // namespace multiline
