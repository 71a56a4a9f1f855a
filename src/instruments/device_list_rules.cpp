/*
 * Small helpers for the instrument list that build texts and compare rows from their arguments
 * alone. They share no state and can be called in any order. CloneDeviceName is the one that calls
 * back to its caller, asking through `taken` about each candidate until one is free.
 */
#include "instruments/device_list_rules.h"

#include <QString>

#include <cctype>

#include "foundation/text_file_functions.h"

std::string instruments::CloneDeviceName(const std::string& name,
                                         const std::function<bool(const std::string&)>& taken) {
  std::string base = name;
  long long k = 1;
  // "<base> #<digits>" at the end: the base is everything before the blank.
  size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  // The bound of 2 comes first because the two look-backs read digits - 1 and digits - 2. Without
  // the blank the number belongs to the name: "Pump#9" stays whole and gives "Pump#9 #2".
  if (digits < name.size() && digits >= 2 && name[digits - 1] == '#' && name[digits - 2] == ' ') {
    const std::string number = name.substr(digits);
    base = name.substr(0, digits - 2);
    // Longer numbers are capped because std::stoll throws on a value that does not fit; the first
    // candidate is then #1000000000.
    k = number.size() > 9 ? 999999999 : std::stoll(number);
  }
  std::string candidate;
  do {
    ++k;
    candidate = base + " #" + std::to_string(k);
  } while (taken && taken(candidate));
  return candidate;
}

std::string instruments::RemoveDevicesQuestion(size_t count, const std::string& first_name) {
  if (count == 1) return "Вы собираетесь удалить запись о приборе ``" + first_name + "'' из списка?";
  const auto n = static_cast<long long>(count);
  return "Вы собираетесь удалить запись о " + std::to_string(n) + " " +
         SelectPluralForm(n, "приборе", "приборах", "приборах") + " из списка?";
}

std::string instruments::RemovedDeviceLogText(const std::string& name) {
  return "Произведено удаление конфигурации прибора \"" + name + "\"";
}

int instruments::CompareDeviceRows(const std::vector<std::string>& a, const std::vector<std::string>& b, int column,
                                   bool ascending) {
  const size_t k = static_cast<size_t>(column);
  // A negative column turns into a huge k, but the test on `column` itself already sends it to the
  // name, like column 0.
  const bool by_text = column >= 1 && k < a.size() && k < b.size();
  const std::string& x = by_text ? a[k] : (a.empty() ? std::string() : a[0]);
  const std::string& y = by_text ? b[k] : (b.empty() ? std::string() : b[0]);
  const int result = QString::localeAwareCompare(QString::fromStdString(x), QString::fromStdString(y));
  return ascending ? result : -result;
}

std::string instruments::UnregisteredWindowText(const std::string& type_name) {
  return "Окно прибора \"" + type_name + "\" не поддерживается: семейство приборов этого типа не зарегистрировано";
}
