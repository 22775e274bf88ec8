// covers the application object's LoadRepository: the repository read from
// deployment resource 137 with its key sets handed to the manager (seen as
// the password title the manager then finds for a file), and the three ways
// it fails, each with its code, its log lines and the manager left without
// key sets.
#include "AppTestSupport.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmKeyKind.h"
#include "encryption/repository/PvVpmKeyBlock.h"
#include "encryption/repository/PvVpmPasswordTitleList.h"
#include "encryption/repository/PvVpmRepository.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "platform/TextConv.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <filesystem>
#include <string>

using namespace apptest;

namespace {

// The encrypted fixture that the constructor copies into a fresh scratch folder for each test, so
// no test sees another's changes to the file.
const std::string kFixture = std::string(VM_TEST_DATA_DIR) + "/encrypted/letter.txt";
// The exact version element that WithVersion searches for; the text that RepositoryText writes has
// to contain it verbatim, or WithVersion's expectation fails.
const std::string kVersion11 = "<Version><Major>1</Major><Minor>1</Minor></Version>";

// The key id of the fixture's mobile entry, read from its trailer.
CVmKeyId MobileKeyIdOf(const std::string& path)
{
    // Reads the fixture's trailer and returns the key id of its first entry of mobile kind, the
    // key that the built repository's password title has to name.
    CVmTranslationFile file;
    EXPECT_EQ(file.Open(path, CVmTranslationFile::Access::Read), S_OK);
    CVmFileMetadata record;
    EXPECT_EQ(record.ReadFromFile(file, path), S_OK);
    for (const auto& entry : record.GetAces()) {
        if (entry->GetKind() == VM_KEY_KIND_MOBILE) return entry->GetKeyId();
    }
    // With no mobile entry, the test is marked failed but keeps running, with a default key id
    // whose title lookup cannot match.
    ADD_FAILURE() << "no mobile entry in " << path;
    return CVmKeyId();
}

// A repository of one key set whose password title names the key.
std::string RepositoryText(const CVmKeyId& keyId)
{
    // Builds a repository in memory with one key set, user "ana", whose single password title
    // names the given key, and serialises it to the bytes the resource would hold.
    CPvVpmRepository repository;
    CPvVpmRepositoryKeySet* keySet = nullptr;
    EXPECT_EQ(repository.FindOrAddKeySetBySid("S-1-5-21-7", keySet), S_OK);
    CPvVpmPasswordTitleList titles;
    titles.Add(L"Memoria USB", keyId);
    EXPECT_EQ(keySet->Set(L"ana", 0x0B, CPvVpmKeyBlock(), titles), S_OK);
    // Two calls: the first, with a null buffer, only reports the size needed, and the second fills
    // a string of exactly that size.
    DWORD size = 0;
    EXPECT_EQ(repository.WriteToBytes(nullptr, &size), S_OK);
    std::string bytes(size, '\0');
    EXPECT_EQ(repository.WriteToBytes(reinterpret_cast<BYTE*>(bytes.data()), &size), S_OK);
    return bytes;
}

// Swaps the first occurrence of the 1.1 version element for the given one, so one serialised
// repository can be presented under any version.
std::string WithVersion(std::string text, const std::string& version)
{
    const std::size_t at = text.find(kVersion11);
    EXPECT_NE(at, std::string::npos) << text;
    return text.replace(at, kVersion11.size(), version);
}

class LoadRepositoryTest : public AppTest {
protected:
    LoadRepositoryTest()
    {
        std::filesystem::copy_file(kFixture, m_file);
        App().SetManagerFactory([] { return new StandInManager(S_OK); });
        EXPECT_EQ(App().InitializeVaultionManager(), S_OK);
    }
    ~LoadRepositoryTest() override { App().UninitializeVaultionManager(); }

    void SetResource(const std::string& bytes)
    {
        App().SetResourceDataForTest(IDR_VPM_REPOSITORY, QByteArray::fromStdString(bytes));
    }
    // The title the manager finds for the fixture, from the key sets it holds.
    std::wstring TitleOfFile()
    {
        // Starts from a value that neither outcome produces, so a lookup that leaves the title
        // untouched cannot pass for either the found title or the empty one.
        std::wstring title = L"unread";
        EXPECT_EQ(App().GetVaultionManager()->GetPasswordTitle(vmplat::Utf8ToWide(m_file), title, nullptr), S_OK);
        return title;
    }
    const std::string& File() const { return m_file; }

private:
    // Declared before m_file, so the folder already exists when m_file's initialiser calls Path();
    // members initialise in declaration order.
    vmtest::TestScratchFolder m_folder{"load-repository"};
    std::string m_file = m_folder.Path() + "/letter.txt";
};

TEST_F(LoadRepositoryTest, TheResourcesKeySetsReachTheManager)
{
    // Version 0.9 is compatible too: only a newer major version is refused.
    for (const std::string& version :
         {kVersion11, std::string("<Version><Major>0</Major><Minor>9</Minor></Version>")}) {
        SCOPED_TRACE(version);
        SetResource(WithVersion(RepositoryText(MobileKeyIdOf(File())), version));
        HRESULT result = E_FAIL;
        std::string text;
        {
            vmtest::TestLogCapture log;
            result = App().LoadRepository();
            text = log.Take();
        }
        EXPECT_EQ(result, S_OK);
        EXPECT_NE(text.find("== CVaultionproMobileApp::LoadRepository() ==\n"), std::string::npos) << text;
        EXPECT_NE(text.find("== CVaultionproMobileApp::LoadRepository() : 0x0 ==\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        // Exactly one key set arrives, and the fixture's title lookup goes through it to "Memoria
        // USB".
        ASSERT_EQ(App().GetRepository().GetKeySets().size(), 1u);
        EXPECT_EQ(App().GetRepository().GetKeySets().front()->GetName(), L"ana");
        EXPECT_EQ(TitleOfFile(), L"Memoria USB");
    }
}

// Which resource a failure row installs: none at all, bytes that do not parse as a repository, or
// a valid repository whose major version is too new.
enum class Resource { None, NoDocument, NewerMajorVersion };

struct FailureCase {
    const char* name;
    Resource resource;
    HRESULT result;
    const char* errorLine;
    const char* exitLine;
};

class LoadRepositoryFailure : public LoadRepositoryTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LoadRepositoryFailure, ReturnsItsCodeLogsWhyAndHandsNothingOver)
{
    const FailureCase& row = GetParam();
    // The refused repository names the fixture's key, so a hand-over by
    // mistake would show its title.
    if (row.resource == Resource::NoDocument) SetResource("not a repository");
    if (row.resource == Resource::NewerMajorVersion)
        SetResource(
            WithVersion(RepositoryText(MobileKeyIdOf(File())), "<Version><Major>2</Major><Minor>0</Minor></Version>"));
    HRESULT result = S_OK;
    std::string text;
    {
        vmtest::TestLogCapture log;
        result = App().LoadRepository();
        text = log.Take();
    }
    EXPECT_EQ(result, row.result);
    EXPECT_NE(text.find(row.errorLine), std::string::npos) << text;
    EXPECT_NE(text.find(row.exitLine), std::string::npos) << text;
    // An empty title shows that the manager received no key sets, even though the refused
    // newer-version repository would have produced "Memoria USB".
    EXPECT_EQ(TitleOfFile(), L"");
}

// The name callback turns each row's name field into the test name, for example
// Rows/LoadRepositoryFailure.ReturnsItsCodeLogsWhyAndHandsNothingOver/NoDocument.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadRepositoryFailure,
    testing::Values(FailureCase{"NoResource", Resource::None, VM_E_NO_REPOSITORY,
                                "CVaultionproMobileApp::LoadRepository() - repository is not found",
                                "== CVaultionproMobileApp::LoadRepository() : 0x8023011a =="},
                    FailureCase{"NoDocument", Resource::NoDocument, E_FAIL,
                                "CVaultionproMobileApp::LoadRepository() - repository read failed : 0x80004005",
                                "== CVaultionproMobileApp::LoadRepository() : 0x80004005 =="},
                    FailureCase{"NewerMajorVersion", Resource::NewerMajorVersion, VM_E_INCOMPATIBLE,
                                "CVaultionproMobileApp::LoadRepository() - repository has incompatible version",
                                "== CVaultionproMobileApp::LoadRepository() : 0x8023010c =="}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

}  // namespace
