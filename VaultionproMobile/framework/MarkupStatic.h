// A static control that shows formatted text (Qt's rich-text markup) with a
// vertical scroll bar when the text needs one, and reports clicks on its
// hyperlinks instead of following them itself.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>

class CMarkupStatic : public QTextBrowser {
    Q_OBJECT

public:
    explicit CMarkupStatic(QWidget* parent = nullptr);
    ~CMarkupStatic() override;

    // Replaces the shown text by the parsed markup and repaints.
    void SetMarkupText(const QString& markup);
    const QString& GetMarkupText() const { return m_markup; }

signals:
    void HyperlinkClicked(const QUrl& url);

private:
    QString m_markup;
};
