#include "ui/sound.h"

#ifdef ORVEK_HAVE_CANBERRA
#include <canberra.h>
#elif defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#endif

namespace orvek {

namespace {
#ifdef ORVEK_HAVE_CANBERRA
bool tocar_evento(const char* evento, const char* descricao) {
  // One context for the process, made on first use (the UI thread).
  static ca_context* contexto = [] {
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Orvek", CA_PROP_APPLICATION_ID, "orvek", nullptr);
    return c;
  }();
  if (!contexto) return false;
  return ca_context_play(contexto, 0, CA_PROP_EVENT_ID, evento, CA_PROP_EVENT_DESCRIPTION, descricao, nullptr) ==
         CA_SUCCESS;
}
#elif defined(_WIN32)
// orvek.exe's own sound (a WAVE resource): heard whatever the sound scheme,
// whose "No sounds" silences the system's. Else the system's sound of that
// name, or its beep.
bool tocar_evento(const wchar_t* recurso, const wchar_t* alias, UINT bipe) {
  if (PlaySoundW(recurso, GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT)) return true;
  if (PlaySoundW(alias, nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT)) return true;
  return MessageBeep(bipe) != FALSE;
}
#endif
}  // namespace

bool tocar_som_alerta() {
#ifdef ORVEK_HAVE_CANBERRA
  return tocar_evento("message-new-instant", "Pagamento recebido");
#elif defined(_WIN32)
  return tocar_evento(L"ORVEK_CHIME", L"SystemNotification", MB_ICONASTERISK);
#else
  return false;
#endif
}

bool tocar_som_aviso() {
#ifdef ORVEK_HAVE_CANBERRA
  return tocar_evento("dialog-warning", "Pix devolvido ou contestado");
#elif defined(_WIN32)
  return tocar_evento(L"ORVEK_AVISO", L"SystemExclamation", MB_ICONEXCLAMATION);
#else
  return false;
#endif
}

void parar_sons() {
#if !defined(ORVEK_HAVE_CANBERRA) && defined(_WIN32)
  PlaySoundW(nullptr, nullptr, 0);
#endif
}

}  // namespace orvek
