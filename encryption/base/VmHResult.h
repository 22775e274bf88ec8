// The program's own result codes (facility 0x23). Besides these, operations
// return 0, E_FAIL, E_ACCESSDENIED and HRESULT_FROM_WIN32 of Win32 errors.
// Callers test the sign unless a caller is documented to compare a code.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"

enum VmHResult : HRESULT {
    // A prompt or dialog was closed without the answer that lets the
    // operation go on.
    VM_E_CANCELLED = MakeHResult(0x80230106u),
    // No key, key set, access entry, engine key of the asked length, or value
    // fits the request.
    VM_E_NOT_FOUND = MakeHResult(0x8023010Au),
    // Invalid argument, or the password does not open what it should.
    VM_E_INVALID_ARG = MakeHResult(0x8023010Bu),
    // Stored data this program does not understand (key id, version).
    VM_E_INCOMPATIBLE = MakeHResult(0x8023010Cu),
    // An XML value of a record, or an agent request or response, could not be
    // read or written.
    VM_E_XML_VALUE = MakeHResult(0x80230111u),
    // A call to the agent service failed (not created, not sent, no answer).
    VM_E_AGENT_CALL = MakeHResult(0x80230115u),
    // Generic failure; every operation starts with it as its result.
    VM_E_FAIL = MakeHResult(0x80230116u),
    // No key repository, or a repository without key sets.
    VM_E_NO_REPOSITORY = MakeHResult(0x8023011Au),
    // The key transport section of a record could not be read.
    VM_E_KEY_TRANSPORT = MakeHResult(0x8023011Cu),
    // Reported by the agent service: the session is not logged in.
    VM_E_NOT_LOGGED_IN = MakeHResult(0x8023011Du),
    // The suite agent is present with an encryption add-on active.
    VM_E_AGENT_ADDON_ACTIVE = MakeHResult(0x8023011Eu),
    // The file could not be opened for the state query.
    VM_E_STATE_OPEN = MakeHResult(0x8023011Fu),
    // The agent service is not installed on the computer.
    VM_E_AGENT_NOT_INSTALLED = MakeHResult(0x80230125u),
    // The trailer's sector size differs from the volume's.
    VM_E_SECTOR_SIZE = MakeHResult(0x8023012Bu),
    // Success, and a key set was opened during the operation.
    VM_S_KEYSET_OPENED = MakeHResult(0x0023012Au),
};

// Win32 errors the operations report as such.
constexpr HRESULT kVmOutOfMemory = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
constexpr HRESULT kVmNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// The thread's last error as a result, after a failed CryptoAPI call.
inline HRESULT VmLastCryptError() { return HRESULT_FROM_WIN32(GetLastError()); }
