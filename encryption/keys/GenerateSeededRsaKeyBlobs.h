// Turning one seed into the PRIVATEKEYBLOBs of several RSA key sizes. Every
// size starts from a fresh generator over the same seed, so a size's key does
// not depend on the others, and the sizes' prime searches share the machine's
// cores: a login costs about as long as the work of all its keys spread over
// the cores.
#pragma once

#include "platform/WinTypes.h"
#include "platform/crypt/SecureBytes.h"

#include <vector>

// The step of a blob's making that failed, so that a caller can say which.
enum class SeededRsaKeyBlobStep { Generate, QuerySize, Export };

struct SeededRsaKeyBlob {
    DWORD modulusBits = 0;
    HRESULT result = 0;
    SeededRsaKeyBlobStep failedStep = SeededRsaKeyBlobStep::Generate;  // when result failed
    vmplat::crypt::SecureBytes blob;                                   // the PRIVATEKEYBLOB when result succeeded
};

// One size: generate from the seed, ask the blob's size, export it.
// `failedStep` tells which of the three a failure came from.
HRESULT GenerateSeededRsaKeyBlob(const BYTE* seed, DWORD seedLength, DWORD modulusBits, DWORD publicExponent,
                                 vmplat::crypt::SecureBytes& blob, SeededRsaKeyBlobStep& failedStep);

// All sizes at once; the same blobs as one-by-one derivation. `blobs` gets one entry per size, in the order of `sizes`;
// the result is the first failure in that order, or 0.
HRESULT GenerateSeededRsaKeyBlobs(const BYTE* seed, DWORD seedLength, const std::vector<DWORD>& sizes,
                                  DWORD publicExponent, std::vector<SeededRsaKeyBlob>& blobs);
