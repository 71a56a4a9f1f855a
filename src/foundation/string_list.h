#pragma once
// A list of texts, each with an attached number, in the manner of the
// string lists that the port lists, pickers and combo boxes fill.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class TStringList {
 public:
  struct Item {
    std::string text;
    intptr_t object = 0;
  };

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  void Clear() { items_.clear(); }
  int Add(std::string text, intptr_t object = 0) {
    items_.push_back(Item{std::move(text), object});
    return Count() - 1;
  }
  const std::string& Strings(int i) const { return items_.at(static_cast<size_t>(i)).text; }
  intptr_t Objects(int i) const { return items_.at(static_cast<size_t>(i)).object; }
  int IndexOf(const std::string& text) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].text == text) return static_cast<int>(i);
    return -1;
  }
  void SortByObject() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return a.object < b.object; });
  }
  const std::vector<Item>& Items() const { return items_; }
  std::vector<Item>& Items() { return items_; }

 private:
  std::vector<Item> items_;
};
