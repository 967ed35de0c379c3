/*
 * Writes the start-up report: CollectMessages routes each error message into a shared array, and
 * ReportAndQuit later turns both panes, the status label, the status bar's note and that array
 * into one compact JSON line on standard output, then quits.
 */
#include "app/PaneReport.h"

#include "compare/CompareOps.h"
#include "text/Lines.h"
#include "app/ParluneApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

namespace PaneReport {

namespace {

QJsonArray gMessages;

QJsonObject describe(const QLabel *label, const TLines &lines)
{
    QJsonArray texts;
    QString marks;
    for (int i = 0; i < lines.Count(); ++i) {
        texts.append(lines.Get(i));
        // One mark per line, so marks[i] belongs to texts[i].
        marks += QLatin1Char(CompareOps::RowMark(lines, i));
    }
    return {{QStringLiteral("label"), label->text()}, {QStringLiteral("lines"), texts},
            {QStringLiteral("marks"), marks}};
}

} // namespace

bool Requested()
{
    return !qEnvironmentVariableIsEmpty("PARLUNE_REPORT_PANES");
}

void CollectMessages(TParluneApp &app)
{
    app.SetErrorPresenter([](const QString &message) { gMessages.append(message); });
}

void ReportAndQuit(QWidget &window, const TPerSide<TPaneView> &panes, const QLabel *status, const QStatusBar *bar)
{
    // A zero-delay timer on the window runs after the work already queued, so messages raised
    // earlier are in gMessages by then.
    QTimer::singleShot(0, &window, [panes, status, bar] {
        const TPaneView &left = panes[TSide::Left];
        const TPaneView &right = panes[TSide::Right];
        const QJsonObject report{{QStringLiteral("left"), describe(left.label, *left.lines)},
                                 {QStringLiteral("right"), describe(right.label, *right.lines)},
                                 {QStringLiteral("status"), status->text()},
                                 {QStringLiteral("note"), bar ? bar->currentMessage() : QString()},
                                 {QStringLiteral("messages"), gMessages}};
        // Written and flushed with stdio before quitting, so a reading script gets the whole line.
        const QByteArray line = QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

} // namespace PaneReport
