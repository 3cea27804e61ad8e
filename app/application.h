#pragma once
// The one application object: it owns all state; its operations are spread
// over the folders that own each behaviour (app/, provider/, watch/, ui/).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/data_folder.h"
#include "app/stored_files.h"
#include "provider/settings.h"
#include "watch/alert_queue.h"

class QAction;
class QSystemTrayIcon;
class QWidget;

namespace orvek {

// What the object takes from its surroundings; tests build their own.
struct Ambiente {
  Plataforma plataforma = plataforma_atual();
  BuscaVariavel variavel = variaveis_do_processo();
  std::filesystem::path home = home_do_processo();
  std::filesystem::path caminho_inicial;  // the start path: fallback data folder
  ConfigProvedor provedor = ConfigProvedor::do_ambiente();
  std::chrono::milliseconds espera_cofre{10000};  // bounded wait on the token store
  std::chrono::milliseconds pausa_rodada{3000};   // worker pause between polls

  static Ambiente do_processo(const char* argv0);
};

class DazuredUzevAvovivu {
 public:
  explicit DazuredUzevAvovivu(Ambiente ambiente);
  DazuredUzevAvovivu(const DazuredUzevAvovivu&) = delete;
  DazuredUzevAvovivu& operator=(const DazuredUzevAvovivu&) = delete;
  ~DazuredUzevAvovivu();

  // State (guarded by `lock`: ids, token, nome_conta).
  std::filesystem::path pasta_dados;
  std::filesystem::path arquivo_config;
  std::filesystem::path arquivo_ids;
  std::string token;
  std::string nome_conta;
  ConjuntoIds ids;
  std::atomic<bool> monitorando{true};
  FilaAlertas fila_alertas;
  QWidget* root = nullptr;
  std::mutex lock;
  QSystemTrayIcon* icon = nullptr;

  // Data folder and stored state.
  std::filesystem::path criar_pasta_dados();
  void carregar_config();
  void salvar_config();
  void carregar_ids();
  void salvar_ids();

  // Lifecycle.
  void inicializar_interface();
  void executar();
  void sair(QSystemTrayIcon* icon, QAction* item);

  // Provider.
  std::string obter_nome_conta();
  void completar_nome_conta();  // start-up phase 1

  // Watching.
  void carregar_pagamentos_antigos();
  void monitorar_pagamentos();
  bool iniciar_worker();   // false when a worker already exists
  void parar_worker();     // clears the run flag and waits for the worker to end
  void definir_monitorando(bool valor);  // wakes a pausing worker when cleared
  bool worker_ativo();

  // Desktop interface.
  void processar_fila_alertas();
  bool mostrar_alerta(const Alerta& dados);  // false: the record could not be shown
  void configurar_token();
  // A place in the line of token changes, taken when the user asks.
  unsigned long long reservar_troca();
  // Token-change steps from storing the token to the new worker; blocks the
  // calling thread until its place `vez` comes up. Returns the name.
  std::string trocar_token(const std::string& novo, unsigned long long vez);
  void mostrar_status();
  void criar_bandeja();  // start-up phase 4


 private:
  std::string chave_cofre() const;

  Ambiente ambiente_;
  std::atomic<bool> saindo_{false};  // set by sair: nothing new opens after it
  std::mutex salvar_config_lock_;  // serialises whole config saves
  std::mutex worker_lock_;
  std::thread worker_;
  std::mutex pausa_lock_;
  std::condition_variable pausa_cv_;
  // Token changes run one at a time, in the order they were asked for.
  std::mutex troca_lock_;
  std::condition_variable troca_cv_;
  unsigned long long troca_proxima_ = 0;
  unsigned long long troca_atual_ = 0;
};

// Ends the process at once with status 0 after flushing standard output;
// background threads are abandoned, never joined.
[[noreturn]] void encerrar_processo();

}  // namespace orvek
