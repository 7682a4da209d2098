// Every dialog the main window's menus and the screens' add and edit buttons open, against a real
// server on a fresh database of each kind: typing into it and pressing Escape asks before the
// typing is thrown away, passing through its boxes without typing changes nothing, and its fixed
// boxes read well. Skipped when the server program has not been built.
#include "basicscreens.h"
#include "clientsession.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/basicdbform.h"
#include "formulascreens.h"
#include "messages.h"
#include "operationsscreens.h"
#include "requirement.h"
#include "salesscreens.h"
#include "screens/listscreen.h"
#include "screens/mainwindow.h"
#include "warehousescreens.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

using namespace Client;
using namespace Fixture;

class EveryDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeAsksBeforeDroppingTyping_data() { kinds(); }
    void escapeAsksBeforeDroppingTyping();
    void tabThroughChangesNothing_data() { kinds(); }
    void tabThroughChangesNothing();
    void fixedBoxesLegible_data() { kinds(); }
    void fixedBoxesLegible();

private:
    // Opens every dialog of the lists' add (and edit) buttons in turn and runs check on it; the
    // names of the dialogs reached. check returns a fault line or nothing.
    static QStringList eachEntryDialog(const char *const *buttons,
                                       const std::function<QString(QDialog *)> &check,
                                       QStringList &faults);
};

namespace {

const QString DropQuestion = QStringLiteral("输入的资料尚未保存，确定要放弃吗？");
// The report header editor asks whether to save what was changed.
const QString SaveQuestion = QStringLiteral("是否保存修改");

// A row in each list that has an edit button, so that its edit dialog opens.
bool seed(const QString &connection)
{
    return seedWarehouseAndUnits(connection)
           && exec(connection,
                   QStringLiteral("INSERT INTO Company (ValName, ValText) VALUES ('Name', ?)"),
                   {QStringLiteral("华彩颜料厂")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 客户资料 (编号, 名称) VALUES (1, ?)"),
                   {QStringLiteral("蓝天涂料")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 供应商 (编号, 名称) VALUES (1, ?)"),
                   {QStringLiteral("华彩化工")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 货价) "
                                  "VALUES (1, 'Y001', ?, ?, 0.02)"),
                   {QStringLiteral("红"), QStringLiteral("原材料")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                  "VALUES ('主仓库', 1, 10000, 0.02)"));
}

// Types into the first box of a window that takes typing, or ticks its first check box or list
// item when it has no such box; the control it used, or null.
QWidget *typeInto(QWidget *window)
{
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        // A list's own box would open its completion, which takes the first Escape; a date's
        // or a count's own box may refuse the key.
        if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()
            && !qobject_cast<QComboBox *>(edit->parent())
            && !qobject_cast<QAbstractSpinBox *>(edit->parent())) {
            QTest::keyClicks(edit, QStringLiteral("7"));
            return edit;
        }
    }
    for (QPlainTextEdit *memo : window->findChildren<QPlainTextEdit *>()) {
        if (memo->isVisible() && memo->isEnabled() && !memo->isReadOnly()) {
            QTest::keyClicks(memo, QStringLiteral("7"));
            return memo;
        }
    }
    for (QCheckBox *box : window->findChildren<QCheckBox *>()) {
        if (box->isVisible() && box->isEnabled()) {
            box->click();
            return box;
        }
    }
    for (QTreeWidget *list : window->findChildren<QTreeWidget *>()) {
        if (QTreeWidgetItem *item = list->topLevelItem(0);
            item && (item->flags() & Qt::ItemIsUserCheckable)) {
            item->setCheckState(0,
                                item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return list;
        }
    }
    return nullptr;
}

// Types into the window and presses Escape, answering No: a fault line when the window does not
// ask, or closes although the user kept the typing. An answer left unused goes with its recorder.
QString typeAndEscape(QWidget *window)
{
    MessageRecorder messages;
    QWidget *control = typeInto(window);
    if (!control)
        return QStringLiteral("nothing to type into");
    messages.queueAnswer(QMessageBox::No);
    QTest::keyClick(control, Qt::Key_Escape);
    const QStringList texts = messages.texts();
    if (texts == QStringList{SaveQuestion})
        return QString(); // No there means: close without saving, as asked
    if (texts != QStringList{DropQuestion})
        return QStringLiteral("Escape said ") + texts.join(QLatin1Char('|'));
    if (!window->isVisible())
        return QStringLiteral("closed although No was answered");
    return QString();
}

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
           + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a box's text with its face, from the pixels it shows: the face is the commonest
// colour where the text stands, the text the pixel that stands out most from it.
double textContrast(QWidget *box)
{
    const QImage image = box->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int width
        = std::min(box->fontMetrics().horizontalAdvance(box->property("text").toString()
                                                        + box->property("currentText").toString())
                       + 8,
                   box->width() - 24);
    const QRect area = QRect(3, 3, width, box->height() - 6);
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(int(x * ratio), int(y * ratio))];
    }
    QRgb face = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(face, it.key()));
    return best;
}

// The boxes a user cannot change that show text: disabled or read-only edits and lists.
QList<QWidget *> fixedBoxes(QDialog *dialog)
{
    QList<QWidget *> boxes;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
        if (edit->isVisible() && !edit->text().isEmpty()
            && !qobject_cast<QComboBox *>(edit->parent())
            && (!edit->isEnabled() || edit->isReadOnly()))
            boxes.append(edit);
    }
    for (QComboBox *combo : dialog->findChildren<QComboBox *>()) {
        if (combo->isVisible() && !combo->isEnabled() && !combo->currentText().isEmpty())
            boxes.append(combo);
    }
    return boxes;
}

} // namespace

QStringList EveryDialogTest::eachEntryDialog(const char *const *buttons,
                                             const std::function<QString(QDialog *)> &check,
                                             QStringList &faults)
{
    MainWindow window;
    if (!shown(&window))
        return {};
    QStringList reached;
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        // The weighing board looks for its scale when shown; its own test gives it one.
        if (entry.group == ScreenRegistry::Weighing.group
            && entry.tag == ScreenRegistry::Weighing.tag)
            continue;
        QWidget *screen = window.openScreen({entry.group, entry.tag});
        settle();
        auto *list = qobject_cast<ListScreen *>(screen);
        for (const char *const *name = buttons; *name; ++name) {
            auto *button = screen->findChild<QPushButton *>(QString::fromLatin1(*name));
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;
            if (list && list->dataset()->recordCount() > 0)
                list->grid()->selectRow(0);
            const QString where = entry.caption + QLatin1Char('/') + QString::fromLatin1(*name);
            DialogScript script;
            script.add([&](QDialog *dialog) {
                const QString fault = check(dialog);
                if (!fault.isEmpty())
                    faults.append(where + QStringLiteral(" ") + dialog->windowTitle()
                                  + QStringLiteral(": ") + fault);
            });
            button->click();
            settle();
            if (!script.ran().isEmpty())
                reached.append(where);
        }
        screen->close();
    }
    return reached;
}

void EveryDialogTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient([] {
        registerBasicScreens();
        registerWarehouseScreens();
        registerFormulaScreens();
        registerOperationsScreens();
        registerSalesScreens();
    });
}

void EveryDialogTest::escapeAsksBeforeDroppingTyping()
{
    QFETCH(QString, kind);
    QVERIFY(use(kind, seed));
    MessageRecorder messages;
    QStringList faults;
    const char *const buttons[] = {"BtnAdd", "BtnEdit", nullptr};
    QStringList reached = eachEntryDialog(
        buttons, [](QDialog *dialog) { return typeAndEscape(dialog); }, faults);

    // The settings dialogs of the menu are windows of their own; 修改密码 is a dialog. The main
    // window closed the connection when it went: log in again.
    QVERIFY(use(kind, seed));
    MainWindow window;
    QVERIFY(shown(&window));
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        if (entry.group == ScreenRegistry::Weighing.group
            && entry.tag == ScreenRegistry::Weighing.tag)
            continue;
        QWidget *screen = window.openScreen({entry.group, entry.tag});
        settle();
        if (qobject_cast<BasicDBForm *>(screen) || !qobject_cast<BasicForm *>(screen)) {
            screen->close();
            continue;
        }
        reached.append(entry.caption);
        const QString fault = typeAndEscape(screen);
        if (!fault.isEmpty())
            faults.append(entry.caption + QStringLiteral(": ") + fault);
        messages.queueAnswer(QMessageBox::Yes);
        screen->close();
        QVERIFY2(!screen->isVisible(), qPrintable(entry.caption + QLatin1Char(' ') + fault));
    }
    auto *changePassword = window.findChild<QAction *>(QStringLiteral("ITEM_ChangePwd"));
    QVERIFY(changePassword);
    {
        DialogScript script;
        script.add([&](QDialog *dialog) {
            const QString fault = typeAndEscape(dialog);
            if (!fault.isEmpty())
                faults.append(QStringLiteral("修改密码: ") + fault);
        });
        changePassword->trigger();
        QVERIFY(waitForSteps(script));
    }

    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    for (const char *dialog : {"公司信息",
                               "自动编号",
                               "其它选项",
                               "客户/BtnEdit",
                               "货号资料/BtnAdd",
                               "送货管理/BtnAdd",
                               "应收款维护/BtnAdd",
                               "自定义报表头/BtnAdd"}) {
        const QString name = QString::fromUtf8(dialog);
        QVERIFY2(reached.contains(name),
                 qPrintable(name + QStringLiteral(" not reached: ") + reached.join(u',')));
    }
}

// Tab through a new record's every box without typing: nothing is filled in, and Escape then
// closes the dialog without a question.
void EveryDialogTest::tabThroughChangesNothing()
{
    QFETCH(QString, kind);
    QVERIFY(use(kind, seed));
    MessageRecorder messages;
    QStringList faults;
    const char *const buttons[] = {"BtnAdd", nullptr};
    const QStringList reached = eachEntryDialog(
        buttons,
        [&messages](QDialog *dialog) {
            messages.clear();
            const QStringList before = tabChain(dialog);
            const auto press = [dialog](Qt::Key key) {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : dialog, key);
            };
            for (int i = 0; i < before.size() + 2; ++i)
                press(Qt::Key_Tab);
            press(Qt::Key_Escape);
            if (!messages.texts().isEmpty())
                return messages.texts().join(QLatin1Char('|'));
            return dialog->isVisible() ? QStringLiteral("still open") : QString();
        },
        faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY2(reached.contains(QStringLiteral("送货管理/BtnAdd")), qPrintable(reached.join(u',')));
}

// Every box an edit dialog fixes (the record's key, its warehouse) reads at a contrast of at least
// 4.5:1, measured from the pixels it shows.
void EveryDialogTest::fixedBoxesLegible()
{
    QFETCH(QString, kind);
    QVERIFY(use(kind, seed));
    MessageRecorder messages;
    QStringList faults;
    int measured = 0;
    const char *const buttons[] = {"BtnEdit", nullptr};
    const QStringList reached = eachEntryDialog(
        buttons,
        [&measured](QDialog *dialog) {
            screenshot(dialog,
                       QByteArray("edit-dialog-" + QByteArray::number(measured)).constData());
            QStringList faint;
            for (QWidget *box : fixedBoxes(dialog)) {
                ++measured;
                const double ratio = textContrast(box);
                if (ratio < 4.5)
                    faint.append(box->objectName() + QStringLiteral(" %1:1").arg(ratio, 0, 'f', 2));
            }
            return faint.join(QStringLiteral(", "));
        },
        faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY2(reached.contains(QStringLiteral("仓库资料/BtnEdit")), qPrintable(reached.join(u',')));
    QVERIFY(measured > 0);
}

QTEST_MAIN(EveryDialogTest)
#include "tst_everydialog.moc"
