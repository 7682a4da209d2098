#include "shareddata.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "paramdoc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QWheelEvent>

SharedData &SharedData::instance()
{
    static SharedData *data = new SharedData;
    return *data;
}

SharedData::SharedData()
{
    if (qApp)
        qApp->installEventFilter(this);
}

void SharedData::loadSkinBackground()
{
    QPixmap picture;
    if (picture.load(ClientUtil::skinFileName(QStringLiteral("bgline.bmp"))))
        m_background = picture;
}

QVariant SharedData::reportValue(const QString &name)
{
    if (name.compare(QLatin1String("LoginUser"), Qt::CaseInsensitive) == 0)
        return clientState().lastUser;
    const QString &info = clientState().sysInfo;
    if (ParamDoc::hasParam(info, name))
        return ParamDoc::getParam(info, name);
    return QVariant();
}

QVariant SharedData::reportFunction(const QString &name, const QVariantList &args)
{
    const QVariant first = args.value(0);
    if (name.compare(QLatin1String("CallRealToChinese"), Qt::CaseInsensitive) == 0)
        return ClientUtil::moneyToChinese(first.toDouble());
    if (name.compare(QLatin1String("FixPFNumber"), Qt::CaseInsensitive) == 0)
        return ClientUtil::stripVersionSuffix(first.toString());
    return QVariant();
}

namespace {

// Reads  Field='value' or Field='value' ...  ('' inside a value stands for one quote).
bool parseFilter(const QString &filter, QList<QPair<QString, QString>> *terms)
{
    int pos = 0;
    const int n = int(filter.size());
    while (pos < n) {
        while (pos < n && filter.at(pos).isSpace())
            ++pos;
        const int eq = int(filter.indexOf(QLatin1Char('='), pos));
        if (eq < 0 || eq + 1 >= n || filter.at(eq + 1) != QLatin1Char('\''))
            return false;
        const QString field = filter.mid(pos, eq - pos).trimmed();
        QString value;
        int i = eq + 2;
        for (;; ++i) {
            if (i >= n)
                return false;
            if (filter.at(i) == QLatin1Char('\'')) {
                if (i + 1 < n && filter.at(i + 1) == QLatin1Char('\'')) {
                    value += QLatin1Char('\'');
                    ++i;
                    continue;
                }
                break;
            }
            value += filter.at(i);
        }
        terms->append({field, value});
        pos = i + 1;
        while (pos < n && filter.at(pos).isSpace())
            ++pos;
        if (pos >= n)
            break;
        if (filter.mid(pos, 2).compare(QLatin1String("or"), Qt::CaseInsensitive) != 0)
            return false;
        pos += 2;
    }
    return !terms->isEmpty();
}

} // namespace

QList<int> SharedData::filteredRows(const DataSetModel *dataset, const QString &filter)
{
    QList<int> rows;
    QList<QPair<QString, QString>> terms;
    const bool all = filter.trimmed().isEmpty();
    if (!all && !parseFilter(filter, &terms))
        return rows;
    for (int row = 0; row < dataset->recordCount(); ++row) {
        bool match = all;
        for (const auto &term : std::as_const(terms)) {
            if (dataset->text(row, term.first) == term.second) {
                match = true;
                break;
            }
        }
        if (match)
            rows.append(row);
    }
    return rows;
}

bool SharedData::pageFocusedGrid(int angleDeltaY)
{
    auto *grid = qobject_cast<QTableView *>(QApplication::focusWidget());
    if (!grid)
        return false;
    // Turned away from the user: a page up; towards the user: a page down.
    QKeyEvent key(QEvent::KeyPress,
                  angleDeltaY > 0 ? Qt::Key_PageUp : Qt::Key_PageDown,
                  Qt::NoModifier);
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
