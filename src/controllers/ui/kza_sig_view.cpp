/*
 * Builds a window that pairs signal names from a site text file with the states passed by the
 * caller. The pairing is by position alone: line n of the file names state n. Names and states may
 * differ in number, and the table is filled once, in the constructor.
 */
#include "controllers/ui/kza_sig_view.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <sstream>

#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/site_list.h"

namespace {
std::vector<std::string> ReadNames(const std::string& path) {
  std::vector<std::string> names;
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes)) return names;
  // Blank lines are kept as empty names, since dropping one would shift the names after it: "A",
  // "", "B" leaves B as signal 3. Reading stops at 4096 names, and an unreadable file gives none.
  std::istringstream file(bytes);
  std::string line;
  while (std::getline(file, line) && names.size() < 4096) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    names.push_back(cp::Cp1251ToUtf8(line));
  }
  return names;
}
}  // namespace

TKZASigView::TKZASigView(QWidget* owner, const SKzaSigViewParams& params, uint32_t line_address, int site_index)
    : QWidget(owner, Qt::Window) {
  setObjectName("KZASigView");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::asprintf("Сигналы КЗА, адрес %u", line_address));
  char file_name[32];
  std::snprintf(file_name, sizeof file_name, "ZA%u.TXT", line_address);
  const std::string path = GetObjectFilePath(site_index, file_name);
  names_ = ReadNames(path);
  // An empty file counts as no names, so the path stays empty too.
  if (!names_.empty()) names_path_ = path;

  SignalList = new QTreeWidget(this);
  SignalList->setObjectName("SignalList");
  SignalList->setRootIsDecorated(false);
  SignalList->setHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Сигнал"), QString::fromUtf8("Состояние")});
  // The longer list sets the row count: 10 names with 8 states give 10 rows, the last two with a
  // blank state.
  const size_t count = std::max(names_.size(), params.states.size());
  for (size_t i = 0; i < count; ++i) {
    auto* item = new QTreeWidgetItem(SignalList);
    item->setText(0, QString::number(i + 1));
    item->setText(1, i < names_.size() ? QString::fromStdString(names_[i]) : QString());
    item->setText(2, i < params.states.size() ? QString::number(params.states[i] ? 1 : 0) : QString());
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SignalList);
  resize(420, 360);
}
