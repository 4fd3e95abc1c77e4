// Where `rks debug` speaks the protocol: standard input and output, or a TCP port on the loopback
// interface (127.0.0.1 only: a debug adapter runs scripts and reads files for whoever connects).
#pragma once

#include <cstdint>

namespace rks::debug {

// Serves one session on a pair of file descriptors until the client disconnects or closes its
// end. 0 after a session, 2 when the descriptors fail.
int ServeSession(int in, int out);

// Listens on 127.0.0.1:port (0: a free port), says on stderr which, and serves the clients one
// after another, for good. 2 when it cannot listen.
int ServeLoopback(uint16_t port);

}  // namespace rks::debug
