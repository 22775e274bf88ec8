#include "VaultionproMobile/VaultionproMobileDoc.h"

CVaultionproMobileDoc::CVaultionproMobileDoc() = default;

CVaultionproMobileDoc::~CVaultionproMobileDoc() = default;
