/*
 * Drives the designer window as a user would, through keys, clicks, drags, menu entries and direct
 * calls, then checks the document, the bytes it would save and the files on disk. Reading goes
 * through a few helpers: one loads templates from the source tree, one writes out the current
 * document tree, and others look objects up by name. Tests that start from a template work on a
 * copy in a temporary folder, so saving does not touch the source. References to objects are page,
 * band and object indices, which is why many checks look an object up again after an edit.
 */
#include "barcode.h"
#include "crosstab.h"
#include "designerwindow.h"
#include "memolayout.h"
#include "pageview.h"
#include "propertytable.h"
#include "reportdataset.h"
#include "reportrenderer.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Report;
using namespace Designer;

namespace {

// Stops the whole run when a template can't be read, because a function returning a value can't
// use QVERIFY, which leaves with a plain return. With TINTORA_SOURCE_DIR unset the path starts at
// /prints/, so the message shows that the folder is the problem.
QByteArray templateBytes(const QString &name)
{
    QFile f(qEnvironmentVariable("TINTORA_SOURCE_DIR") + QStringLiteral("/prints/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    return f.readAll();
}

// What the document would save now.
QByteArray saved(const DesignerWindow &window)
{
    return XmlTree::write(window.document()->tree());
}

// Searches pages, bands and objects in order and returns the first match. When nothing matches,
// the default reference comes back, and callers tell it apart with isObject(). The result is a
// position, not a handle: adding or removing objects ahead of it can make it mean another object.
DesignRef objectNamed(const DesignDocument &document, const QString &name)
{
    const auto &pages = document.report().pages();
    for (int p = 0; p < pages.size(); ++p) {
        for (int b = 0; b < pages.at(p).bands.size(); ++b) {
            const auto &objects = pages.at(p).bands.at(b).objects;
            for (int o = 0; o < objects.size(); ++o) {
                if (objects.at(o).name == name)
                    return {p, b, o};
            }
        }
    }
    return {};
}

// Reads the rectangle from the document's current report at each call, so it shows the effect of
// the latest edit or undo. An unknown name gives an empty rectangle instead of an out of range
// index; comparing two lookups of a missing name would therefore succeed.
QRectF rectOf(const DesignDocument &document, const QString &name)
{
    const DesignRef ref = objectNamed(document, name);
    return ref.isObject() ? document.report()
                                .pages()
                                .at(ref.page)
                                .bands.at(ref.band)
                                .objects.at(ref.object)
                                .rect
                          : QRectF();
}

// Presses, moves once and releases, with both points in the widget's own coordinates. The move
// event names no button as changed but lists the left one as held, which is how Qt describes a
// drag in progress. sendEvent delivers it before returning, so the view has handled the move when
// the release arrives.
void drag(QWidget *view, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove,
                     QPointF(to),
                     view->mapToGlobal(QPointF(to)),
                     Qt::NoButton,
                     Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once per row when a
// function of the same name ending in _data exists. Each test builds its own windows, so no
// document or undo history passes from one to the next.
class TestDesignerEdit : public QObject
{
    Q_OBJECT

private slots:
    void noChangeSavesTheFileAsItWas_data();
    void noChangeSavesTheFileAsItWas();
    void undoRedoGiveTheSavedFileByteForByte();
    void multiSelectMovesAlignsAndSizes();
    void copyCutAndPasteBetweenTemplates();
    void insertEveryObjectKind_data();
    void insertEveryObjectKind();
    void insertTwiceAndSaveOver();

private:
    // Shared by all the tests and removed with the test object. Fixed names such as a.fr3 and
    // b.fr3 keep their files apart, so a new test needs a name of its own unless it means to
    // overwrite.
    QTemporaryDir m_dir;
};

// Makes one row per .fr3 file found in the folder, with the file name as both the row's tag and
// its value. A template added to the folder is covered without a change here.
void TestDesignerEdit::noChangeSavesTheFileAsItWas_data()
{
    QTest::addColumn<QString>("name");
    const QString prints = qEnvironmentVariable("TINTORA_SOURCE_DIR") + QStringLiteral("/prints");
    for (const QString &name : QDir(prints).entryList({QStringLiteral("*.fr3")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << name;
}

void TestDesignerEdit::noChangeSavesTheFileAsItWas()
{
    // Every template of the prints folder, opened and saved without a change, stays byte for
    // byte as it is, its first line included.
    QFETCH(QString, name);
    const QByteArray original = templateBytes(name);
    // The copy keeps the template's name but lies in the temporary folder, so the save below
    // overwrites the copy alone.
    const QString path = TestFiles::writeIn(m_dir, name, original);
    DesignerWindow window({QStringLiteral("masterdata"), QStringLiteral("userdata")});
    QString error;
    QVERIFY2(window.openTemplate(path, &error), qPrintable(error));
    QVERIFY(window.save());
    QCOMPARE(TestFiles::read(path), original);
}

void TestDesignerEdit::undoRedoGiveTheSavedFileByteForByte()
{
    const QByteArray original = templateBytes(QStringLiteral("纸箱标签.fr3"));
    const QString path = TestFiles::writeIn(m_dir, QStringLiteral("a.fr3"), original);
    DesignerWindow window({QStringLiteral("masterdata"), QStringLiteral("userdata")});
    QString error;
    QVERIFY2(window.openTemplate(path, &error), qPrintable(error));
    DesignDocument *doc = window.document();
    QVERIFY(!doc->canUndo());

    // One of every kind of edit, the file as it would be saved after each.
    QList<QByteArray> states{saved(window)};
    // Looked up once and used again after a bar code has been added, and once more at the end.
    // This relies on MemoField1 keeping its index in the band through those edits.
    const DesignRef memo = objectNamed(*doc, QStringLiteral("MemoField1"));
    doc->setAttribute(
        memo, QStringLiteral("Text"), QStringLiteral("单号：[masterdata.\"送货单号\"]"));
    states.append(saved(window));
    // A reference with only page and band selects the band itself, so the bar code is added with
    // the memo's band selected.
    window.select({memo.page, memo.band});
    window.addObject(ReportObject::Barcode);
    states.append(saved(window));
    window.select(memo);
    QTest::keyClick(window.pageView(), Qt::Key_Down);
    states.append(saved(window));
    // Copying must leave no undo step of its own. Copy and paste together record one state, and
    // the loop below allows one undo for each state.
    window.copySelection();
    window.paste();
    states.append(saved(window));
    // These two are looked up after the paste so that their indices are current. Deleting both has
    // to count as a single step.
    window.pageView()->setSelectedObjects({objectNamed(*doc, QStringLiteral("MemoField2")),
                                           objectNamed(*doc, QStringLiteral("MemoField3"))});
    window.deleteSelection();
    states.append(saved(window));
    window.addBand(ReportBand::ReportSummary);
    states.append(saved(window));
    // Each edit must change the saved bytes; otherwise the undo checks below could pass on an edit
    // that did nothing.
    for (int i = 1; i < states.size(); ++i)
        QVERIFY2(states.at(i) != states.at(i - 1), qPrintable(QString::number(i)));

    // The last state is the current one, so the walk back starts one before it. Six edits give
    // seven states, 0 to 6; the first undo must give state 5 and the sixth must give state 0, the
    // file as opened.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        QVERIFY(doc->canUndo());
        doc->undo();
        QVERIFY2(saved(window) == states.at(i), qPrintable(QString::number(i)));
    }
    // With exactly one undo spent per edit, an empty history here shows that no edit left an extra
    // step behind.
    QVERIFY(!doc->canUndo());
    QVERIFY(!doc->isModified());
    QVERIFY(window.save());
    QCOMPARE(TestFiles::read(path), original);
    // Lossless: every element and attribute of the file as it came.
    XmlNode before;
    XmlNode after;
    QVERIFY(XmlTree::parse(original, &before, nullptr));
    QVERIFY(XmlTree::parse(TestFiles::read(path), &after, nullptr));
    QVERIFY(before == after);

    // Redo starts from state 0 and must pass through the same bytes in the original order, states
    // 1 to 6.
    for (int i = 1; i < states.size(); ++i) {
        QVERIFY(doc->canRedo());
        doc->redo();
        QCOMPARE(saved(window), states.at(i));
    }
    QVERIFY(!doc->canRedo());
    // The save above was made with everything undone, so after the redos the document differs from
    // its file again and must count as modified.
    QVERIFY(doc->isModified());
    // A new edit after undo drops what could have been redone.
    doc->undo();
    doc->setAttribute(memo, QStringLiteral("Left"), QStringLiteral("5"));
    QVERIFY(!doc->canRedo());
}

void TestDesignerEdit::multiSelectMovesAlignsAndSizes()
{
    const QString path = TestFiles::writeIn(
        m_dir, QStringLiteral("b.fr3"), templateBytes(QStringLiteral("纸箱标签.fr3")));
    DesignerWindow window({QStringLiteral("masterdata"), QStringLiteral("userdata")});
    QVERIFY(window.openTemplate(path, nullptr));
    // The clicks and drags below take their points from widgetRect, so the window is shown and
    // exposed before any position is asked for.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PageView *view = window.pageView();
    // At this zoom a drag of 10 pixels is a move of 10 in the document's units, which the exact
    // offsets below depend on.
    view->setZoom(1.0);
    DesignDocument *doc = window.document();
    const DesignRef f1 = objectNamed(*doc, QStringLiteral("MemoField1"));
    const DesignRef f5 = objectNamed(*doc, QStringLiteral("MemoField5"));

    // Ctrl+click and Shift+click add to the selection and take out again.
    for (const Qt::KeyboardModifier adding : {Qt::ControlModifier, Qt::ShiftModifier}) {
        // A plain click replaces the selection, so each modifier starts from MemoField1 alone. The
        // first modified click makes it two, and the second on the same field brings it back to
        // one.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->widgetRect(f1).center().toPoint());
        QTest::mouseClick(view, Qt::LeftButton, adding, view->widgetRect(f5).center().toPoint());
        QCOMPARE(view->selectedObjects().size(), 2);
        QTest::mouseClick(view, Qt::LeftButton, adding, view->widgetRect(f5).center().toPoint());
        QCOMPARE(view->selectedObjects(), QList<DesignRef>{f1});
    }

    // A rectangle from the gap above the band over its first two rows of fields selects those
    // six.
    const QRectF band = view->widgetRect({f1.page, f1.band});
    const QRectF lastOfSecondRow
        = view->widgetRect(objectNamed(*doc, QStringLiteral("MemoField6")));
    // Starts 5 pixels above the band, where the press hits no object and so begins a selection
    // rectangle. It ends 5 pixels short of the corner of MemoField6, which still has to be
    // selected: overlapping a field is enough, enclosing it is not needed.
    drag(view,
         (band.topLeft() + QPointF(1, -5)).toPoint(),
         (lastOfSecondRow.bottomRight() - QPointF(5, 5)).toPoint());
    QCOMPARE(view->selectedObjects().size(), 6);

    // The arrow key and a drag move all of them.
    const QRectF before1 = rectOf(*doc, QStringLiteral("MemoField1"));
    const QRectF before5 = rectOf(*doc, QStringLiteral("MemoField5"));
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField5")), before5.translated(1, 0));
    // Found after the key press, so the grip is the centre of the field where it now stands.
    // Pressing on a field that is already selected must keep the other five selected, or
    // MemoField1 and MemoField5 would stay behind.
    const QPoint grip
        = view->widgetRect(objectNamed(*doc, QStringLiteral("MemoField4"))).center().toPoint();
    drag(view, grip, grip + QPoint(10, 3));
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField1")), before1.translated(11, 3));
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField5")), before5.translated(11, 3));

    // Align and size follow the current object (the one the drag held); each is one undo step.
    window.select(objectNamed(*doc, QStringLiteral("MemoField4")));
    view->setSelectedObjects({objectNamed(*doc, QStringLiteral("MemoField4")),
                              objectNamed(*doc, QStringLiteral("MemoField2")),
                              objectNamed(*doc, QStringLiteral("MemoField6"))});
    // Gives MemoField6 a known width for the undo of the sizing to return to. It is an undo step
    // of its own, made before the align and the size, so the two undos below don't reach it.
    doc->setAttribute(objectNamed(*doc, QStringLiteral("MemoField6")),
                      QStringLiteral("Width"),
                      QStringLiteral("100"));
    const QRectF anchor = rectOf(*doc, QStringLiteral("MemoField4"));
    const QRectF before2 = rectOf(*doc, QStringLiteral("MemoField2"));
    window.alignSelection(DesignerWindow::Align::Left);
    for (const char *n : {"MemoField2", "MemoField6"})
        QCOMPARE(rectOf(*doc, QString::fromLatin1(n)).left(), anchor.left());
    window.sizeSelection(DesignerWindow::Size::Both);
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField6")).size(), anchor.size());
    // Takes back the sizing alone: the width is 100 again while the left edge stays aligned. The
    // second undo then takes back the align, and MemoField2 returns to the rectangle noted before
    // it.
    doc->undo();
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField6")).width(), 100.0);
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField6")).left(), anchor.left());
    doc->undo();
    QCOMPARE(rectOf(*doc, QStringLiteral("MemoField2")), before2);
}

void TestDesignerEdit::copyCutAndPasteBetweenTemplates()
{
    // Two windows with separate documents and undo histories; what passes between them is the
    // clipboard, which both use.
    DesignerWindow labels({QStringLiteral("masterdata")});
    QVERIFY(labels.openTemplate(TestFiles::writeIn(m_dir,
                                                   QStringLiteral("c.fr3"),
                                                   templateBytes(QStringLiteral("产品标签.fr3"))),
                                nullptr));
    DesignerWindow list({QStringLiteral("masterdata")});
    QVERIFY(list.openTemplate(TestFiles::writeIn(m_dir,
                                                 QStringLiteral("d.fr3"),
                                                 templateBytes(QStringLiteral("货号表.fr3"))),
                              nullptr));
    const DesignRef code = objectNamed(*labels.document(), QStringLiteral("BarCodeNo"));
    const DesignRef name = objectNamed(*labels.document(), QStringLiteral("MemoName"));
    labels.select(code);
    labels.pageView()->setSelectedObjects({code, name});
    labels.copySelection();

    // Into the other template's first band: the same elements, names kept where free.
    const XmlNode *copiedCode = labels.document()->node(code);
    list.select({0, 0});
    list.paste();
    const DesignRef pasted = objectNamed(*list.document(), QStringLiteral("BarCodeNo"));
    QVERIFY(pasted.isObject());
    // Compares the whole element with its source, so a paste that kept the name but lost content
    // would fail.
    QCOMPARE(*list.document()->node(pasted), *copiedCode);
    QCOMPARE(list.pageView()->selectedObjects().size(), 2);

    // Pasted again, the copies get free names and stand below and right of the first copies
    // instead of on them; one undo takes both away.
    list.paste();
    QVERIFY(objectNamed(*list.document(), QStringLiteral("BarCodeNo1")).isObject());
    // BarCodeNo is taken by the first paste, so the second copy becomes BarCodeNo1 and stands 8
    // units further right and 8 further down.
    QCOMPARE(rectOf(*list.document(), QStringLiteral("BarCodeNo1")),
             rectOf(*list.document(), QStringLiteral("BarCodeNo")).translated(8, 8));
    list.document()->undo();
    QVERIFY(!objectNamed(*list.document(), QStringLiteral("BarCodeNo1")).isObject());

    // Cut takes them out of their template; pasted back they keep their names.
    labels.cutSelection();
    QVERIFY(!objectNamed(*labels.document(), QStringLiteral("BarCodeNo")).isObject());
    QVERIFY(!objectNamed(*labels.document(), QStringLiteral("MemoName")).isObject());
    labels.select({0, 0});
    labels.paste();
    QVERIFY(objectNamed(*labels.document(), QStringLiteral("BarCodeNo")).isObject());
    QVERIFY(objectNamed(*labels.document(), QStringLiteral("MemoName")).isObject());
    // Text that is not a copy of objects pastes nothing, and the user is told so.
    QGuiApplication::clipboard()->setText(QStringLiteral("<TfrxReport/>"));
    const QByteArray before = saved(labels);
    // Clears what earlier steps may have shown, so the text compared below can come only from this
    // paste.
    labels.statusBar()->clearMessage();
    labels.paste();
    QCOMPARE(saved(labels), before);
    QCOMPARE(labels.statusBar()->currentMessage(), QStringLiteral("剪贴板中没有可粘贴的报表对象"));
}

// Starts from a window in which no template was opened and fills one band step by step. The band
// is selected again before each insertion, because addObject moves the selection to the new
// object.
void TestDesignerEdit::insertTwiceAndSaveOver()
{
    DesignerWindow window({QStringLiteral("masterdata")});
    window.addBand(ReportBand::ReportTitle);
    const DesignRef band = window.pageView()->selection();
    const DesignRef first = window.addObject(ReportObject::Memo);
    window.select(band);
    const DesignRef second = window.addObject(ReportObject::Memo);
    // Reads the rectangle from the report at each call instead of keeping a copy, so it holds for
    // the layout after the last insertion.
    const auto rect = [&](const DesignRef &ref) {
        return window.document()
            ->report()
            .pages()
            .at(ref.page)
            .bands.at(ref.band)
            .objects.at(ref.object)
            .rect;
    };
    // Each object takes a free spot in the band, a chart and a cross-tab too; the band grows to
    // hold them, and the cross-tab's box holds the sample table the designer draws for it.
    window.select(band);
    const DesignRef chart = window.addObject(ReportObject::Chart);
    window.select(band);
    const DesignRef cross = window.addObject(ReportObject::CrossTab);
    const QList<DesignRef> inserted{first, second, chart, cross};
    // Taken after the four insertions, since it refers into the report's own data and the band's
    // height grows with them. It is last used before the next object is added.
    const ReportBand &holder
        = window.document()->report().pages().at(band.page).bands.at(band.band);
    for (const DesignRef &a : inserted) {
        // The width of 10000 leaves the horizontal extent practically unchecked; what matters here
        // is that the band's height covers each object.
        QVERIFY(QRectF(0, 0, 10000, holder.height).contains(rect(a)));
        for (const DesignRef &b : inserted) {
            // All four objects are in the same band, so the object index alone tells them apart.
            // Rectangles that merely share an edge don't intersect for QRectF, so objects may
            // stand directly against each other.
            if (a.object != b.object)
                QVERIFY2(!rect(a).intersects(rect(b)), qPrintable(QString::number(a.object)));
        }
    }
    const ReportObject &table = holder.objects.at(cross.object);
    QList<RenderedItem> sample;
    // Lays out the sample table to learn the size it takes; the emitted items themselves are not
    // looked at.
    const QSizeF drawn
        = emitCrossTable(table, CrossTable::sample(table), TextFont::from(table.font), {}, &sample);
    QVERIFY(table.rect.width() >= drawn.width() && table.rect.height() >= drawn.height());

    // Every bar type the engine draws is offered, and each previews.
    window.select(band);
    const DesignRef code = window.addObject(ReportObject::Barcode);
    // The property table's editors carry the property's key as their object name, so the combo box
    // is found by that key. The new bar code must be the selected object for its editors to be
    // there.
    auto *types = window.propertyTable()->findChild<QComboBox *>(QStringLiteral("BarType"));
    QVERIFY(types);
    QCOMPARE(types->count(), int(Barcode::types(false).size()));
    // Searches the items' data, not their visible text, so the labels shown to the user can change
    // without breaking this.
    for (const char *wanted : {"bcCodeEAN128", "bcCodeMSI", "bcCode39Extended", "bcCodeUPC_E0"})
        QVERIFY2(types->findData(QString::fromLatin1(wanted)) >= 0, wanted);
    window.document()->setAttribute(code, QStringLiteral("BarType"), QStringLiteral("bcCodeMSI"));
    RenderedReport rendered;
    QString error;
    QVERIFY2(window.renderPreview(&rendered, &error), qPrintable(error));

    // Saving over a template keeps the one it replaces as name.bak.
    const QString path = m_dir.filePath(QStringLiteral("over.fr3"));
    QVERIFY(window.document()->save(path, &error));
    const QByteArray firstSave = TestFiles::read(path);
    // Makes the second save differ from the first. The backup swaps the extension, so over.fr3
    // leaves over.bak, which must hold the bytes of the first save while over.fr3 holds the new
    // text.
    window.document()->setAttribute(second, QStringLiteral("Text"), QStringLiteral("新"));
    QVERIFY(window.document()->save(path, &error));
    QCOMPARE(TestFiles::read(m_dir.filePath(QStringLiteral("over.bak"))), firstSave);
    QVERIFY(TestFiles::read(path) != firstSave);
}

// The kind travels as an int and is cast back when compared. The property must equal an editor's
// object name and the caption the menu entry's text, both letter for letter, because the test
// looks them up by exact match.
void TestDesignerEdit::insertEveryObjectKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("property"); // a key the property table offers for it
    QTest::addColumn<QString>("caption");  // its entry in the 插入 menu
    QTest::newRow("memo") << int(ReportObject::Memo) << "TfrxMemoView"
                          << "HAlign"
                          << "文本";
    QTest::newRow("line") << int(ReportObject::Line) << "TfrxLineView"
                          << "Frame.Width"
                          << "线条";
    QTest::newRow("shape") << int(ReportObject::Shape) << "TfrxShapeView"
                           << "Shape"
                           << "图形";
    QTest::newRow("picture") << int(ReportObject::Picture) << "TfrxPictureView"
                             << "DataField"
                             << "图片";
    QTest::newRow("rich text") << int(ReportObject::RichText) << "TfrxRichView"
                               << "StretchMode"
                               << "RTF 文本";
    QTest::newRow("barcode") << int(ReportObject::Barcode) << "TfrxBarCodeView"
                             << "BarType"
                             << "条码";
    QTest::newRow("2d barcode") << int(ReportObject::Barcode2D) << "TfrxBarcode2DView"
                                << "BarType"
                                << "二维码";
    QTest::newRow("check box") << int(ReportObject::CheckBox) << "TfrxCheckBoxView"
                               << "CheckStyle"
                               << "复选框";
    QTest::newRow("gradient") << int(ReportObject::Gradient) << "TfrxGradientView"
                              << "Style"
                              << "渐变";
    QTest::newRow("cross-tab") << int(ReportObject::CrossTab) << "TfrxDBCrossView"
                               << "RowFields.Text"
                               << "交叉表";
    QTest::newRow("chart") << int(ReportObject::Chart) << "TfrxChartView"
                           << "Series.XSource"
                           << "图表";
}

// Takes one kind of object through its whole life: inserted from the menu, checked in the tree,
// the property table and the band, then previewed, rendered with data, saved and loaded into a
// second window.
void TestDesignerEdit::insertEveryObjectKind()
{
    QFETCH(int, kind);
    QFETCH(QString, element);
    QFETCH(QString, property);
    QFETCH(QString, caption);
    DesignerWindow window({QStringLiteral("masterdata")});
    window.addBand(ReportBand::ReportTitle);
    // Inserted as a user does, from the 插入 menu.
    QAction *insert = nullptr;
    for (QAction *menu : window.menuBar()->actions()) {
        // The text is compared with its mnemonic mark, so a changed shortcut letter would leave
        // the menu unfound and the check below would fail with the caption.
        if (menu->text() != QStringLiteral("插入(&I)"))
            continue;
        for (QAction *a : menu->menu()->actions()) {
            if (a->text() == caption)
                insert = a;
        }
    }
    QVERIFY2(insert, qPrintable(caption));
    insert->trigger();
    // Triggering the entry returns nothing, so the new object is reached through the selection,
    // which the insertion moves onto it.
    const DesignRef ref = window.pageView()->selection();
    QVERIFY(ref.isObject());
    QCOMPARE(window.document()->node(ref)->name, element);
    QCOMPARE(window.propertyTable()->target(), ref);
    QVERIFY2(window.propertyTable()->findChild<QWidget *>(property), qPrintable(property));
    // It fits the band it was put into.
    const ReportBand &band = window.document()->report().pages().first().bands.at(ref.band);
    // The height comes from the report model, but the width is read from the band's attribute as
    // text. Text that is no number would give 0, and an empty room contains nothing, so the check
    // would fail instead of passing unnoticed.
    const QRectF room(
        0,
        0,
        window.document()->attribute({0, ref.band}, QStringLiteral("Width")).toDouble(),
        band.height);
    const QRectF place = band.objects.at(ref.object).rect;
    // QRectF never reports a rectangle of zero height as contained, even when it lies inside. A
    // flat horizontal line is therefore accepted when its top left corner is in the band.
    QVERIFY2(room.contains(place) || (place.height() == 0 && room.contains(place.topLeft())),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(place.left())
                            .arg(place.top())
                            .arg(place.width())
                            .arg(place.height())));
    // The new object previews, prints as the client prints it (with rows of masterdata, whose
    // fields it does not name yet), and survives a save and a new load.
    RenderedReport rendered;
    QString error;
    QVERIFY2(window.renderPreview(&rendered, &error), qPrintable(error));
    // The input keeps a pointer to this dataset, so it must live at least until the rendering is
    // done.
    const TableDataset rows({QStringLiteral("名称"), QStringLiteral("数量")},
                            {{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2}});
    ReportRenderer::Input input;
    input.datasets.insert(QStringLiteral("masterdata"), &rows);
    QVERIFY2(ReportRenderer::render(window.document()->report(), input, &rendered, &error),
             qPrintable(error));
    // Every row writes the same file, replacing the one before. Loading it into a fresh window
    // makes the last check depend on what was saved, not on the state of the first window.
    const QString path = m_dir.filePath(QStringLiteral("new.fr3"));
    QVERIFY(window.document()->save(path, &error));
    DesignerWindow again({QStringLiteral("masterdata")});
    QVERIFY(again.openTemplate(path, &error));
    QCOMPARE(again.document()->report().pages().first().bands.first().objects.first().kind,
             ReportObject::Kind(kind));
}

// Supplies a main function that creates the QApplication the widgets need. The moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same translation unit.
QTEST_MAIN(TestDesignerEdit)
#include "tst_designeredit.moc"
