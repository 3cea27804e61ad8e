/*
 * Gives a test a fresh folder under the temporary directory, deleted along with its object, and
 * reads or writes whole files in binary mode so that line ends pass unchanged.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orvek::teste {

PastaTemp::PastaTemp() {
#ifdef _WIN32
  std::random_device aleatorio;
  for (int i = 0; i < 100 && p_.empty(); ++i) {
    const fs::path tentativa = fs::temp_directory_path() / ("orvek-test-" + std::to_string(aleatorio()));
    // False means the name was already there, so only a folder made by this call is taken;
    // otherwise another number is drawn.
    if (fs::create_directory(tentativa)) p_ = tentativa;
  }
  if (p_.empty()) throw std::runtime_error("no temporary folder");
#else
  char modelo[] = "/tmp/orvek-test-XXXXXX";
  if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
  p_ = modelo;
#endif
}

PastaTemp::~PastaTemp() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing out of a destructor.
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
