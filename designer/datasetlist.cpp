/*
 * Finds, reads and checks the list of dataset names kept in a text file next to a program. A
 * caller gets the path from pathFor and hands it to load, which goes through readLines and decode,
 * writes the default names when there are no lines, and checks each line with isValidName. The
 * result is all or nothing: one bad line refuses the whole list and leaves the caller's names as
 * they were.
 */
#include "datasetlist.h"

#include "textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Common;

namespace Designer {

namespace DatasetList {

QString pathFor(const QString &programFile)
{
    const QFileInfo info(programFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
           + QStringLiteral(".txt");
}

bool isValidName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A digit may follow but not lead: "a1" passes, "1a" does not.
        const bool ok = c.isLetter() || c == QLatin1Char('_') || (i > 0 && c.isDigit());
        if (!ok)
            return false;
    }
    return true;
}

namespace {

// Lists written by hand may be UTF-8 (with or without a byte order mark) or in the ANSI code page.
QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Stateless makes a sequence cut off at the end of the bytes an error too, so such text is
    // read in the ANSI code page instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? TextCodec::fromAnsi(bytes) : text;
}

bool readLines(const QString &path, QStringList *lines, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取数据集列表“%1”：%2").arg(path, f.errorString());
        return false;
    }
    QString text = decode(f.readAll());
    if (text.isEmpty())
        return true;
    // A last line break ends the last line; it does not start an empty one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (QString line : text.split(QLatin1Char('\n'))) {
        // A file with CR LF line ends leaves a CR on each piece; without this step the name would
        // be refused.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines->append(line);
    }
    return true;
}

} // namespace

bool load(const QString &path, QStringList *names, QString *error)
{
    // readLines needs somewhere to put its message, while error may be null here.
    QString message;
    QStringList lines;
    if (!readLines(path, &lines, &message)) {
        if (error)
            *error = message;
        return false;
    }
    if (lines.isEmpty()) {
        lines = {QStringLiteral("userdata"), QStringLiteral("masterdata")};
        QSaveFile f(path);
        const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
            if (error)
                *error = QStringLiteral("无法写入数据集列表“%1”：%2").arg(path, f.errorString());
            return false;
        }
    }
    QStringList accepted;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &name = lines.at(i);
        QString problem;
        if (!isValidName(name))
            problem = QStringLiteral("数据集名称“%1”无效（第 %2 行）");
        else if (accepted.contains(name, Qt::CaseInsensitive))
            problem = QStringLiteral("数据集名称“%1”重复（第 %2 行）");
        if (!problem.isEmpty()) {
            if (error)
                *error = problem.arg(name).arg(i + 1) + QStringLiteral("：") + path;
            return false;
        }
        accepted.append(name);
    }
    *names = accepted;
    return true;
}

} // namespace DatasetList

} // namespace Designer
