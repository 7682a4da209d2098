/*
 * Adds the entry dialogs and printing to the shared production list. Both print buttons end in
 * printSelected, which takes the orders from the grid's selection and the template name from
 * m_printList. clientState().productButton sets the mode: when it is on, the combo is hidden and
 * the button's tag picks the entry; when it is off, the user picks it in the combo.
 */
#include "productionscreen.h"

#include "clientapp.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "documentreplies.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "productiondialog.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTextStream>

namespace Client {

namespace {

DocumentScreenConfig productionConfig()
{
    // Works on its own copy of the base configuration, which the weighing board also starts from,
    // so the changes here stay with this screen.
    DocumentScreenConfig config = ProductionListScreen::baseConfig();
    config.list.caption = QStringLiteral("生产管理");
    config.list.size = QSize(754, 494);
    config.list.newEntry = newProduction;
    config.list.editEntry = editProduction;
    config.headerFields = {Common::Docs::ProductionOrder::Number,
                           Common::Docs::ProductionOrder::FormulaCode,
                           Common::Docs::PartyNames::CustomerName,
                           Common::Docs::ProductionOrder::Quantity,
                           Common::Docs::ProductionOrder::Unit,
                           Common::Docs::ProductionOrder::Weight,
                           Common::Docs::ProductionOrder::Price,
                           Common::Docs::ProductionOrder::Batches,
                           Common::Docs::ProductionOrder::Warehouse,
                           Common::Docs::ProductionOrder::Packing,
                           Common::Docs::ProductionOrder::Remark,
                           Common::Docs::ProductionOrder::Date};
    return config;
}

} // namespace

ProductionScreen::ProductionScreen(QWidget *parent)
    : ProductionListScreen(productionConfig(), parent)
    , m_printList(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmProduction"));
    QPushButton *print = addToolButton(QStringLiteral("BtnPrint"), QStringLiteral("打印"));
    print->setProperty("tag", 0);
    m_printList->setObjectName(QStringLiteral("PrintComboBox"));
    m_toolbar->addWidget(m_printList);
    m_printLabel = addToolButton(QStringLiteral("BtnPrintEx"), QStringLiteral("打印标签"));
    m_printLabel->setProperty("tag", 1);
    // The number captured here is what picks the template; the tag properties set above are not
    // read in this class.
    connect(print, &QPushButton::clicked, this, [this] { printSelected(0); });
    connect(m_printLabel, &QPushButton::clicked, this, [this] { printSelected(1); });
    // With the print buttons on, BtnPrint prints the first entry and BtnPrintEx the second.
    m_printLabel->setVisible(clientState().productButton);
    // Even while hidden, the combo supplies the template name, so it has to be filled in both
    // modes.
    m_printList->setVisible(!clientState().productButton);
}

QStringList ProductionScreen::printNames(const QString &programDir)
{
    QStringList names;
    // No separator is inserted, so programDir must end with one. If the file cannot be opened, the
    // list consists of the three built-in names.
    QFile file(programDir + QStringLiteral("生产.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.isEmpty())
                names.append(line);
        }
    }
    // Each missing name goes to the top, so they are listed here in reverse: a file holding just
    // "X" gives 生产单, 产品标签, 纸箱标签A, X. A name already in the file keeps its place there, so the
    // file's order can change what tags 0 and 1 pick.
    for (const char *name : {"纸箱标签A", "产品标签", "生产单"}) {
        const QString text = QString::fromUtf8(name);
        if (!names.contains(text))
            names.prepend(text);
    }
    return names;
}

void ProductionScreen::onShown()
{
    // Cleared first, or each showing would add the names again; the file is read anew every time.
    m_printList->clear();
    m_printList->addItems(printNames(ClientApp::programDir()));
    m_printList->setCurrentIndex(0);
    ProductionListScreen::onShown();
}

void ProductionScreen::printSelected(int tag)
{
    const QList<int> rows = GridModel::selectedRows(grid());
    if (rows.isEmpty()) {
        Messages::info(this, QStringLiteral("未选定要打印的记录！"));
        return;
    }
    if (!dataset()->isActive())
        return;
    // The user cannot change the selection while printing runs; the guard enables the grid again
    // on leaving.
    grid()->setEnabled(false);
    const auto enable = qScopeGuard([this] { grid()->setEnabled(true); });
    const QString filter = selectedRowsFilter(grid(), Common::Docs::ProductionOrder::Number);
    // Without the print buttons the tag is ignored and the user's choice stands. The count check
    // keeps a tag beyond the list from clearing the current entry.
    if (clientState().productButton && tag < m_printList->count())
        m_printList->setCurrentIndex(tag);
    printDocuments(m_printList->currentText(), rows, filter);
}

} // namespace Client
