// What is wrong with a server certificate the station refused, in words for the error log. On
// Windows the transport asks WinHTTP; where WinHTTP does not say (Wine), RefusedCertificateProblem
// looks at the certificate itself (CertificateProblem_win.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// The problems, as the error line names them after "server certificate ".
inline constexpr char kUnknownAuthority[] =
    "issued by an unknown or untrusted certificate authority";
inline constexpr char kExpired[] = "expired or not yet valid";
inline constexpr char kWrongHost[] = "issued for another host name";
inline constexpr char kRevoked[] = "revoked";

// Fetches the certificate that the server at host:port shows, through a TLS handshake that sends
// nothing else and is closed at once, and checks it as Windows checks a server's certificate for
// that host name. The problem found (one of the texts above, or another short ASCII text); empty
// when none was found or the certificate could not be fetched. Each wait is at most 5 s and ends
// early when `cancelEvent` (a Windows event handle, or null) is set.
std::string RefusedCertificateProblem(const std::string& host, std::uint16_t port,
                                      void* cancelEvent);

} // namespace tavo
