#include "editors/ui/restore_form.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editors/ui/editors_windows.h"
#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "foundation/message_log.h"
#include "foundation/ui/window_params.h"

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
      if (file.viewer == editors::RestoreViewer::kNone) continue;
      auto* view = new QPushButton(caption, group);
      view->setObjectName(QStringLiteral("View%1_%2").arg(f).arg(g));
      view->setProperty("tag", g);
      view->setEnabled(exists);
      connect(view, &QPushButton::clicked, this, [this, f, g] { ViewClick(f, g); });
      views->addWidget(view);
      ViewButtons[static_cast<size_t>(f)][static_cast<size_t>(g)] = view;
    }
    Radios[static_cast<size_t>(f)][0]->setChecked(true);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->addLayout(radios);
    if (file.viewer != editors::RestoreViewer::kNone) group_layout->addLayout(views);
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

std::array<int, editors::kRestoreFileCount> TCfgRestoreForm::Chosen() const {
  std::array<int, editors::kRestoreFileCount> chosen{};
  for (int f = 0; f < editors::kRestoreFileCount; ++f) {
    for (int g = 0; g < 4; ++g) {
      if (Radios[static_cast<size_t>(f)][static_cast<size_t>(g)]->isChecked()) chosen[static_cast<size_t>(f)] = g;
    }
  }
  return chosen;
}

void TCfgRestoreForm::OkClick() {
  editors::RestoreChosenGenerations(site_index_, Chosen());
  SaveFormParams(this);
  close();
}

void TCfgRestoreForm::ViewClick(int file, int generation) {
  QWidget* owner = parentWidget() ? parentWidget() : this;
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
      // The house recorder's configuration editor is not opened from this
      // window: the operator is told so and the file stays closed.
      ShowErrorMessage("%s", "Редактор настроек Домового Регистратора (DEVICE.INI) в этой версии программы "
                             "недоступен.\nФайл не открыт.");
      break;
    case editors::RestoreViewer::kNone:
      break;
  }
}
