#pragma once

namespace orvek {
// Plays the desktop sound theme's "message-new-instant" event through the
// desktop's sound system (so its theme, volume and "alert sounds" switch
// apply); on Windows the "SystemNotification" sound, or the message beep.
// False when there is no such system or it failed: the caller rings the
// bell instead.
bool tocar_som_alerta();
}  // namespace orvek
