/*
 * Checks the SDDL reader and writer against the system's own conversion. Each valid text must
 * parse and come back in the system's canonical spelling. Each malformed text must fail with the
 * system's error code and leave the descriptor as it was. Two further tests cover the revision
 * check and writing only the parts asked for.
 */
#include "platform/Sddl.h"

#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every part flag at once, so a round trip writes back whichever parts the text held; parts absent
// from the text are not written.
constexpr SECURITY_INFORMATION kAll =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION;

// gtest prints narrow strings readably, so both sides of a failed comparison go through UTF-8.
std::string Narrow(const std::wstring& text) { return vmplat::WideToUtf8(text); }

struct Canonical {
    const wchar_t* text;
    const wchar_t* written;  // as the system writes it back
};

// Texts that parse to the same descriptor may come back spelled differently: lowercase, CIOI as
// OICI, a numeric SID as its alias BA, 0xF003F or its decimal 983103 as KA, a group before the
// owner moved after it. A mask with no name, such as 0x1000000, stays hex.
const Canonical kCanonical[] = {
    // Written as given.
    {L"O:BA", L"O:BA"},
    {L"D:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)", L"D:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)"},
    {L"O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)", L"O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)"},
    {L"O:S-1-22-1-1000G:SYD:(D;;GW;;;WD)(A;CIIO;FR;;;S-1-22-1-1000)",
     L"O:S-1-22-1-1000G:SYD:(D;;GW;;;WD)(A;CIIO;FR;;;S-1-22-1-1000)"},
    {L"D:PARAI", L"D:PARAI"},
    {L"D:NO_ACCESS_CONTROL", L"D:NO_ACCESS_CONTROL"},
    {L"D:", L"D:"},
    {L"S:(AU;SAFA;KA;;;WD)(ML;;NW;;;LW)", L"S:(AU;SAFA;KA;;;WD)(ML;;NW;;;LW)"},
    {L"", L""},
    // Another case, order of flags or spelling of the same thing.
    {L"o:bad:pai(a;cioi;ka;;;sy)", L"O:BAD:PAI(A;OICI;KA;;;SY)"},
    {L"O:S-1-5-32-544", L"O:BA"},
    {L"D:AIP(A;;0xF003F;;;BA)", L"D:PAI(A;;KA;;;BA)"},
    {L"D:(A;;983103;;;BA)", L"D:(A;;KA;;;BA)"},
    {L"D:(A;;KX;;;BA)", L"D:(A;;KR;;;BA)"},
    {L"D:(A;;RCSDWDWO;;;BA)", L"D:(A;;SDRCWDWO;;;BA)"},
    {L"D:(A;;0x11;;;BA)", L"D:(A;;CCRP;;;BA)"},
    {L"D:(A;;0x1000000;;;BA)", L"D:(A;;0x1000000;;;BA)"},
    {L"G:SYO:BA", L"O:BAG:SY"},
};

class SddlCanonicalTest : public ::testing::TestWithParam<Canonical> {};

TEST_P(SddlCanonicalTest, ReadsAndWritesAsTheSystemDoes)
{
    vmplat::SecurityDescriptor descriptor;
    ASSERT_EQ(vmplat::ParseSddl(GetParam().text, SDDL_REVISION_1, descriptor), 0u) << Narrow(GetParam().text);
    EXPECT_EQ(Narrow(vmplat::FormatSddl(descriptor, kAll)), Narrow(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Texts, SddlCanonicalTest, ::testing::ValuesIn(kCanonical));

struct Malformed {
    const wchar_t* text;
    DWORD error;
};

// ERROR_INVALID_PARAMETER is for bad structure, ERROR_NONE_MAPPED for an alias with no SID here,
// and ERROR_INVALID_SID for a SID text cut short.
const Malformed kMalformed[] = {
    {L"X:BA", ERROR_INVALID_PARAMETER},
    {L"O:", ERROR_INVALID_PARAMETER},
    {L"O:B", ERROR_INVALID_PARAMETER},
    {L"O:BAO:SY", ERROR_INVALID_PARAMETER},
    {L"O:ZZ", ERROR_NONE_MAPPED},
    {L"O:DA", ERROR_NONE_MAPPED},
    {L"O:S-1-5-", ERROR_INVALID_SID},
    {L"D:(A;OICI;KA;;;SY", ERROR_INVALID_PARAMETER},
    {L"D:(A;OICI;KA;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(A;OICI;KA;;;SY;x)", ERROR_INVALID_PARAMETER},
    {L"D:(Q;OICI;KA;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(AU;;KA;;;SY)", ERROR_INVALID_PARAMETER},
    {L"S:(A;;KA;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(A;XX;KA;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(A;;KZ;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(A;;;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(A;;0x100000000;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(OA;;KA;bf967aba-0de6-11d0-a285-00aa003049e2;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:(A;;KA;;;QQ)", ERROR_NONE_MAPPED},
    {L"D:NO_ACCESS_CONTROL(A;;KA;;;SY)", ERROR_INVALID_PARAMETER},
    {L"D:PD:P", ERROR_INVALID_PARAMETER},
    {L"D:P garbage", ERROR_INVALID_PARAMETER},
};

class SddlMalformedTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(SddlMalformedTest, FailsAsTheSystemsConversionDoes)
{
    vmplat::SecurityDescriptor descriptor;
    // A known owner set beforehand shows that a failed parse writes nothing, not even an owner
    // read before the error, as in O:BAO:SY.
    descriptor.owner = vmplat::Sid::ForUnixUser(1);
    EXPECT_EQ(vmplat::ParseSddl(GetParam().text, SDDL_REVISION_1, descriptor), GetParam().error)
        << Narrow(GetParam().text);
    EXPECT_EQ(descriptor.owner, vmplat::Sid::ForUnixUser(1));  // untouched
}

INSTANTIATE_TEST_SUITE_P(Texts, SddlMalformedTest, ::testing::ValuesIn(kMalformed));

TEST(SddlTest, OnlyRevisionOneIsKnown)
{
    vmplat::SecurityDescriptor descriptor;
    EXPECT_EQ(vmplat::ParseSddl(L"O:BA", 2, descriptor), ERROR_UNKNOWN_REVISION);
}

TEST(SddlTest, WritesOnlyThePartsAskedFor)
{
    vmplat::SecurityDescriptor descriptor;
    ASSERT_EQ(vmplat::ParseSddl(L"O:BAG:SYD:(A;;KA;;;SY)S:(AU;SA;KA;;;WD)", SDDL_REVISION_1, descriptor), 0u);
    EXPECT_EQ(vmplat::FormatSddl(descriptor, OWNER_SECURITY_INFORMATION), L"O:BA");
    EXPECT_EQ(vmplat::FormatSddl(descriptor, DACL_SECURITY_INFORMATION), L"D:(A;;KA;;;SY)");
    EXPECT_EQ(vmplat::FormatSddl(descriptor, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION),
              L"O:BAD:(A;;KA;;;SY)");

    vmplat::SecurityDescriptor ownerOnly;
    ASSERT_EQ(vmplat::ParseSddl(L"O:BA", SDDL_REVISION_1, ownerOnly), 0u);
    // A missing part writes nothing at all, whereas a present but empty DACL writes D:.
    EXPECT_EQ(vmplat::FormatSddl(ownerOnly, DACL_SECURITY_INFORMATION), L"");
    EXPECT_FALSE(ownerOnly.dacl.present);
}

}  // namespace
