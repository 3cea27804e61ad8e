#pragma once
#include <QImage>

namespace orvek {
// 64x64 blue square with a white "$" (just the square if drawing fails).
QImage criar_icone();
}  // namespace orvek
