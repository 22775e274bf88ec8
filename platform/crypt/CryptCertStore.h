// A store of a smart card's certificates behind an HCERTSTORE: the card's
// X.509 certificates as they were when the store was opened, in the card's
// order.
#pragma once

#include "platform/crypt/CryptObject.h"
#include "platform/crypt/SmartCardToken.h"

#include <memory>
#include <vector>

namespace vmplat::crypt {

class CryptCertStore final : public CryptObject {
public:
    CryptCertStore(std::shared_ptr<SmartCardToken> card, std::vector<TokenCertificate> certificates)
        : m_card(std::move(card)), m_certificates(std::move(certificates))
    {}

    const std::shared_ptr<SmartCardToken>& Card() const { return m_card; }
    const std::vector<TokenCertificate>& Certificates() const { return m_certificates; }

private:
    std::shared_ptr<SmartCardToken> m_card;
    std::vector<TokenCertificate> m_certificates;
};

}  // namespace vmplat::crypt
