#pragma once
#include <string>

namespace orvek {
// True when a window system can be reached. Qt aborts the process when its
// platform cannot open a display, so the entry asks first.
bool janela_disponivel();
// Under a Wayland session with an X server beside it (XWayland), Qt would
// pick Wayland, where no window can stay on top or be placed centred: so the
// X11 platform is chosen then. A QT_QPA_PLATFORM set by the user still wins.
void escolher_plataforma();
// The one line for standard error when no window system can be reached: what
// was looked for, and what each variable held.
std::string aviso_sem_janela();
}  // namespace orvek
