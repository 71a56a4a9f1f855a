#pragma once
// TFDiEdit, the window Редактор файла "DEVICE.INI": the blocks of one
// DEVICE.INI as a grid, a local file or a working copy fetched from the
// house recorder by FTP; channel edits, FTP transfer and the recorder's
// restart start here.

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "recorder/device_txt.h"
#include "recorder/editor_rows.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace recorder {

class TFDiEdit : public ormix_dialog {
  Q_OBJECT

 public:
  // For a site: the working folder is the site's folder; with `open_at_once`
  // its "Device.ini" is loaded in local mode, otherwise the window starts in
  // FTP mode.
  TFDiEdit(QWidget* owner, bool open_at_once, int site, int preselected_address);
  // For a file: an existing file is loaded; a missing one is created first
  // with the content of a new file.
  TFDiEdit(QWidget* owner, bool rollback_pending, const std::string& path);
  ~TFDiEdit() override;

  void LoadDeviceIni();
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;
  void ShowMode();
  std::string PathInFolder(const std::string& name) const { return working_folder_ + name; }
  std::string TempFilePath() const { return PathInFolder("####.tmp"); }
  const std::string& CurrentFile() const { return current_file_; }
  bool FtpMode() const { return ftp_mode_; }
  const std::string& RemotePath() const { return remote_path_; }
  // The FTP time-out in ms.
  long FtpTimeoutMs() const { return timeout_ms_; }
  void SetRemotePath(const std::string& path) { remote_path_ = path; }
  QTableWidget* Grid() const { return grid_; }
  QListWidget* FtpLog() const { return ftp_log_; }
  // The channel lines the channel editor handed back last.
  const std::vector<std::string>& ChannelLines() const { return channel_lines_; }

  bool AskFtpSettings(bool with_local_box);
  bool DownloadDeviceIni();
  void UploadDeviceIni();
  void EditBlockSettings();

  // Commands.
  void FtpAccessClick();
  void ReadFromRecorderClick();
  void WriteToRecorderClick();
  void RestartRecorderClick();
  void OpenFileClick();
  void SaveFileAsClick();
  void CreateFileClick();
  void EditChannelsClick();
  void AddColumnClick();
  void RemoveLastColumnClick();
  void RemoveAllColumnsClick();
  void ShowFtpLogClick();
  void ChangeRemotePathClick();
  void LoadRecentFile(int index);
  void CloseWindow() { close(); }
  // Rewrites the current row's block; with channels its channel lines become
  // ChannelLines(). False when the file was not replaced.
  bool RewriteCurrentBlock(bool with_channels);
  int CurrentDataRow() const;
  const std::vector<EditorRow>& Rows() const { return rows_; }
  // The grid holds at least one block.
  bool HasBlocks() const;
  // Shift held while the settings command is given (set by the key events).
  void SetShiftHeld(bool held) { shift_held_ = held; }

  // Header fields of the current row's block.
  void ChangeAddressClick();
  void ChangeCommentClick();
  void ChangeSectionClick();
  void ChangeDualConfigClick();
  // "RUF" <-> "DIRECT" (any other section becomes "RUF").
  void SwitchSection(int data_row);
  void AddBlockClick();
  void DeleteBlockClick();
  void ConvertFileCodingClick(bool to_dos);
  void EditAsTextClick();
  // The check of block and channel addresses.
  void SpeedButtonCheckClick();
  // The file's channels to the monitoring server's add-channels window.
  void mGorKevChanClick();
  // Reads the current file and makes sure the temporary file can be
  // written; the failure boxes (a file that cannot be read closes the
  // window).
  bool OpenForRewrite(std::string& bytes);
  // Writes `text` to the temporary file and makes it the current file.
  bool ReplaceWithText(const std::string& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void Build();
  void BuildMenus(QWidget* menu_host);
  void ReadSettings();
  void WriteSettings();
  void Create();
  void ApplyColumns();
  // The stored column widths, the others fitted to their heads and texts.
  void ApplyColumnWidths();
  void FillGrid(const EditorLoad& load);
  void PaintRow(int data_row);
  void UpdateCommands();
  void PaintBackground();
  void OpenLoaded(const std::string& path, bool add_recent);
  void AddFtpLog(const std::string& line);
  void FillRecentMenu();
  bool ConfirmLocalWrite();
  void ActivateCell(int row, int column);
  void ReloadAt(int data_row);
  void MarkRows(const std::vector<int>& rows);
  std::string ConnectionsFile() const;

  std::string working_folder_;
  std::string current_file_;
  int site_ = -1;
  int32_t preselected_address_ = -1;
  bool ftp_mode_ = false;
  bool rollback_pending_ = false;
  bool load_at_creation_ = false;
  bool shift_held_ = false;
  std::string remote_path_;
  std::string host_;
  std::string user_;
  std::string password_;
  long timeout_ms_ = 2000;
  bool auto_connect_ = false;
  int coding_ = 0;
  bool colorize_ = true;
  bool panel_visible_ = true;
  int panel_width_ = 140;
  int log_width_ = 250;
  std::vector<std::string> extra_columns_;
  // Stored column widths; 0: fitted to the head and texts.
  std::array<int, 32> column_widths_{};
  std::vector<std::string> channel_lines_;
  // The file the grid shows (empty: none), and, when it was fetched from
  // the recorder in this visit, the recorder's file as it was read (or as
  // the editor stored it since): only the file shown goes to the
  // recorder, and a fetched one only over the file it was read from.
  std::string shown_file_;
  std::optional<std::string> recorder_copy_;
  ColorList colors_;
  std::vector<EditorRow> rows_;

  QTableWidget* grid_ = nullptr;
  QWidget* panel_ = nullptr;
  QListWidget* ftp_log_ = nullptr;
  std::array<QLabel*, 4> panels_{};
  QAction* auto_action_ = nullptr;
  std::array<QAction*, 3> coding_actions_{};
  QAction* colorize_action_ = nullptr;
  QAction* panel_action_ = nullptr;
  QAction* remove_column_action_ = nullptr;
  QAction* remove_columns_action_ = nullptr;
  QAction* delete_block_action_ = nullptr;
  std::array<QAction*, 10> recent_actions_{};
  QMenu* grid_menu_ = nullptr;
  // The grid cell under the pointer when the grid menu was asked for
  // (-1: none); "Изменить настройки..." acts on it as a double click does.
  int menu_row_ = -1;
  int menu_column_ = -1;
};

// SetControlFontColor: the control's font colour, set only when it differs.
void SetControlFontColor(QWidget* control, const QColor& color);

}  // namespace recorder
