#pragma once
// Loopback servers that fail a connection the ways networks do, before any
// HTTP reply: what a client really reports for each is what tests measure.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvek::sim {

enum class Rudeza {
  ResetAposHello,    // reads the ClientHello, then resets the connection
  FechaAposHello,    // reads the ClientHello, then closes it
  HttpNaPortaTls,    // answers the ClientHello in plain HTTP, as a captive portal does
  TravaNoHandshake,  // reads the ClientHello and never answers
  Proxy403,          // an HTTP proxy that refuses CONNECT
  Proxy407,          // an HTTP proxy that wants credentials
};

class ServidorRude {
 public:
  explicit ServidorRude(Rudeza rudeza);
  ~ServidorRude();
  ServidorRude(const ServidorRude&) = delete;
  ServidorRude& operator=(const ServidorRude&) = delete;

  int porta() const { return porta_; }

 private:
#ifndef ORVEK_SIM_REMOTO
  void servir();
  void atender(int conexao);

  Rudeza rudeza_;
  int escuta_ = -1;
  std::atomic<bool> parar_{false};
  std::vector<int> presas_;  // connections left hanging, closed at the end
  std::thread thread_;
#else
  int instancia_ = 0;
#endif
  int porta_ = 0;
};

}  // namespace orvek::sim
