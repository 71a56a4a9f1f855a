#pragma once
// "Каналы": the channel tree of the monitoring server as a four-level tree.
// The operator adds, renames, retypes and deletes groups and channels
// (through the client thread, which informs the server), replaces text in
// channel names, counts the channels of a branch and copies addresses and
// names. Other windows use it as a modal picker of a channel address
// (ShowSelectModal). One instance lives from start-up to the end of the
// program; closing only hides it. The layout is ch_tree_form.ui; the texts
// of a replacement are asked by the shared "Замена текста" dialog.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "foundation/channel_address.h"

class QTimer;
class QTreeWidgetItem;

namespace Ui {
class TChTreeForm;
}

class TChTreeForm : public ormix_dialog {
 public:
  explicit TChTreeForm(QWidget* owner);
  ~TChTreeForm() override;

  Ui::TChTreeForm& ui() { return *ui_; }

  // In and out of ShowSelectModal.
  SData selectedAddress;
  bool modal = false;
  // Set by the binding window before it selects a node here.
  bool suppressSync = false;
  QTreeWidgetItem* searchCursor = nullptr;
  QTimer* Timer = nullptr;

  // Selects the node of selectedAddress and shows the window modally:
  // 1 after OK (selectedAddress holds the chosen address), 2 after cancel.
  int ShowSelectModal();
  bool AddGroup(uint16_t A1, uint16_t A2, const std::string& name, uint16_t& A3);
  bool AddChannel(uint16_t A1, uint16_t A2, uint16_t A3, uint16_t& A4, int dtype, const std::string& name,
                  int subsystem, int paramType);
  // The node of `level` (0..3) with the address's numbers, searched from
  // searchCursor with one wrap; null when none.
  QTreeWidgetItem* FindNode(int level, const SData& address);
  SData NodeAddress(const QTreeWidgetItem* node) const;
  void BuildTree();

  // The buttons and the timer.
  void AddItem(uint16_t number, bool same_level);
  void AddDownClick();
  void AddSameClick();
  void ModifyClick();
  void DeleteClick();
  void ExpandAllClick();
  void CollapseAllClick();
  void ExpandBranchClick();
  void CountClick();
  void ReplaceClick();
  void OKClick();
  void CancelClick();
  void TimerTick();
  void TreeViewChange();
  // A channel of the binding window ("Датчики ФНВ", the tree `source`)
  // dropped onto `target`: a new channel under the target's group, bound
  // there to the dragged device channel.
  void TreeViewDragDrop(QObject* source, QTreeWidgetItem* target);
  bool TreeViewDragOver(QObject* source) const;

  static int DtypeToImage(int dtype);
  static int ImageToDtype(int image);
  // Image of a node (levels 0, 1, 2; channels by their type).
  static int NodeImage(const QTreeWidgetItem* node);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadLists();
  void ShowRecordNode(int level, const SData& address, const std::string& name, int dtype, int subsystem);
  QTreeWidgetItem* MakeNode(QTreeWidgetItem* parent, const std::string& name, uint16_t number, int image,
                            int subsystem);
  void NumberedAdd(bool same_level);
  int NodeLevel(const QTreeWidgetItem* node) const;

  std::unique_ptr<Ui::TChTreeForm> ui_;
};

extern TChTreeForm* ChTreeForm;

namespace channels_ui {

// Start-up: reads the tree from the files when GKConfigFromFiles is on,
// starts the client thread and makes the (hidden) tree window.
void StartChannelTree(QWidget* main_window);
// Exit: stops the thread, saves the tables when they come from files (a
// failure shown as by SaveChannelTreeFiles), destroys the window and frees
// the tables.
void StopChannelTree();
// Saves the changed tables into their files; a file that cannot be written
// is logged and shown to the operator with its name and the reason. True
// when every changed table was saved.
bool SaveChannelTreeFiles();
// After the settings dialog's OK.
void ReloadChannelTreeAfterSettings();
// Shows the operator (and logs) the table files that the last load refused,
// each with the reason; their levels stay read-only.
void ReportRefusedChannelFiles();
// Before an edit that may change the levels `first`..`last` (1..4): a level
// whose file was refused is read-only until the operator chooses, here, to
// start it anew (the refused file is then kept in "old/" by the next save).
// True when every one of these levels may be changed.
bool ChannelLevelsEditable(int first, int last);
// The main window's "Каналы ...".
void ShowChannelTreeWindow(QWidget* main_window);
// The tree window as a modal picker for another window: starts on
// `*address`; after OK the chosen node's address is there and the result is
// true.
bool PickChannel(QWidget* owner, SData* address);
// The family's menu entry.
void RegisterChannels();

}  // namespace channels_ui
