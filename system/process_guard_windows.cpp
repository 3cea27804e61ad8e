#include "system/process_guard.h"

#include <cstdlib>

#include <windows.h>

namespace orvek {

void proteger_processo() {
  // Schannel never reads it, but a libcurl built with another back end would.
  _putenv_s("SSLKEYLOGFILE", "");
  SetEnvironmentVariableW(L"SSLKEYLOGFILE", nullptr);
}

}  // namespace orvek
