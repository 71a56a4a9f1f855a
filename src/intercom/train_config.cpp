/*
 * Keeps the ordered list of a train's talk units, edits it, stores it as ini text and judges
 * whether it is fit for a write. Loading parses the whole text into a separate vector and replaces
 * the entries only when no number was refused. ValidateTrainList runs the checks in turn and stops
 * at the first failure; their order matters, since the duplicate check relies on the serials being
 * set. Entries sit behind unique_ptr, so a pointer from Get survives the list's growth but not the
 * entry's removal.
 */
#include "intercom/train_config.h"

#include <algorithm>
#include <sstream>

#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace intercom {

// Each of the four texts must hold one "%d": ValidateTrainList looks it up and puts the entry's
// index there, and std::string::replace throws when the marker is not found.
const char* const kVtiTrainIncompleteText = "В списке ПУ заполнены не все данные...\nНомер в списке: %d";
const char* const kVtiTrainPlacementText = "Ошибка в количестве или расположении ВТИ...\nНомер в списке: %d";
const char* const kVtiTrainDuplicateText = "Обнаружены дублирующиеся серийные номера ПУ...\nНомер в списке: %d";
const char* const kVtiTrainNumberingText = "Ошибка в последовательной нумерации вагонов...\nНомер в списке: %d";

void VTI_TRAIN_PU_LIST::Add(const VTI_TRAIN_PU& entry) { entries_.push_back(std::make_unique<VTI_TRAIN_PU>(entry)); }

void VTI_TRAIN_PU_LIST::Insert(int index, const VTI_TRAIN_PU& entry) {
  if (index < 0 || index > static_cast<int>(entries_.size())) return;
  entries_.insert(entries_.begin() + index, std::make_unique<VTI_TRAIN_PU>(entry));
}

VTI_TRAIN_PU* VTI_TRAIN_PU_LIST::Get(int index) {
  return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].get()
                                                                  : nullptr;
}

const VTI_TRAIN_PU* VTI_TRAIN_PU_LIST::Get(int index) const {
  return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(index)].get()
                                                                  : nullptr;
}

void VTI_TRAIN_PU_LIST::Delete(int index) {
  if (Get(index)) entries_.erase(entries_.begin() + index);
}

void VTI_TRAIN_PU_LIST::Clear() {
  while (!entries_.empty()) Delete(0);
}

// Exchanges the contents and leaves the objects in place, so a pointer from Get then shows the
// other entry's data. Move relocates the owning pointer instead, and the object keeps its address.
void VTI_TRAIN_PU_LIST::Swap(int a, int b) {
  if (a == b || !Get(a) || !Get(b)) return;
  std::swap(*Get(a), *Get(b));
}

void VTI_TRAIN_PU_LIST::Move(int from, int to) {
  if (from == to || !Get(from) || !Get(to)) return;
  auto entry = std::move(entries_[static_cast<size_t>(from)]);
  entries_.erase(entries_.begin() + from);
  // `to` is the final position, counted after the removal: moving 0 to 2 in A B C D leaves B C D,
  // then gives B C A D. The last index stays valid, since it then equals the shortened size.
  entries_.insert(entries_.begin() + to, std::move(entry));
}

std::string VTI_TRAIN_PU_LIST::FileText() const {
  std::string text;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const VTI_TRAIN_PU& e = *entries_[i];
    text += "[" + std::to_string(i) + "]\r\n";
    text += "IsVti=" + std::string(e.IsVti ? "1" : "0") + "\r\n";
    text += "WagonPP=" + std::to_string(e.WagonPP) + "\r\n";
    text += "Train=" + std::to_string(e.Train) + "\r\n";
    text += "Wagon=" + std::to_string(e.Wagon) + "\r\n";
    text += "IdPu=" + std::to_string(e.IdPu) + "\r\n";
    text += "Year=" + std::to_string(e.Year) + "\r\n";
    text += "Number=" + std::to_string(e.Number) + "\r\n";
  }
  return text;
}

bool VTI_TRAIN_PU_LIST::SaveToFile(const std::string& name, std::string* error) const {
  int code = 0;
  if (sys::WriteFileAtomically(name, FileText(), &code)) return true;
  if (error) *error = "Не удалось записать файл " + name + " (код " + std::to_string(code) + ")";
  return false;
}

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Works in two passes: lines are gathered into sections, then sections "0", "1", ... become
// entries until a number is missing. With [0], [1] and [3] two entries are loaded; a text without
// "[0]" is accepted and empties the list.
bool VTI_TRAIN_PU_LIST::LoadFromText(const std::string& text, const std::string& path, std::string* error) {
  // Sections by name, each its keys (the first value of a key counts).
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      sections.push_back({Lower(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) continue;
    sections.back().second.push_back({Lower(line.substr(0, eq)), line.substr(eq + 1)});
  }
  // Every number is checked before the list changes: a damaged one ("abc",
  // empty, "7x", a serial part beyond its width) refuses the file, never
  // becomes 0, its leading digits or its low bits. The car and train fields
  // are kept as the list holds them; a write checks their ranges.
  foundation::SavedFileCheck check(path, text);
  std::vector<VTI_TRAIN_PU> read;
  for (size_t i = 0;; ++i) {
    const std::string name = std::to_string(i);
    const auto section = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == name; });
    if (section == sections.end()) break;
    auto text_of = [&](const char* key) -> const std::string* {
      const std::string wanted = Lower(key);
      for (const auto& [k, v] : section->second)
        if (k == wanted) return &v;
      return nullptr;
    };
    auto number = [&](const char* key, int64_t min, int64_t max) -> int64_t {
      const std::string* value = text_of(key);
      // A missing key counts as 0. A refused value yields 0 only as a filler, because the state of
      // `check` decides below whether these entries are used at all.
      return value ? check.IniInteger(name, key, *value, min, max).value_or(0) : 0;
    };
    VTI_TRAIN_PU e;
    const std::string* is_vti = text_of("IsVti");
    e.IsVti = is_vti && check.IniFlag(name, "IsVti", *is_vti).value_or(false) ? 1 : 0;
    e.WagonPP = static_cast<int32_t>(number("WagonPP", INT32_MIN, INT32_MAX));
    e.Train = static_cast<int32_t>(number("Train", INT32_MIN, INT32_MAX));
    e.Wagon = static_cast<int32_t>(number("Wagon", INT32_MIN, INT32_MAX));
    e.IdPu = static_cast<int32_t>(number("IdPu", INT32_MIN, INT32_MAX));
    e.Year = static_cast<uint8_t>(number("Year", 0, 0xFF));
    e.Number = static_cast<uint16_t>(number("Number", 0, 0xFFFF));
    read.push_back(e);
  }
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  // Reached only when the values passed; up to here the list has not been touched, which is what
  // keeps it intact on a refusal.
  Clear();
  for (const VTI_TRAIN_PU& e : read) Add(e);
  return true;
}

bool VTI_TRAIN_PU_LIST::LoadFromFile(const std::string& name, std::string* error) {
  std::string text;
  if (!foundation::ReadSavedFile(name, sys::kSettingsFileLimit, text, error)) return false;
  return LoadFromText(text, name, error);
}

VtiTrainCheck VTI_TRAIN_PU_LIST::FindIncomplete() const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i]->IsComplete()) return {false, static_cast<int>(i)};
  return {};
}

// The list is read as one or more stretches, each opened and closed by a controller. `open` means
// a closing controller was just seen, so the next entry, if there is one, must be a controller
// that starts a stretch in a later car. Ending with `open` set means the last entry closed its
// stretch.
VtiTrainCheck VTI_TRAIN_PU_LIST::CheckVtiPlacement() const {
  const int n = static_cast<int>(entries_.size());
  if (n < 2) return {false, -1};
  if (!Get(0)->IsVti) return {false, 0};
  if (n == 2) return Get(1)->IsVti ? VtiTrainCheck{} : VtiTrainCheck{false, 1};
  bool open = false;
  int32_t car = 0;
  for (int i = 1; i < n; ++i) {
    const VTI_TRAIN_PU& e = *Get(i);
    if (open) {
      // Cars 1 1 2 2 3 3 4 with controllers at 0, 3, 4 and 6 pass: entry 4 is in car 3, past car 2
      // of entry 3. Were entry 4 in car 2, index 4 would be reported.
      if (!e.IsVti || e.WagonPP <= car) return {false, i};
      open = false;
    } else if (e.IsVti) {
      open = true;
      car = e.WagonPP;
    }
  }
  return open ? VtiTrainCheck{} : VtiTrainCheck{false, n - 1};
}

// The kind is compared too, so a controller and a panel may share a serial. The index returned is
// the earlier of the pair. Unset serials would match one another; ValidateTrainList avoids that by
// running FindIncomplete first.
VtiTrainCheck VTI_TRAIN_PU_LIST::FindDuplicateSerial() const {
  for (size_t i = 0; i + 1 < entries_.size(); ++i)
    for (size_t j = i + 1; j < entries_.size(); ++j) {
      const VTI_TRAIN_PU& a = *entries_[i];
      const VTI_TRAIN_PU& b = *entries_[j];
      if (a.IsVti == b.IsVti && a.Year == b.Year && a.Number == b.Number) return {false, static_cast<int>(i)};
    }
  return {};
}

VtiTrainCheck VTI_TRAIN_PU_LIST::CheckCarNumbering() const {
  if (entries_.empty()) return {false, 0};
  int64_t previous = entries_[0]->WagonPP;
  for (size_t i = 1; i < entries_.size(); ++i) {
    const int64_t car = entries_[i]->WagonPP;
    // The first car may have any number; after it the number stays or grows by one: 3 3 4 passes,
    // 1 1 3 fails at index 2.
    if (car != previous && car != previous + 1) return {false, static_cast<int>(i)};
    previous = car;
  }
  return {};
}

// Turns the order round, then renumbers the cars from 1, raising the number wherever the old one
// changes. Cars 1 1 2 3 3 become 3 3 2 1 1 and then 1 1 2 3 3.
void VTI_TRAIN_PU_LIST::Reverse() {
  const size_t n = entries_.size();
  for (size_t i = 0; i < n / 2; ++i) std::swap(*entries_[i], *entries_[n - 1 - i]);
  if (n == 0) return;
  int32_t old_previous = entries_[0]->WagonPP;
  entries_[0]->WagonPP = 1;
  for (size_t i = 1; i < n; ++i) {
    // The old number is saved before it is overwritten; comparing with the new one would misplace
    // the car boundaries.
    const int32_t old = entries_[i]->WagonPP;
    entries_[i]->WagonPP = entries_[i - 1]->WagonPP + (old != old_previous ? 1 : 0);
    old_previous = old;
  }
}

VTI_TRAIN_PU VTI_TRAIN_PU_LIST::NextEntry() const {
  VTI_TRAIN_PU e;
  const size_t n = entries_.size();
  if (n == 0) return e;
  const VTI_TRAIN_PU& last = *entries_[n - 1];
  // A controller right after a panel closes its stretch, so the next entry opens another and is
  // left blank. With at most four entries, or after a controller that follows a controller, the
  // next entry is a panel in the same car.
  if (last.IsVti && n > 4 && !entries_[n - 2]->IsVti) {
    e.IsVti = 1;
    return e;
  }
  e.WagonPP = last.WagonPP;
  e.Train = last.Train;
  e.Wagon = last.Wagon;
  // An identifier of 0 means not filled in and stays 0 instead of becoming 1.
  e.IdPu = last.IdPu == 0 ? 0 : last.IdPu + 1;
  return e;
}

bool VTI_TRAIN_PU_LIST::AddTemplate(Template kind) {
  const int cars = kind == Template::kStandard5 ? 5 : 7;
  const bool standard = kind != Template::kPremium;
  // Must equal what is added below: two controllers, one extra panel in the first car, two panels
  // per car and, for the standard trains, one more in the last car. That gives 2 + 1 + 10 + 1 =
  // 14, 2 + 1 + 14 + 1 = 18 and 2 + 1 + 14 = 17.
  const size_t size = kind == Template::kStandard5 ? 14 : kind == Template::kStandard7 ? 18 : 17;
  if (entries_.size() == 1) Clear();
  if (!entries_.empty() && entries_.size() + size > kVtiTrainListMax) return false;
  const int32_t first = entries_.empty() ? 1 : entries_.back()->WagonPP + 1;
  auto add = [this](bool vti, int32_t car) {
    VTI_TRAIN_PU e;
    e.IsVti = vti ? 1 : 0;
    e.WagonPP = car;
    Add(e);
  };
  const int32_t last = first + cars - 1;
  add(true, first);
  add(false, first);
  for (int32_t car = first; car <= last; ++car) {
    add(false, car);
    add(false, car);
  }
  if (standard) add(false, last);
  add(true, last);
  return true;
}

namespace {

// Couples a column's title and upper limit with the member it shows; a column's row is found at
// column - 2, so the order of kTrainFields must follow the grid.
struct TrainField {
  const char* name;  // the grid's column title
  int32_t max;
  int32_t VTI_TRAIN_PU::*value;
};

// Grid columns 2..5.
constexpr TrainField kTrainFields[4] = {{"№пп вагона", 255, &VTI_TRAIN_PU::WagonPP},
                                        {"Зав. номер поезда", 65535, &VTI_TRAIN_PU::Train},
                                        {"Зав. номер вагона", 255, &VTI_TRAIN_PU::Wagon},
                                        {"Идентификатор ПУ в вагоне", 255, &VTI_TRAIN_PU::IdPu}};

}  // namespace

int32_t VtiTrainFieldMax(int column) { return column >= 2 && column <= 5 ? kTrainFields[column - 2].max : 0; }

std::string VtiTrainRangeText(int index, int column, const std::string& value) {
  const char* name = column >= 2 && column <= 5 ? kTrainFields[column - 2].name : "";
  return std::string("\"") + name + "\", номер в списке " + std::to_string(index) + ": " +
         foundation::FieldRangeMessage(value, 0, VtiTrainFieldMax(column));
}

VtiTrainValidation ValidateTrainList(const VTI_TRAIN_PU_LIST& list) {
  for (int i = 0; i < static_cast<int>(list.Count()); ++i)
    for (int column = 2; column <= 5; ++column) {
      const int32_t value = (*list.Get(i)).*kTrainFields[column - 2].value;
      if (value >= 0 && value <= kTrainFields[column - 2].max) continue;
      VtiTrainValidation v;
      v.ok = false;
      v.index = i;
      v.column = column;
      v.text = VtiTrainRangeText(i, column, std::to_string(value));
      return v;
    }
  auto fail = [](const char* format, int index, int column) {
    VtiTrainValidation v;
    v.ok = false;
    v.index = index;
    v.column = column;
    std::string text = format;
    const size_t at = text.find("%d");
    text.replace(at, 2, std::to_string(index));
    v.text = text;
    return v;
  };
  if (const auto c = list.FindIncomplete(); !c.ok) return fail(kVtiTrainIncompleteText, c.index, -1);
  // A list too short to name an entry shows its first row.
  if (const auto c = list.CheckVtiPlacement(); !c.ok) return fail(kVtiTrainPlacementText, std::max(c.index, 0), 2);
  if (const auto c = list.FindDuplicateSerial(); !c.ok) return fail(kVtiTrainDuplicateText, c.index, 6);
  if (const auto c = list.CheckCarNumbering(); !c.ok) return fail(kVtiTrainNumberingText, c.index, 2);
  return {};
}

}  // namespace intercom
