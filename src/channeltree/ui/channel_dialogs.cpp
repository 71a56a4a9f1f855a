/*
 * Builds three modal dialogs in code and does the work of the first. ShowAddChannelsDialog feeds
 * channel records to ToList, which brings two record layouts to one form and keeps the result in
 * records_ under the index of its grid row. ToTreeClick works from records_, not from the cell
 * texts: it creates missing parent groups and hands the channels to the client thread. The two
 * smaller dialogs only collect text and end with 1 for OK; the code that runs them reads their
 * public edits and checks the numbers.
 */
#include "channeltree/ui/channel_dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>
#include <exception>

#include "channels/gk_thread.h"
#include "channeltree/ui/ch_tree_form.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/window_params.h"

namespace {

constexpr int kAddChannelsColumns = 5;

// The pattern lets through an empty text and any number of digits, such as 99999, so whoever reads
// the edit must still check the range.
QLineEdit* MakeDigitEdit(QWidget* parent, const char* object_name, const char* text) {
  auto* edit = new QLineEdit(foundation::U(text), parent);
  edit->setObjectName(object_name);
  // Keys that are neither digits nor control keys are dropped.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  return edit;
}

QPushButton* MakeDialogButton(QWidget* parent, const char* object_name, const char* text) {
  auto* button = new QPushButton(foundation::U(text), parent);
  button->setObjectName(object_name);
  return button;
}

}  // namespace

// ---------------------------------------------------------------------------

TAddChannelsForm::TAddChannelsForm(QWidget* owner) : QDialog(owner) {
  setObjectName("AddChannelsForm");
  setWindowTitle(foundation::U("Добавление каналов на сервер GorKev"));
  resize(720, 420);
  ReadChannelListFile(ProgramFolder + "DTYPE.TXT", &types_);  // line n names DTYPE n

  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  ClipboardButton = MakeDialogButton(this, "ClipboardButton", "В буфер");
  ClipboardButton->setToolTip(foundation::U("Скопировать список каналов в буфер обмена Windows"));
  ToTreeButton = MakeDialogButton(this, "ToTreeButton", "В дерево");
  ToTreeButton->setToolTip(foundation::U("Занести в дерево каналов сервера каналы, которых там еще нет"));
  ToTreeAllButton = MakeDialogButton(this, "ToTreeAllButton", "В дерево все");
  ToTreeAllButton->setToolTip(foundation::U("Занести в дерево каналов сервера все каналы"));
  CloseButton = MakeDialogButton(this, "CloseButton", "Зыкрыть");
  // Push buttons in a dialog are auto-default, so Enter could start one of these three; only
  // CloseButton keeps that role.
  for (QPushButton* b : {ClipboardButton, ToTreeButton, ToTreeAllButton}) {
    b->setAutoDefault(false);
    tools->addWidget(b);
  }
  tools->addStretch();
  tools->addWidget(CloseButton);
  layout->addLayout(tools);

  Grid = new QTableWidget(0, kAddChannelsColumns, this);
  Grid->setObjectName("Grid");
  Grid->setHorizontalHeaderLabels({foundation::U("№"), foundation::U("Адрес"), foundation::U("Тип"),
                                   foundation::U("Название"), foundation::U("Есть в дереве ?")});
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->hide();
  layout->addWidget(Grid);

  // Defaults that LoadFormParams may replace by saved widths. A width of 4 or less is not applied
  // below, so a saved 0 does not hide a column.
  int32_t widths[kAddChannelsColumns] = {40, 110, 120, 300, 100};
  LoadFormParams(this, widths, kAddChannelsColumns);
  for (int c = 0; c < kAddChannelsColumns; ++c)
    if (widths[c] > 4) Grid->setColumnWidth(c, widths[c]);

  connect(ClipboardButton, &QPushButton::clicked, this, [this] { ToClipboardClick(); });
  connect(ToTreeButton, &QPushButton::clicked, this, [this] { ToTreeClick(true); });
  connect(ToTreeAllButton, &QPushButton::clicked, this, [this] { ToTreeClick(false); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

TAddChannelsForm::~TAddChannelsForm() {
  // The grid is a child widget and is destroyed after this body, so its widths can still be read
  // here.
  int32_t widths[kAddChannelsColumns];
  for (int c = 0; c < kAddChannelsColumns; ++c) widths[c] = Grid->columnWidth(c);
  SaveFormParams(this, widths, kAddChannelsColumns);
}

int TAddChannelsForm::rowCount() const { return Grid->rowCount(); }

// Takes raw bytes because the first one, structID, decides the layout of the rest. A negative row
// or a null record is ignored. Grid and records_ grow together: row 4 in an empty table makes five
// of both.
void TAddChannelsForm::ToList(int row, const uint8_t* record) {
  if (row < 0 || record == nullptr) return;
  if (Grid->rowCount() <= row) Grid->setRowCount(row + 1);
  if (static_cast<int>(records_.size()) <= row) records_.resize(row + 1, SConfigA4{});
  auto set = [this, row](int column, const std::string& text) {
    Grid->setItem(row, column, new QTableWidgetItem(foundation::U(text)));
  };
  // An exception is logged and stays inside this call, so the caller's loop goes on with the next
  // record.
  try {
    SConfigA4 channel;
    if (record[0] == 10) {
      SConfigA4Old old;
      std::memcpy(&old, record, sizeof old);
      // Ends the name inside its array, since a name that fills it would have no terminator when
      // it is converted.
      old.name[sizeof old.name - 1] = 0;
      ConvertOldChannel(old, channel);
    } else if (record[0] == 34) {
      std::memcpy(&channel, record, sizeof channel);
    } else {
      // structID 0 makes ToTreeClick pass over this row, while the row stays visible: index 2
      // shows as 3 followed by question marks.
      records_[row].structID = 0;
      set(0, std::to_string(row + 1));
      for (int c = 1; c < kAddChannelsColumns; ++c) set(c, "?");
      return;
    }
    // From here on both layouts are alike. A DTYPE beyond the type list is shown as its number:
    // with 20 lines, DTYPE 25 gives 25. The last column holds the state at this moment and reads
    // "нет" also when there is no channel list.
    records_[row] = channel;
    set(0, std::to_string(row + 1));
    set(1, std::to_string(channel.A1) + "." + std::to_string(channel.A2) + "." + std::to_string(channel.A3) + "." +
               std::to_string(channel.A4));
    set(2, channel.DTYPE < types_.size() ? types_[channel.DTYPE] : std::to_string(channel.DTYPE));
    set(3, channels::RecordName(channel));
    set(4, A4List && A4List->Exists(channels::AddressOf(channel)) ? "ЕСТЬ" : "нет");
  } catch (const std::exception& e) {
    WriteLog("ERROR\tTAddChannelsForm::ToList(%s)", e.what());
  } catch (...) {
    WriteLog("ERROR\tTAddChannelsForm::ToList(неизвестная ошибка !)");
  }
}

void TAddChannelsForm::ToClipboardClick() { CopyGridToClipboard(Grid); }

void TAddChannelsForm::ToTreeClick(bool only_missing) {
  if (!AskYesNo("%s", only_missing ? "Добавить в дерево каналов каналы, которых там еще нет ?"
                                   : "Добавить в дерево каналов все каналы из этого списка ?"))
    return;
  // Missing groups of any level are made on the way.
  if (!channels_ui::ChannelLevelsEditable(1, 4)) return;
  int added = 0;
  for (int row = 0; row < static_cast<int>(records_.size()); ++row) {
    SConfigA4 channel = records_[row];
    if (channel.structID != 34) continue;
    const SData address = channels::AddressOf(channel);
    // Looks in the list again instead of at the cell, because the tree may have changed since the
    // row was filled.
    if (only_missing && A4List && A4List->Exists(address)) continue;
    // Without the client thread or a group list the row is skipped and not counted, so the final
    // message can report 0.
    if (GKThread == nullptr || !A1List || !A2List || !A3List) continue;
    // Missing groups get the name of their number.
    if (!A1List->Exists(SData(channel.A1, 0, 0, 0))) {
      SConfigA1 group;
      group.A1 = channel.A1;
      channels::SetRecordName(group, std::to_string(channel.A1));
      GKThread->PutA1(group);
    }
    if (!A2List->Exists(SData(channel.A1, channel.A2, 0, 0))) {
      SConfigA2 group;
      group.A1 = channel.A1;
      group.A2 = channel.A2;
      channels::SetRecordName(group, std::to_string(channel.A2));
      GKThread->PutA2(group);
    }
    if (!A3List->Exists(SData(channel.A1, channel.A2, channel.A3, 0))) {
      SConfigA3 group;
      group.A1 = channel.A1;
      group.A2 = channel.A2;
      group.A3 = channel.A3;
      channels::SetRecordName(group, std::to_string(channel.A3));
      GKThread->PutA3(group);
    }
    // A channel is counted and shown as present only when PutA4 reports success.
    if (GKThread->PutA4(channel)) {
      ++added;
      Grid->setItem(row, 4, new QTableWidgetItem(foundation::U("ЕСТЬ")));
    }
  }
  if (added > 0) MarkChannelTreeChanged();  // the tree window shows them
  ShowInfoMessage("В дерево добавлено %d каналов", added);
}

// ---------------------------------------------------------------------------

TCfgChangeForm::TCfgChangeForm(QWidget* owner) : QDialog(owner) {
  setObjectName("CfgChangeForm");
  setWindowTitle(foundation::U("Смена адресов каналов"));
  auto* layout = new QVBoxLayout(this);
  // Hands the four edits back through `edits` and numbers their object names: the prefix M gives
  // M1Edit to M4Edit.
  auto make_group = [this, layout](const char* title, QLineEdit** edits, const char* prefix) {
    auto* box = new QGroupBox(foundation::U(title), this);
    auto* row = new QHBoxLayout(box);
    for (int i = 0; i < 4; ++i) {
      const std::string name = std::string(prefix) + std::to_string(i + 1) + "Edit";
      row->addWidget(new QLabel(foundation::U("A" + std::to_string(i + 1)), box));
      edits[i] = MakeDigitEdit(box, name.c_str(), "0");
      row->addWidget(edits[i]);
    }
    layout->addWidget(box);
  };
  QLineEdit* from[4];
  QLineEdit* to[4];
  make_group("Какие адреса каналов менять", from, "M");
  make_group("На что менять", to, "A");
  M1Edit = from[0], M2Edit = from[1], M3Edit = from[2], M4Edit = from[3];
  A1Edit = to[0], A2Edit = to[1], A3Edit = to[2], A4Edit = to[3];
  auto* buttons = new QHBoxLayout;
  OKButton = MakeDialogButton(this, "OKButton", "О&К");
  OKButton->setDefault(true);
  CancelButton = MakeDialogButton(this, "CancelButton", "&Отменить");
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // Callers compare the result with 1. Cancel gives 2 and Escape gives 0, so both count as a
  // refusal.
  connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

// PorogEdit has no validator and takes any text; the binding window's SetupButtonClick checks it
// for 1..65535 after OK.
TEgz5PorogForm::TEgz5PorogForm(QWidget* owner) : QDialog(owner) {
  setObjectName("Egz5PorogForm");
  setWindowTitle(foundation::U("Установить порог "));
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(foundation::U("Порог зоны ЕГЗ5 в % от номинального"), this);
  auto* row = new QHBoxLayout(box);
  PorogEdit = new QLineEdit(foundation::U("100"), box);
  PorogEdit->setObjectName("PorogEdit");
  row->addWidget(PorogEdit);
  row->addWidget(new QLabel(foundation::U("%"), box));
  layout->addWidget(box);
  auto* buttons = new QHBoxLayout;
  OKButton = MakeDialogButton(this, "OKButton", "О&К");
  OKButton->setDefault(true);
  CancelButton = MakeDialogButton(this, "CancelButton", "О&тменить");
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

namespace channels_ui {

// The form lives on the stack, so its column widths are saved by the destructor once the modal run
// has ended.
void ShowAddChannelsDialog(QWidget* owner, const std::vector<SConfigA4>& records) {
  TAddChannelsForm form(owner);
  int row = 0;
  for (const SConfigA4& record : records) form.ToList(row++, reinterpret_cast<const uint8_t*>(&record));
  foundation::ExecModal(form);
}

}  // namespace channels_ui
