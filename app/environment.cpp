// The application's surroundings: the process's own, and the end of the process.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QCoreApplication>
#include <QDir>

#include "app/environment.h"
#include "system/token_store.h"
#include "store/log.h"

namespace orvek {

void encerrar_processo() {
  std::cout.flush();
  std::fflush(stdout);
  // _Exit runs no static destructors and no atexit handlers, so threads still running keep their
  // objects until the end. It need not flush open streams either, hence the two flushes before it.
  std::_Exit(0);
}

Ambiente Ambiente::do_processo(const char* argv0) {
  Ambiente a;
  if (argv0) a.caminho_inicial = argv0;
  a.cofre = std::make_shared<CofreToken>("ORVEK", std::chrono::milliseconds(10000));
  a.voz = [] { return voz_da_plataforma(); };
  // Copies of variavel and home are captured, so the function outlives this Ambiente. The
  // program's path is looked up when called, because applicationFilePath needs a QCoreApplication,
  // which main creates later.
  a.inicio = [variavel = a.variavel, home = a.home] {
    const auto programa = QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdU16String();
    return inicio_da_plataforma(variavel, home, std::filesystem::path(programa));
  };
  return a;
}

std::filesystem::path Ambiente::pasta_dados_prevista() const {
  try {
    if (auto pasta = regra_pasta_dados(plataforma, variavel, home)) return *pasta;
  } catch (...) {
    registrar(Categoria::Arquivos, "a pasta de dados não pôde ser achada: " + motivo_da_excecao());
  }
  // Reached both when the rule names no folder and when it throws.
  return pasta_reserva(caminho_inicial);
}

}  // namespace orvek
