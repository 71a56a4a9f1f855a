#pragma once
// The checksum view: the configuration checksums computed from a site's
// files beside those of its controller (siteio/checksum_view.h), one line
// each, the lines that differ marked.

#include <QDialog>

#include "siteio/checksum_view.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TChecksumViewForm : public QDialog {
  Q_OBJECT

 public:
  TChecksumViewForm(QWidget* owner, const std::string& site_name, const SChecksumView& view);

  QLabel* FormLabel = nullptr;
  QTableWidget* Grid = nullptr;
  QLabel* FailuresLabel = nullptr;
  QPushButton* CloseButton = nullptr;
};
