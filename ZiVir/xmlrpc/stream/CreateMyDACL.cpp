/*
 * Marks the pipe's socket file 0666 and asks that guests be refused.
 */
#include "ZiVir/xmlrpc/stream/CreateMyDACL.h"

bool CreateMyDACL(GoPipeSecurity* security)
{
    if (security == nullptr) return false;
    security->mode = 0666;
    security->refuseGuest = true;
    return true;
}
