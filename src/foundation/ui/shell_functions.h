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

// Shows the file selected in the desktop's file manager, where the desktop
// offers its D-Bus interface (org.freedesktop.FileManager1, "ShowItems");
// false when there is no such bus or service, or the call was not answered
// within 5 s (the caller then opens the file's folder instead).
bool ShowFileInFileManager(const std::string& path);
// The D-Bus connection ShowFileInFileManager asks: the session bus while
// the name is empty (tests name a connection to a bus of their own).
// Returns the previous name.
std::string SetFileManagerBus(const std::string& connection_name);

// Puts the text on the clipboard as plain text; 1 on success, 0 when there
// is no clipboard or it did not take the text.
int CopyTextToClipboard(const std::string& text);

// All cells row by row: cells of a row separated by a tab, every row ended by
// CR LF (the last too); the text goes through CopyTextToClipboard.
void CopyGridToClipboard(const QTableWidget* grid);

// The first window (the control itself first, then its parents), or null.
QWidget* GetOwnerForm(QObject* control);
