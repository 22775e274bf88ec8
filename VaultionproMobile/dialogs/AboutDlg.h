// The About dialog: product name, version, notice and the maker's web
// address over a drawn banner (a light band as high as the picture plus 30
// pixels, the bar face image tiled along its bottom, the maker's picture at
// its right).
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"

#include <QImage>

class QLabel;

class CAboutDlg : public CVmDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // The height of the banner band: the picture's height plus 30.
    int GetBannerHeight() const;

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_barFace;
    QLabel* m_hyperlink = nullptr;
    QLabel* m_emptied = nullptr;
};
