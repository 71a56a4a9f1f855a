/*
 * Takes the first character of the system's short date format that is neither d, M, y nor a space,
 * and puts it in place of each '/' in formatted dates.
 */
#include "foundation/date_separator.h"

#include <QDate>
#include <QLocale>
#include <QString>

char foundation::SystemDateSeparator() {
  const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  for (const QChar c : format)
    if (c != 'd' && c != 'M' && c != 'y' && !c.isSpace()) return static_cast<char>(c.toLatin1());
  return '.';
}

std::string foundation::FormatDateWithSeparator(const QDate& date, const char* pattern) {
  std::string text = date.toString(QString::fromLatin1(pattern)).toStdString();
  const char separator = SystemDateSeparator();
  for (char& c : text)
    if (c == '/') c = separator;
  return text;
}
