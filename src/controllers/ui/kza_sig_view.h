#pragma once
// TKZASigView: the non-modal "Сигналы КЗА, адрес %u" window: the signals of
// a line block of the КЗА kind, each with its name from the site's
// "ZA%u.TXT" (one name a line, code page 1251; the file is found in either
// letter case) and its state.

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QTreeWidget;

// What the caller shows: the state of each signal (0 off, other on).
struct SKzaSigViewParams {
  std::vector<uint8_t> states;
};

class TKZASigView final : public QWidget {
 public:
  TKZASigView(QWidget* owner, const SKzaSigViewParams& params, uint32_t line_address, int site_index);

  // The names read from the site's file (empty when there is none).
  const std::vector<std::string>& Names() const { return names_; }
  // The path the names came from ("" when none was found).
  const std::string& NamesPath() const { return names_path_; }

  QTreeWidget* SignalList = nullptr;

 private:
  std::vector<std::string> names_;
  std::string names_path_;
};
