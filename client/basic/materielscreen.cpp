/*
 * Shows the materials as a list screen and runs the dialog in which one is entered or changed. The
 * list's configuration names newMateriel and editMateriel as its entry routines; both go through
 * runDialog, which fills a MaterielDialog, lets runKeeping show it and returns the read-back in
 * the caller's string. An accepted dialog, new or edit, also leaves its read-back in
 * clientState().materielTemplate, from which the next new material starts.
 */
#include "materielscreen.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "entryfields.h"
#include "materielfields.h"
#include "messages.h"
#include "paramdoc.h"
#include "registerfields.h"
#include "widgets/numberbox.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Common;

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

QList<EntryField> materielFields()
{
    // The label contains the base unit, known only at run time, so it is set after required(),
    // which takes a plain C string. With "kg" as the unit it reads "货价(kg)：".
    EntryField price = required(Materiel::Price, "Edit_Price", "", 32, "货价不能为空！");
    price.label = QStringLiteral("货价(") + clientState().baseUnit + QStringLiteral(")：");
    return {
        required(Materiel::Code, "Edit_Number", "货号：", NumberBox::Length, "货号不能为空！"),
        require(MaterielFields::colour(Materiel::Colour, 20), "颜色不能为空！"),
        text(Materiel::OriginalCode, "Edit_OldNum", "原货号：", NumberBox::Length),
        MaterielFields::range(Materiel::Range),
        MaterielFields::category(Materiel::Category),
        MaterielFields::protection(Materiel::Protection),
        price,
        MaterielFields::leastStock(Materiel::LeastStock),
        memo(Materiel::Remark, "Edit_Remark", "备注：", 64),
    };
}

// The material dialog: the field table and the check box that carries a changed price into the
// business documents (shown only when editing).
class MaterielDialog : public EntryDialog
{
public:
    explicit MaterielDialog(const QString &caption)
        : EntryDialog(caption, materielFields(), QApplication::activeWindow())
        , m_sync(new QCheckBox(QStringLiteral("同步所有业务单据"), this))
    {
        m_sync->setObjectName(QStringLiteral("frmCheckBox"));
        // The base constructor has built the layout by now; index 1 puts the box right after its
        // first item.
        if (auto *box = qobject_cast<QBoxLayout *>(layout()))
            box->insertWidget(1, m_sync);
        resize(442, 413);
        // The cast is unchecked and relies on the least stock control being a line edit, so a
        // change of that field's kind must be followed here.
        MaterielFields::normalizeOnExit(static_cast<QLineEdit *>(control(Materiel::LeastStock)));
    }

    QString readFields() const override
    {
        // The sync flag is not in the field table, so it is added to what the base class reads.
        // runKeeping calls this through an EntryDialog reference and gets the flag as well.
        QString document = EntryDialog::readFields();
        ParamDoc::setParam(document, Materiel::Sync, m_sync->isChecked());
        return document;
    }

    QCheckBox *m_sync;
};

bool runDialog(const QString &caption, bool existing, QString &materiel, DocumentSave *save)
{
    MaterielDialog dialog(caption);
    dialog.setSave(save);
    if (existing) {
        dialog.loadFields(materiel);
    } else {
        // Hidden, the box stays unchecked, so a new material is read back with the flag false.
        dialog.m_sync->hide();
        const QString &last = clientState().materielTemplate;
        if (!last.isEmpty())
            dialog.loadFields(
                MaterielFields::withoutElements(last, {Materiel::Code, Materiel::OriginalCode}));
        // This comes after the template, so that the template cannot overwrite what the caller
        // gives.
        dialog.loadGiven(materiel);
    }
    return MaterielFields::runKeeping(dialog, materiel, clientState().materielTemplate);
}

ListScreenConfig materielConfig()
{
    ListScreenConfig config = keyedList(QStringLiteral("货号资料"),
                                        MaterielModel::FunctionCode,
                                        Materiel::Id,
                                        Materiel::Code,
                                        fieldNames(Materiel::All));
    config.size = QSize(777, 494);
    config.newEntry = newMateriel;
    config.editEntry = editMateriel;
    return config;
}

} // namespace

bool newMateriel(QString &materiel, DocumentSave *save)
{
    return runDialog(QStringLiteral("新建货号"), false, materiel, save);
}

bool editMateriel(QString &materiel, DocumentSave *save)
{
    return runDialog(QStringLiteral("货号修改"), true, materiel, save);
}

MaterielScreen::MaterielScreen(QWidget *parent)
    : ListScreen(materielConfig(), parent)
{
    setObjectName(QStringLiteral("frmMateriel"));
    connect(addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &MaterielScreen::print);
    const char *const names[] = {"ITEM_RefreshPrice", "ITEM_RefreshAllPrice"};
    const char *const captions[] = {"刷新所有价格", "同步所有历史单据"};
    // The position decides the action: tag 0 calls refreshPrices(false) and tag 1
    // refreshPrices(true), so names and captions must keep the same order. tag is captured by
    // value because the loop variable is gone when an item is triggered.
    for (int tag = 0; tag < 2; ++tag) {
        auto *item = new QAction(QString::fromUtf8(captions[tag]), grid());
        item->setObjectName(QString::fromLatin1(names[tag]));
        connect(item, &QAction::triggered, this, [this, tag] { refreshPrices(tag == 1); });
        grid()->addAction(item);
    }
    grid()->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MaterielScreen::print()
{
    if (dataset()->isActive())
        model().print(dataset(), nullptr, QStringLiteral("货号表"));
}

void MaterielScreen::refreshPrices(bool all)
{
    // The completion message depends on the model's result; reply is not shown here.
    QString reply;
    if (MaterielModel().refreshPrices(all, reply))
        Messages::plain(this, QStringLiteral("刷新完成"));
}

} // namespace Client
