#pragma once
// `orvek --fechamento=AAAA-MM-DD --pdf=ARQUIVO`: the day's closing written
// as a PDF with no window, by the running copy or, when none runs, by this
// process alone with the stored token.
#include "app/environment.h"
#include "system/request.h"

namespace orvek {

// The exit status: 0 once a whole closing is written; 2 for a day no
// closing may show; 1 otherwise, with a line saying why. Never returns
// otherwise than by ending the process.
[[noreturn]] void fechamento_em_pdf(int argc, char** argv, Ambiente ambiente, Pedido pedido);

}  // namespace orvek
