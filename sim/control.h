#pragma once
// orvek-sim's control channel: plain HTTP on 127.0.0.1, one JSON command per
// POST /controle. Tests built for Windows run under Wine, where the substitute
// (POSIX, OpenSSL) cannot: they create, drive and end substitutes here, each
// serving HTTPS on a port of its own, and read their records back.
#include <functional>
#include <string>

namespace orvek::sim {

// Serves until `parar` returns true (checked a few times a second); prints
// "controle=http://127.0.0.1:PORT" once listening.
void servir_controle(int porta, const std::function<bool()>& parar);

}  // namespace orvek::sim
