#pragma once
// TLegEditForm ("Легенды"): the legends of a site's "object.leg" (the
// current file or a roll-back copy) as a table of device, channel and text;
// the byte count the legends take in the controller; one legend written into
// the controller in place. The window works on its own copies of the site's
// equipment table, channel list and legends and frees itself when closed.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCloseEvent;
class QGroupBox;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TChannelList;
class TLegendList;
class TZVDList;

class TLegEditForm : public QWidget {
  Q_OBJECT

 public:
  // `ok_visible` shows "О&К"; `level` 0 edits the current file, 1..3 its
  // roll-back copies.
  TLegEditForm(QWidget* owner, bool ok_visible, int level, int site_index);
  ~TLegEditForm() override;

  // The buttons' actions.
  void AddClick();
  void DeleteClick();
  void WriteClick();
  // Saves when modified (roll-back copy first) and closes; false when the
  // file could not be written (the window stays open).
  bool OkClick();
  void CancelClick();
  void TextClick();

  TLegendList& legends() { return *legends_; }
  // Every legend still lies where the controller has it.
  bool PositionsKept() const;
  std::string FilePath() const { return path_; }

  QGroupBox* GroupBox = nullptr;
  QTableWidget* Grid = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* WriteButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* TextButton = nullptr;
  QStatusBar* StatusBar = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillGrid();
  void UpdateGroupCaption();
  void CommitRow(int row);
  void SelectRow(int row);

  int site_index_;
  int level_;
  std::string path_;
  std::unique_ptr<TZVDList> table_;
  std::unique_ptr<TChannelList> channels_;
  std::unique_ptr<TLegendList> legends_;
  // Set at opening, cleared by an added or deleted legend.
  bool length_check_ = true;
  // Text length and packed size of each legend at opening.
  std::vector<int> opening_lengths_;
  std::vector<int> opening_sizes_;
  bool filling_ = false;
};
