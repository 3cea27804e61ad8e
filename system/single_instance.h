#pragma once
// One running copy per data folder. A start takes the lock first
// (system/instance_lock.h): the one that holds it is the running copy and
// listens on a local socket named after its data folder; a later start finds
// the lock held and hands its request over that socket, to a listener the
// system says is this user's own (in this session), and ends. A lock left by
// a killed copy is taken over.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/channel_peer.h"
#include "system/instance_lock.h"
#include "system/request.h"
#include "system/runtime_folder.h"

class QLocalServer;

namespace orvek {

// Where the socket and its lock live for a data folder: the socket's name (a
// path on POSIX, a pipe name on Windows) and the lock file's path; both empty
// when there is no private folder for them (`aviso` says why).
struct CanalCopia {
  std::string nome;
  std::filesystem::path trava;
  std::string aviso;
};
// `pasta_execucao` is the user's own folder for it (system/runtime_folder.h);
// the data folder's path names the channel.
CanalCopia canal_copia(const std::filesystem::path& pasta_dados,
                       const std::optional<std::filesystem::path>& pasta_execucao, std::string aviso = {});
// The channel of a data folder for this process.
CanalCopia canal_copia(const std::filesystem::path& pasta_dados);

class CopiaUnica {
 public:
  enum class Papel {
    Primeira,    // this process is the running copy; it listens
    Entregue,    // the running copy took the request
    SemResposta  // a copy runs (its lock is held) but did not take the request in time
  };

  explicit CopiaUnica(CanalCopia canal);
  ~CopiaUnica();
  CopiaUnica(const CopiaUnica&) = delete;
  CopiaUnica& operator=(const CopiaUnica&) = delete;

  // Takes the lock and becomes the running copy, or, when another copy holds
  // it, hands `pedido` over within `prazo` (SemResposta when it was not
  // taken by then). With `so_entregar`, a start that finds none does not
  // become one (Papel::Primeira is returned without the lock). Needs a Qt
  // application object.
  Papel tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar = false);
  // After Papel::Entregue: waits for the very process that took the request
  // to end; true once it has, false when it still runs after `prazo`.
  bool esperar_fim_de_quem_recebeu(std::chrono::milliseconds prazo);
  // The running copy's requests, on the UI thread, each once taken.
  void ao_receber(std::function<void(Pedido)> f);
  // Stops listening and lets the lock go: a start from now on is a first one.
  void fechar();

 private:
  enum class Entrega { Ninguem, Alheio, Entregue, SemResposta };
  Entrega entregar(Pedido pedido, std::chrono::milliseconds prazo);
  bool escutar();
  static void atender(QLocalServer* servidor, std::shared_ptr<std::function<void(Pedido)>> receptor);

  CanalCopia canal_;
  std::unique_ptr<TravaCopia> trava_;
  QLocalServer* servidor_ = nullptr;
  std::unique_ptr<ProcessoDoCanal> recebeu_;  // who took the request handed over
  bool alheio_dito_ = false;
  std::shared_ptr<std::function<void(Pedido)>> receptor_ = std::make_shared<std::function<void(Pedido)>>();
};

}  // namespace orvek
