#pragma once
// The line devices' part of the program: the line search, the found-device
// list and the hand test in the controller menu, and the registry's ЗОД-В
// instrument with its window.

class QWidget;

namespace lines {

void RegisterLineBlocks();
// The ЗОД-В instrument's window on the current connection.
void ShowZodvInstrumentWindow(QWidget* main_window);

}  // namespace lines
