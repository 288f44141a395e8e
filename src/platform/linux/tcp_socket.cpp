#include "platform/tcp_socket.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace qv::platform {

std::optional<std::uint64_t> bytesAcknowledged(SocketHandle socket) {
    tcp_info info{};
    socklen_t size = sizeof(info);
    if (getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
    // Kernels before 4.2 fill a shorter record without the field.
    if (size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)) return std::nullopt;
    return info.tcpi_bytes_acked;
}

bool limitSendBuffer(SocketHandle socket, int bytes) {
    return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)) == 0;
}

void closeSocket(SocketHandle socket) { close(static_cast<int>(socket)); }

}  // namespace qv::platform
