/*
 * Tests the report designer from its start beside a dataset list to editing, saving and previewing
 * a template. Tests that need a template write kTemplate to a temporary directory, open it with
 * start(), act on the window much as a user would, and check the document, the property table or
 * the saved file. Objects are addressed by page, band and object index, so {0, 1, 0} is MemoNo in
 * kTemplate. The property table gets new editors after an edit, so tests let queued events and
 * deferred deletions run before they look one up again. The directory behind start() is shared;
 * tests that need their own dataset list make their own directory.
 */
#include "datasetlist.h"
#include "designerwindow.h"
#include "pageview.h"
#include "propertytable.h"
#include "qtdialogs.h"
#include "requirement.h"
#include "startup.h"
#include "testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Report;
using namespace Designer;

namespace {

// A template with what the designer does not know: a dialog page, an unknown object in a band,
// an unknown element under the page and attributes no property shows.
const char kTemplate[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.1.5" ScriptText.Text="begin&#13;&#10;end." EngineOptions.DoublePass="True">
  <Datasets>
    <item DataSet="masterdata" DataSetName="masterdata"/>
  </Datasets>
  <Variables>
    <item Name=" 公司"/>
  </Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" Frame.Typ="0" MirrorMode="[]">
    <TfrxPageHeader Name="PageHeader1" Height="60" Left="0" Top="20" Width="718.11">
      <TfrxMemoView Name="MemoTitle" Left="10" Top="5" Width="200" Height="30" Font.Name="宋体" Font.Height="-21" Highlight.Font.Color="255" Highlight.Condition="" Text="标题"/>
      <TfrxBarCodeView Name="BarCode1" Left="300" Top="5" Width="100" Height="40" BarType="bcCode128" Expression="&lt;masterdata.&quot;编号&quot;&gt;"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Height="30" Left="0" Top="120" Width="718.11" DataSet="masterdata" DataSetName="masterdata" RowCount="0">
      <TfrxMemoView Name="MemoNo" Left="0" Top="2" Width="240" Height="20" Text="[masterdata.&quot;编号&quot;]"/>
      <TfrxLineView Name="Line1" Left="0" Top="25" Width="300" Height="0" Frame.Typ="4"/>
    </TfrxMasterData>
    <TfrxCrossView Name="Cross1" Left="0" Top="200" Width="100" Height="50"/>
  </TfrxReportPage>
  <TfrxDialogPage Name="DialogPage1" Height="200" Width="300">
    <TfrxButtonControl Name="Button1" Left="10" Top="10" Caption="确定" ModalResult="1"/>
  </TfrxDialogPage>
</TfrxReport>
)";

// Reads a saved template back as a bare tree, without going through the designer. A file that
// cannot be opened or parsed only gives a warning here; the caller's comparison with the expected
// tree is what fails the test.
XmlNode readTree(const QString &path)
{
    QFile f(path);
    XmlNode root;
    QString error;
    // The order matters: parse() runs only when the file is open, so after a failed open the
    // warning carries an empty error text.
    if (!f.open(QIODevice::ReadOnly) || !XmlTree::parse(f.readAll(), &root, &error))
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(error));
    return root;
}

// Searches depth first and returns the first element whose Name attribute matches, or null when
// there is none. The pointer leads into the tree of parent, so callers can change the expected
// tree in place; it must not be used after the list holding that element has changed.
XmlNode *child(XmlNode &parent, const QString &name)
{
    for (XmlNode &c : parent.children) {
        if (c.attribute(QStringLiteral("Name")) == name)
            return &c;
        if (XmlNode *found = child(c, name))
            return found;
    }
    return nullptr;
}

// Types into a property's line edit and confirms with Enter, as a user does.
void typeProperty(PropertyTable *table, const QString &key, const QString &text)
{
    // Editors are found by object name, which is the attribute's name in the template, such as
    // "Text" or "LeftMargin".
    auto *edit = table->findChild<QLineEdit *>(key);
    QVERIFY2(edit, qPrintable(key));
    edit->setFocus();
    // With everything selected, the insert below replaces the old value instead of adding to it.
    edit->selectAll();
    edit->insert(text); // typing; keyClicks takes Latin-1 only
    QTest::keyClick(edit, Qt::Key_Return);
    // The table is filled again after the edit; its old editors go away.
    QCoreApplication::processEvents();
    // processEvents() does not by itself carry out a deleteLater() made at the same event loop
    // level, so these deletions are sent explicitly. Otherwise a later findChild() with the same
    // key could still return an old editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls each one once for every
// row that the slot of the same name ending in _data adds. Fixtures are not rebuilt between rows:
// this one object, with its directory, serves the whole run.
class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each of its rows; when the check fails, Qt Test does not
    // execute that test.
    void init() { QVERIFY(m_dir.isValid()); }

    void listBesideProgram_data();
    void listBesideProgram();
    void datasetList_data();
    void datasetList();
    void programStart_data();
    void programStart();
    void startWithoutTemplate_data();
    void startWithoutTemplate();
    void dialogsSpeakChinese();
    void editKeepsUnknownElements();
    void mouseMovesAndResizes_data();
    void mouseMovesAndResizes();
    void keysMoveAndResize_data();
    void keysMoveAndResize();
    void refusedPropertyValues_data();
    void refusedPropertyValues();
    void tabWalksTheProperties_data();
    void tabWalksTheProperties();
    void clickOnThePageTakesTheKeyboard();
    void frameSidesKeepTheOthers_data();
    void frameSidesKeepTheOthers();
    void pageSetup();
    void higherBandPushesBandsBelow();
    void addedBandsBindDatasets();
    void previewWithoutData_data();
    void previewWithoutData();
    void screenshot();

private:
    // Lives as long as the test object, so the _data functions can already build paths in it.
    // Files stay between tests: t.fr3 is written anew by each test that uses it, while the
    // layoro.txt made by the first start is found again by later ones.
    QTemporaryDir m_dir;

    // Starts the designer with the dataset list in m_dir and the given arguments, where the first
    // may be a template to open. On failure it prints the reason and returns null. The caller owns
    // the window, so it closes with the test's scope, also when a check returns early.
    std::unique_ptr<DesignerWindow> start(const QStringList &args = {})
    {
        QString error;
        auto window
            = startDesigner(m_dir.filePath(QStringLiteral("layoro.txt")), args, &error, nullptr);
        // No place is passed for a warning above, so tests that check the warning call
        // startDesigner() themselves.
        if (!window)
            qWarning("%s", qPrintable(error));
        return window;
    }
};

// The list takes the program's path with .txt as its extension: .exe is replaced, and a name
// without extension gets .txt added. The dot in the folder v7.5 must not count as the start of an
// extension, or the path would be cut inside the folder name.
void TestDesigner::listBesideProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("list");
    QTest::newRow("no extension") << "/opt/tintora/layoro"
                                  << "/opt/tintora/layoro.txt";
    QTest::newRow("extension") << "/opt/tintora/Layoro.exe"
                               << "/opt/tintora/Layoro.txt";
    QTest::newRow("dotted folder") << "/opt/v7.5/layoro"
                                   << "/opt/v7.5/layoro.txt";
}

void TestDesigner::listBesideProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, list);
    QCOMPARE(DatasetList::pathFor(program), list);
}

// Rows with names in offered must start; rows with an empty list must be refused with an error
// containing errorNames. For refused rows fileAfter is only a filler, because the test returns
// before comparing it.
void TestDesigner::datasetList_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("offered"); // empty: the start fails
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::addColumn<QString>("errorNames");

    const QStringList two = {QStringLiteral("userdata"), QStringLiteral("masterdata")};
    // What a start is expected to write when the list is missing or empty: the two default names,
    // one on each line, with a line feed after the last.
    const QByteArray twoLines("userdata\nmasterdata\n");
    QTest::newRow("first start") << false << QByteArray() << two << twoLines << QString();
    QTest::newRow("empty file") << true << QByteArray() << two << twoLines << QString();
    QTest::newRow("third name") << true << QByteArray("userdata\r\nmasterdata\r\n产品_2\r\n")
                                << QStringList{QStringLiteral("userdata"),
                                               QStringLiteral("masterdata"),
                                               QStringLiteral("产品_2")}
                                << QByteArray("userdata\r\nmasterdata\r\n产品_2\r\n") << QString();
    // The mark must not become part of the first name, which is still offered as plain userdata,
    // and the file keeps its mark because a list that could be read is not written again.
    QTest::newRow("byte order mark")
        << true << QByteArray("\xEF\xBB\xBFuserdata\nmasterdata\n") << two
        << QByteArray("\xEF\xBB\xBFuserdata\nmasterdata\n") << QString();
    // The second line is not valid UTF-8 and must still be read as 产品. The file keeps its bytes;
    // it is not converted to UTF-8.
    QTest::newRow("ANSI code page")
        << true << QByteArray("userdata\n\xB2\xFA\xC6\xB7\n")
        << QStringList{QStringLiteral("userdata"), QStringLiteral("产品")}
        << QByteArray("userdata\n\xB2\xFA\xC6\xB7\n") << QString();
    QTest::newRow("empty line") << true << QByteArray("userdata\n\nmasterdata\n") << QStringList()
                                << QByteArray() << QStringLiteral("第 2 行");
    QTest::newRow("blank inside") << true << QByteArray("user data\n") << QStringList()
                                  << QByteArray() << QStringLiteral("user data");
    // The blank is not trimmed away: the name is refused, and the error shows it with the blank
    // still in place.
    QTest::newRow("trailing blank") << true << QByteArray("userdata \n") << QStringList()
                                    << QByteArray() << QStringLiteral("userdata ");
    QTest::newRow("digit first") << true << QByteArray("1data\n") << QStringList() << QByteArray()
                                 << QStringLiteral("1data");
    QTest::newRow("punctuation") << true << QByteArray("master-data\n") << QStringList()
                                 << QByteArray() << QStringLiteral("master-data");
    // Names are compared without regard to case, so UserData on the third line repeats userdata on
    // the first.
    QTest::newRow("repeated, other case")
        << true << QByteArray("userdata\nmasterdata\nUserData\n") << QStringList() << QByteArray()
        << QStringLiteral("重复");
}

// Starts the designer on a list with the row's content. A good list must leave the expected bytes
// on disk and appear in a data band's combo box; a bad one must give no window and an error that
// tells the user what to correct.
void TestDesigner::datasetList()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, offered);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QString, errorNames);

    // A directory of its own for each row, because m_dir may already hold a list from an earlier
    // start and the first row needs none.
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("layoro.txt"));
    if (exists)
        TestFiles::writeIn(dir, QStringLiteral("layoro.txt"), content);

    QString error;
    auto window = startDesigner(list, {}, &error, nullptr);
    // An empty offered list marks the rows that must fail, so the checks on file and combo box
    // below run only for lists that are accepted.
    if (offered.isEmpty()) {
        QVERIFY(!window);
        QVERIFY2(error.contains(errorNames), qPrintable(error));
        // Looks through all top-level widgets, shown or hidden, so a window that was built and
        // then left behind by a failed start would be noticed too.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<DesignerWindow *>(w));
        QVERIFY(!QFile::exists(list) || exists);
        return;
    }
    QVERIFY2(window, qPrintable(error));
    QFile f(list);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), fileAfter);

    // A data band offers exactly the listed datasets (and "none").
    window->addBand(ReportBand::MasterData);
    auto *combo = window->propertyTable()->findChild<QComboBox *>(QStringLiteral("DataSet"));
    QVERIFY(combo);
    QStringList items;
    // Starts at 1 because entry 0 is the empty choice for no dataset, checked separately below.
    // The names must come in the order of the file.
    for (int i = 1; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    QCOMPARE(combo->itemText(0), QString());
    QCOMPARE(items, offered);
}

void TestDesigner::programStart_data()
{
    QTest::addColumn<QByteArray>("list"); // empty: no list file
    QTest::addColumn<QString>("expect");  // what the list file or the error output shows

    QTest::newRow("first start") << QByteArray() << "userdata\nmasterdata\n";
    QTest::newRow("repeated name") << QByteArray("userdata\nuserdata\n") << "重复";
}

// Runs the built program itself in a process of its own, which covers what the other tests pass by
// when they call startDesigner(): finding the list from the program's own path and reporting a bad
// list on the error output.
void TestDesigner::programStart()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, expect);

    const QString bin = qEnvironmentVariable("TINTORA_BIN_DIR");
    // The program is found through the environment; without the variable there is nothing to run.
    TINTORA_REQUIRE(!bin.isEmpty(), "TINTORA_BIN_DIR");
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("layoro"));
    // The program looks for its list beside itself, so it is copied into the empty directory.
    // There the first start finds no list, and the one it writes lands where the test can read it.
    QVERIFY(QFile::copy(bin + QStringLiteral("/layoro"), program));
    const QString listPath = dir.filePath(QStringLiteral("layoro.txt"));
    if (!list.isEmpty())
        TestFiles::writeIn(dir, QStringLiteral("layoro.txt"), list);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program open its window or error box on a machine without a
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    // The designer (or the error box) waits for the user; what matters comes before it.
    QString seen;
    // Polls because the program does not end by itself. At most 200 rounds of 50 ms, about 10
    // seconds, pass before the test gives up; normally the loop ends as soon as the expected text
    // is seen.
    for (int i = 0; i < 200 && !seen.contains(expect); ++i) {
        process.waitForReadyRead(50);
        seen += QString::fromUtf8(process.readAllStandardError());
        QFile f(listPath);
        // Only the row without a list looks at the file, and there its content replaces what was
        // read from the error output. With a list given, the error output alone counts, since the
        // test wrote that file itself.
        if (list.isEmpty() && f.open(QIODevice::ReadOnly))
            seen = QString::fromUtf8(f.readAll());
    }
    // The outcome is already in seen, so the waiting program is ended by force. waitForFinished()
    // then makes sure it is gone before the temporary directory is removed.
    process.kill();
    process.waitForFinished();
    QVERIFY2(seen.contains(expect), qPrintable(seen));
}

// Both rows must end in the same state: one empty page 210 wide, no path and no changes. A path
// that does not exist is therefore neither an error nor a warning, and is not kept as the
// document's path.
void TestDesigner::startWithoutTemplate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no parameter") << QStringList();
    QTest::newRow("missing file") << QStringList{m_dir.filePath(QStringLiteral("nothing.fr3"))};
}

void TestDesigner::startWithoutTemplate()
{
    QFETCH(QStringList, args);
    QString error;
    QString warning;
    auto window
        = startDesigner(m_dir.filePath(QStringLiteral("layoro.txt")), args, &error, &warning);
    QVERIFY(window);
    QCOMPARE(warning, QString());
    const ReportTemplate &report = window->document()->report();
    QCOMPARE(report.pages().size(), 1);
    QVERIFY(report.pages().first().bands.isEmpty());
    QCOMPARE(report.pages().first().paperWidth, 210.0);
    QVERIFY(window->document()->path().isEmpty());
    QVERIFY(!window->document()->isModified());
    // The tree shows the single page as its only top-level entry.
    QCOMPARE(window->tree()->topLevelItemCount(), 1);
    // The missing file is not created by merely starting.
    if (!args.isEmpty())
        QVERIFY(!QFile::exists(args.first()));
}

// The window is started first because the start sets up the language; the message box made after
// it then gets its button texts in Chinese.
void TestDesigner::dialogsSpeakChinese()
{
    // Qt's own dialogs (the question on closing a changed report, file, font and colour
    // dialogs, the preview) speak the program's language.
    auto window = start();
    QVERIFY(window);
    // The box is never shown. Creating its standard buttons is enough to have their texts looked
    // up.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    // Sizes and dates in the file dialogs are Chinese, whatever the machine's locale.
    QCOMPARE(QtDialogs::fileDetails(m_dir.filePath(QStringLiteral("日期.fr3")),
                                    QDateTime(QDate(2026, 12, 7), QTime(8, 30))),
             QStringList({"0 字节", "2026/12/7 08:30"}));
}

// Makes the same two changes twice, once through the window and once by hand on a tree parsed from
// kTemplate, and compares the trees as a whole. Anything the designer dropped or altered on the
// way, such as the dialog page, Cross1 or the Highlight attributes, shows as a difference.
void TestDesigner::editKeepsUnknownElements()
{
    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("单据.fr3"), kTemplate);
    XmlNode expected;
    QVERIFY(XmlTree::parse(kTemplate, &expected, nullptr));

    auto window = start({path});
    QVERIFY(window);
    DesignDocument *doc = window->document();
    QVERIFY(!doc->report().unknownElements().isEmpty());

    // Edit the memo's text through its property, as a user does.
    window->select({0, 0, 0});
    typeProperty(window->propertyTable(), QStringLiteral("Text"), QStringLiteral("入库单"));
    child(expected, QStringLiteral("MemoTitle"))
        ->setAttribute(QStringLiteral("Text"), QStringLiteral("入库单"));
    // Delete the line of the data band.
    window->select({0, 1, 1});
    window->deleteSelection();
    XmlNode *band = child(expected, QStringLiteral("MasterData1"));
    band->children.removeAt(1);
    QVERIFY(doc->isModified());

    // Saves without asking for a name because the document was opened from path; the file written
    // over is the one read back below.
    QVERIFY(window->save());
    QVERIFY(!doc->isModified());
    QCOMPARE(readTree(path), expected);

    // Saved and opened again it reads the same.
    auto again = start({path});
    QCOMPARE(again->document()->tree(), expected);
    ReportTemplate reread = again->document()->report();
    QCOMPARE(reread.findObject(QStringLiteral("MemoTitle"))->text, QStringLiteral("入库单"));
}

// Each row gives the grip, the drag and the rectangle expected within the band named last. When
// resizing, the edges away from the grip stay: dragging the left edge by 40 gives left 40 and
// width 200, so the right edge remains at 240.
void TestDesigner::mouseMovesAndResizes_data()
{
    QTest::addColumn<QString>("grip"); // where the drag starts
    QTest::addColumn<QPoint>("drag");  // pixels at zoom 100 %
    QTest::addColumn<QRectF>("result");
    QTest::addColumn<QString>("band");

    // MemoNo sits at 0,2 size 240x20 in its band.
    QTest::newRow("move") << "centre" << QPoint(30, 12) << QRectF(30, 14, 240, 20) << "MasterData1";
    QTest::newRow("resize corner")
        << "bottomRight" << QPoint(20, 10) << QRectF(0, 2, 260, 30) << "MasterData1";
    QTest::newRow("resize left") << "left" << QPoint(40, 0) << QRectF(40, 2, 200, 20)
                                 << "MasterData1";
    // The bottom edge lies at 2 + 20 = 22. Dragging the top down by 50 would pass it, so the top
    // stops at 20 and leaves a height of 2 instead of turning the rectangle over.
    QTest::newRow("not below nothing")
        << "top" << QPoint(0, 50) << QRectF(0, 20, 240, 2) << "MasterData1";
    // The page header lies 100 units above the data band (top 20 against 120).
    QTest::newRow("into the band above")
        << "centre" << QPoint(0, -90) << QRectF(0, 12, 240, 20) << "PageHeader1";
}

// Drags MemoNo with a real press, move and release on the page view, then checks its rectangle,
// the band it ended up in and whether selection and property table followed it.
void TestDesigner::mouseMovesAndResizes()
{
    QFETCH(QString, grip);
    QFETCH(QPoint, drag);
    QFETCH(QRectF, result);

    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    PageView *view = window->pageView();
    // At zoom 1.0 one pixel is one unit of the template, so the drags in the rows can be added
    // straight to the coordinates.
    view->setZoom(1.0);
    const DesignRef memo{0, 1, 0};
    window->select(memo);
    const QRectF r = view->widgetRect(memo);
    // Turns the grip's name into a point on the memo's outline. A name not matched here means the
    // middle of the top edge, which the row "top" relies on.
    const QPoint from = grip == QLatin1String("centre")        ? r.center().toPoint()
                        : grip == QLatin1String("bottomRight") ? r.bottomRight().toPoint()
                        : grip == QLatin1String("left")
                            ? QPointF(r.left(), r.center().y()).toPoint()
                            : QPointF(r.center().x(), r.top()).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // Built by hand so that the event reports the left button as held during the move. The button
    // that caused the event is NoButton, as Qt defines it for moves.
    QMouseEvent move(QEvent::MouseMove,
                     QPointF(from + drag),
                     view->mapToGlobal(QPointF(from + drag)),
                     Qt::NoButton,
                     Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + drag);

    QFETCH(QString, band);
    ReportTemplate report = window->document()->report();
    QCOMPARE(report.findObject(QStringLiteral("MemoNo"))->rect, result);
    // The object may have changed band and with it its indices, so it is looked up through the new
    // selection and not through memo, which names its old place.
    const DesignRef moved = window->pageView()->selection();
    QVERIFY(moved.isObject());
    const ReportBand &owner = report.pages().first().bands.at(moved.band);
    QCOMPARE(owner.name, band);
    QCOMPARE(owner.objects.at(moved.object).name, QStringLiteral("MemoNo"));
    QCOMPARE(window->propertyTable()->target(), moved);
    QVERIFY(window->document()->isModified());
}

// An arrow key alone moves the object by 1; with Shift it changes the size by 1 while the top left
// corner stays. Right makes it wider, and Up makes it lower, from 20 to 19. A left of -1 is
// allowed.
void TestDesigner::keysMoveAndResize_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QRectF>("result");

    // MemoNo: 0,2 size 240x20.
    QTest::newRow("left") << int(Qt::Key_Left) << false << QRectF(-1, 2, 240, 20);
    QTest::newRow("down") << int(Qt::Key_Down) << false << QRectF(0, 3, 240, 20);
    QTest::newRow("wider") << int(Qt::Key_Right) << true << QRectF(0, 2, 241, 20);
    QTest::newRow("lower") << int(Qt::Key_Up) << true << QRectF(0, 2, 240, 19);
}

void TestDesigner::keysMoveAndResize()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QRectF, result);

    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    window->select({0, 1, 0});
    // The key goes directly to the page view, so the window need not be shown or active here.
    QTest::keyClick(window->pageView(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    ReportTemplate report = window->document()->report();
    QCOMPARE(report.findObject(QStringLiteral("MemoNo"))->rect, result);
}

// Where a value is accepted, stored is what was typed, if need be rounded; where it is refused,
// stored is the old value from kTemplate. Accepted and refused rows stand side by side to mark the
// limits, such as -5, which is good for Left but not for Width.
void TestDesigner::refusedPropertyValues_data()
{
    QTest::addColumn<bool>("page"); // the page, or the memo MemoNo
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("new name") << false << "Name"
                              << "MemoCode"
                              << "MemoCode";
    // Names are compared without regard to case, so memotitle collides with MemoTitle and MemoNo
    // keeps its name.
    QTest::newRow("name of another object") << false << "Name"
                                            << "memotitle"
                                            << "MemoNo";
    QTest::newRow("name with blank") << false << "Name"
                                     << "Memo No"
                                     << "MemoNo";
    QTest::newRow("width") << false << "Width"
                           << "120.5"
                           << "120.5";
    QTest::newRow("negative width") << false << "Width"
                                    << "-5"
                                    << "240";
    QTest::newRow("negative left") << false << "Left"
                                   << "-5"
                                   << "-5";
    QTest::newRow("wide margin") << true << "LeftMargin"
                                 << "150"
                                 << "150";
    // With the right margin of 10, a left margin of 195 leaves 5 of the paper's 210 and is
    // refused, so some width must remain between the margins. The row above leaves 210 - 150 - 10
    // = 50 and is accepted.
    QTest::newRow("margins wider than paper") << true << "LeftMargin"
                                              << "195"
                                              << "10";
    QTest::newRow("tiny paper") << true << "PaperWidth"
                                << "5"
                                << "210";
    // Sizes are stored in hundredths: 99.999 is rounded to 100 and written without decimals.
    QTest::newRow("width in hundredths") << false << "Width"
                                         << "99.999"
                                         << "100";
}

void TestDesigner::refusedPropertyValues()
{
    QFETCH(bool, page);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    const DesignRef target = page ? DesignRef{0} : DesignRef{0, 1, 0};
    window->select(target);
    typeProperty(window->propertyTable(), key, typed);
    QCOMPARE(window->document()->attribute(target, key), stored);
    // The table shows what is stored.
    QCoreApplication::processEvents();
    // Looked up again because the edit filled the table anew. After a refusal the box must show
    // the old value and not the text that was typed.
    auto *edit = window->propertyTable()->findChild<QLineEdit *>(key);
    QCOMPARE(edit->text(), stored);
}

void TestDesigner::tabWalksTheProperties_data()
{
    QTest::addColumn<bool>("page"); // the page, or the memo MemoNo
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("back");
    QTest::addColumn<QString>("to");

    QTest::newRow("left to top") << false << "Left" << false << "Top";
    QTest::newRow("top to width") << false << "Top" << false << "Width";
    QTest::newRow("height back to width") << false << "Height" << true << "Width";
    QTest::newRow("paper width to height") << true << "PaperWidth" << false << "PaperHeight";
    QTest::newRow("left margin to top margin") << true << "LeftMargin" << false << "TopMargin";
}

// Types 77, leaves with Tab or Shift+Tab, then types 66 into whatever has the focus. This checks
// that storing the first value, which fills the table again, does not lose the user's place in it.
void TestDesigner::tabWalksTheProperties()
{
    QFETCH(bool, page);
    QFETCH(QString, from);
    QFETCH(bool, back);
    QFETCH(QString, to);

    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    window->show();
    // Needs an active window, not just an exposed one, because QApplication::focusWidget() follows
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const DesignRef target = page ? DesignRef{0} : DesignRef{0, 1, 0};
    window->select(target);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old editors
    PropertyTable *table = window->propertyTable();

    // A value typed and left with Tab is stored, and the keyboard goes on to the next property,
    // where the next value typed lands.
    auto *edit = table->findChild<QLineEdit *>(from);
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("77"));
    // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier, so going back sends that
    // pair and not Key_Tab.
    QTest::keyClick(QApplication::focusWidget(),
                    back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::processEvents();
    QCOMPARE(window->document()->attribute(target, from), QStringLiteral("77"));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), to);
    auto *next = qobject_cast<QLineEdit *>(focus);
    QVERIFY(next);
    // Typed without selecting first: the 66 must replace the old value, so the property reached by
    // Tab has to come with its text selected.
    QTest::keyClicks(next, QStringLiteral("66"));
    QTest::keyClick(next, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(window->document()->attribute(target, to), QStringLiteral("66"));
}

// After a property edit, a click on another object gives the page the keyboard: Ctrl+V and
// Delete then work on the objects, not in the property box of the object clicked.
void TestDesigner::clickOnThePageTakesTheKeyboard()
{
    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->select({0, 0, 0}); // MemoTitle
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    typeProperty(window->propertyTable(), QStringLiteral("Text"), QStringLiteral("净重"));
    QCOMPARE(window->document()->attribute({0, 0, 0}, QStringLiteral("Text")),
             QStringLiteral("净重"));
    // Makes sure the keyboard really is in the property table before the click; otherwise the
    // focus check after it would prove nothing.
    QVERIFY(window->propertyTable()->isAncestorOf(QApplication::focusWidget()));

    PageView *view = window->pageView();
    const DesignRef memo{0, 1, 0}; // MemoNo
    QTest::mouseClick(view, Qt::LeftButton, {}, view->widgetRect(memo).center().toPoint());
    QCoreApplication::processEvents();
    QCOMPARE(window->propertyTable()->target(), memo);
    QCOMPARE(QApplication::focusWidget(), view);

    // Plain text is no report object. In a property box it would be pasted into the text; on the
    // page it must leave the memo unchanged and bring the message in the status bar.
    QGuiApplication::clipboard()->setText(QStringLiteral("颜色"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(window->document()->attribute(memo, QStringLiteral("Text")),
             QStringLiteral("[masterdata.\"编号\"]"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("剪贴板中没有可粘贴的报表对象"));
    // Comes last because it removes the memo that the checks above read. In a property box the key
    // would have deleted only characters.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCoreApplication::processEvents();
    ReportTemplate report = window->document()->report();
    QVERIFY(!report.findObject(QStringLiteral("MemoNo")));
}

// The sides are bits in the order of the boxes: left 1, right 2, top 4, bottom 8. Left and right
// are 3, and ticking the top gives 3 + 4 = 7; all four are 15, and clearing the left gives 14. The
// template may hold the number or the set of names, and both must read the same.
void TestDesigner::frameSidesKeepTheOthers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("tick"); // the box of 左, 右, 上, 下 that the user ticks
    QTest::addColumn<int>("frame");

    QTest::newRow("number") << "3" << 2 << 7;
    QTest::newRow("set") << "[ftLeft,ftRight]" << 2 << 7;
    QTest::newRow("set, untick") << "[ftLeft,ftRight,ftTop,ftBottom]" << 0 << 14;
    QTest::newRow("none") << "" << 3 << 8;
}

void TestDesigner::frameSidesKeepTheOthers()
{
    QFETCH(QString, stored);
    QFETCH(int, tick);
    QFETCH(int, frame);

    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    const DesignRef memo{0, 1, 0};
    // Stored before the memo is selected, so that the table builds its boxes from this value. The
    // row "none" leaves the attribute out, as kTemplate does for MemoNo.
    if (!stored.isEmpty())
        window->document()->setAttribute(memo, QStringLiteral("Frame.Typ"), stored);
    window->select(memo);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *sides = window->propertyTable()->findChild<QWidget *>(QStringLiteral("Frame.Typ"));
    QVERIFY(sides);
    const QList<QCheckBox *> boxes = sides->findChildren<QCheckBox *>();
    QCOMPARE(boxes.size(), 4);
    // The boxes show the sides the template has; ticking one keeps the others.
    ReportTemplate report = window->document()->report();
    const int before = report.findObject(QStringLiteral("MemoNo"))->frame;
    // Box i stands for bit i, so the layout order of the four boxes is part of what is tested.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(boxes.at(i)->isChecked(), bool(before & (1 << i)));
    boxes.at(tick)->click();
    report = window->document()->report();
    QCOMPARE(report.findObject(QStringLiteral("MemoNo"))->frame, frame);
}

// Chooses A5, turns the page and sets a margin. A5 is 148 by 210 upright, so after the turn the
// width must be 210 and the height 148, while PaperSize still says A5.
void TestDesigner::pageSetup()
{
    auto window = start();
    window->select({0});
    auto *paper = window->propertyTable()->findChild<QComboBox *>(QStringLiteral("PaperSize"));
    QVERIFY(paper);
    paper->setCurrentIndex(paper->findText(QStringLiteral("A5"), Qt::MatchStartsWith));
    // Changing the index from code does not emit activated(), which QComboBox sends only for a
    // choice by the user, so the test emits it.
    emit paper->activated(paper->currentIndex());
    QCoreApplication::processEvents();
    // Fetched only after the events have run, because the paper edit fills the table again and an
    // editor found earlier could be on its way out.
    auto *orientation
        = window->propertyTable()->findChild<QComboBox *>(QStringLiteral("Orientation"));
    emit orientation->activated(1);
    QCoreApplication::processEvents();
    typeProperty(window->propertyTable(), QStringLiteral("LeftMargin"), QStringLiteral("25"));

    const ReportPage &page = window->document()->report().pages().first();
    QCOMPARE(page.paperWidth, 210.0);
    QCOMPARE(page.paperHeight, 148.0);
    QCOMPARE(page.leftMargin, 25.0);
    QCOMPARE(window->document()->attribute({0}, QStringLiteral("PaperSize")), QStringLiteral("11"));
    // The page view follows the paper.
    QVERIFY(window->pageView()->sizeHint().width() > window->pageView()->sizeHint().height());
}

// The header's bottom moves from 20 + 60 = 80 to 20 + 120 = 140, past the data band's top at 120.
// The band is expected at 160, 20 below the header, and keeps both its objects.
void TestDesigner::higherBandPushesBandsBelow()
{
    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("t.fr3"), kTemplate);
    auto window = start({path});
    DesignDocument *doc = window->document();
    // The page header (top 20) grows from 60 to 120 and would cover the data band at 120.
    window->select({0, 0});
    typeProperty(window->propertyTable(), QStringLiteral("Height"), QStringLiteral("120"));
    const ReportPage &page = doc->report().pages().first();
    QCOMPARE(page.bands.at(0).height, 120.0);
    QCOMPARE(page.bands.at(1).top, 160.0);
    QCOMPARE(page.bands.at(1).objects.size(), 2);
    // Shrinking leaves the others where they are.
    typeProperty(window->propertyTable(), QStringLiteral("Height"), QStringLiteral("30"));
    QCOMPARE(doc->report().pages().first().bands.at(1).top, 160.0);
}

// Builds a report from nothing through the window, saves it and reads it with a fresh
// ReportTemplate, so the checks see what the file holds and not what the window remembers.
void TestDesigner::addedBandsBindDatasets()
{
    auto window = start();
    const DesignRef band = window->addBand(ReportBand::MasterData);
    auto *combo = window->propertyTable()->findChild<QComboBox *>(QStringLiteral("DataSet"));
    emit combo->activated(combo->findText(QStringLiteral("masterdata")));
    QCoreApplication::processEvents();
    // addObject() is told only the kind of object, so the band is selected again after the combo
    // box edit. The tree count below confirms that all three objects went into it.
    window->select(band);
    const DesignRef memo = window->addObject(ReportObject::Memo);
    QVERIFY(memo.isObject());
    window->document()->setAttribute(
        memo, QStringLiteral("Text"), QStringLiteral("[masterdata.\"编号\"]"));
    window->addObject(ReportObject::Line);
    window->addObject(ReportObject::Picture);
    QCOMPARE(window->tree()->topLevelItem(0)->child(0)->childCount(), 3);

    const QString path = m_dir.filePath(QStringLiteral("new.fr3"));
    QVERIFY(window->document()->save(path, nullptr));
    ReportTemplate saved;
    QVERIFY(saved.loadFile(path, nullptr));
    QVERIFY(saved.unknownElements().isEmpty());
    const ReportBand &b = saved.pages().first().bands.first();
    QCOMPARE(b.kind, ReportBand::MasterData);
    QCOMPARE(b.dataSet, QStringLiteral("masterdata"));
    QCOMPARE(b.objects.size(), 3);
    QCOMPARE(b.objects.first().text, QStringLiteral("[masterdata.\"编号\"]"));
    // The report lists the dataset it uses, and names stay unique.
    const XmlNode *datasets = saved.tree().elements().first();
    QCOMPARE(datasets->name, QStringLiteral("Datasets"));
    QCOMPARE(datasets->elements().size(), 1);
    QCOMPARE(datasets->elements().first()->attribute(QStringLiteral("DataSetName")),
             QStringLiteral("masterdata"));
    QCOMPARE(b.objects.at(0).name, QStringLiteral("Memo1"));
    // Numbers are counted for each kind: the line is the second object in the band, yet it is
    // Line1.
    QCOMPARE(b.objects.at(1).name, QStringLiteral("Line1"));
}

void TestDesigner::previewWithoutData_data()
{
    QTest::addColumn<QString>("bandDataset"); // empty: the shipped receipt template as it is
    QTest::addColumn<QString>("field");       // the field a memo of the band prints
    QTest::addColumn<bool>("renders");

    QTest::newRow("shipped template") << QString() << QString() << true;
    QTest::newRow("third listed dataset") << "products"
                                          << "名称" << true;
    QTest::newRow("dataset not offered") << "orders"
                                         << "名称" << false;
    // Printing refuses a field without a name whatever the data: so does the preview.
    QTest::newRow("field without a name") << "masterdata"
                                          << "" << false;
}

// Renders the preview with no data from the user. A row without bandDataset opens the shipped
// template; the others build a band with one memo that prints a field like [products."名称"].
void TestDesigner::previewWithoutData()
{
    QFETCH(QString, bandDataset);
    QFETCH(QString, field);
    QFETCH(bool, renders);

    QTemporaryDir dir;
    // A list of its own, since the default list lacks products. The dataset orders is left out on
    // purpose for the row that must be refused.
    TestFiles::writeIn(dir, QStringLiteral("layoro.txt"), "userdata\nmasterdata\nproducts\n");
    QStringList args;
    if (bandDataset.isEmpty()) {
        const QString source = qEnvironmentVariable("TINTORA_SOURCE_DIR");
        TINTORA_REQUIRE(!source.isEmpty(), "TINTORA_SOURCE_DIR");
        args.append(source + QStringLiteral("/prints/物料进仓单.fr3"));
    }
    QString error;
    QString warning;
    auto window = startDesigner(dir.filePath(QStringLiteral("layoro.txt")), args, &error, &warning);
    QVERIFY2(window && warning.isEmpty(), qPrintable(error + warning));
    if (!bandDataset.isEmpty()) {
        const DesignRef band = window->addBand(ReportBand::MasterData);
        // Sets the attribute directly because the combo box offers listed datasets only, and the
        // row with orders needs one that is not in the list.
        window->document()->setAttributes(band, {{QStringLiteral("DataSet"), bandDataset}});
        const DesignRef memo = window->addObject(ReportObject::Memo);
        window->document()->setAttribute(
            memo, QStringLiteral("Text"), QStringLiteral("[%1.\"%2\"]").arg(bandDataset, field));
    }
    RenderedReport rendered;
    // The result must match the row in both directions; a refusal must also name the dataset, so
    // that the user can find the band concerned.
    QCOMPARE(window->renderPreview(&rendered, &error), renders);
    if (renders)
        QVERIFY(!rendered.pages.isEmpty());
    else
        QVERIFY2(error.contains(bandDataset), qPrintable(error));
}

// Writes a picture of the window instead of checking anything about its content. It is skipped
// unless both variables are set, so an ordinary run leaves no file behind.
void TestDesigner::screenshot()
{
    const QString folder = qEnvironmentVariable("TINTORA_SCREENSHOTS");
    const QString source = qEnvironmentVariable("TINTORA_SOURCE_DIR");
    if (folder.isEmpty() || source.isEmpty())
        QSKIP("TINTORA_SCREENSHOTS not set");
    auto window = start({source + QStringLiteral("/prints/物料进仓单.fr3")});
    QVERIFY(window);
    window->resize(1400, 860);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Selects an object so that the picture shows a marked object and a filled property table.
    window->select({0, 1, 1});
    // Lets the event loop run for a moment so that layout and painting can settle before the
    // window is grabbed.
    QTest::qWait(200);
    QVERIFY(window->grab().save(folder + QStringLiteral("/layoro.png")));
}

QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
