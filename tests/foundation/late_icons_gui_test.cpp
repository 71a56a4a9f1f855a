// A standard icon read at its first use draws as the style's own icon, also
// once the widget whose style it names is gone; the application's style with
// the bars' extension icons read late gives the same pictures, and a menu bar
// too narrow for its menus shows its extension button with the picture; a
// group box frame, whose picture it reads itself, is drawn as the base
// style draws it.

#include "foundation/ui/late_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QWidget>

#include <memory>

#include "support/qt_app.h"
#include "support/event_pump.h"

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

TEST(LateIconStyle, GivesTheBaseStylesPictures) {
  testsupport::EnsureApp();
  const QString name = QApplication::style()->name();
  const std::unique_ptr<QStyle> base(QStyleFactory::create(name));
  const foundation::LateIconStyle late(name);
  for (QStyle::StandardPixmap picture : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                         QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_FileIcon}) {
    SCOPED_TRACE(static_cast<int>(picture));
    const QIcon icon = late.standardIcon(picture);
    const QIcon own = base->standardIcon(picture);
    EXPECT_FALSE(icon.isNull());
    for (const QSize size : {QSize(8, 8), QSize(16, 16), QSize(32, 32)}) {
      EXPECT_EQ(icon.actualSize(size), own.actualSize(size));
      EXPECT_EQ(icon.pixmap(size).toImage(), own.pixmap(size).toImage());
    }
  }
}

TEST(LateIconStyle, ANarrowMenuBarShowsItsExtensionPicture) {
  testsupport::EnsureApp();
  const QString name = QApplication::style()->name();
  QApplication::setStyle(new foundation::LateIconStyle(name));
  {
    QMainWindow window;
    for (int i = 0; i < 12; ++i) window.menuBar()->addMenu(QStringLiteral("Меню %1").arg(i))->addAction("x");
    auto* extension = window.menuBar()->findChild<QToolButton*>("qt_menubar_ext_button");
    ASSERT_NE(extension, nullptr);
    window.resize(160, 120);
    window.show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return extension->isVisible(); }));
    const std::unique_ptr<QStyle> base(QStyleFactory::create(name));
    const QIcon own = base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_EQ(extension->icon().pixmap(QSize(16, 16)).toImage(), own.pixmap(QSize(16, 16)).toImage());
    // Drawn with the picture: the button is not blank.
    const QImage drawn = extension->grab().toImage();
    bool varies = false;
    for (int y = 0; y < drawn.height() && !varies; ++y)
      for (int x = 0; x < drawn.width() && !varies; ++x) varies = drawn.pixel(x, y) != drawn.pixel(0, 0);
    EXPECT_TRUE(varies);
  }
  QApplication::setStyle(name);
}

TEST(LateIconStyle, DrawsAGroupBoxAsTheBaseStyle) {
  testsupport::EnsureApp();
  const QString name = QApplication::style()->name();
  std::unique_ptr<QStyle> base(QStyleFactory::create(name));
  foundation::LateIconStyle late(name);
  for (const QString& title : {QStringLiteral("Объекты"), QString()}) {
    SCOPED_TRACE(title.toStdString());
    QImage drawn[2];
    QStyle* styles[2] = {base.get(), &late};
    for (int i = 0; i < 2; ++i) {
      QGroupBox box(title);
      box.setStyle(styles[i]);
      box.resize(200, 120);
      drawn[i] = box.grab().toImage();
    }
    EXPECT_EQ(drawn[1], drawn[0]);
  }
}

}  // namespace
