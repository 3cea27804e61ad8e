#include "sim/rude_server.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvek::sim {

namespace {
// Waits up to 2 s for the client's first bytes (a ClientHello, a CONNECT).
std::string ler_inicio(int c) {
  std::string lido;
  char buf[4096];
  // Forty polls of 50 ms make the 2 s. Silence or a hang-up ends with whatever came, possibly
  // nothing.
  for (int i = 0; i < 40; ++i) {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    lido.append(buf, static_cast<size_t>(n));
    // A ClientHello comes in one record; a proxy request ends its headers.
    if (lido[0] == 0x16 || lido.find("\r\n\r\n") != std::string::npos) break;
  }
  return lido;
}

void enviar(int c, const char* texto) { (void)!send(c, texto, std::strlen(texto), MSG_NOSIGNAL); }
}  // namespace

ServidorRude::ServidorRude(Rudeza rudeza) : rudeza_(rudeza) {
  escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (escuta_ < 0) throw std::runtime_error("servidor rude: socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t t = sizeof a;
  // With sin_port left at zero the kernel picks a free port, which getsockname then writes into a.
  if (bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(escuta_, 16) != 0 ||
      getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &t) != 0) {
    close(escuta_);
    throw std::runtime_error("servidor rude: bind");
  }
  porta_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { servir(); });
}

ServidorRude::~ServidorRude() {
  parar_ = true;
  // Joining first leaves presas_ and escuta_ with no other user when they are closed.
  thread_.join();
  for (int c : presas_) close(c);
  close(escuta_);
}

void ServidorRude::servir() {
  while (!parar_) {
    pollfd p{escuta_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int c = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) atender(c);
  }
}

void ServidorRude::atender(int c) {
  ler_inicio(c);
  switch (rudeza_) {
    case Rudeza::ResetAposHello: {
      const linger l{1, 0};  // closing with no linger sends a reset
      setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      break;
    }
    case Rudeza::FechaAposHello:
      break;
    case Rudeza::HttpNaPortaTls: {
      // A portal's login page, longer than the 20 KiB its first bytes
      // ("HTTP/1.1") give as a TLS record's length: the client's TLS gets a
      // whole record to judge instead of waiting for the rest.
      const std::string pagina = "<html><body><form action=\"/login\">" + std::string(24 * 1024, ' ') +
                                 "</form></body></html>";
      const std::string resposta = "HTTP/1.1 302 Found\r\nLocation: http://portal.example.invalid/login\r\n"
                                   "Content-Type: text/html\r\nContent-Length: " +
                                   std::to_string(pagina.size()) + "\r\nConnection: close\r\n\r\n" + pagina;
      (void)!send(c, resposta.data(), resposta.size(), MSG_NOSIGNAL);
      break;
    }
    case Rudeza::TravaNoHandshake:
      presas_.push_back(c);
      return;
    case Rudeza::Proxy403:
      enviar(c, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    case Rudeza::Proxy407:
      enviar(c,
             "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"loja\"\r\n"
             "Content-Length: 0\r\nConnection: close\r\n\r\n");
      break;
  }
  close(c);
}

}  // namespace orvek::sim
