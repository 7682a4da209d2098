/*
 * Runs one dialog for three jobs: a stock count, an initial stock value and a premix making. The
 * kind picks the quantity's element, label and message from a table and decides which fields
 * exist, so the stock and remark pointers can be null. Leaving the article field or changing the
 * warehouse looks up the current stock. OK runs the checks, then the save, and the dialog is
 * accepted only when both pass. The functions at the end open the dialog and read the document
 * back.
 */
#include "stockentrydialog.h"

#include "clientstate.h"
#include "dialogrunner.h"
#include "documentfields.h"
#include "lookupreplies.h"
#include "messages.h"
#include "models/storagelookups.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "screens/documentdialog.h"
#include "screens/lineeditor.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Common;

namespace Client {

namespace {

constexpr int RemarkLength = 64;

// The premix making's code, warehouse and remark are named as the stocktake's.
const QString &Article = Docs::Stocktake::Code;
const QString &Warehouse = Docs::Stocktake::Warehouse;
const QString &Remark = Docs::Stocktake::Remark;

// The element of the typed quantity, its label and its blank message, by kind.
struct QuantityField
{
    const Field &element;
    const char *label;
    const char *blankMessage;
};

// Indexed by the dialog's Kind, so the rows must keep the order of that enum. Premix, for example,
// has the value 2 and takes the third row.
const QuantityField Quantities[] = {
    {Docs::Stocktake::Counted, "实际库存：", "实际库存不能为空！"},
    {Docs::Stocktake::Opening, "初始库存：", "初始库存不能为空！"},
    {Docs::PremixMaking::Quantity, "配制数量：", "数量不能为空！"},
};

QLabel *requiredMark(QWidget *parent)
{
    auto *mark = new QLabel(QStringLiteral("*"), parent);
    mark->setStyleSheet(QStringLiteral("color: red"));
    return mark;
}

} // namespace

StockEntryDialog::StockEntryDialog(Kind kind, const QString &caption, QWidget *parent)
    : BasicForm(parent)
    , m_kind(kind)
    , m_warehouse(new QComboBox(this))
    , m_article(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
{
    setWindowTitle(caption);
    m_warehouse->setObjectName(QStringLiteral("Edit_StoreHouse"));
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    const QuantityField &quantity = Quantities[kind];
    m_quantity->setObjectName(kind == Premix ? QStringLiteral("Edit_Quantity")
                                             : QStringLiteral("Edit_RealQuantity"));
    if (kind != Premix)
        m_quantity->setMaxLength(32);

    QPushButton *pick = LineEditor::finder(this, "BtnSelFirst");
    connect(pick, &QPushButton::clicked, this, &StockEntryDialog::pickArticle);

    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("仓库："), this), row, 0, Qt::AlignRight);
    grid->addWidget(m_warehouse, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("货号："), this), row, 0, Qt::AlignRight);
    grid->addWidget(m_article, row, 1);
    grid->addWidget(pick, row, 2);
    grid->addWidget(requiredMark(this), row++, 3);
    // A premix making has no stock field. m_stock then stays null, and that is how the later code
    // tells that there is no stock to look up or check.
    if (kind != Premix) {
        m_stock = new QLineEdit(this);
        m_stock->setObjectName(QStringLiteral("Edit_OldQuantity"));
        showAsFigure(m_stock);
        grid->addWidget(new QLabel(QStringLiteral("现有库存："), this), row, 0, Qt::AlignRight);
        grid->addWidget(m_stock, row++, 1, 1, 2);
    }
    grid->addWidget(new QLabel(QString::fromUtf8(quantity.label), this), row, 0, Qt::AlignRight);
    grid->addWidget(m_quantity, row, 1, 1, 2);
    grid->addWidget(requiredMark(this), row++, 3);
    if (kind != InitialStock) {
        m_remark = new QPlainTextEdit(this);
        m_remark->setObjectName(QStringLiteral("Edit_Remark"));
        // QPlainTextEdit has no length limit of its own, so a longer remark is cut to its first 64
        // characters. setPlainText raises textChanged again, but that second pass finds 64
        // characters and stops.
        connect(m_remark, &QPlainTextEdit::textChanged, m_remark, [this] {
            const QString text = m_remark->toPlainText();
            if (text.size() > RemarkLength)
                m_remark->setPlainText(text.left(RemarkLength));
        });
        grid->addWidget(
            new QLabel(QStringLiteral("备注："), this), row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(m_remark, row++, 1, 1, 2);
    }

    QHBoxLayout *buttons = okCancelRow([this] { confirm(); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(m_warehouse, m_article);

    setupForm();
    if (m_remark)
        unwire(m_remark); // Enter makes a new line in the remark

    StorageLookups lookup;
    QStringList names;
    lookup.getStoreHouseNames(names);
    m_warehouse->addItems(names);
    m_warehouse->setCurrentIndex(names.isEmpty() ? -1 : 0);
    const int preferred = m_warehouse->findText(clientState().defaultStorge);
    if (preferred >= 0)
        m_warehouse->setCurrentIndex(preferred);
    // Connected after the list is filled and the default chosen, so setting up the combo box does
    // not call showCurrentStock.
    if (m_stock) {
        connect(m_warehouse,
                &QComboBox::currentIndexChanged,
                this,
                &StockEntryDialog::showCurrentStock);
    }
}

// The base class handles the event first and its result is returned unchanged; the work on focus
// loss is only added to it.
bool StockEntryDialog::eventFilter(QObject *watched, QEvent *event)
{
    const bool result = BasicForm::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_quantity)
            normalizeFloatEdit(m_quantity);
        else if (watched == m_article && m_stock)
            showCurrentStock();
    }
    return result;
}

// An empty article leaves the shown stock as it is. When the lookup fails the field is cleared,
// and checkInput refuses a blank stock.
void StockEntryDialog::showCurrentStock()
{
    if (!m_stock || m_article->text().isEmpty())
        return;
    StorageLookups lookup;
    QString row;
    if (lookup.findMaterielInStore(m_article->text(),
                                   m_warehouse->currentText(),
                                   StorageLookups::Kinds::RawMaterialsAndPremixes,
                                   true,
                                   row)) {
        m_stock->setText(ParamDoc::getParam(row, Common::Lookups::Material::Stock));
    } else {
        m_stock->clear();
    }
}

void StockEntryDialog::pickArticle()
{
    if (!m_article->isEnabled())
        return;
    QString materiel;
    if (!selectMateriel(materiel, m_kind == Premix ? 1 : 2, false))
        return;
    m_article->setText(ParamDoc::getParam(materiel, Article));
    // A premix goes straight on to its quantity. For the other kinds the focus goes to the
    // article, because setText does not start the stock lookup; leaving the field does, through
    // eventFilter.
    if (m_kind == Premix)
        m_quantity->setFocus();
    else
        m_article->setFocus();
}

void StockEntryDialog::loadFields(const QString &document)
{
    m_article->setText(ParamDoc::getParam(document, Article));
    // A warehouse that is not in the list gives index -1, which leaves the box blank.
    m_warehouse->setCurrentIndex(m_warehouse->findText(ParamDoc::getParam(document, Warehouse)));
    m_quantity->setText(ParamDoc::getParam(document, Quantities[m_kind].element));
    if (m_remark)
        m_remark->setPlainText(ParamDoc::getParam(document, Remark));
    // pickArticle tests this enabled state, so the finder button cannot replace the article of an
    // existing making either.
    m_article->setEnabled(false);
    m_warehouse->setEnabled(false);
}

// Returns false in every case, so a check can set the focus, show its message and fail in one
// statement.
bool StockEntryDialog::refuse(QWidget *focus, const QString &message)
{
    focus->setFocus();
    Messages::info(this, message);
    return false;
}

bool StockEntryDialog::checkInput()
{
    const QString blank = QString::fromUtf8(Quantities[m_kind].blankMessage);
    if (m_article->text().trimmed().isEmpty()) {
        return refuse(m_article,
                      m_kind == Premix ? QStringLiteral("原粉货号不能为空！")
                                       : QStringLiteral("货号不能为空！"));
    }
    // The stock is filled by the lookup, so the focus goes to the article, which is what the user
    // has to correct.
    if (m_stock && m_stock->text().trimmed().isEmpty())
        return refuse(m_article, QStringLiteral("现有库存不能为空！"));
    if (m_quantity->text().trimmed().isEmpty())
        return refuse(m_quantity, blank);
    // A made quantity must be a finite number above zero: 0, -5 and text that is no number get the
    // same message as a blank field. The other kinds are not held to this, so a stock of 0 can be
    // entered.
    if (m_kind == Premix) {
        bool ok = false;
        const double made = NumberText::toDouble(m_quantity->text().trimmed(), &ok);
        if (!ok || !std::isfinite(made) || made <= 0)
            return refuse(m_quantity, blank);
    }
    // A count always has the stock field, so the pointer needs no test here.
    if (m_kind == Count && m_quantity->text() == m_stock->text())
        return refuse(m_quantity, QStringLiteral("实际库存不能与现有库存相等！"));
    return true;
}

// The save is tried only after the checks pass, and a failure of either returns with the dialog
// still open. m_save is null when the caller gave no save. m_accepted is set before closing
// because run reads it afterwards.
void StockEntryDialog::confirm()
{
    if (!checkInput() || !DocumentSave::sendFrom(m_save, this, readDocument()))
        return;
    m_accepted = true;
    accept();
}

// Starts from an empty string, so an element of a loaded document without a field here, such as
// the number of a making, is not in the result. The caller has to add it again.
QString StockEntryDialog::readDocument()
{
    QString document;
    ParamDoc::setParam(document, Article, m_article->text());
    ParamDoc::setParam(document, Warehouse, m_warehouse->currentText());
    ParamDoc::setParam(document, Quantities[m_kind].element, m_quantity->text());
    if (m_remark)
        ParamDoc::setParam(document, Remark, m_remark->toPlainText());
    return document;
}

namespace {

bool run(StockEntryDialog::Kind kind,
         const QString &caption,
         QString &document,
         bool existing,
         DocumentSave *save)
{
    StockEntryDialog dialog(kind, caption, QApplication::activeWindow());
    dialog.setSave(save);
    // A new entry does not read what the caller's document holds.
    if (existing)
        dialog.loadFields(document);
    DialogRunner::exec(&dialog);
    // The caller's document is overwritten after a cancel too, so only the return value tells
    // whether it was entered. The default warehouse changes only when the dialog was accepted.
    document = dialog.readDocument();
    if (dialog.accepted())
        clientState().defaultStorge = ParamDoc::getParam(document, Warehouse);
    return dialog.accepted();
}

} // namespace

bool newInventory(QString &document, DocumentSave *save)
{
    return run(StockEntryDialog::Count, QStringLiteral("库存盘点"), document, false, save);
}

bool newInitialStock(QString &document, DocumentSave *save)
{
    return run(StockEntryDialog::InitialStock, QStringLiteral("初始化库存"), document, false, save);
}

bool newSemifinishedMake(QString &document, DocumentSave *save)
{
    return run(StockEntryDialog::Premix, QStringLiteral("新增入库单"), document, false, save);
}

bool editSemifinishedMake(QString &document, DocumentSave *save)
{
    return run(StockEntryDialog::Premix, QStringLiteral("修改入库单"), document, true, save);
}

} // namespace Client
