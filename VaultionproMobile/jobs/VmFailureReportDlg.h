// The report at the end of a file command: the files whose work failed, one
// line each with its reason, in a list that scrolls where it is longer than
// the screen allows, those left as they were apart from those left half done
// (finished at their next access), and below it the one line for the program's own files
// the command passed over. The report is sized to the screen it shows on, so
// its button is always within reach, however many files it names.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "platform/WinTypes.h"

class QVBoxLayout;

class CVmFailureReportDlg : public QDialog {
    Q_OBJECT

public:
    // `failed`: one line per file left as it was (none: no list);
    // `halfDone`: one line per file left half done (none: no list);
    // `ownFiles`: the line for the program's own files, or empty.
    CVmFailureReportDlg(const QStringList& failed, const QStringList& halfDone, const QString& ownFiles,
                        QWidget* owner);
    ~CVmFailureReportDlg() override;

    // What the report says, a line each: each list's heading and files, the
    // line for the program's own files.
    QString GetText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddList(QVBoxLayout* content, UINT heading, const QStringList& lines, const QString& name);
    // Within the screen the report shows on.
    void FitToScreen();

    QStringList m_lines;
};
