// The start screen: the splash picture with the end-user agreement on it and
// the buttons "I Agree" and "Cancel"; only "I Agree" (IDOK) lets start-up go
// on. It is a frameless window in the picture's size that shows the picture
// with its transparency; the controls sit on a transparent child window over
// it (CVMStartScreenControlDlg). The picture has two hot spots: the close
// spot in its top-right corner (Cancel) and the link to the edition's
// "about" page. Enter and Escape do nothing.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"
#include "platform/WinTypes.h"

#include <QImage>
#include <QRect>

class CVMStartScreenControlDlg;
class CVaultionproMobileAppState;

class CVMStartScreenDlg : public CVmDialog {
    Q_OBJECT

public:
    // The state outlives the dialog.
    explicit CVMStartScreenDlg(const CVaultionproMobileAppState& app, QWidget* parent = nullptr);
    ~CVMStartScreenDlg() override;

    // Loads an image of the start screen's resource type (10052) by number.
    // Nothing in the program calls it.
    static bool LoadImageResource(UINT id, QImage& image);

    // The spots, in the window's pixels.
    bool IsInCloseSpot(const QPoint& point) const;
    bool IsInLinkRect(const QPoint& point) const;
    CVMStartScreenControlDlg* GetControlWindow() const { return m_controls; }
    int GetPictureWidth() const { return m_pictureWidth; }
    int GetPictureHeight() const { return m_pictureHeight; }

protected:
    void OnInitDialog() override;
    // Enter and Escape do nothing here.
    void OnOK() override {}
    void OnCancel() override {}
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ShowPicture();

    const CVaultionproMobileAppState& m_app;
    QImage m_picture;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    CVMStartScreenControlDlg* m_controls = nullptr;
    const QRect m_linkRect{QPoint(555, 65), QPoint(759, 89)};
};
