#pragma once

#include <QChar>
#include <QProcess>
#include <QString>
#include <QStringList>

// The text of a PDF as pdftotext reads it, blanks removed; empty when it cannot be read. The CJK
// font draws 户 and 戶 with one glyph, which pdftotext reads as 戶: the text has 户 there.
inline QString pdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return {};
    QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    text.remove(QLatin1Char(' '));
    text.replace(QChar(0x6236), QChar(0x6237));
    return text;
}
