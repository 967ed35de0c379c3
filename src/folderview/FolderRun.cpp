#include "folderview/FolderRun.h"

#include "folderview/FolderModel.h"
#include "platform/Guarded.h"

#include <QMutexLocker>
#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/resource.h>
#include <unistd.h>

namespace FolderView {

TFolderRun::TFolderRun(TFolderModel &model, QObject *parent) : QObject(parent), fModel(model)
{
    // Two: a walk told to stop may still finish a file's comparison while
    // the next one starts.
    fPool.setMaxThreadCount(2);
    fTimer.setInterval(kTickMs);
    connect(&fTimer, &QTimer::timeout, this, Guarded([this] { tick(); }));
}

TFolderRun::~TFolderRun()
{
    // The walks use this object's queue: they end before it goes.
    Stop();
    fPool.waitForDone();
}

void TFolderRun::Start(const QByteArray &left, const QByteArray &right, const Folders::TOptions &options)
{
    Stop();
    fStop = std::make_shared<std::atomic<bool>>(false);
    quint64 walk;
    {
        QMutexLocker lock(&fLock);
        walk = ++fWalk;
        fQueue.clear();
        fWalkDone = false;
    }
    fTaken.clear();
    fToCompare = fCompared = 0;
    fLongestFeed = 0;
    fModel.Clear();
    fRunning = true;

    (void)QtConcurrent::run(&fPool, [this, left, right, options, walk, stop = fStop] {
        Folders::TOptions walkOptions = options;
        walkOptions.stop = stop.get();
        // The window's thread comes first: the walk and the threads it
        // starts for comparing (which inherit this) yield to it. This
        // thread is the run's own, so the change stays with the run.
        ::setpriority(PRIO_PROCESS, ::gettid(), kWorkerNice);
        Folders::TProgress progress;
        progress.listed = [this, walk](qsizetype first, std::vector<Folders::TEntry> entries) {
            push(walk, {TFolderModel::Prepare(first, std::move(entries)), -1, {}, {}});
        };
        progress.settled = [this, walk](qsizetype index, Folders::TStatus status, const QString &reason) {
            push(walk, {{}, index, status, reason});
        };
        try {
            Folders::CompareTrees(left, right, walkOptions, &progress);
        } catch (const std::exception &e) {
            // Ends this walk only; the model keeps what came before.
            push(walk, {{}, -1, Folders::TStatus::Unreadable, QString::fromUtf8(e.what())});
        }
        QMutexLocker lock(&fLock);
        if (walk == fWalk)
            fWalkDone = true;
    });
    fTimer.start();
}

void TFolderRun::Stop()
{
    *fStop = true;
}

void TFolderRun::push(quint64 walk, TEvent event)
{
    QMutexLocker lock(&fLock);
    if (walk == fWalk)  // an old walk's findings describe a model that is gone
        fQueue.push_back(std::move(event));
}

void TFolderRun::tick()
{
    QString failure;
    try {
        feed();
        return;
    } catch (...) {
        failure = CurrentErrorMessage();
    }
    // An error ends the run before it is shown: every later tick would meet
    // it again, one message after another. The walk is told to stop, and
    // what it still finds is dropped; the model keeps what it holds.
    Stop();
    {
        QMutexLocker lock(&fLock);
        ++fWalk;
        fQueue.clear();
    }
    fTaken.clear();
    fTimer.stop();
    fRunning = false;
    ReportError(failure);
    emit Finished(true);
}

// Feeds the model for at most kSliceMs; what is left waits for the next tick.
void TFolderRun::feed()
{
    bool walkDone;
    {
        QMutexLocker lock(&fLock);
        for (TEvent &e : fQueue)
            fTaken.push_back(std::move(e));
        fQueue.clear();
        walkDone = fWalkDone;
    }
    QElapsedTimer slice;
    slice.start();
    while (!fTaken.empty() && slice.elapsed() < kSliceMs) {
        TEvent e = std::move(fTaken.front());
        fTaken.pop_front();
        if (e.listed.first >= 0) {
            for (const Folders::TEntry &entry : e.listed.entries)
                fToCompare += entry.pending ? 1 : 0;
            fModel.Add(std::move(e.listed));
        } else if (e.index >= 0) {
            const Folders::TEntry *entry = fModel.Entry(fModel.IndexOf(e.index));
            fCompared += entry && entry->pending ? 1 : 0;
            fModel.Settle(e.index, e.status, e.reason);
        } else {
            emit Failed(e.reason);
        }
    }
    fLongestFeed = std::max(fLongestFeed, slice.elapsed());
    emit Progress();
    if (walkDone && fTaken.empty()) {
        fTimer.stop();
        fRunning = false;
        emit Finished(fStop->load());
    }
}

} // namespace FolderView
