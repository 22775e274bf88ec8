// The program's document. It holds no file of its own; it will carry the
// deployment flags, the lists of decrypted files and folders and the file
// operations that go through the encryption manager. For now it is the
// shell the single-document template creates.
#pragma once

#include "VaultionproMobile/VmDocument.h"

class CVaultionproMobileDoc : public CVmDocument {
public:
    CVaultionproMobileDoc();
    ~CVaultionproMobileDoc() override;
};
