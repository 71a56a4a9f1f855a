// A standard icon read at its first use draws as the style's own icon, also
// once the widget whose style it names is gone.

#include "foundation/ui/late_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>

#include "support/qt_app.h"

namespace {

const QStyle::StandardPixmap kPictures[] = {QStyle::SP_FileIcon, QStyle::SP_TrashIcon, QStyle::SP_MediaPlay,
                                            QStyle::SP_BrowserReload, QStyle::SP_DialogCloseButton};

TEST(LateStandardIcon, DrawsAsTheStylesIcon) {
  testsupport::EnsureApp();
  for (QStyle::StandardPixmap picture : kPictures) {
    SCOPED_TRACE(static_cast<int>(picture));
    auto widget = std::make_unique<QWidget>();
    const QIcon late = foundation::LateStandardIcon(picture, widget.get());
    const QIcon own = widget->style()->standardIcon(picture, nullptr, widget.get());
    EXPECT_FALSE(late.isNull());
    for (const QSize size : {QSize(16, 16), QSize(24, 24), QSize(48, 48)}) {
      EXPECT_EQ(late.actualSize(size), own.actualSize(size));
      EXPECT_EQ(late.pixmap(size).toImage(), own.pixmap(size).toImage());
    }
    // A copy made before the widget is gone reads from the application's style.
    const QIcon copy = foundation::LateStandardIcon(picture, widget.get());
    widget.reset();
    EXPECT_EQ(copy.pixmap(QSize(24, 24)).toImage(),
              QApplication::style()->standardIcon(picture).pixmap(QSize(24, 24)).toImage());
  }
}

}  // namespace
