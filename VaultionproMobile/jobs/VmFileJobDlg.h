// The progress display of a running file job: the number of files done and
// the name of the one being worked on. It only listens (the job connects its
// reports to ShowFile), offers no
// cancel (the job cannot be stopped half-way through a file) and cannot be
// closed by the user; the job closes it when it ends.
#pragma once

#include <QDialog>

class QLabel;

class CVmFileJobDlg : public QDialog {
    Q_OBJECT

public:
    explicit CVmFileJobDlg(QWidget* window);
    ~CVmFileJobDlg() override;

    // Closing by the job itself.
    void Finish();

    QString GetCountText() const;
    QString GetNameText() const;

public slots:
    // The files done so far and the next one's name.
    void ShowFile(unsigned filesDone, const QString& name);
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_count = nullptr;
    QLabel* m_name = nullptr;
    bool m_finishing = false;
};
