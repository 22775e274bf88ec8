// The field a password or PIN is typed into, shown as dots. A QLineEdit
// keeps an undo history of every character typed or removed, and its
// clear() adds the whole text to that history; Wipe empties the field
// through setText, which drops the history too. Its dialog wipes it once it
// has read the secret, and the field wipes itself when it goes.
#pragma once

#include <QLineEdit>

class CVmSecretEdit : public QLineEdit {
public:
    explicit CVmSecretEdit(QWidget* parent);
    ~CVmSecretEdit() override;
    CVmSecretEdit(const CVmSecretEdit&) = delete;
    CVmSecretEdit& operator=(const CVmSecretEdit&) = delete;

    // Empties the field and its undo history; the text's storage is
    // overwritten where nothing else still shares it.
    void Wipe();
};
