#include "shareddata.h"

#include "clientapp.h"
#include "clientmodel.h"
#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "messages.h"
#include "reportprinter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QWheelEvent>

using namespace Report;

namespace Client {

SharedData &SharedData::instance()
{
    static SharedData *data = new SharedData;
    return *data;
}

SharedData::SharedData()
{
    if (qApp)
        qApp->installEventFilter(this);
    ClientModel::setPrintHandler([this](DataSetModel *master,
                                        DataSetModel *detail,
                                        const QString &reportName,
                                        bool design,
                                        const QString &filter,
                                        const QString &link,
                                        const QVariantMap &variables) {
        printReport(master, detail, reportName, design, filter, link, variables);
    });
    loadSkinBackground();
}

void SharedData::loadSkinBackground()
{
    QPixmap picture;
    if (picture.load(ClientUtil::skinFileName(QStringLiteral("bgline.bmp"))))
        m_background = picture;
}

void SharedData::printReport(DataSetModel *master,
                             DataSetModel *detail,
                             const QString &reportName,
                             bool design,
                             const QString &filter,
                             const QString &link,
                             const QVariantMap &variables)
{
    if (!master || master->recordCount() == 0)
        return;
    ReportPrinter::Settings settings;
    settings.printsDir = ClientApp::programDir() + QStringLiteral("prints");
    settings.loginUser = [] {
        return clientState().lastUser;
    };
    settings.sysInfo = [] {
        return clientState().sysInfo;
    };
    // A printout that fails is told to the user, and logged.
    settings.message = [](const QString &message) {
        ClientApp::appendLog(message);
        Messages::info(QApplication::activeWindow(), message);
    };
    settings.warning = [](const QString &warning) {
        ClientApp::appendLog(warning);
    };
    settings.variables = variables;
    settings.parent = QApplication::activeWindow();
    if (!m_pdfTarget.isEmpty()) {
        settings.target = ReportPrinter::Target::Pdf;
        settings.pdfPath = m_pdfTarget;
    }
    ReportPrinter printer(settings);
    printer.printReport(master->packet(),
                        detail && detail->isActive() ? &detail->packet() : nullptr,
                        reportName,
                        design,
                        filter,
                        link);
}

bool SharedData::pageFocusedGrid(int angleDeltaY)
{
    auto *grid = qobject_cast<QTableView *>(QApplication::focusWidget());
    if (!grid)
        return false;
    // Turned away from the user: a page up; towards the user: a page down.
    QKeyEvent key(
        QEvent::KeyPress, angleDeltaY > 0 ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(grid, &key);
    return true;
}

bool SharedData::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()
        && pageFocusedGrid(static_cast<QWheelEvent *>(event)->angleDelta().y())) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Client
