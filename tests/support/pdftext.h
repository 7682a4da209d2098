#pragma once

#include <QChar>
#include <QProcess>
#include <QString>
#include <QStringList>

// The text of a PDF as pdftotext reads it, blanks removed; empty when it cannot be read.
inline QString pdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return {};
    QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    text.remove(QLatin1Char(' '));
    return text;
}
