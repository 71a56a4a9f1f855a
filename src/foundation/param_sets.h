#pragma once
// Named parameter sets: an abstract store of named values grouped in
// sections (TSaveParams) and its implementation on a file of the own ini
// format (TSaveParamsINI). Device windows save and load their settings, key
// lists and result tables to files the operator names. An instance is made
// for one save or load and destroyed at once, which writes the file.

#include <memory>
#include <string>
#include <variant>

#include "foundation/my_ini_file.h"

// The value of a parameter: unassigned, an integer, a flag or a text.
using TParamVariant = std::variant<std::monostate, int, bool, std::string>;

namespace foundation {

// Conversions in the manner of the platform's variants. An unassigned value
// gives 0, false or "". A text converts to an integer when it is a decimal or
// "$" hexadecimal number (a floating text is rounded) and to a flag when it
// is "True" or "False" (any case) or a number (not 0 is true); otherwise
// EConvertError is raised. Flags give "True"/"False" as text and -1/0 as
// integers.
int VariantToInteger(const TParamVariant& value);
bool VariantToBool(const TParamVariant& value);
std::string VariantToString(const TParamVariant& value);

}  // namespace foundation

class TSaveParams {
 public:
  TSaveParams(const std::string& file_name, bool create_new_file);
  virtual ~TSaveParams() = default;
  TSaveParams(const TSaveParams&) = delete;
  TSaveParams& operator=(const TSaveParams&) = delete;

  const std::string& File() const { return file_; }
  // Assigning a file name opens that file (in TSaveParamsINI).
  virtual void SetFile(const std::string& file_name) { file_ = file_name; }
  std::string CurrentSection = "default";
  // When set, an opened file is not read, so it is replaced as a whole.
  bool CreateNewFile = false;
  int MinimumColumnWidth = 0;

  // The key `name` in CurrentSection.
  TParamVariant Values(const std::string& name) { return ReadValue(CurrentSection, name, {}); }
  void SetValues(const std::string& name, const TParamVariant& value) {
    WriteValue(CurrentSection, name, value);
  }
  // The key "index<n>" in CurrentSection.
  TParamVariant ValuesByIndex(int index) { return Values("index" + std::to_string(index)); }
  void SetValuesByIndex(int index, const TParamVariant& value) {
    SetValues("index" + std::to_string(index), value);
  }

  virtual void WriteValue(const std::string& section, const std::string& name,
                          const TParamVariant& value) = 0;
  virtual TParamVariant ReadValue(const std::string& section, const std::string& name,
                                  const TParamVariant& default_value) = 0;
  virtual bool SectionExists(const std::string& section) = 0;
  virtual bool ValueExists(const std::string& section, const std::string& name) = 0;
  virtual bool OpenFile(const std::string& file_name) = 0;
  virtual bool Flush() = 0;

  // Typed reads raise EConvertError for a stored text of another type.
  int ReadInteger(const std::string& section, const std::string& name, int default_value);
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& default_value);
  bool ReadBool(const std::string& section, const std::string& name, bool default_value);
  void WriteInteger(const std::string& section, const std::string& name, int value);
  void WriteString(const std::string& section, const std::string& name, const std::string& value);
  void WriteBool(const std::string& section, const std::string& name, bool value);

 protected:
  std::string file_;
};

class TSaveParamsINI final : public TSaveParams {
 public:
  TSaveParamsINI(const std::string& file_name, bool create_new_file);
  // Destroys the ini file, which writes it back when anything changed.
  ~TSaveParamsINI() override;

  void SetFile(const std::string& file_name) override { OpenFile(file_name); }

  void WriteValue(const std::string& section, const std::string& name,
                  const TParamVariant& value) override;
  TParamVariant ReadValue(const std::string& section, const std::string& name,
                          const TParamVariant& default_value) override;
  bool SectionExists(const std::string& section) override;
  bool ValueExists(const std::string& section, const std::string& name) override;
  bool OpenFile(const std::string& file_name) override;
  bool Flush() override;

 private:
  bool EnsureOpen();

  std::unique_ptr<TMYIniFile> ini_;
};
