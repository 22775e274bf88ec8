#include "VaultionproMobile/list/VmRenameEditor.h"

#include "VaultionproMobile/desktop/VmPathText.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmRenameItem.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace {

// The message of a refused or failed rename; the reason of a failure is the
// file commands' (a name the device refuses among them).
QString RenameRefusal(HRESULT hr, const std::string& path, const std::string& newName)
{
    const QByteArray name = QByteArray::fromStdString(VmFileNameOf(path));
    switch (HRESULT_CODE(hr)) {
    case ERROR_ALREADY_EXISTS: return VmFormatString(IDS_RENAME_EXISTS, newName.c_str());
    case ERROR_BAD_PATHNAME: return VmFormatString(IDS_RENAME_INVALID, newName.c_str());
    case ERROR_NOT_SUPPORTED: return VmLoadString(IDS_RENAME_LINK);
    case ERROR_BUSY: return VmFormatString(IDS_RENAME_JOURNAL, name.constData());
    case ERROR_FILE_EXISTS: return VmFormatString(IDS_RENAME_NAME_JOURNALLED, newName.c_str());
    default: return VmFormatString(IDS_RENAME_FAILED, name.constData(), VmFailureReason(hr).toUtf8().constData());
    }
}

}  // namespace

CVmRenameEditor::CVmRenameEditor(QAbstractItemView& view, const QModelIndex& nameCell, std::string path,
                                 bool selectStem, IVmOwnChanges* records, RenamedFn renamed)
    : QLineEdit(view.viewport()),
      m_view(view),
      m_path(std::move(path)),
      m_records(records),
      m_renamed(std::move(renamed))
{
    setObjectName(QStringLiteral("renameEditor"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_shown = VmPathText(VmFileNameOf(m_path));
    setText(m_shown);
    // The name without its extension is selected, as file managers do.
    const qsizetype dot = m_shown.lastIndexOf(QLatin1Char('.'));
    setSelection(0, dot > 0 && selectStem ? dot : m_shown.size());
    setGeometry(view.visualRect(nameCell));
}

void CVmRenameEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Commit();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CVmRenameEditor::Commit()
{
    // The name as shown is not typed: a name that is not text would come
    // back as another one.
    const QString typed = text();
    close();
    if (typed == m_shown) return;
    std::string newName;
    if (!VmPathOfText(typed, newName)) {
        VmMessageBox(VmLoadString(IDS_RENAME_NOT_TEXT), VmMessageIcon::Exclamation, VmMessageButtons::Ok, &m_view);
        return;
    }
    std::string newPath;
    HRESULT hr = HRESULT_FROM_WIN32(ERROR_BUSY);
    if (!CVmFileJob::IsRunning()) {
        const CVmOwnChange change(m_records, {VmParentOf(m_path), m_path});
        hr = VmRenameItem(m_path, newName, newPath);
    }
    if (FAILED(hr) && newPath != m_path) {
        // Stopped half way: what is recorded of the item follows it to the
        // name it now has.
        if (m_renamed) m_renamed(newPath);
        const QByteArray name = QByteArray::fromStdString(VmFileNameOf(m_path));
        const QByteArray now = QByteArray::fromStdString(VmFileNameOf(newPath));
        VmMessageBox(VmFormatString(IDS_RENAME_STRANDED, name.constData(), VmFailureReason(hr).toUtf8().constData(),
                                    now.constData()),
                     VmMessageIcon::Exclamation, VmMessageButtons::Ok, &m_view);
        return;
    }
    if (FAILED(hr)) {
        VmMessageBox(RenameRefusal(hr, m_path, newName), VmMessageIcon::Exclamation, VmMessageButtons::Ok, &m_view);
        return;
    }
    if (m_renamed) m_renamed(newPath);
}
