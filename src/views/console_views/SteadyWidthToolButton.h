#pragma once

#include <QStringList>
#include <QToolButton>

// A tool button whose text changes with its state but whose width does not: it is as
// wide as its widest text needs, so that the buttons beside it stay where they are.
class SteadyWidthToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit SteadyWidthToolButton(QWidget *parent = nullptr);

    // Every text the button shows at one time or another.
    void setTexts(const QStringList &texts);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int textWidth(const QString &text) const;

    QStringList m_texts;
};
