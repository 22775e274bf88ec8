// The open step of one file of the list, before the desktop gets it: whether
// the file goes as it is, and otherwise its readable form, which a file job
// makes after the warning about copies: a decrypted copy in the run's
// private folder, in "VM_Temp" on the file's device (permission flag 0x20),
// or the file itself decrypted in place (0x10 alone). The list hands the
// file over to the desktop itself, so the steps stand apart: whether to
// decrypt, the decryption, the path to open, and the removal of a copy
// that nothing opened. The steps are one action of the user's
// (VmUserAction.h), whose jobs they run.
#pragma once

#include <string>

class CVaultionproMobileDoc;
class CVmUserAction;

class CVmOpenOperation {
public:
    // On the user-interface thread while no job runs. Reads the user's
    // access to the file through the document's manager (without one, the
    // file goes as it is).
    CVmOpenOperation(CVaultionproMobileDoc& document, std::string path);

    // The desktop gets the file as it is: the agent's manager decrypts on
    // access, the file is not encrypted, or no key of the user opens it (or
    // its state cannot be read).
    bool OpensAsItIs() const { return m_asItIs; }

    // Warns before a copy into the user's temporary folder (unless switched
    // off), chooses the destination and decrypts the file there as a file
    // job of the action. False when nothing readable came of it: the
    // folder for the copy could not be had, or the decryption failed (and
    // left no copy).
    bool Decrypt(CVmUserAction& action);
    // Decrypt worked on the file itself, not on a copy: its state is to be
    // read again, also after a failure.
    bool DecryptedInPlace() const { return m_inPlace; }

    // What the desktop is to open: the file, or its readable form once
    // Decrypt has made it.
    const std::string& GetOpenPath() const { return m_openPath; }

    // Nothing opened what Decrypt made: a copy goes again, so that no clear
    // text is left for nothing and a retry takes the same name; a file
    // decrypted in place stays so, recorded for the close-time offer like
    // every file decrypted in place.
    void RemoveUnopened(CVmUserAction& action);

private:
    CVaultionproMobileDoc& m_document;
    std::string m_path;
    std::string m_openPath;
    bool m_asItIs = true;
    bool m_inPlace = false;
};
