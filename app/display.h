#pragma once

namespace orvek {
// True when a window system can be reached. Qt aborts the process when its
// platform cannot open a display, so the entry asks first.
bool janela_disponivel();
}  // namespace orvek
