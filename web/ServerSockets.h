#pragma once
// The server's connections, found among the process's descriptors: httplib
// gives no way to its connections' sockets, so they are the descriptors that
// are TCP, connected (not listening) and on the server's port.

#include <functional>

namespace web {

// Calls `each` with the descriptor of every connection to `port` open now.
// A descriptor may close while `each` runs; what `each` does with it then
// fails harmlessly (it is never closed here, so it is never another file's).
void forEachConnection(int port, const std::function<void(int fd)>& each);

// Shuts down every connection to `port`, which wakes a thread that waits to
// read from or write to its client. The descriptors stay open; their
// threads close them as they end.
void shutDownConnections(int port);

} // namespace web
