// The GBK converter under the name the compiler's lexer still uses; the converter
// itself is in lib/util/gbk.h, which new code includes directly.
#pragma once

#include "lib/util/gbk.h"

namespace orv::assembler {

using util::GbkConverter;
using util::utf8_of;

} // namespace orv::assembler
