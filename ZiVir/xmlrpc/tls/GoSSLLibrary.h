// OpenSSL's start and clean-up for callers that want them explicit. OpenSSL 3
// starts itself on first use and cleans up at exit, so these only make sure
// the error texts are loaded up front; nothing in the transport needs them.
#pragma once

// Loads OpenSSL's TLS and crypto error texts; true when OpenSSL started.
bool GoSSLInitialize();
// OpenSSL 3 frees its error texts itself at exit, and freeing them earlier
// would end OpenSSL for the rest of the process, so there is nothing to do.
void GoSSLCleanup();
