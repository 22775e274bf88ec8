// The program's view: the frame's central window that will list the device's
// folders and files with their encryption states. For now it is the shell
// the single-document template creates.
#pragma once

#include "VaultionproMobile/VmView.h"

class CVaultionproMobileDoc;

class CVaultionproMobileView : public CVmView {
    Q_OBJECT

public:
    explicit CVaultionproMobileView(QWidget* parent = nullptr);
    ~CVaultionproMobileView() override;

    CVaultionproMobileDoc* GetDocument() const;
};
