#pragma once
// The line devices' part of the program: the line search, the found-device
// list and the hand test in the controller menu.

namespace lines {

void RegisterLineBlocks();

}  // namespace lines
