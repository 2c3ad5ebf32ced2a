#pragma once

// The socket calls of the gateway code, alike on every system: BSD sockets on
// Linux, Winsock on Windows. A socket is held as an int on both (a Winsock
// handle is a kernel handle, whose value fits in 32 bits).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace orvell {

// Readies the system's sockets for this program, once; false when it cannot
// have them. Needed before any other call here, host lookups included.
bool startSockets();

// The error of the socket call that failed last on this thread.
int socketError();

// The system's own codes (errno values on Linux, Winsock's on Windows) for the
// ends of a gateway connection that no socket call reports itself, so that a
// port's last error is of one kind, however the connection ended.
int timedOutError();     // no answer before the deadline
int unknownHostError();  // the gateway's host name is not known
int badEntryError();     // the port's entry names no gateway address

// A non-blocking TCP socket that child programs do not inherit, or -1 with socketError().
int openTcpSocket(int family);

// Whether `error`, from connect() on a non-blocking socket, means the connection is under way.
bool connectUnderWay(int error);

// Waits at most `timeoutMs` for a connection under way to end: 0 once it has
// connected, else the error it ended with (a time-out's among them).
int finishConnect(int fd, int timeoutMs);

// A gateway that stops answering (power lost, cable pulled) is given up after
// about 11 s when idle: keep-alive probes after 5 s of silence, 2 s apart.
// Linux gives up after 3 unanswered probes, and after 10 s when sent bytes
// stay unacknowledged; Windows after its own count of probes and retransmissions.
// Each write also goes out at once (no Nagle delay). 0, or the error.
int tuneForRequests(int fd);

void closeSocket(int fd);

}  // namespace orvell
