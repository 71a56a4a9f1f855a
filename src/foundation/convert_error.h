#pragma once
// The conversion error that typed reads raise when a stored text cannot be
// turned into the asked type (a date that is no date, letters read as a
// number). Callers catch it like any other exception.

#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};
