#include "dialogrunner.h"
#include "messages.h"
#include "paramdoc.h"
#include "screens/documentdialog.h"
#include "screens/entrydialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Client;

namespace {

// A dialog that fills its edit when shown, as the screens do in their show handlers.
class NameDialog : public QDialog
{
    Q_OBJECT

public:
    NameDialog()
    {
        auto *layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(this);
        m_ok = new QPushButton("确定", this);
        layout->addWidget(m_edit);
        layout->addWidget(m_ok);
        connect(m_ok, &QPushButton::clicked, this, [this] {
            if (m_edit->text().isEmpty())
                Messages::info(this, "名称不能为空!");
            else
                accept();
        });
    }

    QLineEdit *m_edit;
    QPushButton *m_ok;
    bool m_shown = false;

protected:
    void showEvent(QShowEvent *event) override
    {
        m_shown = true;
        m_edit->setText("初始");
        QDialog::showEvent(event);
    }
};

} // namespace

class TestClientDialogs : public QObject
{
    Q_OBJECT

private slots:
    void recorderTakesMessagesAndAnswersQuestions()
    {
        MessageRecorder recorder;
        recorder.queueAnswer(QMessageBox::No);
        Messages::info(nullptr, "记录已经存在!");
        QVERIFY(!Messages::question(nullptr, "确定删除吗?"));
        QVERIFY(Messages::question(nullptr, "再问一次?")); // nothing queued: Yes
        Messages::plain(nullptr, "没有权限");
        QCOMPARE(recorder.texts(),
                 QStringList({"记录已经存在!", "确定删除吗?", "再问一次?", "没有权限"}));
        QCOMPARE(recorder.messages().at(0).title, QString("提示"));
        QCOMPARE(recorder.messages().at(0).kind, Messages::Kind::Information);
        QCOMPARE(recorder.messages().at(1).kind, Messages::Kind::Question);
        QCOMPARE(recorder.messages().at(3).kind, Messages::Kind::Plain);
    }

    void recordersNestAndRestore()
    {
        MessageRecorder outer;
        {
            MessageRecorder inner;
            Messages::warning(nullptr, "inner");
            QCOMPARE(inner.texts(), QStringList{"inner"});
        }
        Messages::warning(nullptr, "outer");
        QCOMPARE(outer.texts(), QStringList{"outer"});
    }

    // The step sees the dialog after its show handler ran and closes it like a user would.
    void scriptDrivesDialogsInOrder()
    {
        DialogScript script;
        MessageRecorder recorder;
        script.add([](QDialog *dialog) {
            auto *names = static_cast<NameDialog *>(dialog);
            QVERIFY(names->m_shown);
            QCOMPARE(names->m_edit->text(), QString("初始"));
            names->m_edit->clear();
            names->m_ok->click(); // refused: the dialog stays open
            QVERIFY(names->isVisible());
            names->m_edit->setText("钛白粉");
            names->m_ok->click();
        });
        script.add([](QDialog *) {}); // left open: rejected

        NameDialog first;
        QCOMPARE(DialogRunner::exec(&first), int(QDialog::Accepted));
        QCOMPARE(first.m_edit->text(), QString("钛白粉"));
        QVERIFY(!first.isVisible());
        QCOMPARE(recorder.texts(), QStringList{"名称不能为空!"});

        NameDialog second;
        QCOMPARE(DialogRunner::exec(&second), int(QDialog::Rejected));
        NameDialog third; // no step left
        QCOMPARE(DialogRunner::exec(&third), int(QDialog::Rejected));
        QCOMPARE(script.ran().size(), 3);
        QCOMPARE(script.pendingSteps(), 0);
    }

    void scriptAnswersFileChoosers()
    {
        DialogScript script;
        script.addPath("/tmp/a.xlsx");
        QCOMPARE(DialogRunner::saveFileName(nullptr, "导出", "", "*.xlsx"), QString("/tmp/a.xlsx"));
        QCOMPARE(DialogRunner::openFileName(nullptr, "打开", "", "*.*"), QString()); // cancelled
    }

    // A screen's save reaches only the dialog it is handed to: that dialog sends on OK and stays
    // open on a refusal; a dialog made while the save lives but not handed it sends nothing.
    void saveGoesToTheDialogHandedIt()
    {
        MessageRecorder recorder;
        QStringList sent;
        bool taken = false;
        DocumentSave save([&](const QString &document, QString &reply) {
            sent.append(Common::ParamDoc::getParam(document, "名称"));
            reply = "记录已经存在!";
            return taken;
        });
        EntryField name;
        name.element = "名称";
        name.object = "Edit_Name";
        name.label = "名称：";
        const auto enter = [](EntryDialog &dialog, const QString &text) {
            dialog.show();
            dialog.findChild<QLineEdit *>("Edit_Name")->setText(text);
            dialog.findChild<QPushButton *>("BtnOk")->click();
        };

        EntryDialog beside("其它", {name});
        enter(beside, "甲");
        QVERIFY(beside.accepted());
        QVERIFY(sent.isEmpty());

        EntryDialog handed("新建", {name});
        handed.setSave(&save);
        enter(handed, "乙");
        QCOMPARE(sent, QStringList{"乙"});
        QCOMPARE(recorder.texts(), QStringList{"记录已经存在!"});
        QVERIFY(handed.isVisible() && !handed.accepted());
        taken = true;
        enter(handed, "丙");
        QVERIFY(handed.accepted() && !handed.isVisible());
        QVERIFY(save.saved());
    }
};

QTEST_MAIN(TestClientDialogs)

#include "tst_clientdialogs.moc"
