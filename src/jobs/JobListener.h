#pragma once

#include "data/Store.h"

#include <QString>

#include <utility>

// How a job tells whoever runs it what is happening: a progress bar on a terminal and one in a window both implement
// this. Every call comes on the thread that runs the job.
namespace osmira::jobs {

class JobListener {
public:
    virtual ~JobListener() = default;

    // How far the job has come: done of total in the job's own measure (bytes of a file, rows of a table; total 0
    // when not known), and how many rows it has handled so far.
    virtual void progress(qint64 done, qint64 total, qint64 rows)
    {
        Q_UNUSED(done);
        Q_UNUSED(total);
        Q_UNUSED(rows);
    }

    // What the job is doing now, in the shop's language (「正在檢查備份……」), for a job of several steps: the progress
    // that follows is that step's.
    virtual void step(const QString& text) { Q_UNUSED(text); }

    // Something the owner should know that does not stop the job.
    virtual void warning(const QString& text) { Q_UNUSED(text); }

    // A row the job refused, by its line in the file (or its place in an old table), as soon as it is found: a
    // file with a million bad rows is reported without keeping them.
    virtual void refused(qint64 line, const QString& reason)
    {
        Q_UNUSED(line);
        Q_UNUSED(reason);
    }

    // Asked between pieces of the work: true stops the job, which then leaves the shop and the files as they were
    // and throws JobError (kind Cancelled is not a kind of its own: Other, with the words "已取消").
    virtual bool cancelled() const { return false; }
};

// The store's progress of a long piece of work (a check, a copy) told to the listener, stopped when it cancels;
// a step named here is told once, as the work first reports.
inline Store::Progress progressTo(JobListener& listener, const QString& step = QString())
{
    return [&listener, step, announced = step.isEmpty()](qint64 done, qint64 total) mutable {
        if (!std::exchange(announced, true))
            listener.step(step);
        listener.progress(done, total, 0);
        return !listener.cancelled();
    };
}

} // namespace osmira::jobs
