#pragma once
// Bodies that tests run in a process of their own (to kill it, to time its
// end, to give it another environment). Each is named; the helper programs
// run the one named by their first argument, and its exit status is its
// verdict.
#include <functional>
#include <string>

namespace orvek::teste {

using CorpoFilho = std::function<int()>;
bool registrar_filho(const char* nome, CorpoFilho corpo);
// The helper's main: runs argv[1]'s body; 127 when there is none of that name.
int rodar_filho(int argc, char** argv);

// A check in a child: a failure is printed on standard output and makes the
// status 1; "FILHO OK" is printed when none failed.
class Checagem {
 public:
  void operator()(bool ok, const std::string& o_que);
  int status() const;

 private:
  int falhas_ = 0;
};

}  // namespace orvek::teste

#define ORVEK_FILHO(nome)                                                                        \
  static int nome##_corpo();                                                                     \
  [[maybe_unused]] static const bool nome##_registrado = ::orvek::teste::registrar_filho(#nome, nome##_corpo); \
  static int nome##_corpo()
