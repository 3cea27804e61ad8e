#pragma once

namespace orvek {
// Routes the program's log lines to Qt's logging categories (once per process).
void instalar_registro_qt();
}  // namespace orvek
