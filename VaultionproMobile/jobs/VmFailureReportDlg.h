// The report at the end of a file command: the files whose work failed, one
// line each with its reason, in a list that scrolls where it is longer than
// the screen allows, those left as they were apart from those left half done
// (finished at their next access), and below it the one line for the program's own files
// the command passed over. The close names the decrypted copies it kept in
// the same form, a list for each reason. The report is sized to the screen it
// shows on, so its button is always within reach, however many files it
// names.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QVBoxLayout;

class CVmFailureReportDlg : public QDialog {
    Q_OBJECT

public:
    // A heading and the files below it, one line each; `name` is the list's
    // object name.
    struct List {
        QString heading;
        QStringList lines;
        QString name;
    };

    // The lists in order, those without lines left out; `ownFiles`: the line
    // for the program's own files, or empty.
    CVmFailureReportDlg(const std::vector<List>& lists, const QString& ownFiles, QWidget* owner);
    ~CVmFailureReportDlg() override;

    // What the report says, a line each: each list's heading and files, the
    // line for the program's own files.
    QString GetText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddList(QVBoxLayout* content, const List& list);
    // Within the screen the report shows on.
    void FitToScreen();

    QStringList m_lines;
};
