#include "clientutil.h"

#include "clientapp.h"
#include "clientstate.h"
#include "datetext.h"
#include "dialogrunner.h"
#include "moneytext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "registerfields.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QUrl>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Common;
using namespace Report;

namespace Client {

namespace ClientUtil {

QString encodeBase64Text(const QByteArray &bytes)
{
    const QByteArray base64 = bytes.toBase64();
    QString text;
    text.reserve(base64.size() + base64.size() / 38);
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        if (i > 0)
            text += QStringLiteral("\r\n");
        text += QString::fromLatin1(base64.mid(i, 76));
    }
    return text;
}

QByteArray decodeBase64Text(const QString &text)
{
    QByteArray compact = text.toLatin1();
    compact.replace("\r", "").replace("\n", "");
    return QByteArray::fromBase64(compact);
}

QVariantMap periodVariables(const QString &request)
{
    QVariantMap period;
    for (const QString &name : {QStringLiteral("开始日期"), QStringLiteral("结束日期")}) {
        bool ok = false;
        const QDate date = DateText::parseDate(ParamDoc::getParam(request, name), &ok);
        if (ok)
            period.insert(name, DateText::dateText(date));
    }
    return period;
}

QString makeLikePattern(const QString &key, bool exact)
{
    QString pattern = key;
    pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
    pattern.replace(QLatin1Char('?'), QLatin1Char('_'));
    if (pattern.isEmpty())
        return QStringLiteral("%");
    if (!exact && !pattern.contains(QLatin1Char('%')) && !pattern.contains(QLatin1Char('_')))
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    return pattern;
}

QString moneyToChinese(double amount)
{
    return ::moneyToChinese(amount);
}

QString stripVersionSuffix(const QString &number)
{
    return ::stripVersionSuffix(number);
}

QString getTempDir()
{
    return QDir::tempPath() + QLatin1Char('/');
}

void pictureToBase64(const QImage &picture, QString &text)
{
    if (picture.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.save(&buffer, "JPEG"))
        text = encodeBase64Text(bytes);
}

QImage loadCompanyLogo()
{
    QImage image;
    const QString icon = ParamDoc::getParam(clientState().sysInfo, Registers::Company::Logo);
    if (icon.isEmpty())
        return image;
    const QByteArray bytes = decodeBase64Text(icon);
    if (!bytes.isEmpty() && !image.loadFromData(bytes))
        image = QImage();
    return image;
}

void showFromStart(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

QString skinFileName(const QString &fileName)
{
    QString skin = clientState().skinPath;
    skin.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return ClientApp::programDir() + skin + fileName;
}

bool autoNumberChecked(int functionCode)
{
    struct Kind
    {
        int functionCode;
        int position; // 1-based in the flags text
    };
    static const Kind Kinds[] = {
        {Protocol::Function::PurchaseReceipts, 1},
        {Protocol::Function::StockTransfers, 2},
        {Protocol::Function::StockWriteOffs, 3},
        {Protocol::Function::CustomerQuotes, 4},
        {Protocol::Function::SupplierQuotes, 4},
        {Protocol::Function::Production, 5},
        {Protocol::Function::ProductionWriteOffs, 6},
        {Protocol::Function::Deliveries, 7},
        {Protocol::Function::CustomerReturns, 8},
        {Protocol::Function::SupplierReturns, 8},
        {Protocol::Function::CustomerReceipts, 9},
        {Protocol::Function::SupplierPayments, 10},
    };
    if (functionCode == Protocol::Function::Formulas)
        return true;
    QString flags = QStringLiteral("0000000000");
    const QString &sysInfo = clientState().sysInfo;
    if (ParamDoc::hasParam(sysInfo, Registers::Option::AutoNumber))
        flags = ParamDoc::getParam(sysInfo, Registers::Option::AutoNumber);
    for (const Kind &kind : Kinds) {
        if (kind.functionCode == functionCode)
            return kind.position <= flags.size() && flags.at(kind.position - 1) == QLatin1Char('1');
    }
    return false;
}

void shellOpen(const QString &path, bool select)
{
    const QFileInfo info(path);
    const QString target = select ? info.absolutePath() : info.absoluteFilePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

bool browseForFolder(QString &folder, QWidget *parent)
{
    if (!QFileInfo(folder).isDir())
        folder = clientState().lastDir;
    QString chosen = DialogRunner::chooseFolder(parent, QStringLiteral("选择文件夹"), folder);
    if (chosen.isEmpty())
        return false;
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    folder = chosen;
    clientState().lastDir = chosen;
    return true;
}

namespace {

// A freed heap top above this goes back to the system at once.
constexpr int TrimBytes = 128 * 1024;
// What a heap keeps at its top while a long layout runs.
constexpr int KeptTopBytes = 8 * 1024 * 1024;

} // namespace

void setAllocatorThresholds()
{
#ifdef __GLIBC__
    // Fixed thresholds: a long answer's text gets a mapping of its own that goes back to the
    // system when it is freed, and a freed heap top goes back at once, the heaps of the threads
    // that read a long answer's rows among them. (glibc raises both after the first long answer,
    // and a thread's heap then keeps the rows it read after they are gone.) Blocks up to 4 MiB
    // come from the heaps: with a mapping for each block from 128 KiB on, the client kept 16 %
    // more after the screen of 66,000 stock rows closed than before it opened, with 4 MiB 10 %.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, TrimBytes);
    // No extra room kept at a heap's top when it is trimmed: each thread that read a part of a
    // long answer leaves a heap of its own, which malloc_trim() does not trim, and kept 128 KiB
    // of room at its top for good (0.65 MiB of seven readers' heaps).
    mallopt(M_TOP_PAD, 0);
    // Small blocks are merged with their free neighbours when they are freed, not kept apart in
    // fast bins: a long answer's values are made by its reading threads, each in a heap of its
    // own, and freed by the main thread when the screen closes. Kept apart, they were merged into
    // those heaps' tops only by malloc_trim(), which does not give a thread's heap top back: the
    // closed stock query screen left 3 to 6 MiB in seven readers' heaps. Merged as they are
    // freed, a heap top gives itself back as it grows past the trim threshold.
    mallopt(M_MXFAST, 0);
#endif
}

HeapKeptWhileLaidOut::HeapKeptWhileLaidOut()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, KeptTopBytes);
#endif
}

HeapKeptWhileLaidOut::~HeapKeptWhileLaidOut()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, TrimBytes);
#endif
    releaseFreedMemory();
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace ClientUtil

} // namespace Client
