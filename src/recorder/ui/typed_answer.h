#pragma once
// A number asked for in an input box and read whole: a refused answer is
// named in a box and offered again, until the operator's answer is taken or
// he cancels.

#include <functional>
#include <string>

namespace recorder {

// Asks with the input box (`caption`, `prompt`, `value` preset) until
// `refusal` gives an empty text for the answer; otherwise the text it gives
// is shown in a box titled "Неправильные данные" and the typed answer is
// asked again. True with the taken answer in `value`; false on cancel.
bool AskUntilTaken(const std::string& caption, const std::string& prompt, std::string& value,
                   const std::function<std::string(const std::string&)>& refusal);

}  // namespace recorder
