#pragma once
// A thread of the application's own that runs tasks one at a time, in the
// order they were given: the start-up lookup and baseline, token changes and
// the name's later lookups, or the day's list. Its owner joins it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvek {

class Tarefas {
 public:
  explicit Tarefas(std::string nome);  // `nome`: for the log
  Tarefas(const Tarefas&) = delete;
  Tarefas& operator=(const Tarefas&) = delete;
  ~Tarefas();  // encerrar()

  // False when the thread could not be made or after encerrar (the task is
  // then dropped, and logged).
  bool dar(std::function<void()> tarefa);
  // Drops what has not begun, awaits the running task, ends the thread.
  void encerrar();

 private:
  void rodar();

  std::string nome_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> fila_;
  bool fim_ = false;
  std::thread thread_;
};

}  // namespace orvek
