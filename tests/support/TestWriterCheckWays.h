// The ways the check for other programs' writers asks (platform/
// OtherWriters.h), as test parameters: the lease, the program's own way, and
// the table alone, which stands in where no lease can be had (a file of
// another owner, a file system without leases) and which a test running as
// root would never meet otherwise.
#pragma once

#include "platform/OtherWriters.h"

#include <gtest/gtest.h>

#include <string>

namespace vmtest {

// The check asks this way while the object lives.
class WriterCheckWay {
public:
    explicit WriterCheckWay(vmplat::WriterCheckMode mode) : m_previous(vmplat::SetWriterCheckModeForTest(mode)) {}
    ~WriterCheckWay() { vmplat::SetWriterCheckModeForTest(m_previous); }
    WriterCheckWay(const WriterCheckWay&) = delete;
    WriterCheckWay& operator=(const WriterCheckWay&) = delete;

private:
    vmplat::WriterCheckMode m_previous;
};

inline auto WriterCheckWays()
{
    return testing::Values(vmplat::WriterCheckMode::LeaseThenTable, vmplat::WriterCheckMode::TableOnly);
}

inline std::string WriterCheckWayName(const testing::TestParamInfo<vmplat::WriterCheckMode>& way)
{
    return way.param == vmplat::WriterCheckMode::TableOnly ? "Table" : "Lease";
}

}  // namespace vmtest
