/*
 * Looks up the keys of one settings section through a hash map built once in the constructor, so a
 * read costs one lookup instead of a walk over the section. Index fills the map with pointers to
 * the section's own entries, and reads and writes both go through Find. The section and file must
 * therefore outlive the object, and entries must not be removed behind its back. An object built
 * for reading has no ini_, which turns its writes into no-ops.
 */
#include "radionet/positions/section_index.h"

#include "foundation/fast_ini_file.h"
#include "foundation/ini_text.h"
#include "foundation/saved_file_check.h"

namespace radionet_positions {

namespace {

// Folds ASCII letters only and leaves other bytes as they are, so "Addr1" and "ADDR1" meet in one
// key while Cyrillic names must match exactly.
std::string FoldedKey(const std::string& key) {
  std::string folded = key;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace

SectionIndex::SectionIndex(const TFastIniFile& ini, const std::string& section) : section_(ini.FindSection(section)) {
  Index();
}

SectionIndex::SectionIndex(TFastIniFile& ini, const std::string& section, bool /*for_writing*/) : ini_(&ini) {
  section_ = ini.FindSection(section);
  if (!section_) section_ = ini.AddSection(section);
  Index();
}

void SectionIndex::Index() {
  if (!section_) return;
  for (int i = 0; i < section_->Count(); ++i) {
    TIniParam* p = section_->ParamAt(i);
    // emplace does not replace an existing key, which is what keeps the first of two duplicates.
    if (p && !p->Name().empty()) keys_.emplace(FoldedKey(p->Name()), p);  // the first entry stays
  }
}

TIniParam* SectionIndex::Find(const std::string& key) const {
  const auto it = keys_.find(FoldedKey(key));
  return it == keys_.end() ? nullptr : it->second;
}

int SectionIndex::ReadInteger(const std::string& key, int default_value) const {
  const TIniParam* p = Find(key);
  return p ? p->WholeInteger().value_or(default_value) : default_value;
}

double SectionIndex::ReadFloat(const std::string& key, double default_value) const {
  const TIniParam* p = Find(key);
  return p ? p->WholeDecimal().value_or(default_value) : default_value;
}

std::string SectionIndex::ReadString(const std::string& key, const std::string& default_value) const {
  const TIniParam* p = Find(key);
  return p ? p->AsString() : default_value;
}

int64_t SectionIndex::CheckedInteger(foundation::SavedFileCheck& check, const std::string& key, int64_t fallback,
                                     int64_t min, int64_t max) const {
  const TIniParam* p = Find(key);
  if (!p) return fallback;
  // The entry's own spelling of its name is passed on, not the caller's, so that the report
  // matches the file's text.
  return check.IniInteger(section_->Name(), p->Name(), p->AsString(), min, max).value_or(fallback);
}

double SectionIndex::CheckedDecimal(foundation::SavedFileCheck& check, const std::string& key, double fallback,
                                    double min, double max) const {
  const TIniParam* p = Find(key);
  if (!p) return fallback;
  return check.IniDecimal(section_->Name(), p->Name(), p->AsString(), min, max).value_or(fallback);
}

void SectionIndex::WriteString(const std::string& key, const std::string& value) {
  if (!section_ || !ini_) return;
  if (TIniParam* p = Find(key)) {
    // An equal value is left alone, so rewriting the same settings does not mark the file as
    // modified here.
    if (p->AsString() != value) {
      p->SetValue(value);
      ini_->SetModified();
    }
    return;
  }
  auto entry = std::make_unique<TIniParam>(value);
  entry->SetName(key);
  // The section takes ownership and the map keeps the pointer that Add returns, so a later read or
  // write of this key finds the new entry.
  keys_.emplace(FoldedKey(key), section_->Add(std::move(entry)));
}

void SectionIndex::WriteInteger(const std::string& key, int value) { WriteString(key, std::to_string(value)); }

void SectionIndex::WriteFloat(const std::string& key, double value) { WriteString(key, initext::FormatF(value)); }

}  // namespace radionet_positions
