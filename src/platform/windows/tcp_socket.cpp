// TCP_INFO through SIO_TCP_INFO (Windows 10 1703 and later); older systems and Wine cannot tell, and the HTTP client
// then counts what it handed to the socket.
#include <winsock2.h>
// After winsock2.h, which they need.
#include <mstcpip.h>
#include <ws2tcpip.h>

#include "platform/tcp_socket.h"

namespace qv::platform {

std::optional<std::uint64_t> bytesAcknowledged(SocketHandle socket) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(static_cast<SOCKET>(socket), SIO_TCP_INFO, &version, sizeof(version), &info, sizeof(info), &returned,
                 nullptr, nullptr) != 0 ||
        returned < sizeof(info)) {
        return std::nullopt;
    }
    // Sent and no longer in flight: what the peer has acknowledged.
    return info.BytesOut - info.BytesInFlight;
}

bool limitSendBuffer(SocketHandle socket, int bytes) {
    return setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
                      sizeof(bytes)) == 0;
}

void closeSocket(SocketHandle socket) { closesocket(static_cast<SOCKET>(socket)); }

}  // namespace qv::platform
