/*
 * Writes a timing report to stderr when an environment variable is set. The report gives how long
 * a folder walk takes to its first row in the model and in the view, its total length, and the
 * longest stall of the window's event loop. Stalls are found by a precise timer whose ticks arrive
 * late. Started begins each measurement and Finished ends it and prints.
 */
#include "folderview/RunTiming.h"

#include "platform/Guarded.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <cstdio>

namespace FolderView {

TRunTiming *TRunTiming::FromEnvironment(QObject *parent)
{
    const QByteArray value = qgetenv("PARLUNE_FOLDER_TIMING");
    // Any nonempty value turns timing on; the value "exit" also quits the program once a report is
    // written.
    return value.isEmpty() ? nullptr : new TRunTiming(value == "exit", parent);
}

TRunTiming::TRunTiming(bool exitAtEnd, QObject *parent) : QObject(parent), fExitAtEnd(exitAtEnd)
{
    fTicker.setInterval(kTickMs);
    fTicker.setTimerType(Qt::PreciseTimer);
    // The log's handlers show their own errors (see Guarded.h).
    connect(&fTicker, &QTimer::timeout, this, Guarded([this] { tick(); }));
}

void TRunTiming::Watch(QAbstractItemModel *model, QAbstractItemModel *view)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, Guarded([this] {
        if (fFirstInModel < 0)
            fFirstInModel = fClock.elapsed();
    }));
    connect(view, &QAbstractItemModel::rowsInserted, this, Guarded([this] {
        if (fFirstInView < 0)
            fFirstInView = fClock.elapsed();
    }));
}

void TRunTiming::Started()
{
    fClock.start();
    fSinceTick.start();
    // -1 means not seen yet: Watch's handlers record only the first insert, and a run with no rows
    // reports -1.
    fFirstInModel = fFirstInView = -1;
    fLongestStall = 0;
    fTicker.start();
}

void TRunTiming::tick()
{
    // The gap is how much later than the interval a tick came, in microseconds; e.g. with a 25 ms
    // interval, a tick 40 ms after the last gives 15000. Restarting right away measures the next
    // gap from this tick.
    const qint64 gap = fSinceTick.nsecsElapsed() / 1000 - kTickMs * 1000;  // microseconds
    fSinceTick.restart();
    if (gap > fLongestStall) {
        fLongestStall = gap;
        fStallAt = fClock.elapsed();
    }
}

void TRunTiming::Finished(qsizetype entries, qint64 longestFeed)
{
    fTicker.stop();
    std::fprintf(stderr,
                 "folder timing: entries %lld, first row in model %lld ms, first row shown %lld ms, "
                 "walk done %lld ms, longest stall %.1f ms (at %lld ms), longest feed of the model %lld ms\n",
                 qlonglong(entries), qlonglong(fFirstInModel), qlonglong(fFirstInView), qlonglong(fClock.elapsed()),
                 double(fLongestStall) / 1000.0, qlonglong(fStallAt), qlonglong(longestFeed));
    std::fflush(stderr);
    if (fExitAtEnd)
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

} // namespace FolderView
