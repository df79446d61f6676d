// CSV in the RFC 4180 way, as the station's own files (the daily index, the vehicle list) keep it.
#pragma once

#include "common/GbkBytes.h"

namespace tavo {

// One field as it stands in a line: quoted when it holds a quote, a comma, CR or LF.
GbkBytes CsvField(GbkView text);

} // namespace tavo
