#pragma once
// The system helpers that need the window layer: the document viewer (under
// the wait cursor, with its message window), the clipboard and the owner
// window of a control.

#include <string>

class QObject;
class QTableWidget;
class QWidget;

// Opens the document with the desktop's program for its type (the opener,
// see sys::OpenDocument). An empty path gives false. A path in double quotes
// is opened without them. On failure the message window shows "Ошибка
// просмотра файла %s\nВероятно, у Вас не установлена программа для
// просмотра документов данного типа [%d]" with the quoted path and the
// opener's result code (its exit code, or the Win32 code when it could not be
// started), and the result is false.
bool OpenFileInViewer(const std::string& path);

// Puts the text on the clipboard as plain text; 1 on success, 0 when there
// is no clipboard or it did not take the text.
int CopyTextToClipboard(const std::string& text);

// All cells row by row: cells of a row separated by a tab, every row ended by
// CR LF (the last too); the text goes through CopyTextToClipboard.
void CopyGridToClipboard(const QTableWidget* grid);

// The first window (the control itself first, then its parents), or null.
QWidget* GetOwnerForm(QObject* control);
