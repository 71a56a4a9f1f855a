// The trip-log viewer's transfer from the house recorder: the remote list,
// reading a file into the site folder, deleting remote files and moving
// them into the site's dated archive. Every operation is one blocking FTP
// session of its own on the main thread.

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QListWidget>

#include <filesystem>

#include "foundation/dialog_seam.h"
#include "foundation/https/ftp_transfer.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "lift/trip_log.h"
#include "lift/trip_transfer.h"
#include "lift/ui/graph_ig_form.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "recorder/ui/recorder_ftp_form.h"
#include "site/site_list.h"

namespace {

// The largest trip log taken over FTP (a recorder file is 212 bytes; a
// live record of a day at 20 samples a second is under 30 MB).
constexpr size_t kGraphIgMaxDownload = 64u << 20;
// Caps the directory listing the way the limit above caps a file: 4u << 20 is 4 MiB, handed to
// FtpListNames.
constexpr size_t kGraphIgMaxListing = 4u << 20;

}  // namespace

// Receives the session lines of list, get and delete calls. ListBox1 keeps them until ShowFtpLog
// copies them into the visible list.
void TGraphIG::AddFtpLog(const std::string& line) { ListBox1->addItem(foundation::U(line)); }

// Puts the same text in the program log and in a warning box, so a failure can still be read in
// the log after the box is closed.
void TGraphIG::ReportFtpError(const std::string& text) {
  LogProgram(text);
  foundation::MessageBoxCaption("FTP сообщение", text, MB_OK | MB_ICONWARNING);
}

// Brings the left pane back when it has been squeezed to 40 pixels or less; a wider pane keeps its
// size. With sizes {0, 900} and a stored width of 350 the splitter becomes {350, 550}. A total
// below the stored width gives the right pane 0, never a negative size.
void TGraphIG::ShowFileList() {
  if (ListBox2->width() <= 40) options_.lb2_width = 350;
  ListBox2->show();
  QList<int> sizes = splitter_->sizes();
  if (sizes.size() == 2 && sizes[0] <= 40) {
    const int total = sizes[0] + sizes[1];
    splitter_->setSizes({options_.lb2_width, std::max(0, total - options_.lb2_width)});
  }
}

// Connection settings change only after the form is accepted, so Cancel leaves the previous host
// in use. The form counts the timeout in seconds and the FTP calls take options_.ftp_timeout, kept
// here times 1000: 10 becomes 10000.
void TGraphIG::FtpClick() {
  recorder::TFDiFTP form(this, false, GetObjectFilePath(site_index_, "DrAdr.txt", 0));
  form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form.ShowLocalBox(false);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  LogProgram(form.Host());
  options_.ftp_host = form.Host();
  options_.ftp_user = form.User();
  options_.ftp_password = form.Password();
  options_.ftp_timeout = form.TimeOutSeconds() * 1000;
  ReadRemoteList();
}

// Asks for the connection only while no host is known. FtpClick reads the list itself once
// accepted, hence the return: going on would read it twice.
void TGraphIG::RecorderClick() {
  if (options_.ftp_host.empty()) {
    FtpClick();
    return;
  }
  LogProgram(options_.ftp_host);
  ReadRemoteList();
}

// Fills ListBox2 with the names that pass FilterTripListing. The list is emptied before the
// session starts, so after a failure it stays empty and shows no names from an earlier read.
bool TGraphIG::ReadRemoteList() {
  TWaitCursor wait;
  ListBox2->clear();
  LogProgram(std::string("FTP:...Чтение каталога...") + lift::kListedLogFolder);
  // Lets the log line and the emptied list be painted now, because the FTP call below blocks the
  // main thread until it ends.
  QCoreApplication::processEvents();
  std::vector<std::string> names;
  const foundation::SFtpConnection connection{options_.ftp_host, options_.ftp_user, options_.ftp_password,
                                              options_.ftp_timeout};
  const auto result = foundation::FtpListNames(connection, lift::kListedLogFolder, kGraphIgMaxListing, names,
                                               [this](const std::string& line) { AddFtpLog(line); });
  if (!result.ok) {
    ReportFtpError(foundation::FtpFailureText(
        result.connected ? "Не удалось прочитать список файлов..." : "Не удалось подсодиниться к FTP...", connection,
        result));
    return false;
  }
  LogProgram("FTP: получен List...");
  std::vector<std::string> refused;
  for (const std::string& name : lift::FilterTripListing(names, &refused)) ListBox2->addItem(foundation::U(name));
  // A name that would leave the site folder is not offered.
  for (const std::string& name : refused) LogProgram("FTP: отклонено имя файла: " + name);
  ShowFileList();
  return true;
}

// Common first step of reading, deleting and archiving: copies the current row's name into
// selected_name_, from which the callers build remote_path_. The name is checked again here
// because ListBox2 also shows log lines after ShowFtpLog or ShowProgramLog, and such a row can be
// current too. False means no host, no current row or a refused name, and selected_name_ is then
// unchanged.
bool TGraphIG::SelectRemoteFile() {
  if (options_.ftp_host.empty()) return false;
  QListWidgetItem* item = ListBox2->currentItem();
  if (!item) return false;
  const std::string name = item->text().toStdString();
  if (!lift::IsSafeRemoteName(name)) return false;
  selected_name_ = name;
  LogProgram("Выбран файл: " + name);
  return true;
}

// Fetches remote_path_, which the caller must have set, into memory and then writes it to local.
// An empty keep_as means the existing local file is replaced without a copy. False is returned
// after the user has been told why.
bool TGraphIG::DownloadRemoteFile(const std::string& local, const std::string& keep_as) {
  const foundation::SFtpConnection connection{options_.ftp_host, options_.ftp_user, options_.ftp_password,
                                              options_.ftp_timeout};
  std::string bytes;
  const auto result = foundation::FtpGetFile(connection, remote_path_, kGraphIgMaxDownload, bytes,
                                             [this](const std::string& line) { AddFtpLog(line); });
  if (!result.ok) {
    ReportFtpError(foundation::FtpFailureText(result.connected ? "Не удалось прочитать файл через FTP соединение..."
                                                               : "Не удалось подсодиниться к FTP...",
                                              connection, result));
    return false;
  }
  // Only a whole download touches the local files: the old copy is kept
  // first, then the new one replaces the file in one step; a failed write
  // keeps it.
  int error = 0;
  // If the old file cannot be read or its copy cannot be written, the function stops before local
  // is touched, so the earlier version is not lost.
  if (!keep_as.empty() && sys::FileExists(local)) {
    std::string old;
    if (!sys::ReadWholeFile(local, sys::kArchiveFileLimit, old, &error) ||
        !sys::WriteFileAtomically(keep_as, old, &error)) {
      ReportFtpError("Не удалось записать файл " + keep_as);
      return false;
    }
  }
  if (!sys::WriteFileAtomically(local, bytes, &error)) {
    ReportFtpError("Не удалось записать файл " + local);
    return false;
  }
  LogProgram("FTP: Файл загружен...");
  return true;
}

// Builds remote_path_ from selected_name_ itself, so it needs only a successful SelectRemoteFile
// beforehand.
bool TGraphIG::DeleteRemoteFile() {
  remote_path_ = lift::RemoteTripPath(options_.log_dir, selected_name_);
  LogProgram("FTP:...Удаление файла..." + remote_path_);
  QCoreApplication::processEvents();
  const foundation::SFtpConnection connection{options_.ftp_host, options_.ftp_user, options_.ftp_password,
                                              options_.ftp_timeout};
  const auto result = foundation::FtpDeleteFile(connection, remote_path_,
                                                [this](const std::string& line) { AddFtpLog(line); });
  if (!result.ok) {
    ReportFtpError(foundation::FtpFailureText(result.connected ? "Не удалось удалить файл через FTP соединение..."
                                                               : "Не удалось подсодиниться к FTP...",
                                              connection, result));
    return false;
  }
  LogProgram("FTP: Файл удален...");
  return true;
}

// Saves the chosen file under its own name in the site folder and opens it from there, so the
// viewer works on the local copy.
void TGraphIG::ReadRemoteFile() {
  if (!SelectRemoteFile()) return;
  TWaitCursor wait;
  remote_path_ = lift::RemoteTripPath(options_.log_dir, selected_name_);
  LogProgram("FTP:...Чтение файла..." + remote_path_);
  const std::string local = GetObjectFilePath(site_index_, selected_name_);
  if (!DownloadRemoteFile(local)) return;
  if (sys::FileExists(local)) OpenTripFile(local);
}

void TGraphIG::DeleteCurrentFile() {
  if (!SelectRemoteFile()) return;
  // The row can go now because SelectRemoteFile has already copied its name into selected_name_.
  delete ListBox2->takeItem(ListBox2->currentRow());
  TWaitCursor wait;
  DeleteRemoteFile();
}

// Works on row 0 until the list is empty, with one session for each file. A row is removed only
// after its remote file has been deleted, so the loop moves forward each time, and on the first
// failure it stops with the failed name and the rest still listed.
void TGraphIG::DeleteAllFiles() {
  if (ListBox2->count() == 0) return;
  TWaitCursor wait;
  while (ListBox2->count() > 0) {
    ListBox2->setCurrentRow(0);
    if (!SelectRemoteFile()) {
      LogProgram("FTP:Не удалось удалить файл...");
      return;
    }
    remote_path_ = lift::RemoteTripPath(options_.log_dir, selected_name_);
    LogProgram("FTP:...Удаление файла..." + remote_path_);
    const foundation::SFtpConnection connection{options_.ftp_host, options_.ftp_user, options_.ftp_password,
                                                options_.ftp_timeout};
    const auto result = foundation::FtpDeleteFile(connection, remote_path_,
                                                  [this](const std::string& line) { AddFtpLog(line); });
    if (!result.ok) {
      LogProgram("Не удалось удалить файл...");
      DialogRequest r;
      r.caption = "FTP сообщение";
      r.text = foundation::FtpFailureText(
          result.connected ? "Не удалось удалить файл через FTP соединение..." : "Не удалось подсодиниться к FTP...",
          connection, result);
      r.flags = MB_OK | MB_ICONWARNING;
      foundation::RunDialog(r);
      return;
    }
    delete ListBox2->takeItem(0);
    LogProgram("FTP: Файл удален..." + selected_name_);
  }
  LogProgram("FTP:...Файлы удалены...");
}

// Copies the file into the archive folder of today's date and then deletes the remote one. Each
// failed step before the deletion returns, so the recorder's copy remains until the local one is
// written.
void TGraphIG::MoveToArchive() {
  if (!SelectRemoteFile()) return;
  delete ListBox2->takeItem(ListBox2->currentRow());
  TWaitCursor wait;
  remote_path_ = lift::RemoteTripPath(options_.log_dir, selected_name_);
  LogProgram("FTP:...Перемещение файла..." + remote_path_);
  const QDate today = QDate::currentDate();
  const std::string archive = GetObjectFilePath(site_index_, "Архив");
  const std::string day = archive + "/" + lift::ArchiveDayName(today.year(), today.month(), today.day());
  for (const std::string& folder : {archive, day}) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder itself is tested, not the result of create_directories, which is also false when
    // the folder already exists.
    if (!std::filesystem::is_directory(folder, error)) {
      foundation::MessageBoxCaption(folder, "Не удалось создать каталог...", MB_OK);
      return;
    }
  }
  // A copy already in the archive is kept as ".old" once the new one has
  // come whole; the remote file is deleted only after that.
  const std::string local = day + "/" + selected_name_;
  if (!DownloadRemoteFile(local, local + ".old")) return;
  LogProgram("FTP:...Удаление файла..." + remote_path_);
  DeleteRemoteFile();
}

// Reuses the file list to show the FTP session lines. The remote names are gone from it until
// ReadRemoteList runs again.
void TGraphIG::ShowFtpLog() {
  ListBox2->clear();
  for (int i = 0; i < ListBox1->count(); ++i) ListBox2->addItem(ListBox1->item(i)->text());
  ShowFileList();
}

// Same as ShowFtpLog, but with the lines held in ListBox3.
void TGraphIG::ShowProgramLog() {
  ListBox2->clear();
  for (int i = 0; i < ListBox3->count(); ++i) ListBox2->addItem(ListBox3->item(i)->text());
  ShowFileList();
}

// Changes the remote folder that RemoteTripPath puts before a file name. The new value applies
// from the next operation; any answer but OK keeps the old one.
void TGraphIG::AskLogFolder() {
  DialogRequest r;
  r.kind = "input";
  r.caption = "Введите новое имя:";
  r.text = options_.log_dir;
  r.value = options_.log_dir;
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button == IDOK) options_.log_dir = a.value;
}
