/*
 * Adds the entry of stock lines to the shared document dialog. Article, quantity and unit are
 * typed in the line area and stored as a row whose weight is the quantity times the unit's ratio.
 * Prices are not typed: they come from the warehouse chosen in the field that the derived class
 * names, and are looked up again when a line is stored or that warehouse changes. Clicking a line
 * copies it back into the input fields.
 */
#include "stocklinesdialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "screens/lineeditor.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace Client {

namespace {

using LineEditor::numberOf;
using LineEditor::param;

} // namespace

StockLinesDialog::StockLinesDialog(const DocumentDialogConfig &config,
                                   const QString &warehouseElement,
                                   QWidget *parent)
    : DocumentDialog(config, parent)
    , m_warehouseElement(warehouseElement)
    , m_article(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_prompt(new QLabel(this))
{
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    m_quantity->setObjectName(QStringLiteral("Edit_Quantity"));
    m_unit->setObjectName(QStringLiteral("Edit_Unit"));
    m_prompt->setObjectName(QStringLiteral("Lab_Prompt"));

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &StockLinesDialog::pickArticle);
    connect(linesGrid(), &QTableView::clicked, this, &StockLinesDialog::lineSelected);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    area->addWidget(m_quantity, 0, 4);
    area->addWidget(m_unit, 0, 5);
    area->addWidget(m_prompt, 1, 0, 1, 3);
    area->addLayout(lineCommandRow({add, change, remove}), 1, 3, 1, 3);
    finishSetup();

    m_prompt->setText(QStringLiteral("注意：单价以") + clientState().baseUnit
                      + QStringLiteral("为单位"));
    const QStringList units = unitNames();
    m_unit->addItems(units);
    m_unit->setCurrentIndex(units.isEmpty() ? -1 : 0);
    // The config must hold a combo box for the warehouse element, since it is used here without a
    // test.
    connect(combo(m_warehouseElement),
            &QComboBox::currentIndexChanged,
            this,
            &StockLinesDialog::refreshLinePrices);
}

void StockLinesDialog::afterLinesLoaded()
{
    // The item id is needed in the rows for the price lookup but is not shown to the user.
    hideField(Common::Docs::StockLine::Item, lines());
}

bool StockLinesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // This Enter is consumed, so the base class's filter does not see it. Other events, the loss
    // of focus included, are still passed on.
    if ((watched == m_quantity || watched == m_unit) && LineEditor::isEnterPress(event)) {
        // Adds the line; the focus goes back to the article for the next line.
        addLine(false);
        m_article->setFocus();
        return true;
    }
    if (watched == m_quantity && event->type() == QEvent::FocusOut)
        normalizeFloatEdit(m_quantity);
    return DocumentDialog::eventFilter(watched, event);
}

bool StockLinesDialog::checkLine()
{
    // The quantity is looked at only once the article has text.
    return LineEditor::requireText(m_article) && LineEditor::requirePositive(m_quantity);
}

// Each test returns before anything is stored, so a refused line leaves the rows unchanged. The
// order is the input fields, the article's existence, its uniqueness among the lines, then the
// unit's ratio.
void StockLinesDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString article;
    if (!lookups().findMateriel(
            m_article->text(), StorageLookups::Kinds::RawMaterialsAndPremixes, true, article)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(article, editing))
        return;
    double ratio = 0;
    if (!lineUnitRatio(m_unit->currentText(), ratio))
        return;
    const double quantity = numberOf(m_quantity->text());
    // With a quantity of 3 and a ratio of 25, for example, the weight is 75.
    const double net = quantity * ratio;
    const QVariantMap values{
        {Common::Docs::StockLine::Item, param(article, Common::Lookups::Material::Id)},
        {Common::Docs::LineRows::Code, m_article->text()},
        {Common::Docs::LineRows::Colour, param(article, Common::Lookups::Material::Colour)},
        {Common::Docs::LineRows::Range, param(article, Common::Lookups::Material::Range)},
        {Common::Docs::LineRows::Category, param(article, Common::Lookups::Material::Category)},
        {Common::Docs::StockLine::Quantity, quantity},
        {Common::Docs::StockLine::Unit, m_unit->currentText()},
        {Common::Docs::StockLine::Price, 0.0},
        {Common::Docs::StockLine::Weight, net},
    };
    // The line goes in with price 0 and is priced right after, so it must be in the rows before
    // refreshLinePrices runs.
    storeLine(values, editing);
    refreshLinePrices();
}

void StockLinesDialog::refreshLinePrices()
{
    DataSetModel *rows = lines();
    // The warehouse can change before any lines are loaded, and then there is nothing to price.
    if (!rows->isActive())
        return;
    const QString warehouse = combo(m_warehouseElement)->currentText();
    // Painting is off while the loop runs one lookup per line. It must be switched on again before
    // the method returns, or the grid would stop redrawing.
    linesGrid()->setUpdatesEnabled(false);
    for (int row = 0; row < rows->recordCount(); ++row) {
        QString found;
        // The lookup goes by the stored item id and passes false, where addLine passes true with
        // the typed article number. A line that is not found keeps the price it had.
        if (lookups().findMaterielInStore(rows->text(row, Common::Docs::StockLine::Item),
                                          warehouse,
                                          StorageLookups::Kinds::RawMaterialsAndPremixes,
                                          false,
                                          found)) {
            rows->setValue(row,
                           Common::Docs::StockLine::Price,
                           numberOf(param(found, Common::Lookups::Material::StockPrice)));
        }
    }
    linesGrid()->setUpdatesEnabled(true);
}

void StockLinesDialog::lineSelected()
{
    // A negative row leaves the input fields as they were.
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    m_article->setText(lines()->text(row, Common::Docs::LineRows::Code));
    m_quantity->setText(lines()->text(row, Common::Docs::StockLine::Quantity));
    // A unit that is not in the list gives index -1 and leaves the box blank.
    m_unit->setCurrentIndex(m_unit->findText(lines()->text(row, Common::Docs::StockLine::Unit)));
}

void StockLinesDialog::pickArticle()
{
    QString materiel;
    if (!selectMateriel(materiel, 2, false))
        return;
    m_article->setText(param(materiel, Common::Lookups::Material::Code));
    // With the focus on the quantity, typing it and pressing Enter adds the line.
    m_quantity->setFocus();
}

bool StockLinesDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    // Tested after the base checks, so their refusals come first. ShiftMoveDialog calls this
    // method before its own warehouse rule.
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    return true;
}

} // namespace Client
