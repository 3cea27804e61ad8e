#pragma once
// What the process does to itself before anything else runs, so the token
// it will hold cannot leak through the process's own surroundings.
namespace orvek {

// TLS secrets are never written to a file named by the environment
// (SSLKEYLOGFILE, which OpenSSL's libcurl honours), and on Linux the process
// is not dumpable: no core file or other user's debugger reads its memory.
// Call first thing in main, while only one thread runs.
void proteger_processo();

}  // namespace orvek
