// The address box of the Address bar: an editable combo box whose text is
// the folder the list shows. Enter in its edit field asks the frame to go to
// the typed path (Executed); dropping it down lists the drive roots afresh
// (FillDrives), keeping what was typed; picking one asks the frame to go
// there (DrivePicked). It keeps the bytes of the path it shows, which need
// not be text: while the text is as shown, the path is those bytes.
#pragma once

#include <QComboBox>
#include <QFileIconProvider>

#include <memory>
#include <string>

class CPvComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CPvComboBox(QWidget* parent = nullptr);
    ~CPvComboBox() override;

    // The icons of the drives; false when there are none.
    bool InitSystemImageList();
    // Rebuilds the list from the drive roots, keeping the edit field's text.
    void FillDrives();
    // The picked drive's path; false when nothing is picked.
    bool GetSelectedPath(std::string& path) const;

    void showPopup() override;

    // The path the edit field names: the bytes shown, or the typed text's;
    // false for a typed text that holds U+FFFD (VmPathText.h).
    bool GetPath(std::string& path) const;

public slots:
    // Shows the path in the edit field.
    void SetPath(const std::string& path);

signals:
    void Executed();
    void DrivePicked();

protected:
    // Qt gives typed keys to the focused box, which hands them to its edit
    // field directly, past any filter there; Enter is caught here first.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QFileIconProvider> m_icons;
    // The path last shown.
    std::string m_path;
};
