#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class QImage;
class QLineEdit;
class QWidget;

namespace Client {

// Small routines that many screens share: search patterns, amounts in Chinese capitals, formula
// numbers without their version suffix, skin paths, the company logo, numbering flags, opening
// files and choosing folders.
namespace ClientUtil {

// Base64 with CR LF after every 76 characters; decoding ignores line breaks.
QString encodeBase64Text(const QByteArray &bytes);
QByteArray decodeBase64Text(const QString &text);

// A search key as a LIKE pattern: "*" -> "%", "?" -> "_"; empty -> "%"; a key without
// wildcards matches anywhere ("%key%") unless exact.
QString makeLikePattern(const QString &key, bool exact = false);

// The amount in Chinese capital numerals, each character preceded by a blank
// (1234.56 -> " 壹 仟 贰 佰 叁 拾 肆 元 伍 角 陆 分").
QString moneyToChinese(double amount);

// "PF0001@V002" -> "PF0001"; any other text unchanged.
QString stripVersionSuffix(const QString &number);

// The system's temporary folder with a trailing "/".
QString getTempDir();

// Sets text to the Base64 of the picture (JPEG) when it holds one; otherwise leaves text as it was.
void pictureToBase64(const QImage &picture, QString &text);
// The company logo of the system information ("Icon"); a null image when there is none or it
// does not decode.
QImage loadCompanyLogo();

// Puts text into the box shown from its start: a value longer than the box is told by its first
// characters, as a customer's name is (深圳市宝安区..., not ...有限公司).
void showFromStart(QLineEdit *edit, const QString &text);

// Program folder + skin folder + file name.
QString skinFileName(const QString &fileName);

// The period a query request was sent for, as the report variables 开始日期 and 结束日期
// (yyyy-MM-dd), so that a printout of its rows shows it; empty when the request names no dates.
QVariantMap periodVariables(const QString &request);

// Whether documents of the kind of this function code are numbered by date and day counter.
bool autoNumberChecked(int functionCode);

// Opens the file with its associated program, or with select its folder.
void shellOpen(const QString &path, bool select);

// Lets the user choose a folder, starting at folder (or the last chosen one when it does not
// exist). On true folder is the chosen one with a trailing "/".
bool browseForFolder(QString &folder, QWidget *parent = nullptr);

// Hands the pages of freed memory back to the system. The allocator keeps what a long result
// freed (its rows, the text it came in) for later use, most of it in the middle of the heap
// where it is never returned by itself; called once such a result has gone.
void releaseFreedMemory();

// The allocator's thresholds of the client, set once at its start.
void setAllocatorThresholds();

// While one lives, a heap keeps up to 8 MiB freed at its top instead of giving back at once
// whatever above 128 KiB its top frees. Laying out a report takes and frees a few hundred KiB a
// page at the top of the heap; given back and taken again page after page, it cost two system
// calls, page faults and a flush of every processor's address cache a page, and the preview of
// 2,925 pages took twice as long. When it goes, the heap gives its top back at once again, and
// what the layout freed goes back to the system.
class HeapKeptWhileLaidOut
{
public:
    HeapKeptWhileLaidOut();
    ~HeapKeptWhileLaidOut();
    HeapKeptWhileLaidOut(const HeapKeptWhileLaidOut &) = delete;
    HeapKeptWhileLaidOut &operator=(const HeapKeptWhileLaidOut &) = delete;
};

} // namespace ClientUtil

} // namespace Client
