#pragma once
// The drain of a refused request's connection: once the refusal is out, what the client still
// sends is read and dropped on a worker (bounded in bytes and time), so that the client reads the
// refusal rather than a reset. Apart from the connection layer, which only starts it.
struct MHD_Connection;

namespace ostrel::shell {

class Workers;

// The refusal is out and the library is done with the connection's input: a worker reads and
// drops what the client still sends until it closes, so that it reads the refusal rather than a
// reset. It holds a copy of the socket, so the library's close leaves the socket open meanwhile.
void drain_later(MHD_Connection* connection, Workers& workers);

}  // namespace ostrel::shell
