// A CryptoAPI key together with the provider context it lives in, which
// belongs to that key alone. The key goes before its context.
#pragma once

#include "encryption/base/VmCryptHandle.h"

class CVmCspKey {
public:
    CVmCspKey() = default;
    CVmCspKey(const CVmCspKey&) = delete;
    CVmCspKey& operator=(const CVmCspKey&) = delete;
    ~CVmCspKey() { Release(); }

    void Release()
    {
        m_key.Reset();
        m_provider.Reset();
    }

    CVmCryptKeyHandle& GetKey() { return m_key; }
    const CVmCryptKeyHandle& GetKey() const { return m_key; }
    CVmCryptProvHandle& GetProvider() { return m_provider; }
    const CVmCryptProvHandle& GetProvider() const { return m_provider; }

private:
    CVmCryptKeyHandle m_key;
    CVmCryptProvHandle m_provider;
};
