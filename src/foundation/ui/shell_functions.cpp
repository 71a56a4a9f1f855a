/*
 * Hands documents, files and texts over to the desktop: to the opener, to the file manager over
 * D-Bus, and to the clipboard. A failure to open a document is reported to the user here, while
 * the file manager and plain text functions only return a result for the caller to act on. The
 * chosen bus name is process-wide state that later file manager calls read.
 */
#include "foundation/ui/shell_functions.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#include <QTableWidget>
#include <QWidget>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/text_file_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "platform/process.h"
#include "platform/win_errors.h"

bool OpenFileInViewer(const std::string& path) {
  if (path.empty()) return false;
  // The path is shown in double quotes; the opener gets it without them,
  // as one argument.
  std::string quoted = path[0] == '"' ? path : "\"" + path + "\"";
  // A path in quotes loses both of them; a path with only the opening quote loses that one.
  std::string bare = path;
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') bare = bare.substr(1, bare.size() - 2);
  else if (!bare.empty() && bare.front() == '"') bare.erase(0, 1);
  sys::OpenResult result;
  {
    // The inner block ends the wait cursor before the message window opens.
    TWaitCursor wait;
    result = sys::OpenDocument(bare);
  }
  if (result.accepted) return true;
  // A start error means the opener did not run, so its errno decides the code; otherwise the exit
  // code does.
  int code = result.start_error ? static_cast<int>(win::ErrnoToWin32(result.start_error)) : result.exit_code;
  DialogRequest request;
  request.kind = "messagewindow";
  request.caption = ApplicationTitle;
  request.flags = MB_OK | MB_ICONERROR;
  request.text = FormatText(
      "Ошибка просмотра файла %s\nВероятно, у Вас не установлена программа для просмотра документов данного "
      "типа [%d]",
      quoted.c_str(), code);
  foundation::RunDialog(request);
  return false;
}

namespace {

std::string& FileManagerBusName() {
  static std::string name;
  return name;
}

}  // namespace

std::string SetFileManagerBus(const std::string& connection_name) {
  std::string previous = FileManagerBusName();
  FileManagerBusName() = connection_name;
  return previous;
}

bool ShowFileInFileManager(const std::string& path) {
  if (path.empty()) return false;
  const std::string& name = FileManagerBusName();
  // A named connection has to be registered with Qt already; this constructor looks it up and does
  // not connect.
  QDBusConnection bus = name.empty() ? QDBusConnection::sessionBus() : QDBusConnection(QString::fromStdString(name));
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  bool offered = bus.interface()->isServiceRegistered(service).value();
  if (!offered) {
    // A file manager that the bus starts on the first call.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    offered = activatable.isValid() && activatable.value().contains(service);
  }
  if (!offered) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  // A URI as the interface takes it: spaces, Cyrillic and the other
  // reserved characters of the path percent-encoded.
  const QString uri = QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded());
  call << QStringList{uri} << QString();
  // The window's events go on while the file manager answers.
  const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, 5000);
  // An error reply, including the one Qt makes up after the 5 s timeout, has another type and
  // gives false.
  return reply.type() == QDBusMessage::ReplyMessage;
}

int CopyTextToClipboard(const std::string& text) {
  // A process with no application object, or a console one, has no clipboard to ask; the cast is
  // null for both.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return 0;
  const QString value = QString::fromStdString(text);
  clipboard->setText(value, QClipboard::Clipboard);
  // Reads the clipboard back, since setText reports no failure.
  return clipboard->text(QClipboard::Clipboard) == value ? 1 : 0;
}

void CopyGridToClipboard(const QTableWidget* grid) {
  if (!grid) return;
  std::string text;
  for (int row = 0; row < grid->rowCount(); ++row) {
    for (int column = 0; column < grid->columnCount(); ++column) {
      if (column > 0) text += '\t';
      // A cell without an item still gets its tab, so later cells stay in their columns.
      if (const QTableWidgetItem* item = grid->item(row, column)) text += item->text().toStdString();
    }
    text += "\r\n";
  }
  CopyTextToClipboard(text);
}

// Climbs through plain QObject parents too, so an action or other helper object finds its window.
// A dialog gives itself, not the window that owns it.
QWidget* GetOwnerForm(QObject* control) {
  for (QObject* o = control; o; o = o->parent()) {
    auto* widget = qobject_cast<QWidget*>(o);
    if (widget && widget->isWindow()) return widget;
  }
  return nullptr;
}
