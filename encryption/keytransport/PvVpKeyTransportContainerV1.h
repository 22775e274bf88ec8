// The second version of the key transport container: the 1024-bit entries
// stay in the first version's section (entries "Key"), all other entries go
// into a second section "VPKeysV1" (entries "K"), so a reader that knows only
// the first version sees exactly the 1024-bit keys.
#pragma once

#include "encryption/keytransport/PvVpKeyTransportContainerV0.h"

// The first version's section name, which key records use.
inline constexpr const char* kPvVpKeysSectionName = "VPKeys";

class CPvVpKeyTransportContainerV1 : public CPvVpKeyTransportContainerV0 {
public:
    static constexpr const char* kSecondSectionName = "VPKeysV1";

    CPvVpKeyTransportContainerV1() : CPvVpKeyTransportContainerV0(kPvVpKeysSectionName) {}
    explicit CPvVpKeyTransportContainerV1(const char* sectionName) : CPvVpKeyTransportContainerV0(sectionName) {}
    explicit CPvVpKeyTransportContainerV1(const CPvVpKeyTransportEntries& entries)
        : CPvVpKeyTransportContainerV0(kPvVpKeysSectionName, entries)
    {}
    CPvVpKeyTransportContainerV1(const char* sectionName, const CPvVpKeyTransportEntries& entries)
        : CPvVpKeyTransportContainerV0(sectionName, entries)
    {}

    // The first section's entries, then the second's appended; a missing
    // second section adds nothing.
    HRESULT ReadXml(CGoXmlTag* element) override;
    // Both sections; the second is written even when it holds no entry.
    HRESULT WriteXml(CGoXmlTag* element) const override;
};
