#pragma once
// A throwaway CA and a server certificate it signs, made fresh at start.
#include <string>
#include <vector>

namespace orvek::sim {

struct Certificados {
  std::string ca_pem;
  std::string servidor_pem;
  std::string chave_pem;  // the server's private key
};

// The server certificate names `nomes_dns` and `ips` as subject alternative
// names; a `vencido` one expired a day ago, a `futuro` one is valid from
// tomorrow (as a PC whose clock is a day or more behind sees a good one).
Certificados gerar_certificados(const std::vector<std::string>& nomes_dns, const std::vector<std::string>& ips,
                                bool vencido = false, bool futuro = false);

}  // namespace orvek::sim
