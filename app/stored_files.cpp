/*
 * Turns the account name and the set of payment ids into JSON text and back, and reads or replaces
 * whole files on disk. The writers' text is what gravar_atomico stores, and ler_arquivo returns
 * text for the parsers. Damaged input gives nullopt, while a missing key gives a usable result, so
 * a caller can tell the two apart.
 */
#include "app/stored_files.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace orvek {

namespace {
std::string texto_json(const std::string& s) {
  // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw on them.
  return json(s).dump(-1, ' ', /*ensure_ascii=*/true, json::error_handler_t::replace);
}
}  // namespace

std::string escrever_config(const std::string& nome_conta) {
  return "{\"nome_conta\": " + texto_json(nome_conta) + "}";
}

// The ids 30 and 4 give {"ids": [4, 30]}.
std::string escrever_ids(const ConjuntoIds& ids) {
  // Sorted only so that the same set always gives the same bytes.
  std::vector<IdPagamento> ordem(ids.begin(), ids.end());
  std::sort(ordem.begin(), ordem.end());
  std::string s = "{\"ids\": [";
  s.reserve(s.size() + ordem.size() * 13 + 2);
  for (size_t i = 0; i < ordem.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(ordem[i]);
  }
  s += "]}";
  return s;
}

std::optional<ConfigLida> ler_config(const std::string& texto) {
  json j = json::parse(texto, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value, which is not an object either.
  if (!j.is_object()) return std::nullopt;
  ConfigLida c;
  for (auto [chave, destino] : {std::pair{"nome_conta", &c.nome_conta}, std::pair{"token", &c.token}}) {
    auto it = j.find(chave);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *destino = it->get<std::string>();
  }
  return c;
}

std::optional<ConjuntoIds> ler_ids(const std::string& texto) {
  json j = json::parse(texto, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ConjuntoIds ids;
  auto it = j.find("ids");
  if (it == j.end()) return ids;
  if (!it->is_array()) return std::nullopt;
  ids.reserve(it->size());
  for (const json& v : *it) {
    // Tested first because is_number_integer is also true for unsigned values; an id above the
    // maximum would otherwise be converted to a different one.
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<IdPagamento>::max())) return std::nullopt;
      ids.insert(static_cast<IdPagamento>(u));
    } else if (v.is_number_integer()) {
      ids.insert(v.get<IdPagamento>());
    } else {
      // One bad element rejects the whole list, so a partial set is never returned.
      return std::nullopt;
    }
  }
  return ids;
}

std::optional<std::string> ler_arquivo(const fs::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file passes and gives an empty string, not nullopt.
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool gravar_atomico(const fs::path& arquivo, const std::string& conteudo) {
  static std::atomic<unsigned> serie{0};
  fs::path tmp = arquivo;
#ifndef _WIN32
  // The temporary file sits beside the target because rename cannot cross file systems. Process id
  // and counter keep concurrent writers apart.
  tmp += ".tmp." + std::to_string(getpid()) + "." + std::to_string(serie++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* p = conteudo.data();
  size_t falta = conteudo.size();
  bool ok = true;
  while (falta > 0) {
    ssize_t n = ::write(fd, p, falta);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may be short: if 4 of 10 bytes go out, the next pass sends the other 6.
    p += n;
    falta -= static_cast<size_t>(n);
  }
  // Data is synced before the rename, so the final name does not point at unwritten content after
  // a crash. The close comes first in its expression so that it runs even after a failure.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), arquivo.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(arquivo.parent_path().empty() ? "." : arquivo.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place, so a folder that cannot be opened does not change the
  // result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
#else
  tmp += L".tmp." + std::to_wstring(serie++);
  {
    // The inner scope closes the stream before the rename, since Windows normally refuses to move
    // an open file.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, arquivo, ec);  // MoveFileEx with replace
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
#endif
}

}  // namespace orvek
