#pragma once
// A history page read straight from its bytes: only the payment IDs and the
// shape that decidir_pagina looks at, with no JSON tree in between.
#include <string_view>

#include "watch/decisions.h"

namespace orvek {

// The same decision as decidir_pagina on the parsed body; `json_valido` is
// false (and the decision Falha) when the bytes are not JSON at all.
DecisaoPagina decidir_pagina_texto(std::string_view corpo, bool& json_valido);

}  // namespace orvek
