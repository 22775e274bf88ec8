// The report at the end of a file command: the files whose work failed, one
// line each with its reason, in a list that scrolls where it is longer than
// the screen allows, and below it the one line for the program's own files
// the command passed over. The report is sized to the screen it shows on, so
// its button is always within reach, however many files it names.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class CVmFailureReportDlg : public QDialog {
    Q_OBJECT

public:
    // `failed`: one line per file (none: no list); `ownFiles`: the line for
    // the program's own files, or empty.
    CVmFailureReportDlg(const QStringList& failed, const QString& ownFiles, QWidget* owner);
    ~CVmFailureReportDlg() override;

    // What the report says, a line each: the heading, the files, the line
    // for the program's own files.
    QString GetText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Within the screen the report shows on.
    void FitToScreen();

    QStringList m_lines;
};
