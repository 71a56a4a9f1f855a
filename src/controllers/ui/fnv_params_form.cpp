/*
 * Edits the sixteen bytes of a poll parameter block as numeric fields. Show copies a block into
 * the fields and Edited builds a new block from them. The caller's block changes only in the OK
 * handler, so Cancel leaves it as it was.
 */
#include "controllers/ui/fnv_params_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The bytes of the block as the window presents them.
const char* const kFieldCaptions[16] = {
    "Флаги 1 (опрос линии, информация о неисправностях)",
    "Флаги 2",
    "Порог линии (128 - ноль)",
    "Предтревоги охранных датчиков",
    "Предтревоги пожарных контактных датчиков",
    "Предтревоги дымовых датчиков",
    "Наибольшее время реакции дымового датчика",
    "Допустимое изменение температуры за цикл",
    "Циклы, в которых изменение температуры не учитывается",
    "Абсолютный порог тревоги по температуре",
    "Порог относительного изменения температуры",
    "Время относительного изменения (циклы)",
    "Запись предтревог в журнал (биты 0..2)",
    "Нижний порог температуры (201 = -55)",
    "Резервные флаги",
    "Резерв",
};
}  // namespace

TFnvParamsForm::TFnvParamsForm(QWidget* owner, SFnvParams& params) : QDialog(owner), params_(params) {
  setObjectName("FnvParamsForm");
  setWindowTitle(QString::fromUtf8("Параметры опроса контроллера"));
  auto* form = new QFormLayout;
  // The index ties caption, field and byte together: row i edits bytes[i], so the captions must
  // stay in block order.
  for (int i = 0; i < 16; ++i) {
    Fields[i] = new QSpinBox(this);
    Fields[i]->setObjectName(QStringLiteral("Field%1").arg(i));
    // Limits the field to one byte, so the cast in Edited cannot truncate.
    Fields[i]->setRange(0, 255);
    form->addRow(QString::fromUtf8(kFieldCaptions[i]), Fields[i]);
  }
  DefaultButton = new QPushButton(QString::fromUtf8("По умолчанию"), this);
  DefaultButton->setObjectName("DefaultButton");
  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setObjectName("OkButton");
  CancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  // Puts a default-constructed block into the fields only; it still takes OK to keep it.
  connect(DefaultButton, &QPushButton::clicked, this, [this] { Show(SFnvParams()); });
  connect(OkButton, &QPushButton::clicked, this, [this] {
    // Stored before accept, so the caller's block is up to date once the dialog reports Accepted.
    params_ = Edited();
    accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DefaultButton);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // Has to follow the loop that creates the fields, because Show dereferences all sixteen.
  Show(params);
}

void TFnvParamsForm::Show(const SFnvParams& params) {
  for (int i = 0; i < 16; ++i) Fields[i]->setValue(params.bytes[i]);
}

// Bytes are taken as unsigned, with no sign conversion: the lower temperature limit of -55 is
// entered and stored as 201, that is 256 - 55.
SFnvParams TFnvParamsForm::Edited() const {
  SFnvParams params;
  for (int i = 0; i < 16; ++i) params.bytes[i] = static_cast<uint8_t>(Fields[i]->value());
  return params;
}
