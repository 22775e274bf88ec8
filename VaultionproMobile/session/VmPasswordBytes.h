// The typed password as the key layer takes it: its Windows-1252 bytes,
// converted by the platform's own table whatever the user-interface language
// (the keys are derived from these bytes, so one password must give the same
// bytes on every computer). A character that code page 1252 lacks is refused
// rather than turned into "?", which would give many passwords one key.
//
// The bytes are wiped when the object goes; they are never logged.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QWidget;

class CVmPasswordBytes {
public:
    CVmPasswordBytes() = default;
    ~CVmPasswordBytes();
    CVmPasswordBytes(const CVmPasswordBytes&) = delete;
    CVmPasswordBytes& operator=(const CVmPasswordBytes&) = delete;
    CVmPasswordBytes(CVmPasswordBytes&& other) noexcept;
    CVmPasswordBytes& operator=(CVmPasswordBytes&& other) noexcept;

    // Nothing when a character of the password has no place in code page 1252.
    static std::optional<CVmPasswordBytes> FromText(const QString& password);

    std::string_view View() const { return m_bytes; }
    bool IsEmpty() const { return m_bytes.empty(); }
    void Wipe();

private:
    std::string m_bytes;
};

// True when the password can be converted; otherwise shows the refusal
// message and returns false (the dialog then stays open).
bool VmCheckPasswordCodePage(const QString& password, QWidget* parent);

// Overwrites the text's characters (when no other copy shares them) and
// empties it.
void VmWipeText(QString& text);
