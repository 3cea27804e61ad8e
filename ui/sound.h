#pragma once

namespace orvek {
// Plays the desktop sound theme's "message-new-instant" event through the
// desktop's sound system (so its theme, volume and "alert sounds" switch
// apply); on Windows orvek.exe's own chime, heard whatever the sound scheme.
// False when there is no such system or it failed: the caller rings the
// bell instead.
bool tocar_som_alerta();
// The same for money taken back: the theme's "dialog-warning" event; on
// Windows orvek.exe's own warning.
bool tocar_som_aviso();
// Stops a sound still playing, before the process ends: Wine ends a program
// killed whose exit meets its own sound still playing.
void parar_sons();
}  // namespace orvek
