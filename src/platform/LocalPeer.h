// Who is at the other end of a local socket.
#pragma once

#include <QtGlobal>

// Whether the process at the other end of the connected local socket runs as this process's user.
// Where the system cannot tell, true: the socket's folder is the user's alone.
bool socketPeerIsThisUser(qintptr socketDescriptor);
