/*
 * Keeps the program running when an event handler throws: notify wraps the delivery of an event,
 * and whatever escapes is turned into text, logged and shown in a box. The constructor settles the
 * interface language before it loads the translator, because the loader reads that setting.
 */
#include "shell/ui/ormix_application.h"

#include <QLibraryInfo>

#include "foundation/interface_language.h"
#include "foundation/message_log.h"

namespace {
constexpr const char* kUnknownException = "Произошло неизвестное исключение !";
}  // namespace

TOrmixApplication::TOrmixApplication(int& argc, char** argv) : QApplication(argc, argv) {
  DetectEnglishUi();
  if (shell::LoadQtTranslation(qt_translator_)) installTranslator(&qt_translator_);
}

bool shell::LoadQtTranslation(QTranslator& translator) {
  if (EnglishUi.load()) return false;
  return translator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool TOrmixApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    shell::ShowCurrentException();
  }
  // The receiver's own answer was lost with the exception, so the event counts as not handled.
  return false;
}

std::string shell::ExceptionBoxText(const std::exception_ptr& error) {
  try {
    // A null pointer must not be rethrown; it falls through to the general text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const std::string text = e.what();
    return text.empty() ? std::string(kUnknownException) : text;
  } catch (...) {
  }
  return kUnknownException;
}

void shell::ShowCurrentException() {
  const std::string text = shell::ExceptionBoxText(std::current_exception());
  WriteLog("ERROR\t%s", text.c_str());
  ShowErrorMessage("%s", text.c_str());
}
