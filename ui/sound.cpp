#include "ui/sound.h"

#ifdef ORVEK_HAVE_CANBERRA
#include <canberra.h>
#elif defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#endif

namespace orvek {

bool tocar_som_alerta() {
#ifdef ORVEK_HAVE_CANBERRA
  // One context for the process, made on first use (the UI thread).
  static ca_context* contexto = [] {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Orvek", CA_PROP_APPLICATION_ID, "orvek", nullptr);
    return c;
  }();
  if (!contexto) return false;
  return ca_context_play(contexto, 0, CA_PROP_EVENT_ID, "message-new-instant", CA_PROP_EVENT_DESCRIPTION,
                         "Pagamento recebido", nullptr) == CA_SUCCESS;
#elif defined(_WIN32)
  // The system's notification sound, as the user's sound scheme sets it.
  if (PlaySoundW(L"SystemNotification", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT)) return true;
  return MessageBeep(MB_ICONASTERISK) != FALSE;
#else
  return false;
#endif
}

}  // namespace orvek
