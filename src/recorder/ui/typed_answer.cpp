/*
 * Repeats an input box until a caller-supplied check accepts the answer or the input is cancelled.
 */
#include "recorder/ui/typed_answer.h"

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"

namespace recorder {

bool AskUntilTaken(const std::string& caption, const std::string& prompt, std::string& value,
                   const std::function<std::string(const std::string&)>& refusal) {
  for (;;) {
    // A refused text stays in `value` and is offered again; nothing here restores the first value
    // on cancel.
    if (InputStringWithPrompt(caption, prompt, value, 400, 0, false, false) != IDOK) return false;
    const std::string text = refusal(value);
    if (text.empty()) return true;
    foundation::MessageBoxCaption("Неправильные данные", text, MB_OK | MB_ICONWARNING);
  }
}

}  // namespace recorder
