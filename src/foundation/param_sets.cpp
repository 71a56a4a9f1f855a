/*
 * Stores named settings in an ini file and converts them between typed values and text. The typed
 * reads and writes of TSaveParams wrap their values in variants and pass them through the virtual
 * ReadValue and WriteValue; TSaveParamsINI implements these on a TMYIniFile held in memory. If no
 * file is open, an access first tries to open the current one. Changes reach the disk on Flush,
 * when another file is opened, or when the object is destroyed.
 */
#include "foundation/param_sets.h"

#include <cmath>
#include <climits>

#include "foundation/convert_error.h"
#include "foundation/ini_text.h"

namespace {

[[noreturn]] void CannotConvert(const std::string& text, const char* type) {
  throw EConvertError("Could not convert variant of type (String) into type (" +
                      std::string(type) + "): '" + text + "'");
}

}  // namespace

int foundation::VariantToInteger(const TParamVariant& value) {
  if (std::holds_alternative<std::monostate>(value)) return 0;
  if (const int* i = std::get_if<int>(&value)) return *i;
  if (const bool* b = std::get_if<bool>(&value)) return *b ? -1 : 0;
  const std::string& text = std::get<std::string>(value);
  int result = 0;
  if (initext::TryParseInt(text, result)) return result;
  double d = 0;
  // Infinities and NaN are turned away here and end in the conversion error below.
  if (initext::TryParseFloat(text, d) && std::isfinite(d)) {
    const double r = std::nearbyint(d);  // round half to even, as the platform does
    // The range is checked before the cast, because casting a double that does not fit an int is
    // undefined.
    if (r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX))
      return static_cast<int>(r);
  }
  CannotConvert(text, "Integer");
}

bool foundation::VariantToBool(const TParamVariant& value) {
  if (std::holds_alternative<std::monostate>(value)) return false;
  if (const int* i = std::get_if<int>(&value)) return *i != 0;
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  const std::string& text = std::get<std::string>(value);
  // The words are tried before the numbers because flags are stored as "True" and "False", the
  // form VariantToString gives them.
  if (initext::SameTextAscii(text, "True")) return true;
  if (initext::SameTextAscii(text, "False")) return false;
  int i = 0;
  if (initext::TryParseInt(text, i)) return i != 0;
  double d = 0;
  if (initext::TryParseFloat(text, d)) return d != 0;
  CannotConvert(text, "Boolean");
}

std::string foundation::VariantToString(const TParamVariant& value) {
  if (std::holds_alternative<std::monostate>(value)) return std::string();
  if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  return std::get<std::string>(value);
}

// ---------------------------------------------------------------- TSaveParams

TSaveParams::TSaveParams(const std::string& file_name, bool create_new_file)
    : CreateNewFile(create_new_file), file_(file_name) {}

int TSaveParams::ReadInteger(const std::string& section, const std::string& name,
                             int default_value) {
  // The default travels as a variant too and may come back as text, which the conversion turns
  // into a number again. The conversion runs outside ReadValue, so its EConvertError reaches the
  // caller even though TSaveParamsINI swallows exceptions inside ReadValue.
  return foundation::VariantToInteger(ReadValue(section, name, TParamVariant(default_value)));
}

std::string TSaveParams::ReadString(const std::string& section, const std::string& name,
                                    const std::string& default_value) {
  return foundation::VariantToString(ReadValue(section, name, TParamVariant(default_value)));
}

bool TSaveParams::ReadBool(const std::string& section, const std::string& name,
                           bool default_value) {
  return foundation::VariantToBool(ReadValue(section, name, TParamVariant(default_value)));
}

void TSaveParams::WriteInteger(const std::string& section, const std::string& name, int value) {
  WriteValue(section, name, TParamVariant(value));
}

void TSaveParams::WriteString(const std::string& section, const std::string& name,
                              const std::string& value) {
  WriteValue(section, name, TParamVariant(value));
}

void TSaveParams::WriteBool(const std::string& section, const std::string& name, bool value) {
  WriteValue(section, name, TParamVariant(value));
}

// ------------------------------------------------------------- TSaveParamsINI

TSaveParamsINI::TSaveParamsINI(const std::string& file_name, bool create_new_file)
    : TSaveParams(file_name, create_new_file) {
  // The base constructor has already set CreateNewFile, which OpenFile reads. A failure is not
  // reported here; ini_ stays null and the next access tries again.
  OpenFile(file_name);
}

TSaveParamsINI::~TSaveParamsINI() {
  try {
    ini_.reset();
  } catch (...) {
  }
}

bool TSaveParamsINI::EnsureOpen() { return ini_ || OpenFile(file_); }

bool TSaveParamsINI::OpenFile(const std::string& file_name) {
  try {
    // The old object is flushed and destroyed before the new one is built, so that reopening the
    // same file reads the changes just written.
    if (ini_) {
      Flush();
      ini_.reset();
    }
    // Set before the file is opened, so that after a failure EnsureOpen retries with the new name
    // and not the former one.
    file_ = file_name;
    ini_ = std::make_unique<TMYIniFile>(file_name, CreateNewFile);
    return true;
  } catch (...) {
    ini_.reset();
    return false;
  }
}

// False means that no file is open or that writing failed; an open file without changes counts as
// success.
bool TSaveParamsINI::Flush() {
  if (!ini_) return false;
  if (!ini_->Modified()) return true;
  return ini_->UpdateFile();
}

// Values are stored as text and their type is not kept: the flag true becomes "True", and an
// unassigned value becomes an empty text. Failures are dropped, so the caller gets no sign that a
// value was not stored.
void TSaveParamsINI::WriteValue(const std::string& section, const std::string& name,
                                const TParamVariant& value) {
  try {
    if (!EnsureOpen()) return;
    ini_->WriteMultiLineString(section, name, foundation::VariantToString(value));
  } catch (...) {
  }
}

TParamVariant TSaveParamsINI::ReadValue(const std::string& section, const std::string& name,
                                        const TParamVariant& default_value) {
  try {
    if (!EnsureOpen()) return {};
    // Only a stored text is unescaped: a default such as a path with
    // backslashes comes back as it was given.
    std::string text = ini_->ValueExists(section, name) ? ini_->ReadMultiLineString(section, name, std::string())
                                                        : foundation::VariantToString(default_value);
    // An empty text comes back as unassigned, as does a failed open or an exception. The typed
    // reads turn that into 0, false or "", not into the caller's default, which applies only when
    // the key is absent.
    if (text.empty()) return {};
    return TParamVariant(std::move(text));
  } catch (...) {
    return {};
  }
}

bool TSaveParamsINI::SectionExists(const std::string& section) {
  // The order matters: ini_ may be null until EnsureOpen has succeeded. A file that cannot be
  // opened is answered like an absent section.
  return EnsureOpen() && ini_->SectionExists(section);
}

bool TSaveParamsINI::ValueExists(const std::string& section, const std::string& name) {
  return EnsureOpen() && ini_->ValueExists(section, name);
}
