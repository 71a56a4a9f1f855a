// The main window's help menu: tips, the manual, the version history, the
// update check and the about box, and the one-second timer that starts the
// automatic update check.

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/https/http_get.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/text_file_functions.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "platform/folders.h"
#include "platform/ticks.h"
#include "shell/update_check.h"
#include "shell/ui/main_form.h"

namespace {

// The update list is small; a longer answer is not one.
constexpr size_t kUpdateListMaxBytes = 16 * 1024;
constexpr long kUpdateTimeoutMs = 10000;

}  // namespace

void TMainForm::BuildHelpActions() {
  aShowTip = NewAction("Совет дня ...", "aShowTip", &TMainForm::aShowTipExecute);
  aViewManual = NewAction("Руководство пользователя ...", "aViewManual", &TMainForm::aViewManualExecute);
  aVersionHistory = NewAction("История версий ...", "aVersionHistory", &TMainForm::aVersionHistoryExecute);
  aCheckUpdate = NewAction("Проверить обновления ...", "aCheckUpdate", &TMainForm::aCheckUpdateExecute);
  HelpMenu->insertActions(aAbout, {aShowTip, aViewManual, aVersionHistory, aCheckUpdate});
  HelpMenu->insertSeparator(aAbout);

  const uint32_t started = sys::GetTickCount();
  clock_ = [started] { return static_cast<int64_t>(sys::GetTickCount() - started); };
  update_schedule_ = TUpdateSchedule(auto_update_);
  SecondTimer = new QTimer(this);
  SecondTimer->setObjectName("SecondTimer");
  connect(SecondTimer, &QTimer::timeout, this, [this] { SecondTimerTick(); });
  SecondTimer->start(1000);
}

void TMainForm::SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

void TMainForm::SecondTimerTick() {
  if (update_schedule_.Due(clock_())) CheckForUpdate(false);
}

bool TMainForm::CheckForUpdate(bool interactive) {
  ++update_checks_;
  const std::string url = ParamsIni ? ParamsIni->ReadString("UPDATE", "Url", std::string()) : std::string();
  if (url.empty()) {
    if (interactive) ShowErrorMessage("Адрес списка обновлений не задан ([UPDATE] Url в файле params.ini)");
    return false;
  }
  SHttpGetResult answer;
  {
    TWaitCursor wait;
    answer = foundation::HttpGetText(url, kUpdateListMaxBytes, kUpdateTimeoutMs);
  }
  SUpdateInfo info;
  if (!answer.ok || !shell::ParseUpdateList(answer.body, info)) {
    // The box gives the reason in the operator's words; the log keeps
    // libcurl's own text beside it.
    const std::string why = answer.ok ? std::string("неверный список обновлений") : answer.reason;
    const std::string detail = answer.ok || answer.error == answer.reason ? std::string() : " (" + answer.error + ")";
    WriteLog("WARNING\tПроверка обновлений %s: %s%s", url.c_str(), why.c_str(), detail.c_str());
    if (interactive) ShowErrorMessage("Не удалось проверить обновления:\n%s", why.c_str());
    return false;
  }
  const std::string newer = shell::NewerVersionText(info, shell::ProgramVersionText());
  if (!newer.empty()) {
    WriteLog("INFO\tДоступна новая версия программы %s", info.version.c_str());
    ShowInfoMessage("%s", newer.c_str());
    return true;
  }
  if (interactive) ShowInfoMessage("У Вас установлена последняя версия программы (%s)", shell::ProgramVersionText());
  return false;
}

void TMainForm::aCheckUpdateExecute() { CheckForUpdate(true); }

void TMainForm::aShowTipExecute() {
  // One tip a line in "tips.txt" of the program folder, shown in turn.
  const std::string file = ProgramFolder + "tips.txt";
  std::vector<std::string> tips;
  std::string line;
  for (char c : ReadFileText(file) + "\n") {
    if (c != '\n') {
      line += c;
    } else if (!line.empty()) {
      tips.push_back(line);
      line.clear();
    }
  }
  if (tips.empty()) {
    // No tips are described or shipped; a file put there is shown.
    ShowInfoMessage("Советы дня не поддерживаются: их тексты не описаны и с программой не поставляются "
                    "(файл советов, один совет в строке: \"%s\")", file.c_str());
    return;
  }
  ShowInfoMessage("%s", tips[static_cast<size_t>(next_tip_++) % tips.size()].c_str());
}

namespace {

// A document of the program folder with the desktop's viewer. A document
// whose text is not described (none is shipped) says it is not supported
// and why in an information box; one that should be there is an error.
enum class Shipped { kYes, kNo };
void OpenProgramDocument(const char* name, const char* missing_text, Shipped shipped = Shipped::kYes) {
  const std::string file = ProgramFolder + name;
  if (!sys::FileExists(file)) {
    if (shipped == Shipped::kNo)
      ShowInfoMessage(missing_text, file.c_str());
    else
      ShowErrorMessage(missing_text, file.c_str());
    return;
  }
  OpenFileInViewer(file);
}

}  // namespace

void TMainForm::aViewManualExecute() {
  OpenProgramDocument("doc/manual.pdf", "Руководство пользователя не поддерживается: его текст не описан и с программой не "
                      "поставляется (файл руководства: \"%s\")",
                      Shipped::kNo);
}

void TMainForm::aViewPelvokaExecute() {
  OpenProgramDocument("doc/pelvoka.pdf", "Файл руководства по заполнению исходной таблицы \"%s\" не найден");
}

void TMainForm::aVersionHistoryExecute() {
  OpenProgramDocument("doc/history.txt", "История версий не поддерживается: ее текст не описан и с программой не поставляется "
                      "(файл истории версий: \"%s\")",
                      Shipped::kNo);
}
