#pragma once

#include <QString>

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

} // namespace osmira::jobs
