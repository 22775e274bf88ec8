// The question, file by file, whether to encrypt again a file that is still
// unencrypted: Yes, Yes for all, No, No for all or Cancel. "Yes for all" and
// "No for all" hold for the rest of this object's run; Cancel (or closing the
// question) stops. The count shown starts at the number given and drops with
// every file the user chose to encrypt. It only asks: which files are still
// unencrypted, and the encryption itself, are the caller's.
#pragma once

#include "platform/WinTypes.h"

#include <string>

class QWidget;

class CVpmUnencryptedFileWarning {
public:
    enum class Choice { Encrypt, Leave, Stop };

    // `window` owns the questions.
    explicit CVpmUnencryptedFileWarning(DWORD count, QWidget* window = nullptr);

    // What to do with this unencrypted file; asks unless an earlier "for
    // all" answer holds.
    Choice Decide(const std::string& path);

    DWORD GetCount() const { return m_count; }
    int GetLastAnswer() const { return m_lastAnswer; }

private:
    int Ask(const std::string& path) const;

    DWORD m_count;
    int m_lastAnswer = 0;
    QWidget* m_window;
};
