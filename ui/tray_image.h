#pragma once
#include <QImage>

namespace orvek {

// 64x64 blue square with a white "$" (just the square if drawing fails).
QImage criar_icone();
// The same icon, with a red disc at the top right when watching does not work.
QImage criar_icone(bool problema);
// The plain icon drawn at `lado` x `lado` px, the 64 px drawing scaled: the
// program's icon files (orvek.ico, the desktop's PNGs) are made of it.
// criar_icone_de(64) is criar_icone().
QImage criar_icone_de(int lado);

}  // namespace orvek
