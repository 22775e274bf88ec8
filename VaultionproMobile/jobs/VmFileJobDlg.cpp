/*
 * The progress display a job shows while its work runs. The job's FileBegun signal reaches
 * ShowFile, which rewrites the count and the file's name. Finish sets a flag so that the close
 * following it goes through, while every other close is ignored. The empty reject override keeps
 * Escape from closing it.
 */
#include "VaultionproMobile/jobs/VmFileJobDlg.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CVmFileJobDlg::CVmFileJobDlg(QWidget* window) : QDialog(window)
{
    setObjectName(QStringLiteral("fileJobProgress"));
    setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    m_count = new QLabel(VmFormatString(IDS_FILES_DONE, 0u), this);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(360);
    auto* bar = new QProgressBar(this);
    // How many files a folder holds is not known before the walk.
    bar->setRange(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_name);
    layout->addWidget(bar);
}

CVmFileJobDlg::~CVmFileJobDlg() = default;

void CVmFileJobDlg::ShowFile(unsigned filesDone, const QString& name)
{
    m_count->setText(VmFormatString(IDS_FILES_DONE, filesDone));
    m_name->setText(name);
}

QString CVmFileJobDlg::GetCountText() const { return m_count->text(); }

QString CVmFileJobDlg::GetNameText() const { return m_name->text(); }

void CVmFileJobDlg::Finish()
{
    // Set before close(), since closeEvent ignores every close while this flag is still false.
    m_finishing = true;
    close();
}

void CVmFileJobDlg::closeEvent(QCloseEvent* event)
{
    // A close the job did not start through Finish is refused, so the display stays until the work
    // ends.
    if (!m_finishing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
