#pragma once
// "Датчики ФНВ": the equipment table of one site as a tree of line devices
// and their channels, as the controller sees them, with the binding of each
// channel to a channel of the monitoring server (A1.A2.A3.A4). The operator
// binds by dragging a channel out of the channel tree window onto a channel
// node, unbinds with Delete, corrects an address by hand or picks it in the
// channel tree, renames devices and channels (their legends), sets the
// signal parameters of the remote-control panel's channels and sends the
// zone threshold of an ЕГЗ5 to the server. The bindings live in
// "object.cfg", the names in "object.leg"; both are written back when the
// window closes with OK (or after the question on Cancel). Modeless, at most
// one instance (GKTreeForm); the layout is gk_tree_form.ui.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "foundation/channel_address.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"

class QTreeWidgetItem;

namespace Ui {
class TGKTreeForm;
}

class TGKTreeForm : public ormix_dialog {
 public:
  // Loads the site's lists and builds the tree; the window frees itself
  // when closed.
  TGKTreeForm(QWidget* owner, int site_index);
  ~TGKTreeForm() override;

  Ui::TGKTreeForm& ui() { return *ui_; }

  // Binds the channel node to the address; true when the binding was stored.
  bool BindChannel(QTreeWidgetItem* node, const SData& address);
  // The channel node bound to the address; null when none.
  QTreeWidgetItem* FindChannelNode(uint16_t A1, uint16_t A2, uint16_t A3, uint16_t A4);
  // The channel node of an equipment row and channel; null when none.
  QTreeWidgetItem* NodeOf(int row, int channel);
  // Set by the channel tree window before it selects a node here.
  bool fromTree = false;
  // The drop of a node dragged from `source` onto `target`.
  void TreeViewDragDrop(QObject* source, QTreeWidgetItem* target);
  bool TreeViewDragOver(QObject* source) const;

  void TreeViewChange();
  void ExpandAllButtonClick();
  void CollapseAllButtonClick();
  void UnlinkButtonClick();
  void SetupButtonClick();
  void SpeedButton1Click();
  void AnChange();
  void DtypeCBChange();
  void DtypeCBClick();
  void ZAParamChange();
  void ZASigEditChange();
  void OKButtonClick();
  void CancelButtonClick();

  // Node colour: 0 unbound, 1 bound to a channel of the tree, 2 bound to an
  // address the tree does not hold.
  int NodeBindingState(const QTreeWidgetItem* node) const;
  // The DTYPE a channel node stands for (its image).
  static int NodeDtype(const QTreeWidgetItem* node);
  // The type chosen in the remote-control group while it shows; nothing
  // otherwise.
  std::optional<int> ChosenPanelDtype() const;
  static int NodeRow(const QTreeWidgetItem* node);
  static int NodeChannel(const QTreeWidgetItem* node);
  static bool IsChannelNode(const QTreeWidgetItem* node);

  const TZVDList& table() const { return table_; }
  const TChannelList& bindings() const { return bindings_; }
  const TLegendList& legends() const { return legends_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Coming back to the window shows the bindings as the channel tree now
  // has them (blue or red) and refreshes the selected node's fields.
  void changeEvent(QEvent* event) override;

 private:
  void BuildTree();
  void AddDeviceNodes(const SZvdRow& row);
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& text, int row, int channel, int image);
  void Repaint();
  bool FindBinding(const QTreeWidgetItem* node, SZvdChannel* out) const;
  void RemoveBindings(int row, int channel);
  // Replaces the binding of the node's row and channel by `binding`.
  void StoreBinding(const SZvdChannel& old, const SZvdChannel& binding);
  // The panel-signal parameter of the ZA controls; nothing (and the
  // refusal) when a signal box holds no number of 0..255.
  std::optional<uint32_t> ZAParams(uint32_t param, std::string* refusal) const;
  void TreeViewEdited(QTreeWidgetItem* node);
  void SetAddressBoxes(const SData& address, bool empty);
  bool SaveChanges();

  std::unique_ptr<Ui::TGKTreeForm> ui_;
  int site_index_;
  std::string site_name_;
  TZVDList table_{256};
  TChannelList bindings_{300};
  TLegendList legends_{300};
  bool ok_ = false;
  bool filling_ = false;
};

// The open window (null when none).
extern TGKTreeForm* GKTreeForm;

namespace channels_ui {

// The main window's command for the selected site (nothing for -1); shows
// the one instance.
void ShowGKTreeWindow(QWidget* main_window, int site_index);
// "Смена адресов каналов": with the tree from files, renumbers the matching
// channel-tree records and saves the changed tables.
void ChangeChannelAddresses(QWidget* main_window);

}  // namespace channels_ui
