// The panel pages of the controller and panel editor: the fire table
// ("01 - УВЛ"), the guard table ("02 - УВЛ") and the message texts, each
// with insert, delete and edit; the fire and guard pages can follow the
// device tree's selection.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editors/panel_entries.h"
#include "editors/ui/special_edit_form.h"
#include "editors/ui/uvl_entry_dialogs.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"

namespace {

// The object name and the headers arrive as UTF-8 literals and are converted here. The page
// becomes the list's parent and deletes it, so the form can keep plain pointers to the three
// lists.
QTreeWidget* NewList(QWidget* page, const char* name, std::initializer_list<const char*> columns) {
  auto* list = new QTreeWidget(page);
  list->setObjectName(QString::fromUtf8(name));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  QStringList headers;
  for (const char* c : columns) headers << QString::fromUtf8(c);
  list->setHeaderLabels(headers);
  list->header()->setStretchLastSection(true);
  // Every column in view and each text whole: the columns grow to their
  // texts, and the window widens to them rather than hide a column behind
  // the scroll bar.
  foundation::KeepColumnsFitted(list);
  foundation::KeepColumnsInView(list);
  return list;
}

}  // namespace

// Makes the three lists and the check box first, then one loop gives each page its buttons and its
// layout. The three pages share the same slots, so InsertPanelRow, DeletePanelRow and EditPanelRow
// have to find out from the current tab which table is meant. The tab sheets must exist before
// this runs.
void TSpecialEditForm::BuildPanelPages() {
  ListView01 = NewList(TabSheet2, "ListView01",
                       {"№ УВЛ", "Тип", "№ ЗВД", "Фрагмент", "Пикет", "Сообщение", "Т макс", "dT/dt"});
  ListView02 = NewList(TabSheet3, "ListView02", {"№ УВЛ", "Тип", "№ ЗВД", "Фрагмент", "Пикет", "Сообщение", "Контакты"});
  ListViewMess = NewList(TabSheet4, "ListViewMess", {"№", "Строка 1", "Строка 2"});
  LowerCaseCB = new QCheckBox(QString::fromUtf8("Разрешить прописные буквы"), TabSheet4);
  LowerCaseCB->setObjectName(QStringLiteral("LowerCaseCB"));
  LowerCaseCB->setToolTip(QString::fromUtf8("Не все типы индикаторов УВЛ поддерживают прописные буквы"));
  struct Page {
    QWidget* sheet;
    QTreeWidget* list;
    const char* prefix;
  };
  for (const Page& page : {Page{TabSheet2, ListView01, "Fire"}, Page{TabSheet3, ListView02, "Guard"},
                           Page{TabSheet4, ListViewMess, "Mess"}}) {
    auto* buttons = new QHBoxLayout;
    const char* captions[] = {"Вставить строку", "Удалить строку", "Редактировать запись"};
    const char* names[] = {"InsertButton", "DeleteButton", "EditButton"};
    // This array runs parallel to captions and names, so an entry added to one must be added to
    // all three at the same place, and the loop bound raised. For i = 1 on the guard page the
    // button is named "GuardDeleteButton" and calls DeletePanelRow.
    void (TSpecialEditForm::*actions[])() = {&TSpecialEditForm::InsertPanelRow, &TSpecialEditForm::DeletePanelRow,
                                             &TSpecialEditForm::EditPanelRow};
    for (int i = 0; i < 3; ++i) {
      auto* button = new QPushButton(QString::fromUtf8(captions[i]), page.sheet);
      button->setObjectName(QString::fromUtf8(page.prefix) + QString::fromUtf8(names[i]));
      connect(button, &QPushButton::clicked, this, actions[i]);
      buttons->addWidget(button);
    }
    // The check box shares the row of buttons on the message page; it is read when a message is
    // opened for editing.
    if (page.sheet == TabSheet4) buttons->addWidget(LowerCaseCB);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page.sheet);
    layout->addWidget(page.list, 1);
    layout->addLayout(buttons);
    connect(page.list, &QTreeWidget::itemDoubleClicked, this, &TSpecialEditForm::EditPanelRow);
    connect(page.list, &QTreeWidget::itemActivated, this, &TSpecialEditForm::EditPanelRow);
  }
}

// Writes record `index` into a row of the fire list. Without an item it searches for the row that
// carries this index in kDataRole and does nothing when there is none, as happens when the filter
// has left the record out. The index must be valid in FireTable.
void TSpecialEditForm::ShowFireItem(QTreeWidgetItem* item, int index) {
  if (!item) {
    for (int i = 0; i < ListView01->topLevelItemCount() && !item; ++i) {
      if (ListView01->topLevelItem(i)->data(0, kDataRole).toInt() == index) item = ListView01->topLevelItem(i);
    }
    if (!item) return;
  }
  item->setText(0, QString::number(index));
  item->setData(0, kDataRole, index);
  const auto texts = editors::FireItemTexts(data_->FireTable.at(index), data_->Messages);
  // Column 0 holds the number, so column c takes texts[c - 1]: of the eight columns, 1 to 7 take
  // texts 0 to 6. A column without a text is set empty, so a refreshed row keeps nothing of its
  // former content.
  for (int c = 1; c < ListView01->columnCount(); ++c)
    item->setText(c, c - 1 < static_cast<int>(texts.size()) ? QString::fromStdString(texts[c - 1]) : QString());
}

// Works as ShowFireItem does, on the guard list and GuardTable: the row may be given, or is
// searched by its stored record index.
void TSpecialEditForm::ShowGuardItem(QTreeWidgetItem* item, int index) {
  if (!item) {
    for (int i = 0; i < ListView02->topLevelItemCount() && !item; ++i) {
      if (ListView02->topLevelItem(i)->data(0, kDataRole).toInt() == index) item = ListView02->topLevelItem(i);
    }
    if (!item) return;
  }
  item->setText(0, QString::number(index));
  item->setData(0, kDataRole, index);
  const auto texts = editors::GuardItemTexts(data_->GuardTable.at(index), data_->Messages);
  // The same shift by one as in the fire list, here with seven columns: 1 to 6 take texts 0 to 5.
  for (int c = 1; c < ListView02->columnCount(); ++c)
    item->setText(c, c - 1 < static_cast<int>(texts.size()) ? QString::fromStdString(texts[c - 1]) : QString());
}

// Unlike the fire and guard versions this one does not search for a row: a null item ends the
// call.
void TSpecialEditForm::ShowMessageItem(QTreeWidgetItem* item, int index) {
  if (!item) return;
  const SUvlMessRecord& m = data_->Messages.at(index);
  item->setText(0, QString::number(index));
  item->setData(0, kDataRole, index);
  // The length is capped at 16 because a text that fills its 16 characters has no terminating zero
  // to stop at. The bytes are Windows-1251 and are converted before Qt sees them.
  item->setText(1, QString::fromStdString(cp::Cp1251ToUtf8(std::string_view(m.line1, strnlen(m.line1, 16)))));
  item->setText(2, QString::fromStdString(cp::Cp1251ToUtf8(std::string_view(m.line2, strnlen(m.line2, 16)))));
}

namespace {

// A list filled anew shows its texts whole at once, not a round of the
// event loop later.
void FitPanelList(QTreeWidget* list) {
  foundation::FitColumnsNow(list);
  foundation::FitColumnsInViewNow(list);
}

}  // namespace

// Rebuilds the list from the records that FireRecordListed passes for this row and channel. A list
// position is therefore not a record number: if records 0 and 4 pass, the second row stands for
// record 4. Code that goes back to the table must take the index from kDataRole.
void TSpecialEditForm::FillFireList(int row, int channel) {
  ListView01->setUpdatesEnabled(false);
  // Clearing also drops the current item, so FocusedIndex gives -1 until a row becomes current
  // again.
  ListView01->clear();
  for (int i = 0; i < data_->FireTable.count(); ++i) {
    if (editors::FireRecordListed(data_->FireTable.at(i), row, channel)) ShowFireItem(new QTreeWidgetItem(ListView01), i);
  }
  ListView01->setUpdatesEnabled(true);
  FitPanelList(ListView01);
}

// The guard counterpart of FillFireList: filtered by row and channel, with the record index kept
// in each row.
void TSpecialEditForm::FillGuardList(int row, int channel) {
  ListView02->setUpdatesEnabled(false);
  ListView02->clear();
  for (int i = 0; i < data_->GuardTable.count(); ++i) {
    if (editors::GuardRecordListed(data_->GuardTable.at(i), row, channel))
      ShowGuardItem(new QTreeWidgetItem(ListView02), i);
  }
  ListView02->setUpdatesEnabled(true);
  FitPanelList(ListView02);
}

// Messages are shown without a filter, so here the row position and the record index agree.
void TSpecialEditForm::FillMessageList() {
  ListViewMess->setUpdatesEnabled(false);
  ListViewMess->clear();
  for (int i = 0; i < data_->Messages.count(); ++i) ShowMessageItem(new QTreeWidgetItem(ListViewMess), i);
  ListViewMess->setUpdatesEnabled(true);
  FitPanelList(ListViewMess);
}

namespace {

// The focused item's record index; -1 without one.
int FocusedIndex(const QTreeWidget* list) {
  const QTreeWidgetItem* item = list->currentItem();
  return item ? item->data(0, TSpecialEditForm::kDataRole).toInt() : -1;
}

}  // namespace

// The visible page decides which table changes, and the new record goes in at the focused record's
// index. Without a focused row nothing happens.
void TSpecialEditForm::InsertPanelRow() {
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheet2 && FocusedIndex(ListView01) >= 0) {
    data_->FireTable.InsertEmpty(FocusedIndex(ListView01));
    // FillFireList needs a row and a channel that this method does not have, so the update is left
    // to PageControlChange. The message list has no filter and is filled directly.
    PageControlChange();
  } else if (page == TabSheet3 && FocusedIndex(ListView02) >= 0) {
    data_->GuardTable.InsertEmpty(FocusedIndex(ListView02));
    PageControlChange();
  } else if (page == TabSheet4 && FocusedIndex(ListViewMess) >= 0) {
    data_->Messages.InsertEmpty(FocusedIndex(ListViewMess));
    FillMessageList();
  }
}

// Chooses page and record as InsertPanelRow does. The records after the deleted one change their
// numbers, so the indexes stored in the rows are out of date until the list is filled again.
void TSpecialEditForm::DeletePanelRow() {
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheet2 && FocusedIndex(ListView01) >= 0) {
    data_->FireTable.Delete(FocusedIndex(ListView01));
    PageControlChange();
  } else if (page == TabSheet3 && FocusedIndex(ListView02) >= 0) {
    data_->GuardTable.Delete(FocusedIndex(ListView02));
    PageControlChange();
  } else if (page == TabSheet4 && FocusedIndex(ListViewMess) >= 0) {
    data_->Messages.Delete(FocusedIndex(ListViewMess));
    FillMessageList();
  }
}

// Opens the dialog of the visible page for the focused record. The buttons, a double click and the
// activation of a row all lead here.
void TSpecialEditForm::EditPanelRow() {
  QWidget* page = PageControl->currentWidget();
  if (page == TabSheet2 && FocusedIndex(ListView01) >= 0) {
    const int index = FocusedIndex(ListView01);
    // The dialog receives the address of the record inside the table, so the record must stay
    // where it is while the dialog is open.
    TUVL01Form dialog(this, &data_->FireTable.at(index));
    // Result 1 redraws this one row. The filter is not applied again, so a record that no longer
    // matches it stays in view until the next fill.
    if (foundation::ExecModal(dialog) == 1) ShowFireItem(ListView01->currentItem(), index);
  } else if (page == TabSheet3 && FocusedIndex(ListView02) >= 0) {
    const int index = FocusedIndex(ListView02);
    TUVL02Form dialog(this, &data_->GuardTable.at(index));
    if (foundation::ExecModal(dialog) == 1) ShowGuardItem(ListView02->currentItem(), index);
  } else if (page == TabSheet4 && FocusedIndex(ListViewMess) >= 0) {
    const int index = FocusedIndex(ListViewMess);
    // The check box is read once, when the dialog is made.
    TUVLMessForm dialog(this, LowerCaseCB->isChecked(), &data_->Messages.at(index));
    // This redraws the message row alone. The fire and guard rows, whose texts are also built from
    // Messages, are not touched here.
    if (foundation::ExecModal(dialog) == 1) ShowMessageItem(ListViewMess->currentItem(), index);
  }
}
