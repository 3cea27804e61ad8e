#pragma once
#include <filesystem>

#include "watch/watcher.h"

namespace orvek::sim {
class Substituto;
}

namespace orvek::teste {

// A watcher's settings for tests: the seen set in home/.orvek/ids.json (the
// folder is made), the provider `sim` (none: an address where nothing
// listens), and short waits where a test can't wait long.
ConfigVigia config_vigia(const std::filesystem::path& home, const sim::Substituto* sim = nullptr);
ConfigProvedor provedor_de_teste(const sim::Substituto* sim);

}  // namespace orvek::teste
