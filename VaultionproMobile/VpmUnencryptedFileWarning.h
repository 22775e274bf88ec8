// The question, file by file, whether to encrypt again a file that is still
// unencrypted: Yes, Yes for all, No, No for all or Cancel. Files that are
// encrypted by now, or whose state cannot be read, are passed over without a
// question. "Yes for all" and "No for all" hold for the rest of this object's
// run; Cancel (or closing the question) stops the walk. The count shown
// starts at the number given and drops with every file the user has
// encrypted. The encryption itself runs as a file job.
#pragma once

#include "VaultionproMobile/IFileHandler.h"
#include "platform/WinTypes.h"

class QWidget;

class CVpmUnencryptedFileWarning : public IFileHandler {
public:
    // `window` owns the questions and the progress display.
    explicit CVpmUnencryptedFileWarning(DWORD count, QWidget* window = nullptr);

    bool HandleFile(const std::wstring& path) override;

    DWORD GetCount() const { return m_count; }
    int GetLastAnswer() const { return m_lastAnswer; }

private:
    int Ask(const std::wstring& path) const;
    void Encrypt(const std::wstring& path) const;

    DWORD m_count;
    int m_lastAnswer = 0;
    QWidget* m_window;
};
