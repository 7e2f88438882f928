// The page resources built into the shipped executable (generated from src/ at build time).
#pragma once

#include <span>

#include "lib/app/page_resources.h"

namespace pellory {

std::span<const EmbeddedResource> shipped_page();

}  // namespace pellory
