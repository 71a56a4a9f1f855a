#pragma once
// CURDIR: keeps the process's current folder for the life of a scope; the
// file dialogs of the lift windows run inside one, so that no dialog moves
// the folder for longer than it is open.

#include <string>

class CURDIR final {
 public:
  CURDIR();
  ~CURDIR();
  CURDIR(const CURDIR&) = delete;
  CURDIR& operator=(const CURDIR&) = delete;

 private:
  std::string saved_;
};
