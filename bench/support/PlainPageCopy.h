#pragma once

#include "framework/SafeSave.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

// The baseline of the page benchmarks: what any program must do to rewrite a page, a whole read and a
// safe save of the same bytes (flushed to disk or not, as the side it is compared with).
inline QByteArray PlainRead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a page");
    return file.readAll();
}

inline SafeSave::Options PlainSaveOptions(bool flush)
{
    SafeSave::Options options;
    options.sync = flush;
    return options;
}

inline void PlainReadAndSave(const QString &path, bool flush)
{
    if (!SafeSave::WriteFile(path, PlainRead(path), PlainSaveOptions(flush)))
        throw std::runtime_error("cannot save a page");
}

// The same baseline on two threads, pipelined as a re-apply is: one thread for the whole run reads
// each page and writes the save's temporary file, while the calling thread flushes it and renames it
// over the page. As there, the calling thread does the first page of a group itself while the other
// thread starts on the second.
class PipelinedPlainCopy
{
public:
    PipelinedPlainCopy()
        : m_thread([this] { run(); })
    {
    }
    ~PipelinedPlainCopy()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_one();
        m_thread.join();
    }
    PipelinedPlainCopy(const PipelinedPlainCopy &) = delete;
    PipelinedPlainCopy &operator=(const PipelinedPlainCopy &) = delete;

    // Reads and saves one group of pages (a re-apply tick's).
    void Copy(const QStringList &paths, bool flush)
    {
        if (paths.isEmpty())
            return;
        std::vector<std::promise<SafeSave::Staged>> staged(size_t(paths.size()));
        std::vector<std::future<SafeSave::Staged>> ready;
        for (auto &promise : staged)
            ready.push_back(promise.get_future());
        const auto stage = [&](qsizetype i) {
            try {
                staged[size_t(i)].set_value(
                    SafeSave::Stage(paths.at(i), PlainRead(paths.at(i)), PlainSaveOptions(flush)));
            } catch (...) {
                staged[size_t(i)].set_exception(std::current_exception());
            }
        };
        std::future<void> rest = post([&] {
            for (qsizetype i = 1; i < paths.size(); ++i)
                stage(i);
        });
        stage(0);
        std::exception_ptr failure;
        for (auto &page : ready) {
            try {
                if (!SafeSave::Commit(page.get()))
                    throw std::runtime_error("cannot save a page");
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        rest.wait();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::future<void> post(std::function<void()> work)
    {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_work = std::move(task);
        }
        m_changed.notify_one();
        return done;
    }

    void run()
    {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || m_work.valid(); });
                if (!m_work.valid())
                    return;
                task = std::move(m_work);
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::packaged_task<void()> m_work;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the rest is made
};

// Writes what the set-up left in the page cache to disk before anything is timed: otherwise the
// first flush of the timed run waits for the whole generated site, and is charged to whichever
// side goes first.
inline void SettleDisk()
{
    ::sync();
}
