#include "foundation/ui/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/ui/input_forms.h"
#include "foundation/ui/late_widgets.h"
#include "foundation/ui/pickers.h"

namespace {

DialogAnswer ShowMessageBox(const DialogRequest& request) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setText(QString::fromStdString(request.text));
  switch (request.flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct ButtonDef { QMessageBox::StandardButton button; int id; };
  std::vector<ButtonDef> buttons;
  switch (request.flags & 0xF) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const auto& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  size_t def = (request.flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def].button);
  auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  DialogAnswer answer;
  answer.button = buttons.back().id;  // closing the box counts as the last button
  for (const auto& b : buttons)
    if (b.button == clicked) answer.button = b.id;
  if (buttons.size() == 1) answer.button = buttons[0].id;
  return answer;
}

// The one-line input window; the edited text comes back whatever the result.
DialogAnswer ShowInput(const DialogRequest& request) {
  TStringInputForm form(QApplication::activeWindow());
  StringInputForm = &form;
  if (request.width > 0) form.resize(std::max(request.width, form.minimumWidth()), form.height());
  form.setWindowTitle(QString::fromStdString(request.caption));
  form.Label->setText(QString::fromStdString(request.text));
  // 0 sets no limit (the line edit's own 32767): the window's 25 is only
  // its design's.
  form.Edit->setMaxLength(request.max_length > 0 ? request.max_length : 32767);
  form.Edit->setText(QString::fromStdString(request.value));
  form.SetDigitsOnly(request.digits_only);
  if (request.password) form.Edit->setEchoMode(QLineEdit::Password);
  DialogAnswer answer;
  answer.button = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  answer.value = form.Edit->text().toStdString();
  StringInputForm = nullptr;
  return answer;
}

DialogAnswer ShowPassword(const DialogRequest& request) {
  TInputPasswordBox box(QApplication::activeWindow());
  if (request.max_length > 0) box.ePassword->setMaxLength(request.max_length);
  box.exec();
  DialogAnswer answer;
  answer.button = box.confirmed ? IDOK : IDCANCEL;
  if (box.confirmed) answer.value = box.ePassword->text().toStdString();
  return answer;
}

// The message window: a second one replaces the first.
DialogAnswer ShowMessageWindowBox(const DialogRequest& request) {
  QWidget* owner = QApplication::activeWindow();
  if (owner == MessageForm) owner = nullptr;
  delete MessageForm;
  auto* form = new TMessageForm(owner);
  form->setWindowTitle(QString::fromStdString(request.caption));
  form->Memo->setPlainText(QString::fromStdString(request.text));
  form->SetIcon((request.flags & 0xF0) == MB_ICONINFORMATION);
  form->show();
  form->FitText();
  if (request.modal) {
    QPointer<TMessageForm> guard(form);
    form->exec();
    if (guard) guard->close();
  }
  return DialogAnswer{};
}

DialogAnswer ShowChoiceList(const DialogRequest& request) {
  Tchoice_form form(QApplication::activeWindow(), request.text, request.value);
  DialogAnswer answer;
  answer.button = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  answer.value = answer.button == IDOK ? form.chosen : request.value;
  return answer;
}

DialogAnswer ShowReplace(const DialogRequest& request) {
  TTextReplaceForm form(QApplication::activeWindow());
  form.FindEdit->setText(QString::fromStdString(request.text));
  form.ReplaceEdit->setText(QString::fromStdString(request.value));
  DialogAnswer answer;
  answer.button = form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  answer.value = (form.FindEdit->text() + '\n' + form.ReplaceEdit->text()).toStdString();
  return answer;
}

// A colour as the decimal text of its value 0x00BBGGRR, in and out.
DialogAnswer ShowColor(const DialogRequest& request) {
  const unsigned long value = std::strtoul(request.value.c_str(), nullptr, 10);
  const QColor initial(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                       static_cast<int>((value >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(initial, QApplication::activeWindow(),
                                               QString::fromStdString(request.caption));
  DialogAnswer answer;
  answer.button = chosen.isValid() ? IDOK : IDCANCEL;
  answer.value = chosen.isValid() ? std::to_string(static_cast<unsigned long>(chosen.red()) |
                                                   (static_cast<unsigned long>(chosen.green()) << 8) |
                                                   (static_cast<unsigned long>(chosen.blue()) << 16))
                                  : request.value;
  return answer;
}

// The system print dialog (from the module of late widgets, which brings Qt
// Print Support along); the answer names the chosen target as "pdf:<file>"
// or "printer:<name>". Without the module, a box says why and the answer is
// a cancel.
DialogAnswer ShowPrint(const DialogRequest& request) {
  DialogAnswer answer;
  answer.button = IDCANCEL;
  if (!foundation::LateWidgetsAvailable()) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(request.caption),
                          QString::fromUtf8("Печать недоступна: ") + QString::fromStdString(foundation::LateWidgetsLoadError()));
    return answer;
  }
  QString target;
  if (foundation::AskPrintTarget(QApplication::activeWindow(), QString::fromStdString(request.caption), &target)) {
    answer.button = IDOK;
    answer.value = target.toStdString();
  }
  return answer;
}

// "choice": the items are the text's lines; one more item asks to browse
// (the answer's value is then empty).
DialogAnswer ShowChoice(const DialogRequest& request) {
  QStringList items = QString::fromStdString(request.text).split('\n', Qt::SkipEmptyParts);
  const QString browse = QString::fromUtf8("Обзор...");
  const int current = std::max<int>(0, static_cast<int>(items.indexOf(QString::fromStdString(request.value))));
  items << browse;
  bool ok = false;
  const QString item = QInputDialog::getItem(QApplication::activeWindow(), QString::fromStdString(request.caption),
                                             QString(), items, current, false, &ok);
  DialogAnswer answer;
  answer.button = ok ? IDOK : IDCANCEL;
  if (ok && item != browse) answer.value = item.toStdString();
  return answer;
}

// A filter of "description|patterns" pairs ("Все файлы (*.*)|*.*") as the
// file dialog's name filters.
QStringList FileFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ').replace(QStringLiteral("*.*"), QStringLiteral("*"));
    QString description = parts[i];
    if (const int open = description.indexOf('('); open > 0) description = description.left(open).trimmed();
    filters << description + " (" + patterns + ")";
  }
  return filters;
}

// "openfile": the text is a filter of "description|patterns" pairs, the
// value the starting path.
DialogAnswer ShowOpenFile(const DialogRequest& request) {
  const QStringList filters = FileFilters(request.text);
  const QString name =
      QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(request.caption),
                                   QString::fromStdString(request.value), filters.join(QStringLiteral(";;")));
  DialogAnswer answer;
  answer.button = name.isEmpty() ? IDCANCEL : IDOK;
  answer.value = name.toStdString();
  return answer;
}

// "openfiles": as "openfile", several files chosen at once; the answer's
// value holds their paths, one a line.
DialogAnswer ShowOpenFiles(const DialogRequest& request) {
  const QStringList filters = FileFilters(request.text);
  const QStringList names =
      QFileDialog::getOpenFileNames(QApplication::activeWindow(), QString::fromStdString(request.caption),
                                    QString::fromStdString(request.value), filters.join(QStringLiteral(";;")));
  DialogAnswer answer;
  answer.button = names.isEmpty() ? IDCANCEL : IDOK;
  answer.value = names.join(QChar('\n')).toStdString();
  return answer;
}

// The one extension a name filter stands for ("Бинарный файл (*.dmx)" is
// "dmx"); empty for a filter of several patterns or of wildcards alone.
QString FilterSuffix(const QString& filter) {
  const qsizetype open = filter.lastIndexOf('(');
  const qsizetype close = filter.lastIndexOf(')');
  if (open < 0 || close <= open) return QString();
  const QStringList patterns = filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
  if (patterns.size() != 1 || !patterns.first().startsWith(QStringLiteral("*."))) return QString();
  const QString suffix = patterns.first().mid(2);
  if (suffix.isEmpty() || suffix.contains('*') || suffix.contains('?')) return QString();
  return suffix;
}

// "savefile": the text a filter of "description|patterns" pairs, the value
// the default extension, or a file name offered at first whose extension is
// the default; starts in the current folder; the answer's value the path.
DialogAnswer ShowSaveFile(const DialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.caption), QDir::currentPath());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString value = QString::fromStdString(request.value);
  if (const int dot = value.lastIndexOf('.'); dot >= 0) {
    dialog.setDefaultSuffix(value.mid(dot + 1));
    dialog.selectFile(value);
  } else {
    dialog.setDefaultSuffix(value);
  }
  const QStringList filters = FileFilters(request.text);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // A name typed without an extension takes that of the filter the operator
  // chose ("scene" with "*.dmx" is scene.dmx, the format chosen), or the
  // request's default when the filter names no one extension ("*").
  const QString request_suffix = dialog.defaultSuffix();
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, request_suffix](const QString& filter) {
    const QString suffix = FilterSuffix(filter);
    dialog.setDefaultSuffix(suffix.isEmpty() ? request_suffix : suffix);
  });
  DialogAnswer answer;
  answer.button = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? IDOK : IDCANCEL;
  if (answer.button == IDOK) answer.value = dialog.selectedFiles().first().toStdString();
  return answer;
}

}  // namespace

void foundation::InstallQtDialogHandler() {
  foundation::SetDialogHandler([](const DialogRequest& request) -> DialogAnswer {
    if (request.kind == "input") return ShowInput(request);
    if (request.kind == "password") return ShowPassword(request);
    if (request.kind == "messagewindow") return ShowMessageWindowBox(request);
    if (request.kind == "choicelist") return ShowChoiceList(request);
    if (request.kind == "replace") return ShowReplace(request);
    if (request.kind == "folder" || request.kind == "interval" || request.kind == "time")
      return foundation::ShowPickerDialog(request);
    if (request.kind == "color") return ShowColor(request);
    if (request.kind == "print") return ShowPrint(request);
    if (request.kind == "choice") return ShowChoice(request);
    if (request.kind == "openfile") return ShowOpenFile(request);
    if (request.kind == "openfiles") return ShowOpenFiles(request);
    if (request.kind == "savefile") return ShowSaveFile(request);
    return ShowMessageBox(request);
  });
}
