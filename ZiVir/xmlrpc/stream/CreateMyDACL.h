// The security of a listening pipe. The design grants authenticated users
// read and write and guests, anonymous users and administrators full access;
// on a local socket that is a socket file open to every local user (0666) in
// the checked pipe folder, while the pipe stream refuses the guest account
// once it has connected (a socket has no access list to refuse it earlier).
#pragma once

#include <sys/types.h>

struct GoPipeSecurity {
    mode_t mode = 0600;       // the socket file's permission bits
    bool refuseGuest = true;  // the guest account is turned away at accept
};

// Fills the listening pipe's security. True.
bool CreateMyDACL(GoPipeSecurity* security);
