// The peer's credentials of a local socket (SO_PEERCRED).
#include "LocalPeer.h"

#include <sys/socket.h>
#include <unistd.h>

bool socketPeerIsThisUser(qintptr socketDescriptor)
{
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof peer;
    // A failed lookup counts as some other user.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    // Compares with the real user id, not the effective one.
    return peer.uid == getuid();
#else
    Q_UNUSED(socketDescriptor);
    return true;
#endif
}
