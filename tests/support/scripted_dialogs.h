#pragma once
// Answers the program's message boxes and dialogs from a script prepared by
// the test. A box that nobody prepared an answer for fails the test, and so
// does a prepared answer that no box used.

#include <deque>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"

namespace testsupport {

class ScriptedDialogs {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs();
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // The next box must contain `text_part` in its text (empty matches any
  // text); it is answered with `button` (and `value` for input dialogs).
  void Expect(std::string text_part, int button, std::string value = std::string());

  // Every box shown so far, in order.
  const std::vector<DialogRequest>& Shown() const { return shown_; }

 private:
  DialogAnswer Answer(const DialogRequest& request);

  struct Entry {
    std::string text_part;
    DialogAnswer answer;
  };
  std::deque<Entry> script_;
  std::vector<DialogRequest> shown_;
  DialogHandler previous_;
};

// The handler every test program starts with: any box fails the test.
void InstallFailingDialogHandler();

}  // namespace testsupport
