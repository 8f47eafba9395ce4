// The document: holds no data, only the window title rule.
#pragma once

#include <QObject>
#include <QString>

class CTovelPackDoc : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The untitled name "无标题" shows as "Morvane"; every other title as given.
    void SetTitle(const QString& title);
    const QString& GetTitle() const { return m_strTitle; }
    // A fresh untitled document.
    void OnNewDocument() { SetTitle(QStringLiteral("无标题")); }

signals:
    void TitleChanged(const QString& title);

private:
    QString m_strTitle;
};
