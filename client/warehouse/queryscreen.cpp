/*
 * Runs one request, loads the whole reply into a dataset shown in a grid, and prints what the
 * dataset holds. A subclass supplies the request text, the report name and the filter contents.
 * Showing the screen clears the key, fills the filters and then queries, in that order, because
 * the request is built from those inputs. The dates taken from the request are kept for the
 * printout.
 */
#include "queryscreen.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "forms/recordviewer.h"
#include "queryreplies.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace Client {

QueryScreen::QueryScreen(const QString &caption, const QSize &size, QWidget *parent)
    : BasicDBFormEx(parent)
    , m_filters(new QHBoxLayout)
    , m_toolbar(new QHBoxLayout)
    , m_dataset(new DataSetModel(this))
    , m_key(new QLineEdit(this))
    , m_grid(new QTableView(this))
    , m_status(new QStatusBar(this))
{
    setWindowTitle(caption);
    m_key->setObjectName(QStringLiteral("edKey"));
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_status->setObjectName(QStringLiteral("frmStatusBar"));
    m_status->setSizeGripEnabled(false);
    m_toolbar->addWidget(new QLabel(QStringLiteral("关键字："), this));
    m_toolbar->addWidget(m_key);
    connect(addButton(QStringLiteral("BtnQuery"), QStringLiteral("查询")),
            &QPushButton::clicked,
            this,
            &QueryScreen::runQuery);

    m_gridModel = attachGrid(m_grid, m_dataset);
    releaseWhenClosed(m_dataset);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            m_gridModel,
            &GridModel::sortByColumn);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { showRecordView(m_grid); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_filters);
    layout->addLayout(m_toolbar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    resize(size);
}

QueryScreen::~QueryScreen() = default;

QPushButton *QueryScreen::addButton(const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    // In a dialog an auto-default button would react to Enter pressed in another field.
    button->setAutoDefault(false);
    m_toolbar->addWidget(button);
    return button;
}

void QueryScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Skipping them keeps the typed key and the rows.
    if (event->spontaneous())
        return;
    m_key->clear();
    fillFilters();
    runQuery();
}

void QueryScreen::runQuery()
{
    // The sort belongs to the previous rows, so it is dropped before new ones arrive.
    m_gridModel->clearSort();
    const QString request = queryRequest();
    m_period = ClientUtil::periodVariables(request);
    if (m_model.requestInto(request, *m_dataset)) {
        for (const QString &field : Common::Queries::StockReports::Hidden) {
            // Reports differ in their columns, so a hidden field is looked for before it is
            // hidden.
            if (m_dataset->hasField(field))
                hideField(field, m_dataset);
        }
    }
    m_status->showMessage(QStringLiteral("记录总数：%1").arg(m_dataset->recordCount()));
}

QString QueryScreen::statusText() const
{
    return m_status->currentMessage();
}

void QueryScreen::print()
{
    if (!m_dataset->isActive())
        return;
    m_grid->setUpdatesEnabled(false);
    // The guard turns painting back on however the function is left.
    const auto enable = qScopeGuard([this] { m_grid->setUpdatesEnabled(true); });
    m_model.print(m_dataset, nullptr, reportName(), false, {}, {}, m_period);
}

} // namespace Client
