// The entry and exit lines of a public operation, message lines of category
// 0 ("GENERAL"). The entry line is written when the scope is made, the exit
// line when it ends, with the code the operation's result variable holds
// then; every return of the operation returns that variable:
//
//     HRESULT hr = VM_E_FAIL;
//     CVmLogScope scope(hr, "CPvAutoVaultionEngine::DecryptFile()", " - file='", path, "'");
//     hr = Translate(path, VAULTION_TYPE_NONE);
//     return hr;
//
// writes "== CPvAutoVaultionEngine::DecryptFile() - file='/media/a.txt' ==" and
// "== CPvAutoVaultionEngine::DecryptFile() : 0x0 ==". An operation without a
// code repeats its entry line on exit. An exception that leaves the scope
// writes no exit line: the operation returned nothing.
#pragma once

#include "encryption/base/VmLog.h"
#include "platform/WinTypes.h"

#include <exception>
#include <new>
#include <string_view>
#include <utility>

// Where a line differs from the usual two: a few key operations end a line
// without the closing " ==", and the login by a key set's password names the
// login on its exit line.
struct VmLogForm {
    bool entryClosed = true;
    bool exitClosed = true;
    std::string_view exitOperation;  // empty: the entry's
};

constexpr VmLogForm kVmLogOpenLines{.entryClosed = false, .exitClosed = false, .exitOperation = {}};
constexpr VmLogForm kVmLogOpenExit{.entryClosed = true, .exitClosed = false, .exitOperation = {}};

class CVmLogScope {
public:
    template <typename... Details>
    CVmLogScope(const HRESULT& result, std::string_view operation, Details&&... entryDetails)
        : CVmLogScope(VmLogForm{}, result, operation, std::forward<Details>(entryDetails)...)
    {}
    template <typename... Details>
    CVmLogScope(const VmLogForm& form, const HRESULT& result, std::string_view operation, Details&&... entryDetails)
        : m_operation(form.exitOperation.empty() ? operation : form.exitOperation),
          m_result(&result),
          m_exitEnd(form.exitClosed ? " ==" : "")
    {
        VmLogMessage("== ", operation, std::forward<Details>(entryDetails)..., form.entryClosed ? " ==" : "");
    }
    // The scope reads the result when it ends: a value that is gone by then
    // is refused.
    template <typename... Details>
    CVmLogScope(const HRESULT&& result, std::string_view operation, Details&&... entryDetails) = delete;
    template <typename... Details>
    CVmLogScope(const VmLogForm& form, const HRESULT&& result, std::string_view operation,
                Details&&... entryDetails) = delete;
    // An operation that returns no code.
    explicit CVmLogScope(std::string_view operation) : m_operation(operation)
    {
        VmLogMessage("== ", m_operation, " ==");
    }
    ~CVmLogScope()
    {
        if (m_exited || std::uncaught_exceptions() > m_uncaught) return;
        try {
            if (m_result) VmLogMessage("== ", m_operation, " : 0x", VmHex(*m_result), m_exitEnd);
            else VmLogMessage("== ", m_operation, " ==");
        } catch (const std::bad_alloc&) {
            // A line that cannot be built is left out: the operation's own
            // result stands.
        }
    }
    CVmLogScope(const CVmLogScope&) = delete;
    CVmLogScope& operator=(const CVmLogScope&) = delete;

    // Writes the exit line now, with the pieces in place of what follows
    // the operation's name, for an exit line that says more than the code.
    // The scope's end writes nothing more.
    template <typename... Pieces>
    void Exit(Pieces&&... pieces)
    {
        m_exited = true;
        VmLogMessage("== ", m_operation, std::forward<Pieces>(pieces)..., m_exitEnd);
    }

private:
    std::string_view m_operation;
    const HRESULT* m_result = nullptr;
    const char* m_exitEnd = " ==";
    int m_uncaught = std::uncaught_exceptions();
    bool m_exited = false;
};
