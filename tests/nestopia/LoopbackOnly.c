/* Preloaded into RetroArch: its command interface listens on every interface (0.0.0.0), and the
 * round trip must never be reachable from the network. Every socket it binds is bound to the
 * loopback address instead, on the port it asked for. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

typedef int (*Bind)(int, const struct sockaddr*, socklen_t);

int bind(int fd, const struct sockaddr* address, socklen_t length) {
    Bind real = (Bind)dlsym(RTLD_NEXT, "bind");
    if (address && address->sa_family == AF_INET && length >= sizeof(struct sockaddr_in)) {
        struct sockaddr_in loopback;
        memcpy(&loopback, address, sizeof loopback);
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return real(fd, (const struct sockaddr*)&loopback, sizeof loopback);
    }
    if (address && address->sa_family == AF_INET6 && length >= sizeof(struct sockaddr_in6)) {
        struct sockaddr_in6 loopback;
        memcpy(&loopback, address, sizeof loopback);
        loopback.sin6_addr = in6addr_loopback;
        return real(fd, (const struct sockaddr*)&loopback, sizeof loopback);
    }
    return real(fd, address, length);
}
