/*
 * Builds the program's small modal dialogs as requests and turns the answers into plain results.
 * Each window function fills a DialogRequest, whose `kind` names the window, passes it to
 * foundation::RunDialog and reads the button and value that come back. They differ in what a
 * cancelled dialog does to the caller's data, so check that before swapping one for another. The
 * key and choice helpers open no window and depend only on their arguments.
 */
#include "foundation/input_dialogs.h"

#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"

int InputStringWithPrompt(const std::string& caption, const std::string& prompt, std::string& value, int width,
                          int max_length, bool digits_only, bool password) {
  DialogRequest request;
  request.kind = "input";
  request.caption = caption;
  request.text = prompt;
  request.flags = MB_OKCANCEL;
  request.value = value;
  request.width = width;
  request.max_length = max_length;
  request.digits_only = digits_only;
  request.password = password;
  const DialogAnswer answer = foundation::RunDialog(request);
  // Assigned without looking at the button: a caller that needs the old text after Cancel must
  // keep its own copy.
  value = answer.value;
  return answer.button;
}

int InputString(const std::string& caption, std::string& value, int max_length, bool digits_only, bool password) {
  return InputStringWithPrompt(caption, std::string(), value, 400, max_length, digits_only, password);
}

void ShowMessageWindow(const std::string& text, const std::string& caption, bool icon, bool modal) {
  DialogRequest request;
  request.kind = "messagewindow";
  request.caption = caption;
  request.text = text;
  request.flags = icon ? MB_ICONINFORMATION : MB_OK;
  request.modal = modal;
  foundation::RunDialog(request);
}

void ShowMessageWindowFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so the first pass runs on a copy and the second on the
  // original.
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error gives a negative size; the window then still opens, with an empty text.
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // The extra byte is the string's own terminator: "42" has size 2 and is written with room for 3.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  ShowMessageWindow(text, ApplicationTitle, true, true);
}

bool AskPassword(std::string& text) {
  DialogRequest request;
  request.kind = "password";
  request.caption = "Доступ к изменениям параметров";
  request.text = "Введите пароль:";
  request.flags = MB_OKCANCEL;
  request.max_length = 32;
  const DialogAnswer answer = foundation::RunDialog(request);
  const bool confirmed = answer.button == IDOK;
  text = confirmed ? answer.value : std::string();
  return confirmed;
}

bool foundation::IsDigitsOnlyKey(char32_t key) {
  // Control characters must pass or editing keys such as Backspace (0x08) would be dead. Keys are
  // judged one by one, so "1-+2" can be typed and the finished text still needs parsing.
  return (key >= U'0' && key <= U'9') || key < 0x20 || key == 0x7F || key == U'-' || key == U'+' || key == U'.' ||
         key == U',';
}

// The result holds at least one item: an empty text gives one empty item, and "a|" gives "a" and
// an empty one.
std::vector<foundation::ChoiceItem> foundation::ParseChoices(const std::string& choices) {
  std::vector<ChoiceItem> items;
  size_t start = 0;
  while (true) {
    const size_t bar = choices.find('|', start);
    const std::string item = choices.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const size_t comma = item.find(',');
    // Only the first comma separates: "a,b,c" has the label "a" and the value "b,c".
    if (comma == std::string::npos)
      items.push_back({item, item});
    else
      items.push_back({item.substr(0, comma), item.substr(comma + 1)});
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return items;
}

int foundation::CurrentChoiceIndex(const std::vector<ChoiceItem>& items, const std::string& current) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].value == current) return static_cast<int>(i);
  // The same 0 comes back for an empty list, so check the size before using it as an index. Among
  // equal values the first wins.
  return 0;
}

std::string foundation::ChooseValue(const std::string& choices, const std::string& current,
                                    const std::string& default_value) {
  DialogRequest request;
  request.kind = "choicelist";
  request.text = choices;
  request.value = current;
  request.flags = MB_OKCANCEL;
  const DialogAnswer answer = foundation::RunDialog(request);
  // Cancelling yields `default_value`, not `current`; to leave a setting unchanged the caller
  // passes its present value as both.
  return answer.button == IDOK ? answer.value : default_value;
}

bool foundation::AskTextReplace(std::string& find, std::string& replace) {
  DialogRequest request;
  request.kind = "replace";
  request.caption = "Замена текста";
  request.text = find;
  request.value = replace;
  request.flags = MB_OKCANCEL;
  const DialogAnswer answer = foundation::RunDialog(request);
  // Both texts keep their old content on Cancel.
  if (answer.button != IDOK) return false;
  // The answer carries both texts in one value, split at the first line feed: "abc\nx" gives "abc"
  // and "x". Further line feeds stay in the replacement; with none, the replacement is empty.
  const size_t line = answer.value.find('\n');
  find = answer.value.substr(0, line);
  replace = line == std::string::npos ? std::string() : answer.value.substr(line + 1);
  return true;
}
