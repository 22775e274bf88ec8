// The Properties dialog of a row: the item's name, folder, type, size, dates,
// permissions and encryption state, as the list shows them and as the file
// system holds them, both dates in the list's format. It only shows; the
// caller collects the values.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"

#include <QString>

#include <string>

struct VmItemProperties {
    QString name;
    QString folder;
    QString type;
    QString size;
    QString modified;
    QString accessed;
    // "rw-r--r-- (0644)".
    QString permissions;
    // The list's state and key kinds, e.g. "Encrypted (M)", or "Not
    // encrypted"; empty for an item without a state (a folder), whose
    // dialog then has no such line.
    QString encryption;
};

// The permission bits as "rwxr-x--- (0750)".
QString VmPermissionText(unsigned mode);

class CVmPropertiesDlg : public CVmDialog {
    Q_OBJECT

public:
    CVmPropertiesDlg(const VmItemProperties& properties, QWidget* parent = nullptr);
    ~CVmPropertiesDlg() override;
};
