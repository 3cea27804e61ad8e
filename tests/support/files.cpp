#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orvek::teste {

PastaTemp::PastaTemp() {
  char modelo[] = "/tmp/orvek-test-XXXXXX";
  if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
  p_ = modelo;
}

PastaTemp::~PastaTemp() {
  std::error_code ec;
  fs::remove_all(p_, ec);
}

std::string ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void escrever(const fs::path& p, const std::string& conteudo) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << conteudo;
}

}  // namespace orvek::teste
