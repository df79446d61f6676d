// The station's transport on Windows: WinHTTP, part of Windows, with connect, send and receive
// timeouts of 5 s each, no redirects followed, and a request (a POST, or a GET whose body is read
// whole up to its limit) that Cancel ends at once from another thread. Server certificates are
// always checked, by Windows' own rules and trusted roots; a certificate that is refused is named
// in the answer.
#pragma once

#include <memory>
#include <string_view>

#include "upload/HttpTransport.h"

namespace tavo {

// `userAgent`: the User-Agent header's value (printable ASCII), "tavoCamera/<version>".
std::unique_ptr<HttpTransport> MakeWinHttpTransport(std::string_view userAgent);

} // namespace tavo
