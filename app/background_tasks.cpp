/*
 * Runs queued closures on one worker thread that the first task starts; the mutex is free while a
 * task runs, so tasks can be queued meanwhile.
 */
#include "app/background_tasks.h"

#include "store/log.h"

namespace orvek {

Tarefas::Tarefas(std::string nome) : nome_(std::move(nome)) {}

Tarefas::~Tarefas() { encerrar(); }

bool Tarefas::dar(std::function<void()> tarefa) {
  {
    std::lock_guard g(m_);
    if (!fim_) {
      // A failed start leaves the handle unjoinable, so the next call tries again.
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { rodar(); });
        } catch (const std::exception& e) {
          registrar(Categoria::Vigia, nome_ + ": a tarefa não pôde começar: " + e.what());
          return false;
        }
      }
      fila_.push_back(std::move(tarefa));
      cv_.notify_one();
      return true;
    }
  }
  registrar(Categoria::Vigia, nome_ + ": tarefa recusada no encerramento");
  return false;
}

void Tarefas::encerrar() {
  std::thread t;
  {
    std::lock_guard g(m_);
    fim_ = true;
    fila_.clear();
    // Moved out under the mutex, so a repeated call finds nothing to join; the join waits outside
    // it because the worker needs the mutex to finish.
    t = std::move(thread_);
  }
  cv_.notify_all();
  if (t.joinable()) t.join();
}

void Tarefas::rodar() {
  for (;;) {
    std::function<void()> tarefa;
    {
      std::unique_lock g(m_);
      cv_.wait(g, [this] { return fim_ || !fila_.empty(); });
      // Empty after the wait means the end was asked for.
      if (fila_.empty()) return;
      tarefa = std::move(fila_.front());
      fila_.pop_front();
    }
    try {
      tarefa();
    } catch (const std::exception& e) {
      registrar(Categoria::Vigia, nome_ + ": falha numa tarefa: " + e.what());
    }
  }
}

}  // namespace orvek
