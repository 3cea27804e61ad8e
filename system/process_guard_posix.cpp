/*
 * Drops SSLKEYLOGFILE from the environment, then on Linux clears the dumpable flag.
 */
#include "system/process_guard.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace orvek {

void proteger_processo() {
  unsetenv("SSLKEYLOGFILE");
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace orvek
