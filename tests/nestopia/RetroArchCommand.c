/* Sends one command to RetroArch's network command interface on 127.0.0.1 (never elsewhere)
 * and, where the command answers, waits for the answer:
 *   RetroArchCommand PORT send COMMAND      no answer expected
 *   RetroArchCommand PORT ask COMMAND       prints the answer
 *   RetroArchCommand PORT ram RAM_OUT       READ_CORE_RAM of all 2 KiB, written as bytes
 * RetroArch reads one command a frame and may not be listening yet, so a question is asked again
 * until it is answered, for up to SHELLFORGE_RETROARCH_WAIT seconds (default 10). */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

enum { kRamSize = 2048 };

static void Fail(const char* what) {
    fprintf(stderr, "RetroArchCommand: %s\n", what);
    exit(1);
}

static int sock = -1;
static struct sockaddr_in retroArch;

static void Send(const char* command) {
    if (sendto(sock, command, strlen(command), 0, (struct sockaddr*)&retroArch, sizeof retroArch) <
        0)
        Fail("cannot send to 127.0.0.1");
}

/* Asks until an answer that starts with the command's name comes; gives its length. */
static size_t Ask(const char* command, char* answer, size_t capacity, double seconds) {
    char name[64];
    snprintf(name, sizeof name, "%s", command);
    name[strcspn(name, " ")] = '\0';
    for (double waited = 0; waited < seconds; waited += 0.2) {
        Send(command);
        ssize_t got = recv(sock, answer, capacity - 1, 0);
        if (got > 0) {
            answer[got] = '\0';
            if (strncmp(answer, name, strlen(name)) == 0)
                return (size_t)got;
        }
    }
    fprintf(stderr, "RetroArchCommand: no answer to %s\n", command);
    exit(1);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: RetroArchCommand PORT send|ask|ram COMMAND|RAM_OUT\n");
        return 2;
    }
    const char* limit = getenv("SHELLFORGE_RETROARCH_WAIT");
    double seconds = limit ? atof(limit) : 10;
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0)
        Fail("no socket");
    struct timeval wait = {0, 200000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    retroArch.sin_family = AF_INET;
    retroArch.sin_port = htons((unsigned short)atoi(argv[1]));
    retroArch.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    static char answer[65536];
    if (strcmp(argv[2], "send") == 0) {
        Send(argv[3]);
    } else if (strcmp(argv[2], "ask") == 0) {
        Ask(argv[3], answer, sizeof answer, seconds);
        fputs(answer, stdout);
    } else if (strcmp(argv[2], "ram") == 0) {
        /* "READ_CORE_RAM 0 5A 5B ...": the address, then each byte in hex. */
        char command[32];
        snprintf(command, sizeof command, "READ_CORE_RAM 0 %d", kRamSize);
        Ask(command, answer, sizeof answer, seconds);
        unsigned char ram[kRamSize];
        char* at = answer + strlen("READ_CORE_RAM 0");
        for (int i = 0; i < kRamSize; ++i) {
            char* end;
            unsigned long byte = strtoul(at, &end, 16);
            if (end == at || byte > 255)
                Fail("READ_CORE_RAM answered other than 2048 bytes");
            ram[i] = (unsigned char)byte;
            at = end;
        }
        FILE* out = fopen(argv[3], "wb");
        if (!out || fwrite(ram, 1, kRamSize, out) != kRamSize || fclose(out) != 0)
            Fail("cannot write the RAM");
    } else {
        Fail("no such action");
    }
    close(sock);
    return 0;
}
