#pragma once
// The pictures of the position windows: the floor radio block, the radio
// device kinds, the packet LED and the four hard-hat pictures (48 x 55: a
// head in a hard hat facing left and right, the hat lying on its side,
// the hat upside down).

#include <QPixmap>

namespace radionet_positions_ui {

QPixmap TdvePicture();
// Kind 1 Ирбас-УВ, 2 ОТЛД, 3 ТДВ-К, 4/5 and others the key fob; -1 the
// plain block picture.
QPixmap BlockPicture(int kind);
QPixmap LedPicture();
QPixmap HatPicture(int index);

}  // namespace radionet_positions_ui
