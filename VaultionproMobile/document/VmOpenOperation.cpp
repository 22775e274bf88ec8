/*
 * Decides whether a file of the list opens as it is, and otherwise decrypts it inside a file job
 * of the user's action: in place through the same handler as other in-place decryptions, or into a
 * temporary copy made by the document. The open path starts as the file itself and changes only
 * after a decryption that succeeded; RemoveUnopened deletes such a copy and resets it.
 */
#include "VaultionproMobile/document/VmOpenOperation.h"

#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmUserAction.h"
#include "VaultionproMobile/jobs/VpmFileOpHandler.h"
#include "encryption/manager/PvMobileVaultionManager.h"

#include <functional>
#include <utility>

CVmOpenOperation::CVmOpenOperation(CVaultionproMobileDoc& document, std::string path)
    : m_document(document), m_path(std::move(path)), m_openPath(m_path)
{
    CPvMobileVaultionManager* manager = m_document.GetManager();
    // With no manager, or a proxy one, m_asItIs keeps its default of true.
    if (manager == nullptr || manager->IsProxy()) return;
    const VaultionType access = m_document.AccessOf(m_path);
    m_asItIs = access == VAULTION_TYPE_NONE || access == 0;
}

bool CVmOpenOperation::Decrypt(CVmUserAction& action)
{
    const DWORD flags = m_document.GetPermissionFlags();
    if ((flags & (CVaultionproMobileDoc::kOpenDecryptsInPlace | CVaultionproMobileDoc::kTempCopiesOnDevice)) == 0)
        m_document.ShowTempCopyWarning(action.GetWindow());
    std::string destination;
    if (!m_document.GetTempCopyDestination(m_path, destination)) return false;
    // The document asks for in-place decryption by giving back the file's own path as the
    // destination.
    m_inPlace = destination == m_path;

    CPvMobileVaultionManager* manager = m_document.GetManager();
    // In place, the file goes the road of every file decrypted in place, and
    // is recorded as it is left.
    CVpmFileOpHandler inPlace(manager, false, VAULTION_TYPE_NONE, &m_document,
                              std::bind_front(&CVaultionproMobileDoc::AddDecryptedFile, &m_document));
    bool decrypted = false;
    CVmFileJob job(action);
    // The body always returns S_OK; the outcome travels in `decrypted`, captured by reference, so
    // a failed decryption does not fail the job.
    job.Run([&](CVmFileJob& running) {
        running.BeginFile(m_path);
        if (m_inPlace) {
            decrypted = SUCCEEDED(inPlace.Apply(m_path));
        } else {
            decrypted = m_document.DecryptFile(
                manager, m_path, destination,
                CVaultionproMobileDoc::kModeOtherDrive | CVaultionproMobileDoc::kModeTemporaryCopy);
        }
        return S_OK;
    });
    if (decrypted) m_openPath = destination;
    return decrypted;
}

void CVmOpenOperation::RemoveUnopened(CVmUserAction& action)
{
    // Nothing to delete when the file was decrypted in place, or when no copy was made and the
    // open path is still the file.
    if (m_inPlace || m_openPath == m_path) return;
    m_document.RemoveTemporaryCopy(m_openPath, action);
    m_openPath = m_path;
}
