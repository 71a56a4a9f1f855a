#pragma once
// The program's application object: every event handler runs inside
// notify(), so an exception that escapes a handler is reported there with
// the exception box and the program goes on, as the framework of the
// original program did. It settles the interface language at once
// (DetectEnglishUi) and, for a Russian interface, gives Qt's standard
// buttons and dialogs their Russian texts.

#include <QApplication>
#include <QTranslator>

#include <exception>
#include <string>

class TOrmixApplication final : public QApplication {
  Q_OBJECT

 public:
  TOrmixApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QTranslator qt_translator_;
};

namespace shell {

// Loads Qt's own Russian texts ("qtbase_ru" from Qt's translations folder,
// Debian package qt6-translations-l10n) into the translator when the
// interface is Russian (EnglishUi off). False for an English interface or
// when the file is missing (Qt's English texts stay).
bool LoadQtTranslation(QTranslator& translator);

// The text of the exception box: the exception's message for a standard
// exception, "Произошло неизвестное исключение !" for anything else.
std::string ExceptionBoxText(const std::exception_ptr& error);

// Shows the exception box for the exception being handled (call inside a
// catch block) and writes it into the program log.
void ShowCurrentException();

}  // namespace shell
