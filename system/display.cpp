/*
 * Decides from the environment, and from a trial X connection when XCB is built in, whether a
 * window can be shown. escolher_plataforma hands its choice to Qt through QT_QPA_PLATFORM, so it
 * has to run before the Qt application object is created; janela_disponivel reads the same
 * variable and follows that choice.
 */
#include "system/display.h"

#include <cstdlib>
#include <string>

#ifdef ORVEK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace orvek {

namespace {
std::string variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

#if !defined(_WIN32) && !defined(__APPLE__)
bool x11_abre() {
#ifdef ORVEK_HAVE_XCB
  if (variavel("DISPLAY").empty()) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error query decides, and a failed
  // connection still has to be disconnected.
  bool ok = c && xcb_connection_has_error(c) == 0;
  if (c) xcb_disconnect(c);
  return ok;
#else
  return !variavel("DISPLAY").empty();
#endif
}
#endif
}  // namespace

bool janela_disponivel() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  const std::string plataforma = variavel("QT_QPA_PLATFORM");
  // These platforms need no display. Prefixes are compared because Qt allows options after the
  // name, set off by a colon.
  if (plataforma.rfind("offscreen", 0) == 0 || plataforma.rfind("minimal", 0) == 0) return true;
  if (plataforma.rfind("xcb", 0) == 0) return x11_abre();
  if (plataforma.rfind("wayland", 0) == 0) return !variavel("WAYLAND_DISPLAY").empty();
  // Wayland is judged by its variable alone; no connection is tried.
  return !variavel("WAYLAND_DISPLAY").empty() || x11_abre();
#endif
}

std::string aviso_sem_janela() {
  auto descrever = [](const char* nome) {
    const std::string v = variavel(nome);
    return std::string(nome) + (v.empty() ? " não definido" : "=" + v + " inacessível");
  };
  return "orvek: nenhum sistema de janelas ao alcance (" + descrever("DISPLAY") + ", " + descrever("WAYLAND_DISPLAY") +
         "); encerrando";
}

void escolher_plataforma() {
#if !defined(_WIN32) && !defined(__APPLE__)
  if (!variavel("QT_QPA_PLATFORM").empty()) return;
  if (x11_abre()) setenv("QT_QPA_PLATFORM", "xcb", 0);
#endif
}

}  // namespace orvek
