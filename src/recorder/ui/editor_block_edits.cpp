// The configuration editor's edits of the whole file: header fields, adding
// and deleting blocks, code-page conversion, plain-text editing, the check
// and the hand-over of the channels to the monitoring server.

#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "channels/channel_utils.h"
#include "channels/gk_thread.h"
#include "channeltree/ui/channel_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/block_edits.h"
#include "recorder/config_check.h"
#include "recorder/device_ini.h"
#include "recorder/ui/block_dialogs.h"
#include "recorder/ui/channel_export.h"
#include "recorder/ui/recorder_editor.h"
#include "recorder/ui/typed_answer.h"

namespace recorder {

namespace {

int EditsBox(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest request;
  request.caption = caption;
  request.text = text;
  request.flags = flags;
  return foundation::RunDialog(request).button;
}

}  // namespace

// One record per list entry, in list order, with duplicates kept. The list holds names in CP1251,
// so each is converted to UTF-8 before it is stored. GuessChannelKind comes last because it works
// on the record itself, which by then has its address, type and name.
std::vector<SConfigA4> ChannelRecordsOf(const GK_CHAN_List& list) {
  std::vector<SConfigA4> records;
  records.reserve(list.Count());
  for (size_t i = 0; i < list.Count(); ++i) {
    const GK_CHANNEL* channel = list.Get(i);
    SConfigA4 record;
    record.A1 = channel->address.A1;
    record.A2 = channel->address.A2;
    record.A3 = channel->address.A3;
    record.A4 = channel->address.A4;
    record.DTYPE = static_cast<uint8_t>(channel->type);
    channels::SetRecordName(record, cp::Cp1251ToUtf8(channel->name));
    GuessChannelKind(record);
    records.push_back(record);
  }
  return records;
}

// First step of the whole-file edits: reads the current file into `bytes` and proves the temporary
// file can be written by emptying it. An unreadable file also closes the window; an unwritable
// temporary file leaves it open. On false the caller must stop, as `bytes` may hold nothing
// usable.
bool TFDiEdit::OpenForRewrite(std::string& bytes) {
  int code = 0;
  if (!sys::ReadWholeFile(current_file_, sys::kSettingsFileLimit, bytes, &code)) {
    EditsBox(current_file_ + "\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code),
             "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
    close();
    return false;
  }
  // The temporary file must be writable before anything is changed.
  const std::string temp = TempFilePath();
  if (!sys::WriteFileAtomically(temp, std::string())) {
    EditsBox("Не удалось открыть временный файл для записи...", temp, MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

// The whole new text goes to the temporary file first, and ReplaceWithTemp then puts it in place
// of the current one, so a failed write leaves the current file as it was. Callers upload and
// reload on true.
bool TFDiEdit::ReplaceWithText(const std::string& text) {
  const std::string temp = TempFilePath();
  if (!sys::WriteFileAtomically(temp, text)) {
    EditsBox("Не удалось открыть временный файл для записи...", temp, MB_OK | MB_ICONERROR);
    return false;
  }
  return ReplaceWithTemp(current_file_, temp);
}

// The preselected address is dropped first, because LoadDeviceIni would otherwise open that
// block's settings again on this reload. Row n is 1-based and clamped: after the last of 6 blocks
// is deleted, n = 6 with 5 rows left selects row 5.
void TFDiEdit::ReloadAt(int n) {
  preselected_address_ = -1;
  LoadDeviceIni();
  const int rows = static_cast<int>(rows_.size());
  if (rows == 0) return;
  grid_->selectRow(std::clamp(n, 1, rows) - 1);
}

// Puts just the new text into row.address. row.address_value keeps the address the block still has
// in the file, because RewriteCurrentBlock finds the block by it and updates it after the rewrite.
void TFDiEdit::ChangeAddressClick() {
  const int n = CurrentDataRow();
  if (n == 0) return;
  EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  std::string value = std::to_string(row.address_value);
  // A whole number 0..255, else named and asked again; nothing is written.
  if (!AskUntilTaken("Смена адреса", "Введите значение адреса 0..255", value, [](const std::string& typed) {
        return foundation::ReadFieldInteger(typed, 0, 255) ? std::string()
                                                           : "Адрес: " + foundation::FieldRangeMessage(typed, 0, 255);
      }))
    return;
  // The dialog gives back text, so the accepted answer is parsed once more to get its number. An
  // unchanged address returns here without touching the file.
  const std::optional<int64_t> address = foundation::ReadFieldInteger(value, 0, 255);
  if (!address || *address == row.address_value) return;
  row.address = std::to_string(*address);
  PaintRow(n);
  RewriteCurrentBlock(false);
}

void TFDiEdit::ChangeCommentClick() {
  const int n = CurrentDataRow();
  if (n == 0) return;
  EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  std::string value = row.comment;
  if (InputStringWithPrompt("Комментарий", "Введите текст...", value, 400, 0, false, false) != IDOK) return;
  if (value == row.comment) return;
  row.comment = value;
  PaintRow(n);
  RewriteCurrentBlock(false);
}

void TFDiEdit::ChangeSectionClick() {
  const int n = CurrentDataRow();
  if (n == 0) return;
  EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  std::string value = row.section;
  if (InputStringWithPrompt("Введите новое имя:", "Название секции", value, 400, 0, false, false) != IDOK) return;
  // A section name is one word of the file's header syntax.
  std::string name;
  // Spaces, brackets and line ends are dropped rather than refused: "[RUF 2]" becomes "RUF2". A
  // name with nothing left changes nothing.
  for (const char c : value) {
    if (c != ' ' && c != '[' && c != ']' && c != '\r' && c != '\n') name.push_back(c);
  }
  if (name.empty()) return;
  row.section = name;
  PaintRow(n);
  RewriteCurrentBlock(false);
}

// The grid has no fixed column for this number, so unlike the other edits the row is not repainted
// before the rewrite.
void TFDiEdit::ChangeDualConfigClick() {
  const int n = CurrentDataRow();
  if (n == 0) return;
  EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  std::string value = std::to_string(row.dual_config);
  if (!AskUntilTaken("Смена номера", "Введите номер 0..65535 (0-не использовать)", value, [](const std::string& typed) {
        return foundation::ReadFieldInteger(typed, 0, 65535)
                   ? std::string()
                   : "Номер: " + foundation::FieldRangeMessage(typed, 0, 65535);
      }))
    return;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(value, 0, 65535);
  if (!number || *number == row.dual_config) return;
  row.dual_config = static_cast<int32_t>(*number);
  RewriteCurrentBlock(false);
}

// A toggle without a question: "RUF" becomes "DIRECT", and any other name, one typed by hand
// included, becomes "RUF". The row is selected first because RewriteCurrentBlock works on the
// current row, not on an argument.
void TFDiEdit::SwitchSection(int data_row) {
  if (data_row < 1 || data_row > static_cast<int>(rows_.size())) return;
  grid_->selectRow(data_row - 1);
  EditorRow& row = rows_[static_cast<size_t>(data_row - 1)];
  row.section = row.section == "RUF" ? "DIRECT" : "RUF";
  PaintRow(data_row);
  RewriteCurrentBlock(false);
}

// With no file on disk this creates one instead. Otherwise the new block goes after the current
// row, and its settings open at once.
void TFDiEdit::AddBlockClick() {
  std::error_code error;
  if (current_file_.empty() || !std::filesystem::exists(current_file_, error)) {
    CreateFileClick();
    return;
  }
  const int n = CurrentDataRow();
  if (n == 0) return;
  TFDiAdr dialog(this);
  if (!dialog.Loaded() || foundation::ExecModal(dialog) != QDialog::Accepted) return;
  std::string bytes;
  if (!OpenForRewrite(bytes)) return;
  const EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  // The file's text is CP1251 while the dialog and the rows hold UTF-8, so the comment and the
  // type are converted on the way in.
  const std::string line =
      NewBlockLine(dialog.BlockNumber(), dialog.TypeName(), dialog.Address(), cp::Utf8ToCp1251(dialog.Comment()));
  const std::string text = AddBlockAfter(bytes, {n, row.address_value, cp::Utf8ToCp1251(row.type)}, line);
  if (!ReplaceWithText(text)) return;
  // The upload comes before the reload, as LoadDeviceIni clears shown_file_ and sets it again only
  // when the load succeeds. The reload also replaces rows_, so `row` must not be used after it.
  UploadDeviceIni();
  ReloadAt(n + 1);
  if (n + 1 <= static_cast<int>(rows_.size())) EditBlockSettings();
}

void TFDiEdit::DeleteBlockClick() {
  const int n = CurrentDataRow();
  if (n == 0 || !HasBlocks()) return;
  std::string bytes;
  if (!OpenForRewrite(bytes)) return;
  const EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  if (EditsBox("Удалить? Вы уверены?...", row.type, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const std::string text = DeleteBlock(bytes, {n, row.address_value, cp::Utf8ToCp1251(row.type)});
  if (!ReplaceWithText(text)) return;
  UploadDeviceIni();
  // The block that followed the deleted one now has number n, so the selection moves to it, or to
  // the new last row when the end was deleted.
  ReloadAt(n);
}

void TFDiEdit::ConvertFileCodingClick(bool to_dos) {
  const char* question = to_dos ? "Вы действительно хотите преобразовать файл в Dos кодировку?"
                                : "Вы действительно хотите преобразовать файл в Windows кодировку?";
  if (EditsBox(question, "ВНИМАНИЕ", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  std::string bytes;
  if (!OpenForRewrite(bytes)) return;
  ReplaceWithText(ConvertFileCoding(bytes, to_dos));
}

// The original bytes go to FileFromTextLines along with the edited lines, and the file is replaced
// only after both the editor and the question are confirmed.
void TFDiEdit::EditAsTextClick() {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(current_file_, sys::kSettingsFileLimit, bytes, &code)) {
    EditsBox(current_file_ + "\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code),
             "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
    return;
  }
  TFDiMemo memo(this);
  memo.SetLines(FileTextLines(bytes));
  if (foundation::ExecModal(memo) != QDialog::Accepted) return;
  if (EditsBox("Сохранить сделанные изменения...?", "ВНИМАНИЕ", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (!ReplaceWithText(FileFromTextLines(memo.Lines(), bytes))) return;
  UploadDeviceIni();
  // The current row is read before the reload rebuilds the grid. With no row selected it is 0,
  // which ReloadAt raises to 1.
  ReloadAt(CurrentDataRow());
}

// Row numbers are 1-based and those outside the grid are skipped. A mark lasts until the next
// check or until a load replaces rows_.
void TFDiEdit::MarkRows(const std::vector<int>& rows) {
  for (const int r : rows) {
    if (r >= 1 && r <= static_cast<int>(rows_.size())) {
      rows_[static_cast<size_t>(r - 1)].error_mark = true;
      PaintRow(r);
    }
  }
  grid_->viewport()->update();
}

// Old marks are cleared first so that only this run's findings show. Block addresses are checked
// from the rows in memory; the channels are read from the file on disk, and only when the blocks
// gave no finding, so one run reports one finding.
void TFDiEdit::SpeedButtonCheckClick() {
  for (int r = 1; r <= static_cast<int>(rows_.size()); ++r) {
    rows_[static_cast<size_t>(r - 1)].error_mark = false;
    PaintRow(r);
  }
  grid_->viewport()->update();
  std::vector<CheckedBlock> blocks;
  for (const EditorRow& row : rows_) blocks.push_back({row.section, row.address});
  CheckFinding finding = CheckBlockAddresses(blocks);
  if (!finding.found) {
    std::string bytes, error;
    if (!ReadCheckedDeviceIni(current_file_, bytes, &error)) {
      // An empty error text means the file could not be read; otherwise it names what is wrong in
      // it.
      if (error.empty()) EditsBox(current_file_, "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
      else EditsBox(error, "Ошибка", MB_OK | MB_ICONERROR);
      return;
    }
    finding = CheckChannelAddresses(ReadChannelEntries(bytes));
  }
  if (!finding.found) {
    EditsBox("Ошибки не обнаружены...", "ОK", MB_OK);
    return;
  }
  MarkRows(finding.rows);
  EditsBox(finding.text, "Ошибка", MB_OK | MB_ICONWARNING);
}

// Without GKThread there is nothing to hand the channels to, so the command ends. A negative
// client number means no connection, which is only a warning: the channels are still collected
// from the file and the dialog opens.
void TFDiEdit::mGorKevChanClick() {
  if (GKThread == nullptr) {
    EditsBox("Функция добавления каналов предназначена для работы с домовым регистратором. При работе с драйвером "
             "АРМ GorKev, воспользуйтесь функцией \"Каналы\" окна драйверов оборудования.",
             "Ошибка", MB_OK | MB_ICONWARNING);
    return;
  }
  if (GKThread->clientID() < 0) {
    EditsBox("Нет подключения к серверу GorKev !\nЗадайте адрес сервера GorKev в настройках программы.", "Ошибка",
             MB_OK | MB_ICONWARNING);
  }
  const GK_CHAN_List list(current_file_);
  if (!list.error().empty()) {
    EditsBox(list.error(), "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  if (list.Count() == 0) {
    EditsBox("Не найдено ни одного канала !", "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  channels_ui::ShowAddChannelsDialog(this, ChannelRecordsOf(list));
}

}  // namespace recorder
