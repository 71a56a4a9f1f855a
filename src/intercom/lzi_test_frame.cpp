#include "intercom/lzi_test_frame.h"

#include <QLocale>
#include <QStringList>

#include <cstring>
#include <filesystem>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "platform/safe_file.h"

namespace intercom {

namespace {

constexpr const char* kData = "DATA";

const char* const kStepNames[kLziTestSteps] = {"Проверка качества связи",
                                               "Проверка кнопки ВЫЗОВ",
                                               "Проверка индикации вызова",
                                               "Проверка индикации режима СЛУШАЙТЕ",
                                               "Проверка индикации режима ГОВОРИТЕ",
                                               "Проверка качества звука",
                                               "Проверка перемычек адреса",
                                               "Проверка напряжения",
                                               "Проверка тока потребления",
                                               "Проверка микрофона на стенде",
                                               "Запись серийного номера"};

// The test date and time as the results file keeps it, whatever the
// desktop's locale, so that a file moves between desktops.
const QString kDateTimeForm = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// The short date (four-digit year) and the long time (without the zone) of
// a locale: the form a results file written under that locale holds.
QString LocaleDateTimeForm(const QLocale& locale, bool with_time) {
  QString date = locale.dateFormat(QLocale::ShortFormat);
  if (!date.contains(QStringLiteral("yyyy"))) date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  if (!with_time) return date;
  QString time = locale.timeFormat(QLocale::LongFormat);
  time.remove(QLatin1Char('t'));
  return date + QLatin1Char(' ') + time.simplified();
}

// The date of "DT" in the file's own form or in the form an earlier save
// under this, a Russian or the C locale gave it; invalid when none fits.
QDateTime LziDateTimeFromText(const std::string& text) {
  const QString value = QString::fromStdString(text).trimmed();
  QStringList forms{kDateTimeForm, QStringLiteral("d.M.yyyy H:mm:ss"), QStringLiteral("dd.MM.yyyy")};
  for (const QLocale& locale : {QLocale(), QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()})
    for (bool with_time : {true, false}) forms << LocaleDateTimeForm(locale, with_time);
  for (const QString& form : forms) {
    const QDateTime at = QLocale::c().toDateTime(value, form);
    if (at.isValid()) return at;
  }
  return QDateTime();
}

}  // namespace

std::string LziStepName(int step) { return step >= 1 && step <= kLziTestSteps ? kStepNames[step - 1] : "?"; }

void LZI_TEST_RESULTS::Reset() {
  DateTime = QDateTime::currentDateTime();
  Adjuster.clear();
  for (Step& s : Steps) s = Step{};
}

bool LZI_TEST_RESULTS::AllPassed() const {
  for (int n = 1; n <= kLziTestSteps; ++n)
    if (!Steps[n].passed) return false;
  return true;
}

bool LZI_TEST_RESULTS::SaveToFile(const std::string& file_name, std::string* error) const {
  // Not loaded: the file gets this record's keys only.
  TFastIniFile ini(file_name, true);
  const QDate date = DateTime.date();
  ini.WriteString(kData, "DT", DateTime.toString(kDateTimeForm).toStdString());
  ini.WriteString(kData, "Date", date.toString("dd/MM/yyyy").toStdString());
  ini.WriteString(kData, "Time", DateTime.time().toString("hh:mm").toStdString());
  ini.WriteString(kData, "SN", Steps[kLziTestSteps].value);
  ini.WriteString(kData, "NALAD", Adjuster);
  for (int n = 1; n <= kLziTestSteps; ++n) {
    ini.WriteString(kData, "R" + std::to_string(n), Steps[n].passed ? "1" : "0");
    ini.WriteString(kData, "V" + std::to_string(n), Steps[n].value);
  }
  ini.WriteString(kData, "RESULT", AllPassed() ? "ГОДНО" : "НЕПРИГОДНО");
  const QLocale locale = QLocale::system();
  ini.WriteString(kData, "DAY", date.toString("dd").toStdString());
  ini.WriteString(kData, "MONTH", locale.toString(date, "MMM").toStdString());
  ini.WriteString(kData, "YEAR", date.toString("yyyy").toStdString());
  if (ini.Save()) return true;
  if (error) *error = "Не удалось записать файл: " + file_name + "\n" + std::strerror(errno);
  return false;
}

bool LZI_TEST_RESULTS::LoadFromFile(const std::string& file_name, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file_name, ec)) return false;
  std::string bytes;
  if (!foundation::ReadSavedFile(file_name, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(file_name, bytes);
  LZI_TEST_RESULTS next;
  // A missing or damaged date reads as the default.
  const QDateTime at = LziDateTimeFromText(ini.ReadString(kData, "DT", ""));
  next.DateTime = at.isValid() ? at : QDateTime::fromMSecsSinceEpoch(0);
  next.Adjuster = ini.ReadString(kData, "NALAD", "");
  for (int n = 1; n <= kLziTestSteps; ++n) {
    const std::string flag = "R" + std::to_string(n);
    if (ini.ValueExists(kData, flag))
      if (const auto passed = check.IniInteger(kData, flag, ini.ReadString(kData, flag, ""), 0, 1))
        next.Steps[n].passed = static_cast<uint8_t>(*passed);
    next.Steps[n].value = ini.ReadString(kData, "V" + std::to_string(n), "");
  }
  ini.LoadFromBytes("");
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  *this = next;
  return true;
}

}  // namespace intercom
