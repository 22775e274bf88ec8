// The start screen's buttons: each draws its face image (the hot one while
// the mouse is over it) at its top-left corner in the image's own size, with
// its caption in white on it. The theme holds the two faces.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <memory>

class CStartButtonTheme {
public:
    CStartButtonTheme();

    const QImage& GetNormalFace() const { return m_normal; }
    const QImage& GetHotFace() const { return m_hot; }
    QColor GetTextColour() const { return Qt::white; }

private:
    QImage m_normal;
    QImage m_hot;
};

class CStartButton : public QAbstractButton {
    Q_OBJECT

public:
    CStartButton(const QString& caption, std::unique_ptr<CStartButtonTheme> theme, QWidget* parent);
    ~CStartButton() override;

    bool IsHot() const { return m_hot; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::unique_ptr<CStartButtonTheme> m_theme;
    bool m_hot = false;
};
