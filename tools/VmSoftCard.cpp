// Puts a smart card for trying the program by hand into SoftHSM: a token in a
// folder of its own with the label given, a self-signed RSA certificate and
// its private key, behind the user PIN given. It prints the settings under
// which the program finds the card and asks for its PIN after the start
// screen:
//
//     VmSoftCard FOLDER LABEL PIN
//     SOFTHSM2_CONF=FOLDER/softhsm2.conf VM_PKCS11_MODULE=.../libsofthsm2.so
//
// A wrong PIN typed there makes SoftHSM count it, and the next start warns
// of it. With VM_PKCS11_MODULE naming the tests' module in front of SoftHSM
// (libvm_test_token_flags.so of the build's tests folder), VM_TEST_TOKEN_FLAGS
// adds PKCS#11 token flags, hexadecimal: 30000 the final try, 100 a reader
// with a PIN pad (VM_TEST_PAD_PIN is then what is typed there).
#include "platform/crypt/Pkcs11Module.h"
#include "tests/support/SoftTokenObjects.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER LABEL PIN\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder / "tokens", error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", (folder / "tokens").c_str(), error.message().c_str());
        return 1;
    }
    const std::string config = folder / "softhsm2.conf";
    std::ofstream(config) << "directories.tokendir = " << (folder / "tokens").string() << "\n"
                          << "objectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n";
    ::setenv("SOFTHSM2_CONF", config.c_str(), 1);
    ::setenv("VM_PKCS11_MODULE", VM_SOFTHSM_MODULE, 1);

    std::shared_ptr<vmplat::crypt::Pkcs11Module> module;
    if (vmplat::crypt::Pkcs11Module::Load(module) != 0) {
        std::fprintf(stderr, "cannot load %s\n", VM_SOFTHSM_MODULE);
        return 1;
    }
    CK_FUNCTION_LIST& f = module->Functions();
    CK_SESSION_HANDLE session = 0;
    const std::string soPin = std::string("so-") + argv[3];
    CK_RV rv = vmtest::InitSoftToken(f, argv[2], soPin.c_str(), argv[3], session);
    const vmtest::TestEvpKey key = vmtest::NewRsaKey(2048);
    const std::vector<BYTE> id = {0x45, 0x01};
    if (rv == CKR_OK) rv = vmtest::PutCertificate(f, session, vmtest::SelfSignedCertificate(key.get(), argv[2]), id);
    if (rv == CKR_OK) rv = vmtest::PutRsaPrivateKey(f, session, key.get(), id);
    if (rv != CKR_OK) {
        std::fprintf(stderr, "the card could not be made: PKCS#11 error 0x%lX\n", static_cast<unsigned long>(rv));
        return 1;
    }
    f.C_Logout(session);
    f.C_CloseSession(session);
    std::printf("SOFTHSM2_CONF=%s VM_PKCS11_MODULE=%s\n", config.c_str(), VM_SOFTHSM_MODULE);
    return 0;
}
