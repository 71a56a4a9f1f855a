/*
 * Binds a dialog handler to the object, which records each request and answers it from the front
 * of a queue that Expect fills. The destructor puts the previous handler back, then fails the test
 * for each entry left over. A second handler, without a queue, fails the test and cancels the box.
 */
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace testsupport {

ScriptedDialogs::ScriptedDialogs() {
  // The lambda holds this, so nested objects must end in reverse order of construction, or a dead
  // one's handler comes back.
  previous_ = foundation::SetDialogHandler([this](const DialogRequest& r) { return Answer(r); });
}

ScriptedDialogs::~ScriptedDialogs() {
  foundation::SetDialogHandler(previous_);
  for (const auto& e : script_)
    ADD_FAILURE() << "a prepared dialog answer was never used; expected a box with \"" << e.text_part << "\"";
}

void ScriptedDialogs::Expect(std::string text_part, int button, std::string value) {
  Entry e;
  e.text_part = std::move(text_part);
  e.answer.button = button;
  e.answer.value = std::move(value);
  script_.push_back(std::move(e));
}

DialogAnswer ScriptedDialogs::Answer(const DialogRequest& request) {
  shown_.push_back(request);
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected " << request.kind << " box: [" << request.caption << "] " << request.text;
    DialogAnswer a;
    a.button = IDCANCEL;
    return a;
  }
  Entry e = script_.front();
  // Taken off even when the text below does not match, so one wrong box does not shift the later
  // answers.
  script_.pop_front();
  EXPECT_NE(request.text.find(e.text_part), std::string::npos)
      << "box text \"" << request.text << "\" does not contain \"" << e.text_part << "\"";
  return e.answer;
}

void InstallFailingDialogHandler() {
  foundation::SetDialogHandler([](const DialogRequest& request) {
    ADD_FAILURE() << "unexpected " << request.kind << " box: [" << request.caption << "] " << request.text;
    DialogAnswer a;
    a.button = IDCANCEL;
    return a;
  });
}

}  // namespace testsupport
