/*
 * Builds a window that offers up to four generations of each of a site's files, and rolls back to
 * the chosen ones or opens one for viewing. The table from RestoreFiles drives the layout: its
 * order gives the file index used in Groups, Radios, ViewButtons and the array from Chosen.
 * OkClick passes that array to RestoreChosenGenerations and closes. ViewClick picks the editor by
 * the file's viewer kind, and recorder settings are opened on a temporary copy.
 */
#include "editors/ui/restore_form.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

#include "devkit/ui/family_kit.h"
#include "editors/ui/editors_windows.h"
#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "platform/safe_file.h"
#include "site/site_list.h"

namespace {

// The recorder editor's working copy of a viewed generation, removed once
// the editor is closed: the viewed generation itself is never changed.
void RemoveViewedCopy(const std::string& path) { std::remove(path.c_str()); }

}  // namespace

// Lays out one group per file, with a radio button per generation and, where the file has a
// viewer, a matching view button. Existence is checked once, here, so files that appear or vanish
// later do not change what is enabled.
TCfgRestoreForm::TCfgRestoreForm(QWidget* owner, int site_index) : QWidget(owner, Qt::Window), site_index_(site_index) {
  setObjectName(QStringLiteral("TCfgRestoreForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Восстановление конфигурации"));

  auto* grid = new QGridLayout;
  const auto& files = editors::RestoreFiles();
  for (int f = 0; f < editors::kRestoreFileCount; ++f) {
    const editors::RestoreFile& file = files[static_cast<size_t>(f)];
    auto* group = new QGroupBox(QString::fromUtf8(file.caption), this);
    group->setObjectName(QStringLiteral("Group%1").arg(f));
    Groups[static_cast<size_t>(f)] = group;
    // The group makes the four radios exclusive within one file and has the generation number as
    // each button's id.
    auto* exclusive = new QButtonGroup(group);
    auto* radios = new QHBoxLayout;
    auto* views = new QHBoxLayout;
    for (int g = 0; g < 4; ++g) {
      const QString caption = QString::fromUtf8(file.generations[static_cast<size_t>(g)]);
      const bool exists = editors::RestoreGenerationExists(site_index_, f, g);
      auto* radio = new QRadioButton(caption, group);
      radio->setObjectName(QStringLiteral("Radio%1_%2").arg(f).arg(g));
      radio->setEnabled(exists);
      radio->setToolTip(QString::fromStdString(editors::RestoreGenerationPath(site_index_, f, g)));
      exclusive->addButton(radio, g);
      radios->addWidget(radio);
      Radios[static_cast<size_t>(f)][static_cast<size_t>(g)] = radio;
      // Files without a viewer leave their ViewButtons entries null, so code that walks that array
      // must test each pointer.
      if (file.viewer == editors::RestoreViewer::kNone) continue;
      auto* view = new QPushButton(caption, group);
      view->setObjectName(QStringLiteral("View%1_%2").arg(f).arg(g));
      view->setProperty("tag", g);
      view->setEnabled(exists);
      // f and g are captured by value: the loop variables are gone by the time the button is
      // clicked.
      connect(view, &QPushButton::clicked, this, [this, f, g] { ViewClick(f, g); });
      views->addWidget(view);
      ViewButtons[static_cast<size_t>(f)][static_cast<size_t>(g)] = view;
    }
    // Generation 0, the current file, is the starting choice even where its button is disabled
    // because the file does not exist. A group the user leaves alone therefore reports 0.
    Radios[static_cast<size_t>(f)][0]->setChecked(true);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addLayout(radios);
    if (file.viewer != editors::RestoreViewer::kNone) group_layout->addLayout(views);
    // Fills columns of five from top to bottom: file 7 goes to row 2, column 1.
    grid->addWidget(group, f % 5, f / 5);
  }

  OkButton = new QPushButton(QString::fromUtf8("О&К"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setToolTip(QString::fromUtf8("Восстановить выбранные файлы из папки .\\OLD\\"));
  CancelButton = new QPushButton(QString::fromUtf8("О&тменить"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(OkButton, &QPushButton::clicked, this, &TCfgRestoreForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);
  LoadFormParams(this);
}

// Reads the choice back from the radio buttons. The array starts zeroed, so a group with nothing
// checked counts as generation 0.
std::array<int, editors::kRestoreFileCount> TCfgRestoreForm::Chosen() const {
  std::array<int, editors::kRestoreFileCount> chosen{};
  for (int f = 0; f < editors::kRestoreFileCount; ++f) {
    for (int g = 0; g < 4; ++g) {
      if (Radios[static_cast<size_t>(f)][static_cast<size_t>(g)]->isChecked()) chosen[static_cast<size_t>(f)] = g;
    }
  }
  return chosen;
}

// A plain QWidget does not close on Esc by itself. Esc with a modifier goes on to the base class.
void TCfgRestoreForm::keyPressEvent(QKeyEvent* event) {
  // Esc leaves without restoring, as "Отменить" does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TCfgRestoreForm::OkClick() {
  // The choices are read from the buttons here, so this has to come before close(), which also
  // disposes of the window.
  editors::RestoreChosenGenerations(site_index_, Chosen());
  SaveFormParams(this);
  close();
}

void TCfgRestoreForm::ViewClick(int file, int generation) {
  // Viewers belong to this window's parent where there is one. As children of this window they
  // would be destroyed with it when it closes.
  QWidget* owner = parentWidget() ? parentWidget() : this;
  // The generation is passed on as the editor's level, and the false given to the three forms
  // created here is the flag that TProgEditForm uses to hide its save button.
  switch (editors::RestoreFiles()[static_cast<size_t>(file)].viewer) {
    case editors::RestoreViewer::kEquipmentTable:
      editors::OpenEquipmentTableViewer(owner, generation, site_index_);
      break;
    case editors::RestoreViewer::kLegends:
      (new TLegEditForm(owner, false, generation, site_index_))->show();
      break;
    case editors::RestoreViewer::kLinks:
      (new TTraceEditForm(owner, false, generation, site_index_))->show();
      break;
    case editors::RestoreViewer::kProgram:
      (new TProgEditForm(owner, false, generation, site_index_))->show();
      break;
    case editors::RestoreViewer::kRecorderSettings:
      ViewRecorderSettings(owner, file, generation);
      break;
    case editors::RestoreViewer::kNone:
      break;
  }
}

// Copies the chosen generation, runs the recorder editor modally on the copy and removes the copy
// afterwards. Changes made in the editor go no further than that copy.
void TCfgRestoreForm::ViewRecorderSettings(QWidget* owner, int file, int generation) {
  // The house recorder's editor belongs to the recorder family.
  const devkit::RecorderFileEditorMaker* make = devkit::FindRecorderFileEditor();
  // The maker is looked up at run time and is null when no recorder family supplies an editor; the
  // user is told and no copy is made.
  if (!make) {
    ShowErrorMessage("%s", "Просмотр настроек Домового Регистратора (DEVICE.INI) не поддерживается: редактор "
                           "конфигурации ДР не подключен.\nФайл не открыт.");
    return;
  }
  // The chosen generation goes to "DeviceTmp.ini" in the site folder and the
  // editor works on that copy; a copy that cannot be made opens nothing.
  std::string bytes;
  const std::string copy = GetObjectFilePath(site_index_, "DeviceTmp.ini", 0);
  // The order matters: the copy is written only if the generation was read in full, so a failed
  // read never leaves an empty or partial copy for the editor.
  if (!sys::ReadWholeFile(editors::RestoreGenerationPath(site_index_, file, generation), sys::kSiteTableLimit, bytes) ||
      !sys::WriteFileAtomically(copy, bytes))
    return;
  // The maker may return null, in which case no editor is shown. ExecModal returns after the
  // dialog is closed, and the dialog is destroyed at the end of this statement, so the copy is no
  // longer in use when it is removed. The removal runs in both cases.
  if (std::unique_ptr<QDialog> editor = (*make)(owner, copy)) foundation::ExecModal(*editor);
  RemoveViewedCopy(copy);
}
