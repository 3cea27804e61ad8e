#pragma once
#include "ui/received_text.h"
#include "watch/alert_queue.h"

namespace orvek {
// An alert as a row of the day's list: its approval on the PC's clock (the
// moment it is shown when the reply gave none).
LinhaRecebido linha_recebido(const Alerta& a);
}  // namespace orvek
