// The common base of everything a CryptoAPI handle stands for.
#pragma once

namespace vmplat::crypt {

class CryptObject {
public:
    CryptObject() = default;
    CryptObject(const CryptObject&) = delete;
    CryptObject& operator=(const CryptObject&) = delete;
    virtual ~CryptObject() = default;
};

}  // namespace vmplat::crypt
