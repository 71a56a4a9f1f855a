#pragma once
// Two small holders:
//   List<T>   a list of T* that destroys its objects (it may hold nulls);
//             reading one past the end grows it by a null entry instead of
//             failing, so `list[list.Count()] = new T` appends.
//   Local<T>  owns one object for the length of a scope.

#include <cstddef>
#include <stdexcept>
#include <vector>

template <typename T>
class List {
 public:
  // An empty list that owns the objects put into it.
  List() = default;
  ~List() { Clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // The entry at i; an index at or beyond the count first raises the count
  // to i + 1 with null entries. A negative index raises std::out_of_range.
  T*& operator[](int i) {
    Grow(i);
    return items_[static_cast<size_t>(i)];
  }

  // Appends an entry (may be null) and returns its index.
  int Add(T* item) {
    items_.push_back(item);
    return static_cast<int>(items_.size()) - 1;
  }

  // Removes entry i; when the list owns its objects the object there, if
  // any, is destroyed first. Later entries move down by one. An index at or
  // beyond the count grows the list first, as element access does.
  void Delete(int i) {
    Grow(i);
    T* item = items_[static_cast<size_t>(i)];
    items_.erase(items_.begin() + i);
    if (owns_) delete item;
  }

  // Deletes entry 0 until the list is empty.
  void Clear() {
    while (!items_.empty()) Delete(0);
  }

  int Count() const { return static_cast<int>(items_.size()); }

  bool Owns() const { return owns_; }
  // A list that does not own its objects leaves them alive on Delete and Clear.
  void SetOwns(bool owns) { owns_ = owns; }

 private:
  void Grow(int i) {
    if (i < 0) throw std::out_of_range("List: negative index");
    if (static_cast<size_t>(i) >= items_.size()) items_.resize(static_cast<size_t>(i) + 1, nullptr);
  }

  std::vector<T*> items_;
  bool owns_ = true;
};

template <typename T>
class Local {
 public:
  // Creates the object.
  Local() : object_(new T()) {}
  // Takes an object made elsewhere (may be null).
  explicit Local(T* object) : object_(object) {}
  ~Local() { delete object_; }
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 private:
  T* object_;
};
