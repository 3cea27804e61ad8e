/*
 * Records file operations while the system carries them out, then replays the first k of them on a
 * model to list what a crash could leave. Gravador passes each call on and notes those that
 * concern its own folder, under a mutex. estados_de_queda keeps the folder as the program saw it
 * apart from the folder as the disk has it, then combines each prefix of the pending folder
 * operations with each way of cutting the pending writes. ler_pasta and escrever_pasta carry such
 * folder contents between disk and memory.
 */
#include "tests/support/power_cut.h"

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace orvek::teste {

void Gravador::anotar(OperacaoGravada op) {
  std::lock_guard g(m_);
  ops_.push_back(std::move(op));
}

OperacoesArquivo::Alca Gravador::criar(const fs::path& arquivo, std::string& erro) {
  const Alca f = operacoes_do_sistema().criar(arquivo, erro);
  // Only files directly in the folder are followed; one in a subfolder has another parent and is
  // created but not noted.
  if (f >= 0 && arquivo.parent_path() == pasta_) {
    {
      std::lock_guard g(m_);
      // Later calls bring only the handle, so its name is kept here. The lock ends before anotar,
      // which takes the same non-recursive mutex.
      nomes_[f] = arquivo.filename().string();
    }
    anotar({OperacaoGravada::Tipo::Criar, arquivo.filename().string(), {}, {}});
  }
  return f;
}

bool Gravador::escrever(Alca f, const char* dados, std::size_t n, std::string& erro) {
  const bool ok = operacoes_do_sistema().escrever(f, dados, n, erro);
  std::string nome;
  {
    std::lock_guard g(m_);
    if (auto it = nomes_.find(f); it != nomes_.end()) nome = it->second;
  }
  // An empty name means the handle belongs to a file outside the folder. The bytes are copied,
  // since the caller's buffer need not outlive the call.
  if (ok && !nome.empty()) anotar({OperacaoGravada::Tipo::Escrever, nome, {}, std::string(dados, n)});
  return ok;
}

bool Gravador::sincronizar(Alca f, std::string& erro) {
  const bool ok = operacoes_do_sistema().sincronizar(f, erro);
  std::string nome;
  {
    std::lock_guard g(m_);
    if (auto it = nomes_.find(f); it != nomes_.end()) nome = it->second;
  }
  if (ok && !nome.empty()) anotar({OperacaoGravada::Tipo::Sincronizar, nome, {}, {}});
  return ok;
}

bool Gravador::fechar(Alca f, std::string& erro) {
  {
    std::lock_guard g(m_);
    // Forgotten before the system closes it: once closed, the same handle value may be given to a
    // file another thread creates, and erasing then could drop the new name.
    nomes_.erase(f);
  }
  return operacoes_do_sistema().fechar(f, erro);
}

bool Gravador::renomear(const fs::path& de, const fs::path& para, std::string& erro) {
  const bool ok = operacoes_do_sistema().renomear(de, para, erro);
  if (ok && de.parent_path() == pasta_)
    anotar({OperacaoGravada::Tipo::Renomear, de.filename().string(), para.filename().string(), {}});
  return ok;
}

bool Gravador::remover(const fs::path& arquivo) {
  const bool ok = operacoes_do_sistema().remover(arquivo);
  if (ok && arquivo.parent_path() == pasta_) anotar({OperacaoGravada::Tipo::Remover, arquivo.filename().string(), {}, {}});
  return ok;
}

void Gravador::sincronizar_pasta(const fs::path& pasta) {
  operacoes_do_sistema().sincronizar_pasta(pasta);
  if (pasta == pasta_) anotar({OperacaoGravada::Tipo::SincronizarPasta, {}, {}, {}});
}

std::vector<OperacaoGravada> Gravador::operacoes() {
  std::lock_guard g(m_);
  return ops_;
}

std::size_t Gravador::quantas() {
  std::lock_guard g(m_);
  return ops_.size();
}

Pasta ler_pasta(const fs::path& pasta) {
  Pasta p;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.is_regular_file()) p[e.path().filename().string()] = ler(e.path());
  return p;
}

void escrever_pasta(const fs::path& pasta, const Pasta& conteudo) {
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  for (const auto& [nome, texto] : conteudo) {
    std::ofstream out(pasta / nome, std::ios::binary);
    out << texto;
    if (!out) throw std::runtime_error("cannot write " + nome);
  }
}

namespace {

// A file's content: what is durable, and the writes not yet covered by an fsync.
struct Inode {
  std::string duravel;
  std::vector<std::string> pendentes;  // appended in this order
};

// Both folder views point to the same inodes, so bytes made durable through the live name are
// durable under whatever name the disk's folder still has for that file.
struct Modelo {
  std::vector<std::shared_ptr<Inode>> inodes;
  std::map<std::string, std::shared_ptr<Inode>> duravel;  // the folder as the disk has it
  std::map<std::string, std::shared_ptr<Inode>> vivo;     // as the running program saw it
  std::vector<OperacaoGravada> pasta_pendente;            // folder operations since its last fsync
  // The key is the operation's position in pasta_pendente, as text, so the two must be cleared
  // together.
  std::map<std::string, std::shared_ptr<Inode>> criados;  // Criar's inode, by the op's index key
};

void aplicar_na_pasta(std::map<std::string, std::shared_ptr<Inode>>& pasta, const OperacaoGravada& op,
                      const std::shared_ptr<Inode>& criado) {
  switch (op.tipo) {
    case OperacaoGravada::Tipo::Criar:
      pasta[op.nome] = criado;
      break;
    case OperacaoGravada::Tipo::Renomear:
      // A source that is not in this view is ignored, and an existing target is replaced. The
      // pointer is copied before the erase destroys the entry.
      if (auto it = pasta.find(op.nome); it != pasta.end()) {
        auto inode = it->second;
        pasta.erase(it);
        pasta[op.destino] = inode;
      }
      break;
    case OperacaoGravada::Tipo::Remover:
      pasta.erase(op.nome);
      break;
    default:
      break;
  }
}

// The ways one pending write may have reached the disk: its first j bytes,
// for j = 0, each multiple of 512 below its length, and all of it.
std::vector<std::size_t> cortes(const std::string& escrita) {
  // A write of 1300 bytes gives 0, 512, 1024 and 1300; one of 512 gives 0 and 512, with no repeat;
  // an empty one gives just 0.
  std::vector<std::size_t> r{0};
  for (std::size_t j = 512; j < escrita.size(); j += 512) r.push_back(j);
  if (!escrita.empty()) r.push_back(escrita.size());
  return r;
}

}  // namespace

std::vector<Pasta> estados_de_queda(const Pasta& antes, const std::vector<OperacaoGravada>& ops, std::size_t k) {
  Modelo m;
  for (const auto& [nome, texto] : antes) {
    auto i = std::make_shared<Inode>();
    i->duravel = texto;
    m.duravel[nome] = i;
    m.vivo[nome] = i;
  }
  std::vector<std::shared_ptr<Inode>> criado_por(ops.size());
  // A k beyond the recording replays all of it.
  for (std::size_t n = 0; n < k && n < ops.size(); ++n) {
    const auto& op = ops[n];
    switch (op.tipo) {
      case OperacaoGravada::Tipo::Criar: {
        criado_por[n] = std::make_shared<Inode>();
        aplicar_na_pasta(m.vivo, op, criado_por[n]);
        m.pasta_pendente.push_back(op);
        m.criados[std::to_string(m.pasta_pendente.size() - 1)] = criado_por[n];
        break;
      }
      case OperacaoGravada::Tipo::Escrever:
        if (auto it = m.vivo.find(op.nome); it != m.vivo.end()) it->second->pendentes.push_back(op.dados);
        break;
      case OperacaoGravada::Tipo::Sincronizar:
        if (auto it = m.vivo.find(op.nome); it != m.vivo.end()) {
          // Makes the content durable but not the name: until the folder is synced, a crash may
          // still leave the file out.
          for (const auto& w : it->second->pendentes) it->second->duravel += w;
          it->second->pendentes.clear();
        }
        break;
      case OperacaoGravada::Tipo::Renomear:
      case OperacaoGravada::Tipo::Remover:
        aplicar_na_pasta(m.vivo, op, nullptr);
        m.pasta_pendente.push_back(op);
        break;
      case OperacaoGravada::Tipo::SincronizarPasta:
        // Replays in the recorded order, since a rename may need the creation before it. For
        // renames and removals the lookup in criados gives a null pointer, which aplicar_na_pasta
        // does not use.
        for (std::size_t i = 0; i < m.pasta_pendente.size(); ++i)
          aplicar_na_pasta(m.duravel, m.pasta_pendente[i], m.criados[std::to_string(i)]);
        m.pasta_pendente.clear();
        m.criados.clear();
        break;
    }
  }

  std::vector<Pasta> estados;
  // With two pending operations this builds three folders: after none, after the first and after
  // both.
  for (std::size_t j = 0; j <= m.pasta_pendente.size(); ++j) {
    // The folder after the first j pending operations reached the disk.
    auto pasta = m.duravel;
    for (std::size_t i = 0; i < j; ++i) aplicar_na_pasta(pasta, m.pasta_pendente[i], m.criados[std::to_string(i)]);
    // Every pending write of the files it names, each cut independently.
    std::vector<std::pair<std::string, std::size_t>> escritas;  // file, index of its pending write
    // Files whose creation lies beyond this prefix are not in the folder, so their writes add no
    // variants.
    for (const auto& [nome, inode] : pasta)
      for (std::size_t w = 0; w < inode->pendentes.size(); ++w) escritas.emplace_back(nome, w);
    std::vector<std::size_t> escolha(escritas.size(), 0);
    // Chooses a cut for write e, then recurses; once each write has one, the state is built.
    // Pending writes of 1300 and 100 bytes give 4 x 2 = 8 states for this folder, so the number
    // multiplies with each non-empty write left unsynced.
    std::function<void(std::size_t)> variar = [&](std::size_t e) {
      if (e == escritas.size()) {
        Pasta p;
        for (const auto& [nome, inode] : pasta) {
          // Appends at known offsets: a missing or cut write leaves a hole
          // (zeros) under a later one that did reach the disk.
          std::string texto = inode->duravel;
          std::size_t fim = texto.size();
          std::vector<std::pair<std::size_t, std::string>> partes;
          for (std::size_t w = 0; w < inode->pendentes.size(); ++w) {
            std::size_t quanto = inode->pendentes[w].size();
            for (std::size_t x = 0; x < escritas.size(); ++x)
              if (escritas[x].first == nome && escritas[x].second == w) quanto = escolha[x];
            if (quanto > 0) partes.emplace_back(fim, inode->pendentes[w].substr(0, quanto));
            // Advances by the whole write even if it was cut, as later appends keep their offsets.
            // With 10 durable bytes, a missing write of 600 and a present one of 5, the last lands
            // at 610 and bytes 10 to 609 are zeros.
            fim += inode->pendentes[w].size();
          }
          std::size_t tamanho = texto.size();
          // The file ends where the last surviving part ends, so missing writes at the tail
          // shorten it instead of leaving zeros.
          for (const auto& [ini, parte] : partes) tamanho = std::max(tamanho, ini + parte.size());
          texto.resize(tamanho, '\0');
          for (const auto& [ini, parte] : partes) texto.replace(ini, parte.size(), parte);
          p[nome] = texto;
        }
        estados.push_back(std::move(p));
        return;
      }
      const auto& [nome, w] = escritas[e];
      for (std::size_t c : cortes(pasta.at(nome)->pendentes[w])) {
        escolha[e] = c;
        variar(e + 1);
      }
    };
    // With no pending writes this adds one state at once, the durable content alone.
    variar(0);
  }
  return estados;
}

}  // namespace orvek::teste
