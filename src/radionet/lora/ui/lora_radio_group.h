#pragma once
// A radio group of the LoRa set-up pages: exclusive items in a group box,
// none selected at first; a group without a selection leaves its field of
// the composed byte as it was read.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/qt_text.h"

namespace radionet_lora_ui {

// Radio items in a group box: at most one selected, none at first.
class LoraRadioGroup final : public QGroupBox {
 public:
  LoraRadioGroup(QWidget* parent, const char* name, const std::string& caption, const std::vector<std::string>& items,
                 int columns = 1)
      : QGroupBox(foundation::U(caption), parent), buttons_(new QButtonGroup(this)) {
    setObjectName(name);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(1);
    const int per_column = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (size_t i = 0; i < items.size(); ++i) {
      auto* b = new QRadioButton(foundation::U(items[i]), this);
      buttons_->addButton(b, static_cast<int>(i));
      grid->addWidget(b, static_cast<int>(i) % per_column, static_cast<int>(i) / per_column);
    }
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int) {
      if (OnClick) OnClick();
    });
  }
  std::optional<int> Selected() const {
    const int id = buttons_->checkedId();
    return id < 0 ? std::nullopt : std::optional<int>(id);
  }
  void Select(const std::optional<int>& item) {
    if (item && *item >= 0 && *item < Count()) {
      buttons_->button(*item)->setChecked(true);
      return;
    }
    buttons_->setExclusive(false);
    for (QAbstractButton* b : buttons_->buttons()) b->setChecked(false);
    buttons_->setExclusive(true);
  }
  int Count() const { return static_cast<int>(buttons_->buttons().size()); }
  void SetItemText(int i, const std::string& text) { buttons_->button(i)->setText(foundation::U(text)); }
  QString ItemText(int i) const { return buttons_->button(i)->text(); }
  void Click(int i) {
    buttons_->button(i)->click();
  }
  std::function<void()> OnClick;

 private:
  QButtonGroup* buttons_;
};

}  // namespace radionet_lora_ui
