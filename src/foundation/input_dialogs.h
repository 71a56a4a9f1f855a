#pragma once
// The small modal windows shared by the whole program: the one-line text
// input, the message window that fits its text, the password prompt, the
// choice list shown at the mouse cursor and the find-and-replace dialog.
// Every one goes through the dialog seam (foundation/dialog_seam.h); the
// window layer shows the real windows (foundation/ui/input_forms.h).

#include <cstdarg>
#include <string>
#include <vector>

// Shows the input window with `caption`, `prompt` above the edit and the
// edit holding `value`; `width` in pixels, `max_length` characters (0: no
// limit), `digits_only` lets through only digits, control keys, "-", "+",
// "." and ",", `password` shows "*" for each character. The edited text is
// copied back into `value` whatever the result; returns the modal result
// (IDOK = 1, IDCANCEL = 2).
int InputStringWithPrompt(const std::string& caption, const std::string& prompt, std::string& value, int width,
                          int max_length, bool digits_only, bool password);
// InputStringWithPrompt with an empty prompt and width 400.
int InputString(const std::string& caption, std::string& value, int max_length, bool digits_only, bool password);

// The resizable message window (at most one exists: a second call replaces
// the first). `icon`: the picture and "  Закрыть", else "  OK". `modal`:
// the call returns when the window is closed.
void ShowMessageWindow(const std::string& text, const std::string& caption, bool icon, bool modal);
// Formats the text; the application title as caption, picture, modal.
void ShowMessageWindowFmt(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// "Доступ к изменениям параметров": true and the typed text when the
// operator confirms; false and an empty text otherwise.
bool AskPassword(std::string& text);

namespace foundation {

// A key the digits-only input lets through: a digit, a control character,
// "-", "+", "." or ",".
bool IsDigitsOnlyKey(char32_t key);

// One item of a choice list: "label,value" or only "label" (its own value).
struct ChoiceItem {
  std::string label;
  std::string value;
};
// Splits a choices text at "|" into its items.
std::vector<ChoiceItem> ParseChoices(const std::string& choices);
// The index of the item whose value equals `current`; 0 when none does.
int CurrentChoiceIndex(const std::vector<ChoiceItem>& items, const std::string& current);

// Shows the choice list at the mouse cursor; the chosen value, or
// `default_value` when the list was left without a choice.
std::string ChooseValue(const std::string& choices, const std::string& current,
                        const std::string& default_value);

// "Замена текста": the find and replace texts, in and out; true on OK.
bool AskTextReplace(std::string& find, std::string& replace);

}  // namespace foundation
