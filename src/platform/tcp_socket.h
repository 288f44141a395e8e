// What the HTTP client asks of the operating system's TCP sockets beyond what libcurl does: how far the peer has
// taken a connection's bytes, and a bound on the bytes the kernel holds for sending.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::platform {

// A socket as the system names it: a descriptor on Linux, a SOCKET handle on Windows.
using SocketHandle = std::intptr_t;

// Bytes of the connection the peer has acknowledged so far; none when the system cannot tell.
std::optional<std::uint64_t> bytesAcknowledged(SocketHandle socket);

// Asks the kernel to hold at most about this many bytes handed for sending; false when refused.
bool limitSendBuffer(SocketHandle socket, int bytes);

// Closes a socket the HTTP client took over from libcurl's bookkeeping.
void closeSocket(SocketHandle socket);

}  // namespace qv::platform
