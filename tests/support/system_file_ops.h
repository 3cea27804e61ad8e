#pragma once
// The system's file operations behind the saves' interface, for tests that
// make one of them fail or slow down and leave the rest as they are.
#include "store/file_ops.h"

namespace orvek::teste {

class OperacoesDoSistema : public OperacoesArquivo {
 public:
  Alca criar(const std::filesystem::path& a, std::string& e) override { return sis().criar(a, e); }
  bool escrever(Alca f, const char* d, std::size_t n, std::string& e) override { return sis().escrever(f, d, n, e); }
  bool sincronizar(Alca f, std::string& e) override { return sis().sincronizar(f, e); }
  bool fechar(Alca f, std::string& e) override { return sis().fechar(f, e); }
  bool renomear(const std::filesystem::path& de, const std::filesystem::path& para, std::string& e) override {
    return sis().renomear(de, para, e);
  }
  bool remover(const std::filesystem::path& a) override { return sis().remover(a); }
  void sincronizar_pasta(const std::filesystem::path& p) override { sis().sincronizar_pasta(p); }

 protected:
  static OperacoesArquivo& sis() { return operacoes_do_sistema(); }
};

}  // namespace orvek::teste
