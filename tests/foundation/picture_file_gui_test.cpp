// Pictures read from files through the whole-file door: decoded whatever
// their format, refused past their bound or when no regular file stands in
// their place (a pipe would hold the window), and refused with the file's
// name when the bytes are no picture; the picture held is kept then.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <string>

#include "foundation/ui/picture_file.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

std::string PictureBytes(const char* format) {
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(0xFF336699);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

TEST(PictureFileGui, PicturesAreDecodedFromTheBytesReadThroughTheDoor) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  for (const char* format : {"PNG", "BMP", "JPG"}) {
    SCOPED_TRACE(format);
    const std::string path = dir.File(std::string("plan.") + format);
    testsupport::WriteFileBytes(path, PictureBytes(format));
    QImage image;
    std::string error;
    ASSERT_TRUE(foundation::LoadPictureFile(path, image, &error)) << error;
    EXPECT_EQ(image.size(), QSize(7, 5));
    QPixmap pixmap;
    ASSERT_TRUE(foundation::LoadPictureFile(path, pixmap, &error)) << error;
    EXPECT_EQ(pixmap.size(), QSize(7, 5));
  }
}

TEST(PictureFileGui, AFileThatIsNoPictureOrPastTheBoundIsRefusedNamingItAndThePictureHeldStays) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  const std::string huge = dir.File("film.bmp");
  testsupport::WriteFileBytes(huge, PictureBytes("BMP"));
  std::filesystem::resize_file(huge, foundation::kPictureFileLimit + 1);  // sparse: no disk taken
  const std::string text = dir.File("notes.png");
  testsupport::WriteFileBytes(text, "no picture here");
  const std::string pipe = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {huge, "Не удалось прочитать файл " + huge + ": файл больше 128 МБ"},
      {pipe, "Не удалось прочитать файл " + pipe + ": это не файл, а канал или устройство"},
      {text, "Не удалось распознать рисунок в файле " + text},
      {dir.File("missing.png"), "Не удалось прочитать файл " + dir.File("missing.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    QPixmap held(3, 3);
    std::string error;
    EXPECT_FALSE(foundation::LoadPictureFile(c.path, held, &error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(held.size(), QSize(3, 3));
  }
}

}  // namespace
