/*
 * Tests the certificate store in a scratch registry folder: opening a named store, then adding,
 * finding, listing and deleting entries keyed by a 40-character thumbprint. The first test follows
 * one entry through its whole life. That covers the key file's permissions and a second store
 * opened without write access. The second test plants a folder, a FIFO and a symlink under
 * certificate names. It checks, within a time limit, that look-ups neither block on them nor
 * report them.
 */
#include "platform/CertStore.h"

#include "tests/support/TestChildProcess.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Every entry carries the same certificate bytes, so entries differ only by thumbprint and
// optional private key.
vmplat::CertStoreEntry Entry(const std::string& thumbprint, std::vector<BYTE> key = {})
{
    vmplat::CertStoreEntry entry;
    entry.thumbprint = thumbprint;
    entry.certificate = {0x30, 0x03, 0x02, 0x01, 0x01};
    entry.privateKey = std::move(key);
    return entry;
}

TEST(CertStore, StoresCertificatesByThumbprintWithTheirKeysPrivate)
{
    vmtest::TestRegistryFolder folder("vm-certstore");
    vmplat::CertStore store;
    // "OTHER" is refused while "MY" opens; the last argument true is what lets this store change
    // entries, as the reader opened with false below shows.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), store.Open(true, "OTHER", true));
    ASSERT_EQ(0u, store.Open(true, "MY", true));
    EXPECT_TRUE(store.List().empty());  // no folder yet

    const std::string upper(40, 'A');
    const std::string lower(40, 'a');
    ASSERT_EQ(0u, store.Add(Entry(upper, {1, 2, 3})));
    // Thumbprints compare without case, so the lower-case twin of a stored one is a duplicate; a
    // short thumbprint such as "abc" is rejected.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), store.Add(Entry(lower)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), store.Add(Entry("abc")));

    vmplat::CertStoreEntry found;
    ASSERT_EQ(0u, store.Find(upper, true, found));
    // The store keeps names in lower case: a Find by the upper-case thumbprint returns the
    // lower-case one, and the files are named with it.
    EXPECT_EQ(lower, found.thumbprint);
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), found.privateKey);
    ASSERT_EQ(1u, store.List().size());
    EXPECT_TRUE(store.List()[0].privateKey.empty());  // listing reads no keys

    // The private key sits beside the certificate as <thumbprint>.key and must be readable and
    // writable by its owner alone (0600).
    struct stat key {};
    ASSERT_EQ(0, stat((store.GetFolder() + "/" + lower + ".key").c_str(), &key));
    EXPECT_EQ(0600u, key.st_mode & 0777);

    vmplat::CertStore reader;
    ASSERT_EQ(0u, reader.Open(true, "MY", false));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), reader.Delete(lower));
    ASSERT_EQ(0u, store.Delete(lower));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_FOUND), store.Find(lower, true, found));
}

// A certificate is a regular file at its own name; a folder, a FIFO or a
// link there is no entry, and neither stops nor holds the look-ups.
TEST(CertStore, WhatIsNoRegularFileAtAnEntrysNameIsNoEntry)
{
    vmtest::TestRegistryFolder folder("vm-certstore");
    vmplat::CertStore store;
    ASSERT_EQ(0u, store.Open(true, "MY", true));
    const std::string real(40, 'a');
    ASSERT_EQ(0u, store.Add(Entry(real)));
    const std::string asFolder(40, 'b');
    const std::string asFifo(40, 'c');
    const std::string asLink(40, 'd');
    const std::string path = store.GetFolder() + "/";
    ASSERT_TRUE(std::filesystem::create_directory(path + asFolder + ".cer"));
    ASSERT_EQ(0, ::mkfifo((path + asFifo + ".cer").c_str(), 0600));
    // The link points at the real entry's certificate, so following it would show a valid
    // certificate under a wrong thumbprint.
    ASSERT_EQ(0, ::symlink((path + real + ".cer").c_str(), (path + asLink + ".cer").c_str()));

    // FinishesInTime catches a look-up that blocks, as opening the FIFO for reading would while no
    // writer has it open.
    EXPECT_TRUE(vmtest::FinishesInTime([&] {
        const std::vector<vmplat::CertStoreEntry> listed = store.List();
        vmplat::CertStoreEntry found;
        bool none = true;
        for (const std::string& name : {asFolder, asFifo, asLink})
            none = none && store.Find(name, false, found) == static_cast<DWORD>(ERROR_NOT_FOUND);
        return none && listed.size() == 1 && listed[0].thumbprint == real;
    }));
}

}  // namespace
