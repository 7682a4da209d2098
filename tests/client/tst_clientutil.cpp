/*
 * Checks the client's helper functions by feeding them fixed inputs and comparing results: search
 * patterns, amounts in Chinese capitals, version suffixes, numbering flags, Base64 pictures, skin
 * paths and the folder picker. Most slots are table driven, a _data slot filling rows that its
 * partner fetches by column name. Helpers that depend on settings read them from the shared client
 * state, which is reset before each test and then filled by the test itself. The last two tests
 * watch glibc's heap instead, measuring what stays with the process after memory is freed.
 */
#include "clientapp.h"
#include "clientstate.h"
#include "clientutil.h"
#include "dialogrunner.h"
#include "paramdoc.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace Common;
using namespace Client;

class TestClientUtil : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so values one
    // row puts into the client state, such as AutoNumber or lastDir, do not reach the next.
    void init() { resetClientState(); }

    void likePattern_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("empty") << "" << false << "%";
        // An empty key gives "%" even when an exact match is asked for, so an empty search box
        // matches all text instead of just empty text.
        QTest::newRow("empty exact") << "" << true << "%";
        QTest::newRow("plain key matches anywhere") << "abc" << false << "%abc%";
        QTest::newRow("plain key exact") << "abc" << true << "abc";
        // A key holding a wildcard is not wrapped in percent signs: "a*c" becomes "a%c", not
        // "%a%c%", so it must match the whole value even without the exact flag.
        QTest::newRow("star") << "a*c" << false << "a%c";
        QTest::newRow("question mark") << "a?c" << false << "a_c";
        QTest::newRow("typed percent is a wildcard") << "红%" << false << "红%";
        QTest::newRow("typed underscore is a wildcard") << "P_1" << false << "P_1";
        QTest::newRow("chinese") << "钛白" << false << "%钛白%";
    }

    void likePattern()
    {
        QFETCH(QString, key);
        QFETCH(bool, exact);
        QFETCH(QString, pattern);
        QCOMPARE(ClientUtil::makeLikePattern(key, exact), pattern);
    }

    void moneyInCapitals_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("characters");
        QTest::newRow("1234.56") << 1234.56 << "壹仟贰佰叁拾肆元伍角陆分";
        // Whole yuan amounts end in 整, while 1005.3 below stops at 角 without it.
        QTest::newRow("100") << 100.0 << "壹佰元整";
        QTest::newRow("1000000") << 1000000.0 << "壹佰万元整";
        // The two zero digits inside 1005 collapse into a single 零.
        QTest::newRow("1005.3") << 1005.3 << "壹仟零伍元叁角";
        QTest::newRow("20000.07 keeps zero before jiao") << 20000.07 << "贰万元零角柒分";
        // Below one yuan the 元 part is left out altogether, and zero gives an empty text rather
        // than 零元整.
        QTest::newRow("0.5") << 0.5 << "伍角";
        QTest::newRow("0") << 0.0 << "";
    }

    void moneyInCapitals()
    {
        QFETCH(double, amount);
        QFETCH(QString, characters);
        QString expected;
        // The helper puts a space before each character, so the table stays readable and the
        // spaces are added here: 伍角 is compared as " 伍 角".
        for (const QChar c : characters)
            expected += QLatin1Char(' ') + c;
        QCOMPARE(ClientUtil::moneyToChinese(amount), expected);
    }

    void versionSuffix_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("suffix") << "PF0001@V002"
                                << "PF0001";
        // The suffix is "@V" with three digits at the very end of the number; with two digits, or
        // with text after it, the number comes back as it was.
        QTest::newRow("two digits only") << "PF0001@V02"
                                         << "PF0001@V02";
        QTest::newRow("no suffix") << "PF0001"
                                   << "PF0001";
        QTest::newRow("suffix alone") << "@V001"
                                      << "";
        // A number shorter than the five characters of a suffix must pass through unharmed.
        QTest::newRow("short") << "V1"
                               << "V1";
        QTest::newRow("suffix not at end") << "A@V001B"
                                           << "A@V001B";
    }

    void versionSuffix()
    {
        QFETCH(QString, number);
        QFETCH(QString, stripped);
        QCOMPARE(ClientUtil::stripVersionSuffix(number), stripped);
    }

    // The function code selects one position in the flags text, and several codes may share a
    // position: 100025 and 100018 both read the fourth character.
    void autoNumberFlags_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("function");
        QTest::addColumn<bool>("checked");
        QTest::newRow("receipts on") << true << "1000000000" << 100011 << true;
        QTest::newRow("transfers off") << true << "1000000000" << 100013 << false;
        QTest::newRow("supplier quotes share 4") << true << "0001000000" << 100025 << true;
        QTest::newRow("customer quotes share 4") << true << "0001000000" << 100018 << true;
        QTest::newRow("returns to suppliers share 8") << true << "00000001" << 100023 << true;
        // The flags text may be shorter than the position asked for. All eight flags are on here,
        // yet the code's position lies beyond them, so the answer is false.
        QTest::newRow("receipts beyond eight flags") << true << "11111111" << 100027 << false;
        QTest::newRow("payments at 10") << true << "0000000001" << 100028 << true;
        // Code 100016 does not depend on the flags: it is checked with all flags off and also with
        // none stored.
        QTest::newRow("formulas always") << true << "0000000000" << 100016 << true;
        QTest::newRow("formulas without info") << false << "" << 100016 << true;
        QTest::newRow("no flags stored") << false << "" << 100021 << false;
        QTest::newRow("unknown code") << true << "1111111111" << 100005 << false;
    }

    void autoNumberFlags()
    {
        QFETCH(bool, stored);
        QFETCH(QString, flags);
        QFETCH(int, function);
        QFETCH(bool, checked);
        // Rows with stored set to false leave the parameter unset, which is a different case from
        // a text of zeros.
        if (stored)
            ParamDoc::setParam(clientState().sysInfo, "AutoNumber", flags);
        QCOMPARE(ClientUtil::autoNumberChecked(function), checked);
    }

    void base64TextBreaksLinesAndReadsThemBack()
    {
        QByteArray bytes(200, '\0');
        // The conversion to char keeps the low eight bits, so the values wrap past 255 (37 * 7 =
        // 259 gives 3). The 200 bytes are all different and include zero and values above 127.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const QString text = ClientUtil::encodeBase64Text(bytes);
        // 200 bytes make 67 groups of four characters, 268 in all: three full lines of 76 and a
        // last one of 40.
        const QStringList lines = text.split("\r\n");
        QCOMPARE(lines.size(), 4); // 268 characters
        QCOMPARE(lines.first().size(), 76);
        QVERIFY(!text.endsWith("\r\n"));
        QCOMPARE(ClientUtil::decodeBase64Text(text), bytes);
    }

    void companyLogoFromSystemInformation()
    {
        QCOMPARE(ClientUtil::loadCompanyLogo().isNull(), true);
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QString icon;
        ClientUtil::pictureToBase64(picture, icon);
        QVERIFY(!icon.isEmpty());
        ParamDoc::setParam(clientState().sysInfo, "Icon", icon);
        QCOMPARE(ClientUtil::loadCompanyLogo().size(), QSize(8, 6));

        // The logo is read from the system information at each call: a value that yields no
        // picture gives a null image, not the 8 by 6 one loaded before.
        ParamDoc::setParam(clientState().sysInfo, "Icon", "bm90IGEgcGljdHVyZQ==");
        QVERIFY(ClientUtil::loadCompanyLogo().isNull());

        // A null picture leaves the output text untouched, so a caller's earlier value survives.
        QString kept = "earlier";
        ClientUtil::pictureToBase64(QImage(), kept);
        QCOMPARE(kept, QString("earlier"));
    }

    void skinFileBesideTheProgram()
    {
        clientState().exeName = "/opt/tintora/palvora";
        clientState().skinPath = "skins\\blue\\";
        // The program's own name is cut from the path and the backslashes of the skin path become
        // slashes before the file name is added.
        QCOMPARE(ClientUtil::skinFileName("bgline.bmp"),
                 QString("/opt/tintora/skins/blue/bgline.bmp"));
    }

    // A folder that no longer exists opens at the folder chosen last; the choice gets a "/".
    void folderPickerStartsAtLastFolder()
    {
        QTemporaryDir dir;
        QStringList starts;
        QString caption;
        // The handler stands in for the folder dialog and records what it was asked. It refers to
        // local variables, so the previous handler is put back at the end.
        auto previous = DialogRunner::setFolderHandler(
            [&](QWidget *, const QString &title, const QString &start) {
                starts.append(start);
                caption = title;
                // The first call picks the temporary folder; later calls return an empty path,
                // which counts as cancelling.
                return starts.size() == 1 ? dir.path() : QString();
            });
        QString folder = "/no/such/folder";
        QVERIFY(ClientUtil::browseForFolder(folder));
        QCOMPARE(folder, dir.path() + "/");
        QCOMPARE(clientState().lastDir, dir.path() + "/");
        QCOMPARE(caption, QString("选择文件夹"));

        folder = "/no/such/folder";
        QVERIFY(!ClientUtil::browseForFolder(folder)); // cancelled
        QCOMPARE(starts.last(), dir.path() + "/");
        // Even when cancelled, the argument has been replaced by the folder the picker started at.
        QCOMPARE(folder, dir.path() + "/");
        DialogRunner::setFolderHandler(previous);
    }

    // A report's layout frees a few hundred KiB at the heap's top a page: that top stays while
    // the report is laid out, and goes back to the system once it is done.
    void heapTopKeptWhileLaidOutOnly()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("the allocator's thresholds are glibc's malloc's (AddressSanitizer brings its own)");
#else
        ClientUtil::setAllocatorThresholds();
        constexpr qsizetype Freed = 2 * 1024 * 1024;
        // Takes and frees one 2 MiB block, then reads keepcost, the releasable space at the heap's
        // top. It reaches 2 MiB only if the block came from the heap itself and the top was not
        // trimmed when it was freed.
        const auto freedTop = [] {
            QByteArray(Freed, 'x').clear();
            return qsizetype(mallinfo2().keepcost);
        };
        {
            // The object's lifetime is the period of keeping, so the braces around it decide when
            // the heap's top may go.
            const ClientUtil::HeapKeptWhileLaidOut kept;
            QVERIFY(freedTop() >= Freed);
        }
        // Nothing is allocated between the end of that scope and this check, so ending the scope
        // must itself bring the top below 512 KiB. The next line checks that a new block is not
        // kept either.
        QVERIFY(qsizetype(mallinfo2().keepcost) < Freed / 4);
        QVERIFY(freedTop() < Freed / 4);
#endif
    }

    // Values made by a reading thread in a heap of its own and freed by the main thread (a long
    // answer's rows when its screen closes) go back to the system, though the reading thread is
    // gone.
    void threadHeapGivenBackOnceFreed()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("the allocator's thresholds are glibc's malloc's (AddressSanitizer brings its own)");
#else
        ClientUtil::setAllocatorThresholds();
        std::vector<QByteArray> values(200000); // about 12 MiB of small blocks
        std::thread reader([&values] {
            for (QByteArray &value : values)
                value = QByteArray(40, 'x');
        });
        reader.join();
        // The lowest and highest data addresses bound the region to measure. They are kept as
        // plain numbers because the blocks are freed before the second measurement.
        const auto [first, last] = std::minmax_element(
            values.begin(), values.end(), [](const QByteArray &a, const QByteArray &b) {
                return a.constData() < b.constData();
            });
        const auto heapStart = quintptr(first->constData());
        const auto heapEnd = quintptr(last->constData()) + last->size();
        const int held = residentPages(heapStart, heapEnd);
        // Guards the final comparison: without a large resident region at the start, a small
        // remainder would prove nothing.
        QVERIFY(held > 2000);
        values.clear();
        ClientUtil::releaseFreedMemory();
        const int kept = residentPages(heapStart, heapEnd);
        // A failed measurement is -1, which would pass the next comparison unnoticed.
        QVERIFY(kept >= 0);
        QCOMPARE_LT(kept, held / 20);
#endif
    }

private:
    // How many pages from the one of start to the one of end are resident; -1 on failure.
    static int residentPages(quintptr start, quintptr end)
    {
        const quintptr page = sysconf(_SC_PAGESIZE);
        // mincore needs an address on a page boundary. The mask works because page sizes are
        // powers of two: with 4096, 0x1234 becomes 0x1000.
        start &= ~(page - 1);
        // mincore writes one byte per page begun, so the count must not be rounded down: 0x2010
        // bytes at a page size of 0x1000 give room for 3. An exact multiple leaves one spare
        // entry, which stays zero.
        std::vector<unsigned char> pages((end - start + page) / page);
        if (mincore(reinterpret_cast<void *>(start), end - start, pages.data()) != 0)
            return -1;
        // The lowest bit alone tells whether a page is resident; the other bits carry no defined
        // meaning.
        return int(
            std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
    }
};

QTEST_MAIN(TestClientUtil)

#include "tst_clientutil.moc"
